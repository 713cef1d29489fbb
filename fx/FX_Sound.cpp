#include "fx/FX_Sound.h"

#include <cmath>

#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "fx/FX_Library.h"
#include "platform/gfx_consts.h"
#include "platform/rtl.h"
#include "render/RE_CMTree.h"
#include "render/RE_D3D.h"
#include "render/RE_Geometry.h"
#include "render/RE_MeshTable.h"
#include "scene/RE_DynamicPosition.h"
#include "scene/RE_Ship.h"
#include "sound/SE_Core.h"
#include "sound/SE_SoundEngine.h"

namespace {

bool SoundOn()
{
    return SoundEngine && SoundEngine->IsEnabled();
}

// A decimal integer, or the default for an empty or malformed text.
int32_t IntOr(const std::string& text, int32_t fallback)
{
    const std::optional<int32_t> v = text.empty() || text.find_first_of("$xX") != std::string::npos
                                         ? std::nullopt
                                         : rtl::ParseInt(text);
    return v ? *v : fallback;
}

IDynamicTargetPosition* PositionOf(TEngineObject* o)
{
    void* p = nullptr;
    return o && o->QueryInterface(IID_IDynamicTargetPosition, &p) ? static_cast<IDynamicTargetPosition*>(p) : nullptr;
}

}  // namespace

void FXSoundClass::InitBRU(TBaseRenderUnit* parent)
{
    FXBaseClass::InitBRU(parent);
    SetRenderOrder(1.01f + static_cast<float>(rtl::RandomFloat()) * 0.99f);
    _Set(BRU_FX | 0x4000000000ull);
    Target_ = nullptr;
    FileName_.clear();
    Position_ = nullptr;
}

FXBaseClass* FXSoundClass::CreateFromLua(const std::string& id)
{
    FXBaseClass::CreateFromLua(id);
    const std::string entry = FxEntryExpr(id);
    FileName_ = LuaEvalStr(entry + ".name");
    Loop_ = LuaEvalStr(entry + ".loop") == "1" ? 1 : 0;
    SoundID_ = SoundEngine ? SoundEngine->Add(SG_SPACE, DataPath + FileName_, 0, 0, "", Loop_ != 0) : 0;
    Priority_ = IntOr(LuaEvalStr(entry + ".priority"), 1);
    MinRange_ = IntOr(LuaEvalStr(entry + ".minrange"), 100);
    MaxRange_ = IntOr(LuaEvalStr(entry + ".maxrange"), 1000);
    return this;
}

TBaseRenderUnit* FXSoundClass::CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent)
{
    if (!SoundOn()) return nullptr;
    TBaseRenderUnit* copy = FXBaseClass::CreateCopy(cls, parent);
    auto* s = dynamic_cast<FXSoundClass*>(copy);
    if (!s) return copy;
    s->FileName_ = FileName_;
    s->SoundID_ = SoundID_;
    s->MinRange_ = MinRange_;
    s->MaxRange_ = MaxRange_;
    s->Priority_ = Priority_;
    // Without the loop flag a looped sound's copy could never be stopped by
    // its releases: it would play on until its parent went.
    s->Loop_ = Loop_;
    return copy;
}

void FXSoundClass::SetFromDescStruct(const FXDescrStruct* desc)
{
    if (desc && PositionOf(desc->SoundPosition)) {
        Position_ = desc->SoundPosition;
        Link(Position_);
    } else if (desc && desc->SoundTargetBRU) {
        Target_ = desc->SoundTargetBRU;
        Link(Target_);
    }
    ISoundObjectController* controller = nullptr;
    if (SoundEngine) SoundEngine->Play3DSound(SG_SPACE, SoundID_, MinRange_, MaxRange_, Priority_, this, controller);
    Controller_ = controller;
    ControllerObject_ = dynamic_cast<TEngineObject*>(controller);
    SetName((_PParent ? _PParent->GetName() : std::string()) + "." + GetName() + "_" + GetHex());
    // Nothing plays (no device, or the channel refused): a one-shot would
    // otherwise stay under its parent for the rest of the run.
    if (!Controller_) Finish();
}

float FXSoundClass::HeardSpeed(float speed)
{
    if (speed == 0) return 0;
    return static_cast<float>(std::atan(speed / 300.0f) * 800.0f / 3.14f * 2.0f * 1.0f);
}

