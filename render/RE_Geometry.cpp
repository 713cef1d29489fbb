/*
 * Does the vector, matrix, intersection, projection and angle arithmetic for objects and cameras,
 * and measures groups of render units. Small helpers at the top return their results by value, and
 * the larger operations are built from them and from each other: the sphere tests start from
 * ClosestPointOnLine, the screen area of a box goes through BoxToTriangles and WorldToScreen, and
 * the azimuth goes through ProjectOntoPlane. No results are kept between calls; the two random
 * functions draw from the rtl generator, so calling them advances its sequence. Degenerate input
 * is mostly answered with a fixed substitute or false, while a zero vector in CalcSphericAngles
 * and a group without units go to ReportError.
 */
#include "render/RE_Geometry.h"

#include <cmath>

#include "core/Errors.h"
#include "render/RE_BaseRenderUnit.h"
#include "platform/rtl.h"

namespace {

constexpr float Pi = 3.14159265358979f;
constexpr float TwoPi = 2 * Pi;

// These helpers return copies, so a caller may assign the result to one of the operands, as in acc
// = Add(acc, ...).
TD3DXVector3 Sub(const TD3DXVector3& a, const TD3DXVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TD3DXVector3 Add(const TD3DXVector3& a, const TD3DXVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TD3DXVector3 Mul(const TD3DXVector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
TD3DXVector3 Cross(const TD3DXVector3& a, const TD3DXVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector stays zero here instead of turning into NaN; VecToAngles, ProjectOntoPlane and
// IntersectSegmentTriangle rely on that for their degenerate cases.
TD3DXVector3 Unit(const TD3DXVector3& v)
{
    TD3DXVector3 o;
    D3DXVec3Normalize(o, v);
    return o;
}
float Dot(const TD3DXVector3& a, const TD3DXVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float SqLen(const TD3DXVector3& v) { return Dot(v, v); }

// Cosines a rounding step beyond -1 .. 1 are taken as their sign, so the
// arc cosine never gives NaN.
float AcosClamped(float c) { return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c))); }

}  // namespace

// --- Vector arithmetic ------------------------------------------------------------------

void VecAddScaledDiff(const TD3DXVector3& a, const TD3DXVector3& b, TD3DXVector3& acc, float s)
{
    acc = Add(acc, Mul(Sub(a, b), s));
}

void VecLerp(const TD3DXVector3& a, const TD3DXVector3& b, TD3DXVector3& out, float t)
{
    out = Add(a, Mul(Sub(b, a), t));
}

float VecCosAngle(const TD3DXVector3& a, const TD3DXVector3& b)
{
    // Multiplying the squared lengths first needs one square root instead of two. The quotient is
    // not clamped and rounding can carry it slightly past 1, so callers that need an angle clamp
    // it before the arc cosine.
    const float p = SqLen(a) * SqLen(b);
    if (p == 0) return 0;
    return Dot(a, b) / std::sqrt(p);
}

float ClampedCosAngle(const TD3DXVector3& a, const TD3DXVector3& b)
{
    return std::fmax(-1.0f, std::fmin(1.0f, VecCosAngle(a, b)));
}

float VecAngleBetween(const TD3DXVector3& a, const TD3DXVector3& b) { return AngleOfCosine(ClampedCosAngle(a, b)); }

TVector3d MakeVectorD(double x, double y, double z) { return {x, y, z}; }
void VecAddD(const TVector3d& a, const TVector3d& b, TVector3d& out) { out = {a.x + b.x, a.y + b.y, a.z + b.z}; }

double VecLengthD(const TVector3d& v)
{
    const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l < 1e-7 ? 0 : l;
}

void VecToVecD(const TD3DXVector3& v, TVector3d& out) { out = {v.x, v.y, v.z}; }

TD3DXQuaternion MakeVector4(double x, double y, double z, double w)
{
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), static_cast<float>(w)};
}

// --- Transforms ---------------------------------------------------------------------------

