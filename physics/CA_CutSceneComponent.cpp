/*
 * Plays a scripted camera shot around one or two moving units. SetCutSceneParams chooses the units
 * to follow, turns the parameters into offsets within a private orientation frame and starts the
 * timer. Each Step then finds the eye and target points, updates the frame, advances the timer and
 * finally writes position, view and up vector to the camera. The frame and the follow speed carry
 * over from step to step, so the order within Step matters. When the timer runs out, End fires the
 * done event, but the mode bits stay set and later steps go on placing the camera.
 */
#include "physics/CA_CutSceneComponent.h"

#include <algorithm>
#include <cmath>

#include "core/Errors.h"
#include "core/misc.h"
#include "physics/CA_Camera.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_GameEvent.h"
#include "render/RE_Geometry.h"

namespace {

float RadiusOf(const TBaseRenderUnit* unit)
{
    return unit ? unit->GetRadiusSingle() : 0.0f;
}

// The followed unit's axes; world axes without a flight unit (or a unit).
void AxesOf(const TPhMovePoint& point, TD3DXVector3& a, TD3DXVector3& b, TD3DXVector3& c)
{
    a = {1, 0, 0};
    b = {0, 1, 0};
    c = {0, 0, 1};
    point.GetAxes(a, b, c);
}

// A zero vector stays zero.
TD3DXVector3 Normalized(const TD3DXVector3& v)
{
    TD3DXVector3 out = v;
    if (VecLength(out) > 0) VecNormalize(out);
    return out;
}

TD3DXVector3 Scaled(const TD3DXVector3& v, float k)
{
    return {v.x * k, v.y * k, v.z * k};
}

TD3DXVector3 Sum(const TD3DXVector3& a, const TD3DXVector3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

TD3DXVector3 Diff(const TD3DXVector3& a, const TD3DXVector3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

}  // namespace

// The timer is given this component's address for its callback, so the component must stay where
// it was built.
TCutSceneComponent::TCutSceneComponent(ICameraPosition* camera)
    : NearPoint_(new TPhMovePoint(nullptr)),
      FarPoint_(new TPhMovePoint(nullptr)),
      Timer_(&TCutSceneComponent::OnTimer, this),
      Camera_(camera)
{
    Inertia_.Create(0, 70, 10, 90, 180);
}

TCutSceneComponent::~TCutSceneComponent()
{
    NearPoint_->Free();
    FarPoint_->Free();
}

void TCutSceneComponent::SetCutSceneParams(TEngineObject* doneEvent, const std::vector<TBaseRenderUnit*>& units,
                                           const TCutSceneParams& p)
{
    // Raised before any check, so a Step whose timer callback lands here sees the change and
    // leaves the camera alone.
    ++Shot_;
    float nearScale = 1, nearScale2 = 1, farScale = 1;
    ScreenShare_ = 0;
    void* intf = nullptr;
    // Only an object that answers IGameEvent is remembered; otherwise the handle is 0 and End
    // fires nothing.
    DoneEvent_ = doneEvent && doneEvent->QueryInterface(IID_IGameEvent, &intf) && intf ? doneEvent->Handle() : 0;
    if (units.empty()) {
        ReportError("TCutSceneComponent.SetCutSceneParams : BRUList.Count = 0", "mhl");
        return;
    }
    Mode_ = p.Mode;
    size_t index = 0;
    if (Mode_ & CA_CUTMODE_MOVETOOBJ) {
        // The two ends of the move are scaled apart: the start by the first unit's radius, the end
        // by the aim object's. Only the first unit is followed, even if the list holds more.
        nearScale = RadiusOf(units[0]);
        if (!p.AIMObj) {
            ReportError("TCutSceneComponent.SetCutSceneParams : Mode = CA_CUTMODE_MOVETOOBJ, but AIMObj = nil", "mhl");
            return;
        }
        nearScale2 = RadiusOf(p.AIMObj);
    } else {
        if (units.size() == 1) {
            nearScale = RadiusOf(units[0]);
        } else {
            TD3DXVector3 centre;
            CalcBRUGroupCenter(centre, units);
            float largest = 0;
            const int32_t nearest = CalcNearestBRU(centre, units, &largest);
            index = nearest < 0 ? 0 : static_cast<size_t>(nearest);
            nearScale = largest;
        }
        nearScale2 = nearScale;
    }
    // The distances are then plain world units. A NearFromDist of 3 means 3 units here, but 60 for
    // a unit of radius 20 when NearAuto is set.
    if (p.NearAuto == 0) {
        nearScale = 1;
        nearScale2 = 1;
    }
    NearPoint_->SetTarget(units[index]);
    if (p.FarAuto && p.AIMObj) farScale = RadiusOf(p.AIMObj);
    FarPoint_->SetTarget((Mode_ & CA_CUTMODE_MOVEWITHOBJ) ? units[index] : p.AIMObj);

    TD3DXVector3 travel;
    if (Mode_ & CA_CUTMODE_MIDDLELOOK) {
        const TD3DXVector3 eye = CalcEyePoint();
        CalcTargetPoint(eye);
        const TD3DXVector3 d = Normalized(Diff(TargetPoint_, eye));
        TD3DXVector3 a, b, c, a2, b2, c2;
        AxesOf(*NearPoint_, a, b, c);
        AxesOf(*FarPoint_, a2, b2, c2);
        const TD3DXVector3 up1 = Normalized(c), up2 = Normalized(c2);
        const TD3DXVector3 both = Sum(up1, up2);
        // Up is the mean of the two units' up vectors. When these are opposed the sum is zero and
        // gives no direction, so the near unit's up is used.
        SetBasis(d, VecLength(both) > 0 ? Normalized(both) : up1);
        // A unit vector at right angles to the line between the units: an Angle of 0 puts the eye
        // along the frame's up row. Step multiplies it by FitDistance, so it carries no length
        // here.
        VecRotateAroundAxis(TD3DXVector3{0, 0, 1}, TD3DXVector3{1, 0, 0}, StartOffset_, DegToRad(p.Angle));
        ScreenShare_ = p.ScreenPercent;
    } else {
        StartOffset_ = Scaled(Normalized(p.NearFrom), p.NearFromDist * nearScale);
        EndOffset_ = Scaled(Normalized(p.NearTo), p.NearToDist * nearScale2);
        travel = Diff(EndOffset_, StartOffset_);
    }
    if (Mode_ & (CA_CUTMODE_FARNEARLOCK | CA_CUTMODE_MOVEWITHOBJ)) {
        const float beta = DegToRad(p.Angle);
        const TD3DXVector3 w{0, std::cos(beta), std::sin(beta)};
        // With a FarFrom of 2, a FarTo of 5 and a scale of 10, the look point starts 20 units from
        // the target point and has 30 to travel, so it is 35 away at half time.
        LookStart_ = Scaled(w, p.FarFrom * farScale);
        LookDelta_ = Diff(Scaled(w, p.FarTo * farScale), LookStart_);
        if (NearPoint_->HasTarget()) {
            NearPoint_->GetMatrix(Orientation_);
            // The frame may only rotate, because eye and target positions are added after InFrame;
            // a translation left in it would count twice.
            MatrixSetTranslation(Orientation_, TD3DXVector3{});
        }
        Inertia_.SetParams(std::nullopt, p.InertOriParam, p.InertOriParam / 5);
        // Starting from the unit's present speed keeps the eye from jumping at the first step.
        FollowSpeed_ = NearSpeed(FollowSpeed_);
    }
    if (Mode_ & CA_CUTMODE_ORI) {
        if (VecLength(p.Ori) == 0) {
            ReportError("TCutSceneComponent.SetCutSceneParams: ivalid param for move_to_obj mode: Ori = 0", "mhl");
            return;
        }
        // In this mode LookDelta_ holds a view direction within the frame, and replaces any look
        // travel computed above.
        LookDelta_ = Normalized(p.Ori);
    }
    // Serves for a single step, since CalcEyePoint then puts the unit's speed in its place.
    if (Mode_ & CA_CUTMODE_POSINERTIA) SpeedRate_ = p.InertPosParam;
    if (p.Velocity != 0 && !(Mode_ & CA_CUTMODE_MIDDLELOOK)) {
        // Only the direction of the travel is kept: a Velocity of 10 over 4 seconds makes it 40
        // units long. If start and end offsets are equal, the travel is zero and stays zero.
        travel = Scaled(Normalized(travel), p.Velocity * p.AnimationTime);
        EndOffset_ = Sum(StartOffset_, travel);
    }
    Timer_.SetPeriod(p.AnimationTime);
    Timer_.Reset();
    Timer_.Start();
    Running_ = 1;
}

float TCutSceneComponent::NearSpeed(float keep) const
{
    TD3DXVector3 velocity, direction;
    float speed = keep;
    NearPoint_->GetVelocity(velocity, direction, speed);
    return speed;
}

// Advances FollowSpeed_ at each call, so a second call in the same step would run the inertia
// twice as fast. With a follow speed of 50, a unit speed of 80, a rate of 100 and a step of 0.1 s,
// the follow speed becomes 60 and the eye point lies (60 - 80) * 2 = -40 along the heading, 40
// units behind the unit.
TD3DXVector3 TCutSceneComponent::CalcEyePoint()
{
    TD3DXVector3 p;
    NearPoint_->GetTargetPos(p);
    if (!(Mode_ & CA_CUTMODE_POSINERTIA)) return p;
    const float s = NearSpeed(0);
    TD3DXVector3 a, b, c;
    AxesOf(*NearPoint_, a, b, c);
    const TD3DXVector3 f = Normalized(a);
    if (FollowSpeed_ < s) FollowSpeed_ = std::min(s, FollowSpeed_ + SpeedRate_ * StepTime_);
    if (FollowSpeed_ > s) FollowSpeed_ = std::max(s, FollowSpeed_ - SpeedRate_ * StepTime_);
    SpeedRate_ = s;
    return Sum(p, Scaled(f, (FollowSpeed_ - s) * 2));
}

void TCutSceneComponent::CalcTargetPoint(const TD3DXVector3& eye)
{
    // The tests run in rising priority: when several bits are set, the later assignment wins. With
    // none of them the target point keeps its earlier value.
    if (Mode_ & (CA_CUTMODE_FARNEARLOCK | CA_CUTMODE_MOVETOOBJ)) FarPoint_->GetTargetPos(TargetPoint_);
    if (Mode_ & CA_CUTMODE_MOVEWITHOBJ) TargetPoint_ = eye;
    if (Mode_ & CA_CUTMODE_MIDDLELOOK) {
        TD3DXVector3 a, b;
        NearPoint_->GetTargetPos(a);
        FarPoint_->GetTargetPos(b);
        Middle_ = Sum(a, Scaled(Diff(b, a), 0.5f));
        HalfDistance_ = VecLength(Diff(b, a)) / 2;
        TargetPoint_ = Middle_;
    }
}

// Finds how far back the eye must be for half the distance between the units to fill the wanted
// angle. A field of view of 60 degrees gives theta = 40; with no margin and a half distance of
// 100, that is 100 / tan 40, about 119. A share of 0.25 halves the angle to 20 and moves the eye
// back to about 275. At 0.5 the angle is zero and the result is 0 instead of a division by zero.
float TCutSceneComponent::FitDistance()
{
    const float theta = DegToRad(Camera_->GetFOV() * 2 / 3);
    const float phi = (1 - 2 * ScreenShare_) * theta;
    const float t = std::tan(phi);
    return t == 0 ? 0.0f : HalfDistance_ / t;
}

void TCutSceneComponent::Rows(TD3DXVector3& d, TD3DXVector3& s, TD3DXVector3& u) const
{
    MatrixGetAxes(Orientation_, &d, &s, &u);
}

TD3DXVector3 TCutSceneComponent::InFrame(const TD3DXVector3& v) const
{
    TD3DXVector3 out;
    VecTransform(out, v, Orientation_);
    return out;
}

void TCutSceneComponent::SetBasis(const TD3DXVector3& direction, const TD3DXVector3& up)
{
    MatrixGetBasisForDirVect(direction, up, Orientation_);
}

void TCutSceneComponent::Step(float s)
{
    StepTime_ = s;
    // The eye point once a step: the speed inertia advances once a step, not
    // once for every place that reads the eye.
    const TD3DXVector3 eye = CalcEyePoint();
    CalcTargetPoint(eye);
    const TD3DXVector3 zUp{0, 0, 1};
    if (Mode_ & CA_CUTMODE_FARNEARLOCK) SetBasis(Normalized(Diff(TargetPoint_, eye)), zUp);
    if (Mode_ & CA_CUTMODE_MOVEWITHOBJ) {
        TD3DXVector3 d, sd, u, a, b, c;
        Rows(d, sd, u);
        AxesOf(*NearPoint_, a, b, c);
        if (Mode_ & CA_CUTMODE_ORIINERTIA) {
            TD3DXVector3 r;
            // Turns the previous step's forward row toward the unit's heading, so the frame must
            // not be rebuilt before this point.
            Inertia_.CalcValue(d, a, r, StepTime_);
            SetBasis(r, c);
        } else if (NearPoint_->HasTarget()) {
            NearPoint_->GetMatrix(Orientation_);
            MatrixSetTranslation(Orientation_, TD3DXVector3{});
        }
    }
    if (Mode_ & CA_CUTMODE_MOVETOOBJ) SetBasis(Diff(TargetPoint_, eye), zUp);
    if (Mode_ & CA_CUTMODE_MIDDLELOOK) {
        const TD3DXVector3 m = Normalized(Diff(TargetPoint_, eye));
        TD3DXVector3 d, sd, u, turned;
        Rows(d, sd, u);
        TD3DXQuaternion q;
        // The old up is carried along by the rotation that takes the old forward to the new one,
        // so the view does not roll when the units circle each other.
        QuaternionFromVectors(d, m, q);
        VecRotateByQuaternion(q, u, turned);
        SetBasis(m, turned);
    }

    // The done event may start the next shot; this step's eye and frame
    // belong to the one that ended, and setting them would show a frame
    // mixed of both. The next shot moves the camera from its first step.
    const uint32_t shot = Shot_;
    Timer_.Step(s);
    if (Shot_ != shot) return;

    const float k = Timer_.GetProgress();
    if (Mode_ & (CA_CUTMODE_FARNEARLOCK | CA_CUTMODE_MOVETOOBJ | CA_CUTMODE_MOVEWITHOBJ)) {
        const TD3DXVector3 p1 = Sum(InFrame(StartOffset_), eye);
        // In a move to an object the end offset hangs on the target point, so the eye goes from
        // one unit to the other even while both are moving.
        const TD3DXVector3 p2 = Sum(InFrame(EndOffset_), (Mode_ & CA_CUTMODE_MOVETOOBJ) ? TargetPoint_ : eye);
        Camera_->SetPosition(Sum(p1, Scaled(Diff(p2, p1), k)));
    } else if (Mode_ & CA_CUTMODE_MIDDLELOOK) {
        // The distance is fitted anew at each step, so both units stay framed as they draw apart
        // or close in.
        Camera_->SetPosition(Sum(InFrame(Scaled(StartOffset_, FitDistance())), Middle_));
    }

    if (Mode_ & (CA_CUTMODE_FARNEARLOCK | CA_CUTMODE_MOVEWITHOBJ))
        Camera_->SetTarget(Sum(InFrame(Sum(LookStart_, Scaled(LookDelta_, k))), TargetPoint_));
    if (Mode_ & CA_CUTMODE_ORI) Camera_->SetDirection(Scaled(InFrame(LookDelta_), 100));
    if (Mode_ & CA_CUTMODE_MIDDLELOOK) Camera_->SetTarget(Middle_);

    TD3DXVector3 d, sd, u;
    Rows(d, sd, u);
    TD3DXVector3 up = u;
    if (Mode_ & CA_CUTMODE_MIDDLELOOK) {
        TD3DXVector3 v, cross;
        Camera_->GetDirection(v);
        v = Normalized(v);
        VecCross(v, u, cross);
        // The view can run along the up row, as in a middle look with an Angle of 0, where the eye
        // looks straight down on the middle. Up would then give no roll, so the side row takes its
        // place. The negated test also catches a NaN length.
        if (!(VecLength(cross) > 1e-4f)) up = sd;
    }
    Camera_->SetUpVector(up);
}

void TCutSceneComponent::OnTimer(void* data, float)
{
    static_cast<TCutSceneComponent*>(data)->End();
}

void TCutSceneComponent::End()
{
    // Cleared before the event fires, since a shot started by the event sets it to 1 again.
    Running_ = 0;
    // Cleared before it fires: the event's code may start the next shot,
    // whose own event must not be dropped afterwards.
    const uint32_t handle = DoneEvent_;
    DoneEvent_ = 0;
    TEngineObject* obj = handle ? FindObjectByHandle(handle) : nullptr;
    void* intf = nullptr;
    if (obj && obj->QueryInterface(IID_IGameEvent, &intf) && intf) static_cast<IGameEvent*>(intf)->Event();
}
