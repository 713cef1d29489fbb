#pragma once
// The 3D camera: eye, target, view direction and up vector, and the view,
// inverse-view, orientation and projection matrices the renderer draws with.
//
// - builds view and projection (SetTransforms) and sets them on the device;
// - computes the matrices for another pose without touching the device;
// - keeps its view plane and frustum up to date with the pose;
// - answers ICameraPosition and, for the viewports, IViewportCamera;
// - moves itself once a frame (Update) by the behaviours its mode bits
//   select: orbit with mouse rotation and zoom, object view, free look,
//   alignment, shake (quake) with a blur post effect, slow fluctuation;
//   the cockpit, spline-move and cut-scene behaviours step through the
//   components that drive them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "render/RE_Math.h"
#include "render/RE_Viewport.h"

class TBaseRenderUnit;
class TCockpitComponent;
class TCutSceneComponent;
class TFlyComponent2;
struct TCutSceneParams;
class TSplineMoveComponent;
struct TWayPoint;

inline constexpr TGUID IID_ICameraPosition = {
    0x6D054BF8, 0x5272, 0x48E5, {0x8B, 0xC7, 0xD0, 0xBA, 0x58, 0x56, 0x39, 0x54}};

class ICameraPosition {
public:
    virtual void GetPosition(TD3DXVector3& out) = 0;
    virtual void GetDirection(TD3DXVector3& out) = 0;
    virtual void GetUpVector(TD3DXVector3& out) = 0;
    virtual void GetTarget(TD3DXVector3& out) = 0;
    virtual void GetVelocity(TD3DXVector3& out) = 0;
    // The eye only; nothing else changes.
    virtual void SetPosition(const TD3DXVector3& point) = 0;
    // Then the derived values (the target becomes eye + direction).
    virtual void SetDirection(const TD3DXVector3& direction) = 0;
    // direction := target - eye.
    virtual void SetTarget(const TD3DXVector3& target) = 0;
    virtual void SetUpVector(const TD3DXVector3& up) = 0;
    // The orbit distance.
    virtual float GetDistance() = 0;
    // Degrees.
    virtual float GetFOV() = 0;

protected:
    virtual ~ICameraPosition() = default;
};

// Mode bits of the camera (64-bit masks).
inline constexpr uint64_t CAM_USERCONTROL = 1;
inline constexpr uint64_t CAM_CUTSCENE = 2;
inline constexpr uint64_t CAM_WHEELZOOM = 4;
inline constexpr uint64_t CAM_FLUCTUATION = 8;
inline constexpr uint64_t CAM_PINNED = 32;
inline constexpr uint64_t CAM_QUAKE = 64;
inline constexpr uint64_t CAM_ALIGN = 128;
inline constexpr uint64_t CAM_OBJECTVIEW = 256;
inline constexpr uint64_t CAM_FREELOOK = 512;
inline constexpr uint64_t CAM_COCKPIT = 1024;
inline constexpr uint64_t CAM_SPLINE = 2048;

// Near and far planes of the viewports.
inline constexpr float CAM_NEAR = 3.0f;
inline constexpr float CAM_FAR = 150000.0f;