void VecTransform(TD3DXVector3& out, const TD3DXVector3& v, const TD3DXMatrix& m)
{
    // The fourth component of 1 makes the translation row count. The result is collected in r
    // before out is written, which is what lets VecTransformInPlace pass the same vector as input
    // and output.
    TD3DXVector4 r;
    D3DXVec4Transform(r, {v.x, v.y, v.z, 1}, m);
    out = {r.x, r.y, r.z};
}

void VecTransformInPlace(TD3DXVector3& v, const TD3DXMatrix& m) { VecTransform(v, v, m); }

void VecTransformAndOffset(const TD3DXVector3& a, const TD3DXVector3& b, const TD3DXMatrix& m, TD3DXVector3& out)
{
    TD3DXVector3 t;
    VecTransform(t, a, m);
    out = Add(t, b);
}

void VecInverseTransformCoord(const TD3DXVector3& v, const TD3DXMatrix& m, TD3DXVector3& out)
{
    // A singular matrix leaves inv at zero, so the result is the zero vector
    // rather than whatever the stack held.
    TD3DXMatrix inv = ZeroMatrix;
    D3DXMatrixInverse(inv, nullptr, m);
    D3DXVec3TransformCoord(out, v, inv);
}

void VecRotateAroundAxis(const TD3DXVector3& v, const TD3DXVector3& axis, TD3DXVector3& out, float angle)
{
    TD3DXMatrix r;
    // The negated angle sets the direction of the turn: (1, 0, 0) about (0, 0, 1) by pi/2 becomes
    // (0, -1, 0). VecRotateByQuaternion turns the same way, so changing the sign here would make
    // the two disagree.
    D3DXMatrixRotationAxis(r, axis, -angle);
    D3DXVec3TransformCoord(out, v, r);
}

void VecRotateByQuaternion(const TD3DXQuaternion& q, const TD3DXVector3& v, TD3DXVector3& out)
{
    TD3DXQuaternion t, inv;
    // The D3DX product applies its first factor first, so the two products together form
    // inverse(q) * v * q. Swapping the factors would reverse the turn. Using the true inverse also
    // cancels the length of q, so q need not be normalised.
    D3DXQuaternionMultiply(t, q, {v.x, v.y, v.z, 0});
    D3DXQuaternionInverse(inv, q);
    D3DXQuaternionMultiply(t, t, inv);
    out = {t.x, t.y, t.z};
}

void QuaternionFromVectors(const TD3DXVector3& a, const TD3DXVector3& b, TD3DXQuaternion& out)
{
    // The order b x a matches the reversed turn of VecRotateByQuaternion. For a = (1, 0, 0) and b
    // = (0, 1, 0) the axis is (0, 0, -1) and the angle pi/2, which takes a to b; a x b would take
    // it to (0, -1, 0).
    TD3DXVector3 axis = Cross(b, a);
    const float angle = AcosClamped(VecCosAngle(a, b));
    // Opposite vectors have no cross product: without an axis the turn by pi
    // would come out as no turn at all (a point looking along -X showing +X).
    // Any axis perpendicular to a serves; take a's cross with the world axis
    // it is least aligned to.
    if (SqLen(axis) < 1e-12f * SqLen(a) * SqLen(b) && angle > Pi / 2) {
        // Picking the smallest component keeps the cross product well away from zero. For a = (-1,
        // 0, 0) the y and z components tie at 0, so (0, 1, 0) is taken and the axis becomes (0, 0,
        // -1).
        const TD3DXVector3 other = std::fabs(a.x) <= std::fabs(a.y) && std::fabs(a.x) <= std::fabs(a.z)
                                       ? TD3DXVector3{1, 0, 0}
                                       : (std::fabs(a.y) <= std::fabs(a.z) ? TD3DXVector3{0, 1, 0}
                                                                            : TD3DXVector3{0, 0, 1});
        axis = Cross(a, other);
    }
    TD3DXQuaternion q;
    // Without an axis only w = cos(angle / 2) is left, and the normalise below makes it 1, which
    // is no turn. This covers equal directions and also a zero a or b, where the cosine 0 gives an
    // angle of pi/2.
    D3DXQuaternionRotationAxis(q, axis, angle);
    D3DXQuaternionNormalize(out, q);
}

