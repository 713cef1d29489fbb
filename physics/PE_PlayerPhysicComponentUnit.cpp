#include "physics/PE_PlayerPhysicComponentUnit.h"

#include <algorithm>
#include <cmath>

#include "core/Errors.h"
#include "render/RE_Geometry.h"

// --- Forces and the traction velocity --------------------------------------------------------

void TPhTimeForce::Step(float dt)
{
    if (!Active) return;
    Elapsed += dt;
    if (Elapsed > Duration) Reset();
}

TPhTractionForce::TPhTractionForce(IPhVector* omega, const TD3DXVector3& dir, float maxRate)
    : TLogPhParams("TPhTractionForce"), ForceVec(new TPhVector()), Omega(omega), MaxRate(maxRate),
      Dir(new TPhVector())
{
    Dir->SetValue({1, 0, 0});
    SetDirection(dir);
}

TPhTractionForce::~TPhTractionForce()
{
    ForceVec->Free();
    Dir->Free();
}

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
    Recompute();
    return ForceVec;
}

void TPhTractionForce::SetDirection(const TD3DXVector3& v)
{
    if (VecLength(v) > 0) Dir->SetDirection(v);
    Recompute();
}

void TPhTractionForce::SetAmount(float x)
{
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
    VecScale(f, f, k);
    Omega->GetValue(omega);
    VecAdd(omega, f, omega);
    Omega->SetValue(omega);
    Force->Step(dt);
}

// --- The jets ------------------------------------------------------------------------------

TRotateByJetComponent::TRotateByJetComponent(IRollComponent* roll, float maxRate, float mass)
    : Traction(new TPhTractionVelocity({1, 0, 0}, maxRate, mass)), Roll(roll)
{
}

TRotateByJetComponent::~TRotateByJetComponent() { delete Traction; }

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

float TRotateByJetComponent::GetAngleRate(const TD3DXVector3& v) const
{
    return -Traction->Omega->GetLength() * Traction->Omega->CosAngleTo(v);
}

void TRotateByJetComponent::Step(float dt)
{
    StepTime = dt;
    Traction->Step(dt);
}

void TRotateByJetComponent::Rotate(const TD3DXVector3& v, TD3DXVector3& r) const
{
    TD3DXVector3 axis;
    Traction->Omega->GetValue(axis);
    if (VecLength(axis) == 0) {
        r = v;
        return;
    }
    VecRotateAroundAxis(v, axis, r, -Traction->Omega->GetLength() * StepTime);
}

TPlayerRotateComponent::TPlayerRotateComponent(IRollComponent* roll, const TShipPhysicParams* params,
                                               MatrixClass* orientation)
    : Roll(roll), Jet(new TRotateByJetComponent(roll, params->MaxRotateVelocity, params->RotateMass)),
      Params(params), Orientation(orientation)
{
    if (Orientation) Orientation->GetAxes(&Forward, &Side, &Up);
}

TPlayerRotateComponent::~TPlayerRotateComponent() { delete Jet; }

void TPlayerRotateComponent::Step(float dt)
{
    if (!Orientation) return;
    Orientation->GetAxes(&Forward, &Side, &Up);
    TD3DXVector3 u{0, 0, 1};
    if (Roll) Roll->GetAxes(nullptr, nullptr, &u);
    const float r = Jet->GetAngleRate(u);
    if (Roll) Roll->SetTurnRate(dt, r);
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
    if (Active) return;
    StartForward = forward;
    c_HIntensity = h;
    c_VIntensity = v;
    Active = CheckIntensity();
}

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
    if (VecCosAngle(f, StartForward) <= 0.3f) {
        Active = false;
        if (OnDone) OnDone(Data);
        Player->SetInput(0, 0);
    } else {
        Player->SetInput(c_HIntensity, c_VIntensity);
    }
}

// --- TPlayerPhysicComponent ----------------------------------------------------------------

bool TPlayerPhysicComponent::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IPhPlayerPhysicComponent) {
        *out = static_cast<IPhPlayerPhysicComponent*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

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
    PathJet = new TRotateByJetComponent(roll, params->MaxRotateVelocity, params->RotateMass);
    Nose = new TInertVector();
    Nose->Create(0, 80, 20, 90, 180);
    Turn180Control = new TPlayerRotate180Control(
        this, [](void* data) { static_cast<TPlayerPhysicComponent*>(data)->EndTurn180(); }, this);
    StrafeInput = 0;
}

