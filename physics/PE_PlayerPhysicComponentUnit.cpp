/*
 * Moves the player's ship each tick and turns its course aside at the surfaces of other ships.
 * Input becomes a commanded angular velocity that a lagging Omega follows; one jet turns the
 * orientation by it and a second, fed the same input, turns the velocity, from which the strafe,
 * the position and the nose are then worked out. The colliding variant reads velocity and spin
 * from its owner's vectors before the step, applies a contact before moving, and writes both back
 * afterwards. Contacts are narrowed from spheres to an oriented box to single triangles, and one
 * is kept. Create comes before Tick, which does nothing after Free.
 */
#include "physics/PE_PlayerPhysicComponentUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/Errors.h"
#include "render/RE_Geometry.h"
#include "render/RE_GameEvent.h"
#include "render/RE_MeshTable.h"
#include "render/RE_TEngine.h"
#include "scene/RE_PhysicOps.h"

// --- Forces and the traction velocity --------------------------------------------------------

void TPhTimeForce::Step(float dt)
{
    if (!Active) return;
    Elapsed += dt;
    // The comparison is strict: a step that lands exactly on Duration leaves the force active
    // until the next one.
    if (Elapsed > Duration) Reset();
}

TPhTractionForce::TPhTractionForce(IPhVector* omega, const TD3DXVector3& dir, float maxRate)
    : TLogPhParams("TPhTractionForce"), ForceVec(new TPhVector()), Omega(omega), MaxRate(maxRate),
      Dir(new TPhVector())
{
    // A unit direction is put in first because SetDirection ignores a zero vector: without it a
    // zero dir would leave Dir with no heading to scale.
    Dir->SetValue({1, 0, 0});
    SetDirection(dir);
}

TPhTractionForce::~TPhTractionForce()
{
    ForceVec->Free();
    Dir->Free();
}

// The force is the gap between the commanded angular velocity, Dir x Amount x MaxRate, and the
// present Omega, plus the impulse. Because Omega is subtracted, the force fades as the command is
// reached, and an Amount of 0 brakes the spin.
void TPhTractionForce::Recompute()
{
    TD3DXVector3 f, omega;
    Dir->GetScaled(f, Amount * MaxRate);
    if (Omega) Omega->GetValue(omega);
    VecSub(f, omega, f);
    VecAdd(f, Impulse.Force, f);
    ForceVec->SetValue(f);
}

IPhVector* TPhTractionForce::GetForce()
{
    // Omega changes outside this class, in TPhTractionVelocity::Step and through the owner's
    // angular vector, so the stored force may be out of date and is worked out again on each read.
    Recompute();
    return ForceVec;
}

void TPhTractionForce::SetDirection(const TD3DXVector3& v)
{
    // A zero vector has no direction, so the last one stays; with an Amount of 0 it has no effect
    // on the command.
    if (VecLength(v) > 0) Dir->SetDirection(v);
    Recompute();
}

void TPhTractionForce::SetAmount(float x)
{
    // Limited from above alone, so the command cannot exceed MaxRate.
    Amount = std::min(x, 1.0f);
    Recompute();
}

void TPhTractionForce::SetMaxRate(float x)
{
    MaxRate = x;
    Recompute();
}

TPhTractionVelocity::TPhTractionVelocity(const TD3DXVector3& dir, float maxRate, float mass)
    : TLogPhParams("TPhTractionVelocity"), Omega(new TPhVector()), Force(new TPhTractionForce(Omega, dir, maxRate)),
      Mass(mass)
{
}

TPhTractionVelocity::~TPhTractionVelocity()
{
    // Force holds a pointer to Omega without owning it, so it goes first, while Omega is still
    // there.
    delete Force;
    Omega->Free();
}

void TPhTractionVelocity::Step(float dt)
{
    TD3DXVector3 f, omega;
    Force->GetForce()->GetValue(f);
    // dt / Mass past 1 overshoots the command (and a Mass of 0 divides by
    // zero): the lag then reaches the command in this one step.
    const float k = Mass > 0 ? std::min(dt / Mass, 1.0f) : 1.0f;
    // Omega closes the share k of its gap to the command: with dt 0.1 and Mass 0.5, k is 0.2, so
    // from rest toward 10 the steps give 2, then 3.6, then 4.88.
    VecScale(f, f, k);
    Omega->GetValue(omega);
    VecAdd(omega, f, omega);
    Omega->SetValue(omega);
    // The force's own clock moves after the force was used, so this step still had the impulse as
    // it stood at its start.
    Force->Step(dt);
}

// --- The jets ------------------------------------------------------------------------------

