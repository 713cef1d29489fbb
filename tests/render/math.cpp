// The math records, both matrix products, inverses, projections, look-at
// with roll, colours, quaternions and the plane and frustum classes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>

#include "platform/dxerr.h"
#include "render/RE_Math.h"
#include "render/RE_MatrixProduct.h"

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

using M4 = float[4][4];

// Relies on TD3DXMatrix being sixteen floats in row order with nothing between them, so the 64
// bytes land in out with element _(i+1)(j+1) at out[i][j].
void ToRows(const TD3DXMatrix& m, M4& out) { std::memcpy(out, &m, sizeof m); }

// Inverse of ToRows. The parameter is a reference to an array of sixteen, so a braced list can be
// passed directly; element _(i+1)(j+1) is r[i * 4 + j], which puts _41 at index 12.
TD3DXMatrix FromRows(const float (&r)[16])
{
    TD3DXMatrix m;
    std::memcpy(&m, r, sizeof m);
    return m;
}

// Reference product written out element by element: (x y)[i][j] = sum x[i][k] y[k][j].
TD3DXMatrix RefProduct(const TD3DXMatrix& x, const TD3DXMatrix& y)
{
    // Both operands are copied out first and the sums go to a separate array, so this reference
    // cannot suffer from the aliasing that some tests below provoke on purpose.
    M4 a, b;
    ToRows(x, a);
    ToRows(y, b);
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i * 4 + j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
    return FromRows(r);
}

// With tol 0 this demands equal values, but it still takes -0 for +0 and fails on NaN; BitEqual is
// the stricter check. The expectations do not stop at the first mismatch, so one failure shows
// every wrong element under its _11 to _44 name.
void ExpectMatrixNear(const TD3DXMatrix& got, const TD3DXMatrix& want, float tol, const char* what = "")
{
    M4 g, w;
    ToRows(got, g);
    ToRows(want, w);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(g[i][j], w[i][j], tol) << what << " element _" << i + 1 << j + 1;
}

void ExpectVecNear(const TD3DXVector3& got, const TD3DXVector3& want, float tol, const char* what = "")
{
    EXPECT_NEAR(got.x, want.x, tol) << what << " x";
    EXPECT_NEAR(got.y, want.y, tol) << what << " y";
    EXPECT_NEAR(got.z, want.z, tol) << what << " z";
}

TD3DXMatrix Translation(float x, float y, float z)
{
    TD3DXMatrix m = IdentityMatrix;
    m._41 = x;
    m._42 = y;
    m._43 = z;
    return m;
}

// Treats p as a row vector with w = 1, multiplies it by m and divides by the resulting w. For
// affine matrices w stays 1, so the same helper serves rotations, views and projections.
TD3DXVector3 Transform(const TD3DXVector3& p, const TD3DXMatrix& m)
{
    TD3DXVector3 o;
    D3DXVec3TransformCoord(o, p, m);
    return o;
}

// Makes a marker matrix. Tests fill an output with 7 before a call that should fail, then compare
// with a fresh Filled(7) to prove that not one element was written.
TD3DXMatrix Filled(float v)
{
    float r[16];
    for (float& f : r) f = v;
    return FromRows(r);
}

// Compares bytes, not values: +0 and -0 differ here, and two NaNs match when their bits match. A
// plain float comparison would give the opposite answer in both cases.
bool BitEqual(const TD3DXMatrix& a, const TD3DXMatrix& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---------------------------------------------------------------------------------------

TEST(MathRecords, LayoutMatchesTheDeviceRecords)
{
    TD3DXMatrix m = IdentityMatrix;
    m._41 = 5;
    M4 r;
    ToRows(m, r);
    EXPECT_EQ(r[3][0], 5.0f);  // translation in the fourth row
    EXPECT_EQ(r[0][0], 1.0f);
    EXPECT_EQ(r[3][3], 1.0f);
    ToRows(ZeroMatrix, r);
    for (auto& row : r)
        for (float f : row) EXPECT_EQ(f, 0.0f);
}

TEST(MatrixProducts, RevIsTheD3DXProductWithSwappedOperands)
{
    // Small whole numbers keep each product and sum exact in float, so the comparisons with the
    // reference below can use a tolerance of 0.
    const TD3DXMatrix a = FromRows({1, 2, 0, -1, 0, 3, 1, 0, 2, 0, 1, 1, 4, -2, 0, 1});
    const TD3DXMatrix b = FromRows({0, 1, 2, 0, -1, 0, 0, 2, 3, 1, 1, 0, 0, 0, 5, 1});
    TD3DXMatrix rev, dx, own;
    // The output comes last in MatrixMultiplyRev and MatrixMultiply but first in
    // D3DXMatrixMultiply. Rev(a, b) yields b x a, hence the swapped operands in the next two
    // calls.
    MatrixMultiplyRev(a, b, rev);
    D3DXMatrixMultiply(dx, b, a);
    MatrixMultiply(b, a, own);
    EXPECT_TRUE(BitEqual(rev, dx));
    EXPECT_TRUE(BitEqual(own, dx));
    ExpectMatrixNear(rev, RefProduct(b, a), 0, "b x a");
    // The two orders really differ for these operands.
    D3DXMatrixMultiply(dx, a, b);
    EXPECT_FALSE(BitEqual(rev, dx));
    ExpectMatrixNear(dx, RefProduct(a, b), 0, "a x b");
}

// The walk's in-line product against the called one and the sum from zero
// in k order, bit for bit: signed zeros, infinities, NaNs, subnormals.
TEST(MatrixProducts, TheInLineProductGivesTheCalledProductsBits)
{
    // Values for which a reordered or shortened sum shows. For example 3.0e38 + 3.0e38 leaves the
    // float range, so 3.0e38 + 3.0e38 - 3.0e38 is infinity from left to right but 3.0e38 if the
    // last two are added first.
    const float special[] = {0.0f, -0.0f, 1.0f, -1.0f, std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::denorm_min(), 3.0e38f, -1.0e-30f};
    // The fixed seed repeats the same sequence on each run, so the round number in a failure
    // message is enough to find the operands again.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    // Twenty outcomes for ten special values: 0 to 9 index the table and 10 to 19 ask for an
    // ordinary random value, so about half of the elements are special.
    std::uniform_int_distribution<int> pick(0, 19);
    for (int round = 0; round < 2000; ++round) {
        float ra[16], rb[16];
        for (int k = 0; k < 16; ++k) {
            const int p = pick(rng), q = pick(rng);
            ra[k] = p < 10 ? special[p] : value(rng);
            rb[k] = q < 10 ? special[q] : value(rng);
        }
        const TD3DXMatrix a = FromRows(ra), b = FromRows(rb);
        TD3DXMatrix called;
        D3DXMatrixMultiply(called, a, b);
        const TD3DXMatrix inl = MatrixProduct(a, b);
        // Here even NaN bits must agree between the two products. ASSERT ends the test at the
        // first bad round instead of reporting up to 2000 of them.
        ASSERT_TRUE(BitEqual(inl, called)) << "round " << round;
        float want[16];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                // Starting from +0 matters for signed zeros: four terms of -0 added to +0 give +0,
                // while a sum that began with the first term would give -0. The k order matters
                // too, since float addition is not associative.
                float s = 0;
                for (int k = 0; k < 4; ++k) s += ra[i * 4 + k] * rb[k * 4 + j];
                want[i * 4 + j] = s;
            }
        float got[16];
        std::memcpy(got, &inl, sizeof got);
        for (int e = 0; e < 16; ++e) {
            // The sign and payload of a NaN can depend on operand order, so against this
            // hand-written sum it is enough that both are NaN. All other elements must match in
            // every bit, which is why memcmp is used: == would accept -0 for +0.
            if (std::isnan(want[e])) {
                EXPECT_TRUE(std::isnan(got[e])) << "round " << round << " element " << e;
                continue;
            }
            EXPECT_EQ(std::memcmp(&got[e], &want[e], sizeof(float)), 0)
                << "round " << round << " element " << e << ": " << got[e] << " against " << want[e];
        }
    }
}

