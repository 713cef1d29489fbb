/*
 * Lays a fading mark on the surface of a hit unit. CreateFromLua fills a template, CreateCopy
 * passes its values to a new mark, and SetFromDescStruct2 then converts the collision's point and
 * normal into the hit unit's space to place it. Tick runs two timers one after the other, the
 * fade-in and then the life, and writes the current colour, which the nested sprite hands to the
 * renderer. The timers count seconds while Tick receives milliseconds.
 */
#include "fx/FX_Defect.h"

#include <cmath>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "fx/FX_Config.h"
#include "render/RE_Components.h"
#include "render/RE_Geometry.h"
#include "render/RE_MeshTable.h"
#include "render/RE_Scene.h"
#include "render/RE_TEngine.h"
#include "scene/RE_Collise.h"

bool FXDefectClass::QueryInterface(const TGUID& iid, void** out)
{
    // Both faces are members of the mark, so the pointers handed out are good only while the mark
    // exists.
    if (iid == IID_ISpriteRender) {
        *out = static_cast<ISpriteRender*>(&Sprite_);
        return true;
    }
    if (iid == IID_IMaterialType) {
        *out = static_cast<IMaterialType*>(&MaterialFace_);
        return true;
    }
    return FXBaseClass::QueryInterface(iid, out);
}

void FXDefectClass::InitBRU(TBaseRenderUnit* parent)
{
    FXBaseClass::InitBRU(parent);
    _Set(BRU_FX | BRU_BLENDED);
    MaterialType_ = 4;
}

void FXDefectClass::LoadTexture(const std::string& name)
{
    TextureName_ = name;
    // An empty text is a missing key: nothing to load.
    if (name.empty()) {
        SetTexture(nullptr);
        return;
    }
    SetTextureByName(name);
}

FXBaseClass* FXDefectClass::CreateFromLua(const std::string& id)
{
    FXBaseClass::CreateFromLua(id);
    const std::string entry = FxEntryExpr(id);
    const std::string context = "FXDefectClass.CreateFromLua: " + GetName() + ": ";
    auto value = [&entry](const char* key) { return LuaEvalStr(entry + "." + key); };
    LoadTexture(value("texture"));
    Life_ = static_cast<float>(ads2f(value("LifeTime"), context + "LifeTime"));
    Remaining_ = Life_;
    const std::string spawn = value("SpawnTime");
    // Without the key the fade time is 0 and Tick goes straight to the life phase.
    FadeTime_ = spawn.empty() ? 0.0f : static_cast<float>(ads2f(spawn, context + "SpawnTime"));
    FadeRemaining_ = FadeTime_;
    Size_ = static_cast<float>(ads2f(value("size"), context + "size"));
    // The Lua text holds bare hexadecimal digits; "$" is the Pascal mark for such a number.
    StartColor_ = D3DColorToColor(static_cast<uint32_t>(ads2i("$" + value("color"), context + "color")));
    const std::string color2 = value("color2");
    // With no second colour both ends are equal, so the mark keeps one colour until it goes.
    EndColor_ = color2.empty() ? StartColor_
                               : D3DColorToColor(static_cast<uint32_t>(ads2i("$" + color2, context + "color2")));
    CurColor_ = StartColor_;
    return this;
}

TBaseRenderUnit* FXDefectClass::CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent)
{
    TBaseRenderUnit* copy = FXBaseClass::CreateCopy(cls, parent);
    auto* d = dynamic_cast<FXDefectClass*>(copy);
    // A copy that is null or of another class goes back without the mark's fields.
    if (!d) return copy;
    d->StartColor_ = StartColor_;
    d->CurColor_ = CurColor_;
    d->EndColor_ = EndColor_;
    d->Size_ = Size_;
    d->Life_ = Life_;
    // Both timers start from the full times, not from whatever the template has left.
    d->Remaining_ = Life_;
    d->FadeTime_ = FadeTime_;
    d->FadeRemaining_ = FadeTime_;
    d->MaterialType_ = MaterialType_;
    d->TextureName_ = TextureName_;
    return copy;
}