TRotateByJetComponent::TRotateByJetComponent(IRollComponent* roll, float maxRate, float mass)
    : Traction(new TPhTractionVelocity({1, 0, 0}, maxRate, mass)), Roll(roll)
{
}

TRotateByJetComponent::~TRotateByJetComponent() { delete Traction; }

// The turn axis is forward x (h x side - v x up) in the roll's frame, or in the world axes without
// a roll. In the world axes h = 1 gives +Z and v = 1 gives +Y. Its length is the strength, so h =
// v = 1 gives 1.41, cut to 1, and a diagonal input turns no faster than a straight one.
void TRotateByJetComponent::SetInput(float h, float v)
{
    HInput = h;
    VInput = v;
    TD3DXVector3 f{1, 0, 0}, s{0, 1, 0}, u{0, 0, 1};
    if (Roll) Roll->GetAxes(&f, &s, &u);
    TD3DXVector3 hs, vu, c, a;
    VecScale(s, hs, h);
    VecScale(u, vu, v);
    VecSub(hs, vu, c);
    VecCross(f, c, a);
    Traction->Force->SetDirection(a);
    Traction->Force->SetAmount(std::min(VecLength(a), 1.0f));
}

// The part of Omega along v with its sign turned round, to match Rotate, which turns by minus
// |Omega|.
float TRotateByJetComponent::GetAngleRate(const TD3DXVector3& v) const
{
    return -Traction->Omega->GetLength() * Traction->Omega->CosAngleTo(v);
}

void TRotateByJetComponent::Step(float dt)
{
    // Rotate takes its angle from this stored time, so Step has to run before Rotate in each tick.
    StepTime = dt;
    Traction->Step(dt);
}

void TRotateByJetComponent::Rotate(const TD3DXVector3& v, TD3DXVector3& r) const
{
    TD3DXVector3 axis;
    Traction->Omega->GetValue(axis);
    // No spin means no axis to turn about, so v is passed through unchanged.
    if (VecLength(axis) == 0) {
        r = v;
        return;
    }
    // Turned by -|Omega| x dt, right-hand rule: the turn GetRotated makes for
    // +|Omega| x dt. A right input (h = 1) commands +Z and carries the nose
    // from +X toward -Y, which the mirrored projection shows on the right.
    VecRotateAroundAxis(v, axis, r, Traction->Omega->GetLength() * StepTime);
}

TPlayerRotateComponent::TPlayerRotateComponent(IRollComponent* roll, const TShipPhysicParams* params,
                                               MatrixClass* orientation)
    : Roll(roll), Jet(new TRotateByJetComponent(roll, params->MaxRotateVelocity, params->RotateMass)),
      Params(params), Orientation(orientation)
{
    // The starting axes are copied out; Step reads them afresh, so changes made to Orientation by
    // others are not lost.
    if (Orientation) Orientation->GetAxes(&Forward, &Side, &Up);
}

TPlayerRotateComponent::~TPlayerRotateComponent() { delete Jet; }

// The roll is told the turn rate first, from the Omega left by the previous step; then the jet
// moves Omega on and all three axes are turned by the same angle about the same axis, which keeps
// them at right angles to each other.
void TPlayerRotateComponent::Step(float dt)
{
    if (!Orientation) return;
    Orientation->GetAxes(&Forward, &Side, &Up);
    TD3DXVector3 u{0, 0, 1};
    if (Roll) Roll->GetAxes(nullptr, nullptr, &u);
    const float r = Jet->GetAngleRate(u);
    if (Roll) Roll->SetTurnRate(dt, r);
    // Read again after the roll has been given its rate, so that the jet turns the orientation as
    // it stands now and not as it was before that call.
    Orientation->GetAxes(&Forward, &Side, &Up);
    Jet->Step(dt);
    TD3DXVector3 f, s, w;
    Jet->Rotate(Forward, f);
    Jet->Rotate(Side, s);
    Jet->Rotate(Up, w);
    Forward = f;
    Side = s;
    Up = w;
    Orientation->SetAxes(&Forward, &Side, &Up);
}

// --- The reversal --------------------------------------------------------------------------

void TPlayerRotate180Control::Start(const TD3DXVector3& forward, float h, float v)
{
    // A reversal under way keeps its first direction and intensities; a second start is ignored.
    if (Active) return;
    StartForward = forward;
    c_HIntensity = h;
    c_VIntensity = v;
    Active = CheckIntensity();
}

