#pragma once
// One scripted camera shot of fixed length, stepped by the camera while its
// cut-scene bit is set.
//
// - follows a near unit (the nearest to the centre of the near units) and a
//   far unit (the aim object) through two move points: a unit that goes
//   leaves its point holding the last position it answered;
// - keeps an orientation frame of its own (rows forward, side, up); every
//   offset is given in it;
// - moves the eye from a start offset to an end offset while its timer runs,
//   looks at the far unit, at the middle of the two, or along a direction;
// - fires a done event once when the time is over, and then keeps following
//   the units at the end offsets until the camera leaves the cut-scene.
// Times are seconds, angles degrees in the parameter record.
#include <cstdint>
#include <vector>

#include "physics/PE_BasePhysicUnit.h"
#include "physics/PE_Vectors.h"
#include "render/RE_Math.h"

class ICameraPosition;
class TBaseRenderUnit;

// --- Shot bits (64-bit set); a test is true when any bit of its mask is set ---
inline constexpr uint64_t CA_CUTMODE_ORI = 2;          // the view direction from Ori
inline constexpr uint64_t CA_CUTMODE_MOVETOOBJ = 4;    // end offset from the far unit; frame turns toward it
inline constexpr uint64_t CA_CUTMODE_FARNEARLOCK = 8;  // frame turns toward the far unit
inline constexpr uint64_t CA_CUTMODE_MIDDLELOOK = 16;  // looks at the middle from the side
inline constexpr uint64_t CA_CUTMODE_ORIINERTIA = 32;  // the frame follows the heading with inertia
inline constexpr uint64_t CA_CUTMODE_MOVEWITHOBJ = 128;  // rides with the near unit
inline constexpr uint64_t CA_CUTMODE_POSINERTIA = 256;   // speed inertia of the eye point

// The shot as the game camera fills it; passed by value.
struct TCutSceneParams {
    TBaseRenderUnit* AIMObj = nullptr;  // the far unit
    TD3DXVector3 NearFrom;              // direction of the start offset
    TD3DXVector3 NearTo;                // direction of the end offset
    float NearFromDist = 0;             // in near scales
    float NearToDist = 0;
    float FarFrom = 0;                  // look offsets, in far scales
    float FarTo = 0;
    TD3DXVector3 Ori;                   // final view direction (move to object)
    float Angle = 0;                    // degrees: far angle, or middle-look camera angle
    float AnimationTime = 0;            // seconds
    float Velocity = 0;                 // not 0: the eye travels Velocity x AnimationTime
    float ScreenPercent = 0;            // 0 .. 0.49, margin of the middle look
    float InertOriParam = 0;            // gain of the orientation inertia
    float InertPosParam = 0;            // first rate of the speed inertia
    uint8_t NearAuto = 0;               // scale the near offsets by the units' size
    uint8_t FarAuto = 0;                // scale the look offsets by the far unit's radius
    uint64_t Mode = 0;
};

class TCutSceneComponent {
public:
    // camera: the camera the shot moves (it owns the component).
    explicit TCutSceneComponent(ICameraPosition* camera);
    ~TCutSceneComponent();
    TCutSceneComponent(const TCutSceneComponent&) = delete;
    TCutSceneComponent& operator=(const TCutSceneComponent&) = delete;

    // Starts a shot of units (the near units) by p. doneEvent: an engine
    // object with IGameEvent, or nil; held by handle, so a freed event is
    // never fired. An empty list, move to object without far unit and a zero
    // Ori are fatal reports; the shot does not start then.
    void SetCutSceneParams(TEngineObject* doneEvent, const std::vector<TBaseRenderUnit*>& units,
                           const TCutSceneParams& p);
    // One step of s seconds.
    void Step(float s);

    bool IsRunning() const { return Running_ != 0; }
    uint64_t GetMode() const { return Mode_; }
    uint32_t DoneEvent() const { return DoneEvent_; }
    const TD3DXVector3& GetStartOffset() const { return StartOffset_; }
    const TD3DXVector3& GetEndOffset() const { return EndOffset_; }
    const TD3DXMatrix& GetOrientation() const { return Orientation_; }
    float GetProgress() const { return Timer_.GetProgress(); }
    // The middle look's distance of the eye from the middle.
    float FitDistance();
    // The unit followed by the near point (nil when it went).
    TBaseRenderUnit* NearUnit() const { return NearPoint_->Target; }
    float FollowSpeed() const { return FollowSpeed_; }

private:
    static void OnTimer(void* data, float overshoot);
    void End();
    // The near unit's eye point, with the speed inertia advanced by this step.
    TD3DXVector3 CalcEyePoint();
    // The target point by the shot's bits; the middle look also sets the half distance.
    void CalcTargetPoint(const TD3DXVector3& eye);
    // The rows of the frame.
    void Rows(TD3DXVector3& d, TD3DXVector3& s, TD3DXVector3& u) const;
    // O.v: v in the frame.
    TD3DXVector3 InFrame(const TD3DXVector3& v) const;
    void SetBasis(const TD3DXVector3& direction, const TD3DXVector3& up);
    // The near unit's speed, or keep when it has no flight unit.
    float NearSpeed(float keep) const;

    TPhMovePoint* NearPoint_;  // owned
    TPhMovePoint* FarPoint_;   // owned
    TD3DXVector3 StartOffset_;
    TD3DXVector3 EndOffset_;
    TD3DXVector3 LookStart_;
    TD3DXVector3 LookDelta_;
    TD3DXMatrix Orientation_ = IdentityMatrix;  // translation row stays 0
    float ScreenShare_ = 0;
    TPhTimer Timer_;
    TInertVector Inertia_;
    float StepTime_ = 0;
    uint8_t Running_ = 0;
    uint64_t Mode_ = 0;
    ICameraPosition* Camera_;
    uint32_t DoneEvent_ = 0;  // handle id
    float FollowSpeed_ = 0;
    float SpeedRate_ = 0;
    TD3DXVector3 TargetPoint_;
    TD3DXVector3 Middle_;
    float HalfDistance_ = 0;
    uint32_t Shot_ = 0;  // counts the shots started
};
