// Geometry helpers: vector arithmetic, rotations by axis and quaternion,
// bases from directions, intersections, projection to the interface space,
// random directions and spherical angles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <set>
#include <vector>

#include "platform/rtl.h"
#include "render/RE_Geometry.h"
#include "support/TestSupport.h"

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

// A tolerance of 0 demands equal components, though -0 still equals 0. A NaN fails at any
// tolerance, because its difference never compares as small enough.
void ExpectVecNear(const TD3DXVector3& got, const TD3DXVector3& want, float tol, const std::string& what = "")
{
    EXPECT_NEAR(got.x, want.x, tol) << what << " x";
    EXPECT_NEAR(got.y, want.y, tol) << what << " y";
    EXPECT_NEAR(got.z, want.z, tol) << what << " z";
}

// Takes its argument by value, so the caller's vector keeps its length.
TD3DXVector3 Unit(TD3DXVector3 v)
{
    VecNormalize(v);
    return v;
}

TD3DXMatrix Translation(float x, float y, float z)
{
    TD3DXMatrix m = IdentityMatrix;
    MatrixSetTranslation(m, {x, y, z});
    return m;
}

// A value that no case here can produce. An output that still holds it afterwards was not written.
const TD3DXVector3 Sentinel = {-777, -777, -777};

// ---------------------------------------------------------------------------------------

TEST(VecArithmetic, SmallOperations)
{
    TD3DXVector3 o;
    VecFromTo({1, 2, 3}, {4, 4, 4}, o);
    ExpectVecNear(o, {3, 2, 1}, 0, "from-to");
    // The plain cross product of x and y is (0, 0, 1); this variant flips only the z component.
    // The next call, y cross z, shows that x keeps its sign.
    VecCrossNegZ({1, 0, 0}, {0, 1, 0}, o);
    ExpectVecNear(o, {0, 0, -1}, 0, "cross, z negated");
    VecCrossNegZ({0, 1, 0}, {0, 0, 1}, o);
    ExpectVecNear(o, {1, 0, 0}, 0, "cross, x kept");
    TD3DXVector3 acc = {1, 1, 1};
    // Adds twice the difference to what is already there: (1, 1, 1) + 2 * (2, 1, 0) = (5, 3, 1).
    VecAddScaledDiff({3, 2, 1}, {1, 1, 1}, acc, 2);
    ExpectVecNear(acc, {5, 3, 1}, 0, "add scaled difference");
    VecLerp({0, 0, 0}, {4, 8, -4}, o, 0.25f);
    ExpectVecNear(o, {1, 2, -1}, 0, "lerp");
    o = {1, -2, 3};
    VecNegate(o);
    ExpectVecNear(o, {-1, 2, -3}, 0, "negate");
    TD3DXVector3 a = {1, 2, 3};
    VecSub(a, {1, 1, 1}, a);  // output = input
    ExpectVecNear(a, {0, 1, 2}, 0, "sub in place");
    // The inputs must be read before the output is written. If y were stored first, z would be
    // computed from the new y = 2 and come out as -2 instead of -1.
    VecCross(a, {1, 0, 0}, a);
    ExpectVecNear(a, {0, 2, -1}, 0, "cross in place");
    EXPECT_FLOAT_EQ(VecLength({2, 3, 6}), 7);
    EXPECT_FLOAT_EQ(VecDot({1, 2, 3}, {-1, 0, 2}), 5);
    const TD3DXQuaternion q = MakeVector4(0.1, 0.2, -0.3, 1.0);
    EXPECT_EQ(q.x, 0.1f);
    EXPECT_EQ(q.z, -0.3f);
}

TEST(VecArithmetic, ZeroVectorsAndAnglesGiveNoNaN)
{
    TD3DXVector3 z = {0, 0, 0};
    VecNormalize(z);
    ExpectVecNear(z, {0, 0, 0}, 0, "normalise zero");
    VecNormalizeTo({0, 0, 0}, z);
    ExpectVecNear(z, {0, 0, 0}, 0, "normalise-to zero");
    // A zero vector has no direction, so the cosine is defined as 0 rather than the result of
    // dividing by a zero length.
    EXPECT_EQ(VecCosAngle({1, 0, 0}, {0, 0, 0}), 0.0f);
    EXPECT_NEAR(VecAngleBetween({1, 0, 0}, {-3, 0, 0}), Pi, 1e-6f);
    EXPECT_NEAR(VecAngleBetween({1, 0, 0}, {0, 0, 2}), Pi / 2, 1e-6f);
    // Parallel pairs whose cosine rounds past 1.
    const TD3DXVector3 pairs[][2] = {{{0.1f, 0.2f, 0.3f}, {0.3f, 0.6f, 0.9f}},
                                     {{1e-3f, 7, 3}, {2e-3f, 14, 6}},
                                     {{0.7f, 0.7f, 0.7f}, {0.7f, 0.7f, 0.7f}}};
    for (const auto& p : pairs) {
        const float ang = VecAngleBetween(p[0], p[1]);
        EXPECT_FALSE(std::isnan(ang));
        // Near a cosine of 1 the arc cosine magnifies rounding: an error of 1.2e-7 in the cosine
        // already gives an angle of about 5e-4. A tighter tolerance would fail on correct results.
        EXPECT_NEAR(ang, 0, 1e-3f);
    }
}

TEST(VecArithmetic, DoubleVectors)
{
    TVector3d o;
    VecAddD(MakeVectorD(1, 2, 3), MakeVectorD(0.5, 0.5, 0.5), o);
    EXPECT_EQ(o.y, 2.5);
    EXPECT_EQ(VecLengthD(MakeVectorD(3, 4, 12)), 13);
    // A length this small is reported as exactly 0, so callers can test for zero before dividing.
    EXPECT_EQ(VecLengthD(MakeVectorD(5e-8, 0, 0)), 0);
    VecToVecD({0.25f, -1, 2}, o);
    EXPECT_EQ(o.x, 0.25);
    EXPECT_EQ(o.z, 2);
}