// Cuts each intensity to -1..1 and leaves smaller ones alone: 3 becomes 1, -0.5 stays. With both
// at zero the ship would never turn and the reversal never end, so that start is reported and
// refused.
bool TPlayerRotate180Control::CheckIntensity()
{
    auto sign = [](float x) { return std::fabs(x) > 1 ? (x > 0 ? 1.0f : -1.0f) : x; };
    c_HIntensity = sign(c_HIntensity);
    c_VIntensity = sign(c_VIntensity);
    if (c_HIntensity == 0 && c_VIntensity == 0) {
        ReportError("TPlayerRotate180Control.CheckIntensity() : (c_HIntensity = 0) and (c_VIntensity = 0)", "mhl");
        return false;
    }
    return true;
}

void TPlayerRotate180Control::Step(float dt)
{
    StepTime = dt;
    if (Active) Update();
}

void TPlayerRotate180Control::Update()
{
    if (!Player) return;
    TD3DXVector3 f;
    Player->GetForward(f);
    // A cosine of 0.3 is about 72.5 degrees from the starting nose: past that the input is let go,
    // and what spin is left dies down through the jets' lag.
    if (VecCosAngle(f, StartForward) <= 0.3f) {
        Active = false;
        // Active is already off when the callback runs. Player and this object are still used
        // after it, so the callback must not free either.
        if (OnDone) OnDone(Data);
        Player->SetInput(0, 0);
    } else {
        Player->SetInput(c_HIntensity, c_VIntensity);
    }
}

// --- TPlayerPhysicComponent ----------------------------------------------------------------

