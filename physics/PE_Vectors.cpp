/*
 * Does the vector arithmetic of the flight model. In TPhVector a changing call computes its
 * result, usually through the matching const getter, and hands it to SetValue, the one place that
 * writes the fields. The variants that take an IPhVector copy its value out and follow the same
 * path. TInertVector::CalcValue carries Rotation from one call to the next, so it is meant to run
 * once per time step. ProjectOntoHorizontal stands alone and keeps no state.
 */
#include "physics/PE_Vectors.h"

#include <cmath>

#include "core/Errors.h"
#include "core/misc.h"
#include "render/RE_Geometry.h"

// --- TPhVector ---------------------------------------------------------------------------

TPhVector::TPhVector() { SetValue({0, 0, 0}); }

bool TPhVector::QueryInterface(const TGUID& iid, void** out)
{
    // The cast matters: with two base classes the IPhVector part can lie at another address than
    // the object, and a void pointer cannot correct that later.
    if (iid == IID_IPhVector) {
        *out = static_cast<IPhVector*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void TPhVector::SetValue(const TD3DXVector3& value)
{
    // A copy: callers pass the own fields (Normalize passes Direction_).
    const TD3DXVector3 v = value;
    Direction_ = {0, 0, 0};
    // Saved before being overwritten. Every call shifts the history, even one that sets the same
    // value again. Setting (3, 4, 0) gives length 5 and direction (0.6, 0.8, 0).
    PrevValue_ = Value_;
    PrevLength_ = Length_;
    Value_ = v;
    Length_ = VecLength(v);
    if (std::fabs(Length_) > PH_ZERO_LENGTH) VecScale(v, Direction_, 1.0f / Length_);
}

void TPhVector::GetNegated(TD3DXVector3& out) const { out = {-Value_.x, -Value_.y, -Value_.z}; }

void TPhVector::SetDirection(const TD3DXVector3& v)
{
    // The normalise divides by this same length.
    const float length = VecLength(v);
    // Too short a v has no usable direction; returning here leaves the value and its history
    // untouched.
    if (std::fabs(length) <= PH_ZERO_LENGTH) return;
    TD3DXVector3 d;
    Vec3Divide(v, d, length);
    // Uses the length from before the change: (0, 0, 5) pointed along (0, 2, 0) becomes (0, 5, 0).
    VecScale(d, d, Length_);
    SetValue(d);
}

void TPhVector::SetValueFrom(const IPhVector& v)
{
    TD3DXVector3 o;
    v.GetValue(o);
    SetValue(o);
}

void TPhVector::SetDirectionFrom(const IPhVector& v)
{
    TD3DXVector3 o;
    v.GetValue(o);
    SetDirection(o);
}

void TPhVector::SetLength(float s)
{
    TD3DXVector3 v;
    // Builds on the cached direction: (3, 4, 0) set to length 10 becomes (6, 8, 0). A vector at or
    // below PH_ZERO_LENGTH has a zero direction and becomes zero whatever s is; a negative s
    // reverses the vector.
    VecScale(Direction_, v, s);
    SetValue(v);
}

void TPhVector::Add(const TD3DXVector3& v, TD3DXVector3& r)
{
    GetSum(v, r);
    SetValue(r);
}

void TPhVector::Sub(const TD3DXVector3& v, TD3DXVector3& r)
{
    GetDiff(v, r);
    SetValue(r);
}

void TPhVector::Cross(const TD3DXVector3& v, TD3DXVector3& r)
{
    // This vector is the left operand; swapping the two would flip the sign of the result.
    GetCross(v, r);
    SetValue(r);
}

namespace {
// Returns a copy, so an object may be passed to its own methods: AddFrom with itself doubles it.
TD3DXVector3 ValueOf(const IPhVector& v)
{
    TD3DXVector3 o;
    v.GetValue(o);
    return o;
}
}  // namespace

void TPhVector::AddFrom(const IPhVector& v, TD3DXVector3& r) { Add(ValueOf(v), r); }
void TPhVector::SubFrom(const IPhVector& v, TD3DXVector3& r) { Sub(ValueOf(v), r); }
void TPhVector::CrossFrom(const IPhVector& v, TD3DXVector3& r) { Cross(ValueOf(v), r); }

void TPhVector::Scale(TD3DXVector3& r, float s)
{
    GetScaled(r, s);
    SetValue(r);
}

void TPhVector::Rotate(const TD3DXVector3& axis, TD3DXVector3& r, float angle)
{
    GetRotated(axis, r, angle);
    SetValue(r);
}

void TPhVector::RotateFrom(const IPhVector& axis, TD3DXVector3& r, float angle) { Rotate(ValueOf(axis), r, angle); }

void TPhVector::GetSum(const TD3DXVector3& v, TD3DXVector3& r) const { VecAdd(Value_, v, r); }
void TPhVector::GetDiff(const TD3DXVector3& v, TD3DXVector3& r) const { VecSub(Value_, v, r); }
void TPhVector::GetCross(const TD3DXVector3& v, TD3DXVector3& r) const { VecCross(Value_, v, r); }
float TPhVector::Dot(const TD3DXVector3& v) const { return VecDot(Value_, v); }
void TPhVector::GetSumFrom(const IPhVector& v, TD3DXVector3& r) const { GetSum(ValueOf(v), r); }
void TPhVector::GetDiffFrom(const IPhVector& v, TD3DXVector3& r) const { GetDiff(ValueOf(v), r); }
void TPhVector::GetCrossFrom(const IPhVector& v, TD3DXVector3& r) const { GetCross(ValueOf(v), r); }
float TPhVector::DotFrom(const IPhVector& v) const { return Dot(ValueOf(v)); }
void TPhVector::GetScaled(TD3DXVector3& r, float s) const { VecScale(Value_, r, s); }
float TPhVector::AngleTo(const TD3DXVector3& v) const { return VecAngleBetween(Value_, v); }
float TPhVector::CosAngleTo(const TD3DXVector3& v) const { return VecCosAngle(Value_, v); }

void TPhVector::GetRotated(const TD3DXVector3& axis, TD3DXVector3& r, float angle) const
{
    // The sense is the helper's: a positive angle is a left-hand turn about the axis, as the
    // negated angle in CalcValue shows.
    VecRotateAroundAxis(Value_, axis, r, angle);
}

float TPhVector::AngleToFrom(const IPhVector& v) const { return AngleTo(ValueOf(v)); }
float TPhVector::CosAngleToFrom(const IPhVector& v) const { return CosAngleTo(ValueOf(v)); }

void TPhVector::GetRotatedFrom(const IPhVector& axis, TD3DXVector3& r, float angle) const
{
    GetRotated(ValueOf(axis), r, angle);
}

// A value too short to have a direction becomes exactly zero, not a unit vector. The old length
// stays available as the previous length.
void TPhVector::Normalize() { SetValue(Direction_); }

void TPhVector::Negate()
{
    TD3DXVector3 n;
    GetNegated(n);
    SetValue(n);
}

// --- TInertVector ------------------------------------------------------------------------

void TInertVector::Create(float maxLength, float gain, float fading, float secondAngleDeg, float maxAngleDeg)
{
    // Stops any turn still running. SetParams alone leaves Rotation as it is, so limits can change
    // in the middle of a turn.
    Rotation = {0, 0, 0};
    SetParams(maxLength, gain, fading, secondAngleDeg, maxAngleDeg);
}

void TInertVector::SetParams(std::optional<float> maxLength, std::optional<float> gain, std::optional<float> fading,
                             std::optional<float> secondAngleDeg, std::optional<float> maxAngleDeg)
{
    // Absent and 0 differ: 0 is stored, and for MaxLength it removes the bound.
    if (maxLength) MaxLength = *maxLength;
    if (gain) Gain = *gain;
    if (fading) Fading = *fading;
    if (secondAngleDeg) SecondAngle = DegToRad(*secondAngleDeg);
    if (maxAngleDeg) MaxAngle = DegToRad(*maxAngleDeg);
}

void TInertVector::CalcValue(const TD3DXVector3& current, const TD3DXVector3& target, TD3DXVector3& result, float dt)
{
    const float length = VecLength(current);
    TD3DXVector3 c, t, axis;
    VecNormalizeTo(current, c);
    VecNormalizeTo(target, t);
    // Gives the axis that turns current toward target. Its length is normalised away below, so k
    // alone sets the strength.
    VecCross(c, t, axis);
    const float theta = VecAngleBetween(c, t);
    // A deviation of 60 degrees under the limit gives k = 0.5; with Gain 2 and dt 0.1 the rate
    // grows by 0.1 radians per second.
    const float k = theta < MaxAngle ? std::sin(theta / 2) : 0.0f;
    // A zero or parallel target leaves the axis zero, so it adds nothing.
    VecNormalize(axis);
    TD3DXVector3 push;
    VecScale(axis, push, k * Gain * dt);
    VecAdd(Rotation, push, Rotation);
    // Shortens the rate to the bound but keeps its axis.
    if (MaxLength != 0 && VecLength(Rotation) > MaxLength) {
        VecNormalize(Rotation);
        VecScale(Rotation, Rotation, MaxLength);
    }
    const float w = VecLength(Rotation);
    // The right-hand turn by w dt is the axis-rotation helper's turn by -w dt.
    VecRotateAroundAxis(c, Rotation, result, -w * dt);
    // A zero result cannot be brought to a length, so it is reported and left zero; the fading
    // below still runs.
    if (VecLength(result) == 0) {
        ReportError("TInertVector.CalcValue : result = 0", "mhl");
    } else {
        VecNormalize(result);
        VecScale(result, result, length);
    }
    // Fades after the turn, so this step used the full rate. Fading 2 with dt 0.1 keeps 0.8 of it;
    // the product must stay below 1 for the rate to keep its sense.
    VecScale(Rotation, Rotation, 1 - Fading * dt);
}

// --- Projections -----------------------------------------------------------------------------

void ProjectOntoHorizontal(const TD3DXVector3& v, TD3DXVector3& out)
{
    // The normal turned to v's side is (0, 0, 1) x -1.
    TD3DXVector3 n{0, 0, 1};
    if (VecDot(n, v) < 0) n = {-0.0f, -0.0f, -1.0f};
    TD3DXVector3 m;
    // Removes the vertical part: (3, 4, 5) leaves (3, 4, 0), which normalises to (0.6, 0.8, 0).
    // The sign of n cancels, since n enters twice, so (3, 4, -5) gives the same.
    VecScale(n, m, VecDot(v, n));
    VecSub(v, m, m);
    VecNormalizeTo(m, out);
}