TEST(MatrixProducts, KnownTranslateAndScale)
{
    const TD3DXMatrix t = Translation(1, 2, 3);
    const TD3DXMatrix s = FromRows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1});
    TD3DXMatrix m;
    // The fourth row of t is (1, 2, 3, 1), and multiplying by s scales it to (1 * 2, 2 * 3, 3 * 4)
    // = (2, 6, 12).
    MatrixMultiply(t, s, m);  // move, then scale: the translation is scaled
    EXPECT_EQ(m._41, 2.0f);
    EXPECT_EQ(m._42, 6.0f);
    EXPECT_EQ(m._43, 12.0f);
    // Now s is the left operand; its fourth row (0, 0, 0, 1) picks the fourth row of t unchanged,
    // so the move stays (1, 2, 3) while _22 keeps the scale 3.
    MatrixMultiplyRev(t, s, m);  // scale, then move
    EXPECT_EQ(m._41, 1.0f);
    EXPECT_EQ(m._42, 2.0f);
    EXPECT_EQ(m._43, 3.0f);
    EXPECT_EQ(m._22, 3.0f);
}

TEST(MatrixProducts, RotationThenTranslationMapsAKnownPoint)
{
    TD3DXMatrix r, m;
    D3DXMatrixRotationZ(r, Pi / 2);
    const TD3DXMatrix t = Translation(10, 20, 30);
    // The left operand acts first: (1, 0, 0) turns to (0, 1, 0) and is then moved to (10, 21, 30).
    MatrixMultiply(r, t, m);
    ExpectVecNear(Transform({1, 0, 0}, m), {10, 21, 30}, 1e-5f, "R then T");
    MatrixMultiplyRev(t, r, m);
    ExpectVecNear(Transform({1, 0, 0}, m), {10, 21, 30}, 1e-5f, "Rev(T, R)");
    // In the other order the point moves to (11, 20, 30), and the quarter turn then maps (x, y) to
    // (-y, x), giving (-20, 11, 30).
    D3DXMatrixMultiply(m, t, r);  // moved first, then turned
    ExpectVecNear(Transform({1, 0, 0}, m), {-20, 11, 30}, 1e-5f, "T then R");
}

TEST(MatrixProducts, OutputMayBeAnOperandExceptWhereForbidden)
{
    const TD3DXMatrix a = FromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const TD3DXMatrix b = FromRows({2, 0, 1, 0, 0, 1, 0, 3, 1, 1, 1, 1, 0, 2, 0, 1});
    // Computed from the untouched a and b before any in-place call. A product that wrote straight
    // into its operand would read the new _11 when working out _12 and miss this result.
    const TD3DXMatrix want = RefProduct(a, b);
    TD3DXMatrix x = a;
    MatrixMultiplySafe(x, b, x);
    ExpectMatrixNear(x, want, 0, "Safe, out = a");
    x = b;
    MatrixMultiplySafe(a, x, x);
    ExpectMatrixNear(x, want, 0, "Safe, out = b");
    x = a;
    D3DXMatrixMultiply(x, x, b);
    ExpectMatrixNear(x, want, 0, "D3DX, out = a");
}

// ---------------------------------------------------------------------------------------

TEST(MatrixInverseAffine, RefusesNonAffineAndLeavesOutputUntouched)
{
    // The pairs bracket the tolerance on the fourth column: an error of 0.0009 in _34 passes and
    // 0.0011 fails, 1.0005 in _44 passes and 1.002 fails. The values 0.998 and -0.002 check that
    // deviations below the ideal count as well.
    struct Case {
        const char* name;
        float e14, e24, e34, e44;
        bool ok;
    } cases[] = {
        {"_44 1.002", 0, 0, 0, 1.002f, false},   {"_44 1.0005", 0, 0, 0, 1.0005f, true},
        {"_44 0.998", 0, 0, 0, 0.998f, false},   {"_14 0.002", 0.002f, 0, 0, 1, false},
        {"_24 -0.002", 0, -0.002f, 0, 1, false}, {"_34 0.0011", 0, 0, 0.0011f, 1, false},
        {"_34 0.0009", 0, 0, 0.0009f, 1, true},  {"projection-like", 0, 0, 1, 0, false},
    };
    for (const Case& c : cases) {
        TD3DXMatrix m = Translation(1, 2, 3);
        m._14 = c.e14;
        m._24 = c.e24;
        m._34 = c.e34;
        m._44 = c.e44;
        TD3DXMatrix out = Filled(7);
        const int32_t hr = MatrixInverseAffine(out, m);
        if (c.ok) {
            EXPECT_EQ(hr, dxerr::S_OK) << c.name;
            // The input may be slightly off, but an accepted result must have exact values in its
            // fourth column; the small error is not carried into the inverse.
            EXPECT_EQ(out._44, 1.0f) << c.name;
            EXPECT_EQ(out._14, 0.0f) << c.name;
        } else {
            EXPECT_EQ(hr, dxerr::E_INVALIDARG) << c.name;
            EXPECT_TRUE(BitEqual(out, Filled(7))) << c.name << ": output was written";
        }
    }
}