void FXDefectClass::SetFromDescStruct2(IFXConfigBase* config)
{
    auto* object = dynamic_cast<TEngineObject*>(config);
    void* p = nullptr;
    if (!object || !object->QueryInterface(IID_IBRUCollisionInfo, &p) || !p) {
        ReportError("FXDefectClass.SetFromDescStruct: _fConfig.QueryInterface IID_BRUCollisionInfom", "mhl");
        ReleaseSelf();
        return;
    }
    auto* info = static_cast<IBRUCollisionInfo*>(p);
    void* c = nullptr;
    const float factor = object->QueryInterface(IID_IFXConfigDefect, &c) && c
                             ? static_cast<IFXConfigDefect*>(c)->GetSize()
                             : 1.0f;
    // Multiplies the size copied from the template, so this may run once per mark: 20 with a
    // factor of 1.5 gives 30, and a second run would give 45.
    Size_ *= factor;
    TBaseRenderUnit* hit = info->GetOtherBRU();
    // A unit gone before its mark was made: its matrix is not there to read.
    if (!hit) {
        ReportError("FXDefectClass.SetFromDescStruct: the collision names no unit", "l");
        ReleaseSelf();
        return;
    }
    const TD3DXMatrix& m = hit->GetWorldMatrix();
    TD3DXVector3 point{}, normal{};
    info->GetPoint(point);
    info->GetNormal(normal);
    TD3DXVector3 localPoint{};
    VecInverseTransformCoord(point, m, localPoint);
    // A normal is a direction, so the unit's translation has to be taken out first. For an
    // unrotated unit at (100, 0, 0) the normal (0, 0, 1) would otherwise come out as (-100, 0, 1).
    TD3DXMatrix axes = m;
    MatrixClearTranslation(axes);
    TD3DXVector3 localNormal{};
    VecInverseTransformCoord(normal, axes, localNormal);
    // The unit's scale changes the length: at scale 2 a unit normal comes back 0.5 long, so it is
    // normalised again.
    const float length = Vec3Length(localNormal);
    // A zero normal takes the basis of (1, 0, 0) (the basis helper's rule).
    if (length != 0 && std::isfinite(length)) localNormal = {localNormal.x / length, localNormal.y / length, localNormal.z / length};
    else localNormal = {1, 0, 0};
    TD3DXMatrix basis = IdentityMatrix;
    MatrixGetBasisForDirVect(localNormal, {0, 0, 1}, basis);
    TD3DXVector3 x{}, y{}, z{};
    MatrixGetAxes(basis, &x, &y, &z);
    // The quad spans the first two rows: they must lie in the surface.
    MatrixSetAxes(basis, &z, &y, &x);
    Local_ = basis;
    SetWorldMatrix(basis);
    // Set after the matrix, because the basis carries no place of its own.
    SetPosition(localPoint);
}

// At a = 0 this gives the start colour, at a = 1 the end colour; from 0.8 to 0.2 with a = 0.25 it
// gives 0.65.
void FXDefectClass::Blend(float a)
{
    CurColor_ = {StartColor_.r + a * (EndColor_.r - StartColor_.r), StartColor_.g + a * (EndColor_.g - StartColor_.g),
                 StartColor_.b + a * (EndColor_.b - StartColor_.b), StartColor_.a + a * (EndColor_.a - StartColor_.a)};
}

void FXDefectClass::Tick(float dt)
{
    if (!(RenderPause && RenderPause->IsPaused())) {
        // No life: 0 / 0 would make the colour NaN for the rest of the run.
        if (!(Life_ > 0)) {
            ReleaseSelf();
        } else {
            // During the fade-in a falls from 1 to 0, from the end colour to the start colour, and
            // the life stands still. A spawn time of 0.5 and a life of 2 therefore show the mark
            // for about 2.5 seconds.
            if (FadeRemaining_ > 0) {
                Blend(FadeRemaining_ / FadeTime_);
                FadeRemaining_ -= dt * 0.001f;
            } else {
                // Here a climbs from 0 to 1: with 0.5 of 2 seconds left it is 0.75.
                Blend(1 - Remaining_ / Life_);
                Remaining_ -= dt * 0.001f;
            }
            if (Remaining_ < 0) ReleaseSelf();
        }
    }
    FXBaseClass::Tick(dt);
}

void FXDefectClass::RenderSelf()
{
    if (_Is(BRU_DEAD) || !TEngine) return;
    if (IRenderOps* ops = TEngine->GetRenderOps())
        if (IRendererOps* sorter = ops->GetSpritesRenderer()) sorter->AddClient(&Sprite_);
}

TD3DXMatrix& FXDefectClass::CalcOrientation()
{
    // Kept in a member because a reference is returned. The translation is taken out and put back
    // around the normalising, so the hit unit's scale affects neither the axes nor the position.
    Mark_ = World_;
    TD3DXVector3 at{};
    MatrixGetTranslation(Mark_, at);
    MatrixClearTranslation(Mark_);
    MatrixNormalizeAxes(Mark_);
    MatrixSetTranslation(Mark_, at);
    return Mark_;
}
