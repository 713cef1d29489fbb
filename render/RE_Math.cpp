/*
 * Supplies the colour, vector, matrix and quaternion arithmetic for rendering, plus a matrix
 * wrapper and a plane-based view volume test. Vectors are rows multiplied from the left, so
 * translation sits in the fourth row and in a product a x b the effect of a comes first;
 * Vec3TransformByMatrix34 alone takes the transposed layout. The free functions keep no state
 * between calls: results go to out, and the two inverses also report failure through their return
 * value. FrustumClass turns a camera into planes whose normals point inward, so Build must run
 * before ContainsPoint has anything meaningful to test.
 */
#include "render/RE_Math.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/dxerr.h"
#include "render/RE_Geometry.h"
#include "render/RE_MatrixProduct.h"

namespace {

using TMat = std::array<float, 16>;  // row-major: element (r, c) at r * 4 + c

// The bit cast compiles only while both types have the same size and are trivially copyable, so a
// field added to TD3DXMatrix breaks the build here instead of shifting elements silently.
TMat ToArray(const TD3DXMatrix& m) { return std::bit_cast<TMat>(m); }
TD3DXMatrix FromArray(const TMat& a) { return std::bit_cast<TD3DXMatrix>(a); }

}  // namespace

// --- Colours ----------------------------------------------------------------------

namespace {
uint32_t ColorByte(float c)
{
    if (c > 1) return 255;
    // NaN fails both tests; it must not reach the float-to-integer conversion.
    if (!(c >= 0)) return 0;
    // Adding a half before truncating rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128, and
    // 1 gives 255.5, cut to 255, so the result still fits one byte.
    return static_cast<uint32_t>(std::trunc(c * 255.0f + 0.5f));
}
}  // namespace

// Packs alpha into the top byte, then red, green and blue. Each channel is clamped first, so none
// can spill into its neighbour: a = 1, r = 0.5, g = b = 0 gives 0xFF800000.
TD3DColor ColorToD3DColor(const TD3DXColor& c)
{
    return ColorByte(c.a) << 24 | ColorByte(c.r) << 16 | ColorByte(c.g) << 8 | ColorByte(c.b);
}

TD3DXColor D3DColorToColor(TD3DColor c)
{
    // This is 1 / 255, so byte 255 comes back as 1 to float precision and byte 128 as about 0.502.
    constexpr float k = 0.003921569f;
    return {static_cast<float>((c >> 16) & 0xFF) * k, static_cast<float>((c >> 8) & 0xFF) * k,
            static_cast<float>(c & 0xFF) * k, static_cast<float>(c >> 24) * k};
}

// --- Own matrix helpers ----------------------------------------------------------------

void MatrixMultiplyRev(const TD3DXMatrix& a, const TD3DXMatrix& b, TD3DXMatrix& out) { out = MatrixProduct(b, a); }

// Here the effect of a comes first and that of b second; MatrixMultiplyRev takes the same
// arguments but computes b x a.
void MatrixMultiply(const TD3DXMatrix& a, const TD3DXMatrix& b, TD3DXMatrix& out) { D3DXMatrixMultiply(out, a, b); }

void MatrixMultiplySafe(const TD3DXMatrix& a, const TD3DXMatrix& b, TD3DXMatrix& out)
{
    // Both operands are copied before out is written, so out may be the same matrix as a or b.
    const TD3DXMatrix ca = a, cb = b;
    D3DXMatrixMultiply(out, ca, cb);
}

// Reads m as three rows of four with the translation in m[3], m[7] and m[11], the transpose of the
// TD3DXMatrix layout. A TD3DXMatrix passed without transposing would put its translation in the
// wrong place.
void Vec3TransformByMatrix34(const TD3DXVector3& v, const float* m, TD3DXVector3& out)
{
    out = {m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3], m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7],
           m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11]};
}