void VecToAngles(const TD3DXVector3& v, float* yaw, float* pitch)
{
    if (yaw) {
        // The arc cosine of x covers only 0 .. pi, so the sign of z chooses the half circle: (0,
        // 0, -1) gives pi/2 and then 2 pi - pi/2, about 4.71. A vertical or zero v projects to
        // zero and yields a yaw of pi/2.
        const TD3DXVector3 p = Unit({v.x, 0, v.z});
        const float a = AcosClamped(p.x);
        *yaw = p.z >= 0 ? a : TwoPi - a;
    }
    if (pitch) *pitch = std::asin(std::fmax(-1.0f, std::fmin(1.0f, Unit(v).y)));
}

// --- Matrix helpers ------------------------------------------------------------------------

void MatrixNormalizeAxes(TD3DXMatrix& m)
{
    // Works on columns because, with row vectors, a scale applied after a rotation multiplies the
    // columns. The rows, which MatrixSetAxes writes, are not necessarily unit length afterwards.
    auto column = [](float& a, float& b, float& c) {
        TD3DXVector3 v = Unit({a, b, c});
        a = v.x;
        b = v.y;
        c = v.z;
    };
    column(m._11, m._21, m._31);
    column(m._12, m._22, m._32);
    column(m._13, m._23, m._33);
}

void MatrixGetScale(const TD3DXMatrix& m, TD3DXVector3& out)
{
    // Lengths are never negative, so a mirrored axis comes back with a positive scale.
    out = {Vec3Length({m._11, m._21, m._31}), Vec3Length({m._12, m._22, m._32}), Vec3Length({m._13, m._23, m._33})};
}

void MatrixScaleAxes(TD3DXMatrix& m, const TD3DXVector3& s)
{
    m._11 *= s.x;
    m._21 *= s.x;
    m._31 *= s.x;
    m._12 *= s.y;
    m._22 *= s.y;
    m._32 *= s.y;
    m._13 *= s.z;
    m._23 *= s.z;
    m._33 *= s.z;
}

void MatrixTranslate(TD3DXMatrix& m, const TD3DXVector3& v)
{
    // Adds to the fourth row directly, so v is taken in the space the matrix maps into and is not
    // turned by the matrix's own rotation.
    m._41 += v.x;
    m._42 += v.y;
    m._43 += v.z;
}

void MatrixClearTranslation(TD3DXMatrix& m) { m._41 = m._42 = m._43 = 0; }
void MatrixGetTranslation(const TD3DXMatrix& m, TD3DXVector3& out) { out = {m._41, m._42, m._43}; }

void MatrixSetTranslation(TD3DXMatrix& m, const TD3DXVector3& v)
{
    m._41 = v.x;
    m._42 = v.y;
    m._43 = v.z;
}

void MatrixGetAxes(const TD3DXMatrix& m, TD3DXVector3* x, TD3DXVector3* y, TD3DXVector3* z)
{
    if (x) *x = {m._11, m._12, m._13};
    if (y) *y = {m._21, m._22, m._23};
    if (z) *z = {m._31, m._32, m._33};
}

void MatrixSetAxes(TD3DXMatrix& m, const TD3DXVector3* x, const TD3DXVector3* y, const TD3DXVector3* z)
{
    // Copies first: an input may be read from m itself.
    const TD3DXVector3 cx = x ? *x : TD3DXVector3{}, cy = y ? *y : TD3DXVector3{}, cz = z ? *z : TD3DXVector3{};
    if (x) {
        m._11 = cx.x;
        m._12 = cx.y;
        m._13 = cx.z;
    }
    if (y) {
        m._21 = cy.x;
        m._22 = cy.y;
        m._23 = cy.z;
    }
    if (z) {
        m._31 = cz.x;
        m._32 = cz.y;
        m._33 = cz.z;
    }
}

