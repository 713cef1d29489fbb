#pragma once
// The 3D camera: eye, target, view direction and up vector, and the view,
// inverse-view, orientation and projection matrices the renderer draws with.
//
// - builds view and projection (SetTransforms) and sets them on the device;
// - computes the matrices for another pose without touching the device;
// - keeps its view plane and frustum up to date with the pose;
// - answers ICameraPosition and, for the viewports, IViewportCamera.
// The behaviours that move the camera (orbit, cockpit, free look, spline
// moves, cut-scenes, quakes) join it with the game camera.
#include <cstdint>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "render/RE_Math.h"
#include "render/RE_Viewport.h"

class TBaseRenderUnit;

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
    // viewport size from the settings record.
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
    const PlaneClass& GetViewPlane() const { return ViewPlane_; }

    void SetFlags(uint64_t mask) { Mode_ |= mask; }
    void ClearFlags(uint64_t mask) { Mode_ &= ~mask; }
    // True when any bit of mask is set.
    bool TestFlags(uint64_t mask) const { return (Mode_ & mask) != 0; }

    // The observed objects (the orbit's centre); units leave it when discarded.
    void SetObject(TBaseRenderUnit* unit);
    const std::vector<TBaseRenderUnit*>& GetObjects() const { return Objects_; }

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

protected:
    ~CameraClass() override = default;

private:
    void RestorePinned();

    std::string Name_;
    uint64_t Mode_ = 0;
    TD3DXMatrix Orientation_ = IdentityMatrix;
    TD3DXMatrix View_ = IdentityMatrix;
    TD3DXMatrix InverseView_ = IdentityMatrix;
    TD3DXMatrix Projection_ = IdentityMatrix;
    float Distance_ = 650.0f;
    std::vector<TBaseRenderUnit*> Objects_;
    TD3DXVector3 PinnedEye_;
    TD3DXVector3 PinnedTarget_;
    float Fov_ = 75.0f;             // degrees, vertical
    float ViewportWidth_ = 0;       // pixels
    float ViewportHeight_ = 0;
    PlaneClass ViewPlane_;
    FrustumClass Frustum_;
    TD3DXVector3 Eye_;
    TD3DXVector3 PrevEye_;
    TD3DXVector3 Target_;
    TD3DXVector3 Direction_ = {1, 0, 0};
    TD3DXVector3 Up_ = {0, 0, 1};
    TD3DXVector3 Velocity_;
    float FrameTime_ = 0;           // seconds
};