TEST(MatrixInverseAffine, SingularPartIsRefusedNotFilledWithNaN)
{
    TD3DXMatrix m = IdentityMatrix;
    // The fourth column is still (0, 0, 0, 1), so the refusal can only come from the zero
    // determinant of the 3 x 3 part. It reports the same code as a non-affine input and likewise
    // leaves out alone.
    m._22 = 0;  // flattens y
    TD3DXMatrix out = Filled(7);
    EXPECT_EQ(MatrixInverseAffine(out, m), dxerr::E_INVALIDARG);
    EXPECT_TRUE(BitEqual(out, Filled(7)));
}

TEST(MatrixInverseAffine, TranslationAndIdentityProduct)
{
    TD3DXMatrix inv;
    ASSERT_EQ(MatrixInverseAffine(inv, Translation(1, 2, 3)), dxerr::S_OK);
    ExpectMatrixNear(inv, Translation(-1, -2, -3), 0, "inverse translation");

    // Turned, scaled unevenly and moved.
    TD3DXMatrix r, s = IdentityMatrix, m;
    // The axis is not of unit length, and the uneven scale means the 3 x 3 part is not orthogonal:
    // transposing it would not invert it, so a real inverse is needed to pass.
    D3DXMatrixRotationAxis(r, {1, 2, 3}, 0.7f);
    s._11 = 2;
    s._22 = 0.5f;
    s._33 = 3;
    MatrixMultiply(s, r, m);
    // m is both input and output here, so the Safe variant is required. The whole is scale, then
    // turn, then move.
    MatrixMultiplySafe(m, Translation(4, -5, 6), m);
    ASSERT_EQ(MatrixInverseAffine(inv, m), dxerr::S_OK);
    TD3DXMatrix id;
    // Both orders are checked, so an error that happens to cancel on one side still shows on the
    // other.
    MatrixMultiply(m, inv, id);
    ExpectMatrixNear(id, IdentityMatrix, 1e-5f, "M x inverse");
    MatrixMultiply(inv, m, id);
    ExpectMatrixNear(id, IdentityMatrix, 1e-5f, "inverse x M");
}

TEST(D3DXMatrixInverse, GeneralMatrixTimesInverseIsIdentity)
{
    TD3DXMatrix view, proj, m, inv, id;
    D3DXMatrixLookAtLH(view, {3, -4, 5}, {0, 1, 0}, {0, 0, 1});
    D3DXMatrixPerspectiveFovLH(proj, 1.0f, 4.0f / 3, 1, 100);
    // The projection puts the view depth into w, so the fourth column is not (0, 0, 0, 1) and
    // MatrixInverseAffine could not be used for this matrix.
    D3DXMatrixMultiply(m, view, proj);  // not affine
    float det = 0;
    ASSERT_TRUE(D3DXMatrixInverse(inv, &det, m));
    EXPECT_NE(det, 0.0f);
    D3DXMatrixMultiply(id, m, inv);
    ExpectMatrixNear(id, IdentityMatrix, 1e-4f, "M x inverse");
    D3DXMatrixMultiply(id, inv, m);
    ExpectMatrixNear(id, IdentityMatrix, 1e-4f, "inverse x M");

    // In place, and the determinant of a diagonal matrix.
    TD3DXMatrix d = FromRows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5});
    // Output and input are the same object. The determinant is 2 * 3 * 4 * 5 = 120, and each
    // diagonal element becomes its reciprocal: 2 to 0.5, 5 to 0.2.
    ASSERT_TRUE(D3DXMatrixInverse(d, &det, d));
    EXPECT_FLOAT_EQ(det, 120);
    EXPECT_FLOAT_EQ(d._11, 0.5f);
    EXPECT_FLOAT_EQ(d._44, 0.2f);
}

TEST(D3DXMatrixInverse, ZeroDeterminantFailsAndLeavesOutput)
{
    // The second row is twice the first, so the determinant is 0 although no row or column is
    // zero.
    const TD3DXMatrix singular = FromRows({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 1, 0, 0, 1});
    TD3DXMatrix out = Filled(7);
    float det = 1;
    EXPECT_FALSE(D3DXMatrixInverse(out, &det, singular));
    // det starts at 1, so reading 0 shows that the determinant is reported even when the inverse
    // fails, while the matrix output stays as it was.
    EXPECT_EQ(det, 0.0f);
    EXPECT_TRUE(BitEqual(out, Filled(7)));
    // The determinant pointer is optional, on the failing path too.
    EXPECT_FALSE(D3DXMatrixInverse(out, nullptr, ZeroMatrix));
}

TEST(D3DXMatrixTranspose, SwapsRowsAndColumnsInPlace)
{
    TD3DXMatrix m = FromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    // In place, _12 = 2 and _21 = 5 must change places; a copy without a temporary would overwrite
    // one of them before it was read.
    D3DXMatrixTranspose(m, m);
    ExpectMatrixNear(m, FromRows({1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}), 0);
}

// ---------------------------------------------------------------------------------------