void MatrixLookAtRotation(const TD3DXVector3& eye, const TD3DXVector3& target, const TD3DXVector3& up,
                          TD3DXMatrix& out)
{
    // A view matrix maps the world into the camera's frame, so its inverse is the object's
    // orientation. The translation is cleared before inverting, which leaves none in the result.
    TD3DXMatrix view;
    D3DXMatrixLookAtLH(view, eye, target, up);
    MatrixClearTranslation(view);
    // Preset for the case where the inverse cannot be made, for example when eye equals target:
    // out then holds the view rotation itself rather than stale contents.
    out = view;
    D3DXMatrixInverse(out, nullptr, view);
}

namespace {
// One attempt with a unit direction d: false when up is parallel to it. An
// up whose normalise gives it back (a world axis) is taken as it is.
template <bool UpIsUnit>
bool BasisFromUnitDir(const TD3DXVector3& d, const TD3DXVector3& up, TD3DXMatrix& out)
{
    const TD3DXVector3 u = UpIsUnit ? up : Unit(up);
    TD3DXVector3 s = Cross(u, d);
    // The length tested is the one the normalise divides by.
    const float length = Vec3Length(s);
    // Leaves before out is touched, so the caller can try another up vector. A zero up ends here
    // as well.
    if (length == 0) return false;
    Vec3Divide(s, s, length);
    // The given up need not be perpendicular to d, so it is rebuilt from d and s. For d = (1, 0,
    // 0) and up = (0, 0, 1), s is (0, 1, 0) and u2 is (0, 0, 1), which gives the identity rows.
    const TD3DXVector3 u2 = Unit(Cross(d, s));
    MatrixSetAxes(out, &d, &s, &u2);
    return true;
}

template <bool UpIsUnit>
bool BasisForDirVect(const TD3DXVector3& direction, const TD3DXVector3& up, TD3DXMatrix& out)
{
    const float length = Vec3Length(direction);
    TD3DXVector3 d{1, 0, 0};
    if (length != 0) Vec3Divide(direction, d, length);
    if (BasisFromUnitDir<UpIsUnit>(d, up, out)) return true;
    // The substitutes are tried one after another here; retrying through the
    // whole operation would recurse for ever when the direction is (0, 1, 0).
    static const TD3DXVector3 substitutes[] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    // A unit direction can be parallel to at most one of these, so the second succeeds if the
    // first fails. For direction and up both (0, 0, 1), the first substitute (0, 1, 0) gives the
    // side (1, 0, 0) and the up (0, 1, 0), and the result is false.
    for (const TD3DXVector3& sub : substitutes)
        if (BasisFromUnitDir<false>(d, sub, out)) return false;
    ReportError("function MatrixGetBasisForDirVect(_vDir,_vUp:D3DVECTOR;_outMatrix:PD3DMATRIX):boolean;", "mhl");
    return false;
}
}  // namespace

bool MatrixGetBasisForDirVect(const TD3DXVector3& direction, const TD3DXVector3& up, TD3DXMatrix& out)
{
    return BasisForDirVect<false>(direction, up, out);
}

bool MatrixGetBasisForDirZUp(const TD3DXVector3& direction, TD3DXMatrix& out)
{
    static const TD3DXVector3 up{0, 0, 1};
    return BasisForDirVect<true>(direction, up, out);
}

// --- Tests and constructions ------------------------------------------------------------------

bool PointInSphere(const TD3DXVector3& p, const TD3DXVector3& c, float r) { return SqLen(Sub(p, c)) < r * r; }

bool SpheresIntersect(const TD3DXVector3& c1, const TD3DXVector3& c2, float r1, float r2)
{
    // The comparison is strict, so spheres that only touch do not intersect: radii 2 and 3 with
    // centres 5 apart give false.
    return Vec3Length(Sub(c1, c2)) < r1 + r2;
}

