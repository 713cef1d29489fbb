#pragma once
// TMorphedAnimatedObjClass: a cinematic figure, the talking head or body of a
// dialog, cut-scene or item preview.
//
// - a morphed model: a face shape-animated by morph targets on the time line
//   of a CM animation file, carrying its extra parts (eyes, headset, helmet,
//   decorations, background, lamps) as children;
// - or, when a video of its name lies in "cinematics/", that video drawn into
//   its viewport's rectangle;
// - its own play clock (play, loop, pause), ticked by the updater's figure
//   queue once for each tick's game time;
// - a camera adapter when its animation holds exactly two cameras;
// - a follower: a second figure that takes its pause, loop and visibility.
#include <cstdint>
#include <string>

#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Updater.h"

class IVideoRenderer;
class VideoRendererClass;

// Animation flags of a figure.
inline constexpr uint64_t FIGURE_PLAYING = 1;
inline constexpr uint64_t FIGURE_LOOP = 8;
inline constexpr uint64_t FIGURE_PAUSED = 16;

// Load options.
inline constexpr uint64_t FIGURE_SCENE_BACKGROUND = 1;  // the background comes from the scene model
inline constexpr uint64_t FIGURE_SCENE_AMBIENT = 2;     // the preview's ambient colour too (needs 1)

// Kind bits of figures in flag word 1 (with BRU_SOLID).
inline constexpr uint64_t BRU_FIGURE_A = 1ull << 37;
inline constexpr uint64_t BRU_FIGURE_B = 1ull << 60;

class TMorphedAnimatedObjClass : public TBaseRenderUnit, public IUpdatableInterface {
    YORV_BRU_CLASS(TMorphedAnimatedObjClass)

    // Forgets a follower, video or camera adapter that is freed.
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Free() override;
    void RenderSelf() override;
    // Kind bits, flags 0, into the global updater.
    void InitBRU(TBaseRenderUnit* parent) override;
    // The video plays while visible; the follower follows.
    void SetVisible(bool visible) override;
    // The copy's clock starts at 0; model tree, video, adapter and follower stay here.
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    // Frees the video and the camera adapter, leaves the updater.
    bool DiscardBRU() override;
    // Lamp children light it without their dynamic value.
    void SetupLights(uint64_t mask) override;
    // The play clock (dt in ms); nothing at all while the game is paused.
    void Tick(float dt) override;
    // Reached by the root's walk, a figure the updater ticks does nothing:
    // its clock and children would otherwise run twice.
    void MakeTicks(float dt) override;

    void _Tick(float dt) override;
    void AfterTick() override {}
    TEngineObject* GetClientObject() override { return this; }

    // mesh: the model's mesh name; unitName: the figure's name; scene: the
    // scene model's mesh name holding the animation ("" for mesh + ".cma");
    // base: the morphed object; parts: eyes, headset, decorations, lamps,
    // background; options: FIGURE_SCENE_*.
    void Load(const std::string& mesh, const std::string& unitName, const std::string& scene,
              const std::string& base, bool parts, uint64_t options);
    // The animation's tracks bound to the morph render object named base,
    // and the clip's length from its first scene track; false after a report.
    bool BindAnimation(const TCMTreeRef& anim, const std::string& base);
    // Starts playing at t seconds.
    void Play(float t);
    void SetLoop(bool loop);
    void SetPaused(bool paused);
    // Phase and current key frame from the clock.
    void CalcCurFrame();
    // The model tree; the unit's own CM tree (GetCMTree) is the animation.
    const TCMTreeRef& GetModelTree() const { return ModelTree_; }
    // nullptr for a model figure.
    IVideoRenderer* GetVideoRenderer() const;
    VideoRendererClass* GetVideo() const;
    // Unlinks the old follower, links the new one (nullptr: none). Refused
    // (false) for the figure itself or one that already follows it, since
    // pause and loop would then pass round without end.
    bool SetFollower(TMorphedAnimatedObjClass* figure);
    TMorphedAnimatedObjClass* GetFollower() const;
    // The camera adapter the maker answered, or nullptr.
    TEngineObject* GetCameraAdapter() const;

    uint64_t GetAnimFlags() const { return AnimFlags_; }
    bool TestAnimFlags(uint64_t mask) const { return (AnimFlags_ & mask) != 0; }
    float GetPhase() const { return Phase_; }
    int32_t GetCurFrame() const { return CurFrame_; }
    float GetTime() const { return Time_; }
    float GetDuration() const { return Duration_; }

protected:
    ~TMorphedAnimatedObjClass() override = default;

private:
    // Step 4: a video of the mesh's name; true when the figure became one.
    bool LoadVideo(const std::string& mesh);
    void LoadEyes();
    void LoadParts();
    void LoadBackground(const TCMTreeRef& sceneModel);
    void FreeOwned();

    uint64_t AnimFlags_ = 0;
    float Phase_ = 0;
    int32_t CurFrame_ = 0;
    TCMTreeRef ModelTree_;
    uint32_t CameraAdapter_ = 0;  // handles: each may be freed behind our back
    uint32_t Video_ = 0;
    float Time_ = 0;
    float Duration_ = 0;
    uint32_t Follower_ = 0;
    bool InUpdaterTick_ = false;
};
