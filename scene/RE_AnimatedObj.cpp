/*
 * Loads one geometry object of a CM model, draws it with material values kept in the unit itself
 * and runs a play clock for it. LoadFromMesh fills the render object list, both material copies
 * and the duration; Tick then advances Time_ and turns it into Phase_. RenderSelf pushes Current_
 * into the render objects just before drawing, so a SetOpacity call shows at the next draw. The
 * lights come from SetupAnimatedLights, a free function that works on any render unit.
 */
#include "scene/RE_AnimatedObj.h"

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "platform/fs.h"
#include "render/RE_D3D.h"
#include "render/RE_KeyAnimation.h"
#include "render/RE_MeshTable.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Scene.h"
#include "render/RE_SceneLinks.h"
#include "render/RE_Viewport.h"

namespace {

constexpr uint16_t ENV_LIGHT_TAG = 18;

}  // namespace

void AnimatedObjClass::InitBRU(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::InitBRU(parent);
    SetName("AnimatedObj");
    _Set(BRU_ANIMATEDOBJ);
    // Phase_ keeps its old value here; the next Tick computes it again from Time_ and Duration_.
    AnimFlags_ = 0;
    Time_ = 0;
    Duration_ = 0;
}

TBaseRenderUnit* AnimatedObjClass::CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent)
{
    TBaseRenderUnit* copy = TBaseRenderUnit::CreateCopy(cls, parent);
    if (auto* a = dynamic_cast<AnimatedObjClass*>(copy)) {
        a->AnimFlags_ = AnimFlags_;
        a->Phase_ = Phase_;
        a->Time_ = Time_;
        a->Duration_ = Duration_;
    }
    return copy;
}

void AnimatedObjClass::LoadFromMesh(const std::string& name, const std::string& objectName, uint64_t buildFlags)
{
    // The name goes in quoted and the table may be missing: any name only
    // selects an entry.
    const std::string folder = MeshFolderPrefix(LuaEvalStr("((mesh or {})[" + LuaQuote(name) + "] or {}).path"));
    const TCMTreeRef model = CMTreeManager().GetCMTree(folder + name + ".cm");
    if (!model) return;
    const std::string animFile = folder + name + ".cma";
    // Without a .cma file the model tree itself serves as the animation source, so tracks stored
    // in the model still play.
    SetCMTree(fs::FileExists(animFile) ? CMTreeManager().GetCMTree(animFile) : model);
    GeomObjStruct* obj = nullptr;
    if (!model->FindGeomObj(objectName, obj)) {
        ReportError("not cmtree.GetGeomobject(_GOName,pgeomobj): " + objectName, "mhl");
        return;
    }
    if (TRenderObject* ro = model->CreateRO(obj->Name, 0, buildFlags)) {
        AddRO(ro);
        SaveRoMaterial();
        SetLocalMatrix(ro->LocalMatrix);
    }
    const TCMTreeRef& anim = GetCMTree();
    AttachKeyAnimation(anim, obj->Name);
    if (_PParent) _PParent->AddLampsFromCM(model);
    if (anim && !anim->SceneTracks.empty()) {
        // Tracks without a root end the load before Duration_ is set; the geometry stays in place
        // and the phase then has no length to run over.
        if (!anim->SceneAnimationRoot) {
            ReportError("CMAData.PAnimationRoot=nil", "mhl");
            return;
        }
        // The first track gives the length at 30 frames a second: 90 frames make 3 seconds.
        Duration_ = CMTrackFrames(*anim->SceneTracks.front()) / 30.0f;
    }
}

void AnimatedObjClass::SaveRoMaterial()
{
    if (!ROList) return;
    if (ROList->empty()) {
        ReportError("AnimatedObjClass.SaveRoMaterial: ROList.Count=0", "mhl");
        return;
    }
    TRenderObject* ro = ROList->front();
    ROMaterialClass* m = ro ? ro->GetMaterial(0) : nullptr;
    if (!m) return;
    m->GetD3DMaterial(Current_);
    Saved_ = Current_;
}

bool AnimatedObjClass::GetROMaterialPointer(gfx::TMaterial*& saved, gfx::TMaterial*& current)
{
    if (!ROList) {
        ReportError("AnimatedObjClass.GetROMaterialPointer: ROList=nil", "mhl");
        return false;
    }
    if (ROList->empty()) {
        ReportError("AnimatedObjClass.GetROMaterialPointer: ROList.Count=0", "mhl");
        return false;
    }
    saved = &Saved_;
    current = &Current_;
    return true;
}