void ClosestPointOnLine(const TD3DXVector3& a, const TD3DXVector3& b, const TD3DXVector3& p, float& t,
                        TD3DXVector3& out)
{
    const TD3DXVector3 d = Sub(b, a);
    const float len = Vec3Length(d);
    if (len == 0) {
        out = b;
        t = 0.5f;
        return;
    }
    const TD3DXVector3 u = Mul(d, 1 / len);
    // c is the signed distance along the line from a, and t the same as a fraction of |b - a|. For
    // a = (0, 0, 0), b = (4, 0, 0) and p = (1, 3, 0), c is 1, t is 0.25 and the point is (1, 0,
    // 0).
    const float c = Dot(u, Sub(p, a));
    t = c / len;
    out = Add(a, Mul(u, c));
}

bool IntersectSegmentSphere(const TD3DXVector3& a, const TD3DXVector3& b, const TD3DXVector3& centre, float radius,
                            float* fraction, TD3DXVector3& hit, bool* inside)
{
    const float len = Vec3Length(Sub(b, a));
    if (len <= 1e-6f) return false;
    // w points from b back towards a, so stepping along it from the nearest point reaches the
    // entry on a's side; the opposite sign would give the exit point.
    const TD3DXVector3 w = Mul(Sub(a, b), 1 / len);
    float t;
    TD3DXVector3 k;
    ClosestPointOnLine(a, b, centre, t, k);
    hit = k;
    if (fraction) *fraction = t;
    if (inside) *inside = PointInSphere(a, centre, radius) || PointInSphere(b, centre, radius);
    // Half the chord is sqrt(radius^2 - e^2). For a = (0, 0, 0), b = (10, 0, 0), centre (6, 3, 0)
    // and radius 5, the nearest point is (6, 0, 0), e is 3 and half the chord 4, so hit is (2, 0,
    // 0) and fraction changes from 0.6 to 0.2. A line that just touches passes with half a chord
    // of 0.
    const float e = Vec3Length(Sub(k, centre));
    if (radius < e) return false;
    // Deliberately the line: the entry point may lie beyond either end.
    hit = Add(k, Mul(w, std::sqrt(radius * radius - e * e)));
    // This is a length, so it is positive even when the entry point lies behind a.
    if (fraction) *fraction = Vec3Length(Sub(hit, a)) / len;
    return true;
}

bool SegmentHitsSphere(const TD3DXVector3& a, const TD3DXVector3& b, const TD3DXVector3& centre, float radius)
{
    float t;
    TD3DXVector3 k;
    // When a equals b the call returns the point b with t = 0.5, so the range check passes and the
    // test becomes whether b lies in the sphere.
    ClosestPointOnLine(a, b, centre, t, k);
    return t >= 0 && t <= 1 && SqLen(Sub(k, centre)) <= radius * radius;
}

bool IntersectSegmentTriangle(const TD3DXVector3& p, const TD3DXVector3& q, const TD3DXVector3& w0,
                              const TD3DXVector3& w1, const TD3DXVector3& w2, TD3DXVector3& hit)
{
    const TD3DXVector3 n = Unit(Cross(Sub(w1, w0), Sub(w2, w0)));
    const float planeD = -Dot(w0, n);
    // den is how far the segment moves along the normal. A nearly parallel segment and a triangle
    // without area, whose normal is zero, both stop at the next check, before the division.
    const float den = Dot(n, Sub(p, q));
    if (std::fabs(den) <= 1e-5f) return false;
    // The signed distance of p from the plane over den, so 0 is p and 1 is q. For p = (0, 0, 1), q
    // = (0, 0, -1) and a triangle in z = 0, t is 1 / 2. The limits below allow a little rounding
    // beyond both ends.
    const float t = (Dot(n, p) + planeD) / den;
    if (t < -1e-6f || t > 1.00001f) return false;
    const TD3DXVector3 h = Add(p, Mul(Sub(q, p), t));
    // From the middle of an equilateral triangle each pair of these directions is about 2.094
    // apart, adding up to 6.283; from a point outside the sum falls short of that.
    const TD3DXVector3 u0 = Unit(Sub(w0, h)), u1 = Unit(Sub(w1, h)), u2 = Unit(Sub(w2, h));
    // Inside the triangle the angles the edges subtend at h add up to a full turn.
    const float sum = AcosClamped(VecCosAngle(u0, u1)) + AcosClamped(VecCosAngle(u1, u2)) +
                      AcosClamped(VecCosAngle(u2, u0));
    if (std::fabs(sum - TwoPi) > 0.001f) return false;
    hit = h;
    return true;
}

