/*
 * Places a camera on a flying ship at each step, in the cockpit or behind the hull. Start ties a
 * TShipViewLink to the flight unit. Step then reads the unit's axes, position, speed and turn rate
 * and writes a direction, position and up vector to the camera, until Stop or Reset clears the
 * view. When a linked object is freed, the link's Message drops its pointer and calls the view
 * back through OnLost. Sway and lag are eased from values kept between steps, so they depend on
 * the seconds passed to Step.
 */
#include "physics/CA_CockpitComponent.h"

#include <algorithm>
#include <cmath>

#include "physics/CA_Camera.h"
#include "physics/PE_BaseAIUnit.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Geometry.h"

namespace {

float Clamp01(float x)
{
    // A NaN turns the head by nothing.
    if (!(x > 0)) return 0;
    return std::min(x, 1.0f);
}

// current moves toward target by speed x dt of the gap, never past it.
void Approach(float& current, float target, float dt, float speed)
{
    // With a gap of 1 and a speed of 3, a step of 0.1 s moves by 0.3. A step of 0.5 s would give
    // 1.5, so it is cut to the gap and lands on the target.
    const float d = target - current;
    float a = d * dt * speed;
    if (std::fabs(a) > std::fabs(d)) a = d;
    current += a;
}

}  // namespace

// --- TShipViewLink -------------------------------------------------------------------------

void TShipViewLink::Follow(IPhObjInfo* info, TBaseRenderUnit* unit)
{
    Drop();
    Info = info;
    Unit = unit;
    InfoObject_ = CachedCast<TEngineObject>(info);
    if (InfoObject_) Link(InfoObject_);
    // The render unit may be the same engine object as the flight unit. It is then linked once
    // only, and Drop makes the same test so that links and unlinks stay paired.
    if (Unit && static_cast<TEngineObject*>(Unit) != InfoObject_) Link(Unit);
}

void TShipViewLink::Drop()
{
    if (InfoObject_) Unlink(InfoObject_);
    if (Unit && static_cast<TEngineObject*>(Unit) != InfoObject_) Unlink(Unit);
    Info = nullptr;
    Unit = nullptr;
    InfoObject_ = nullptr;
}

bool TShipViewLink::Concerns(const TBaseRenderUnit* unit) const
{
    if (!unit) return false;
    return unit == Unit || (Info && Info->GetOwnerBRU() == unit);
}

void TShipViewLink::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    // Decided before the base class handles the message, while both pointers still hold what was
    // linked.
    const bool lost = msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender &&
                      (sender == InfoObject_ || sender == static_cast<TEngineObject*>(Unit));
    TEngineObject::Message(sender, msg, param);
    if (!lost) return;
    // The freed object is past use: forget both before the view stops, so
    // the stop calls nothing on it.
    if (sender == InfoObject_) {
        Info = nullptr;
        InfoObject_ = nullptr;
    }
    else {
        Unit = nullptr;
    }
    // Called last, because the view's stop reads Info. It finds null when the flight unit went,
    // but when only the render unit went Info is still set and auto-roll is given back to the
    // ship.
    if (OnLost) OnLost(Data);
}

// --- TCockpitComponent ---------------------------------------------------------------------

TCockpitComponent::TCockpitComponent(ICameraPosition* camera, const TCockpitLimits& limits)
    : Link(new TShipViewLink()), Camera(camera), Limits(limits)
{
    Link->Data = this;
    // A lambda without captures converts to the plain function pointer OnLost needs, so the
    // component travels through Data.
    Link->OnLost = [](void* data) { static_cast<TCockpitComponent*>(data)->Stop(); };
}

TCockpitComponent::~TCockpitComponent()
{
    Link->Drop();
    // The link's destructor is protected, so it is released through Free and not by delete.
    Link->Free();
}

void TCockpitComponent::Start(IPhObjInfo* flightInfo, TBaseRenderUnit* positionUnit, float reserved,
                              float lateralFactor, float forwardFactor)
{
    Link->Follow(flightInfo, positionUnit);
    Reserved = reserved;
    LateralFactor = lateralFactor;
    ForwardFactor = forwardFactor;
    SmoothedSpeed = 0;
    Active = true;
    if (flightInfo) flightInfo->SetAutoRoll(false);
}