bool TPlayerPhysicComponent::QueryInterface(const TGUID& iid, void** out)
{
    // The cast before the pointer goes into a void* matters: with several bases the interface part
    // may lie at another address than the object.
    if (iid == IID_IPhPlayerPhysicComponent) {
        *out = static_cast<IPhPlayerPhysicComponent*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

// Takes the collaborators as borrowed pointers and builds the parts Free deletes. params must not
// be null: its values are read here, and StrafeStep reads it again later.
void TPlayerPhysicComponent::Create(IRollComponent* roll, TVector3d* position, MatrixClass* orientation,
                                    TShipPhysicParams* params)
{
    EffectiveVelocity = {};
    Roll = roll;
    Position = position;
    Orientation = orientation;
    Params = params;
    Turning180 = false;
    Rotator = new TPlayerRotateComponent(roll, params, orientation);
    Velocity = new TPhVelocity(params);
    // A second jet with the same limits, which turns the velocity while the Rotator's jet turns
    // the orientation; each has its own Omega.
    PathJet = new TRotateByJetComponent(roll, params->MaxRotateVelocity, params->RotateMass);
    Nose = new TInertVector();
    Nose->Create(0, 80, 20, 90, 180);
    Turn180Control = new TPlayerRotate180Control(
        this, [](void* data) { static_cast<TPlayerPhysicComponent*>(data)->EndTurn180(); }, this);
    StrafeInput = 0;
}

void TPlayerPhysicComponent::Free()
{
    // Velocity is the member Tick and SetDirection test, so once it is null they do nothing and
    // the other parts are not reached.
    delete Velocity;
    Velocity = nullptr;
    delete Rotator;
    Rotator = nullptr;
    delete PathJet;
    PathJet = nullptr;
    delete Turn180Control;
    Turn180Control = nullptr;
    delete Nose;
    Nose = nullptr;
    Roll = nullptr;
    TEngineObject::Free();
}

void TPlayerPhysicComponent::SetInput(float h, float v)
{
    // Both jets get the same command, so that the flight path and the nose turn together.
    if (Rotator) Rotator->SetInput(h, v);
    if (PathJet) PathJet->SetInput(h, v);
}

void TPlayerPhysicComponent::GetForward(TD3DXVector3& out)
{
    out = {1, 0, 0};
    if (Orientation) Orientation->GetAxes(&out, nullptr, nullptr);
}

void TPlayerPhysicComponent::SetDirection(const TD3DXVector3& v)
{
    if (Velocity) Velocity->SetDirection(v);
}

// The jets took the rate and mass as plain numbers in Create, so a change in Params does not reach
// them until this is called.
void TPlayerPhysicComponent::ApplyRotationParams()
{
    if (!Params) return;
    for (TRotateByJetComponent* jet : {Rotator ? Rotator->Jet : nullptr, PathJet}) {
        if (!jet) continue;
        jet->SetMaxRate(Params->MaxRotateVelocity);
        jet->SetMass(Params->RotateMass);
    }
}

// The order carries the data: the reversal sets the input before the jets use it, the path jet
// steps before it turns the velocity, the strafe reads the turned velocity, and the advance needs
// the EffectiveVelocity the strafe leaves. The nose comes last and turns toward the new velocity.
void TPlayerPhysicComponent::Tick(float dt)
{
    if (!Velocity) return;
    StepTime = dt;
    if (Turning180) Turn180Control->Step(dt);
    Rotator->Step(dt);
    Velocity->Step(dt);
    PathJet->Step(dt);
    TD3DXVector3 v, turned;
    Velocity->GetVelocityVector()->GetValue(v);
    PathJet->Rotate(v, turned);
    Velocity->SetDirection(turned);
    StrafeStep();
    AdvanceStep();
    NoseStep();
}

void TPlayerPhysicComponent::StrafeStep()
{
    TD3DXVector3 s{0, 1, 0};
    if (Roll) Roll->GetAxes(nullptr, &s, nullptr);
    VecNormalize(s);
    // Strafe trails its input, closing 5 x StepTime of the gap: a tenth of it in a step of 0.02.
    Strafe += (StrafeInput - Strafe) * 5 * StepTime;
    IPhVector* vel = Velocity->GetVelocityVector();
    const float speed = vel->GetLength();
    TD3DXVector3 v, slide;
    vel->GetValue(v);
    // At full strafe the slide is half the present speed, so a ship at rest does not slide.
    VecScale(s, slide, speed * 0.5f * Strafe);
    VecAdd(v, slide, EffectiveVelocity);
    // A MaxVelocity of 0 would make the share NaN or infinite; the clamps
    // decide it: moving counts as full speed, at rest as the floor.
    const float maxV = Params->MaxVelocity;
    float k = maxV > 0 ? speed / maxV : (speed > 0 ? 1.0f : 0.0f);
    // The floor keeps a slow ship banking visibly: at 50 of 200 the share 0.25 is raised to 0.4.
    // Above MaxVelocity it stays at 1.
    k = std::clamp(k, 0.4f, 1.0f);
    if (Roll) Roll->SetTurnRate(StepTime, k * Strafe * Params->MaxRotateVelocity);
}

void TPlayerPhysicComponent::AdvanceStep()
{
    if (!Position) return;
    IPhVector* vel = Velocity->GetVelocityVector();
    TD3DXVector3 v;
    vel->GetValue(v);
    // The velocity is added to EffectiveVelocity, which already contains it, and the sum is scaled
    // back to speed x StepTime, so strafing bends the path without adding speed. With velocity
    // (100, 0, 0), full strafe along Y and a step of 0.1, the sum (200, 50, 0) becomes a move of
    // about (9.70, 2.43, 0), of length 10.
    double dx = double(v.x) + EffectiveVelocity.x;
    double dy = double(v.y) + EffectiveVelocity.y;
    double dz = double(v.z) + EffectiveVelocity.z;
    const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A zero sum would divide by zero; the move is then zero as it stands.
    if (len != 0) {
        const double k = double(vel->GetLength()) * StepTime / len;
        dx *= k;
        dy *= k;
        dz *= k;
    }
    Position->x += dx;
    Position->y += dy;
    Position->z += dz;
}

void TPlayerPhysicComponent::NoseStep()
{
    if (!Orientation) return;
    TD3DXVector3 target;
    Velocity->GetVelocityVector()->GetValue(target);
    // A ship at rest has no direction to turn its nose to: it keeps its
    // orientation instead of a zero-result report.
    if (VecLength(target) == 0) return;
    TD3DXVector3 f, s, u, turned;
    Orientation->GetAxes(&f, &s, &u);
    Nose->CalcValue(f, target, turned, StepTime);
    // A zero result gives no direction to build a basis from, so the orientation is kept.
    if (VecLength(turned) == 0) return;
    Orientation->GetBasisForDirection(turned, u);
}

// --- TPlayerCollisionPhysicComponent -------------------------------------------------------

TPlayerCollisionPhysicComponent::TPlayerCollisionPhysicComponent(IOwnerBRU* owner, IRollComponent* roll,
                                                                 TVector3d* position, IPhVector* velocity,
                                                                 IPhVector* angular, MatrixClass* orientation,
                                                                 TShipPhysicParams* params)
    : OwnerBRU(owner), VelocityVector(velocity), AngularVector(angular),
      ForsageControl([](void* data) { static_cast<TPlayerCollisionPhysicComponent*>(data)->ForsageActive = false; },
                     this)
{
    // The velocity and angular vectors and the owner are borrowed; Free drops the pointers without
    // deleting them.
    Create(roll, position, orientation, params);
    // Without an owner there is no collision object, and CollisionStep and GetContactPoint both
    // test for that.
    if (owner) Collision = new TCollisionComponet(owner);
}

bool TPlayerCollisionPhysicComponent::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IPlayerController) {
        *out = static_cast<IPlayerController*>(this);
        return true;
    }
    return TPlayerPhysicComponent::QueryInterface(iid, out);
}