// Inverts a matrix made of a 3 x 3 part and a translation, which is cheaper than the general
// D3DXMatrixInverse. On failure out keeps its old value, so the return code must be checked before
// out is used.
int32_t MatrixInverseAffine(TD3DXMatrix& out, const TD3DXMatrix& m)
{
    constexpr float tol = 0.001f;
    // The fourth column must be 0, 0, 0, 1 within the tolerance. The test is written as a negated
    // "within" so that NaN, which fails every comparison, is refused too.
    if (!(std::fabs(m._44 - 1) <= tol && std::fabs(m._14) <= tol && std::fabs(m._24) <= tol &&
          std::fabs(m._34) <= tol))
        return dxerr::E_INVALIDARG;
    const float det = m._11 * (m._22 * m._33 - m._23 * m._32) - m._12 * (m._21 * m._33 - m._23 * m._31) +
                      m._13 * (m._21 * m._32 - m._22 * m._31);
    // A singular 3 x 3 part would fill out with infinities and NaN; refuse it
    // like a non-affine matrix so the caller's failure path runs.
    if (det == 0 || !std::isfinite(det)) return dxerr::E_INVALIDARG;
    const float b = 1.0f / det;
    // Built in a local because m is read to the end; this lets out and m be the same matrix.
    TD3DXMatrix r;
    r._11 = b * (m._22 * m._33 - m._23 * m._32);
    r._12 = -b * (m._12 * m._33 - m._13 * m._32);
    r._13 = b * (m._12 * m._23 - m._13 * m._22);
    r._21 = -b * (m._21 * m._33 - m._23 * m._31);
    r._22 = b * (m._11 * m._33 - m._13 * m._31);
    r._23 = -b * (m._11 * m._23 - m._13 * m._21);
    r._31 = b * (m._21 * m._32 - m._22 * m._31);
    r._32 = -b * (m._11 * m._32 - m._12 * m._31);
    r._33 = b * (m._11 * m._22 - m._12 * m._21);
    r._14 = r._24 = r._34 = 0;
    // The inverse translation is the old one negated and carried through the inverted 3 x 3 part,
    // so those nine elements must be ready first. With scale 2 and translation (4, 0, 0), _11
    // becomes 0.5 and _41 becomes -(4 x 0.5) = -2.
    r._41 = -(m._41 * r._11 + m._42 * r._21 + m._43 * r._31);
    r._42 = -(m._41 * r._12 + m._42 * r._22 + m._43 * r._32);
    r._43 = -(m._41 * r._13 + m._42 * r._23 + m._43 * r._33);
    r._44 = 1;
    out = r;
    return dxerr::S_OK;
}

void MatrixRotationX(TD3DXMatrix& out, float angle) { D3DXMatrixRotationX(out, angle); }
void MatrixRotationY(TD3DXMatrix& out, float angle) { D3DXMatrixRotationY(out, angle); }
void MatrixRotationZ(TD3DXMatrix& out, float angle) { D3DXMatrixRotationZ(out, angle); }

// Turns the opposite way to MatrixRotationX: the sines have swapped signs, so the result equals
// MatrixRotationX with -angle.
void MatrixRotationXNeg(TD3DXMatrix& out, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    out = IdentityMatrix;
    out._22 = c;
    out._33 = c;
    out._23 = -s;
    out._32 = s;
}

void MatrixRotationZNeg(TD3DXMatrix& out, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    out = IdentityMatrix;
    out._11 = c;
    out._22 = c;
    out._12 = -s;
    out._21 = s;
}

// k multiplies the horizontal scale, so it is height over width, such as 0.75 for a 4:3 picture;
// D3DXMatrixPerspectiveFovLH divides by width over height instead. zNear and zFar must differ and
// fovY must not be 0, or the divisions have no finite result.
void MatrixPerspectiveFov(TD3DXMatrix& out, float fovY, float k, float zNear, float zFar)
{
    const float c = std::cos(fovY / 2) / std::sin(fovY / 2);
    // Maps depth zNear to 0 and zFar to 1 after the divide by w. With zNear = 1 and zFar = 101, q
    // is 1.01: z = 1 gives 1.01 - 1.01 = 0, and z = 101 gives (102.01 - 1.01) / 101 = 1.
    const float q = zFar / (zFar - zNear);
    out = ZeroMatrix;
    out._11 = c * k;
    out._22 = c;
    out._33 = q;
    out._34 = 1;
    out._43 = -q * zNear;
}

