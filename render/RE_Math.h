#pragma once
// The shared math records and their helpers.
//
// Conventions (everything in the engine depends on them):
// - left-handed coordinates, Z up; row vectors: a point p is transformed as
//   p' = p x M, so the translation of a matrix lies in _41, _42, _43;
// - clip depth runs 0..1 (near plane 0, far plane 1);
// - two matrix products with opposite operand orders: MatrixMultiply(a, b)
//   and D3DXMatrixMultiply give a x b (a applied first), MatrixMultiplyRev(a, b)
//   gives b x a (b applied first). Call the one whose order you wrote for.
// - normalising a zero vector gives the zero vector; a zero length, w or
//   determinant gives zero (or the failure result), never NaN.
//
// The D3DX*-named functions are our own code with the semantics of the D3DX 9
// functions of the same names (left-handed, row vectors, the D3DX quaternion
// product order). Outputs may alias inputs unless a comment says otherwise.
#include <cmath>
#include <cstdint>

#include "core/ObjStreamSaver.h"

// --- Records ------------------------------------------------------------------

// Position, direction, velocity or scale, depending on the field.
struct TD3DXVector3 {
    float x = 0, y = 0, z = 0;
};

// A homogeneous point (x, y, z, w), as D3DXVec4Transform gives it.
struct TD3DXVector4 {
    float x = 0, y = 0, z = 0, w = 0;
};

// Row-major 4 x 4; _41.._43 is the translation; an affine matrix has
// _14 = _24 = _34 = 0 and _44 = 1.
struct TD3DXMatrix {
    float _11 = 0, _12 = 0, _13 = 0, _14 = 0;
    float _21 = 0, _22 = 0, _23 = 0, _24 = 0;
    float _31 = 0, _32 = 0, _33 = 0, _34 = 0;
    float _41 = 0, _42 = 0, _43 = 0, _44 = 0;
};

// Rotation (x, y, z) = axis x sin(angle / 2), w = cos(angle / 2).
struct TD3DXQuaternion {
    float x = 0, y = 0, z = 0, w = 0;
};

// Colour components, nominally 0..1.
struct TD3DXColor {
    float r = 0, g = 0, b = 0, a = 0;
};

// A packed colour word: A << 24 | R << 16 | G << 8 | B.
using TD3DColor = uint32_t;

// The viewport of D3DXVec3Project: a pixel rectangle and its depth range.
struct TD3DViewport9 {
    uint32_t X = 0, Y = 0, Width = 0, Height = 0;
    float MinZ = 0, MaxZ = 1;
};

static_assert(sizeof(TD3DXVector3) == 12 && sizeof(TD3DXVector4) == 16);
static_assert(sizeof(TD3DXMatrix) == 64 && sizeof(TD3DXQuaternion) == 16 && sizeof(TD3DXColor) == 16);

inline constexpr TD3DXMatrix IdentityMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
inline constexpr TD3DXMatrix ZeroMatrix = {};

// --- Colours (D3DX rules) -------------------------------------------------------

// Each component: > 1 gives 255, < 0 (or NaN) gives 0, else trunc(c x 255 + 0.5).
TD3DColor ColorToD3DColor(const TD3DXColor& c);
// Each byte / 255.
TD3DXColor D3DColorToColor(TD3DColor c);

// --- Own vector helpers -----------------------------------------------------------