TEST(Rotations, AxesTurnTowardsTheNextAxis)
{
    // Each row holds a rotation function, a start vector and where a quarter turn must take it.
    // The cycle is y to z, z to x, x to y; a matrix with its sines negated would give the opposite
    // vector.
    struct Case {
        const char* name;
        TD3DXMatrix& (*rot)(TD3DXMatrix&, float);
        TD3DXVector3 from, to;
    } cases[] = {
        {"X: y to z", D3DXMatrixRotationX, {0, 1, 0}, {0, 0, 1}},
        {"Y: z to x", D3DXMatrixRotationY, {0, 0, 1}, {1, 0, 0}},
        {"Z: x to y", D3DXMatrixRotationZ, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        TD3DXMatrix m;
        c.rot(m, Pi / 2);
        ExpectVecNear(Transform(c.from, m), c.to, 1e-6f, c.name);
    }
}

TEST(Rotations, OwnHelpersMatchTheirDefinitions)
{
    const float a = 0.6f;
    TD3DXMatrix own, want;
    MatrixRotationX(own, a);
    // The D3DX functions return a reference to their output, so want is filled and passed on in
    // one expression. The tolerance is 0 for the plain helpers, so they must give equal values,
    // not merely close ones.
    ExpectMatrixNear(own, D3DXMatrixRotationX(want, a), 0, "X");
    MatrixRotationY(own, a);
    ExpectMatrixNear(own, D3DXMatrixRotationY(want, a), 0, "Y");
    MatrixRotationZ(own, a);
    ExpectMatrixNear(own, D3DXMatrixRotationZ(want, a), 0, "Z");
    // The Neg helpers take the positive angle and must equal a turn by -a, which is why want is
    // built with -a. A tolerance of 1e-7 leaves room for rounding.
    MatrixRotationXNeg(own, a);
    ExpectMatrixNear(own, D3DXMatrixRotationX(want, -a), 1e-7f, "XNeg");
    MatrixRotationZNeg(own, a);
    ExpectMatrixNear(own, D3DXMatrixRotationZ(want, -a), 1e-7f, "ZNeg");
}

TEST(Rotations, AxisRotationAgreesWithTheAxisRotationsAndHandlesZero)
{
    const float a = 1.1f;
    TD3DXMatrix m, want;
    D3DXMatrixRotationAxis(m, {3, 0, 0}, a);  // the axis is normalised
    ExpectMatrixNear(m, D3DXMatrixRotationX(want, a), 1e-6f, "axis x");
    D3DXMatrixRotationAxis(m, {0, 0.5f, 0}, a);
    ExpectMatrixNear(m, D3DXMatrixRotationY(want, a), 1e-6f, "axis y");
    D3DXMatrixRotationAxis(m, {0, 0, 1}, a);
    ExpectMatrixNear(m, D3DXMatrixRotationZ(want, a), 1e-6f, "axis z");

    // A general axis keeps the axis and turns a perpendicular vector by a.
    const TD3DXVector3 axis = {1, 1, 0};
    D3DXMatrixRotationAxis(m, axis, a);
    ExpectVecNear(Transform(axis, m), axis, 1e-6f, "axis fixed");
    // (0, 0, 1) is perpendicular to the axis (1, 1, 0), so after a turn by a its component along
    // its old direction is cos a, about 0.4536 for 1.1.
    const TD3DXVector3 p = Transform({0, 0, 1}, m);
    EXPECT_NEAR(p.z, std::cos(a), 1e-6f);

    // Zero axis: the 3 x 3 part is cos a times the identity.
    D3DXMatrixRotationAxis(m, {0, 0, 0}, a);
    TD3DXMatrix scaled = IdentityMatrix;
    // With a zero axis the terms of the axis-angle formula that contain the axis vanish and only
    // cos a on the diagonal is left. That is a uniform scale, not a rotation, unless the angle is
    // 0 as in the last check.
    scaled._11 = scaled._22 = scaled._33 = std::cos(a);
    ExpectMatrixNear(m, scaled, 1e-7f, "zero axis");
    D3DXMatrixRotationAxis(m, {0, 0, 0}, 0);
    ExpectMatrixNear(m, IdentityMatrix, 0, "zero axis, angle 0");
}

// ---------------------------------------------------------------------------------------

TEST(Projection, PerspectiveFovKnownValuesAndDepthRange)
{
    TD3DXMatrix m;
    // The third argument multiplies _11: cot(45 degrees) = 1 gives _22 = 1 and _11 = 0.75. The
    // depth terms are _33 = 101 / (101 - 1) = 1.01 and _43 = -1 * 1.01.
    MatrixPerspectiveFov(m, Pi / 2, 0.75f, 1, 101);
    EXPECT_NEAR(m._11, 0.75f, 1e-6f);
    EXPECT_NEAR(m._22, 1.0f, 1e-6f);
    EXPECT_NEAR(m._33, 1.01f, 1e-6f);
    // _34 = 1 with _44 = 0 makes w equal to the view depth. Near then gives (1.01 - 1.01) / 1 = 0
    // and far gives (101 * 1.01 - 1.01) / 101 = 1.
    EXPECT_EQ(m._34, 1.0f);
    EXPECT_NEAR(m._43, -1.01f, 1e-6f);
    EXPECT_EQ(m._44, 0.0f);
    EXPECT_NEAR(Transform({0, 0, 1}, m).z, 0.0f, 1e-6f);    // near plane: depth 0
    EXPECT_NEAR(Transform({0, 0, 101}, m).z, 1.0f, 1e-6f);  // far plane: depth 1

    TD3DXMatrix d;
    D3DXMatrixPerspectiveFovLH(d, 0.9f, -4.0f / 3, 2, 500);  // negative aspect mirrors x
    // D3DX takes width over height and this function its reciprocal, so an aspect of -4/3 becomes
    // -0.75. The sign must survive, as it is what makes _11 negative.
    MatrixPerspectiveFov(m, 0.9f, -0.75f, 2, 500);
    ExpectMatrixNear(m, d, 1e-5f, "own with k = 1 / aspect");
    EXPECT_LT(d._11, 0.0f);
}

// An independent left-handed view: rows of the camera frame, transposed.
TD3DXMatrix IndependentLookAt(TD3DXVector3 eye, TD3DXVector3 at, TD3DXVector3 up)
{
    auto sub = [](TD3DXVector3 a, TD3DXVector3 b) { return TD3DXVector3{a.x - b.x, a.y - b.y, a.z - b.z}; };
    auto dot = [](TD3DXVector3 a, TD3DXVector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    auto cross = [](TD3DXVector3 a, TD3DXVector3 b) {
        return TD3DXVector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    // Divides by the length without a test for zero, so callers must keep at apart from eye and up
    // not parallel to the view direction.
    auto unit = [&](TD3DXVector3 v) {
        const float l = std::sqrt(dot(v, v));
        return TD3DXVector3{v.x / l, v.y / l, v.z / l};
    };
    const TD3DXVector3 forward = unit(sub(at, eye));
    // up x forward, in this order, gives a left-handed frame: z up and x forward make y the right
    // side. Swapping the operands would mirror the picture.
    const TD3DXVector3 right = unit(cross(up, forward));
    // Needs no normalising, because forward and right are already unit vectors at right angles.
    const TD3DXVector3 upward = cross(forward, right);
    // The axes stand in the columns, so a row vector times this matrix yields its dot products
    // with right, upward and forward. The fourth row subtracts the eye's own dot products, which
    // takes the eye to the origin.
    return FromRows({right.x, upward.x, forward.x, 0, right.y, upward.y, forward.y, 0, right.z, upward.z, forward.z, 0,
                     -dot(right, eye), -dot(upward, eye), -dot(forward, eye), 1});
}

struct LookCase {
    const char* name;
    TD3DXVector3 eye, at, up;
};
// The third case has an up vector that is neither of unit length nor perpendicular to the view
// direction (3, 2, 1), so the functions must straighten it themselves.
const LookCase LookCases[] = {
    {"along x, z up", {0, 0, 0}, {10, 0, 0}, {0, 0, 1}},
    {"offset eye", {5, -3, 2}, {-1, 4, 0}, {0, 0, 1}},
    {"tilted up vector", {1, 2, 3}, {4, 4, 4}, {0.3f, 0.2f, 2}},
};

TEST(LookAtRoll, RollZeroIsTheLeftHandedLookAt)
{
    for (const LookCase& c : LookCases) {
        TD3DXMatrix own, dx;
        MatrixLookAtRoll(c.eye, c.at, c.up, 0, own);
        D3DXMatrixLookAtLH(dx, c.eye, c.at, c.up);
        // Both functions are compared with a third construction, so an error shared by the two
        // would still be noticed.
        const TD3DXMatrix want = IndependentLookAt(c.eye, c.at, c.up);
        ExpectMatrixNear(own, want, 1e-5f, c.name);
        ExpectMatrixNear(dx, want, 1e-5f, c.name);
        // The point looked at must fall on the view axis: x and y are 0 and z is its distance from
        // the eye, 10 in the first case.
        ExpectVecNear(Transform(c.at, own), {0, 0, Transform(c.at, want).z}, 1e-4f, c.name);
    }
}

TEST(LookAtRoll, RollTurnsThePictureAboutTheViewAxis)
{
    const TD3DXVector3 probes[] = {{1, 2, 3}, {-4, 0.5f, 2}, {7, -7, 1}};
    for (const LookCase& c : LookCases)
        for (float roll : {Pi / 2, 0.3f, -1.2f}) {
            TD3DXMatrix m;
            MatrixLookAtRoll(c.eye, c.at, c.up, roll, m);
            const TD3DXMatrix plain = IndependentLookAt(c.eye, c.at, c.up);
            // The roll is applied after the plain view, in view space: the expected point comes
            // from turning v.x and v.y while the depth v.z stays. The negative roll in the list
            // pins the direction of the turn.
            const float co = std::cos(roll), si = std::sin(roll);
            for (const TD3DXVector3& p : probes) {
                const TD3DXVector3 v = Transform(p, plain);
                // A view-space point (x, y) turns to (x c - y s, x s + y c).
                ExpectVecNear(Transform(p, m), {v.x * co - v.y * si, v.x * si + v.y * co, v.z}, 1e-4f, c.name);
            }
        }
    // A quarter turn: the picture's right side goes up.
    TD3DXMatrix m;
    MatrixLookAtRoll({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, Pi / 2, m);
    const TD3DXVector3 rightOfAxis = Transform({1, 1, 0}, IndependentLookAt({0, 0, 0}, {1, 0, 0}, {0, 0, 1}));
    // Confirms the starting position, view-space x = 1, before the rolled result is judged; if the
    // plain view were wrong, the check after it would mean nothing.
    ASSERT_NEAR(rightOfAxis.x, 1, 1e-6f);
    ExpectVecNear(Transform({1, 1, 0}, m), {0, 1, 1}, 1e-6f, "quarter turn");
}

// The sine comes first and the cosine second. The result runs from 0 upwards, so (-h, h) must give
// 7 pi / 4 and not -pi / 4; neither value alone settles the quadrant.
TEST(AngleFromSinCos, QuadrantsCoverZeroToTwoPi)
{
    const float h = std::sqrt(0.5f);
    struct Case {
        float s, c, want;
    } cases[] = {
        {0, 1, 0},       {1, 0, Pi / 2},       {0, -1, Pi},          {-1, 0, 3 * Pi / 2},
        {h, h, Pi / 4},  {h, -h, 3 * Pi / 4}, {-h, -h, 5 * Pi / 4}, {-h, h, 7 * Pi / 4},
        {1.0000001f, 0, Pi / 2},  // rounding beyond 1 must not give NaN
    };
    for (const Case& c : cases) EXPECT_NEAR(AngleFromSinCos(c.s, c.c), c.want, 1e-5f) << c.s << ", " << c.c;
}

// ---------------------------------------------------------------------------------------

TEST(Colours, ToWordRoundsAndClamps)
{
    // Fields are given as r, g, b, a but the word has alpha in the top byte. In the first row 0.5
    // * 255 + 0.5 = 128 gives 80 and 0.25 * 255 + 0.5 = 64.25 gives 40. The third row requires NaN
    // to become 0 and 1.5 to become 255.
    struct Case {
        TD3DXColor c;
        TD3DColor want;
    } cases[] = {
        {{1, 0.5f, 0, 0.25f}, 0x40FF8000u},
        {{2, -1, 1, 0}, 0x00FF00FFu},
        {{0.999f, 0.001f, NAN, 1.5f}, 0xFFFF0000u},
        {{0.004f, 0.0061f, 0.0019f, 1}, 0xFF010200u},  // 1.52, 2.06, 0.98 after + 0.5
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorToD3DColor(c.c), c.want) << std::hex << c.want;
}

TEST(Colours, FromWordAndRoundTrip)
{
    const TD3DXColor c = D3DColorToColor(0x40FF8000u);
    EXPECT_FLOAT_EQ(c.r, 1);
    EXPECT_NEAR(c.g, 128 / 255.0f, 1e-6f);
    EXPECT_EQ(c.b, 0.0f);
    EXPECT_NEAR(c.a, 64 / 255.0f, 1e-6f);
    for (uint32_t v = 0; v < 256; ++v) {
        // Alpha and green count up, red counts down, and the xor only permutes the 256 values, so
        // each channel passes through every byte value. Each must come back exactly, which the
        // rounding in ColorToD3DColor has to ensure.
        const TD3DColor w = v << 24 | (255 - v) << 16 | v << 8 | (v ^ 0x5A);
        EXPECT_EQ(ColorToD3DColor(D3DColorToColor(w)), w);
    }
}

// ---------------------------------------------------------------------------------------

TEST(VectorHelpers, ArithmeticAndAliasing)
{
    TD3DXVector3 a = MakeVector3(1, 2, 3), b = MakeVector3(4, -5, 6), o;
    Vec3Add(a, b, o);
    ExpectVecNear(o, {5, -3, 9}, 0);
    Vec3Subtract(a, b, o);
    ExpectVecNear(o, {-3, 7, -3}, 0);
    // In Vec3Scale and Vec3Divide the output is the second argument and the factor the last,
    // unlike Add and Subtract.
    Vec3Scale(a, o, 2);
    ExpectVecNear(o, {2, 4, 6}, 0);
    Vec3Divide(b, o, 2);
    ExpectVecNear(o, {2, -2.5f, 3}, 0);
    EXPECT_FLOAT_EQ(Vec3Dot(a, b), 12);
    EXPECT_FLOAT_EQ(Vec3Length({3, 4, 12}), 13);
    TD3DXVector3 c = a;
    // y needs the old c.x: 3 * 4 - 1 * 6 = 6. If the new x of 27 were stored first, y would come
    // out wrong, so the function must finish reading before it writes.
    Vec3Cross(c, b, c);  // the output may be an input
    ExpectVecNear(c, {27, 6, -13}, 0);
    Vec3Normalize({0, 0, 5}, o);
    ExpectVecNear(o, {0, 0, 1}, 0);
}

TEST(VectorHelpers, ZeroDivisorsGiveZeroNotNaN)
{
    // The nines show that zero was really written: a function that returned early without touching
    // o would fail.
    TD3DXVector3 o = {9, 9, 9};
    Vec3Normalize({0, 0, 0}, o);
    ExpectVecNear(o, {0, 0, 0}, 0, "own normalise");
    o = {9, 9, 9};
    D3DXVec3Normalize(o, {0, 0, 0});
    ExpectVecNear(o, {0, 0, 0}, 0, "D3DX normalise");
    o = {9, 9, 9};
    Vec3Divide({1, 2, 3}, o, 0);
    ExpectVecNear(o, {0, 0, 0}, 0, "divide");
}

TEST(VectorHelpers, TransformByMatrix34IsColumnForm)
{
    // Three rows of four with the move in the last column, unlike TD3DXMatrix, which has it in the
    // fourth row. For (1, 1, 1) the first row gives 1 + 2 + 3 + 10 = 16.
    const float m[12] = {1, 2, 3, 10, 0, 1, 0, 20, -1, 0, 2, 30};
    TD3DXVector3 o;
    Vec3TransformByMatrix34({1, 1, 1}, m, o);
    ExpectVecNear(o, {16, 21, 31}, 0);
}

TEST(VectorTransforms, CoordDividesByWAndArraysFollowStrides)
{
    TD3DXMatrix proj;
    D3DXMatrixPerspectiveFovLH(proj, Pi / 2, 1, 1, 10);
    // With a 90 degree field and aspect 1 the x and y scales are 1, so (2, 1, 4) gets w = 4 and
    // becomes (2 / 4, 1 / 4). The depth is (4 * 10/9 - 10/9) / 4, about 0.833.
    const TD3DXVector3 p = Transform({2, 1, 4}, proj);
    ExpectVecNear(p, {0.5f, 0.25f, (4 * 10.0f / 9 - 10.0f / 9) / 4}, 1e-6f);
    // w = 0: a point on the camera plane.
    ExpectVecNear(Transform({1, 1, 0}, proj), {0, 0, 0}, 0, "w = 0");

    struct Vertex {
        TD3DXVector3 pos;
        float u, v;
        uint32_t colour;
        float pad[2];
    };
    // The size is used as the stride in the array calls below; 12 bytes of position are followed
    // by 20 bytes that those calls must step over.
    static_assert(sizeof(Vertex) == 32);
    Vertex verts[3] = {{{1, 2, 3}, 0.5f, 0.5f, 0xFFu, {}}, {{-1, 0, 5}, 1, 1, 0xAAu, {}}, {{0, 0, 9}, 0, 0, 0x1u, {}}};
    TD3DXMatrix m;
    D3DXMatrixMultiply(m, Translation(1, 1, 1), proj);
    TD3DXVector4 h[3];
    // This call writes four components and does not divide, so w is kept. Input and output have
    // different strides, 32 and 16 bytes, which would expose a function that used one stride for
    // both.
    D3DXVec3TransformArray(h, sizeof(TD3DXVector4), &verts[0].pos, sizeof(Vertex), m, 3);
    for (int i = 0; i < 3; ++i) {
        TD3DXVector4 want;
        D3DXVec4Transform(want, {verts[i].pos.x, verts[i].pos.y, verts[i].pos.z, 1}, m);
        EXPECT_EQ(h[i].x, want.x);
        EXPECT_EQ(h[i].w, want.w);
    }
    // Must be taken before the in-place call below, which overwrites the position it reads.
    const TD3DXVector3 want1 = Transform(verts[1].pos, m);
    D3DXVec3TransformCoordArray(&verts[0].pos, sizeof(Vertex), &verts[0].pos, sizeof(Vertex), m, 3);  // in place
    ExpectVecNear(verts[1].pos, want1, 0);
    EXPECT_EQ(verts[1].colour, 0xAAu);  // the rest of each vertex is kept
    EXPECT_EQ(verts[0].u, 0.5f);
}

TEST(VectorTransforms, Vec4TransformAndProject)
{
    TD3DXVector4 o;
    // The move sits in the fourth row and is multiplied by w, so w = 0 removes it.
    D3DXVec4Transform(o, {1, 2, 3, 0}, Translation(5, 5, 5));  // w = 0: a direction does not move
    EXPECT_EQ(o.x, 1.0f);
    EXPECT_EQ(o.w, 0.0f);

    const TD3DViewport9 vp = {10, 20, 200, 100, 0, 1};
    TD3DXVector3 s;
    // Null matrices stand for identity. x is 10 + (0 + 1) * 200 / 2 = 110 and y is 20 + (1 - 0) *
    // 100 / 2 = 70; y is flipped because screen rows run downwards.
    D3DXVec3Project(s, {0, 0, 0.5f}, vp, nullptr, nullptr, nullptr);
    ExpectVecNear(s, {110, 70, 0.5f}, 1e-5f, "identity transforms");
    D3DXVec3Project(s, {1, 1, 0}, vp, nullptr, nullptr, nullptr);
    ExpectVecNear(s, {210, 20, 0}, 1e-5f, "top right corner");

    TD3DXMatrix view, proj;
    D3DXMatrixLookAtLH(view, {0, 0, 0}, {1, 0, 0}, {0, 0, 1});
    D3DXMatrixPerspectiveFovLH(proj, 1, 2, 1, 100);
    const TD3DXMatrix world = Translation(3, 0, 0);
    // The world matrix moves x from -2 to 1, and the view looks along +x, so the depth is 1, which
    // is the near plane: z is 0 and the point lands in the viewport centre.
    D3DXVec3Project(s, {-2, 0, 0}, vp, &proj, &view, &world);  // at the near plane on the axis
    ExpectVecNear(s, {110, 70, 0}, 1e-4f, "on the view axis");
}

TEST(VectorTransforms, HermiteEndsAndMiddle)
{
    // Traced for the middle: x = 0.125 * 4 + 0.5 * 1 = 1, y = 0.5 * 2 = 1, z = -0.125 * 8 = -1.
    // Putting the tangents on different axes keeps their contributions apart.
    const TD3DXVector3 v1 = {0, 0, 0}, t1 = {4, 0, 0}, v2 = {1, 2, 0}, t2 = {0, 0, 8};
    TD3DXVector3 o;
    ExpectVecNear(D3DXVec3Hermite(o, v1, t1, v2, t2, 0), v1, 0, "s = 0");
    ExpectVecNear(D3DXVec3Hermite(o, v1, t1, v2, t2, 1), v2, 1e-6f, "s = 1");
    // s = 0.5: h = (0.5, 0.125, 0.5, -0.125).
    ExpectVecNear(D3DXVec3Hermite(o, v1, t1, v2, t2, 0.5f), {1.0f, 1.0f, -1.0f}, 1e-6f, "s = 0.5");
}

// ---------------------------------------------------------------------------------------

void ExpectQuatNear(const TD3DXQuaternion& got, const TD3DXQuaternion& want, float tol, const char* what = "")
{
    // Compares component by component, so q and -q count as different here although they describe
    // the same rotation.
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
    EXPECT_NEAR(got.w, want.w, tol) << what;
}

TEST(Quaternions, ProductOrderIsFirstThenSecond)
{
    TD3DXQuaternion o;
    // q1 followed by q2 is the Hamilton product q2 q1: i then j gives j i = -k.
    ExpectQuatNear(D3DXQuaternionMultiply(o, {1, 0, 0, 0}, {0, 1, 0, 0}), {0, 0, -1, 0}, 0, "i, j");
    ExpectQuatNear(D3DXQuaternionMultiply(o, {0, 1, 0, 0}, {1, 0, 0, 0}), {0, 0, 1, 0}, 0, "j, i");
    const TD3DXQuaternion q1 = {0.1f, 0.2f, 0.3f, 0.9f}, q2 = {-0.4f, 0.5f, 0.1f, 0.7f};
    TD3DXQuaternion a = q1;
    // Storing a.x early would spoil the other three components, which all need the old value. The
    // expected numbers are written out from q2 q1 and come to (-0.16, 0.72, 0.17, 0.54).
    D3DXQuaternionMultiply(a, a, q2);  // the output may be an input
    ExpectQuatNear(a, {0.7f * 0.1f + -0.4f * 0.9f + 0.5f * 0.3f - 0.1f * 0.2f,
                       0.7f * 0.2f - -0.4f * 0.3f + 0.5f * 0.9f + 0.1f * 0.1f,
                       0.7f * 0.3f + -0.4f * 0.2f - 0.5f * 0.1f + 0.1f * 0.9f,
                       0.7f * 0.9f - -0.4f * 0.1f - 0.5f * 0.2f - 0.1f * 0.3f},
                   1e-6f, "general");
}

TEST(Quaternions, AxisNormaliseInverse)
{
    TD3DXQuaternion q;
    // The axis is normalised and the angle halved: sin(pi / 2) = 1 goes to z and cos(pi / 2) = 0
    // to w.
    D3DXQuaternionRotationAxis(q, {0, 0, 2}, Pi);
    ExpectQuatNear(q, {0, 0, 1, 0}, 1e-6f, "half turn about z");
    // A zero axis leaves only the cosine of the half angle in w, so the result is not a unit
    // quaternion.
    D3DXQuaternionRotationAxis(q, {0, 0, 0}, 1);
    ExpectQuatNear(q, {0, 0, 0, std::cos(0.5f)}, 1e-7f, "zero axis");

    D3DXQuaternionNormalize(q, {0, 3, 0, 4});
    ExpectQuatNear(q, {0, 0.6f, 0, 0.8f}, 1e-7f, "normalise");
    D3DXQuaternionNormalize(q, {0, 0, 0, 0});
    ExpectQuatNear(q, {0, 0, 0, 0}, 0, "normalise zero");

    // Not of unit length: the squared length is 1 + 4 + 4 + 16 = 25. The inverse must divide the
    // conjugate by it, so a function that returned the bare conjugate would fail.
    const TD3DXQuaternion r = {1, 2, -2, 4};
    TD3DXQuaternion inv, id;
    D3DXQuaternionInverse(inv, r);
    ExpectQuatNear(inv, {-1 / 25.0f, -2 / 25.0f, 2 / 25.0f, 4 / 25.0f}, 1e-7f, "inverse");
    D3DXQuaternionMultiply(id, r, inv);
    ExpectQuatNear(id, {0, 0, 0, 1}, 1e-6f, "q q^-1");
    D3DXQuaternionInverse(inv, {0, 0, 0, 0});
    ExpectQuatNear(inv, {0, 0, 0, 0}, 0, "inverse of zero");
}

TEST(Quaternions, SlerpTakesTheShorterArc)
{
    const TD3DXQuaternion id = {0, 0, 0, 1};
    TD3DXQuaternion quarter, eighth, o;
    D3DXQuaternionRotationAxis(quarter, {0, 0, 1}, Pi / 2);
    D3DXQuaternionRotationAxis(eighth, {0, 0, 1}, Pi / 4);
    ExpectQuatNear(D3DXQuaternionSlerp(o, id, quarter, 0), id, 1e-6f, "t = 0");
    ExpectQuatNear(D3DXQuaternionSlerp(o, id, quarter, 1), quarter, 1e-6f, "t = 1");
    ExpectQuatNear(D3DXQuaternionSlerp(o, id, quarter, 0.5f), eighth, 1e-6f, "t = 0.5");
    // The dot product of this with id is negative, so Slerp has to flip one end. Without the flip
    // it would run the long way round and miss the eighth turn at t = 0.5.
    const TD3DXQuaternion negated = {-quarter.x, -quarter.y, -quarter.z, -quarter.w};
    ExpectQuatNear(D3DXQuaternionSlerp(o, id, negated, 0.5f), eighth, 1e-6f, "-q is the same rotation");
    // The angle between equal ends is 0 and so is its sine; dividing by it would give NaN, so this
    // case needs a path of its own.
    ExpectQuatNear(D3DXQuaternionSlerp(o, quarter, quarter, 0.3f), quarter, 1e-6f, "equal ends");
}

// ---------------------------------------------------------------------------------------

TEST(MatrixClass, ForwardsToTheMatrixOperations)
{
    // Created with new and given up through Free, not delete; the tests release each object in
    // this way.
    MatrixClass* m = new MatrixClass();
    TD3DXMatrix got;
    m->GetMatrix(got);
    EXPECT_TRUE(BitEqual(got, IdentityMatrix));
    m->SetPosition({1, 2, 3});
    TD3DXVector3 p;
    m->GetPosition(p);
    ExpectVecNear(p, {1, 2, 3}, 0);
    EXPECT_EQ(m->Matrix._42, 2.0f);

    const TD3DXVector3 y = {0, 5, 0};
    // Only the second row changes. GetAxes accepts null pointers in the same manner and skips
    // those outputs.
    m->SetAxes(nullptr, &y, nullptr);  // absent axes are skipped
    TD3DXVector3 gx, gy;
    m->GetAxes(&gx, &gy, nullptr);
    ExpectVecNear(gx, {1, 0, 0}, 0);
    ExpectVecNear(gy, {0, 5, 0}, 0);
    // The scale is the length of each axis row, so y reads 5 after SetAxes, and Normalize brings
    // all three back to 1.
    m->GetScale(p);
    ExpectVecNear(p, {1, 5, 1}, 1e-6f, "scale");
    m->Normalize();
    m->GetScale(p);
    ExpectVecNear(p, {1, 1, 1}, 1e-6f, "normalised");

    // Rebuilds the axes in the matrix itself: the direction (0, 2, 0) is normalised and becomes
    // the x axis. The fourth row is not part of this, so the position set earlier must survive.
    EXPECT_TRUE(m->GetBasisForDirection({0, 2, 0}, {0, 0, 1}));
    m->GetAxes(&gx, nullptr, nullptr);
    ExpectVecNear(gx, {0, 1, 0}, 1e-6f, "forward");
    m->GetPosition(p);
    ExpectVecNear(p, {1, 2, 3}, 0, "position kept");
    m->Free();
}

TEST(MatrixClass, SavesAndLoadsItsSixteenFloats)
{
    TD3DXMatrix src = FromRows({1, -2, 3.5f, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1});
    MatrixClass* a = new MatrixClass(src);
    TStringStream s;
    a->SaveToString(s);
    // Eight hex digits for the byte count and two for each of the 64 bytes. The count 00000040
    // reads high digit first, whereas a float is dumped in memory order, so 1.0f (3F800000)
    // appears as 0000803F.
    ASSERT_EQ(s.Size(), 8u + 128u);
    EXPECT_EQ(s.DataString().substr(0, 16), "000000400000803F");  // 64 bytes, then 1.0f
    MatrixClass* b = new MatrixClass();
    // Saving and loading share one stream, so it is rewound to the count before b reads it.
    s.Seek(0);
    EXPECT_TRUE(b->LoadFromString(s));
    EXPECT_TRUE(BitEqual(b->Matrix, src));
    a->Free();
    b->Free();
}

// ---------------------------------------------------------------------------------------

TEST(PlaneClass, NormalisedAndStrictlyInFront)
{
    PlaneClass p;
    // The normal is scaled to unit length and d is minus its dot product with the point, -(1 * 2)
    // = -2. A point is in front when n . p + d is greater than 0: 2.001 gives 0.001 and passes, 2
    // gives exactly 0 and does not.
    p.SetFromPointNormal({0, 0, 2}, {0, 0, 10});
    ExpectVecNear(p.n, {0, 0, 1}, 0);
    EXPECT_EQ(p.d, -2.0f);
    EXPECT_TRUE(p.IsInFront({5, 5, 2.001f}));
    EXPECT_FALSE(p.IsInFront({5, -5, 2}));  // on the plane
    EXPECT_FALSE(p.IsInFront({0, 0, 1}));
}

TEST(FrustumClass, EdgesOfANinetyDegreeView)
{
    FrustumClass f;
    // An eye away from the origin brings the planes' d terms into play; at the origin they would
    // be 0 and an error in them would go unseen.
    const TD3DXVector3 eye = {10, 20, 30};
    f.Build(eye, {5, 0, 0}, 90, {0, 0, 1});  // forward +x, side +y, up +z
    // Gives a point 100 units from the eye, raised by upDeg and turned by sideDeg towards +y,
    // which is the right side here. 57.29578 converts degrees to radians.
    auto at = [&](float upDeg, float sideDeg) {
        const float u = upDeg / 57.29578f, s = sideDeg / 57.29578f;
        return TD3DXVector3{eye.x + 100 * std::cos(u) * std::cos(s), eye.y + 100 * std::cos(u) * std::sin(s),
                            eye.z + 100 * std::sin(u)};
    };
    // Each flag says whether the point is in front of that plane. An angle of 90 puts the top and
    // bottom limits between 44 and 46 degrees from the axis, but the side limits between 59 and
    // 61, so the view is wider than it is high.
    struct Case {
        const char* name;
        TD3DXVector3 p;
        bool top, bottom, left, right;
    } cases[] = {
        {"ahead", at(0, 0), true, true, true, true},
        {"44 up", at(44, 0), true, true, true, true},
        {"46 up", at(46, 0), false, true, true, true},
        {"46 down", at(-46, 0), true, false, true, true},
        {"59 right", at(0, 59), true, true, true, true},
        {"61 right", at(0, 61), true, true, true, false},
        {"61 left", at(0, -61), true, true, false, true},
        {"behind", {eye.x - 50, eye.y, eye.z}, false, false, false, false},
        {"the eye lies on every plane", eye, false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.Planes[FrustumClass::PlaneTop].IsInFront(c.p), c.top) << c.name;
        EXPECT_EQ(f.Planes[FrustumClass::PlaneBottom].IsInFront(c.p), c.bottom) << c.name;
        EXPECT_EQ(f.Planes[FrustumClass::PlaneLeft].IsInFront(c.p), c.left) << c.name;
        EXPECT_EQ(f.Planes[FrustumClass::PlaneRight].IsInFront(c.p), c.right) << c.name;
        // ContainsPoint must equal all four plane tests together, so a point that lies on a plane
        // is outside, the eye included.
        EXPECT_EQ(f.ContainsPoint(c.p), c.top && c.bottom && c.left && c.right) << c.name;
    }
}

}  // namespace