void TPlayerCollisionPhysicComponent::Free()
{
    delete Collision;
    Collision = nullptr;
    OwnerBRU = nullptr;
    VelocityVector = nullptr;
    AngularVector = nullptr;
    TPlayerPhysicComponent::Free();
}

// The owner's vectors are the lasting state: they are copied in, changed here and copied back. The
// contact is applied before the base Tick so that this tick already moves along the deflected
// course.
void TPlayerCollisionPhysicComponent::Tick(float dt)
{
    if (!Velocity) return;
    TD3DXVector3 v;
    if (VelocityVector) {
        VelocityVector->GetValue(v);
        Velocity->SetVelocity(v);
    }
    if (AngularVector) Rotator->GetOmega()->SetValueFrom(*AngularVector);
    CollisionStep();
    TPlayerPhysicComponent::Tick(dt);
    if (VelocityVector) {
        // The boost sets the speed after the ship has moved, so the new speed is first travelled
        // with on the next tick, by way of VelocityVector.
        if (ForsageActive) {
            ForsageControl.Step(dt);
            Velocity->SetSpeed(ForsageControl.GetValue());
        }
        VelocityVector->SetValueFrom(*Velocity->GetVelocityVector());
    }
    if (AngularVector) AngularVector->SetValueFrom(*Rotator->GetOmega());
}

bool TPlayerCollisionPhysicComponent::GetContactPoint(TD3DXVector3& p) const
{
    return Collision && Collision->GetContactPoint(p);
}

namespace {
// The setting read as a number is 1. Asked every tick: its usual texts are
// compared in place, anything else is read as the number it starts with.
bool UseCollision()
{
    if (GameMeshTable->SettingIs("useCollision", "1")) return true;
    if (GameMeshTable->SettingIs("useCollision", "0")) return false;
    // A text such as "01" gets this far and turns collision on; "true" reads as 0 and leaves it
    // off.
    return std::atoi(GameMeshTable->GetSetting("useCollision").c_str()) == 1;
}
}  // namespace

void TPlayerCollisionPhysicComponent::CollisionStep()
{
    if (!Collision || !GameMeshTable || !UseCollision()) return;
    Collision->CalcIntersection();
    ApplyContact();
    // The candidates are other ships' interfaces, gathered anew each time, so none are kept for a
    // later tick when a ship may be gone. The contact record itself stays for GetContactPoint.
    Collision->ClearCandidates();
}

namespace {
// Radians past the perpendicular before a contact counts as moving into the
// surface: far above float rounding (about 1e-7), far below any real contact.
constexpr float SlideMargin = 1e-4f;
}  // namespace

// Turns the course into the contact's plane and slows it by how squarely it hit. At 120 degrees to
// the normal b is -30 degrees and k is 2/3, so a speed of 90 becomes 60; a graze keeps nearly all
// of it and a head-on hit, at 180 degrees, stops the ship. A course at 90 degrees or less to the
// normal is already leaving and is left alone.
void TPlayerCollisionPhysicComponent::ApplyContact()
{
    if (Collision->HasContact()) {
        TD3DXVector3 n, axis, turned;
        Collision->GetNormal(n);
        IPhVector* vel = Velocity->GetVelocityVector();
        const float a = vel->AngleTo(n);
        // Sliding along the surface the angle sits at the perpendicular, and
        // rounding puts it a hair past it now and then: without the margin
        // the event fired again on those ticks with no new contact.
        if (a > float(M_PI) / 2 + SlideMargin) {
            const float b = float(M_PI) / 2 - a;
            const float k = (float(M_PI) - a) * 2 / float(M_PI);
            vel->GetCross(n, axis);
            // Head-on the axis is zero and so is the turned vector, which
            // SetDirection ignores: the speed below is 0 anyway.
            vel->GetRotated(axis, turned, b);
            Velocity->SetDirection(turned);
            float base = vel->GetLength();
            if (ForsageActive) {
                // A boosted speed is replaced by the normal maximum before slowing. The flag has
                // to go off as well, or the boost step at the end of this tick would overwrite the
                // reduced speed.
                base = Params->MaxVelocity;
                ForsageActive = false;
            }
            Velocity->SetSpeed(k * base);
            FireCollisionEvent();
        }
    }
}

