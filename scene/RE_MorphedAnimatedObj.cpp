/*
 * Plays a morph-animated figure, or a video in its place, under a parent unit. Load first looks
 * for a video; failing that it builds the morph render object from the model tree, takes the
 * animation from a second tree, adds parts and binds the tracks. Tick then advances the clock in
 * seconds, CalcCurFrame turns it into a key frame, and RenderSelf hands that frame to the morph
 * objects. Video, camera adapter and follower are kept as handles and looked up at each use, since
 * each can be freed elsewhere; the first two belong to the figure, the follower does not.
 */
#include "scene/RE_MorphedAnimatedObj.h"

#include <algorithm>
#include <cmath>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "core/misc.h"
#include "platform/fs.h"
#include "render/RE_D3D.h"
#include "render/RE_KeyAnimation.h"
#include "render/RE_MeshTable.h"
#include "render/RE_Morph.h"
#include "render/RE_MultiroleBRU.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Scene.h"
#include "render/RE_UnitLoad.h"
#include "render/RE_Video.h"
#include "render/RE_Viewport.h"
#include "scene/RE_AnimatedObj.h"
#include "scene/RE_CameraAdapterLink.h"

namespace {

const char* const LoadAV = "TMorphedAnimatedObjClass.Load  AV ";

// A field of the script's mesh entry; any name only selects an entry.
std::string MeshField(const std::string& mesh, const char* field)
{
    // For "head" and "path" this asks for ((mesh or {})["head"] or {}).path; a missing table or
    // entry becomes {}, so the field reads as nil where indexing nil would be a Lua error.
    return LuaEvalStr("((mesh or {})[" + LuaQuote(mesh) + "] or {})." + field);
}

// The entry's folder with its separator. An empty path gives no separator:
// "/" + name would leave the data folder for the file-system root.
std::string MeshFolder(const std::string& mesh)
{
    return MeshFolderPrefix(MeshField(mesh, "path"));
}

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool Contains(const std::string& upperName, const char* upperText)
{
    return upperName.find(upperText) != std::string::npos;
}

// True for any value of the setting but empty and "0"; without a mesh table effects count as full.
bool PoorFx()
{
    return GameMeshTable && !GameMeshTable->SettingIs("poorfx", "") && !GameMeshTable->SettingIs("poorfx", "0");
}

bool GamePaused()
{
    return DesktopPauseFlag && DesktopPauseFlag();
}

// Clears the flag when the running call leaves, also through a fatal report.
struct TFlagScope {
    explicit TFlagScope(bool& flag) : Flag(flag) { Flag = true; }
    ~TFlagScope() { Flag = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;
    bool& Flag;
};

}  // namespace

void TMorphedAnimatedObjClass::InitBRU(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::InitBRU(parent);
    SetName("MorphedAnimatedObj");
    _Set(BRU_SOLID | BRU_FIGURE_A | BRU_FIGURE_B);
    AnimFlags_ = 0;
    if (!IUpdaterTicks->Contains(this)) IUpdaterTicks->Add(this);
    Video_ = 0;
}

void TMorphedAnimatedObjClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender) {
        if (sender->Handle() == Follower_) Follower_ = 0;
        if (sender->Handle() == Video_) Video_ = 0;
        if (sender->Handle() == CameraAdapter_) CameraAdapter_ = 0;
    }
    TBaseRenderUnit::Message(sender, msg, param);
}

// Runs from both DiscardBRU and Free, so it must stand being called twice: each handle is zeroed
// and each freed render object is nulled in the list. The follower is only unlinked, as it is a
// figure of its own, while video and adapter are freed.
void TMorphedAnimatedObjClass::FreeOwned()
{
    if (TMorphedAnimatedObjClass* follower = GetFollower()) Unlink(follower);
    Follower_ = 0;
    if (VideoRendererClass* video = GetVideo()) {
        Video_ = 0;
        Unlink(video);
        video->Free();
    }
    if (TEngineObject* adapter = GetCameraAdapter()) {
        CameraAdapter_ = 0;
        Unlink(adapter);
        adapter->Free();
    }
    ModelTree_.reset();
    // Morph render objects belong to no cache: each is made for its figure
    // and goes with the last figure drawing it (copies share the list).
    if (ROList && ROList.use_count() == 1) {
        for (TRenderObject*& ro : *ROList)
            if (ro && ro->HasFlags(uint32_t(RO_MORPHSTREAM), 0)) {
                TRenderObject* made = ro;
                ro = nullptr;
                made->Free();
            }
    }
}