// ---------------------------------------------------------------------------------------

TEST(Transforms, PointTransformsAndTheInverseFrame)
{
    TD3DXMatrix proj;
    D3DXMatrixPerspectiveFovLH(proj, Pi / 2, 1, 1, 10);
    TD3DXVector3 v = {2, 1, 4};
    // With this projection x and y keep their values, z becomes 30 / 9 and w would be 4. Dividing
    // by w would give (0.5, 0.25, 0.83) instead.
    VecTransformInPlace(v, proj);  // no division by w
    ExpectVecNear(v, {2, 1, 4 * 10.0f / 9 - 10.0f / 9}, 1e-5f, "no w division");

    TD3DXMatrix r, m;
    D3DXMatrixRotationAxis(r, {1, -1, 2}, 0.8f);
    // Vectors are rows, so the left factor acts first: rotate, then move. That is why the origin
    // ends up at exactly (10, -20, 5) in the offset check below.
    MatrixMultiply(r, Translation(10, -20, 5), m);
    TD3DXVector3 world, back;
    VecTransformAndOffset({4, 5, 6}, {0, 0, 0}, m, world);
    VecInverseTransformCoord(world, m, back);
    ExpectVecNear(back, {4, 5, 6}, 1e-4f, "world to own frame");
    // The offset is added after the transform, unrotated: (10, -20, 5) + (1, 1, 1) = (11, -19, 6).
    VecTransformAndOffset({0, 0, 0}, {1, 1, 1}, m, world);
    ExpectVecNear(world, {11, -19, 6}, 1e-5f, "transform and offset");
    // An all-zero matrix has no inverse. The result must be the zero vector, not infinities or NaN
    // from dividing by the determinant.
    VecInverseTransformCoord({1, 2, 3}, ZeroMatrix, back);
    ExpectVecNear(back, {0, 0, 0}, 0, "singular frame");
}

TEST(Transforms, AxisRotationTurnsByMinusAngle)
{
    TD3DXVector3 o;
    // A right-handed quarter turn about z would take x to +y; this helper gives -y. Callers depend
    // on that sign, so it must not be "corrected" on its own.
    VecRotateAroundAxis({1, 0, 0}, {0, 0, 1}, o, Pi / 2);
    ExpectVecNear(o, {0, -1, 0}, 1e-6f);
    // The axis has length 3, so it need not be a unit vector.
    VecRotateAroundAxis({0, 1, 0}, {3, 0, 0}, o, Pi / 2);
    ExpectVecNear(o, {0, 0, -1}, 1e-6f);
}

TEST(Transforms, QuaternionAndAxisRotationAgree)
{
    const TD3DXVector3 axes[] = {{0, 0, 1}, {1, 2, 3}, {-1, 0.5f, 0}};
    const float angles[] = {0.3f, Pi / 2, -2.0f};
    const TD3DXVector3 vectors[] = {{1, 0, 0}, {0.3f, -2, 5}};
    for (const auto& axis : axes)
        for (float angle : angles)
            for (const auto& v : vectors) {
                TD3DXQuaternion q;
                D3DXQuaternionRotationAxis(q, axis, angle);
                TD3DXVector3 byQ, byAxis;
                // The quaternion helper must turn in the same direction as the axis helper, so it
                // too turns by minus the angle given to D3DX. Changing the sign in one of them
                // alone breaks this test.
                VecRotateByQuaternion(q, v, byQ);
                VecRotateAroundAxis(v, axis, byAxis, angle);
                ExpectVecNear(byQ, byAxis, 1e-5f, "angle " + std::to_string(angle));
            }
}

TEST(Transforms, QuaternionProductAppliesInD3DXOrder)
{
    TD3DXQuaternion q1, q2, q12;
    D3DXQuaternionRotationAxis(q1, {0, 0, 1}, Pi / 2);
    D3DXQuaternionRotationAxis(q2, {1, 0, 0}, Pi / 2);
    D3DXQuaternionMultiply(q12, q1, q2);
    const TD3DXVector3 v = {0.2f, 1, -0.5f};
    TD3DXVector3 composed, stepwise;
    VecRotateByQuaternion(q12, v, composed);
    // Because the helper turns the opposite way, the product of q1 and q2 acts as q2 first and q1
    // second. Here (0.2, 1, -0.5) goes to (0.2, -0.5, -1) and then to (-0.5, -0.2, -1).
    VecRotateByQuaternion(q2, v, stepwise);
    VecRotateByQuaternion(q1, stepwise, stepwise);
    ExpectVecNear(composed, stepwise, 1e-5f);
    VecRotateByQuaternion(q1, v, stepwise);
    VecRotateByQuaternion(q2, stepwise, stepwise);
    // Taking q1 first gives (1, -0.5, 0.2), about 1.8 away by this measure. Without this check the
    // test could pass for turns that happen to commute.
    EXPECT_GT(std::fabs(composed.x - stepwise.x) + std::fabs(composed.y - stepwise.y), 0.1f)
        << "the other order must differ for these turns";
}