float PointPlaneDistance(const TD3DXVector3& p, const TD3DXVector3& planePoint, const TD3DXVector3& normal)
{
    return Dot(p, normal) - Dot(planePoint, normal);
}

void ProjectOntoPlane(const TD3DXVector3& v, const TD3DXVector3& a, const TD3DXVector3& b, TD3DXVector3& out)
{
    TD3DXVector3 n = Cross(a, b);
    if (SqLen(n) == 0) {
        out = v;
        return;
    }
    if (Dot(n, v) < 0) n = Mul(n, -1);
    n = Unit(n);
    // Removing the part along n leaves the part in the plane: (3, 4, 5) on the x-y plane becomes
    // (3, 4, 0) and then (0.6, 0.8, 0). A v perpendicular to the plane gives the zero vector.
    out = Unit(Sub(v, Mul(n, Dot(v, n))));
}

void TriangleBoundingSphere(float& radius, TD3DXVector3& centre, const TD3DXVector3& a, const TD3DXVector3& b,
                            const TD3DXVector3& c)
{
    // The centre is the mean of the corners, so the sphere contains the triangle but need not be
    // the smallest that does. For (0, 0, 0), (3, 0, 0), (0, 3, 0) the centre is (1, 1, 0) and the
    // radius sqrt(5).
    const TD3DXVector3 m = Mul(Add(Add(a, c), b), 0.33333334f);
    const float r2 = std::fmax(SqLen(Sub(a, m)), std::fmax(SqLen(Sub(b, m)), SqLen(Sub(c, m))));
    centre = m;
    radius = std::sqrt(r2);
}

void BoxCorners(const TD3DXVector3& a, const TD3DXVector3& b, std::array<TD3DXVector3, 8>& out)
{
    const TD3DXVector3 ca = a, cb = b;
    // The index table in BoxToTriangles refers to these positions, so the order of the corners and
    // that table must change together.
    out = {cb,
           ca,
           TD3DXVector3{ca.x, cb.y, cb.z},
           TD3DXVector3{ca.x, cb.y, ca.z},
           TD3DXVector3{cb.x, cb.y, ca.z},
           TD3DXVector3{cb.x, ca.y, ca.z},
           TD3DXVector3{cb.x, ca.y, cb.z},
           TD3DXVector3{ca.x, ca.y, cb.z}};
}

void BoxToTriangles(const TD3DXVector3& a, const TD3DXVector3& b, std::array<TD3DXVector3, 36>& out)
{
    // Six indices per face, two triangles each, all wound the same way as seen from outside the
    // box. BoxScreenArea tells facing by this winding, so one reversed triangle would spoil its
    // sum.
    static const int table[36] = {0, 4, 3, 3, 2, 0, 1, 3, 4, 4, 5, 1, 0, 6, 5, 5, 4, 0,
                                  0, 2, 7, 7, 6, 0, 2, 3, 1, 1, 7, 2, 1, 5, 6, 6, 7, 1};
    std::array<TD3DXVector3, 8> c;
    BoxCorners(a, b, c);
    for (int i = 0; i < 36; ++i) out[i] = c[table[i]];
}

void WorldToScreen(const TD3DXVector3& p, const TD3DXMatrix& m, TD3DXVector3& out)
{
    // Clip space runs from -1 to 1 with y upwards and the interface space from 0 with y downwards,
    // hence 1 - y below: x/w = 0.5 and y/w = 0.5 give the pixel (768, 192).
    TD3DXVector4 r;
    D3DXVec4Transform(r, {p.x, p.y, p.z, 1}, m);
    // A point on the camera plane has no image; the centre keeps NaN out.
    const float x = r.w == 0 ? 0 : r.x / r.w;
    const float y = r.w == 0 ? 0 : r.y / r.w;
    out = {(x + 1) * 1024 * 0.5f, (1 - y) * 768 * 0.5f, r.z};
}

