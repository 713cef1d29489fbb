#pragma once
// The vector quantities of the flight model.
//
// TPhVector:
// - a value that always carries its length, unit direction, and the value and
//   length before the last change;
// - every change goes through SetValue, so the cache never disagrees.
// TInertVector:
// - a direction that turns toward a target with rotational inertia: the
//   rotation builds up with the deviation, saturates and fades.
#include <cmath>
#include <limits>
#include <optional>

#include "core/eClasses.h"
#include "render/RE_Geometry.h"
#include "render/RE_Math.h"
#include "render/RE_PhVector.h"

// Lengths at or below this count as zero: the direction is then (0, 0, 0).
inline constexpr float PH_ZERO_LENGTH = 1e-4f;

class TPhVector : public TEngineObject, public IPhVector {
public:
    TPhVector();
    const char* ClassName() const override { return "TPhVector"; }
    bool QueryInterface(const TGUID& iid, void** out) override;

    void GetDirection(TD3DXVector3& out) const override { out = Direction_; }
    float GetLength() const override { return Length_; }
    float GetPrevLength() const override { return PrevLength_; }
    void GetValue(TD3DXVector3& out) const override { out = Value_; }
    void GetNegated(TD3DXVector3& out) const override;
    void GetPrevValue(TD3DXVector3& out) const override { out = PrevValue_; }
    void SetValue(const TD3DXVector3& v) override;
    void SetDirection(const TD3DXVector3& v) override;
    void SetValueFrom(const IPhVector& v) override;
    void SetDirectionFrom(const IPhVector& v) override;
    void SetLength(float s) override;
    void Add(const TD3DXVector3& v, TD3DXVector3& r) override;
    void Sub(const TD3DXVector3& v, TD3DXVector3& r) override;
    void Cross(const TD3DXVector3& v, TD3DXVector3& r) override;
    void AddFrom(const IPhVector& v, TD3DXVector3& r) override;
    void SubFrom(const IPhVector& v, TD3DXVector3& r) override;
    void CrossFrom(const IPhVector& v, TD3DXVector3& r) override;
    void Scale(TD3DXVector3& r, float s) override;
    void Rotate(const TD3DXVector3& axis, TD3DXVector3& r, float angle) override;
    void RotateFrom(const IPhVector& axis, TD3DXVector3& r, float angle) override;
    void GetSum(const TD3DXVector3& v, TD3DXVector3& r) const override;
    void GetDiff(const TD3DXVector3& v, TD3DXVector3& r) const override;
    void GetCross(const TD3DXVector3& v, TD3DXVector3& r) const override;
    float Dot(const TD3DXVector3& v) const override;
    void GetSumFrom(const IPhVector& v, TD3DXVector3& r) const override;
    void GetDiffFrom(const IPhVector& v, TD3DXVector3& r) const override;
    void GetCrossFrom(const IPhVector& v, TD3DXVector3& r) const override;
    float DotFrom(const IPhVector& v) const override;
    void GetScaled(TD3DXVector3& r, float s) const override;
    float AngleTo(const TD3DXVector3& v) const override;
    float CosAngleTo(const TD3DXVector3& v) const override;
    void GetRotated(const TD3DXVector3& axis, TD3DXVector3& r, float angle) const override;
    float AngleToFrom(const IPhVector& v) const override;
    float CosAngleToFrom(const IPhVector& v) const override;
    void GetRotatedFrom(const IPhVector& axis, TD3DXVector3& r, float angle) const override;
    void Normalize() override;
    void Negate() override;

protected:
    ~TPhVector() override = default;

private:
    TD3DXVector3 PrevValue_;
    TD3DXVector3 Value_;
    TD3DXVector3 Direction_;
    float Length_ = 0;
    float PrevLength_ = 0;
};

// A plain object; angles in radians, rates in radians per second, dt seconds.
class TInertVector {
public:
    TInertVector() = default;
    // Zero rotation, then SetParams with all five values (angles in degrees).
    void Create(float maxLength, float gain, float fading, float secondAngleDeg, float maxAngleDeg);
    // An absent argument keeps its field; angles in degrees (divided by 57.3).
    void SetParams(std::optional<float> maxLength, std::optional<float> gain = std::nullopt,
                   std::optional<float> fading = std::nullopt, std::optional<float> secondAngleDeg = std::nullopt,
                   std::optional<float> maxAngleDeg = std::nullopt);
    float GetFading() const { return Fading; }
    // One step of the turn of current toward target; result keeps the length
    // of current.
    void CalcValue(const TD3DXVector3& current, const TD3DXVector3& target, TD3DXVector3& result, float dt);