void TCockpitComponent::Stop()
{
    // Must come before Drop, which clears Info; after it the ship would be left with auto-roll
    // off.
    if (IPhObjInfo* info = Link->Info) info->SetAutoRoll(true);
    Link->Drop();
    Reserved = 0;
    Active = false;
    StepTime = 0;
    CurV = TargetV = CurH = TargetH = 0;
    LateralFactor = ForwardFactor = 0;
    SmoothedSpeed = 0;
}

void TCockpitComponent::Forget(const TBaseRenderUnit* unit)
{
    if (Active && Link->Concerns(unit)) Stop();
}

void TCockpitComponent::Step(float seconds)
{
    StepTime = seconds;
    // Without its ship (freed, or never given) the view has nothing to follow.
    if (!Active || !Link->Info) return;
    // Follow resets the camera to the ship's own heading and HeadTurn then turns that heading. In
    // the reverse order the head turn would be overwritten, and without Follow the turns would add
    // up step after step.
    Follow();
    HeadTurn();
}

void TCockpitComponent::Follow()
{
    IPhObjInfo* info = Link->Info;
    TShipPhysicParams params;
    info->GetPhysicParams(params);
    // With a vmax of 200, a current limit of 150 and a speed of 100, factor is (100 - 150) / 200 =
    // -0.25, so a positive ForwardFactor eases the eye backward.
    const float vmax = info->IsForsage() ? info->GetForsageVelocity() : params.MaxVelocity;
    IPhVector* vel = info->GetVelocityVector();
    const float speed = vel ? vel->GetLength() : 0.0f;
    // A speed limit of 0 divided by zero: the eye stays where it sits at
    // the limit.
    const float factor = vmax != 0 ? (speed - params.CurMaxVelocity) / vmax : 0.0f;

    TD3DXVector3 f, u;
    info->GetAxes(&f, nullptr, &u);
    TD3DXVector3 dir;
    VecScale(f, dir, 100);
    Camera->SetDirection(dir);
    // Normalized only after the camera direction is set, because the cross product and the forward
    // offset below need a unit vector.
    VecNormalize(f);

    TD3DXVector3 w, lateral;
    float omega = 0;
    if (IPhVector* ang = info->GetAngularVector()) {
        ang->GetDirection(w);
        omega = ang->GetLength();
    }
    // The sway is at right angles to both the turn axis and the heading, so a pure roll about the
    // heading gives none. Turning at half of MaxRotateVelocity gives half of LateralFactor.
    VecCross(w, f, lateral);
    // No turn-rate limit: no sway rather than a division by zero.
    const float sway = params.MaxRotateVelocity != 0 ? LateralFactor * omega / params.MaxRotateVelocity : 0.0f;
    VecScale(lateral, lateral, sway);

    // Closes the gap at a rate of 2 per second: a step of 0.1 s covers 20 percent of it, so a
    // sudden change of speed does not jolt the eye.
    SmoothedSpeed += (factor - SmoothedSpeed) * 2 * StepTime;

    TD3DXVector3 eye;
    if (Link->Unit)
        Link->Unit->GetPosition(eye);
    else
        info->GetPosition(eye);
    VecAdd(eye, lateral, eye);
    TD3DXVector3 ahead;
    VecScale(f, ahead, SmoothedSpeed * ForwardFactor);
    VecAdd(eye, ahead, eye);
    Camera->SetPosition(eye);
    Camera->SetUpVector(u);
}

void TCockpitComponent::HeadTurn()
{
    TD3DXVector3 d, u, side;
    Camera->GetDirection(d);
    Camera->GetUpVector(u);
    // Taken before the sideways turn, so the up and down turn uses the ship's side axis and not
    // that of the turned head.
    VecCross(u, d, side);
    Approach(CurH, TargetH, StepTime, Limits.Speed);
    Approach(CurV, TargetV, StepTime, Limits.Speed);
    TD3DXVector3 turned;
    VecRotateAroundAxis(d, u, turned, CurH);
    VecRotateAroundAxis(turned, side, d, CurV);
    Camera->SetDirection(d);
}

