/*
 * Keeps a lamp on a moving unit and feeds it a brightness from another object. The template makes
 * the lamp, a copy finds its own among its children, and SetFromDescStruct binds the position and
 * intensity sources. The work is done at render time, in RenderExtra, since Tick is empty. Either
 * source may vanish before the glow, so Message clears the references, and the lamp is looked up
 * by handle at each use.
 */
#include "fx/FX_Glow.h"

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "render/RE_MeshTable.h"
#include "render/RE_TEngine.h"
#include "scene/RE_DynamicPosition.h"
#include "scene/RE_Lamp.h"

void FXGlowClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender) {
        // The sender is on its way out, so its references are just forgotten; DropIntensity, which
        // unlinks, is for an object that is still there.
        Source_.ForgetIf(sender);
        if (sender == Intensity_) Intensity_ = nullptr;
    }
    if (msg == EM_TARGET_LOST && sender && sender == Source_.Object()) {
        ReleaseSelf();
        Source_.DropLater();
    }
    FXBaseClass::Message(sender, msg, param);
}

void FXGlowClass::DropIntensity()
{
    if (TEngineObject* i = Intensity_) {
        // Cleared before Unlink, so nothing that Unlink sets off finds the old pointer.
        Intensity_ = nullptr;
        Unlink(i);
    }
}

void FXGlowClass::Free()
{
    Source_.Drop();
    DropIntensity();
    FXBaseClass::Free();
}

void FXGlowClass::InitBRU(TBaseRenderUnit* parent)
{
    FXBaseClass::InitBRU(parent);
    _Set(0x80800000);
    // A glow initialised again must not keep following the sources of its last use.
    Source_.Drop();
    DropIntensity();
    Lamp_ = 0;
    Color_ = 0;
}

TLampClass* FXGlowClass::GetLamp() const
{
    auto* l = Lamp_ ? FindObjectByHandleAs<TLampClass>(Lamp_) : nullptr;
    // The handle alone is not enough: the lamp must still be a child of this glow and not be
    // marked dead.
    return l && l->_PParent == this && !l->_Is(BRU_DEAD) ? l : nullptr;
}

IColorInterface* FXGlowClass::GetIntensitySource() const
{
    void* p = nullptr;
    return Intensity_ && Intensity_->QueryInterface(IID_IColorInterface, &p) ? static_cast<IColorInterface*>(p)
                                                                               : nullptr;
}

FXBaseClass* FXGlowClass::CreateFromLua(const std::string& id)
{
    FXBaseClass::CreateFromLua(id);
    const std::string entry = FxEntryExpr(id);
    TBaseRenderUnit* lamp = AddLamp("glowlamp", {0, 0, 0}, 10);
    // Handle 0 stands for no lamp. The colour and texture are still read below, and just the
    // lamp's own settings are skipped.
    Lamp_ = lamp ? lamp->Handle() : 0;
    TLampClass* l = GetLamp();
    const std::string size = LuaEvalStr(entry + ".size");
    const float s = static_cast<float>(ads2f(size, "FXGlowClass.CreateFromLua: size: " + size + " for " + id));
    const std::string color = LuaEvalStr(entry + ".color");
    Color_ = static_cast<uint32_t>(ads2i("$" + color, "FXGlowClass.CreateFromLua: color: " + color + " for " + id));
    const std::string texture = LuaEvalStr(entry + ".texture");
    // An empty text is a missing key: nothing to load.
    if (!texture.empty()) SetTextureByName(texture);
    if (l) {
        l->SetCurSize(s);
        l->SetColor(Color_);
        l->SetModeStatic();
        if (!texture.empty()) l->SetTexture(texture);
        l->SetCurIntensity(l->GetCurIntensity());
    }
    return this;
}

TBaseRenderUnit* FXGlowClass::CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent)
{
    TBaseRenderUnit* copy = FXBaseClass::CreateCopy(cls, parent);
    auto* g = dynamic_cast<FXGlowClass*>(copy);
    if (!g) return copy;
    g->Color_ = Color_;
    // Its copied lamp: a template whose lamp went under "poorfx" gives none.
    for (TBaseRenderUnit* c : g->ChildsBRU)
        if (c && !c->_Is(BRU_DEAD) && IsExactClass(c, TLampClass::Class())) {
            // The first living lamp is taken; without one Lamp_ stays 0 and rendering leaves the
            // intensity alone.
            g->Lamp_ = c->Handle();
            break;
        }
    return copy;
}

void FXGlowClass::SetFromDescStruct(const FXDescrStruct* desc)
{
    // Without sources it would stay lit where it was made for ever.
    if (FXPoorEffects() || !desc) {
        ReleaseSelf();
        return;
    }
    if (TEngineObject* c = desc->GlowColorObj) {
        void* p = nullptr;
        if (c->QueryInterface(IID_IColorInterface, &p) && p) {
            // Stored only once the object has answered the interface, and linked so that Message
            // hears of its end.
            Intensity_ = c;
            Link(c);
        }
    }
    if (desc->GlowBRU) Source_.Bind(this, desc->GlowBRU, "");
}

void FXGlowClass::RenderExtra()
{
    // The position is set before SmartTransform, so the world matrix is built from this frame's
    // place. With no source the glow stays where it was last, and with no colour source the lamp
    // keeps its last intensity.
    if (IDynamicTargetPosition* s = Source_.Get()) {
        TD3DXVector3 p{};
        s->GetPosition(p);
        SetPosition(p);
    }
    SmartTransform(_PParent ? &_PParent->GetWorldMatrix() : nullptr);
    TLampClass* lamp = GetLamp();
    if (IColorInterface* i = GetIntensitySource(); i && lamp) lamp->SetCurIntensity(i->GetIntensity());
    FXBaseClass::RenderExtra();
}