void TPlayerCollisionPhysicComponent::FireCollisionEvent()
{
    ICollisionBRU* other = Collision->GetOther();
    IGameCollisionEvent* theirs = nullptr;
    IGameCollisionEvent* own = nullptr;
    if (other) other->GetCollisionEvent(theirs);
    if (OwnerBRU) OwnerBRU->GetCollisionEvent(own);
    // The event needs both sides: the owner's event is given the other's event object and then
    // fired, while the other's event is read but not fired here.
    if (!theirs || !own) return;
    own->SetEventData(theirs->GetEventObj());
    own->Event();
}

void TPlayerCollisionPhysicComponent::StartForsage(float top, float accelTime, float decelTime)
{
    // The boost climbs from the present speed, so there is no jump at its start; with no velocity
    // vector it begins at 0.
    const float speed = VelocityVector ? VelocityVector->GetLength() : 0.0f;
    ForsageControl.Start(speed, top, Params->MaxVelocity, accelTime, decelTime);
    ForsageActive = true;
}

void TPlayerCollisionPhysicComponent::StopForsage()
{
    // This just begins the way down: ForsageActive stays set until the control's callback, or a
    // contact, clears it.
    if (ForsageActive) ForsageControl.StartFalling();
}

void TPlayerCollisionPhysicComponent::Turn180(float h, float v)
{
    // Set before Start because Tick steps the control only while it is on. If a reversal is
    // already running, Start changes nothing and the flag stays on.
    Turning180 = true;
    TD3DXVector3 f;
    GetForward(f);
    Turn180Control->Start(f, h, v);
    // A refused start leaves no reversal to end.
    if (!Turn180Control->IsActive()) Turning180 = false;
}

// --- TOBBClass -----------------------------------------------------------------------------

namespace {

// |a - b|^2 < (ra + rb)^2, without the square root.
bool SpheresIntersectSq(const TD3DXVector3& a, const TD3DXVector3& b, float ra, float rb)
{
    TD3DXVector3 d;
    VecSub(a, b, d);
    return VecDot(d, d) < (ra + rb) * (ra + rb);
}

// The box's axes and half extents as arrays.
struct TBoxAxes {
    explicit TBoxAxes(const TOBBClass& box)
    {
        MatrixGetAxes(box.Matrix, &A[0], &A[1], &A[2]);
        E[0] = box.HalfExtents.x;
        E[1] = box.HalfExtents.y;
        E[2] = box.HalfExtents.z;
    }
    // The box's half width along l.
    float Reach(const TD3DXVector3& l) const
    {
        return E[0] * std::fabs(VecDot(l, A[0])) + E[1] * std::fabs(VecDot(l, A[1])) +
               E[2] * std::fabs(VecDot(l, A[2]));
    }
    // The three axes of the box, in the order of the half extents in E.
    TD3DXVector3 A[3];
    float E[3];
};

// The box edges as corner pairs, in test order.
constexpr int BoxEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                 {6, 7}, {7, 4}, {0, 4}, {7, 3}, {1, 5}, {6, 2}};

}  // namespace

void TOBBClass::Update()
{
    // With no source of box data the last box is kept.
    if (!BBInfo) return;
    TD3DXVector3 e;
    BBInfo->GetBBInfo(Matrix, e);
    // The translation is moved to Centre and cleared from Matrix, which then holds the axes alone.
    // CalcCorners reads Centre, Matrix and HalfExtents, so it comes last.
    MatrixGetTranslation(Matrix, Centre);
    MatrixClearTranslation(Matrix);
    HalfExtents = e;
    // The sphere around the box through its corners, used for quick rejection: half extents 3, 4,
    // 12 give 13.
    Radius = VecLength(e);
    CalcCorners();
}

void TOBBClass::CalcCorners()
{
    const TBoxAxes b(*this);
    TD3DXVector3 x, y, z;
    VecScale(b.A[0], x, b.E[0]);
    VecScale(b.A[1], y, b.E[1]);
    VecScale(b.A[2], z, b.E[2]);
    // BoxEdges names corners by their place in this table, and each of its pairs differs in one
    // sign; a change of order here needs the same change there.
    const float signs[8][3] = {{1, 1, 1},  {-1, 1, 1},  {-1, 1, -1},  {1, 1, -1},
                               {1, -1, 1}, {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}};
    for (int i = 0; i < 8; ++i) {
        Corners[i] = {Centre.x + signs[i][0] * x.x + signs[i][1] * y.x + signs[i][2] * z.x,
                      Centre.y + signs[i][0] * x.y + signs[i][1] * y.y + signs[i][2] * z.y,
                      Centre.z + signs[i][0] * x.z + signs[i][1] * y.z + signs[i][2] * z.z};
    }
}