// Builds a left-handed view matrix and then turns the picture about the viewing axis by roll
// radians. up must not be parallel to the line from eye to at, since their cross product would
// then be zero and give no sideways axis.
void MatrixLookAtRoll(const TD3DXVector3& eye, const TD3DXVector3& at, const TD3DXVector3& up, float roll,
                      TD3DXMatrix& out)
{
    TD3DXVector3 x, y, z;
    Vec3Subtract(at, eye, z);
    Vec3Normalize(z, z);
    Vec3Cross(up, z, x);
    // x is not yet of unit length here, so y comes out short as well; its direction is still
    // right, and both are normalized afterwards.
    Vec3Cross(z, x, y);
    Vec3Normalize(x, x);
    Vec3Normalize(y, y);
    out = IdentityMatrix;
    // The camera axes go into the columns, which is the inverse of a pure rotation, and the fourth
    // row holds the eye position projected on each axis and negated. The eye itself therefore maps
    // to the origin.
    out._11 = x.x;
    out._21 = x.y;
    out._31 = x.z;
    out._12 = y.x;
    out._22 = y.y;
    out._32 = y.z;
    out._13 = z.x;
    out._23 = z.y;
    out._33 = z.z;
    out._41 = -Vec3Dot(x, eye);
    out._42 = -Vec3Dot(y, eye);
    out._43 = -Vec3Dot(z, eye);
    if (roll != 0) {
        TD3DXMatrix r;
        MatrixRotationZNeg(r, -roll);
        // The product goes through a copy: with out as an operand the product
        // would read the half-written result and give a wrong view.
        const TD3DXMatrix view = out;
        // The reversed product is view x r, so the roll acts in camera space after the view
        // transform. MatrixRotationZNeg with -roll is the same as a plain Z rotation by roll.
        MatrixMultiplyRev(r, view, out);
    }
}

// Recovers the full angle, from 0 up to 2 pi, by using the sign of both inputs to pick the
// quadrant.
float AngleFromSinCos(float sine, float cosine)
{
    constexpr float pi = 3.14159265358979f;
    // Values a rounding step beyond 1 must not give NaN.
    const float s = std::fmax(-1.0f, std::fmin(1.0f, sine));
    const float k = std::fmax(-1.0f, std::fmin(1.0f, cosine));
    // asin covers only -pi/2 to pi/2 and acos only 0 to pi, so each quadrant needs its own form.
    // Sine -0.5 with cosine 0.866 gives -30 + 360 = 330 degrees; sine -0.5 with cosine -0.866
    // gives 180 + 30 = 210 degrees.
    if (s >= 0) return k >= 0 ? std::asin(s) : std::acos(k);
    return k >= 0 ? std::asin(s) + 2 * pi : pi - std::asin(s);
}

// --- D3DX semantics ----------------------------------------------------------------------

TD3DXMatrix& D3DXMatrixMultiply(TD3DXMatrix& out, const TD3DXMatrix& a, const TD3DXMatrix& b)
{
    out = MatrixProduct(a, b);
    return out;
}