TEST(Transforms, QuaternionFromVectorsTurnsTheFirstOntoTheSecond)
{
    // Opposite vectors have a zero cross product, which gives no axis. The cases check only where
    // the first vector lands, so the choice of perpendicular axis stays free.
    const TD3DXVector3 pairs[][2] = {
        {{1, 0, 0}, {0, 1, 0}},     {{1, 2, 3}, {-3, 0.5f, 2}}, {{0, 0, 5}, {0, 1, 1}},
        {{1, 0, 0}, {1, 0.001f, 0}}, {{2, -1, 0}, {-1, 3, 4}},
        // opposite vectors turn by pi about some perpendicular axis
        {{1, 0, 0}, {-1, 0, 0}},    {{-1, 0, 0}, {1, 0, 0}},    {{0, 0, 2}, {0, 0, -3}},
        {{1, 2, 3}, {-1, -2, -3}},
    };
    for (const auto& p : pairs) {
        TD3DXQuaternion q;
        QuaternionFromVectors(p[0], p[1], q);
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1, 1e-5f);
        TD3DXVector3 turned;
        VecRotateByQuaternion(q, p[0], turned);
        TD3DXVector3 want;
        // A rotation keeps length, so the expected vector has the direction of the second input
        // and the length of the first.
        VecScale(Unit(p[1]), want, VecLength(p[0]));
        ExpectVecNear(turned, want, 1e-4f);
    }
    TD3DXQuaternion q;
    QuaternionFromVectors({0, 0, 0}, {1, 0, 0}, q);  // no direction: no turn
    // A quaternion and its negative describe the same rotation, so w = -1 also means no turn and
    // only the absolute value is tested.
    EXPECT_NEAR(std::fabs(q.w), 1, 1e-6f);
    QuaternionFromVectors({0, 2, 0}, {0, 5, 0}, q);
    EXPECT_NEAR(std::fabs(q.w), 1, 1e-6f);
}

TEST(Transforms, VecToAngles)
{
    struct Case {
        TD3DXVector3 v;
        // Yaw runs from x towards z and is kept within 0 to two pi, so (0, 0, -1) gives 3 pi / 2
        // and not -pi / 2. Pitch is the elevation along y: (1, -1, -1) falls by atan(1 / sqrt 2),
        // about 0.6155.
        float yaw, pitch;
    } cases[] = {
        {{1, 0, 0}, 0, 0},           {{0, 0, 3}, Pi / 2, 0},     {{-1, 0, 0}, Pi, 0},
        {{0, 0, -1}, 3 * Pi / 2, 0}, {{1, 1, 0}, 0, Pi / 4},     {{1, -1, -1}, 2 * Pi - Pi / 4, -0.6154797f},
    };
    for (const Case& c : cases) {
        float yaw = -1, pitch = -1;
        VecToAngles(c.v, &yaw, &pitch);
        EXPECT_NEAR(yaw, c.yaw, 1e-5f);
        EXPECT_NEAR(pitch, c.pitch, 1e-5f);
    }
    float pitch = 0;
    // Straight down leaves yaw without a meaning. The null pointer also shows that the yaw output
    // is optional.
    VecToAngles({0, -2, 0}, nullptr, &pitch);
    EXPECT_NEAR(pitch, -Pi / 2, 1e-6f);
}

// ---------------------------------------------------------------------------------------

TEST(MatrixHelpers, ColumnsRowsAndTranslation)
{
    TD3DXMatrix rot, m;
    D3DXMatrixRotationZ(rot, 0.3f);
    m = rot;
    MatrixScaleAxes(m, {2, 3, 4});
    TD3DXVector3 s;
    // Scaling and measuring both work on columns. Had the rows been scaled, the first column of
    // this rotation would measure about 2.11 instead of 2.
    MatrixGetScale(m, s);
    ExpectVecNear(s, {2, 3, 4}, 1e-6f, "scale of the columns");
    MatrixNormalizeAxes(m);
    EXPECT_NEAR(m._11, rot._11, 1e-6f);
    EXPECT_NEAR(m._12, rot._12, 1e-6f);
    EXPECT_NEAR(m._21, rot._21, 1e-6f);
    EXPECT_NEAR(m._22, rot._22, 1e-6f);
    EXPECT_NEAR(m._33, 1, 1e-6f);

    // Two moves in a row show that the translation accumulates: (1, 2, 3) + (1, 0, 0) = (2, 2, 3).
    MatrixTranslate(m, {1, 2, 3});
    MatrixTranslate(m, {1, 0, 0});
    TD3DXVector3 t;
    MatrixGetTranslation(m, t);
    ExpectVecNear(t, {2, 2, 3}, 0, "translate");
    MatrixClearTranslation(m);
    MatrixGetTranslation(m, t);
    ExpectVecNear(t, {0, 0, 0}, 0, "cleared");

    TD3DXVector3 x = Sentinel, z = Sentinel;
    // Axes are read from rows, unlike the scale, which is measured on columns. A null pointer
    // skips an axis that is not wanted.
    MatrixGetAxes(rot, &x, nullptr, &z);
    ExpectVecNear(x, {rot._11, rot._12, rot._13}, 0, "row 1");
    ExpectVecNear(z, {0, 0, 1}, 0, "row 3");

    TD3DXMatrix zero = ZeroMatrix;
    zero._11 = 5;
    MatrixNormalizeAxes(zero);  // zero columns stay zero, no NaN
    EXPECT_EQ(zero._11, 1.0f);
    EXPECT_EQ(zero._22, 0.0f);
}