// Leaves ro untouched when there is no object, so the caller must set it to null beforehand. A
// missing list is silent, an empty one is reported.
void AnimatedObjClass::GetFirstRO(TRenderObject*& ro)
{
    if (!ROList) return;
    if (ROList->empty()) {
        ReportError("AnimatedObjClass.GetROMaterialPointer: ROList.Count=0", "mhl");
        return;
    }
    ro = ROList->front();
}

// Scales colour and alpha alike: x = 0.25 gives 0.25 in each channel of the four colours. The
// material read by SaveRoMaterial is overwritten with white in Saved_, so it cannot be restored
// from there afterwards.
void AnimatedObjClass::SetOpacity(float x)
{
    const gfx::TColorValue white{1, 1, 1, 1};
    Saved_.Diffuse = Saved_.Ambient = Saved_.Specular = Saved_.Emissive = white;
    const gfx::TColorValue c{x, x, x, x};
    Current_.Diffuse = Current_.Ambient = Current_.Specular = Current_.Emissive = c;
}

void AnimatedObjClass::Play(float t)
{
    AnimFlags_ |= ANIM_PLAYING;
    Time_ = t;
}

void AnimatedObjClass::SetPaused(bool paused)
{
    if (paused)
        AnimFlags_ |= ANIM_PAUSED;
    else
        AnimFlags_ &= ~ANIM_PAUSED;
}

void AnimatedObjClass::Tick(float dt)
{
    // The pause bit is taken from the desktop flag on each tick, so a value set through SetPaused
    // lasts until the next Tick.
    SetPaused(DesktopPauseFlag && DesktopPauseFlag());
    if (AnimFlags_ & ANIM_PLAYING) {
        // dt is in milliseconds and Time_ in seconds: a dt of 16 adds 0.016.
        if (!(AnimFlags_ & ANIM_PAUSED)) Time_ += dt * 0.001f;
        if (Time_ >= Duration_) {
            if (AnimFlags_ & ANIM_LOOP) {
                Time_ = 0;
            } else {
                if (AnimFlags_ & ANIM_RELEASE) ReleaseSelf();
                // One second, not the duration: callers read the end this way.
                Time_ = 1.0f;
                AnimFlags_ &= ~ANIM_PLAYING;
            }
        }
    }
    // Without a length there is no position in it (0/0 would be NaN).
    Phase_ = Duration_ > 0 ? Time_ / Duration_ : 0.0f;
}

void AnimatedObjClass::RenderSelf()
{
    if (d3dd) d3dd->SetTransform(gfx::D3DTS_WORLD, &World_._11);
    // Mask 4 asks for the lamp children but not for the sun, which needs bit 2.
    SetupLights(4);
    RenderExtra();
    if (ROList)
        for (TRenderObject* ro : *ROList) {
            if (!_Is(BRU_VISIBLE)) break;
            if (!ro) continue;
            if (ROMaterialClass* m = ro->GetMaterial(0)) m->SetD3DMaterial(Current_);
            ro->Render();
        }
    ResetLights();
}

void AnimatedObjClass::SetupLights(uint64_t mask)
{
    SetupAnimatedLights(*this, mask);
}

void SetupAnimatedLights(TBaseRenderUnit& unit, uint64_t mask)
{
    // The parent gets the same mask and goes first, even when RootViewports is null and nothing
    // more is added below.
    if (unit._Is2(BRU2_PARENTLIGHTS) && unit._PParent) unit._PParent->SetupLights(mask);
    if (!RootViewports) return;
    TLightManager& lights = RootViewports->GetLightManager();
    TEnvironmentSet* env = nullptr;
    if ((mask & 2) && RE_GetEnvironmentSet(env) && env)
        lights.AddDirectionalLight(ENV_LIGHT_TAG, env->LightDirection, env->LightColor);
    if (!(mask & 4)) return;
    for (TBaseRenderUnit* child : unit.ChildsBRU) {
        if (!child || !child->_Is(BRU_LAMP)) continue;
        auto* lamp = dynamic_cast<ILampLight*>(child);
        if (!lamp) continue;
        // A lamp without ILampSetup is still added as a point light; its size is just left as it
        // is.
        if (auto* setup = dynamic_cast<ILampSetup*>(child)) setup->SetCurSize(0.01f);
        TD3DXVector3 position;
        child->GetPosition(position);
        lights.AddPointLight(BRU_LIGHT_TAG, position, LampLightColor(*lamp), 1.0f, 0.0f);
    }
}