// After a quick sphere check, adds up the squared distance from c to the box, where an axis counts
// only by how far c lies beyond the half extent. For a unit half-extent box with c at (3, 0.5, -2)
// and r = 2, the spheres meet but the sum is 4 + 0 + 1 = 5, more than 4, so there is no hit.
bool TOBBClass::SphereTest(const TD3DXVector3& c, float r) const
{
    if (!SpheresIntersectSq(Centre, c, r, Radius)) return false;
    const TBoxAxes b(*this);
    TD3DXVector3 d;
    VecSub(c, Centre, d);
    float sq = 0;
    for (int k = 0; k < 3; ++k) {
        const float dk = VecDot(d, b.A[k]);
        if (dk < -b.E[k]) sq += (dk + b.E[k]) * (dk + b.E[k]);
        else if (dk > b.E[k]) sq += (dk - b.E[k]) * (dk - b.E[k]);
    }
    return sq <= r * r;
}

// A separating axis test: the two are apart if their projections onto some axis do not overlap.
// The bounding spheres go first, then the triangle's normal, the box's three axes and the nine
// crosses of box axis and triangle edge; the first gap found ends the test.
bool TOBBClass::TriangleTest(const TD3DXVector3& t0, const TD3DXVector3& t1, const TD3DXVector3& t2) const
{
    float tr = 0;
    TD3DXVector3 tc;
    TriangleBoundingSphere(tr, tc, t0, t1, t2);
    if (!SpheresIntersectSq(tc, Centre, tr, Radius)) return false;
    const TBoxAxes b(*this);
    TD3DXVector3 d, e[3], n;
    // Everything is measured from the box's centre, so on each axis the box covers -reach to
    // +reach.
    VecSub(t0, Centre, d);
    VecSub(t1, t0, e[0]);
    VecSub(t2, t0, e[1]);
    VecSub(e[1], e[0], e[2]);
    VecCross(e[0], e[1], n);
    // Separated along l when the triangle's span lies wholly outside +-reach.
    auto separated = [&](const TD3DXVector3& l, float reach) {
        const float p0 = VecDot(l, d);
        const float p1 = p0 + VecDot(l, e[0]);
        const float p2 = p0 + VecDot(l, e[1]);
        return std::min({p0, p1, p2}) > reach || std::max({p0, p1, p2}) < -reach;
    };
    // The whole triangle has one projection on its normal, so a single value is enough. Axes need
    // not be unit length, since both sides grow with the length alike.
    if (std::fabs(VecDot(n, d)) > b.Reach(n)) return false;
    for (int k = 0; k < 3; ++k)
        if (separated(b.A[k], b.E[k])) return false;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            TD3DXVector3 l;
            // An edge parallel to a box axis gives a zero l. All projections and the reach are
            // then 0, and the strict comparisons find no separation, so such an axis decides
            // nothing.
            VecCross(b.A[i], e[j], l);
            if (separated(l, b.Reach(l))) return false;
        }
    }
    return true;
}

// --- TSphereCollision, TCollisionComponet --------------------------------------------------

TSphereCollision::TSphereCollision(IOwnerBRU* owner) : Box(nullptr), OwnerBRU(owner)
{
    IOwnerBBInfo* info = nullptr;
    // GetBBInterface answers 0 for success. On failure Box keeps its null source, so Box.Update
    // does nothing.
    if (!owner || owner->GetBBInterface(info) != 0 || !info) {
        ReportError("TSphereCollision.Init : c_OwnerBRU.GetBBInterface( OwnerBBInfo) <> S_OK", "mhl");
        return;
    }
    Box.BBInfo = info;
}

void TSphereCollision::CalcIntersection()
{
    // The box has to be brought up to date first, since Gather tests the other ships against it.
    Box.Update();
    Gather();
}

void TSphereCollision::AddCandidate(ICollisionBRU* c)
{
    // Units past the limit are dropped without a report.
    if (Candidates.size() < MaxCandidates) Candidates.push_back(c);
}

