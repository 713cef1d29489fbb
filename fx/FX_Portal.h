#pragma once
// The portal: a gate model whose parts play a key-frame animation in three
// phases (opening, open and looping, closing), with a clip plane through the
// gate that cuts away what lies behind it, carrying the ships that pass.
// A plain render unit, not an effect.
#include <cstdint>
#include <string>

#include "render/RE_BaseRenderUnit.h"
#include "render/RE_FXServices.h"

// Portal states.
inline constexpr uint64_t PORTAL_OPENING = 1;
inline constexpr uint64_t PORTAL_OPEN = 2;
inline constexpr uint64_t PORTAL_CLOSING = 4;
inline constexpr uint64_t PORTAL_CLOSED = 8;
inline constexpr uint64_t PORTAL_CLOSEREQUEST = 16;  // closes once the open part has played
inline constexpr uint64_t PORTAL_CLIPPLANE = 32;     // the gate's clip plane is on

class FXPortalClass : public TBaseRenderUnit {
    YORV_BRU_CLASS(FXPortalClass)
public:
    void InitBRU(TBaseRenderUnit* parent) override;
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    void SetFromDescStruct(const FXDescrStruct* desc) override;
    // dt in milliseconds.
    void Tick(float dt) override;
    // The extra step, then the parts placed on the gate.
    void RenderSelf() override;
    // The unit's states and the gate's clip plane, for the whole subtree.
    void RenderExtra() override;
    void RenderAfter() override;
    // In the blended pass with its parts; while it carries a unit, also a
    // bracket of the solid pass (RenderExtra before, RenderAfter after the
    // subtree), so carried ships are cut by the gate plane as well.
    void RenderInList(int16_t layer, uint16_t pass) override;
    // A child handed in to fly through: it has a pending parent to go back to.
    bool CarriesUnit() const;

    // The template from mesh[meshKey]'s model and its ".cma"; the portal.
    FXPortalClass* LoadPortal(const std::string& meshKey, const std::string& id);
    // The library's entry: LoadPortal.
    void LoadFromFx(const std::string& mesh, const std::string& id)
    {
        MeshKey_ = mesh;
        LoadPortal(mesh, id);
    }
    // Opening end and closing start as percentages of the duration.
    void SetTimes(float openPercent, float closePercent);
    float GetOpenPercent() const { return OpenPercent_; }
    float GetClosePercent() const { return ClosePercent_; }
    const std::string& GetMeshKey() const { return MeshKey_; }

    // The state word: PORTAL_* bits.
    void SetStateFlags(uint64_t mask) { State_ |= mask; }
    void ClearStateFlags(uint64_t mask) { State_ &= ~mask; }
    bool HasStateFlags(uint64_t mask) const { return (State_ & mask) != 0; }
    uint64_t GetStateFlags() const { return State_; }

    // Phase and frame from the time.
    void UpdateFrame();
    // The animation's frame count (0 without one); tests set it directly.
    void SetAnimation(float duration, int32_t frames)
    {
        Duration_ = duration;
        Frames_ = frames;
    }

    float GetPhase() const { return Phase_; }
    int32_t GetFrame() const { return Frame_; }
    float GetTime() const { return Time_; }
    float GetDuration() const { return Duration_; }
    float GetOpenEnd() const { return OpenEnd_; }
    float GetCloseStart() const { return CloseStart_; }
    const TD3DXVector3& GetGatePoint() const { return GatePoint_; }
    const TD3DXVector3& GetGateNormal() const { return GateNormal_; }
    const float* GetClipPlane() const { return Plane_; }

protected:
    ~FXPortalClass() override = default;

private:
    float Phase_ = 0;
    int32_t Frame_ = 0;
    uint64_t State_ = PORTAL_OPENING | PORTAL_CLIPPLANE;
    TD3DXVector3 GatePoint_{};
    TD3DXVector3 GateNormal_{0, 1, 0};
    float Plane_[4] = {0, 1, 0, 0};
    float OpenEnd_ = 0, CloseStart_ = 0;
    float Time_ = 0;
    float Duration_ = 0;
    int32_t Frames_ = 0;  // of the first animation track
    TCMTreeRef AnimTree_;
    std::string MeshKey_;
    float OpenPercent_ = 0, ClosePercent_ = 0;
};
