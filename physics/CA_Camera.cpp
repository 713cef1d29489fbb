/*
 * Moves the view camera each frame and turns its state into view and projection matrices. Update
 * picks one branch from the mode flags: free look, spline, cockpit, cut scene, or otherwise the
 * align and orbit around the observed object, with the quake shaking the target afterwards in some
 * of them. UpdateDerived makes target, velocity, view plane and frustum from Eye_ and Direction_,
 * so those two have to be right before it runs. SetTransforms builds the matrices in a separate
 * call and passes them to the device if there is one. Mouse input changes Distance_ at once, while
 * the turn waits in MouseH_ and MouseV_ for the next orbit step.
 */
#include "physics/CA_Camera.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/CoreServices.h"
#include "core/CoreTiming.h"
#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "core/misc.h"
#include "physics/CA_CockpitComponent.h"
#include "physics/CA_CutSceneComponent.h"
#include "physics/CA_SplineMoveComponent.h"
#include "physics/PE_BaseAIUnit.h"
#include "platform/gfx_consts.h"
#include "platform/rtl.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_D3D.h"
#include "render/RE_Geometry.h"
#include "render/RE_Scene.h"

namespace {

constexpr float Pi = 3.14159265358979f;
constexpr float TwoPi = 2.0f * Pi;

// -width / height; a viewport without height counts as square rather than
// dividing by zero.
float MirroredAspect(float width, float height)
{
    return height > 0 ? -width / height : -1.0f;
}

// v into [lo, hi]; a NaN becomes lo, and lo wins when the limits cross.
float Clamp(float v, float lo, float hi)
{
    if (v > hi) v = hi;
    if (!(v >= lo)) v = lo;
    return v;
}

bool Finite(const TD3DXVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The mouse sensitivity the scripts set (variable "sensitivity").
float Sensitivity()
{
    TVariant v;
    ieVars.Get("sensitivity", v);
    if (const float* f = std::get_if<float>(&v)) return *f;
    if (const int32_t* i = std::get_if<int32_t>(&v)) return static_cast<float>(*i);
    return 0.0f;
}

// Without a RenderPause object the game counts as running.
bool GamePaused()
{
    return RenderPause && RenderPause->IsPaused();
}

// The helper point called name of unit, through the unit's helper container.
TBaseRenderUnit* FindHelper(TBaseRenderUnit* unit, const std::string& name)
{
    TBaseRenderUnit* helper = nullptr;
    if (!unit || !unit->GetHelper(name, helper)) return nullptr;
    return helper;
}

// The flight unit of unit as its readers see it; nil without one.
IPhObjInfo* FlightInfoOf(TBaseRenderUnit* unit)
{
    TEngineObject* bpu = nullptr;
    if (!unit || !unit->GetBPU(bpu) || !bpu) return nullptr;
    return CachedCast<IPhObjInfo>(bpu);
}

// Brings a growing phase back below one turn, 7.0 becoming about 0.717. The loop copes with a step
// of several turns; negative phases pass unchanged.
float WrapPhase(float phase)
{
    while (phase >= TwoPi) phase -= TwoPi;
    return phase;
}

// A float for the distance report, shortest and without exponent
// ("2000000000", "12.5").
std::string DistText(float x)
{
    if (!std::isfinite(x)) return rtl::FloatToStrShort(x);
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    return res.ec == std::errc() ? std::string(buf, res.ptr) : rtl::FloatToStrShort(x);
}

void RunLuaCommand(const std::string& text)
{
    if (LuaMachine) LuaMachine->RunCommand(text);
}

}  // namespace

CameraClass::CameraClass(const std::string& name) : Name_(name)
{
    AzimuthVelocity = 0;
    PolarVelocity = 0;
    DragZoomVelocity = 0;
    Mode_ = CAM_USERCONTROL | CAM_FLUCTUATION;
    // With both angles at 90 degrees, CalcPosByLAParams puts the eye level with the centre, on its
    // +Y side.
    Azimuth_ = Pi / 2;
    Polar_ = Pi / 2;
    ViewportWidth_ = static_cast<float>(SetupConfig.Width);
    ViewportHeight_ = static_cast<float>(SetupConfig.Height);
    FrameSensitivity_ = Sensitivity();
    ResetQuake();
    Cockpit_ = std::make_unique<TCockpitComponent>(
        this, TCockpitLimits{DegToRad(30), DegToRad(30), DegToRad(30), DegToRad(10), 4.0f});
    Align_ = std::make_unique<TFlyComponent2>(this);
    Spline_ = std::make_unique<TSplineMoveComponent>(100, this);
    CutScene_ = std::make_unique<TCutSceneComponent>(this);
    ResetAlign();
}

CameraClass::~CameraClass() = default;

bool CameraClass::QueryInterface(const TGUID& iid, void** out)
{
    // The cast has to come before the pointer is stored as void*: with several base classes an
    // interface may lie at another address than the object, and the caller reads the pointer as
    // exactly that interface.
    if (iid == IID_ICameraPosition) {
        *out = static_cast<ICameraPosition*>(this);
        return true;
    }
    if (iid == IID_ICameraMatrices) {
        *out = static_cast<ICameraMatrices*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void CameraClass::SetDirection(const TD3DXVector3& direction)
{
    Direction_ = direction;
    // Free look rebuilds Direction_ from the two angles at every step, so without new angles the
    // next step would undo the direction set here.
    if (TestFlags(CAM_FREELOOK)) CalcSphericAngles(Direction_, &Azimuth_, &Polar_);
    UpdateDerived();
}

// Keeps the eye and makes Direction_ the full eye-to-target vector, not a unit one. View plane,
// frustum and velocity stay as they were until UpdateDerived.
void CameraClass::SetTarget(const TD3DXVector3& target)
{
    Target_ = target;
    VecSub(Target_, Eye_, Direction_);
}

void CameraClass::RemoveObject(TBaseRenderUnit* unit)
{
    // Drops every entry equal to unit. Once the list is empty OrbitStep does nothing, so the
    // camera stays where it is.
    Objects_.erase(std::remove(Objects_.begin(), Objects_.end(), unit), Objects_.end());
    // A discarded ship takes its views with it.
    Cockpit_->Forget(unit);
    Align_->Forget(unit);
}

// Puts back the eye and target given to SetPosTarget, which a mode step may have moved since. It
// runs before matrices are built, so a pinned view holds for as long as CAM_PINNED is set.
void CameraClass::RestorePinned()
{
    if (!TestFlags(CAM_PINNED)) return;
    Eye_ = PinnedEye_;
    Target_ = PinnedTarget_;
}

void CameraClass::SetTransforms(bool fromOrigin, const TD3DXVector3* eye, const TD3DXVector3* target, float zNear,
                                float zFar)
{
    RestorePinned();
    const TD3DXVector3 up = Up_;
    if (eye && target) {
        TD3DXVector3 at;
        // The parameter called target is used as an offset from eye: eye (1,2,3) with (0,10,0)
        // looks at (1,12,3).
        VecAdd(*eye, *target, at);
        MatrixLookAtRoll(*eye, at, up, 0.0f, View_);
        MatrixLookAtRotation(*eye, at, up, Orientation_);
    } else {
        // From the origin the view matrix carries only the turn and no camera position. The
        // orientation below is still taken from Eye_ and Target_.
        if (fromOrigin)
            D3DXMatrixLookAtLH(View_, TD3DXVector3{}, Direction_, up);
        else
            D3DXMatrixLookAtLH(View_, Eye_, Target_, up);
        MatrixLookAtRotation(Eye_, Target_, up, Orientation_);
    }
    // D3DX returns null for a matrix that has no inverse; the identity then stands in, so
    // InverseView_ holds usable numbers.
    if (!D3DXMatrixInverse(InverseView_, nullptr, View_)) InverseView_ = IdentityMatrix;
    D3DXMatrixPerspectiveFovLH(Projection_, Fov_ * Pi / 180.0f, MirroredAspect(ViewportWidth_, ViewportHeight_),
                               zNear, zFar);
    // The matrices are kept without a device too: units project through them.
    if (d3dd) {
        d3dd->SetTransform(gfx::D3DTS_VIEW, &View_._11);
        d3dd->SetTransform(gfx::D3DTS_PROJECTION, &Projection_._11);
    }
}

// Only stores the size. The projection takes it up at the next SetTransforms.
void CameraClass::SetScreenSize(float width, float height)
{
    ViewportWidth_ = width;
    ViewportHeight_ = height;
}

// Builds matrices for another viewpoint without touching the camera's own matrices or the device.
// Each output may be null and is then skipped; a null eye is reported and nothing is written. Up
// is fixed to world Z here, whatever Up_ holds.
void CameraClass::CalcViewProjMatrices(TD3DXMatrix* view, TD3DXMatrix* projection, TD3DXMatrix* orientation,
                                       const TD3DXVector3* eye, const TD3DXVector3& direction)
{
    if (!eye) {
        ReportError("CameraClass.CalcViewProjMatrices: ", "mhl");
        return;
    }
    RestorePinned();
    const TD3DXVector3 up{0, 0, 1};
    TD3DXVector3 at;
    VecAdd(*eye, direction, at);
    if (view) D3DXMatrixLookAtLH(*view, *eye, at, up);
    if (orientation) MatrixLookAtRotation(*eye, at, up, *orientation);
    if (projection) {
        // This helper is handed height over width, the inverse of what MirroredAspect gives: 800 x
        // 600 makes -0.75 here and about -1.333 there.
        const float k = ViewportWidth_ > 0 ? -ViewportHeight_ / ViewportWidth_ : -1.0f;
        MatrixPerspectiveFov(*projection, Fov_ * Pi / 180.0f, k, CAM_NEAR, CAM_FAR);
    }
}

// Takes degrees and rebuilds the matrices at once with the standard near and far planes, also on
// the device if there is one.
void CameraClass::SetFOV(float degrees)
{
    Fov_ = degrees;
    SetTransforms(false, nullptr, nullptr, CAM_NEAR, CAM_FAR);
}

void CameraClass::SetPosTarget(const TD3DXVector3& eye, const TD3DXVector3& target)
{
    SetFlags(CAM_PINNED);
    Eye_ = eye;
    Target_ = target;
    PinnedEye_ = eye;
    PinnedTarget_ = target;
    VecSub(Target_, Eye_, Direction_);
}

void CameraClass::UpdateDerived()
{
    // Before the first timed update there is no frame time: no velocity.
    if (FrameTime_ > 0) {
        VecSub(Eye_, PrevEye_, Velocity_);
        VecScale(Velocity_, Velocity_, 1.0f / FrameTime_);
    } else {
        Velocity_ = {};
    }
    // Replaces whatever Target_ held, so a new target has to reach Direction_ first, as SetTarget
    // makes it do.
    VecAdd(Eye_, Direction_, Target_);
    ViewPlane_.SetFromPointNormal(Eye_, Direction_);
    Frustum_.Build(Eye_, Direction_, Fov_, Up_);
}

// The first axis keeps the length of Direction_ while side and up are unit vectors, so the point
// at local (1,0,0) is the target itself. Direction_ must not be parallel to world Z: the cross
// product would be zero and leave no side axis.
void CameraClass::GetWorldMatrix(TD3DXMatrix& out) const
{
    TD3DXVector3 side, up;
    VecCross(TD3DXVector3{0, 0, 1}, Direction_, side);
    VecNormalize(side);
    VecCross(Direction_, side, up);
    VecNormalize(up);
    out = IdentityMatrix;
    MatrixSetAxes(out, &Direction_, &side, &up);
    MatrixSetTranslation(out, Eye_);
}

// --- Update ------------------------------------------------------------------------------

void CameraClass::Update(float dt)
{
    BeginUpdate(dt);
    // Read once a frame: the variable lookup is most of an orbit step.
    FrameSensitivity_ = Sensitivity();
    // Free look runs during a pause too. A paused spline, cockpit or cut scene falls through to
    // the last branch, where only the orbit can still move: with the second button held or in
    // object view.
    const bool paused = GamePaused();
    const float s = dt * 0.001f;
    if (TestFlags(CAM_FREELOOK)) {
        FreeLookStep(s);
    } else if (TestFlags(CAM_SPLINE) && !paused) {
        SplineTick(s);
    } else if (TestFlags(CAM_COCKPIT) && !paused) {
        ForEachTimeSlice(dt, [this](float ms) { CockpitStep(ms); });
        // The quake shifts Target_ inside the frame made from Eye_ and Direction_, so the target
        // must first match what the cockpit steps left.
        UpdateDerived();
        QuakeTick(s);
    } else if (TestFlags(CAM_CUTSCENE) && !paused) {
        ForEachTimeSlice(dt, [this](float ms) { CutSceneStep(ms); });
    } else {
        if (!SecondOnly_ && !paused) ForEachTimeSlice(dt, [this](float ms) { AlignStep(ms); });
        if (SecondOnly_ || TestFlags(CAM_OBJECTVIEW)) ForEachTimeSlice(dt, [this](float ms) { OrbitStep(ms); });
        if (!paused) QuakeTick(s);
    }
    UpdateDerived();
}

void CameraClass::SplineTick(float s)
{
    Spline_->Tick(s);
}

void CameraClass::CutSceneStep(float ms)
{
    CutScene_->Step(ms * 0.001f);
}

// Slices come in milliseconds, while the components behind the camera count in seconds.
void CameraClass::CockpitStep(float ms)
{
    Cockpit_->Step(ms * 0.001f);
}

void CameraClass::AlignStep(float ms)
{
    if (!TestFlags(CAM_ALIGN)) return;
    Align_->Step(ms * 0.001f);
    UpdateDerived();
}

void CameraClass::OrbitStep(float ms)
{
    if (Objects_.empty()) return;
    // The zoom limits are multiples of this radius, so it is read again before they are used. The
    // entry can be null, because SetObject stores its argument unchecked.
    if (Objects_.front()) ObjRadius_ = Objects_.front()->GetRadiusSingle();
    UpdateOrbit(ms);
    ZoomTick(ms);
    // Runs after the eye has been placed, so its sway of the angles shows at the next UpdateOrbit,
    // which also clamps it.
    FluctuationTick(ms);
}

// --- Orbit ---------------------------------------------------------------------------------

void CameraClass::ClampAngles()
{
    Polar_ = Clamp(Polar_, PolarMin_, PolarMax_);
    if (Azimuth_ > Pi) Azimuth_ -= TwoPi;
    if (Azimuth_ < -Pi) Azimuth_ += TwoPi;
}

// Turns the pending mouse movement into angular velocity, adds that to the angles, places the eye
// on its sphere around the centre and damps the velocity. In free look only the angles change, and
// FreeLookStep makes the direction from them.
void CameraClass::UpdateOrbit(float ms)
{
    // Without either flag the velocities are dropped, so a turn cannot resume when control comes
    // back.
    if (!TestFlags(CAM_USERCONTROL | CAM_FREELOOK)) {
        AzimuthVelocity = 0;
        PolarVelocity = 0;
        return;
    }
    // The centre follows a single observed object. With several in the list it stays where it was
    // last set.
    if (Objects_.size() == 1 && Objects_.front()) Objects_.front()->GetPosition(OrbitCentre_);
    const float s = ms * 0.001f;
    const float sensitivity = FrameSensitivity_;
    AzimuthVelocity += MouseH_ * s * 80.0f * sensitivity * ScreenScaleX;
    PolarVelocity += MouseV_ * s * 80.0f * sensitivity * ScreenScaleY;
    // The fifth power leaves short steps alone and brakes long ones: 16 ms keeps about 0.80 of the
    // velocity, 50 ms about 0.77, and at 100 ms the sum is -0.2, which the max turns into 0.
    const float d = std::max(0.0f, 0.8f - std::pow(10.0f * s, 5.0f));
    Azimuth_ += AzimuthVelocity * 0.25f;
    Polar_ -= PolarVelocity * 0.25f;
    // Makes a displayed object appear to turn slowly with no input at all.
    if (TestFlags(CAM_OBJECTVIEW)) Azimuth_ += 0.00025f;
    ClampAngles();
    if (!TestFlags(CAM_FREELOOK)) {
        CalcPosByLAParams(OrbitCentre_, &Eye_, Distance_, Azimuth_, Polar_, Direction_);
        // The target now; velocity, plane and frustum follow once at the end
        // of the update, before anything reads them.
        VecAdd(Eye_, Direction_, Target_);
    }
    // The movement has been used; left in place it would be added again at every following step.
    MouseH_ = 0;
    MouseV_ = 0;
    // A damping of 0 (frames of 100 ms and more) stops the turn: skipping the
    // product then would keep the last velocity turning the camera for good.
    AzimuthVelocity *= d;
    PolarVelocity *= d;
    // No new mouse travel: this call only lets the remaining zoom momentum act on Distance_ and
    // fade.
    DragZoom(0, 0, static_cast<float>(rtl::Round(s)), sensitivity);
}

// Places a point on a sphere around centre, polar being measured from +Z: r 10, azimuth 0 and
// polar 90 degrees give the offset (10,0,0) and the direction (-10,0,0). With a null eye only the
// direction is made, from the current Eye_ to the centre. A result that is not finite is reported
// and not stored, so the last good value remains.
void CameraClass::CalcPosByLAParams(const TD3DXVector3& centre, TD3DXVector3* eye, float r, float azimuth,
                                    float polar, TD3DXVector3& direction)
{
    const float sp = std::sin(polar);
    const TD3DXVector3 offset{r * sp * std::cos(azimuth), r * sp * std::sin(azimuth), r * std::cos(polar)};
    TD3DXVector3 from = Eye_;
    if (eye) {
        TD3DXVector3 pos;
        VecAdd(centre, offset, pos);
        if (!Finite(pos)) {
            ReportError("CameraClass.CalcPosByLAParams: IsNAN(_pvPos^)", "mhl");
            return;
        }
        *eye = pos;
        from = pos;
    }
    TD3DXVector3 dir;
    VecSub(centre, from, dir);
    if (!Finite(dir)) {
        ReportError("CameraClass.CalcPosByLAParams: IsNAN(_pvDir^)", "mhl");
        return;
    }
    direction = dir;
}

// Reading a limit also repairs the range: a maximum factor below the minimum is raised to it, so
// the two limits never cross. That is why this is not const.
float CameraClass::GetMinDist()
{
    if (MaxFactor_ < MinFactor_) MaxFactor_ = MinFactor_;
    return ObjRadius_ * MinFactor_;
}

float CameraClass::GetMaxDist()
{
    if (MaxFactor_ < MinFactor_) MaxFactor_ = MinFactor_;
    return ObjRadius_ * MaxFactor_;
}

// Both limits are percentages of the observed object's radius: 550 with a radius of 10 means a
// distance of 55.
void CameraClass::SetDistanceRange(float minPercent, float maxPercent)
{
    MinFactor_ = minPercent * 0.01f;
    MaxFactor_ = maxPercent * 0.01f;
}

void CameraClass::SetDefaultDistance(float percent)
{
    // Fixes a distance from the radius known now; a later change of ObjRadius_ does not alter it.
    // The radius therefore has to be set first.
    DefaultDistance_ = ObjRadius_ * percent * 0.01f;
}

// How strongly a drag zooms at this distance: 0.25 midway between the limits, about 0.154 a
// quarter of the way in, fading to about 0 at either limit.
float CameraClass::ZoomRate(float distance)
{
    const float m = GetMinDist();
    const float M = GetMaxDist();
    // A runaway distance is logged with the objects' matrices. The rate of 0 adds no movement, and
    // DragZoom then clamps the distance back into its limits.
    if (distance > 999999999.0f) {
        std::string text = "LADist=" + DistText(distance) + ", GetMinDist=" + DistText(m) +
                           ", EndDist=" + DistText(M) + ", ObjsBRUList.Count=" + rtl::IntToStr(Objects_.size());
        for (TBaseRenderUnit* unit : Objects_) {
            if (!unit) continue;
            text += ", obj name=" + unit->GetName() + ", mat: " + MatrixToStr(unit->GetLocalMatrix()) +
                    ", CurMat: " + MatrixToStr(unit->GetWorldMatrix());
        }
        WriteLog("Camera critical error");
        WriteLog(text);
        ReportError(text, "mhl");
        return 0.0f;
    }
    // Equal limits leave no range to zoom in; the cosine below would divide
    // 0 by 0 and the NaN would reach the eye.
    if (!(M > m)) return 0.0f;
    const float d = Clamp(distance, m, M);
    const float c = 0.5f + 0.5f * std::cos((d - (m + M) * 0.5f) * 6.2832f / (M - m));
    // Rounding can leave the cosine term slightly below 0, and a negative base with a fractional
    // exponent gives NaN.
    return 0.25f * std::pow(std::max(c, 0.0f), 0.7f);
}

// A positive percent moves the camera closer, and impulses add up. With limits of 100 and 500, 10
// per cent adds -40 units per second.
void CameraClass::ZoomImpulse(float percent)
{
    WheelVelocity_ -= (GetMaxDist() - GetMinDist()) * percent * 0.01f;
    SetFlags(CAM_WHEELZOOM);
}

// Carries the wheel velocity into Distance_ and brakes it. Once the velocity reaches 0, the next
// tick clears CAM_WHEELZOOM. While CAM_USERCONTROL is off, nothing moves and the velocity is kept.
void CameraClass::ZoomTick(float ms)
{
    if (!TestFlags(CAM_WHEELZOOM) || !TestFlags(CAM_USERCONTROL)) return;
    float v = WheelVelocity_;
    if (v == 0) {
        ClearFlags(CAM_WHEELZOOM);
        return;
    }
    const float m = GetMinDist();
    const float M = GetMaxDist();
    // Already at the limit the movement heads for: the rest of the velocity is dropped, so a later
    // impulse the other way acts at once.
    if ((v < 0 && Distance_ <= m) || (v > 0 && Distance_ >= M)) {
        WheelVelocity_ = 0;
        return;
    }
    const float limit = (M - m) * 1.4f;
    if (std::fabs(v) > limit) v = std::copysign(limit, v);
    const float s = ms * 0.001f;
    // Equal limits: no range to place the distance in, the factor is 1
    // rather than 0 / 0.
    float k = 1.0f;
    if (M > m) {
        const float x = (Distance_ - m) / (M - m);
        // Slows the movement near both limits: factor 1 in the middle, about 0.94 a quarter of the
        // way in, 0.1 at either end.
        k = 1.0f - 0.9f * std::pow(2.0f * x - 1.0f, 4.0f);
    }
    Distance_ = Clamp(Distance_ + k * v * s, m, M);
    // Constant braking of three ranges per second squared: with a range of 400, a velocity of 40
    // dies in about 33 ms and the capped 560 in about 0.47 s. A change of sign means it has
    // stopped, so it becomes 0 instead of swinging back.
    float next = v - std::copysign((M - m) * s * 3.0f, v);
    if ((v > 0 && next < 0) || (v < 0 && next > 0)) next = 0;
    WheelVelocity_ = next;
}

// Adds a sine to the angles instead of setting them, so the sway balances out over a full turn of
// the phase. FluctSpeed_ counts turns per second, and the second phase runs 2.5 times as fast, so
// the two angles do not move in step.
void CameraClass::FluctuationTick(float ms)
{
    if (!TestFlags(CAM_FLUCTUATION)) return;
    const float step = FluctSpeed_ * ms * TwoPi * 0.001f;
    FluctPhase1_ += step;
    FluctPhase2_ += step * 2.5f;
    if (FluctPhase1_ > TwoPi) FluctPhase1_ -= TwoPi;
    if (FluctPhase2_ > TwoPi) FluctPhase2_ -= TwoPi;
    Azimuth_ += std::sin(FluctPhase1_) * FluctAmplitude_ * 0.5f;
    Polar_ += std::sin(FluctPhase2_) * FluctAmplitude_ * 0.5f;
}

void CameraClass::MouseInput(float dx, float dy, float ms)
{
    // Reads the variable itself rather than FrameSensitivity_, so a change since the last Update
    // already counts.
    DragZoom(dx, dy, ms, Sensitivity());
}

// Turns vertical mouse travel into zoom momentum while both buttons are down or in free look,
// moves Distance_ by that momentum and leaves the turn for UpdateOrbit. A positive dy moves the
// camera away.
void CameraClass::DragZoom(float dx, float dy, float ms, float sensitivity)
{
    if (!TestFlags(CAM_USERCONTROL | CAM_FREELOOK)) {
        DragZoomVelocity = 0;
        return;
    }
    const bool freeLook = TestFlags(CAM_FREELOOK);
    const float d = 0.95f - ms * 0.001f;
    const float m = GetMinDist();
    const float M = GetMaxDist();
    if (BothButtons_ || freeLook) {
        float w = dy;
        if (dy < 0 && m * 1.3f > Distance_) w = 0;
        DragZoomVelocity += (w / 20000.0f) * sensitivity;
    }
    float next = Distance_ + ZoomRate(Distance_) * DragZoomVelocity * 29000.0f * sensitivity * ScreenScaleY;
    // Momentum alone never carries the drag inside 1.3 x the minimum: the
    // new input stops there, and so does the movement it started.
    if (next < Distance_ && next < m * 1.3f) next = std::min(Distance_, m * 1.3f);
    Distance_ = Clamp(next, m, M);
    if (SecondOnly_ || freeLook) {
        MouseH_ = -dx * 0.0005f;
        // The angles describe the eye's place in an orbit but the view direction in free look, so
        // a growing polar looks up in one and down in the other. The changed sign makes the same
        // mouse movement tilt both views alike.
        MouseV_ = dy * 0.0005f * (freeLook ? -1.0f : 1.0f);
    }
    if (d > 0) DragZoomVelocity *= d;
}

// The two flags change separately: BothButtons_ holds until the first button alone is reported,
// SecondOnly_ until neither is down. Pressing the second alone drops the zoom momentum, so the
// turn starts without a leftover zoom.
void CameraClass::SetMouseButtons(int32_t first, int32_t second)
{
    if (first && second) {
        BothButtons_ = true;
    } else if (second) {
        SecondOnly_ = true;
        DragZoomVelocity = 0;
    } else if (first) {
        BothButtons_ = false;
    } else {
        SecondOnly_ = false;
        MouseH_ = 0;
        MouseV_ = 0;
    }
}

void CameraClass::SetPolarLimits(float minimum, float maximum)
{
    PolarMin_ = minimum;
    PolarMax_ = maximum;
}

void CameraClass::ResetPolarLimits()
{
    // Just inside 0 and Pi, so the view never becomes parallel to world Z, where the side axis of
    // GetWorldMatrix would vanish.
    SetPolarLimits(0.01f, 3.14f);
}

// Also moves polar to its upper limit and places the eye at once. 270 degrees is stored as -90.
void CameraClass::SetAzimuth(float degrees)
{
    Azimuth_ = DegToRad(degrees);
    Polar_ = PolarMax_;
    ClampAngles();
    CalcPosByLAParams(OrbitCentre_, &Eye_, Distance_, Azimuth_, Polar_, Direction_);
}

// The flag also gates turning the orbit, not only the wheel and the drag.
void CameraClass::EnableZoom(bool on)
{
    if (on)
        SetFlags(CAM_USERCONTROL);
    else
        ClearFlags(CAM_USERCONTROL);
}

void CameraClass::SetObject(TBaseRenderUnit* unit)
{
    Objects_.assign(1, unit);
    if (unit) ObjRadius_ = unit->GetRadiusSingle();
}

void CameraClass::CameraOnObject(TBaseRenderUnit* unit)
{
    if (!unit) return;
    const TD3DXMatrix& world = unit->GetWorldMatrix();
    const TD3DXVector3 forward{world._11, world._12, world._13};
    // Rounding can push the cosine just past 1, for which acos returns NaN.
    const float c = Clamp(VecCosAngle(forward, TD3DXVector3{1, 0, 0}), -1.0f, 1.0f);
    Azimuth_ = std::acos(c);
    Polar_ = DegToRad(45);
    unit->GetPosition(OrbitCentre_);
    ClampAngles();
    Target_ = OrbitCentre_;
    Distance_ = DefaultDistance_;
    CalcPosByLAParams(OrbitCentre_, &Eye_, Distance_, Azimuth_, Polar_, Direction_);
    Objects_.assign(1, unit);
}

// --- Modes ---------------------------------------------------------------------------------

void CameraClass::SetObjectViewMode(TBaseRenderUnit* unit, float fov, float minPercent, float maxPercent)
{
    StopQuake();
    if (unit) ObjRadius_ = unit->GetRadiusSingle();
    const float fixed = DegToRad(65);
    SetPolarLimits(fixed, fixed);
    SavedFov_ = Fov_;
    SetFOV(fov);
    SetDistanceRange(minPercent, maxPercent);
    SetDefaultDistance(250);
    CameraOnObject(unit);
    Up_ = {0, 0, 1};
    ClearFlags(CAM_FREELOOK);
    ResetAlign();
    SetFlags(CAM_OBJECTVIEW);
    SetAzimuth(0);
}

void CameraClass::ResetObjectViewMode()
{
    // SavedFov_ only has a meaning while object view is on.
    if (!TestFlags(CAM_OBJECTVIEW)) return;
    ResetPolarLimits();
    SetFOV(SavedFov_);
    // Equal limits leave no room to zoom: the distance is held at 5.5 radii.
    SetDistanceRange(550, 550);
    SetDefaultDistance(550);
    ClearFlags(CAM_OBJECTVIEW);
}

void CameraClass::SetCockpitMode(TBaseRenderUnit* unit, TBaseRenderUnit* positionUnit, float reserved,
                                 float lateralFactor, float forwardFactor)
{
    StopQuake();
    SetFlags(CAM_COCKPIT);
    IPhObjInfo* info = FlightInfoOf(unit);
    if (!info) {
        ReportError("CameraClass.SetCockpitMode : not _obj.GetBPU( bpu)", "mhl");
        return;
    }
    Cockpit_->Start(info, positionUnit, reserved, lateralFactor, forwardFactor);
}

void CameraClass::ResetCockpitMode()
{
    ClearFlags(CAM_COCKPIT);
    Cockpit_->Stop();
}

void CameraClass::RotateUp(float amount) { Cockpit_->RotateUp(amount); }
void CameraClass::RotateDown(float amount) { Cockpit_->RotateDown(amount); }
void CameraClass::RotateLeft(float amount) { Cockpit_->RotateLeft(amount); }
void CameraClass::RotateRight(float amount) { Cockpit_->RotateRight(amount); }
void CameraClass::RotateReset() { Cockpit_->RotateReset(); }

// Starts from the angles as they stand. To start with a given direction, call SetDirection
// afterwards, since it updates the angles only once this flag is set.
void CameraClass::SetFreeLookMode()
{
    StopQuake();
    SetFlags(CAM_FREELOOK);
    FreeLookVelocity_ = {};
}

void CameraClass::ResetFreeLookMode()
{
    ClearFlags(CAM_FREELOOK);
}

void CameraClass::FreeLookStep(float s)
{
    UpdateOrbit(static_cast<float>(rtl::Round(s * 1000.0f)));
    const float sp = std::sin(Polar_);
    const TD3DXVector3 dir{10.0f * sp * std::cos(Azimuth_), 10.0f * sp * std::sin(Azimuth_),
                           10.0f * std::cos(Polar_)};
    Direction_ = dir;
    TD3DXVector3 side, up2, forward;
    VecCross(Up_, dir, side);
    VecNormalize(side);
    VecCross(dir, side, up2);
    VecNormalize(up2);
    VecNormalizeTo(dir, forward);
    // The zero vector makes each difference the axis itself. FreeLookVelocity_ is thus in units
    // per second along the view (x), sideways (y) and along the camera's own up (z).
    VecAddScaledDiff(forward, TD3DXVector3{}, Eye_, s * FreeLookVelocity_.x);
    VecAddScaledDiff(side, TD3DXVector3{}, Eye_, s * FreeLookVelocity_.y);
    VecAddScaledDiff(up2, TD3DXVector3{}, Eye_, s * FreeLookVelocity_.z);
    VecAdd(Eye_, Direction_, Target_);
    Up_ = {0, 0, 1};
}

void CameraClass::StartAlignToObjOri()
{
    ResetAlign();
    SetFlags(CAM_ALIGN);
    // Nothing observed: no object to align to (the first entry would be read
    // from an empty list).
    if (Objects_.empty() || !Objects_.front()) return;
    TBaseRenderUnit* unit = Objects_.front();
    // The helper named by HelperName_ is preferred, with "cam_from" as the fallback. A unit with
    // neither ends the call silently, while missing flight data is reported.
    TBaseRenderUnit* helper = FindHelper(unit, HelperName_);
    if (!helper) helper = FindHelper(unit, "cam_from");
    if (!helper) return;
    IPhObjInfo* info = FlightInfoOf(unit);
    if (!info) {
        ReportError("CameraClass.StartAlignToObjOri : not _obj.GetBPU( bpu)", "mhl");
        return;
    }
    Align_->Start(info, helper, 25.0f);
}

void CameraClass::ResetAlign()
{
    ClearFlags(CAM_ALIGN);
    // Construction resets the align before the components exist.
    if (Align_) Align_->Reset();
}

// Has to come before the other spline calls: way points, rewind, resume and stop are ignored while
// CAM_SPLINE is off.
void CameraClass::StartSplineMove()
{
    SetFlags(CAM_SPLINE);
}

void CameraClass::StopSplineMove()
{
    if (!TestFlags(CAM_SPLINE)) return;
    Spline_->Rewind();
    ClearFlags(CAM_SPLINE);
}

void CameraClass::RewindSplineMove()
{
    if (TestFlags(CAM_SPLINE)) Spline_->Rewind();
}

void CameraClass::ResumeSplineMove()
{
    if (TestFlags(CAM_SPLINE)) Spline_->Resume();
}

void CameraClass::SetSplineWayPoints(const std::vector<TWayPoint>& points, TEngineObject* doneEvent)
{
    if (TestFlags(CAM_SPLINE)) Spline_->SetWayPoints(points, doneEvent);
}

void CameraClass::StartCutScene(TEngineObject* doneEvent, const std::vector<TBaseRenderUnit*>& units,
                                const TCutSceneParams& p)
{
    StopQuake();
    SetFlags(CAM_CUTSCENE);
    CutScene_->SetCutSceneParams(doneEvent, units, p);
}

void CameraClass::EndCutScene()
{
    ClearFlags(CAM_CUTSCENE);
}

// --- Quake ---------------------------------------------------------------------------------

std::string CameraClass::QuakeBlurText(float power)
{
    // A third of the quake's power, so 1.5 gives a blur of 0.5.
    return rtl::FloatToStrDefault(static_cast<double>(power) / 3.0);
}

void CameraClass::SendBlurPower(float power)
{
    if (!LuaMachine) return;
    // The number travels as a chunk argument: one compiled chunk serves every
    // power of a fading blur.
    const std::string text = QuakeBlurText(power);
    std::exception_ptr fault = LuaMachine->DoStringWithArgs(
        "SetPPParam(\"blur\",\"blur_power\",tonumber((...)))", {text});
    if (!fault) return;
    try {
        std::rethrow_exception(fault);
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError("TLuaMachine.RunCommand - error while running script: SetPPParam(\"blur\",\"blur_power\"," +
                        text + ")",
                    "mhl");
    }
}

void CameraClass::ResetQuake()
{
    QuakeBlur_ = false;
    QuakePower_ = 0;
    QuakeInitPower_ = 0;
    QuakeFrequency_ = 0;
    QuakeDuration_ = 0;
    QuakeElapsed_ = 0;
    // Random starting phases make each quake begin differently and keep the axes from swinging
    // together.
    QuakePhase1_ = static_cast<float>(rtl::RandomFloat()) * TwoPi;
    QuakePhase2_ = static_cast<float>(rtl::RandomFloat()) * TwoPi;
    QuakePhase3_ = static_cast<float>(rtl::RandomFloat()) * TwoPi;
}

void CameraClass::StartQuake(bool blur, float duration, float power, float frequency)
{
    ResetQuake();
    SetFlags(CAM_QUAKE);
    QuakePower_ = power;
    QuakeInitPower_ = power;
    QuakeFrequency_ = frequency;
    if (duration == 0) {
        // A quake of no length would divide by it every frame.
        ClearFlags(CAM_QUAKE);
        ReportError("CameraClass.StartQuake: _fTime = 0", "mhl");
        return;
    }
    QuakeDuration_ = duration;
    QuakeBlur_ = blur;
    SendBlurPower(power);
}

// Also switches the blur effect off by script, whether or not a quake was running. The mode
// setters rely on this to enter without a leftover shake.
void CameraClass::StopQuake()
{
    ResetQuake();
    ClearFlags(CAM_QUAKE);
    RunLuaCommand("DisablePPEffect(\"blur\")");
}

void CameraClass::QuakeTick(float s)
{
    // Time only counts while exactly one object is observed; otherwise the quake waits.
    if (!TestFlags(CAM_QUAKE) || Objects_.size() != 1) return;
    QuakeElapsed_ += s;
    if (QuakeElapsed_ >= QuakeDuration_) {
        StopQuake();
        return;
    }
    if (QuakeBlur_) {
        // Only a quake with blur fades; without it the power stays full to the end. Power 3 over 2
        // s is down to 2.25 after 0.5 s, sent as a blur of 0.75. The check above keeps the factor
        // above 0.
        QuakePower_ = QuakeInitPower_ * (1.0f - QuakeElapsed_ / QuakeDuration_);
        SendBlurPower(QuakePower_);
    }
    QuakeShake(s);
}

// Moves the target, not the eye, within the camera's own frame: only the two axes across the view
// shift, so depth is left alone. The frequency is in swings per second, 10 at 16 ms advancing the
// phase by about 1 radian. The y phase runs 1.1 times as fast, so y and z drift apart.
void CameraClass::QuakeShake(float s)
{
    const float step = QuakeFrequency_ * s * TwoPi;
    QuakePhase1_ = WrapPhase(QuakePhase1_ + step);
    QuakePhase2_ = WrapPhase(QuakePhase2_ + step * 1.1f);
    QuakePhase3_ = WrapPhase(QuakePhase3_ + step);
    float a = QuakePower_;
    if (TestFlags(CAM_COCKPIT)) a *= 0.5f;
    TD3DXMatrix world;
    GetWorldMatrix(world);
    TD3DXVector3 local;
    VecInverseTransformCoord(Target_, world, local);
    local.y += std::sin(QuakePhase2_) * a;
    local.z += std::sin(QuakePhase3_) * a;
    TD3DXVector3 target;
    D3DXVec3TransformCoord(target, local, world);
    // Stores the shaken direction first, because UpdateDerived rebuilds the target from it.
    SetTarget(target);
    UpdateDerived();
}

// A factor of 2 halves the base field of view, 60 becoming 30. Zero means no zoom and restores the
// base, or returns early when it is already in force. Only ZoomFov_ changes here, not Fov_ or the
// matrices.
void CameraClass::SetZoom(float factor)
{
    if (factor == 0 && std::fabs(ZoomFov_ - BaseFov_) < 1e-4f) return;
    ZoomFov_ = BaseFov_ / (factor == 0 ? 1.0f : factor);
}