float BoxScreenArea(const TD3DXVector3& a, const TD3DXVector3& b, const TD3DXMatrix& m)
{
    std::array<TD3DXVector3, 36> pts;
    BoxToTriangles(a, b, pts);
    for (TD3DXVector3& p : pts) {
        WorldToScreen(p, m, p);
        // Equal depths make the edges flat, so the cross product below has only a z component, and
        // its length is twice the triangle's area in pixels.
        p.z = 10000;
    }
    float area = 0;
    for (int i = 0; i < 36; i += 3) {
        TD3DXVector3 n;
        VecCrossNegZ(Sub(pts[i + 2], pts[i]), Sub(pts[i + 1], pts[i]), n);
        // Triangles facing the other way have the opposite sign and are left out, otherwise the
        // outline would be counted twice. Nothing is cut off at the screen border, so the sum can
        // exceed 1024 x 768.
        if (n.z > 0) area += Vec3Length(n) * 0.5f;
    }
    return area;
}

bool ScreenPointToRay(TD3DXVector3& out, const TD3DXVector3& eye, const TD3DXVector3& direction, float x, float y,
                      const TD3DXVector3& up, const TD3DXMatrix& projection)
{
    auto arccot = [](double v) { return v == 0 ? 3.14159265358979 / 2 : std::atan(1 / v); };
    // For a perspective projection _11 and _22 are the cotangents of half the view angles, so the
    // tangents give the offset at the screen edge. The minus sign belongs to s = d x u: for d =
    // (0, 0, 1) and u = (0, 1, 0) it is (-1, 0, 0), the left side, while u2 points down like the
    // screen's y.
    const float kx = static_cast<float>(std::tan(-arccot(projection._11)) * (2.0 * x / 1024 - 1));
    const float ky = static_cast<float>(std::tan(arccot(projection._22)) * (2.0 * y / 768 - 1));
    const TD3DXVector3 d = Unit(direction);
    const TD3DXVector3 u = Unit(up);
    const TD3DXVector3 s = Unit(Cross(d, u));
    const TD3DXVector3 u2 = Cross(d, s);
    out = Add(eye, Mul(Unit(Add(Add(d, Mul(s, kx)), Mul(u2, ky))), 9999999));
    return true;
}

void RandomVectorInCone(const TD3DXVector3& direction, TD3DXVector3& out, float angle)
{
    const TD3DXVector3 d = Unit(direction);
    static const TD3DXVector3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    TD3DXVector3 s, w;
    for (const TD3DXVector3& axis : axes) {
        // The direction may coincide with a world axis, whose cross product is then zero, so the
        // first axis that gives a side vector is used.
        const TD3DXVector3 c = Cross(d, axis);
        if (SqLen(c) != 0) {
            s = Unit(c);
            w = Cross(d, s);
            break;
        }
    }
    // Built around the x axis first: the turn about x keeps the angle to it, and the frame's first
    // row then carries x onto d. The result therefore lies on the surface of the cone, and an
    // angle of 0 returns d whatever the turn.
    TD3DXVector3 p = {std::cos(angle), std::sin(angle), 0};
    // Whole radians 0..6 by design: seven fixed turns about the direction.
    TD3DXMatrix turn;
    MatrixRotationXNeg(turn, static_cast<float>(rtl::Random(7)));
    VecTransformInPlace(p, turn);
    TD3DXMatrix frame = IdentityMatrix;
    MatrixSetAxes(frame, &d, &s, &w);
    VecTransformInPlace(p, frame);
    out = p;
}