// Inverts any non-singular 4 x 4 matrix, projections included. False means out was left untouched.
// m is copied first, so out may be m.
bool D3DXMatrixInverse(TD3DXMatrix& out, float* determinant, const TD3DXMatrix& m)
{
    // Cofactor expansion by 2 x 2 minors of the top and bottom row pairs, in
    // double so that the identity test M x M^-1 holds to float precision.
    const TMat f = ToArray(m);
    double a[16];
    for (int i = 0; i < 16; ++i) a[i] = f[i];
    // s0 to s5 are the 2 x 2 minors of the top two rows and c0 to c5 those of the bottom two. In
    // the determinant each s meets the c of the two remaining columns, such as s0 (columns 0, 1)
    // with c5 (columns 2, 3).
    const double s0 = a[0] * a[5] - a[4] * a[1];
    const double s1 = a[0] * a[6] - a[4] * a[2];
    const double s2 = a[0] * a[7] - a[4] * a[3];
    const double s3 = a[1] * a[6] - a[5] * a[2];
    const double s4 = a[1] * a[7] - a[5] * a[3];
    const double s5 = a[2] * a[7] - a[6] * a[3];
    const double c5 = a[10] * a[15] - a[14] * a[11];
    const double c4 = a[9] * a[15] - a[13] * a[11];
    const double c3 = a[9] * a[14] - a[13] * a[10];
    const double c2 = a[8] * a[15] - a[12] * a[11];
    const double c1 = a[8] * a[14] - a[12] * a[10];
    const double c0 = a[8] * a[13] - a[12] * a[9];
    const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // Written before the singularity test, so a caller that passes a pointer gets the determinant
    // even when the inversion fails.
    if (determinant) *determinant = static_cast<float>(det);
    if (det == 0 || !std::isfinite(det)) return false;
    const double k = 1.0 / det;
    const double r[16] = {
        (a[5] * c5 - a[6] * c4 + a[7] * c3) * k,   (-a[1] * c5 + a[2] * c4 - a[3] * c3) * k,
        (a[13] * s5 - a[14] * s4 + a[15] * s3) * k, (-a[9] * s5 + a[10] * s4 - a[11] * s3) * k,
        (-a[4] * c5 + a[6] * c2 - a[7] * c1) * k,  (a[0] * c5 - a[2] * c2 + a[3] * c1) * k,
        (-a[12] * s5 + a[14] * s2 - a[15] * s1) * k, (a[8] * s5 - a[10] * s2 + a[11] * s1) * k,
        (a[4] * c4 - a[5] * c2 + a[7] * c0) * k,   (-a[0] * c4 + a[1] * c2 - a[3] * c0) * k,
        (a[12] * s4 - a[13] * s2 + a[15] * s0) * k, (-a[8] * s4 + a[9] * s2 - a[11] * s0) * k,
        (-a[4] * c3 + a[5] * c1 - a[6] * c0) * k,  (a[0] * c3 - a[1] * c1 + a[2] * c0) * k,
        (-a[12] * s3 + a[13] * s1 - a[14] * s0) * k, (a[8] * s3 - a[9] * s1 + a[10] * s0) * k,
    };
    TMat o;
    for (int i = 0; i < 16; ++i) o[i] = static_cast<float>(r[i]);
    out = FromArray(o);
    return true;
}

TD3DXMatrix& D3DXMatrixTranspose(TD3DXMatrix& out, const TD3DXMatrix& m)
{
    // Works from a copy, so transposing a matrix onto itself does not overwrite elements still to
    // be read.
    const TMat a = ToArray(m);
    TMat r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[i * 4 + j] = a[j * 4 + i];
    out = FromArray(r);
    return out;
}

TD3DXMatrix& D3DXMatrixLookAtLH(TD3DXMatrix& out, const TD3DXVector3& eye, const TD3DXVector3& at,
                                const TD3DXVector3& up)
{
    TD3DXVector3 x, y, z;
    Vec3Subtract(at, eye, z);
    D3DXVec3Normalize(z, z);
    Vec3Cross(up, z, x);
    D3DXVec3Normalize(x, x);
    // z and x are already unit vectors at right angles, so y needs no normalizing of its own.
    // Moving this above the normalizing of x would leave y too short.
    Vec3Cross(z, x, y);
    out = {x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -Vec3Dot(x, eye), -Vec3Dot(y, eye), -Vec3Dot(z, eye),
           1};
    return out;
}