bool TMorphedAnimatedObjClass::DiscardBRU()
{
    FreeOwned();
    IUpdaterTicks->Remove(this);
    return TBaseRenderUnit::DiscardBRU();
}

void TMorphedAnimatedObjClass::Free()
{
    FreeOwned();
    TBaseRenderUnit::Free();
}

TBaseRenderUnit* TMorphedAnimatedObjClass::CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent)
{
    TBaseRenderUnit* copy = TBaseRenderUnit::CreateCopy(cls, parent);
    // The class asked for may be another one, whose copy has no play state to fill. Phase and
    // frame are carried over though the clock restarts, so the copy keeps the same pose until a
    // Tick works them out anew.
    if (auto* f = dynamic_cast<TMorphedAnimatedObjClass*>(copy)) {
        f->AnimFlags_ = AnimFlags_;
        f->Phase_ = Phase_;
        f->CurFrame_ = CurFrame_;
        f->Duration_ = Duration_;
        f->Time_ = 0;
    }
    return copy;
}

void TMorphedAnimatedObjClass::SetupLights(uint64_t mask)
{
    SetupAnimatedLights(*this, mask);
}

VideoRendererClass* TMorphedAnimatedObjClass::GetVideo() const
{
    return Video_ ? FindObjectByHandleAs<VideoRendererClass>(Video_) : nullptr;
}

IVideoRenderer* TMorphedAnimatedObjClass::GetVideoRenderer() const
{
    return GetVideo();
}

TMorphedAnimatedObjClass* TMorphedAnimatedObjClass::GetFollower() const
{
    return Follower_ ? FindObjectByHandleAs<TMorphedAnimatedObjClass>(Follower_) : nullptr;
}

TEngineObject* TMorphedAnimatedObjClass::GetCameraAdapter() const
{
    return CameraAdapter_ ? FindObjectByHandle(CameraAdapter_) : nullptr;
}

// --- Play state ------------------------------------------------------------------------

void TMorphedAnimatedObjClass::Play(float t)
{
    AnimFlags_ |= FIGURE_PLAYING;
    Time_ = t;
}

void TMorphedAnimatedObjClass::SetLoop(bool loop)
{
    if (loop)
        AnimFlags_ |= FIGURE_LOOP;
    else
        AnimFlags_ &= ~FIGURE_LOOP;
    if (TMorphedAnimatedObjClass* follower = GetFollower()) follower->SetLoop(loop);
    if (VideoRendererClass* video = GetVideo()) video->SetLoop(loop ? 1 : 0);
}

// Passes the pause down the follower chain but not to the video, which SetVisible starts and
// stops.
void TMorphedAnimatedObjClass::SetPaused(bool paused)
{
    if (paused)
        AnimFlags_ |= FIGURE_PAUSED;
    else
        AnimFlags_ &= ~FIGURE_PAUSED;
    if (TMorphedAnimatedObjClass* follower = GetFollower()) follower->SetPaused(paused);
}

void TMorphedAnimatedObjClass::SetVisible(bool visible)
{
    if (VideoRendererClass* video = GetVideo()) {
        video->SetVisible(visible ? 1 : 0);
        if (visible)
            video->Play();
        else
            video->Stop();
    }
    if (TMorphedAnimatedObjClass* follower = GetFollower()) follower->SetVisibleRecursive(visible);
    TBaseRenderUnit::SetVisible(visible);
}

// Links the figure so that its end reaches Message. If B already follows A, B.SetFollower(A) walks
// A, then B, meets itself and answers false with nothing changed. The walk itself ends because
// this refusal keeps the chains free of rings.
bool TMorphedAnimatedObjClass::SetFollower(TMorphedAnimatedObjClass* figure)
{
    // A figure that follows itself, directly or round a chain, would pass
    // SetLoop and SetPaused round until the stack ran out.
    for (TMorphedAnimatedObjClass* f = figure; f; f = f->GetFollower())
        if (f == this) return false;
    if (TMorphedAnimatedObjClass* old = GetFollower()) {
        if (IsSubscriber(old)) Unlink(old);
    }
    Follower_ = 0;
    if (!figure) return true;
    Follower_ = figure->Handle();
    Link(figure);
    return true;
}