void RandomUnitVector(TD3DXVector3& out)
{
    const float r1 = static_cast<float>(rtl::RandomFloat());
    const float r2 = static_cast<float>(rtl::RandomFloat());
    const float r3 = static_cast<float>(rtl::RandomFloat());
    TD3DXMatrix rx, ry, rz, r;
    MatrixRotationX(rx, TwoPi * r1);
    MatrixRotationY(ry, TwoPi * r2);
    MatrixRotationZ(rz, TwoPi * r3);
    MatrixMultiplySafe(rx, ry, r);
    // r is both a factor and the result here, so the product must cope with an output that is also
    // an input.
    MatrixMultiplySafe(r, rz, r);
    out = {0, 0, 1};
    VecTransformInPlace(out, r);
}

void CalcSphericAngles(const TD3DXVector3& v, float* azimuth, float* polar, const TD3DXVector3* vI,
                       const TD3DXVector3* vJ, const TD3DXVector3* vK)
{
    // The failure returns here and in the frame loop come before either angle is written, so the
    // caller's values stay as they were.
    if (Vec3Length(v) <= 0.0001f) {
        ReportError("CalcSphericAngles : v = 0", "mhl");
        return;
    }
    const TD3DXVector3 n = Unit(v);
    TD3DXVector3 frame[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const TD3DXVector3* given[3] = {vI, vJ, vK};
    static const char* const names[3] = {"vI", "vJ", "vK"};
    for (int i = 0; i < 3; ++i) {
        if (!given[i]) continue;
        if (Vec3Length(*given[i]) == 0) {
            ReportError(std::string("CalcSphericAngles : ") + names[i] + " = 0", "mhl");
            return;
        }
        frame[i] = Unit(*given[i]);
    }
    const TD3DXVector3 &i = frame[0], &j = frame[1], &k = frame[2];
    if (azimuth) {
        TD3DXVector3 w;
        ProjectOntoPlane(n, i, j, w);
        w = Unit(w);
        // The arc cosine cannot tell the two half circles apart; the side of i x w relative to k
        // does. With the default axes (0, -1, 0) gives side = -1 and a = pi/2, so the azimuth is 3
        // pi/2. For v along k the projection is zero and the azimuth is pi/2.
        const float side = Dot(k, Cross(i, w));
        const float a = AcosClamped(Dot(i, w));
        *azimuth = side < 0 ? TwoPi - a : a;
    }
    if (polar) *polar = AcosClamped(Dot(n, k));
}

// --- Groups of render units -------------------------------------------------------------

void CalcBRUGroupCenter(TD3DXVector3& out, const std::vector<TBaseRenderUnit*>& units)
{
    TD3DXVector3 sum{};
    int32_t count = 0;
    for (TBaseRenderUnit* unit : units) {
        if (!unit) continue;
        TD3DXVector3 p;
        unit->GetPosition(p);
        sum = Add(sum, p);
        ++count;
    }
    // count covers only the entries present, so a list holding nothing but empty entries is
    // reported too, and out stays unwritten. Units at (0, 0, 0) and (4, 0, 0) with an empty entry
    // between them give (2, 0, 0).
    if (count == 0) {
        ReportError("CalcBRUGroupCenter: _BRUList.Count = 0", "mhl");
        return;
    }
    out = Mul(sum, 1.0f / static_cast<float>(count));
}

int32_t CalcNearestBRU(const TD3DXVector3& point, const std::vector<TBaseRenderUnit*>& units, float* largest)
{
    int32_t nearest = -1;
    float best = 0, farthest = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        if (!units[i]) continue;
        TD3DXVector3 p;
        units[i]->GetPosition(p);
        const float d = VecLength(Sub(p, point));
        // A negative nearest marks that no unit has been seen yet, so the initial best of 0 is
        // never compared. The index counts empty entries: with distances 5, empty, 3, 3 the result
        // is 2 and largest gets 5.
        if (nearest < 0 || d < best) {
            nearest = static_cast<int32_t>(i);
            best = d;
        }
        if (d > farthest) farthest = d;
    }
    if (nearest < 0) {
        ReportError("CalcNearestBRU: _BRUList.Count = 0", "mhl");
        return -1;
    }
    if (largest) *largest = farthest;
    return nearest;
}