// aspect is width over height. The depth terms match MatrixPerspectiveFov, and the whole matrix
// does when its k is 1 / aspect.
TD3DXMatrix& D3DXMatrixPerspectiveFovLH(TD3DXMatrix& out, float fovY, float aspect, float zNear, float zFar)
{
    const float yScale = std::cos(fovY / 2) / std::sin(fovY / 2);
    out = ZeroMatrix;
    out._11 = yScale / aspect;
    out._22 = yScale;
    out._33 = zFar / (zFar - zNear);
    out._34 = 1;
    out._43 = -zNear * zFar / (zFar - zNear);
    return out;
}

// The three axis rotations share one direction rule: a positive quarter turn takes y to z about X,
// z to x about Y, and x to y about Z. Each row is the image of one axis.
TD3DXMatrix& D3DXMatrixRotationX(TD3DXMatrix& out, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    out = IdentityMatrix;
    out._22 = c;
    out._23 = s;
    out._32 = -s;
    out._33 = c;
    return out;
}

TD3DXMatrix& D3DXMatrixRotationY(TD3DXMatrix& out, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    out = IdentityMatrix;
    out._11 = c;
    out._13 = -s;
    out._31 = s;
    out._33 = c;
    return out;
}

TD3DXMatrix& D3DXMatrixRotationZ(TD3DXMatrix& out, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    out = IdentityMatrix;
    out._11 = c;
    out._12 = s;
    out._21 = -s;
    out._22 = c;
    return out;
}

TD3DXMatrix& D3DXMatrixRotationAxis(TD3DXMatrix& out, const TD3DXVector3& axis, float angle)
{
    // Rodrigues' formula for row vectors: R = c I + (1 - c) n n^T + s [n]x^T.
    TD3DXVector3 n;
    // The formula holds only for a unit axis; any other length would add scaling. For the axis (0,
    // 0, 1) the terms reduce to those of D3DXMatrixRotationZ.
    D3DXVec3Normalize(n, axis);
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    out = IdentityMatrix;
    out._11 = t * n.x * n.x + c;
    out._12 = t * n.x * n.y + s * n.z;
    out._13 = t * n.x * n.z - s * n.y;
    out._21 = t * n.y * n.x - s * n.z;
    out._22 = t * n.y * n.y + c;
    out._23 = t * n.y * n.z + s * n.x;
    out._31 = t * n.z * n.x + s * n.y;
    out._32 = t * n.z * n.y - s * n.x;
    out._33 = t * n.z * n.z + c;
    return out;
}

// Treats v as a point with w = 1 and divides by the resulting w, so it serves projections as well
// as affine matrices. All four sums are formed before out is written, so out may be v.
TD3DXVector3& D3DXVec3TransformCoord(TD3DXVector3& out, const TD3DXVector3& v, const TD3DXMatrix& m)
{
    const float x = v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41;
    const float y = v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42;
    const float z = v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43;
    const float w = v.x * m._14 + v.y * m._24 + v.z * m._34 + m._44;
    // A point on the camera plane of a projection has no image; the zero
    // vector keeps NaN out of the caller's arithmetic.
    if (w == 0)
        out = {};
    else
        out = {x / w, y / w, z / w};
    return out;
}

// Strides are in bytes, which lets the positions sit inside larger vertex records. The results
// keep their w undivided, and each write covers four floats, so an outStride below 16 makes
// neighbouring results overlap.
void D3DXVec3TransformArray(TD3DXVector4* out, uint32_t outStride, const TD3DXVector3* v, uint32_t vStride,
                            const TD3DXMatrix& m, uint32_t n)
{
    auto* o = reinterpret_cast<unsigned char*>(out);
    const auto* i = reinterpret_cast<const unsigned char*>(v);
    for (uint32_t k = 0; k < n; ++k, o += outStride, i += vStride) {
        TD3DXVector3 p;
        // Copying through memcpy avoids assuming that a record at an arbitrary byte stride is
        // aligned for float access.
        std::memcpy(&p, i, sizeof p);
        const TD3DXVector4 r = {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41,
                                p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
                                p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43,
                                p.x * m._14 + p.y * m._24 + p.z * m._34 + m._44};
        std::memcpy(o, &r, sizeof r);
    }
}