void TMorphedAnimatedObjClass::CalcCurFrame()
{
    // Without a length there is no position in the clip (0/0 is NaN, and a
    // NaN frame has no integer).
    float phase = Duration_ > 0 ? Time_ / Duration_ : 0.0f;
    // Also catches NaN, for which the comparison is false.
    if (!(phase >= 0)) phase = 0;
    Phase_ = std::min(phase, 1.0f);
    const TCMTreeRef& anim = GetCMTree();
    if (!anim || anim->SceneTracks.empty()) return;
    // Scales to the last key index, not to the count: 31 keys at phase 0.25 give 30 * 0.25 = 7.5,
    // cut to frame 7, and phase 1 gives 30, the last valid index.
    const size_t n = anim->SceneTracks.front()->AnimationKeys.size();
    CurFrame_ = n > 0 ? static_cast<int32_t>(static_cast<float>(n - 1) * Phase_) : 0;
}

// --- Ticks -----------------------------------------------------------------------------

void TMorphedAnimatedObjClass::_Tick(float dt)
{
    // Marks the call as the updater's own, the one case in which MakeTicks lets a queued figure
    // through.
    TFlagScope scope(InUpdaterTick_);
    MakeTicks(dt);
}

void TMorphedAnimatedObjClass::MakeTicks(float dt)
{
    if (!InUpdaterTick_ && IUpdaterTicks->GetFigureQueue()->Contains(this)) return;
    TBaseRenderUnit::MakeTicks(dt);
}

void TMorphedAnimatedObjClass::Tick(float dt)
{
    if (GamePaused()) return;
    // A visible figure lifts its own pause and its follower's at each tick that gets here, so a
    // pause set from outside lasts only while the figure is hidden or the game stands still.
    if (_Is(BRU_VISIBLE)) SetPaused(false);
    if (AnimFlags_ & FIGURE_PLAYING) {
        if (!(AnimFlags_ & FIGURE_PAUSED)) Time_ += dt * 0.001f;
        // A NaN clock would never reach the end: start it again.
        if (!(Time_ == Time_)) Time_ = 0;
        // At the end a loop starts from 0 and drops the overshoot: 1.99 s plus 33 ms in a 2 s clip
        // gives 0, not 0.023. Without the loop flag the clock stays past the end, so the phase is
        // held at 1 and the last frame remains on view. A clip of length 0 without the loop flag
        // stops on its first tick.
        if (Time_ >= Duration_) {
            if (AnimFlags_ & FIGURE_LOOP)
                Time_ = 0;
            else
                AnimFlags_ &= ~FIGURE_PLAYING;
        }
    }
    CalcCurFrame();
    TBaseRenderUnit::Tick(dt);
}

// --- Drawing ---------------------------------------------------------------------------

void TMorphedAnimatedObjClass::RenderSelf()
{
    if (VideoRendererClass* video = GetVideo()) {
        if (TViewportRecord* vp = GetViewport())
            video->SetRect(int32_t(vp->Viewport.X), int32_t(vp->Viewport.Y), int32_t(vp->Viewport.Width),
                           int32_t(vp->Viewport.Height));
        video->Render();
        return;
    }
    if (d3dd) d3dd->SetTransform(gfx::D3DTS_WORLD, &World_._11);
    Render_ = World_;
    RenderMatrixChanged();
    SetupLights(4);
    RenderExtra();
    // Paused or with poor effects, the morph objects are drawn without a new time, so they keep
    // the shape last set.
    const bool blend = !(AnimFlags_ & FIGURE_PAUSED) && !PoorFx();
    if (ROList)
        for (TRenderObject* ro : *ROList) {
            // Tested inside the loop so that leaving it, here or after the report, still reaches
            // the ResetLights that pairs with SetupLights.
            if (!_Is(BRU_VISIBLE)) break;
            if (!ro) continue;
            if (!ro->HasFlags(uint32_t(RO_MORPHSTREAM), 0)) {
                ReportError("Unknown type of RO... 3D Engine crash", "mhl");
                break;
            }
            if (blend) ro->SetMorphTime(CurFrame_);
            ro->Render();
        }
    ResetLights();
}

// --- Loading ---------------------------------------------------------------------------

bool TMorphedAnimatedObjClass::LoadVideo(const std::string& mesh)
{
    // The first existing file wins, in the order .avi, .wmv, .ogg. True means the name belongs to
    // a video even if no renderer could be made, so that Load does not go on to build a model.
    const std::string stem = DataPath + "cinematics/" + mesh;
    for (const char* ext : {".avi", ".wmv", ".ogg"}) {
        const std::string file = stem + ext;
        if (!fs::FileExists(file)) continue;
        VideoRendererClass* video = VideoRendererClass::Create();
        if (!video) {
            ReportError(std::string(LoadAV) + "(2)", "mhl");
            return true;
        }
        Video_ = video->Handle();
        Link(video);
        video->Load(file);
        video->Stop();
        return true;
    }
    return false;
}

