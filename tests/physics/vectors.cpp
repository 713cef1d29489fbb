// The physics vector's cached length, direction and previous value, its turns
// and angles, and the inertial turn of a direction toward a target.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "physics/PE_Vectors.h"
#include "render/RE_Geometry.h"
#include "support/TestSupport.h"
#include "tests/physics/RandomKit.h"

namespace {

// The nearest float lies slightly above the real pi, so its sine is not exactly 0; results of
// turns by it are compared with a tolerance.
constexpr float Pi = 3.14159265f;

// An eps of 0 asks for equal values, used where the arithmetic is exact; the default leaves room
// for the rounding of roots and sines.
void ExpectVec(const TD3DXVector3& v, float x, float y, float z, float eps = 1e-5f)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

// Owns one vector for the length of a test. The vector ends through Free(), and the destructor
// calls it even when a failed ASSERT leaves the test early.
struct TVectorScope {
    TVectorScope() : V(new TPhVector()) {}
    ~TVectorScope() { V->Free(); }
    TPhVector* V;
};

TEST(PhVector, StartsAllZero)
{
    TVectorScope s;
    TD3DXVector3 v;
    s.V->GetValue(v);
    ExpectVec(v, 0, 0, 0, 0);
    s.V->GetDirection(v);
    ExpectVec(v, 0, 0, 0, 0);
    s.V->GetPrevValue(v);
    ExpectVec(v, 0, 0, 0, 0);
    EXPECT_EQ(s.V->GetLength(), 0);
    EXPECT_EQ(s.V->GetPrevLength(), 0);
    void* intf = nullptr;
    EXPECT_TRUE(s.V->QueryInterface(IID_IPhVector, &intf));
    EXPECT_EQ(intf, static_cast<IPhVector*>(s.V));
}

TEST(PhVector, DirectionIsZeroUpToTheTolerance)
{
    struct Case {
        float Length;
        bool HasDirection;
    };
    // The tolerance belongs to the zero side: a length of exactly 1e-4 has no direction, 1.1e-4
    // has one. Vectors along y alone make the direction's y exactly 1 or 0.
    const Case cases[] = {{0, false}, {1e-4f, false}, {1.1e-4f, true}, {3, true}};
    for (const Case& c : cases) {
        TVectorScope s;
        s.V->SetValue({0, c.Length, 0});
        TD3DXVector3 d;
        s.V->GetDirection(d);
        EXPECT_EQ(d.y, c.HasDirection ? 1.0f : 0.0f) << c.Length;
        // A vector too short for a direction still reports its true length; it is not rounded down
        // to zero.
        EXPECT_EQ(s.V->GetLength(), c.Length);
    }
}

TEST(PhVector, LengthAndDirectionOnZeroKeepItZero)
{
    TVectorScope s;
    s.V->SetValue({0, 0, 0});
    // A zero vector has no direction to stretch, so the new length is ignored.
    s.V->SetLength(5);
    EXPECT_EQ(s.V->GetLength(), 0);
    s.V->SetValue({0, 2, 0});
    // A zero direction is ignored too, and the value stays (0, 2, 0). The direction (3, 0, 0)
    // further down counts by its heading alone: the length 2 is kept, giving (2, 0, 0).
    s.V->SetDirection({0, 0, 0});
    TD3DXVector3 v;
    s.V->GetValue(v);
    ExpectVec(v, 0, 2, 0, 0);
    s.V->SetDirection({3, 0, 0});
    s.V->GetValue(v);
    ExpectVec(v, 2, 0, 0);
    s.V->SetLength(5);
    s.V->GetValue(v);
    ExpectVec(v, 5, 0, 0);
}

TEST(PhVector, AddKeepsThePreviousValue)
{
    TVectorScope s;
    s.V->SetValue({1, 2, 3});
    TD3DXVector3 r, prev, value;
    // The sum goes both to r and into the vector, and the value before it becomes the previous
    // one: lengths sqrt(1 + 4 + 9) before and sqrt(4 + 4 + 0) after.
    s.V->Add({1, 0, -3}, r);
    s.V->GetPrevValue(prev);
    s.V->GetValue(value);
    ExpectVec(prev, 1, 2, 3, 0);
    ExpectVec(r, 2, 2, 0, 0);
    ExpectVec(value, 2, 2, 0, 0);
    EXPECT_NEAR(s.V->GetPrevLength(), std::sqrt(14.0f), 1e-6);
    EXPECT_NEAR(s.V->GetLength(), std::sqrt(8.0f), 1e-6);
}

TEST(PhVector, ChangingOperations)
{
    TVectorScope s, o;
    o.V->SetValue({0, 1, 0});
    struct Case {
        const char* Name;
        // The lambdas capture nothing, so they convert to plain function pointers; both vectors
        // come in as arguments, the second being (0, 1, 0) for the From forms.
        void (*Op)(TPhVector&, TPhVector&, TD3DXVector3&);
        TD3DXVector3 Expect;
    };
    // All results start from (2, 2, 3). The operand stands on the right: Cross gives (2, 2, 3) x
    // (0, 0, 1) = (2, -2, 0), and the opposite order would flip the signs.
    const Case cases[] = {
        {"Sub", [](TPhVector& v, TPhVector&, TD3DXVector3& r) { v.Sub({1, 1, 1}, r); }, {1, 1, 2}},
        {"Cross", [](TPhVector& v, TPhVector&, TD3DXVector3& r) { v.Cross({0, 0, 1}, r); }, {2, -2, 0}},
        {"AddFrom", [](TPhVector& v, TPhVector& w, TD3DXVector3& r) { v.AddFrom(w, r); }, {2, 3, 3}},
        {"SubFrom", [](TPhVector& v, TPhVector& w, TD3DXVector3& r) { v.SubFrom(w, r); }, {2, 1, 3}},
        {"CrossFrom", [](TPhVector& v, TPhVector& w, TD3DXVector3& r) { v.CrossFrom(w, r); }, {-3, 0, 2}},
        {"Scale", [](TPhVector& v, TPhVector&, TD3DXVector3& r) { v.Scale(r, 2); }, {4, 4, 6}},
        {"Rotate", [](TPhVector& v, TPhVector&, TD3DXVector3& r) { v.Rotate({0, 0, 1}, r, Pi); }, {-2, -2, 3}},
        {"RotateFrom", [](TPhVector& v, TPhVector& w, TD3DXVector3& r) { v.RotateFrom(w, r, Pi); }, {-2, 2, -3}},
    };
    for (const Case& c : cases) {
        // Set anew for each case, since the operation before has changed the vector; this is also
        // the previous value expected at the end.
        s.V->SetValue({2, 2, 3});
        TD3DXVector3 r, value;
        c.Op(*s.V, *o.V, r);
        s.V->GetValue(value);
        ExpectVec(r, c.Expect.x, c.Expect.y, c.Expect.z, 1e-5f);
        ExpectVec(value, r.x, r.y, r.z, 0);
        TD3DXVector3 prev;
        s.V->GetPrevValue(prev);
        ExpectVec(prev, 2, 2, 3, 0);
        SCOPED_TRACE(c.Name);
    }
    // Normalize gives (0, -1, 0) and Negate turns it to (0, 1, 0), with no rounding on the way.
    s.V->SetValue({0, -4, 0});
    s.V->Normalize();
    EXPECT_EQ(s.V->GetLength(), 1);
    s.V->Negate();
    TD3DXVector3 v;
    s.V->GetValue(v);
    ExpectVec(v, 0, 1, 0, 0);
    s.V->SetValue({0, 0, 0});
    s.V->Normalize();
    EXPECT_EQ(s.V->GetLength(), 0) << "zero stays zero";
}

TEST(PhVector, ReadingOperationsLeaveTheValue)
{
    TVectorScope s, o;
    s.V->SetValue({1, 2, 3});
    o.V->SetValue({0, 1, 0});
    TD3DXVector3 r;
    s.V->GetSum({1, 1, 1}, r);
    ExpectVec(r, 2, 3, 4, 0);
    s.V->GetDiffFrom(*o.V, r);
    ExpectVec(r, 1, 1, 3, 0);
    s.V->GetCrossFrom(*o.V, r);
    ExpectVec(r, -3, 0, 1, 0);
    s.V->GetScaled(r, -1);
    ExpectVec(r, -1, -2, -3, 0);
    s.V->GetNegated(r);
    ExpectVec(r, -1, -2, -3, 0);
    EXPECT_EQ(s.V->DotFrom(*o.V), 2);
    EXPECT_EQ(s.V->Dot({1, 1, 1}), 6);
    s.V->GetValue(r);
    ExpectVec(r, 1, 2, 3, 0);
    // The previous value is still the zero from the start. A call that changed the vector would
    // have left sqrt(14) here.
    EXPECT_EQ(s.V->GetPrevLength(), 0) << "no change happened";
}

TEST(PhVector, TurnsByMinusTheAngle)
{
    TVectorScope s;
    // The axes differ in length alone and must give the same turn, so the axis length does not
    // scale the angle. Turning +X about +Z ends at -Y, opposite to the right-hand rule.
    for (const TD3DXVector3& axis : {TD3DXVector3{0, 0, 1}, TD3DXVector3{0, 0, 5}}) {
        s.V->SetValue({1, 0, 0});
        TD3DXVector3 r;
        s.V->GetRotated(axis, r, Pi / 2);
        ExpectVec(r, 0, -1, 0);
    }
}

TEST(PhVector, Angles)
{
    TVectorScope s, o;
    // In floats, the cosine between a vector and three times itself can come out slightly above 1,
    // where the arc cosine is NaN. The angle must be exactly 0.
    s.V->SetValue({0.1f, 0.7f, 0.3f});
    EXPECT_EQ(s.V->AngleTo({0.1f * 3, 0.7f * 3, 0.3f * 3}), 0) << "the cosine is clamped";
    // The cosine with a zero vector is taken as 0, which makes the angle a right one rather than
    // NaN.
    EXPECT_NEAR(s.V->AngleTo({0, 0, 0}), Pi / 2, 1e-6);
    EXPECT_EQ(s.V->CosAngleTo({0, 0, 0}), 0);
    s.V->SetValue({1, 0, 0});
    o.V->SetValue({0, 0, -2});
    EXPECT_NEAR(s.V->AngleToFrom(*o.V), Pi / 2, 1e-6);
    EXPECT_NEAR(s.V->CosAngleTo({-1, 0, 0}), -1, 1e-6);
    EXPECT_NEAR(s.V->AngleTo({-1, 0, 0}), Pi, 1e-6);
    o.V->SetValue({1, 1, 0});
    EXPECT_NEAR(s.V->CosAngleToFrom(*o.V), std::sqrt(0.5f), 1e-6);
}

TEST(InertVector, CreateTakesDegreesOver573)
{
    TInertVector v;
    // The angles are divided by 57.3, not by the exact 180 / pi: 57.3 becomes 1 and 114.6 becomes
    // 2. An angle of 180 thus ends up near 3.1414, just under pi.
    v.Create(1, 2, 3, 57.3f, 114.6f);
    EXPECT_EQ(v.MaxLength, 1);
    EXPECT_EQ(v.Gain, 2);
    EXPECT_EQ(v.GetFading(), 3);
    EXPECT_FLOAT_EQ(v.SecondAngle, 1);
    EXPECT_FLOAT_EQ(v.MaxAngle, 2);
    v.SetParams(std::nullopt, 7);
    EXPECT_EQ(v.MaxLength, 1) << "absent keeps";
    EXPECT_EQ(v.Gain, 7);
    EXPECT_FLOAT_EQ(v.MaxAngle, 2);
}

TEST(InertVector, TurnsTowardTheTargetAndFades)
{
    TInertVector v;
    v.Create(0, 80, 20, 0, 180);
    TD3DXVector3 r;
    // The target is 90 degrees away. The rate gained is 80 * 0.01 * sqrt(0.5) = 0.565685, and the
    // turn of this step uses it unfaded: 0.565685 * 0.01 = 0.0056568 radians. Fading then leaves 1
    // - 20 * 0.01 = 0.8 of it, the 0.452548 in Rotation.
    v.CalcValue({1, 0, 0}, {0, 1, 0}, r, 0.01f);
    ExpectVec(v.Rotation, 0, 0, 0.452548f);
    ExpectVec(r, 0.999984f, 0.0056568f, 0);
}

TEST(InertVector, KeepsTheLengthOfCurrent)
{
    TInertVector v;
    v.Create(0, 80, 20, 0, 180);
    TD3DXVector3 r;
    // The current vector has length 3 and the target length 1; the target gives the heading alone.
    v.CalcValue({3, 0, 0}, {0, 1, 0}, r, 0.01f);
    EXPECT_NEAR(VecLength(r), 3, 1e-5);
}

TEST(InertVector, CasesThatAddNoAcceleration)
{
    struct Case {
        const char* Name;
        TD3DXVector3 Target;
        float MaxAngle;  // radians
    };
    // Taken from the library's own angle function rather than as Pi / 2, so that the limit case
    // can meet the angle exactly, without a rounding difference.
    const float right = VecAngleBetween({1, 0, 0}, {0, 1, 0});
    const Case cases[] = {
        {"equal vectors", {2, 0, 0}, Pi},
        {"zero target", {0, 0, 0}, Pi},
        {"at the max angle", {0, 1, 0}, right},
        {"beyond the max angle", {0, 1, 0}, right / 2},
    };
    for (const Case& c : cases) {
        TInertVector v;
        v.Create(0, 80, 20, 0, 0);
        v.MaxAngle = c.MaxAngle;
        // A rotation already under way shows what remains without acceleration: the step turns by
        // 1 * 0.01 radians, then fading brings the rate to 0.8.
        v.Rotation = {0, 0, 1};
        TD3DXVector3 r;
        v.CalcValue({1, 0, 0}, c.Target, r, 0.01f);
        EXPECT_FALSE(std::isnan(r.x) || std::isnan(r.y) || std::isnan(r.z)) << c.Name;
        ExpectVec(v.Rotation, 0, 0, 0.8f);
        ExpectVec(r, std::cos(0.01f), std::sin(0.01f), 0);
        SCOPED_TRACE(c.Name);
    }
    // A zero target is an accepted input and makes no report, unlike the zero result tested
    // further down.
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST(InertVector, MaxLengthCapsTheRate)
{
    struct Case {
        float MaxLength;
        float Rate;  // before fading
    };
    // A MaxLength of 0 means no cap. A cap of 0.1 cuts the rate of 0.565685 down, and a cap of 10
    // lies above it and changes nothing. Fading is 0 here, so Rotation still holds the rate used
    // for the turn.
    const Case cases[] = {{0, 0.565685f}, {0.1f, 0.1f}, {10, 0.565685f}};
    for (const Case& c : cases) {
        TInertVector v;
        v.Create(c.MaxLength, 80, 0, 0, 180);
        TD3DXVector3 r;
        v.CalcValue({1, 0, 0}, {0, 1, 0}, r, 0.01f);
        EXPECT_NEAR(v.Rotation.z, c.Rate, 1e-5) << c.MaxLength;
        EXPECT_NEAR(std::atan2(r.y, r.x), c.Rate * 0.01f, 1e-6) << c.MaxLength;
    }
}

TEST(InertVector, AZeroResultIsReported)
{
    TInertVector v;
    v.Create(0, 80, 20, 0, 180);
    TD3DXVector3 r;
    // Turning a zero vector leaves a zero vector, which has no heading. That is reported first and
    // then ends in the exception.
    EXPECT_THROW(v.CalcValue({0, 0, 0}, {0, 1, 0}, r, 0.01f), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TInertVector.CalcValue : result = 0"));
}

TEST(Projection, OntoTheHorizontalIsTheGeneralProjectionBitForBit)
{
    // Components of every kind: both zeros, tiny and huge, denormal, the
    // infinities and NaN, and plain random values of either sign.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float kinds[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e-30f, -1e-30f, 1e-40f, -1e-40f, 3e38f, -3e38f, inf, -inf, nan};
    phystest::TRandom rnd{7};
    auto pick = [&]() {
        // A k below 13 picks one of the special values; the others give a random coordinate, at
        // full size or a thousandth of it, so ordinary and odd components meet in one vector.
        const uint32_t k = rnd.Next(20);
        if (k < std::size(kinds)) return kinds[k];
        return rnd.Coord(2000) * (rnd.Next(2) ? 1.0f : 1e-3f);
    };
    for (int i = 0; i < 20000; ++i) {
        const TD3DXVector3 v{pick(), pick(), pick()};
        TD3DXVector3 general, horizontal;
        ProjectOntoPlane(v, {1, 0, 0}, {0, 1, 0}, general);
        ProjectOntoHorizontal(v, horizontal);
        // Compared as bytes because == would take -0 for 0 and would fail on a NaN that is equal
        // bit for bit.
        ASSERT_EQ(std::memcmp(&general, &horizontal, sizeof general), 0)
            << v.x << " " << v.y << " " << v.z << " -> " << general.x << " " << general.y << " " << general.z;
        // In place, as the turn calls it.
        TD3DXVector3 w = v;
        ProjectOntoHorizontal(w, w);
        ASSERT_EQ(std::memcmp(&general, &w, sizeof w), 0);
    }
}

}  // namespace

namespace {

// Against the arc cosine taken every time: every float cosine within a few
// thousand steps of each shortcut's edge and a sweep of -1 .. 1, for limits
// inside 0 .. pi, at its ends and outside, the limit changed between asks.
TEST(AngleLimit, AnswersAsTheArcCosine)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float limits[] = {0.0f, 1e-6f, 0.3f, 0.7f, Pi / 2 - 0.7f, Pi / 4, 1.5f, Pi / 2, 3.14f, 3.14159f,
                            Pi, 3.2f, -0.1f, -0.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN()};
    std::vector<float> cosines = {-1.0f, -0.0f, 0.0f, 1.0f};
    for (int i = 0; i <= 20000; ++i) cosines.push_back(-1.0f + float(i) / 10000.0f);
    for (float limit : limits) {
        const float c = std::cos(limit);
        // An infinite or NaN limit has a NaN cosine. Stepping from NaN stays NaN, and the range
        // check below drops it, so such limits add no cosines but are still asked with the others.
        for (float edge : {c, c + TAngleLimit::Margin, c - TAngleLimit::Margin}) {
            float up = edge, down = edge;
            for (int i = 0; i < 3000; ++i) {
                // One step is one neighbouring float, so no value near the edge is skipped. Around
                // 0.7 a step is about 6e-8, and 3000 of them cover some 2e-4 to either side.
                up = std::nextafter(up, 2.0f);
                down = std::nextafter(down, -2.0f);
                for (float x : {up, down})
                    if (x >= -1 && x <= 1) cosines.push_back(x);
            }
        }
    }
    // Both objects live through the whole run, so whatever they keep from one limit would show up
    // in the answer for the next.
    TAngleLimit above, below;
    int taken = 0;
    for (size_t k = 0; k < cosines.size(); ++k)
        for (size_t l = 0; l < std::size(limits); ++l) {
            // Another limit every ask: each must be followed.
            const float limit = limits[(l + k) % std::size(limits)];
            const float c = cosines[k];
            const float angle = AngleOfCosine(c);
            // No arc cosine is -1, so a true answer that fails to write its angle is caught. After
            // a false answer the value is not looked at.
            float e = -1;
            const bool exceeded = above.Exceeded(c, limit, e);
            // The plain comparison also settles the odd limits: a NaN limit is neither exceeded
            // nor undercut, and a negative one is exceeded by any angle.
            ASSERT_EQ(exceeded, angle > limit) << "c " << c << ", limit " << limit;
            if (exceeded) ASSERT_EQ(std::memcmp(&e, &angle, sizeof e), 0);
            e = -1;
            const bool under = below.Under(c, limit, e);
            ASSERT_EQ(under, angle < limit) << "c " << c << ", limit " << limit;
            if (under) ASSERT_EQ(std::memcmp(&e, &angle, sizeof e), 0);
            taken += exceeded + under;
        }
    // Guards the test itself: if nearly all answers were false, the angles handed back would
    // hardly be compared.
    EXPECT_GT(taken, 100000);
}

// The answers from a vector alone hold only where its cosine with its
// horizontal part lies beyond the shortcut's edge: vectors whose slope's
// cosine runs in steps of 1e-8 across each edge, at many headings and
// sizes (down to the smallest it takes), and steep, flat and odd ones.
TEST(AngleLimit, AVectorsSlopeAnswersOnlyBeyondTheEdge)
{
    phystest::TRandom rnd{11};
    const float limits[] = {0.05f, 0.3f, 0.7f, Pi / 4, Pi / 2 - 0.7f, 1.2f, 1.5f, Pi / 2, 2.0f, -0.1f};
    int level = 0, steep = 0, asked = 0;
    TAngleLimit limit;
    for (float l : limits) {
        // In double, since steps of 1e-8 would be lost in a float, whose neighbours near 0.7 lie
        // about 6e-8 apart.
        const double c = std::cos(double(l));
        for (double edge : {c + TAngleLimit::Margin, c - TAngleLimit::Margin, c + TAngleLimit::Margin + 1e-5,
                            c - TAngleLimit::Margin - 1e-5})
            for (int k = -3000; k <= 3000; ++k) {
                const double cs = edge + k * 1e-8;
                // A vector's cosine with its own horizontal part is not negative, and the ends 0
                // and 1 are left to the fixed vectors below.
                if (cs <= 0 || cs >= 1) continue;
                // The height follows from the cosine, so that the vector has unit length before
                // scaling; the random sign makes it climb or fall.
                const double sn = std::sqrt(1 - cs * cs) * (rnd.Next(2) ? 1 : -1);
                const double heading = rnd.Coord(7);
                const double size = std::pow(10.0, rnd.Coord(38));
                const TD3DXVector3 v{float(cs * std::cos(heading) * size), float(cs * std::sin(heading) * size),
                                     float(sn * size)};
                TD3DXVector3 h;
                ProjectOntoHorizontal(v, h);
                // Measured on the finished vector, because rounding its components to float moves
                // the slope a little away from cs.
                const float cosine = ClampedCosAngle(v, h);
                ++asked;
                // Checked in one direction: a yes must be backed by the cosine, while a no close
                // to the edge just means undecided. A high cosine is a gentle slope, so level lies
                // above the edge and steep below it.
                if (limit.LevelWithin(v, l)) {
                    ++level;
                    ASSERT_GE(cosine, std::cos(l) + TAngleLimit::Margin) << "limit " << l << ", step " << k;
                }
                if (limit.SteeperThan(v, l)) {
                    ++steep;
                    ASSERT_LE(cosine, std::cos(l) - TAngleLimit::Margin) << "limit " << l << ", step " << k;
                }
            }
    }
    for (const TD3DXVector3& v : std::initializer_list<TD3DXVector3>{
             {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, 0, 0}, {1e-30f, 0, 1e-30f}, {1e20f, 1e20f, 0}}) {
        EXPECT_FALSE(limit.LevelWithin(v, 0.7f) && limit.SteeperThan(v, 0.7f));
    }
    EXPECT_FALSE(limit.LevelWithin({0, 0, 1}, 0.7f));
    EXPECT_TRUE(limit.SteeperThan({0, 0, 1}, 0.7f));
    EXPECT_TRUE(limit.LevelWithin({1, 0, 0}, 0.7f));
    // A zero vector has no slope, so both questions answer no. Two noes therefore do not mean that
    // the slope equals the limit.
    EXPECT_FALSE(limit.LevelWithin({0, 0, 0}, 0.7f));
    EXPECT_FALSE(limit.SteeperThan({0, 0, 0}, 0.7f));
    // Without these counts, a shortcut that answered no every time would pass the loop above.
    EXPECT_GT(level, asked / 10);
    EXPECT_GT(steep, asked / 10);
}

}  // namespace