void FXSoundClass::Follow(const TD3DXMatrix* parentWorld)
{
    if (!SoundOn()) return;
    TD3DXVector3 position{World_._41, World_._42, World_._43};
    TD3DXVector3 velocity{};
    if (IDynamicTargetPosition* source = PositionOf(Position_)) {
        source->GetPosition(position);
        source->GetVelocity(velocity);
        SetPosition(position);
    } else if (Target_) {
        if (_PParent && IsExactClass(_PParent, FXShieldClass::Class())) {
            Target_->GetPosition(position);
        } else {
            TEngineObject* bpu = nullptr;
            if (auto* flight = Target_->GetBPU(bpu) ? dynamic_cast<IBRUFlightUnit*>(bpu) : nullptr) {
                TD3DXVector3 v{};
                flight->GetVelocity(v);
                const float length = Vec3Length(v);
                const float heard = HeardSpeed(length);
                if (length != 0) velocity = {v.x / length * heard, v.y / length * heard, v.z / length * heard};
            }
            // Under the root with only a target it would play at the world's
            // origin: it sits at the target and follows it instead.
            if (!_PParent || !_PParent->GetParent()) {
                Target_->GetPosition(position);
                SetPosition(position);
            } else {
                // Where this frame's transform puts it.
                VecTransform(position, {Local_._41, Local_._42, Local_._43}, parentWorld ? *parentWorld : IdentityMatrix);
            }
        }
    } else {
        return;
    }
    Velocity_ = velocity;
    if (!_Is(BRU_DEAD) && Controller_) Controller_->Update(position, velocity);
}

void FXSoundClass::SmartTransform(const TD3DXMatrix* parentWorld)
{
    Follow(parentWorld);
    FXBaseClass::SmartTransform(parentWorld);
}

void FXSoundClass::ReleaseSelf()
{
    if (Loop_) FXBaseClass::ReleaseSelf();
}

void FXSoundClass::Finish()
{
    FXBaseClass::ReleaseSelf();
}

void FXSoundClass::DropPosition()
{
    if (TEngineObject* p = Position_) {
        Position_ = nullptr;
        Unlink(p);
    }
}

void FXSoundClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS) {
        ReleaseSelf();
        if (sender && sender == Target_) Target_ = nullptr;
        if (sender && sender == Position_) Position_ = nullptr;
        if (sender && sender == ControllerObject_) {
            Controller_ = nullptr;
            ControllerObject_ = nullptr;
            // The controller goes when the sound has ended: nothing is left to
            // play, and a one-shot would stay under the root for ever.
            Finish();
        }
    } else if (msg == 2) {
        ReleaseSelf();
    } else if (msg == EM_TARGET_LOST) {
        if (sender && sender == Position_) DropPosition();
        ReleaseSelf();
    }
    FXBaseClass::Message(sender, msg, param);
}

bool FXSoundClass::DiscardBRU()
{
    DropPosition();
    // The controller hears this unit's end on its own (it is subscribed).
    Controller_ = nullptr;
    ControllerObject_ = nullptr;
    return FXBaseClass::DiscardBRU();
}

void FXSoundClass::RenderSelf()
{
    if (d3dd) d3dd->SetTransform(gfx::D3DTS_WORLD, &World_._11);
    RenderExtra();
}

namespace {

// Each name of the model's list "helpersound": the template of that name at
// the unit's helper of that name, or on the unit when the model has none.
void BuildHelperSounds(const TShipBuildContext& c)
{
    if (!SoundOn() || !c.Unit || !GameMeshTable) return;
    TEngineObject* list = GameMeshTable->GetChild(c.Model, "helpersound");
    if (!list) return;
    for (TEngineObject* node : GameMeshTable->GetChildren(list)) {
        const std::string name = GameMeshTable->GetText(node);
        TBaseRenderUnit* templ = TBaseRenderUnit::FindFXTemplate(name, nullptr);
        if (!templ) continue;
        TBaseRenderUnit* at = c.Unit;
        CMHelperStruct* record = nullptr;
        TBaseRenderUnit* helper = nullptr;
        if (c.Tree && c.Tree->FindHelper(name, record) && record && c.Unit->GetHelper(name, helper) && helper)
            at = helper;
        FXDescrStruct d;
        // With no carrier the sound would have nothing to follow and would
        // play at the world's origin; the ship gives its speed too.
        d.SoundTargetBRU = c.Unit;
        at->SpawnEffect(templ, &d);
    }
}

}  // namespace

void FX_InstallShipSounds()
{
    ShipBuildHooks().HelperSounds = &BuildHelperSounds;
}