// The order of steps matters: the animation tree must be set before the parts, because LoadEyes
// looks for tracks in it, and BindAnimation needs the render object that AddRO has listed. Once
// the parent is joined, an early return leaves the figure listed there with whatever was built so
// far.
void TMorphedAnimatedObjClass::Load(const std::string& mesh, const std::string& unitName, const std::string& scene,
                                    const std::string& base, bool parts, uint64_t options)
{
    SetName(unitName);
    std::string entryName = MeshField(mesh, "name");
    std::string folder = MeshFolder(mesh);
    if (!_PParent) {
        ReportError(std::string(LoadAV) + "(1)", "mhl");
        return;
    }
    // Loaded again, a figure already listed would be listed twice, and
    // discarded (freed) twice by its parent's clean-up.
    if (std::find(_PParent->ChildsBRU.begin(), _PParent->ChildsBRU.end(), this) == _PParent->ChildsBRU.end())
        _PParent->AddChild(this);
    if (GetVideo()) return;
    if (LoadVideo(mesh)) return;

    // Reading the scene model's colour needs the scene model, read only for
    // a background from it.
    if ((options & FIGURE_SCENE_AMBIENT) && (!(options & FIGURE_SCENE_BACKGROUND) || !parts || scene.empty())) {
        // Options 2 alone ends here; 3 passes when parts is set and a scene is named, which
        // ensures that sceneModel is made below before its colour is asked for.
        ReportError(std::string(LoadAV) + "(5): options " + IntToStr32(int32_t(options & 0xFF)) +
                        " without a scene model: " + mesh,
                    "mhl");
        return;
    }

    ModelTree_ = CMTreeManager().GetCMTree(folder + mesh + ".cm");
    if (!ModelTree_) return;
    TRenderObject* ro = ModelTree_->CreateMorphRO(base, 0, CMRO_MORPH_FIXED);
    if (!ro) return;
    SetLocalMatrix(ro->LocalMatrix);
    AddRO(ro);

    std::string animFile;
    if (!scene.empty()) {
        // With a scene, entryName moves to the scene's entry too, so the additional sub-objects at
        // the end are looked up under that and not under the model.
        entryName = MeshField(scene, "name");
        folder = MeshFolder(scene);
        animFile = folder + scene + ".cm";
    } else {
        animFile = folder + mesh + ".cma";
    }
    SetCMTree(CMTreeManager().GetCMTree(animFile));
    const TCMTreeRef anim = GetCMTree();
    if (!anim) return;
    AttachKeyAnimation(anim, base);

    TCMTreeRef sceneModel;
    if (parts) {
        LoadEyes();
        LoadParts();
        if (_PParent) _PParent->AddLampsFromCM(ModelTree_);
        if (options & FIGURE_SCENE_BACKGROUND) {
            // Read anew, as the file says.
            sceneModel = std::make_shared<CMTreeClass>();
            sceneModel->LoadFromFile(MeshFolder(scene) + scene + ".cm");
        }
        LoadBackground(sceneModel ? sceneModel : ModelTree_);
    }

    TBaseRenderUnit* preview = FindUpByFlags(BRU_MR_VIEWPORT);
    if (!preview) {
        ReportError("TMorphedAnimatedObjClass.Load: VPCH not found", "mhl");
        return;
    }
    const TCMTreeRef& colourModel = (options & FIGURE_SCENE_AMBIENT) && sceneModel ? sceneModel : ModelTree_;
    if (auto* mr = dynamic_cast<MultiroleBRUClass*>(preview)) mr->SetAmbientColor(colourModel->GetSceneColor());

    if (!BindAnimation(anim, base)) return;

    if (anim->CameraList.size() == 2)
        if (TCameraAdapterMaker maker = RE_GetCameraAdapterMaker()) {
            if (TEngineObject* old = GetCameraAdapter()) {
                CameraAdapter_ = 0;
                Unlink(old);
                old->Free();
            }
            if (TEngineObject* adapter =
                    maker(GetCamera(), this, anim, anim->CameraList[0]->Name, anim->CameraList[1]->Name)) {
                CameraAdapter_ = adapter->Handle();
                Link(adapter);
            }
        }

    LoadAdSubObjects(_PParent, entryName, ModelTree_);
}