class CameraClass : public TEngineObject, public ICameraPosition, public IViewportCamera {
public:
    // Eye at the origin looking along +X with +Z up, field of view 75, the
    // viewport size from the settings record, user control and fluctuation
    // on. Zeroes the process-wide orbit and drag-zoom velocities.
    explicit CameraClass(const std::string& name);
    const char* ClassName() const override { return "CameraClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;

    // --- ICameraPosition (GetPosition, GetUpVector and GetFOV serve the viewports too) ---
    void GetPosition(TD3DXVector3& out) override { out = Eye_; }
    void GetDirection(TD3DXVector3& out) override { out = Direction_; }
    void GetUpVector(TD3DXVector3& out) override { out = Up_; }
    void GetTarget(TD3DXVector3& out) override { out = Target_; }
    void GetVelocity(TD3DXVector3& out) override { out = Velocity_; }
    void SetPosition(const TD3DXVector3& point) override { Eye_ = point; }
    // In free look the orbit angles follow the new direction.
    void SetDirection(const TD3DXVector3& direction) override;
    void SetTarget(const TD3DXVector3& target) override;
    void SetUpVector(const TD3DXVector3& up) override { Up_ = up; }
    float GetDistance() override { return Distance_; }
    float GetFOV() override { return Fov_; }

    // --- ICameraMatrices ---
    void GetViewMatrix(TD3DXMatrix& out) override { out = View_; }
    void GetProjectionMatrix(TD3DXMatrix& out) override { out = Projection_; }
    void GetRotationMatrix(TD3DXMatrix& out) override { out = Orientation_; }
    void GetInverseViewMatrix(TD3DXMatrix& out) override { out = InverseView_; }

    // --- IViewportCamera ---
    void RemoveObject(TBaseRenderUnit* unit) override;
    // View (from eye to target, from the override pose, or from the origin
    // along the direction), orientation, inverse view and projection (field of
    // view, aspect -width / height: the picture is mirrored horizontally);
    // view and projection go to the device when there is one.
    void SetTransforms(bool fromOrigin, const TD3DXVector3* eye, const TD3DXVector3* target, float zNear,
                       float zFar) override;
    void SetScreenSize(float width, float height) override;
    void ClearModeBits(uint64_t mask) override { ClearFlags(mask); }
    uint64_t GetModeBits() override { return GetFlags(); }
    void PlaceAt(const TD3DXVector3& eye, const TD3DXVector3& target) override
    {
        SetPosition(eye);
        SetTarget(target);
    }

    // The matrices for a pose (eye and direction) without touching the
    // camera's own or the device. A nil eye is a fatal report.
    void CalcViewProjMatrices(TD3DXMatrix* view, TD3DXMatrix* projection, TD3DXMatrix* orientation,
                              const TD3DXVector3* eye, const TD3DXVector3& direction);
    // Degrees; rebuilds the transforms (near 3, far 150000).
    void SetFOV(float degrees);
    // Pins eye and target: transforms start from them while bit 32 is set.
    void SetPosTarget(const TD3DXVector3& eye, const TD3DXVector3& target);
    // Velocity, target, view plane and frustum from the pose.
    void UpdateDerived();
    // Rows direction, side, up; translation the eye.
    void GetWorldMatrix(TD3DXMatrix& out) const;
    const FrustumClass& GetFrustum() const { return Frustum_; }
    void GetFrustum(FrustumClass& out) override { out = Frustum_; }
    const PlaneClass& GetViewPlane() const { return ViewPlane_; }

    void SetFlags(uint64_t mask) { Mode_ |= mask; }
    void ClearFlags(uint64_t mask) { Mode_ &= ~mask; }
    // True when any bit of mask is set.
    bool TestFlags(uint64_t mask) const { return (Mode_ & mask) != 0; }
    uint64_t GetFlags() const { return Mode_; }

    const std::string& GetName() const { return Name_; }
    float GetViewportWidth() const { return ViewportWidth_; }
    float GetViewportHeight() const { return ViewportHeight_; }
    // The start of an update of dt ms: frame time and previous eye, which
    // the velocity of UpdateDerived is measured against.
    void BeginUpdate(float dt)
    {
        FrameTime_ = dt * 0.001f;
        PrevEye_ = Eye_;
    }

    // --- Once a frame ---
    // dt in ms. Runs the first branch whose mode bit is set (free look,
    // spline move, cockpit, cut-scene; the three middle ones not while the
    // game is paused), else align, orbit and quake; then the derived values.
    void Update(float dt);

    // --- Orbit ---
    // The observed objects (the orbit's centre); units leave it when discarded.
    // SetObject also takes the unit's bounding radius.
    void SetObject(TBaseRenderUnit* unit);
    const std::vector<TBaseRenderUnit*>& GetObjects() const { return Objects_; }
    // Looks at unit from its default distance, 45 degrees above, from the
    // azimuth of its forward axis; observes only it.
    void CameraOnObject(TBaseRenderUnit* unit);
    // Orbit distance limits as percentages of the object radius.
    void SetDistanceRange(float minPercent, float maxPercent);
    void SetDefaultDistance(float percent);
    // Radius x factor; a maximum factor below the minimum is raised to it first.
    float GetMinDist();
    float GetMaxDist();
    // Wheel zoom: the velocity moves by (max - min) x percent / 100 inwards.
    void ZoomImpulse(float percent);
    // Mouse motion: drag zoom with both buttons (or in free look), rotation
    // input with the second button only (or in free look); ms damps the drag.
    void MouseInput(float dx, float dy, float ms);
    void SetMouseButtons(int32_t first, int32_t second);
    // Radians.
    void SetPolarLimits(float minimum, float maximum);
    void ResetPolarLimits();
    // Degrees; the polar angle goes to its maximum.
    void SetAzimuth(float degrees);
    void EnableZoom(bool on);
    // The zoom rate at distance: 0.25 in the middle of the range, 0 at both
    // ends. A distance above 999999999 is a fatal report.
    float ZoomRate(float distance);
    // eye := centre + r x (sin p cos a, sin p sin a, cos p); direction :=
    // centre - eye (the current eye when eye is nullptr). Non-finite results
    // are fatal reports.
    void CalcPosByLAParams(const TD3DXVector3& centre, TD3DXVector3* eye, float r, float azimuth, float polar,
                           TD3DXVector3& direction);

    // --- Modes ---
    void SetObjectViewMode(TBaseRenderUnit* unit, float fov, float minPercent, float maxPercent);
    void ResetObjectViewMode();
    // The unit must have a flight unit (a fatal report otherwise).
    void SetCockpitMode(TBaseRenderUnit* unit, TBaseRenderUnit* positionUnit, float reserved, float lateralFactor,
                        float forwardFactor);
    void ResetCockpitMode();
    // Cockpit turns; the cockpit component takes them.
    void RotateUp(float amount);
    void RotateDown(float amount);
    void RotateLeft(float amount);
    void RotateRight(float amount);
    void RotateReset();
    void SetFreeLookMode();
    void ResetFreeLookMode();
    // Forward, side and up speeds, units per second.
    void SetFreeLookVelocity(const TD3DXVector3& velocity) { FreeLookVelocity_ = velocity; }
    // Radians; stored only: the free-look step turns nothing by it.
    void SetFreeLookRotVelocity(float rate) { FreeLookRotVelocity_ = rate; }
    void StartAlignToObjOri();
    void ResetAlign();
    // The spline component moves the camera while bit 2048 is set.
    void StartSplineMove();
    void StopSplineMove();
    void RewindSplineMove();
    void ResumeSplineMove();
    // doneEvent: an engine object with IGameEvent, or nil.
    void SetSplineWayPoints(const std::vector<TWayPoint>& points, TEngineObject* doneEvent);
    // Stops any quake and steps the shot of p while bit 2 is set (units: the
    // near units; doneEvent: an engine object with IGameEvent, or nil).
    void StartCutScene(TEngineObject* doneEvent, const std::vector<TBaseRenderUnit*>& units,
                       const TCutSceneParams& p);
    // Only clears bit 2: the shot keeps its state until the next one.
    void EndCutScene();
    // Duration in seconds (0 is a fatal report), frequency in turns per second.
    void StartQuake(bool blur, float duration, float power, float frequency);
    void StopQuake();
    // The zoom field of view := base / factor (0 counts as 1); no matrix changes.
    void SetZoom(float factor);
    void SetHelperFromName(const std::string& name) { HelperName_ = name; }

    // --- State, for the game camera and tests ---
    float GetAzimuth() const { return Azimuth_; }
    float GetPolar() const { return Polar_; }
    void SetAngles(float azimuth, float polar)
    {
        Azimuth_ = azimuth;
        Polar_ = polar;
    }
    void SetDistance(float distance) { Distance_ = distance; }
    float GetObjectRadius() const { return ObjRadius_; }
    void SetObjectRadius(float radius) { ObjRadius_ = radius; }
    float GetWheelVelocity() const { return WheelVelocity_; }
    float GetZoomFov() const { return ZoomFov_; }
    const std::string& GetHelperName() const { return HelperName_; }
    const TD3DXVector3& GetOrbitCentre() const { return OrbitCentre_; }
    const TD3DXVector3& GetFreeLookVelocity() const { return FreeLookVelocity_; }
    float GetFreeLookRotVelocity() const { return FreeLookRotVelocity_; }
    float GetQuakePower() const { return QuakePower_; }
    TCockpitComponent& GetCockpit() { return *Cockpit_; }
    TFlyComponent2& GetAlign() { return *Align_; }
    TSplineMoveComponent& GetSplineMove() { return *Spline_; }
    TCutSceneComponent& GetCutScene() { return *CutScene_; }

    // The blur power text of the quake: power / 3 in the default float form.
    static std::string QuakeBlurText(float power);

    // Shared by every camera of the process, zeroed by each construction.
    static inline float AzimuthVelocity = 0;
    static inline float PolarVelocity = 0;
    static inline float DragZoomVelocity = 0;

protected:
    ~CameraClass() override;

    // The steps Update chooses between; ms or s as named.
    virtual void FreeLookStep(float s);
    virtual void SplineTick(float s);
    virtual void CockpitStep(float ms);
    virtual void CutSceneStep(float ms);
    virtual void AlignStep(float ms);
    virtual void OrbitStep(float ms);
    virtual void QuakeTick(float s);

    void UpdateOrbit(float ms);
    void ZoomTick(float ms);
    void FluctuationTick(float ms);
    void QuakeShake(float s);
    void ResetQuake();
    // The polar angle into its limits, the azimuth into [-pi, pi].
    void ClampAngles();
    // The observed list itself (the cut-scene observes several units).
    std::vector<TBaseRenderUnit*>& ObjectList() { return Objects_; }

private:
    void RestorePinned();
    // MouseInput with the sensitivity given.
    void DragZoom(float dx, float dy, float ms, float sensitivity);
    void SendBlurPower(float power);

    std::string Name_;
    uint64_t Mode_ = 0;
    float MouseH_ = 0, MouseV_ = 0;  // rotation input, consumed by the orbit
    bool BothButtons_ = false;        // both-buttons latch
    bool SecondOnly_ = false;         // second-button-only latch
    TD3DXMatrix Orientation_ = IdentityMatrix;
    TD3DXMatrix View_ = IdentityMatrix;
    TD3DXMatrix InverseView_ = IdentityMatrix;
    TD3DXMatrix Projection_ = IdentityMatrix;
    float MinFactor_ = 1.0f;          // orbit limits are radius x factor
    float MaxFactor_ = 10.0f;
    float ObjRadius_ = 10.0f;
    float Azimuth_;                   // radians, about +Z from +X
    float Polar_;                     // radians, from +Z
    float Distance_ = 650.0f;         // orbit distance
    TD3DXVector3 OrbitCentre_;
    float DefaultDistance_ = 0;
    float WheelVelocity_ = 0;         // distance per second
    float FluctPhase1_ = 0, FluctPhase2_ = 0;
    float FluctSpeed_ = 0.1f;         // turns per second
    float FluctAmplitude_ = 0.0001f;  // radians
    std::vector<TBaseRenderUnit*> Objects_;
    TD3DXVector3 PinnedEye_;
    TD3DXVector3 PinnedTarget_;
    float Fov_ = 75.0f;               // degrees, vertical
    float ViewportWidth_ = 0;         // pixels
    float ViewportHeight_ = 0;
    PlaneClass ViewPlane_;
    FrustumClass Frustum_;
    std::string HelperName_ = "cam_from2";
    float PolarMax_ = 3.14f, PolarMin_ = 0.01f;
    float QuakePower_ = 0, QuakeInitPower_ = 0;
    float QuakeFrequency_ = 0;        // turns per second
    float QuakePhase1_ = 0, QuakePhase2_ = 0, QuakePhase3_ = 0;
    float QuakeDuration_ = 0;         // seconds
    float QuakeElapsed_ = 0;          // seconds
    bool QuakeBlur_ = false;
    TD3DXVector3 Eye_;
    TD3DXVector3 PrevEye_;
    TD3DXVector3 Target_;
    TD3DXVector3 Direction_ = {1, 0, 0};
    TD3DXVector3 Up_ = {0, 0, 1};
    TD3DXVector3 Velocity_;
    float ZoomFov_ = 70.0f;           // degrees
    float BaseFov_ = 70.0f;
    float SavedFov_ = 70.0f;          // restored when object view ends
    float FrameTime_ = 0;             // seconds
    float FrameSensitivity_ = 0;      // "sensitivity" as the last update (or construction) began
    TD3DXVector3 FreeLookVelocity_;   // forward, side, up
    float FreeLookRotVelocity_ = 0;
    // The fly-to component is not made: nothing starts or steps it.
    std::unique_ptr<TCockpitComponent> Cockpit_;
    std::unique_ptr<TFlyComponent2> Align_;
    std::unique_ptr<TSplineMoveComponent> Spline_;
    std::unique_ptr<TCutSceneComponent> CutScene_;
};
