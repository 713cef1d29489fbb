#pragma once
// Key animation: SimpleKeyAnimationClass plays one CM track on its carrier,
// writing the key of the moment into the carrier's local matrix once a
// frame. It runs on its own clock in the updater's key-animation queue.
#include <cstdint>
#include <string>

#include "render/RE_CMTree.h"
#include "render/RE_Components.h"
#include "render/RE_Updater.h"

// Use the inverted key and keep the carrier's own position.
inline constexpr uint32_t KEYANIM_INVERSE = 1;
// Leave the carrier's matrix alone (the clock still runs).
inline constexpr uint32_t KEYANIM_KEEPCARRIER = 4;

// End frame minus start frame, truncated; 0 when either frame is not finite
// or the difference does not fit 32 bits (a file may say anything, and such
// a float has no integer).
int32_t CMTrackFrameCount(const CMAnimationTrackStruct& track);
// The same length in frames, not truncated; 0 for the tracks above.
float CMTrackFrames(const CMAnimationTrackStruct& track);
// The track of name: the first kind holding the name decides (geometry
// objects, helpers, lights, cameras, then the scene tracks); nullptr when
// that record has no track or no record has the name.
const CMAnimationTrackStruct* CMFindKeyTrack(const CMTreeClass& tree, const std::string& name);

class SimpleKeyAnimationClass : public ClamClass, public IKeyAnimation, public IUpdatableInterface {
public:
    // Init: joins the updater's key-animation queue.
    SimpleKeyAnimationClass(TBaseRenderUnit* carrier, std::string trackName);
    const char* ClassName() const override { return "SimpleKeyAnimationClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Free() override;

    TEngineObject* CreateCopy(TBaseRenderUnit* carrier) override;
    bool SetTrack(const CMAnimationTrackStruct* track) override;
    void Tick(float dt) override;
    int32_t GetCurrentKey() override { return CurrentKey_; }
    int32_t GetFrameCount() override { return FrameCount_; }
    void SetFlags(uint32_t flags) override { Flags_ = flags; }
    void GetMatrix(TD3DXMatrix& out) override { PickMatrix(out); }

    void _Tick(float dt) override { Tick(dt); }
    void AfterTick() override {}
    TEngineObject* GetClientObject() override { return this; }

    // Keeps the tree the track lives in alive as long as the component.
    void KeepTree(TCMTreeRef tree) { Tree_ = std::move(tree); }

    const std::string& GetTrackName() const { return TrackName_; }
    const CMAnimationTrackStruct* GetTrack() const { return Track_; }
    uint32_t GetFlags() const { return Flags_; }
    float GetPhase() const { return Phase_; }
    float GetTime() const { return Time_; }
    float GetDuration() const { return Duration_; }

protected:
    ~SimpleKeyAnimationClass() override = default;

private:
    // GetMatrix; false (out untouched) without a valid key.
    bool PickMatrix(TD3DXMatrix& out);

    std::string TrackName_;
    int32_t CurrentKey_ = 0;
    int32_t FrameCount_ = 0;
    float Phase_ = 0;
    float Time_ = 0;
    float Duration_ = 0;
    const CMAnimationTrackStruct* Track_ = nullptr;
    uint32_t Flags_ = 0;
    TCMTreeRef Tree_;
};
