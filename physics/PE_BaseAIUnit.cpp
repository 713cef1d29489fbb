#include "physics/PE_BaseAIUnit.h"

#include <algorithm>
#include <cmath>

#include "core/misc.h"

namespace {
const TD3DXVector3 WorldUp{0, 0, 1};

float Sign(float x) { return x > 0 ? 1.0f : x < 0 ? -1.0f : 0.0f; }
}  // namespace

TRollComponent::TRollComponent(MatrixClass* orientation, const TShipPhysicParams* params)
    : Basis(new MatrixClass()), UserRollMax(DegToRad(90)), Orientation(orientation), Params(params)
{
}

bool TRollComponent::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IRollComponent) {
        *out = static_cast<IRollComponent*>(this);
        return true;
    }
    if (iid == IID_IRollBasis) {
        *out = static_cast<IRollBasis*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void TRollComponent::Free()
{
    if (Basis) Basis->Free();
    Basis = nullptr;
    TEngineObject::Free();
}

void TRollComponent::SetTurnRate(float stepTime, float turnRate)
{
    StepTime = stepTime;
    AutoRollStep(turnRate);
}

void TRollComponent::GetMatrix(TD3DXMatrix& out) { out = Basis->Matrix; }

void TRollComponent::GetAxes(TD3DXVector3* forward, TD3DXVector3* side, TD3DXVector3* up)
{
    Basis->GetAxes(forward, side, up);
}

void TRollComponent::Reset()
{
    StepTime = 0;
    RollRate = 0;
    RollAngle = 0;
}

void TRollComponent::RollLeft(float x) { UserRollTarget = x == 0 ? UserRollMax : x * UserRollMax; }
void TRollComponent::RollRight(float x) { UserRollTarget = x == 0 ? -UserRollMax : -x * UserRollMax; }

void TRollComponent::LevelStep(const TD3DXVector3& f, TD3DXVector3& up)
{
    UserRoll += (UserRollTarget - UserRoll) * StepTime;
    TD3DXVector3 s, u, w, n;
    VecCross(BaseUp, f, s);
    VecNormalize(s);
    VecCross(f, s, u);
    VecNormalize(u);
    VecCross(WorldUp, f, w);
    VecCross(f, w, w);
    const float theta = VecAngleBetween(u, w);
    VecCross(w, u, n);
    VecNormalize(n);
    const float g = Sign(VecDot(f, n));
    // Turning by -a about f is the axis-rotation helper's turn by a.
    VecRotateAroundAxis(u, f, up, Levelling ? theta * StepTime * g : UserRoll * StepTime);
    VecNormalize(up);
    Basis->GetBasisForDirection(f, up);
    // Forward along the level up leaves no up to level: the basis's own
    // substitute keeps one, where a zero BaseUp would stay zero for good.
    if (VecLength(up) == 0) Basis->GetAxes(nullptr, nullptr, &up);
    BaseUp = up;
}

void TRollComponent::AutoRollStep(float x)
{
    const float m = AutoRoll ? Params->MaxRollAngle : Params->MaxRollAngle / 3;
    TD3DXVector3 f, up;
    Orientation->GetAxes(&f, nullptr, nullptr);
    LevelStep(f, up);
    // A mesh without a rotate-velocity limit has 0 here: no turn is then no
    // bank, where 0 / 0 would push a NaN through the clamp into the angle.
    float desired;
    if (Params->MaxRotateVelocity == 0 || std::isnan(x))
        desired = x > 0 ? m : x < 0 ? -m : 0.0f;
    else
        desired = std::clamp(x / Params->MaxRotateVelocity * m, -std::fabs(m), std::fabs(m));
    RollRate += (desired - RollAngle) * Params->RollForceMultiply * StepTime;
    const float a = RollAngle + RollRate * StepTime;
    RollRate *= 1 - (AutoRoll ? Params->RollFading : 5.0f) * StepTime;
    TD3DXVector3 banked;
    VecRotateAroundAxis(up, f, banked, a);
    RollAngle = a;
    Orientation->GetBasisForDirection(f, banked);
}