TEST(MatrixHelpers, LookAtRotationFacesTheTarget)
{
    // Starting from a translated matrix shows that the look-at overwrites the fourth row instead
    // of leaving the old 9s there.
    TD3DXMatrix m = Translation(9, 9, 9);
    MatrixLookAtRotation({1, 1, 1}, {4, 5, 1}, {0, 0, 1}, m);
    TD3DXVector3 x, y, z, t;
    MatrixGetAxes(m, &x, &y, &z);
    MatrixGetTranslation(m, t);
    // The target lies (3, 4, 0) away at distance 5, giving (0.6, 0.8, 0). Row 1 is up cross row 3,
    // and row 2 completes the frame.
    ExpectVecNear(z, {0.6f, 0.8f, 0}, 1e-6f, "row 3 towards the target");
    ExpectVecNear(x, {-0.8f, 0.6f, 0}, 1e-6f, "row 1");
    ExpectVecNear(y, {0, 0, 1}, 1e-6f, "row 2");
    ExpectVecNear(t, {0, 0, 0}, 0, "no translation");
    EXPECT_EQ(m._44, 1.0f);
}

TEST(MatrixHelpers, BasisForDirection)
{
    struct Case {
        const char* name;
        TD3DXVector3 dir, up;
        // False means that up was zero or parallel to the direction and a substitute was used: y,
        // or x when the direction itself lies along y. The matrix still receives a complete basis.
        // A zero direction becomes x and does not make the result false.
        bool result;
        // Expected rows: the unit direction, then up cross direction, then the up made
        // perpendicular to both. With direction x and up (1, 0, 1), the last one comes out as (0,
        // 0, 1).
        TD3DXVector3 d, s, u;
    } cases[] = {
        {"x forward, z up", {1, 0, 0}, {0, 0, 1}, true, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"unnormalised inputs", {2, 0, 0}, {0, 0, 5}, true, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"up not perpendicular", {1, 0, 0}, {1, 0, 1}, true, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"zero direction", {0, 0, 0}, {0, 1, 0}, true, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {"z with up z: substitute y", {0, 0, 1}, {0, 0, 1}, false, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {"y with up y: substitute x", {0, 1, 0}, {0, 1, 0}, false, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {"zero up", {0, -3, 0}, {0, 0, 0}, false, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}},
        {"up opposite", {1, 0, 0}, {-2, 0, 0}, false, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        TD3DXMatrix m = Translation(7, 8, 9);
        // The translation and this unusual fourth-column value must survive, because the function
        // fills in only the three axis rows. MatrixLookAtRotation differs in clearing the
        // translation.
        m._14 = 0.5f;
        EXPECT_EQ(MatrixGetBasisForDirVect(c.dir, c.up, m), c.result) << c.name;
        TD3DXVector3 d, s, u, t;
        MatrixGetAxes(m, &d, &s, &u);
        ExpectVecNear(d, c.d, 1e-6f, std::string(c.name) + " row 1");
        ExpectVecNear(s, c.s, 1e-6f, std::string(c.name) + " row 2");
        ExpectVecNear(u, c.u, 1e-6f, std::string(c.name) + " row 3");
        MatrixGetTranslation(m, t);
        ExpectVecNear(t, {7, 8, 9}, 0, std::string(c.name) + " rest untouched");
        EXPECT_EQ(m._14, 0.5f) << c.name;
    }
    // Using a substitute up is a normal outcome and reports no error.
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// ---------------------------------------------------------------------------------------

TEST(Spheres, PointAndSphereTestsAreStrict)
{
    EXPECT_TRUE(PointInSphere({0.5f, 0, 0}, {0, 0, 0}, 1));
    EXPECT_FALSE(PointInSphere({1, 0, 0}, {0, 0, 0}, 1));
    EXPECT_TRUE(SpheresIntersect({0, 0, 0}, {2.9f, 0, 0}, 1, 2));
    EXPECT_FALSE(SpheresIntersect({0, 0, 0}, {3, 0, 0}, 1, 2));  // touching
}

TEST(Spheres, ClosestPointOnLine)
{
    struct Case {
        TD3DXVector3 a, b, p;
        // The parameter is measured in lengths of the segment and may leave the range 0 to 1: for
        // p.x = 3 it is 3 * 10 / 100 = 0.3. When a equals b the division has no meaning, and 0.5
        // is given along with the point a.
        float t;
        TD3DXVector3 point;
    } cases[] = {
        {{0, 0, 0}, {10, 0, 0}, {3, 4, 0}, 0.3f, {3, 0, 0}},
        {{0, 0, 0}, {10, 0, 0}, {15, 1, 0}, 1.5f, {15, 0, 0}},  // not clamped
        {{0, 0, 0}, {10, 0, 0}, {-5, 0, 2}, -0.5f, {-5, 0, 0}},
        {{1, 2, 3}, {1, 2, 3}, {9, 9, 9}, 0.5f, {1, 2, 3}},  // a = b
    };
    for (const Case& c : cases) {
        float t = -99;
        TD3DXVector3 o;
        ClosestPointOnLine(c.a, c.b, c.p, t, o);
        EXPECT_NEAR(t, c.t, 1e-6f);
        ExpectVecNear(o, c.point, 1e-5f);
    }
}

TEST(Spheres, IntersectSegmentSphere)
{
    const float e = std::sqrt(0.75f);
    struct Case {
        const char* name;
        TD3DXVector3 a, b;
        bool result;
        TD3DXVector3 hit;
        // Measured in lengths of the segment: from x = -5 to 5 the sphere is met at -1, so 4 / 10
        // = 0.4. A value above 1 means the sphere lies beyond b, which the result alone does not
        // tell: the short segment returns true with 4 / 2 = 2.
        float fraction;
        // For a start inside, the hit is the point behind the start, here x = -0.866, yet the
        // fraction is the positive 0.866 / 5. The caller needs this flag to know that the fraction
        // runs backwards.
        bool inside;
    } cases[] = {
        {"through the centre", {-5, 0, 0}, {5, 0, 0}, true, {-1, 0, 0}, 0.4f, false},
        {"from the other side", {5, 0, 0}, {-5, 0, 0}, true, {1, 0, 0}, 0.4f, false},
        {"passes by", {-5, 2, 0}, {5, 2, 0}, false, {0, 2, 0}, 0.5f, false},
        {"tangent", {-5, 1, 0}, {5, 1, 0}, true, {0, 1, 0}, 0.5f, false},
        // The line, not the segment: the sphere lies beyond b.
        {"ends before the sphere", {-5, 0, 0}, {-3, 0, 0}, true, {-1, 0, 0}, 2.0f, false},
        {"starts inside", {0, 0.5f, 0}, {5, 0.5f, 0}, true, {-e, 0.5f, 0}, e / 5, true},
    };
    for (const Case& c : cases) {
        float fraction = -1;
        // Starts as the opposite of the expected value, so an output that is never written shows
        // up as a failure.
        bool inside = !c.inside;
        TD3DXVector3 hit = Sentinel;
        EXPECT_EQ(IntersectSegmentSphere(c.a, c.b, {0, 0, 0}, 1, &fraction, hit, &inside), c.result) << c.name;
        // A miss still fills the outputs: the line's nearest point to the centre and its fraction.
        // For the line at y = 2 that is (0, 2, 0) at 0.5, so the return value must be checked
        // before using the hit.
        ExpectVecNear(hit, c.hit, 1e-5f, c.name);
        EXPECT_NEAR(fraction, c.fraction, 1e-5f) << c.name;
        EXPECT_EQ(inside, c.inside) << c.name;
    }
    // Too short: nothing is written.
    float fraction = -1;
    TD3DXVector3 hit = Sentinel;
    EXPECT_FALSE(IntersectSegmentSphere({0, 0, 0}, {1e-7f, 0, 0}, {0, 0, 0}, 1, &fraction, hit, nullptr));
    ExpectVecNear(hit, Sentinel, 0, "short segment");
    EXPECT_EQ(fraction, -1.0f);
    // The optional outputs may be absent.
    EXPECT_TRUE(IntersectSegmentSphere({0, -5, 0}, {0, 5, 0}, {0, 0, 0}, 2, nullptr, hit, nullptr));
    ExpectVecNear(hit, {0, -2, 0}, 1e-5f, "no optional outputs");
}

TEST(Spheres, SegmentHitsSphere)
{
    struct Case {
        TD3DXVector3 a, b;
        // Unlike IntersectSegmentSphere, this respects the ends of the segment: -5 to -3 is false
        // here and true there. Touching counts as a hit, whereas PointInSphere excludes the
        // surface.
        bool result;
    } cases[] = {
        {{-5, 0, 0}, {5, 0, 0}, true},
        {{-5, 0, 0}, {-3, 0, 0}, false},  // nearest point beyond b
        {{3, 0, 0}, {5, 0, 0}, false},    // before a
        {{-5, 1, 0}, {5, 1, 0}, true},    // tangent
        {{-5, 1.01f, 0}, {5, 1.01f, 0}, false},
        {{0.5f, 0, 0}, {0.5f, 0, 0}, true},  // a point inside
    };
    for (const Case& c : cases) EXPECT_EQ(SegmentHitsSphere(c.a, c.b, {0, 0, 0}, 1), c.result) << c.a.x << " " << c.b.x;
}

TEST(Triangles, IntersectSegmentTriangle)
{
    const TD3DXVector3 w0 = {0, 0, 0}, w1 = {4, 0, 0}, w2 = {0, 4, 0};
    struct Case {
        const char* name;
        TD3DXVector3 p, q;
        // Both sides of the triangle count, and so do segments that begin or end on its plane. A
        // segment lying within the plane does not.
        bool result;
        // The slanted case crosses z = 0 halfway, at (1, 1.5, 0). On a miss the output stays
        // untouched, unlike in the sphere test above.
        TD3DXVector3 hit;
    } cases[] = {
        {"through the middle", {1, 1, 5}, {1, 1, -5}, true, {1, 1, 0}},
        {"from behind", {1, 1, -5}, {1, 1, 5}, true, {1, 1, 0}},
        {"slanted", {0, 0, 4}, {2, 3, -4}, true, {1, 1.5f, 0}},
        {"ends on the plane", {1, 1, 5}, {1, 1, 0}, true, {1, 1, 0}},
        {"starts on the plane", {1, 1, 0}, {1, 1, -5}, true, {1, 1, 0}},
        {"near an edge inside", {2, 1.9f, 1}, {2, 1.9f, -1}, true, {2, 1.9f, 0}},
        {"short of the plane", {1, 1, 5}, {1, 1, 0.1f}, false, Sentinel},
        {"beyond the plane", {1, 1, -0.1f}, {1, 1, -5}, false, Sentinel},
        {"parallel", {1, 1, 1}, {2, 2, 1}, false, Sentinel},
        {"in the plane", {1, 1, 0}, {2, 1, 0}, false, Sentinel},
        {"outside the triangle", {3, 3, 5}, {3, 3, -5}, false, Sentinel},
        {"outside, other side", {-1, 1, 5}, {-1, 1, -5}, false, Sentinel},
    };
    for (const Case& c : cases) {
        TD3DXVector3 hit = Sentinel;
        EXPECT_EQ(IntersectSegmentTriangle(c.p, c.q, w0, w1, w2, hit), c.result) << c.name;
        ExpectVecNear(hit, c.hit, 1e-5f, c.name);
    }
    TD3DXVector3 hit;
    // A triangle with no extent in x catches an inside test that works in the x-y plane only,
    // where this triangle would collapse to a line.
    EXPECT_TRUE(IntersectSegmentTriangle({-1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {0, 4, 0}, {0, 0, 4}, hit));
    ExpectVecNear(hit, {0, 1, 1}, 1e-5f, "triangle in the x = 0 plane");
    // The three corners lie on one line and the normal is zero. The segment does pass through (1,
    // 0, 0), one of those corners, and must still be refused.
    EXPECT_FALSE(IntersectSegmentTriangle({1, 1, 1}, {1, -1, -1}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, hit))
        << "a degenerate triangle has no plane";
}

TEST(Triangles, PlanesAndBoundingSpheres)
{
    // The result is (3 - 1) * 2 = 4: the third argument acts as the normal and its length is not
    // divided out. It is a true distance only for a unit normal.
    EXPECT_FLOAT_EQ(PointPlaneDistance({1, 2, 3}, {0, 0, 1}, {0, 0, 2}), 4);
    TD3DXVector3 o;
    // Removing the part along the normal leaves (1, 1, 0), which is then scaled to unit length.
    // The result is a direction, not the projected point.
    ProjectOntoPlane({1, 1, 1}, {1, 0, 0}, {0, 1, 0}, o);
    ExpectVecNear(o, {std::sqrt(0.5f), std::sqrt(0.5f), 0}, 1e-6f, "above the plane");
    ProjectOntoPlane({1, 1, -1}, {1, 0, 0}, {0, 1, 0}, o);
    ExpectVecNear(o, {std::sqrt(0.5f), std::sqrt(0.5f), 0}, 1e-6f, "below the plane");
    // Two parallel vectors span no plane, so the input comes back unchanged, with its own length.
    ProjectOntoPlane({1, 2, 3}, {1, 0, 0}, {2, 0, 0}, o);
    ExpectVecNear(o, {1, 2, 3}, 0, "no plane");

    float r = 0;
    TD3DXVector3 c;
    // The centre is the average of the corners, (1, 1, 0), and the radius reaches the farthest
    // one: (3, 0, 0) is sqrt(4 + 1) away. The sphere encloses the triangle but is not the smallest
    // one, whose radius would be about 2.12.
    TriangleBoundingSphere(r, c, {0, 0, 0}, {3, 0, 0}, {0, 3, 0});
    ExpectVecNear(c, {1, 1, 0}, 1e-6f);
    EXPECT_NEAR(r, std::sqrt(5.0f), 1e-6f);
}

TEST(Boxes, CornersAndOutwardTriangles)
{
    const TD3DXVector3 a = {0, 0, 0}, b = {1, 2, 3};
    std::array<TD3DXVector3, 8> c;
    BoxCorners(a, b, c);
    const TD3DXVector3 want[8] = {{1, 2, 3}, {0, 0, 0}, {0, 2, 3}, {0, 2, 0},
                                  {1, 2, 0}, {1, 0, 0}, {1, 0, 3}, {0, 0, 3}};
    // The order of the corners is part of the contract: corner 0 is b, corner 1 is a, and the
    // others follow no simple counting pattern. Code that indexes them depends on it.
    for (int i = 0; i < 8; ++i) ExpectVecNear(c[i], want[i], 0, "corner " + std::to_string(i));

    std::array<TD3DXVector3, 36> t;
    BoxToTriangles(a, b, t);
    const TD3DXVector3 centre = {0.5f, 1, 1.5f};
    float area = 0;
    for (int i = 0; i < 36; i += 3) {
        TD3DXVector3 e1, e2, n, mid;
        VecSub(t[i + 1], t[i], e1);
        VecSub(t[i + 2], t[i], e2);
        VecCross(e1, e2, n);
        area += VecLength(n) / 2;
        mid = {(t[i].x + t[i + 1].x + t[i + 2].x) / 3 - centre.x, (t[i].y + t[i + 1].y + t[i + 2].y) / 3 - centre.y,
               (t[i].z + t[i + 1].z + t[i + 2].z) / 3 - centre.z};
        // The normal comes from the winding, and its dot product with the way from the box centre
        // to the triangle is positive only if the triangle faces out. Swapping two vertices flips
        // the sign.
        EXPECT_GT(VecDot(n, mid), 0) << "triangle " << i / 3 << " faces outwards";
    }
    // The outward test alone would accept one face drawn twice and another left out. The total of
    // 2 * (2 + 6 + 3) = 22 also checks that the faces add up, since the sides have different
    // areas.
    EXPECT_NEAR(area, 2 * (1 * 2 + 2 * 3 + 1 * 3), 1e-5f);
}

// ---------------------------------------------------------------------------------------

struct Camera {
    // The direction need not be a unit vector, since only eye + dir is used as the look-at point.
    TD3DXVector3 eye, dir, up;
    TD3DXMatrix view, proj, viewProj;
    Camera(TD3DXVector3 e, TD3DXVector3 d, TD3DXVector3 u) : eye(e), dir(d), up(u)
    {
        TD3DXVector3 at;
        VecAdd(eye, dir, at);
        D3DXMatrixLookAtLH(view, eye, at, up);
        // The engine's camera: aspect -width / height mirrors x.
        D3DXMatrixPerspectiveFovLH(proj, 1.2f, -4.0f / 3, 1, 1000);
        // With row vectors the view comes first and the projection second, and both must be built
        // before this product.
        D3DXMatrixMultiply(viewProj, view, proj);
    }
};

TEST(Screen, WorldToScreenPutsTheViewAxisAtTheCentre)
{
    const Camera cams[] = {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{10, -20, 5}, {1, 1, 0.2f}, {0, 0, 1}}};
    for (const Camera& cam : cams) {
        TD3DXVector3 p, s;
        // The direction is normalised first so that the point has a view depth of exactly 50,
        // which the z check below relies on.
        VecScale(Unit(cam.dir), p, 50);
        VecAdd(p, cam.eye, p);
        WorldToScreen(p, cam.viewProj, s);
        EXPECT_NEAR(s.x, 512, 1e-3f);
        EXPECT_NEAR(s.y, 384, 1e-3f);
        const float q = 1000.0f / 999;
        // With near 1 and far 1000 the clip z is 49 * 1000 / 999, about 49.05. A divided z would
        // lie below 1.
        EXPECT_NEAR(s.z, q * 50 - q, 1e-3f);  // clip z, not divided by w
    }
    const Camera& cam = cams[0];
    TD3DXVector3 s;
    WorldToScreen({50, 0, 10}, cam.viewProj, s);
    EXPECT_LT(s.y, 384) << "up is towards the top";
    WorldToScreen({0, 5, 0}, cam.viewProj, s);  // on the camera plane: w = 0
    // No particular pixel is expected when w is 0, only that the coordinates are not NaN.
    EXPECT_FALSE(std::isnan(s.x) || std::isnan(s.y));
}

TEST(Screen, PickRayGoesBackToItsPixel)
{
    const Camera cams[] = {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{100, 200, 30}, {1, 1, 0.2f}, {0, 0, 1}}};
    const float pixels[][2] = {{512, 384}, {0, 0}, {1024, 768}, {100, 700}, {900, 50}};
    for (const Camera& cam : cams)
        for (const auto& px : pixels) {
            TD3DXVector3 far, s;
            EXPECT_TRUE(ScreenPointToRay(far, cam.eye, cam.dir, px[0], px[1], cam.up, cam.proj));
            // The ray's end lies far beyond the far plane of 1000, but WorldToScreen does not
            // clip, so it still lands on the pixel it came from.
            WorldToScreen(far, cam.viewProj, s);
            EXPECT_NEAR(s.x, px[0], 0.05f);
            EXPECT_NEAR(s.y, px[1], 0.05f);
            TD3DXVector3 d;
            VecSub(far, cam.eye, d);
            // Floats of this size are a whole unit apart, so a tolerance below 1 could fail on
            // rounding alone.
            EXPECT_NEAR(VecLength(d), 9999999, 2);
        }
}

TEST(Screen, BoxScreenAreaCountsFacesTowardsTheViewer)
{
    // x and y straight to the screen (x + 512, 384 - y), viewer looking along +z.
    TD3DXMatrix m = IdentityMatrix;
    m._11 = 1.0f / 512;
    m._22 = 1.0f / 384;
    // Only the 10 by 20 front face contributes. The sides are seen edge-on and add nothing, and
    // counting the back face as well would give 400.
    EXPECT_NEAR(BoxScreenArea({0, 0, 0}, {10, 20, 30}, m), 200, 1e-2f);
    // The two corners may come in either order. Without sorting them, the faces would wind the
    // other way and the wrong ones would count.
    EXPECT_NEAR(BoxScreenArea({10, 20, 30}, {0, 0, 0}, m), 200, 1e-2f);
    // A perspective view of a box ahead: visible, and smaller farther away.
    const Camera cam({0, 0, 0}, {1, 0, 0}, {0, 0, 1});
    const float nearArea = BoxScreenArea({10, -1, -1}, {12, 1, 1}, cam.viewProj);
    const float farArea = BoxScreenArea({40, -1, -1}, {42, 1, 1}, cam.viewProj);
    EXPECT_GT(nearArea, farArea);
    EXPECT_GT(farArea, 0);
}

// ---------------------------------------------------------------------------------------

TEST(Random, VectorInConeKeepsTheAngle)
{
    rtl::Randomize(12345);
    for (const TD3DXVector3& d : {TD3DXVector3{1, 2, 3}, TD3DXVector3{0, 0, -4}, TD3DXVector3{0, 1, 0}})
        for (float angle : {0.1f, 0.5f, 1.2f, Pi / 2, 3.0f})
            for (int i = 0; i < 20; ++i) {
                TD3DXVector3 o;
                RandomVectorInCone(d, o, angle);
                EXPECT_NEAR(VecLength(o), 1, 1e-5f);
                // The angle is met exactly and is not an upper limit: the vectors lie on the
                // surface of the cone, not inside it. Angles beyond a right angle work as well.
                EXPECT_NEAR(VecAngleBetween(o, d), angle, 1e-3f);
            }
}

TEST(Random, VectorInConeTurnsByWholeRadiansFromTheSecondAxis)
{
    // For the direction x the side axis is x cross y = z: the turn is
    // measured from z towards y, and takes the seven values 0..6.
    rtl::Randomize(777);
    const float angle = 0.5f;
    std::set<int> seen;
    for (int i = 0; i < 300; ++i) {
        TD3DXVector3 o;
        RandomVectorInCone({1, 0, 0}, o, angle);
        EXPECT_NEAR(o.x, std::cos(angle), 1e-6f);
        float k = std::atan2(o.y, o.z);
        // atan2 returns -pi to pi, so a turn of 4 arrives as about -2.28 and is moved up by two
        // pi. The small margin keeps a turn of 0 that rounds to just below zero from becoming
        // 6.28, which would fail the whole-number check.
        if (k < -1e-4f) k += 2 * Pi;
        const float whole = std::round(k);
        EXPECT_NEAR(k, whole, 1e-4f);
        seen.insert(static_cast<int>(whole));
    }
    // With 300 draws, missing one of seven equally likely values is practically impossible, and
    // the fixed seed makes the outcome repeatable.
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(Random, UnitVectorIsUnitAndRepeatsWithTheSeed)
{
    rtl::Randomize(99);
    TD3DXVector3 first[10];
    for (auto& v : first) {
        RandomUnitVector(v);
        EXPECT_NEAR(VecLength(v), 1, 1e-5f);
    }
    EXPECT_NE(first[0].x, first[1].x);
    rtl::Randomize(99);
    for (const auto& v : first) {
        TD3DXVector3 again;
        RandomUnitVector(again);
        // The tolerance is 0 because the same seed must replay the same numbers exactly, not
        // merely similar ones.
        ExpectVecNear(again, v, 0);
    }
}

// ---------------------------------------------------------------------------------------

TEST(SphericAngles, DefaultAndGivenFrames)
{
    const float h = std::sqrt(1.0f / 3);
    struct Case {
        TD3DXVector3 v;
        // Azimuth runs from x towards y within 0 to two pi, and polar is measured from z. This
        // differs from VecToAngles, where y is up. A polar of -1 marks a row whose polar angle is
        // not checked.
        float azimuth, polar;
    } cases[] = {
        {{0, 1, 0}, Pi / 2, Pi / 2},       {{1, 0, 0}, 0, Pi / 2},          {{-2, 0, 0}, Pi, Pi / 2},
        {{0, -1, 0}, 3 * Pi / 2, Pi / 2},  {{1, 1, 1}, Pi / 4, std::acos(h)}, {{1, -1, -5}, 7 * Pi / 4, -1},
    };
    for (const Case& c : cases) {
        float az = -1, po = -1;
        CalcSphericAngles(c.v, &az, &po);
        EXPECT_NEAR(az, c.azimuth, 1e-5f) << c.v.x << " " << c.v.y << " " << c.v.z;
        if (c.polar >= 0) {
            EXPECT_NEAR(po, c.polar, 1e-5f);
        }
    }
    float po = -1;
    // Along the polar axis the azimuth has no meaning, so none is requested.
    CalcSphericAngles({0, 0, 1}, nullptr, &po);
    EXPECT_NEAR(po, 0, 1e-6f);

    // Frame (y, z, x): v along z lies a quarter turn from vI in the vI-vJ plane.
    const TD3DXVector3 vI = {0, 3, 0}, vJ = {0, 0, 1}, vK = {2, 0, 0};
    float az = -1;
    po = -1;
    CalcSphericAngles({0, 0, 2}, &az, &po, &vI, &vJ, &vK);
    EXPECT_NEAR(az, Pi / 2, 1e-5f);
    EXPECT_NEAR(po, Pi / 2, 1e-5f);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST(SphericAngles, ZeroVectorsAreReported)
{
    float az = -1, po = -1;
    // A length of 0.00005 already counts as zero. The check comes before any output is written, so
    // both angles keep their -1.
    EXPECT_THROW(CalcSphericAngles({0, 0, 0.00005f}, &az, &po), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("CalcSphericAngles : v = 0"));
    // back() is the newest report, so this must be read before the next failing call adds its own.
    EXPECT_EQ(yorv_test::Reports().back().Flags, "mhl");
    EXPECT_EQ(az, -1.0f);
    EXPECT_EQ(po, -1.0f);

    const TD3DXVector3 zero = {0, 0, 0};
    // A null axis falls back to the default, while one that is given but has no length is an error
    // reported under its own name.
    EXPECT_THROW(CalcSphericAngles({1, 0, 0}, &az, &po, nullptr, &zero), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("CalcSphericAngles : vJ = 0"));
    EXPECT_EQ(az, -1.0f);
}

// The world-up basis is the general one's with (0, 0, 1), bit for bit:
// random, axis-aligned, vertical (the substitutes), tiny, huge, zero and NaN
// directions.
TEST(Geometry, TheWorldUpBasisIsTheGeneralOnesWithZUp)
{
    // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on each run and platform.
    uint32_t seed = 5;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, so the division gives 0 up to but not including
        // 1, and the result lies from -0.5 to just below 0.5.
        return float(seed >> 8) / float(1 << 24) - 0.5f;
    };
    // In float arithmetic the square of 1e-30 underflows to 0 and the square of 3e38 overflows to
    // infinity, so these two reach the zero and infinite lengths by way of finite inputs.
    std::vector<TD3DXVector3> dirs = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}, {0, 0, 0}, {-0.0f, 0, 2},
                                      {1e-30f, 0, 0}, {3e38f, 3e38f, 0}, {std::nanf(""), 0, 1}, {1e-7f, 0, 1}};
    for (int i = 0; i < 20000; ++i) {
        // The exponent runs from -10 to 10. In each fifth vector z is shrunk a million times more,
        // which gives directions that are almost horizontal.
        const float scale = std::pow(10.0f, next() * 20);
        dirs.push_back({next() * scale, next() * scale, (i % 5 == 0 ? 1e-6f : 1.0f) * next() * scale});
    }
    const TD3DXVector3 up{0, 0, 1};
    for (const TD3DXVector3& d : dirs) {
        TD3DXMatrix a = IdentityMatrix, b = IdentityMatrix;
        // A direction no up serves (an infinite length) is reported by both.
        int ra = 2, rb = 2;
        try {
            ra = MatrixGetBasisForDirVect(d, up, a);
        } catch (const EShutdownRequested&) {
        }
        try {
            rb = MatrixGetBasisForDirZUp(d, b);
        } catch (const EShutdownRequested&) {
        }
        ASSERT_EQ(ra, rb) << d.x << " " << d.y << " " << d.z;
        // Comparing bytes accepts equal NaN patterns and tells -0 from 0, both of which a float
        // comparison gets the other way round. The matrices start out identical, so elements
        // neither function writes also match.
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << d.x << " " << d.y << " " << d.z;
    }
}

}  // namespace