    float Gain = 0;       // how strongly the deviation accelerates the rotation
    float MaxLength = 0;  // bound of the rotation rate, radians per second; 0 = none
    float Fading = 0;     // damping of the rotation, per second
    float MaxAngle = 0;   // radians: deviations at or beyond it add nothing
    float SecondAngle = 0;  // radians; kept for the callers, not used here
    TD3DXVector3 Rotation;  // axis x rate, radians per second
};

// AngleOfCosine(c) against an angle limit, the arc cosine taken only where
// c lies near the limit's cosine (c a clamped cosine, -1 .. 1). For a limit
// in 0 .. pi a cosine further than Margin from the limit's (itself within
// a rounding step) lies further than Margin from it in angle, the arc
// cosine's slope being at least 1 there: far beyond the arc cosine's
// rounding, so the answer is the one the arc cosine gives.
class TAngleLimit {
public:
    static constexpr float Margin = 1e-3f;
    // AngleOfCosine(c) > limit; then the angle is in e.
    bool Exceeded(float c, float limit, float& e)
    {
        Follow(limit);
        if (c >= Above_) return false;
        e = AngleOfCosine(c);
        return e > limit;
    }
    // AngleOfCosine(c) < limit; then the angle is in e.
    bool Under(float c, float limit, float& e)
    {
        Follow(limit);
        if (c <= Below_) return false;
        e = AngleOfCosine(c);
        return e < limit;
    }
    // For c the clamped cosine of v and its horizontal part (as
    // ProjectOntoHorizontal gives it): true where Exceeded answers false
    // without reading c, from v alone. That cosine is within 1e-6 of
    // |v.xy| / |v| (no step of it cancels), so one beyond the edge by 1e-5
    // is beyond it in float too; v's squares in double are exact but for a
    // rounding, and v is kept clear of the float's smallest and largest.
    bool LevelWithin(const TD3DXVector3& v, float limit)
    {
        Follow(limit);
        double q, z2;
        const double b = double(Above_) + 1e-5;
        return Parts(v, q, z2) && b < 1 && q * (1 - b * b) > b * b * z2 * (1 + 1e-12);
    }
    // The same for Under.
    bool SteeperThan(const TD3DXVector3& v, float limit)
    {
        Follow(limit);
        double q, z2;
        const double b = double(Below_) - 1e-5;
        return Parts(v, q, z2) && b > 0 && b < 1 && q * (1 - b * b) * (1 + 1e-12) < b * b * z2;
    }

private:
    // |v.xy|^2 and v.z^2, false unless |v|^2 lies in 1e-20 .. 1e30.
    static bool Parts(const TD3DXVector3& v, double& q, double& z2)
    {
        q = double(v.x) * v.x + double(v.y) * v.y;
        z2 = double(v.z) * v.z;
        const double s = q + z2;
        return s >= 1e-20 && s <= 1e30;
    }
    void Follow(float limit)
    {
        if (limit == Limit_) return;
        Limit_ = limit;
        Above_ = std::numeric_limits<float>::infinity();
        Below_ = -Above_;
        // Outside (or NaN) every answer takes the arc cosine.
        if (!(limit >= 0 && limit <= 3.14159f)) return;
        const float c = std::cos(limit);
        Above_ = c + Margin;
        Below_ = c - Margin;
    }
    float Limit_ = std::numeric_limits<float>::quiet_NaN();
    float Above_ = std::numeric_limits<float>::infinity();
    float Below_ = -std::numeric_limits<float>::infinity();
};

// ProjectOntoPlane(v, (1, 0, 0), (0, 1, 0), out), bit for bit: the plane's
// normal, their cross product, is (0, 0, 1), whose length is exactly 1, so
// its normalise gives it back unchanged and neither needs computing.
void ProjectOntoHorizontal(const TD3DXVector3& v, TD3DXVector3& out);