void TSphereCollision::Gather()
{
    Candidates.clear();
    IShipsOps* ships = TEngine ? TEngine->GetShipsOps() : nullptr;
    if (!ships) return;
    TBaseRenderUnit* own = OwnerBRU ? OwnerBRU->GetBRU() : nullptr;
    for (TBaseRenderUnit* u : ships->GetCreatedShips()) {
        if (!u || u == own) continue;
        IPhysicOps* ops = nullptr;
        if (!u->QueryInterface(IID_IPhysicOps, reinterpret_cast<void**>(&ops)) || !ops) {
            ReportError("TSphereCollision.CalcIntersection: bru.QueryInterface(IID_IPhysicOps, fPhOps)<>S_OK", "mhl");
            // One unit without the interface ends the whole search; candidates found before it
            // remain.
            return;
        }
        ICollisionBRU* coll = nullptr;
        ops->GetCollisionBRU(coll);
        if (!coll) continue;
        TD3DXVector3 c;
        float r = 0;
        coll->GetSphere(c, r);
        // The unit's single sphere is a cheap first filter; one of its finer spheres must then
        // touch the box as well. A unit with no list of these never becomes a candidate.
        if (!Box.SphereTest(c, r)) continue;
        TBaseRenderUnit::TSphereList* extra = u->GetBoundingSpheres();
        if (!extra) continue;
        for (const auto& s : *extra) {
            if (s && Box.SphereTest(s->WorldCentre, s->WorldRadius)) {
                AddCandidate(coll);
                // One touching sphere is enough, and leaving here keeps the unit from being added
                // twice.
                break;
            }
        }
        if (Candidates.size() >= MaxCandidates) return;
    }
}

void TCollisionComponet::CalcIntersection()
{
    TSphereCollision::CalcIntersection();
    FindContact();
}

// Keeps the first triangle that touches the box, in candidate and then triangle order, not the
// nearest or deepest one. The search ends at a second touching triangle, a bad index or the end of
// the candidates.
void TCollisionComponet::FindContact()
{
    Count = 0;
    std::vector<TD3DXVector3> pv;
    std::vector<int32_t> pi;
    for (ICollisionBRU* c : Candidates) {
        if (!c) continue;
        int32_t ic = 0;
        c->GetTriangles(pv, pi, ic);
        // ic counts indices, not triangles; a tail of fewer than three is left out, so 7 indices
        // give the triangles at 0 and 3.
        for (int32_t cur = 0; cur + 2 < ic; cur += 3) {
            // An index past the vertices, or a count past the indices, read
            // past the arrays: a report instead.
            bool bad = size_t(cur) + 2 >= pi.size();
            for (int k = 0; k < 3 && !bad; ++k) bad = pi[cur + k] < 0 || size_t(pi[cur + k]) >= pv.size();
            if (bad) {
                char text[200];
                std::snprintf(text, sizeof text,
                              "TCollisionComponet.CalcIntersection: AV while read create triangle: pv: %08X, pi: "
                              "%08X, ic: %d, cur: %d",
                              unsigned(reinterpret_cast<uintptr_t>(pv.data())),
                              unsigned(reinterpret_cast<uintptr_t>(pi.data())), ic, cur);
                ReportError(text, "mhl");
                // The search stops here, but a contact already recorded still stands.
                return;
            }
            const TD3DXVector3& t0 = pv[size_t(pi[cur])];
            const TD3DXVector3& t1 = pv[size_t(pi[cur + 1])];
            const TD3DXVector3& t2 = pv[size_t(pi[cur + 2])];
            if (!Box.TriangleTest(t0, t1, t2)) continue;
            if (Count == 1) return;
            TContactRecord& rec = Contacts[0];
            rec.V0 = t0;
            rec.V1 = t1;
            rec.V2 = t2;
            TD3DXVector3 a, b;
            VecSub(t1, t0, a);
            VecSub(t2, t0, b);
            // The normal points to the side set by the triangle's winding and is not scaled to
            // unit length; ApplyContact uses it for angles and a turn axis.
            VecCross(a, b, rec.Normal);
            EdgeTest(t0, t1, t2, rec.Point);
            rec.Other = c;
            Count = 1;
        }
    }
}

void TCollisionComponet::EdgeTest(const TD3DXVector3& t0, const TD3DXVector3& t1, const TD3DXVector3& t2,
                                  TD3DXVector3& point) const
{
    // The first box edge in table order that crosses the triangle gives the point. The centroid
    // also serves when just the triangle's own edges pierce the box's faces.
    for (const auto& edge : BoxEdges)
        if (IntersectSegmentTriangle(Box.Corners[edge[0]], Box.Corners[edge[1]], t0, t1, t2, point)) return;
    // A triangle inside the box that no edge crosses: its centroid.
    point = {(t0.x + t1.x + t2.x) / 3, (t0.y + t1.y + t2.y) / 3, (t0.z + t1.z + t2.z) / 3};
}

bool TCollisionComponet::GetContactPoint(TD3DXVector3& p) const
{
    // Without a contact p is left as the caller had it.
    if (!Count) return false;
    p = Contacts[0].Point;
    return true;
}
