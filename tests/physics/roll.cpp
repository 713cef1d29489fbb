// The roll component: the bank into turns, its limits, the levelling of the
// unbanked basis and the player's roll.
#include <gtest/gtest.h>

#include <cmath>

#include "core/misc.h"
#include "physics/PE_BaseAIUnit.h"
#include "support/TestSupport.h"

namespace {

// A roll component on its own matrix, with limits a test can change. By default a full bank is 30
// degrees, about 0.5236 radians.
struct TRollScope {
    TRollScope(float maxRotate = 1, float maxRollDeg = 30)
    {
        Params.MaxRollAngle = DegToRad(maxRollDeg);
        Params.MaxRotateVelocity = maxRotate;
        Params.RollForceMultiply = 10;
        Params.RollFading = 5;
        Orientation = new MatrixClass();
        Roll = new TRollComponent(Orientation, &Params);
    }
    ~TRollScope()
    {
        // The component holds the matrix, so it is freed first.
        Roll->Free();
        Orientation->Free();
    }
    // Row 0 is forward, 1 the side and 2 up, as banked; i must be 0 to 2.
    TD3DXVector3 Row(int i) const
    {
        TD3DXVector3 r[3];
        Orientation->GetAxes(&r[0], &r[1], &r[2]);
        return r[i];
    }
    TShipPhysicParams Params;
    MatrixClass* Orientation;
    TRollComponent* Roll;
};

void ExpectVec(const TD3DXVector3& v, float x, float y, float z, float eps = 1e-5f)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

TEST(Roll, AnswersBothInterfaces)
{
    TRollScope s;
    void* a = nullptr;
    void* b = nullptr;
    EXPECT_TRUE(s.Roll->QueryInterface(IID_IRollComponent, &a));
    EXPECT_TRUE(s.Roll->QueryInterface(IID_IRollBasis, &b));
    // The two interfaces are separate bases of one object and may sit at different addresses, so
    // each answer is compared with its own cast.
    EXPECT_EQ(a, static_cast<IRollComponent*>(s.Roll));
    EXPECT_EQ(b, static_cast<IRollBasis*>(s.Roll));
    EXPECT_TRUE(s.Roll->AutoRoll);
    EXPECT_TRUE(s.Roll->Levelling);
    EXPECT_FLOAT_EQ(s.Roll->UserRollMax, 90 / 57.3f);
}

// A rate of 2 over the limit of 1 asks for the full 0.5236. The first step gives a roll rate of
// 0.5236 * 10 * 0.03 = 0.157 and an angle of 0.157 * 0.03 = 0.004712. Only then does fading cut
// the rate by 1 - 5 * 0.03 = 0.85, so the second step starts from 0.1335.
TEST(Roll, BanksIntoATurn)
{
    TRollScope s;
    const float angles[] = {0.004712f, 0.013387f, 0.025352f};
    for (float a : angles) {
        s.Roll->SetTurnRate(0.03f, 2);
        EXPECT_NEAR(s.Roll->GetRollAngle(), a, 2e-6);
        ExpectVec(s.Row(0), 1, 0, 0);
        ExpectVec(s.Row(1), 0, std::cos(a), -std::sin(a));
        ExpectVec(s.Row(2), 0, std::sin(a), std::cos(a));
    }
    TD3DXVector3 f, side, up;
    s.Roll->GetAxes(&f, &side, &up);
    ExpectVec(up, 0, 0, 1);  // the level basis stays unbanked
}

// Angle and roll rate build up from step to step, so each case gets a fresh scope and checks its
// first step alone. A rotate limit of 0 must not lead to a division by zero, hence the NaN check.
TEST(Roll, BankLimits)
{
    struct Case {
        const char* Name;
        bool AutoRoll;
        float MaxRotate, Rate;
        float FirstAngle;
    };
    const float full = 0.004712f;
    const Case cases[] = {
        {"auto-roll off banks a third", false, 1, 2, full / 3},
        {"a rate above the limit banks no more", true, 1, 50, full},
        {"the other way", true, 1, -50, -full},
        {"no rotate limit and no turn: no bank", true, 0, 0, 0},
        {"no rotate limit and a turn: the full bank", true, 0, 0.5f, full},
    };
    for (const Case& c : cases) {
        TRollScope s(c.MaxRotate);
        s.Roll->SetAutoRoll(c.AutoRoll);
        s.Roll->SetTurnRate(0.03f, c.Rate);
        EXPECT_NEAR(s.Roll->GetRollAngle(), c.FirstAngle, 2e-6) << c.Name;
        EXPECT_FALSE(std::isnan(s.Roll->GetRollRate())) << c.Name;
    }
}

TEST(Roll, WithoutAutoRollTheFadingIsFive)
{
    TRollScope s;
    // Set away from 5 on purpose: with auto-roll off the result must still fade by 5, not by this
    // value.
    s.Params.RollFading = 1;
    s.Roll->SetAutoRoll(false);
    s.Roll->SetTurnRate(0.03f, 2);
    const float rate = (DegToRad(30) / 3) * 10 * 0.03f;
    EXPECT_NEAR(s.Roll->GetRollRate(), rate * (1 - 5 * 0.03f), 1e-6);
}

// Each step removes the share StepTime of the tilt, so 0.97 of it remains. After 100 steps that is
// 0.97^100 = 0.048, just under the 0.05 checked at the end.
TEST(Roll, ATiltedUnitLevelsBack)
{
    TRollScope s;
    float tilt = 0.3f;
    s.Roll->BaseUp = {0, std::sin(tilt), std::cos(tilt)};
    for (int i = 0; i < 100; ++i) {
        s.Roll->SetTurnRate(0.03f, 0);
        TD3DXVector3 up = s.Row(2);
        const float now = std::atan2(std::fabs(up.y), up.z);
        EXPECT_NEAR(now, tilt * (1 - 0.03f), 1e-5) << "step " << i;
        tilt = now;
    }
    EXPECT_LT(tilt, 0.3f * 0.05f);
    EXPECT_EQ(s.Roll->GetRollAngle(), 0);
}

// With the nose along Z, world up has no part across it to level toward. BaseUp must still stay a
// unit vector at right angles to the nose.
TEST(Roll, AVerticalForwardKeepsALevelUp)
{
    TRollScope s;
    s.Orientation->GetBasisForDirection({0, 0, 1}, {1, 0, 0});
    s.Roll->SetTurnRate(0.03f, 0);
    EXPECT_NEAR(VecLength(s.Roll->BaseUp), 1, 1e-5);
    EXPECT_NEAR(VecDot(s.Roll->BaseUp, {0, 0, 1}), 0, 1e-5);
    s.Orientation->GetBasisForDirection({1, 0, 0}, {0, 0, 1});
    for (int i = 0; i < 300; ++i) s.Roll->SetTurnRate(0.03f, 0);
    EXPECT_GT(s.Roll->BaseUp.z, 0.99f) << "levels again once the nose comes down";
}

TEST(Roll, ResetKeepsTheLevelUp)
{
    TRollScope s;
    s.Roll->BaseUp = {0, 0.6f, 0.8f};
    s.Roll->SetTurnRate(0.03f, 2);
    // Taken after the step, because SetTurnRate itself moves BaseUp.
    const TD3DXVector3 up = s.Roll->BaseUp;
    s.Roll->Reset();
    EXPECT_EQ(s.Roll->GetRollAngle(), 0);
    EXPECT_EQ(s.Roll->GetRollRate(), 0);
    EXPECT_EQ(s.Roll->StepTime, 0);
    // A tolerance of 0 demands the very same values.
    ExpectVec(s.Roll->BaseUp, up.x, up.y, up.z, 0);
}

// An argument of 0 means the full user rate, not a stop; other values scale it. Left is positive
// and right negative.
TEST(Roll, UserRoll)
{
    TRollScope s;
    const float full = 90 / 57.3f;
    s.Roll->RollLeft(0);
    EXPECT_FLOAT_EQ(s.Roll->UserRollTarget, full);
    s.Roll->RollLeft(0.5f);
    EXPECT_FLOAT_EQ(s.Roll->UserRollTarget, full / 2);
    s.Roll->RollRight(0);
    EXPECT_FLOAT_EQ(s.Roll->UserRollTarget, -full);
    s.Roll->RollRight(0.5f);
    EXPECT_FLOAT_EQ(s.Roll->UserRollTarget, -full / 2);

    // Levelling would turn BaseUp as well and spoil the angle measured below.
    s.Roll->SetLevelling(false);
    s.Roll->RollLeft(1);
    s.Roll->SetTurnRate(0.1f, 0);
    // UserRoll moves a share StepTime toward its target: 1.5707 * 0.1 = 0.157. Over the same 0.1
    // step that rate turns BaseUp by 0.0157 radians.
    EXPECT_FLOAT_EQ(s.Roll->UserRoll, full * 0.1f);
    const TD3DXVector3 up = s.Roll->BaseUp;
    EXPECT_NEAR(std::atan2(std::fabs(up.y), up.z), full * 0.1f * 0.1f, 1e-6) << "turns at the user rate";
    s.Roll->StopRoll();
    const float before = s.Roll->UserRoll;
    s.Roll->SetTurnRate(0.1f, 0);
    EXPECT_FLOAT_EQ(s.Roll->UserRoll, before * 0.9f) << "decays by the share StepTime";
}

}  // namespace