void TPlayerPhysicComponent::Free()
{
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

void TPlayerPhysicComponent::ApplyRotationParams()
{
    if (!Params) return;
    for (TRotateByJetComponent* jet : {Rotator ? Rotator->Jet : nullptr, PathJet}) {
        if (!jet) continue;
        jet->SetMaxRate(Params->MaxRotateVelocity);
        jet->SetMass(Params->RotateMass);
    }
}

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
    Strafe += (StrafeInput - Strafe) * 5 * StepTime;
    IPhVector* vel = Velocity->GetVelocityVector();
    const float speed = vel->GetLength();
    TD3DXVector3 v, slide;
    vel->GetValue(v);
    VecScale(s, slide, speed * 0.5f * Strafe);
    VecAdd(v, slide, EffectiveVelocity);
    // A MaxVelocity of 0 would make the share NaN or infinite; the clamps
    // decide it: moving counts as full speed, at rest as the floor.
    const float maxV = Params->MaxVelocity;
    float k = maxV > 0 ? speed / maxV : (speed > 0 ? 1.0f : 0.0f);
    k = std::clamp(k, 0.4f, 1.0f);
    if (Roll) Roll->SetTurnRate(StepTime, k * Strafe * Params->MaxRotateVelocity);
}

void TPlayerPhysicComponent::AdvanceStep()
{
    if (!Position) return;
    IPhVector* vel = Velocity->GetVelocityVector();
    TD3DXVector3 v;
    vel->GetValue(v);
    double dx = double(v.x) + EffectiveVelocity.x;
    double dy = double(v.y) + EffectiveVelocity.y;
    double dz = double(v.z) + EffectiveVelocity.z;
    const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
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
    if (VecLength(turned) == 0) return;
    Orientation->GetBasisForDirection(turned, u);
}

// --- TPlayerCollisionPhysicComponent -------------------------------------------------------

TPlayerCollisionPhysicComponent::TPlayerCollisionPhysicComponent(IRollComponent* roll, TVector3d* position,
                                                                 IPhVector* velocity, IPhVector* angular,
                                                                 MatrixClass* orientation, TShipPhysicParams* params)
    : VelocityVector(velocity), AngularVector(angular),
      ForsageControl([](void* data) { static_cast<TPlayerCollisionPhysicComponent*>(data)->ForsageActive = false; },
                     this)
{
    Create(roll, position, orientation, params);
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
    VelocityVector = nullptr;
    AngularVector = nullptr;
    TPlayerPhysicComponent::Free();
}

void TPlayerCollisionPhysicComponent::Tick(float dt)
{
    if (!Velocity) return;
    TD3DXVector3 v;
    if (VelocityVector) {
        VelocityVector->GetValue(v);
        Velocity->SetVelocity(v);
    }
    if (AngularVector) Rotator->GetOmega()->SetValueFrom(*AngularVector);
    TPlayerPhysicComponent::Tick(dt);
    if (VelocityVector) {
        if (ForsageActive) {
            ForsageControl.Step(dt);
            Velocity->SetSpeed(ForsageControl.GetValue());
        }
        VelocityVector->SetValueFrom(*Velocity->GetVelocityVector());
    }
    if (AngularVector) AngularVector->SetValueFrom(*Rotator->GetOmega());
}

void TPlayerCollisionPhysicComponent::StartForsage(float top, float accelTime, float decelTime)
{
    const float speed = VelocityVector ? VelocityVector->GetLength() : 0.0f;
    ForsageControl.Start(speed, top, Params->MaxVelocity, accelTime, decelTime);
    ForsageActive = true;
}

void TPlayerCollisionPhysicComponent::StopForsage()
{
    if (ForsageActive) ForsageControl.StartFalling();
}

void TPlayerCollisionPhysicComponent::Turn180(float h, float v)
{
    Turning180 = true;
    TD3DXVector3 f;
    GetForward(f);
    Turn180Control->Start(f, h, v);
    // A refused start leaves no reversal to end.
    if (!Turn180Control->IsActive()) Turning180 = false;
}