void D3DXVec3TransformCoordArray(TD3DXVector3* out, uint32_t outStride, const TD3DXVector3* v,
                                 uint32_t vStride, const TD3DXMatrix& m, uint32_t n)
{
    auto* o = reinterpret_cast<unsigned char*>(out);
    const auto* i = reinterpret_cast<const unsigned char*>(v);
    for (uint32_t k = 0; k < n; ++k, o += outStride, i += vStride) {
        TD3DXVector3 p;
        std::memcpy(&p, i, sizeof p);
        D3DXVec3TransformCoord(p, p, m);
        std::memcpy(o, &p, sizeof p);
    }
}

TD3DXVector4& D3DXVec4Transform(TD3DXVector4& out, const TD3DXVector4& v, const TD3DXMatrix& m)
{
    out = {v.x * m._11 + v.y * m._21 + v.z * m._31 + v.w * m._41, v.x * m._12 + v.y * m._22 + v.z * m._32 + v.w * m._42,
           v.x * m._13 + v.y * m._23 + v.z * m._33 + v.w * m._43, v.x * m._14 + v.y * m._24 + v.z * m._34 + v.w * m._44};
    return out;
}

// Takes a point to screen coordinates through world, view and projection, in that order. A null
// matrix pointer counts as the identity.
TD3DXVector3& D3DXVec3Project(TD3DXVector3& out, const TD3DXVector3& v, const TD3DViewport9& viewport,
                              const TD3DXMatrix* projection, const TD3DXMatrix* view, const TD3DXMatrix* world)
{
    TD3DXMatrix m = world ? *world : IdentityMatrix;
    if (view) m = MatrixProduct(m, *view);
    if (projection) m = MatrixProduct(m, *projection);
    TD3DXVector3 p;
    D3DXVec3TransformCoord(p, v, m);
    // Maps x from -1..1 to the viewport's left..right and flips y, because screen rows grow
    // downward. In a 640 x 480 viewport at the origin, (0.5, 0.5) becomes 1.5 x 320 = 480 and 0.5
    // x 240 = 120. A point with w = 0 arrives here as zero and lands in the viewport's centre.
    out = {static_cast<float>(viewport.X) + (1 + p.x) * static_cast<float>(viewport.Width) / 2,
           static_cast<float>(viewport.Y) + (1 - p.y) * static_cast<float>(viewport.Height) / 2,
           viewport.MinZ + p.z * (viewport.MaxZ - viewport.MinZ)};
    return out;
}

TD3DXVector3& D3DXVec3Hermite(TD3DXVector3& out, const TD3DXVector3& v1, const TD3DXVector3& t1,
                              const TD3DXVector3& v2, const TD3DXVector3& t2, float s)
{
    const float s2 = s * s, s3 = s2 * s;
    // The weights give v1 at s = 0 and v2 at s = 1, with t1 and t2 as the slopes there. At s = 0.5
    // they are 0.5, 0.125, 0.5 and -0.125. s is not clamped, so values outside 0..1 extrapolate.
    const float h1 = 2 * s3 - 3 * s2 + 1, h2 = s3 - 2 * s2 + s, h3 = -2 * s3 + 3 * s2, h4 = s3 - s2;
    out = {h1 * v1.x + h2 * t1.x + h3 * v2.x + h4 * t2.x, h1 * v1.y + h2 * t1.y + h3 * v2.y + h4 * t2.y,
           h1 * v1.z + h2 * t1.z + h3 * v2.z + h4 * t2.z};
    return out;
}