// These four set only the target angle, and HeadTurn moves the head there over the next steps. Up
// and down share TargetV, left and right share TargetH, so the last call wins. An x of 0.5 with a
// limit of 1 radian asks for 0.5 radian.
void TCockpitComponent::RotateUp(float x) { TargetV = Clamp01(x) * Limits.Up; }
void TCockpitComponent::RotateDown(float x) { TargetV = -Clamp01(x) * Limits.Down; }
void TCockpitComponent::RotateLeft(float x) { TargetH = -Clamp01(x) * Limits.Left; }
void TCockpitComponent::RotateRight(float x) { TargetH = Clamp01(x) * Limits.Right; }

void TCockpitComponent::RotateReset()
{
    TargetV = 0;
    TargetH = 0;
}

// --- TFlyComponent2 ------------------------------------------------------------------------

TFlyComponent2::TFlyComponent2(ICameraPosition* camera) : Link(new TShipViewLink()), Camera(camera)
{
    Link->Data = this;
    Link->OnLost = [](void* data) { static_cast<TFlyComponent2*>(data)->Reset(); };
}

TFlyComponent2::~TFlyComponent2()
{
    Link->Drop();
    Link->Free();
}

void TFlyComponent2::Start(IPhObjInfo* flightInfo, TBaseRenderUnit* helperUnit, float lagFactor)
{
    // No render unit is handed to the link, so freeing the helper sends this view nothing; Forget
    // compares it by itself.
    Link->Follow(flightInfo, nullptr);
    Helper = helperUnit;
    LagFactor = lagFactor;
    Active = true;
    if (flightInfo) flightInfo->SetAutoRoll(true);
}

void TFlyComponent2::Reset()
{
    if (IPhObjInfo* info = Link->Info) info->SetAutoRoll(true);
    Link->Drop();
    Helper = nullptr;
    Active = false;
    StepTime = 0;
    LagFactor = 0;
    Lag1 = Lag2 = 0;
}

void TFlyComponent2::Forget(const TBaseRenderUnit* unit)
{
    if (Active && (Link->Concerns(unit) || (unit && unit == Helper))) Reset();
}

void TFlyComponent2::Step(float seconds)
{
    StepTime = seconds;
    if (!Active || !Link->Info) return;
    ChaseStep();
}

void TFlyComponent2::ChaseStep()
{
    IPhObjInfo* info = Link->Info;
    TD3DXVector3 a, b, c;
    info->GetAxes(&a, &b, &c);
    TD3DXVector3 dir;
    VecScale(a, dir, 100);
    Camera->SetDirection(dir);
    VecNormalize(a);
    VecNormalize(b);
    VecNormalize(c);

    TD3DXVector3 p;
    // Negated so that the eye is pushed against the turn. The two dot products split the turn rate
    // into the parts about the c and b axes, which shift the eye along b and c below.
    if (IPhVector* ang = info->GetAngularVector()) ang->GetNegated(p);
    const float t1 = VecDot(c, p);
    const float t2 = -VecDot(b, p);
    Lag1 += (t1 - Lag1) * 2 * StepTime;
    Lag2 += (t2 - Lag2) * 2 * StepTime;

    TD3DXVector3 eye, part;
    info->GetPosition(eye);
    VecScale(a, part, -150);
    VecAdd(eye, part, eye);
    VecScale(c, part, 40);
    VecAdd(eye, part, eye);
    VecScale(b, part, Lag1 * LagFactor);
    VecAdd(eye, part, eye);
    VecScale(c, part, Lag2 * LagFactor);
    VecAdd(eye, part, eye);
    // Adds one unit forward, so without any lag the eye sits 149 units behind the ship and 40
    // above it.
    VecAdd(eye, a, eye);
    Camera->SetPosition(eye);
    Camera->SetUpVector(c);
}
