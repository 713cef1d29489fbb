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
#include <optional>

#include "core/eClasses.h"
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

// ProjectOntoPlane(v, (1, 0, 0), (0, 1, 0), out), bit for bit: the plane's
// normal, their cross product, is (0, 0, 1), whose length is exactly 1, so
// its normalise gives it back unchanged and neither needs computing.
void ProjectOntoHorizontal(const TD3DXVector3& v, TD3DXVector3& out);