TD3DXQuaternion& D3DXQuaternionRotationAxis(TD3DXQuaternion& out, const TD3DXVector3& axis, float angle)
{
    TD3DXVector3 n;
    D3DXVec3Normalize(n, axis);
    // A quaternion holds half the angle, so a half turn about z gives (0, 0, 1, 0).
    const float s = std::sin(angle / 2);
    out = {n.x * s, n.y * s, n.z * s, std::cos(angle / 2)};
    return out;
}

TD3DXQuaternion& D3DXQuaternionNormalize(TD3DXQuaternion& out, const TD3DXQuaternion& q)
{
    // Squaring in double keeps tiny components alive: 1e-30 squared underflows to 0 in float,
    // which would make a valid quaternion look like a zero one.
    const double len = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
    if (len == 0) {
        out = {};
        return out;
    }
    const float l = static_cast<float>(len);
    out = {q.x / l, q.y / l, q.z / l, q.w / l};
    return out;
}

// As rotations, q1 acts first and q2 second, the same reading order as D3DXMatrixMultiply. The
// copies allow out to be either operand.
TD3DXQuaternion& D3DXQuaternionMultiply(TD3DXQuaternion& out, const TD3DXQuaternion& q1,
                                        const TD3DXQuaternion& q2)
{
    // Hamilton product a b with a = q2, b = q1.
    const TD3DXQuaternion a = q2, b = q1;
    out = {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
           a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    return out;
}

TD3DXQuaternion& D3DXQuaternionInverse(TD3DXQuaternion& out, const TD3DXQuaternion& q)
{
    // This is the squared length, which makes the result a true inverse for quaternions of other
    // lengths: (0, 0, 0, 2) gives n = 4 and w = 0.5. For a unit quaternion it is just the
    // conjugate.
    const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (n == 0) {
        out = {};
        return out;
    }
    out = {-q.x / n, -q.y / n, -q.z / n, q.w / n};
    return out;
}

// Blends from q1 at t = 0 to q2 at t = 1. When the dot product is negative the end point is -q2,
// the same rotation with opposite signs, so components should not be compared directly with q2.
TD3DXQuaternion& D3DXQuaternionSlerp(TD3DXQuaternion& out, const TD3DXQuaternion& q1, const TD3DXQuaternion& q2,
                                     float t)
{
    float cosTheta = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
    float sign = 1;
    if (cosTheta < 0) {  // q and -q are the same rotation: take the shorter arc
        sign = -1;
        cosTheta = -cosTheta;
    }
    float k1 = 1 - t, k2 = t;
    // Nearly equal rotations: sin(theta) -> 0, so interpolate linearly.
    if (1 - cosTheta > 0.001f) {
        // theta lies between about 0.045 and pi / 2 here, so the sine below is never near zero.
        // For theta = pi / 2 and t = 0.5 both weights are sin(45 degrees) = 0.707, which keeps the
        // result at unit length.
        const float theta = std::acos(std::fmin(cosTheta, 1.0f));
        const float sinTheta = std::sin(theta);
        k1 = std::sin((1 - t) * theta) / sinTheta;
        k2 = std::sin(t * theta) / sinTheta;
    }
    k2 *= sign;
    out = {k1 * q1.x + k2 * q2.x, k1 * q1.y + k2 * q2.y, k1 * q1.z + k2 * q2.z, k1 * q1.w + k2 * q2.w};
    return out;
}

// --- MatrixClass -----------------------------------------------------------------------

MatrixClass::MatrixClass() : TSaveDataClass(InitTag{}) { AddData(&Matrix, sizeof Matrix); }

// Delegating to the default constructor matters: it hands Matrix to AddData, and only then is the
// value set.
MatrixClass::MatrixClass(const TD3DXMatrix& m) : MatrixClass() { Matrix = m; }

void MatrixClass::GetPosition(TD3DXVector3& out) const { MatrixGetTranslation(Matrix, out); }
void MatrixClass::SetPosition(const TD3DXVector3& v) { MatrixSetTranslation(Matrix, v); }
void MatrixClass::Normalize() { MatrixNormalizeAxes(Matrix); }
void MatrixClass::GetScale(TD3DXVector3& out) const { MatrixGetScale(Matrix, out); }

// The basis is written straight into Matrix; the result is whatever the helper reports, so callers
// can tell when it failed.
bool MatrixClass::GetBasisForDirection(const TD3DXVector3& direction, const TD3DXVector3& up)
{
    return MatrixGetBasisForDirVect(direction, up, Matrix);
}

void MatrixClass::GetAxes(TD3DXVector3* x, TD3DXVector3* y, TD3DXVector3* z) const { MatrixGetAxes(Matrix, x, y, z); }

void MatrixClass::SetAxes(const TD3DXVector3* x, const TD3DXVector3* y, const TD3DXVector3* z)
{
    MatrixSetAxes(Matrix, x, y, z);
}

// --- PlaneClass, FrustumClass ----------------------------------------------------------

void PlaneClass::SetFromPointNormal(const TD3DXVector3& point, const TD3DXVector3& normal)
{
    // n must be stored before d, which is measured along the unit normal. For point (0, 5, 0) and
    // normal (0, 2, 0), n is (0, 1, 0) and d is -5, so n . p + d is the signed distance from the
    // plane.
    Vec3Normalize(normal, n);
    d = -Vec3Dot(n, point);
}

// The comparison is strict, so a point exactly on the plane is not in front.
bool PlaneClass::IsInFront(const TD3DXVector3& p) const { return Vec3Dot(n, p) + d > 0; }

// Takes the full vertical opening angle in degrees, unlike the radians used elsewhere here. All
// four planes pass through eye, and up must not be parallel to direction.
void FrustumClass::Build(const TD3DXVector3& eye, const TD3DXVector3& direction, float fovDegrees,
                         const TD3DXVector3& up)
{
    // Half the opening in radians. For 60 degrees h is 30 degrees and side about 40; the widening
    // is applied to the angle itself, not to its tangent.
    const float h = fovDegrees * 0.0174532925f * 0.5f;
    const float side = h * 1.3333f;  // 4:3 picture: the side planes open wider
    TD3DXVector3 d, s, u;
    Vec3Normalize(direction, d);
    Vec3Cross(up, d, s);
    Vec3Normalize(s, s);
    Vec3Cross(d, s, u);

    // The matrix has no translation and its w stays 1, so TransformCoord purely rotates the
    // vector.
    auto rotated = [](const TD3DXVector3& v, const TD3DXVector3& axis, float angle) {
        TD3DXMatrix r;
        D3DXMatrixRotationAxis(r, axis, angle);
        TD3DXVector3 o;
        D3DXVec3TransformCoord(o, v, r);
        return o;
    };
    auto negated = [](TD3DXVector3 v) { return TD3DXVector3{-v.x, -v.y, -v.z}; };

    // Each normal starts as the sideways or upward axis, is tilted by the half angle and, for
    // right and top, negated so that it points into the view. With d = z and s = x, the right
    // normal is (-cos, 0, sin) of side: leftward and forward.
    Planes[PlaneRight].SetFromPointNormal(eye, negated(rotated(s, u, side)));
    Planes[PlaneLeft].SetFromPointNormal(eye, rotated(s, u, -side));
    Planes[PlaneTop].SetFromPointNormal(eye, negated(rotated(u, s, -h)));
    Planes[PlaneBottom].SetFromPointNormal(eye, rotated(u, s, h));
}

// The point must be strictly in front of each plane, so one lying on a boundary counts as outside.
// The loop stops at the first plane that rejects it.
bool FrustumClass::ContainsPoint(const TD3DXVector3& p) const
{
    for (const PlaneClass& plane : Planes)
        if (!plane.IsInFront(p)) return false;
    return true;
}