// Defined here: physics calls these once per ship and step, and a call each
// cost more than the arithmetic.
inline TD3DXVector3 MakeVector3(float x, float y, float z) { return {x, y, z}; }
inline void Vec3Add(const TD3DXVector3& a, const TD3DXVector3& b, TD3DXVector3& out)
{
    out = {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline void Vec3Subtract(const TD3DXVector3& a, const TD3DXVector3& b, TD3DXVector3& out)
{
    out = {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline void Vec3Scale(const TD3DXVector3& v, TD3DXVector3& out, float s) { out = {v.x * s, v.y * s, v.z * s}; }
// v / s; a zero s gives the zero vector.
inline void Vec3Divide(const TD3DXVector3& v, TD3DXVector3& out, float s)
{
    // A zero divisor would give NaN or infinities that spread through every
    // later product; zero is what the normalise of a zero vector gives too.
    if (s == 0) {
        out = {};
        return;
    }
    out = {v.x / s, v.y / s, v.z / s};
}
// Summed in double, then rounded once to float.
inline float Vec3Length(const TD3DXVector3& v)
{
    return static_cast<float>(std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z));
}
// v / |v|; the zero vector stays zero.
inline void Vec3Normalize(const TD3DXVector3& v, TD3DXVector3& out) { Vec3Divide(v, out, Vec3Length(v)); }
inline float Vec3Dot(const TD3DXVector3& a, const TD3DXVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline void Vec3Cross(const TD3DXVector3& a, const TD3DXVector3& b, TD3DXVector3& out)
{
    out = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// --- Own matrix helpers -----------------------------------------------------------

// out = b x a: a point is moved by b first, then by a.
void MatrixMultiplyRev(const TD3DXMatrix& a, const TD3DXMatrix& b, TD3DXMatrix& out);
// out = a x b (the D3DX order): a point is moved by a first, then by b.
void MatrixMultiply(const TD3DXMatrix& a, const TD3DXMatrix& b, TD3DXMatrix& out);
// The same as MatrixMultiply; out may be a or b.
void MatrixMultiplySafe(const TD3DXMatrix& a, const TD3DXMatrix& b, TD3DXMatrix& out);
// m: 12 floats, three rows of four, translation in the fourth column
// (column-vector form): out.x = m0 x + m1 y + m2 z + m3, and so on.
void Vec3TransformByMatrix34(const TD3DXVector3& v, const float* m, TD3DXVector3& out);
// Inverse of an affine matrix. E_INVALIDARG, out untouched, when m is not
// affine (tolerance 0.001) or its 3 x 3 part is singular; else S_OK.
int32_t MatrixInverseAffine(TD3DXMatrix& out, const TD3DXMatrix& m);
void MatrixRotationX(TD3DXMatrix& out, float angle);
void MatrixRotationY(TD3DXMatrix& out, float angle);
void MatrixRotationZ(TD3DXMatrix& out, float angle);
// Rotations about X and Z by -angle.
void MatrixRotationXNeg(TD3DXMatrix& out, float angle);
void MatrixRotationZNeg(TD3DXMatrix& out, float angle);
// Projection; fovY in radians; _11 = cot(fovY / 2) x k (callers pass the
// aspect ratio in k, with the sign they want); depth 0..1.
void MatrixPerspectiveFov(TD3DXMatrix& out, float fovY, float k, float zNear, float zFar);
// Left-handed view matrix from eye to at, turned about the view axis by roll
// (radians).
void MatrixLookAtRoll(const TD3DXVector3& eye, const TD3DXVector3& at, const TD3DXVector3& up, float roll,
                      TD3DXMatrix& out);
// The angle in 0 .. 2 pi with that sine and cosine.
float AngleFromSinCos(float sine, float cosine);

// --- Functions with the D3DX 9 semantics --------------------------------------------

// a x b.
TD3DXMatrix& D3DXMatrixMultiply(TD3DXMatrix& out, const TD3DXMatrix& a, const TD3DXMatrix& b);
// False, out untouched, when the determinant is 0; the determinant goes to
// *determinant when it is given.
bool D3DXMatrixInverse(TD3DXMatrix& out, float* determinant, const TD3DXMatrix& m);
TD3DXMatrix& D3DXMatrixTranspose(TD3DXMatrix& out, const TD3DXMatrix& m);
TD3DXMatrix& D3DXMatrixLookAtLH(TD3DXMatrix& out, const TD3DXVector3& eye, const TD3DXVector3& at,
                                const TD3DXVector3& up);
// _11 = cot(fovY / 2) / aspect; depth 0..1.
TD3DXMatrix& D3DXMatrixPerspectiveFovLH(TD3DXMatrix& out, float fovY, float aspect, float zNear, float zFar);
TD3DXMatrix& D3DXMatrixRotationX(TD3DXMatrix& out, float angle);
TD3DXMatrix& D3DXMatrixRotationY(TD3DXMatrix& out, float angle);
TD3DXMatrix& D3DXMatrixRotationZ(TD3DXMatrix& out, float angle);
// About the normalised axis; a zero axis scales the 3 x 3 part by cos angle.
TD3DXMatrix& D3DXMatrixRotationAxis(TD3DXMatrix& out, const TD3DXVector3& axis, float angle);
inline TD3DXVector3& D3DXVec3Normalize(TD3DXVector3& out, const TD3DXVector3& v)
{
    Vec3Normalize(v, out);
    return out;
}
// (v, 1) x m divided by w; a w of 0 gives the zero vector.
TD3DXVector3& D3DXVec3TransformCoord(TD3DXVector3& out, const TD3DXVector3& v, const TD3DXMatrix& m);
// (v, 1) x m without division, for n vectors; strides in bytes.
void D3DXVec3TransformArray(TD3DXVector4* out, uint32_t outStride, const TD3DXVector3* v, uint32_t vStride,
                            const TD3DXMatrix& m, uint32_t n);
// D3DXVec3TransformCoord for n vectors; strides in bytes; out may be v.
void D3DXVec3TransformCoordArray(TD3DXVector3* out, uint32_t outStride, const TD3DXVector3* v,
                                 uint32_t vStride, const TD3DXMatrix& m, uint32_t n);
TD3DXVector4& D3DXVec4Transform(TD3DXVector4& out, const TD3DXVector4& v, const TD3DXMatrix& m);
// v through world, view and projection (a missing one is the identity) into
// viewport pixels and depth.
TD3DXVector3& D3DXVec3Project(TD3DXVector3& out, const TD3DXVector3& v, const TD3DViewport9& viewport,
                              const TD3DXMatrix* projection, const TD3DXMatrix* view, const TD3DXMatrix* world);
// Hermite curve from v1 (tangent t1) to v2 (tangent t2) at s in 0..1.
TD3DXVector3& D3DXVec3Hermite(TD3DXVector3& out, const TD3DXVector3& v1, const TD3DXVector3& t1,
                              const TD3DXVector3& v2, const TD3DXVector3& t2, float s);
// About the normalised axis; a zero axis gives (0, 0, 0, cos(angle / 2)).
TD3DXQuaternion& D3DXQuaternionRotationAxis(TD3DXQuaternion& out, const TD3DXVector3& axis, float angle);
// Unit length; the zero quaternion stays zero.
TD3DXQuaternion& D3DXQuaternionNormalize(TD3DXQuaternion& out, const TD3DXQuaternion& q);
// The rotation q1 followed by q2 (the Hamilton product q2 q1).
TD3DXQuaternion& D3DXQuaternionMultiply(TD3DXQuaternion& out, const TD3DXQuaternion& q1,
                                        const TD3DXQuaternion& q2);
// Conjugate over the squared length; the zero quaternion stays zero.
TD3DXQuaternion& D3DXQuaternionInverse(TD3DXQuaternion& out, const TD3DXQuaternion& q);
// Spherical interpolation along the shorter arc; t = 0 gives q1.
TD3DXQuaternion& D3DXQuaternionSlerp(TD3DXQuaternion& out, const TD3DXQuaternion& q1, const TD3DXQuaternion& q2,
                                     float t);

// --- Objects ------------------------------------------------------------------------

// A matrix that saves and loads itself (its 16 floats as one raw block).
// - forwards axis, position, scale and basis work to the geometry helpers;
// - touches nothing but its matrix.
class MatrixClass : public TSaveDataClass {
public:
    // Identity.
    MatrixClass();
    explicit MatrixClass(const TD3DXMatrix& m);
    const char* ClassName() const override { return "MatrixClass"; }

    void SetMatrix(const TD3DXMatrix& m) { Matrix = m; }
    void GetMatrix(TD3DXMatrix& out) const { out = Matrix; }
    void GetPosition(TD3DXVector3& out) const;
    void SetPosition(const TD3DXVector3& v);
    // Columns of the 3 x 3 part made unit length.
    void Normalize();
    // Lengths of the three columns.
    void GetScale(TD3DXVector3& out) const;
    // Rows direction, side, up; false when a substitute up vector was needed.
    bool GetBasisForDirection(const TD3DXVector3& direction, const TD3DXVector3& up);
    // Rows 1..3; a null output or input is skipped.
    void GetAxes(TD3DXVector3* x, TD3DXVector3* y, TD3DXVector3* z) const;
    void SetAxes(const TD3DXVector3* x, const TD3DXVector3* y, const TD3DXVector3* z);

    TD3DXMatrix Matrix = IdentityMatrix;

protected:
    ~MatrixClass() override = default;
};

// The plane of points p with dot(n, p) + d = 0.
class PlaneClass {
public:
    // n = normal made unit length, d = -dot(n, point).
    void SetFromPointNormal(const TD3DXVector3& point, const TD3DXVector3& normal);
    // Strictly in front: a point on the plane is not.
    bool IsInFront(const TD3DXVector3& p) const;

    TD3DXVector3 n;
    float d = 0;
};

// The four side planes of a view pyramid (no near or far plane).
class FrustumClass {
public:
    enum : int { PlaneTop = 0, PlaneBottom = 1, PlaneLeft = 2, PlaneRight = 3 };

    // fovDegrees is the vertical field of view; the side planes are widened
    // by 4:3.
    void Build(const TD3DXVector3& eye, const TD3DXVector3& direction, float fovDegrees, const TD3DXVector3& up);
    // In front of every plane, tested top, bottom, left, right.
    bool ContainsPoint(const TD3DXVector3& p) const;

    PlaneClass Planes[4];
};