// A null animation answers false without a report. A morpher of another class is passed over
// without failing, and the length is still set.
bool TMorphedAnimatedObjClass::BindAnimation(const TCMTreeRef& anim, const std::string& base)
{
    if (!anim) return false;
    if (!anim->SceneTracks.empty() && !anim->SceneAnimationRoot) {
        ReportError("CMAData.PAnimationRoot=nil", "mhl");
        return false;
    }
    TRenderObject* named = GetROByName(base);
    if (!named) {
        ReportError("(ro:=FindRO(Base)=nil)", "mhl");
        return false;
    }
    if (auto* morpher = dynamic_cast<MorpherClass*>(named->GetMorpher())) morpher->BindTracks(*anim);
    // Thirty frames make a second: a first track of 90 frames gives 3 s. Without tracks the former
    // length stays.
    if (!anim->SceneTracks.empty()) Duration_ = CMTrackFrames(*anim->SceneTracks.front()) / 30.0f;
    return true;
}

void TMorphedAnimatedObjClass::LoadEyes()
{
    const TCMTreeRef& anim = GetCMTree();
    for (const char* eye : {"eye1", "eye2"}) {
        GeomObjStruct* obj = nullptr;
        if (!ModelTree_->FindGeomObj(eye, obj)) continue;
        MultiroleBRUClass* unit = CreateMultiroleBRUFromCM(eye, this, 0, CMRO_OWN_FRAME, ModelTree_);
        if (!unit) continue;
        unit->SetVisible(true);
        unit->_Set2(BRU2_KEEPLIGHTS);
        CMAnimationTrackStruct* track = nullptr;
        if (!anim || !anim->FindAnimationTrack(eye, track)) unit->_Set2(BRU2_FIGURE);
        AddChild(unit);
    }
}

// Names match in either case and at any place, so "Big_Helmet_2" counts as HELMET_. Headset
// objects are drawn from this model itself; for decorations and helmets the object only gives a
// name and a place, and the shape comes from "base" in the model of that name.
void TMorphedAnimatedObjClass::LoadParts()
{
    // Copies of the names: the loads below may read other trees.
    std::vector<std::string> names;
    for (const auto& o : ModelTree_->Objects) names.push_back(o->Name);
    for (const std::string& name : names) {
        if (!Contains(Upper(name), "HEADSET_")) continue;
        MultiroleBRUClass* unit = CreateMultiroleBRUFromCM(name, this, 0, 0, ModelTree_);
        if (!unit) continue;
        unit->_Set2(BRU2_KEEPLIGHTS);
        unit->SetVisible(true);
        unit->SetLocalMatrix(IdentityMatrix);
        AddChild(unit);
    }
    for (const std::string& name : names) {
        const std::string upper = Upper(name);
        if (!Contains(upper, "EXP_DECOR_") && !Contains(upper, "HELMET_")) continue;
        const std::string file = MeshFolder(name) + name;
        const TCMTreeRef model = CMTreeManager().GetCMTree(file);
        // A missing model skips just this part, whereas one without "base" ends the loading of the
        // parts still to come.
        if (!model) continue;
        GeomObjStruct* baseObj = nullptr;
        // CreateRO of a missing object is fatal without naming the part.
        if (!model->FindGeomObj("base", baseObj)) {
            ReportError(std::string(LoadAV) + "(6): no object \"base\" in " + file, "mhl");
            return;
        }
        MultiroleBRUClass* unit = CreateMultiroleBRUFromCM("base", this, 0, 0, model);
        if (!unit) continue;
        unit->_Set2(BRU2_FIGURE | BRU2_KEEPLIGHTS);
        unit->SetVisible(true);
        // The object's matrix in the figure's model is what puts the separately loaded part in its
        // place on the figure.
        unit->SetLocalMatrix(ModelTree_->GetObjectMatrix(name));
        unit->AddLampsFromCM(model);
        unit->AddLampsFromMesh(model, name);
        AddChild(unit);
    }
}

// Hangs the background on the parent, beside the figure and not below it, so it is not one of the
// figure's children and FreeOwned leaves it alone.
void TMorphedAnimatedObjClass::LoadBackground(const TCMTreeRef& model)
{
    GeomObjStruct* obj = nullptr;
    if (!model || !_PParent || !model->FindGeomObj("background", obj)) return;
    MultiroleBRUClass* unit = CreateMultiroleBRUFromCM("background", _PParent, 0, CMRO_OWN_FRAME, model);
    if (!unit) return;
    unit->_Set2(BRU2_KEEPLIGHTS);
    _PParent->AddChild(unit);
    unit->SetVisible(true);
}
