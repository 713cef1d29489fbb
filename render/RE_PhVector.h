#pragma once
// The vector quantity of the flight model as the scene sees it: a value that
// carries its length, unit direction and the value it had before the last
// change. The physics side implements it (TPhVector); render and scene units
// only read it through a flight unit.
#include "core/eClasses.h"
#include "render/RE_Math.h"

inline constexpr TGUID IID_IPhVector = {0xAD9B11F0, 0x32BF, 0x46C2, {0x8C, 0x24, 0x6A, 0xD3, 0x83, 0x1E, 0x76, 0x86}};

// Every change goes through SetValue, so PrevValue and PrevLength take the old
// value and length. The ...From forms read the other vector's value first.
// Turns are by -angle about the axis (right-hand rule), i.e. the point
// transformed by the axis-rotation matrix of (axis, -angle).
class IPhVector {
public:
    virtual void GetDirection(TD3DXVector3& out) const = 0;
    virtual float GetLength() const = 0;
    virtual float GetPrevLength() const = 0;
    virtual void GetValue(TD3DXVector3& out) const = 0;
    virtual void GetNegated(TD3DXVector3& out) const = 0;
    virtual void GetPrevValue(TD3DXVector3& out) const = 0;
    virtual void SetValue(const TD3DXVector3& v) = 0;
    // Keeps the length, takes the direction of v; a zero v changes nothing.
    virtual void SetDirection(const TD3DXVector3& v) = 0;
    virtual void SetValueFrom(const IPhVector& v) = 0;
    virtual void SetDirectionFrom(const IPhVector& v) = 0;
    // Direction x s: a vector with a zero direction stays zero.
    virtual void SetLength(float s) = 0;
    virtual void Add(const TD3DXVector3& v, TD3DXVector3& r) = 0;
    virtual void Sub(const TD3DXVector3& v, TD3DXVector3& r) = 0;
    virtual void Cross(const TD3DXVector3& v, TD3DXVector3& r) = 0;
    virtual void AddFrom(const IPhVector& v, TD3DXVector3& r) = 0;
    virtual void SubFrom(const IPhVector& v, TD3DXVector3& r) = 0;
    virtual void CrossFrom(const IPhVector& v, TD3DXVector3& r) = 0;
    virtual void Scale(TD3DXVector3& r, float s) = 0;
    virtual void Rotate(const TD3DXVector3& axis, TD3DXVector3& r, float angle) = 0;
    virtual void RotateFrom(const IPhVector& axis, TD3DXVector3& r, float angle) = 0;
    // The Get... forms leave the vector unchanged.
    virtual void GetSum(const TD3DXVector3& v, TD3DXVector3& r) const = 0;
    virtual void GetDiff(const TD3DXVector3& v, TD3DXVector3& r) const = 0;
    virtual void GetCross(const TD3DXVector3& v, TD3DXVector3& r) const = 0;
    virtual float Dot(const TD3DXVector3& v) const = 0;
    virtual void GetSumFrom(const IPhVector& v, TD3DXVector3& r) const = 0;
    virtual void GetDiffFrom(const IPhVector& v, TD3DXVector3& r) const = 0;
    virtual void GetCrossFrom(const IPhVector& v, TD3DXVector3& r) const = 0;
    virtual float DotFrom(const IPhVector& v) const = 0;
    virtual void GetScaled(TD3DXVector3& r, float s) const = 0;
    // Radians 0..pi; pi/2 against a zero vector.
    virtual float AngleTo(const TD3DXVector3& v) const = 0;
    // 0 against a zero vector.
    virtual float CosAngleTo(const TD3DXVector3& v) const = 0;
    virtual void GetRotated(const TD3DXVector3& axis, TD3DXVector3& r, float angle) const = 0;
    virtual float AngleToFrom(const IPhVector& v) const = 0;
    virtual float CosAngleToFrom(const IPhVector& v) const = 0;
    virtual void GetRotatedFrom(const IPhVector& axis, TD3DXVector3& r, float angle) const = 0;
    // Length 1, or zero stays zero.
    virtual void Normalize() = 0;
    virtual void Negate() = 0;

protected:
    virtual ~IPhVector() = default;
};
