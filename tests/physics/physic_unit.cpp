// The physics unit over a fake flight unit: thrust, brakes, forsage, ramps,
// orientation without orders, obstacle pushes, the force accumulator and the
// state table, and soundness at odd slices and zero parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "physics/PE_BasePhysicUnit.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Geometry.h"
#include "support/TestSupport.h"
#include "tests/physics/PhysicsKit.h"

namespace {

using phystest::TFakeOwner;
using phystest::TFlight;

// Non-finite inputs for the tests of dropped forces and repaired state. One of them in a single
// component is enough to spoil a length or a sum, and a NaN compares false with everything, so a
// plain range check lets it through.
constexpr float Nan = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// Reads the owner's vector and not a copy: the unit's Velocity is the same object, as the first
// test checks, so a value set through the owner is what the next Tick works on.
float Speed(const TFlight& f) { return f.Owner->Vel->GetLength(); }

TEST(PhysicUnit, InitRegistersTheStateTable)
{
    TFlight f;
    BasePhysicUnitClass& u = *f.Unit;
    // Stops the test here if the table has another size, because the lines below index up to 16,
    // the last of the 17 entries.
    ASSERT_EQ(u.StateNames.size(), 17u);
    EXPECT_EQ(u.StateNames[2].Name, "D0STOP");
    EXPECT_EQ(u.StateNames[16].Flag, VELOCITYACCELERATE);
    EXPECT_EQ(u.Mass, 1);
    EXPECT_EQ(u.PrevForward.x, 1);
    EXPECT_EQ(u.Velocity, f.Owner->Vel);
    EXPECT_EQ(u.AngularVelocity, f.Owner->Ang);
    u.SetState(D0STOP | DOMOVETOPOINT | USEFLUCTUATIONMOVE);
    // The text follows the order of the table and not the order of the flags in the SetState call,
    // with a separator after the last name too.
    EXPECT_EQ(u.GetStateText(), "DOMOVETOPOINT #R D0STOP #R USEFLUCTUATIONMOVE #R ");
    // IsState answers true when at least one flag of the mask is set: COLLDISABLE was not set
    // here, D0STOP alone is enough. A caller that needs several flags at once has to ask for them
    // one by one.
    EXPECT_TRUE(u.IsState(D0STOP | COLLDISABLE));
    u.ClearState(D0STOP);
    EXPECT_FALSE(u.IsState(D0STOP));
    u.ClearAllStates();
    EXPECT_EQ(u.GetStateText(), "");
}

TEST(PhysicUnit, ADuplicateStateIsFatal)
{
    TFlight f;
    // 0x20001 is 131073, the number in the report. The flag 0x20000 registers without trouble
    // further down, so the clash comes from the lowest bit, and sharing one bit with a registered
    // state is enough to be refused.
    EXPECT_THROW(f.Unit->RegisterState("MINE", 0x20001), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("BasePhysicUnitClass.RegisterState: такой флаг уже зарегистрирован: 131073"));
    // The refused entry leaves no trace, so the table still has its 17 states when the next name
    // is added.
    EXPECT_EQ(f.Unit->StateNames.size(), 17u);
    f.Unit->RegisterState("MINE", 0x20000);
    EXPECT_EQ(f.Unit->StateNames.back().Name, "MINE");
}

TEST(PhysicUnit, HoldsAThousandAndOneForces)
{
    TFlight f;
    // The limit is inclusive: force number 1001 is still stored without a report, and number 1002
    // is fatal. The count stays at 1001 after the throw, so it never runs past what was stored.
    for (int i = 0; i < 1001; ++i) f.Unit->ForceAdd({1, 0, 0});
    EXPECT_TRUE(yorv_test::Reports().empty());
    EXPECT_EQ(f.Unit->ForceCount, 1001);
    EXPECT_THROW(f.Unit->ForceAdd({1, 0, 0}), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("BasePhysicUnitClass.ForceAdd: ForceNum>MAX_FORCES_NUM"));
    EXPECT_EQ(yorv_test::Reports().back().Flags, "mhl");
    EXPECT_EQ(f.Unit->ForceCount, 1001);
}

TEST(PhysicUnit, AZeroForwardIsFatalWhenTurning)
{
    TFlight f;
    f.Owner->Orientation->Matrix = ZeroMatrix;
    // The order is what leads into the turning code, and the speed of 5 keeps it alive, since
    // D0STOP ends by itself at a speed of 1 or less. With a zero matrix there is no forward axis
    // to turn from, which is reported as fatal.
    f.Unit->SetState(D0STOP);
    f.Owner->Vel->SetValue({5, 0, 0});
    EXPECT_THROW(f.Unit->Tick(30), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("BasePhysicUnitClass.CalcOrientation : v1 = 0"));
    EXPECT_EQ(yorv_test::Reports().back().Flags, "mhl");
}

TEST(PhysicUnit, DropsNanAndInfiniteForces)
{
    TFlight f;
    // One bad component rejects the whole vector, whichever axis it is on and whatever its sign.
    // The last entry carries both infinities.
    const TD3DXVector3 bad[] = {{Nan, 0, 0}, {0, Inf, 0}, {0, 0, -Inf}, {Inf, -Inf, 0}};
    for (const TD3DXVector3& v : bad) f.Unit->ForceAdd(v);
    // The vectors are dropped in silence: they take no slot and raise no report, unlike a force
    // beyond the limit.
    EXPECT_EQ(f.Unit->ForceCount, 0);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST(PhysicUnit, ThrustTowardAPoint)
{
    TFlight f;
    // The point is so far off that the order can't complete within 80 steps, which leaves thrust
    // and the speed limit as the only things at work.
    f.Unit->MovePoint->SetPoint({1e6f, 0, 0});
    f.Unit->SetState(DOMOVETOPOINT);
    double x66 = 0;
    for (int n = 1; n <= 80; ++n) {
        f.Unit->Tick(30);
        // A limit of 200 reached in an AccelerateTime of 2 gives 100 a second, or 3 for a tick of
        // 30 ms. Step 66 reaches 198; step 67 would reach 201 and is cut to 200.
        const float speed = n < 67 ? 3.0f * n : 200.0f;
        EXPECT_NEAR(Speed(f), speed, 1e-3) << "step " << n;
        // The position moves with the speed already updated in the same tick: step k adds 3k *
        // 0.03 = 0.09k, and the sum over n steps is 0.09 n(n+1)/2. That makes 198.99 at step 66,
        // and from there each step adds 200 * 0.03 = 6.
        const double x = n <= 66 ? 0.09 * n * (n + 1) / 2 : x66 + (n - 66) * 200 * 0.03;
        // Kept as the start of the stretch at constant speed; it has to be set at step 66, before
        // step 67 reads it.
        if (n == 66) x66 = x;
        EXPECT_NEAR(f.Owner->Position.x, x, 1e-3 * x) << "step " << n;
        EXPECT_EQ(f.Owner->Position.y, 0);
    }
    EXPECT_EQ(f.Unit->OrdersDone, 0);
}

TEST(PhysicUnit, OnlyASmallUnitArrives)
{
    struct Case {
        int32_t Type;
        int Done;
    };
    // The same point at a distance of 15 lies inside the arrival distance of 20 for the three
    // types, so the movement type alone decides. The small unit ends the order in the tick that
    // finds it there and gets no thrust in it; the other two keep the flag and accelerate.
    for (const Case& c : {Case{MT_SMALL, 1}, Case{MT_BARGA, 0}, Case{MT_PLAYER, 0}}) {
        TFlight f;
        f.Params.MovementType = c.Type;
        f.Unit->MovePoint->SetPoint({15, 0, 0});  // inside twice the radius of 10
        f.Unit->SetState(DOMOVETOPOINT);
        f.Unit->Tick(30);
        EXPECT_EQ(f.Unit->OrdersDone, c.Done) << c.Type;
        EXPECT_EQ(f.Unit->IsState(DOMOVETOPOINT), c.Done == 0) << c.Type;
        EXPECT_EQ(Speed(f) > 0, c.Done == 0) << c.Type;
    }
}

TEST(PhysicUnit, AContainerTumblesAndSlowsDown)
{
    TFlight f;
    f.Params.MovementType = MT_CONTAINER;
    f.Owner->Vel->SetValue({10, 0, 0});
    f.Owner->Ang->SetValue({0, 0, 1});
    f.Unit->SetState(CONTAINERMOVE);
    f.Unit->Tick(30);
    // The share of the maximum speed, 10 / 200 = 0.05, scales both effects: the spin is 0.05 of
    // MaxRotateVelocity, and the brake is 0.05 of the full 100 a second. One tick takes 0.05 * 100
    // * 0.03 = 0.15 and leaves 9.85.
    const float k = 10.0f / 200;
    EXPECT_FLOAT_EQ(f.Unit->ContainerSpin, k * f.Params.MaxRotateVelocity);
    EXPECT_NEAR(Speed(f), 10 - k * 100 * 0.03f, 1e-5);
    // The slowdown shrinks with the speed and would never reach zero by itself, so at a speed of 1
    // the unit is stopped outright and the state flag is cleared.
    f.Owner->Vel->SetValue({1, 0, 0});
    f.Unit->Tick(30);
    EXPECT_FALSE(f.Unit->IsState(CONTAINERMOVE)) << "at a speed of 1 it stops";
    EXPECT_EQ(Speed(f), 0);
}

TEST(PhysicUnit, AContainerWithoutASpinAxisKeepsItsOrientation)
{
    // At rest nothing rebuilds the orientation after the tumble.
    TFlight f;
    f.Params.MovementType = MT_CONTAINER;
    // Sets a spin by hand while no angular velocity is given to supply an axis. A thousand ticks
    // give a small error in each tumble the time to grow past the tolerance, and a collapsed
    // matrix would show as axes shorter than 1.
    f.Unit->ContainerSpin = 1;
    for (int n = 0; n < 1000; ++n) f.Unit->Tick(30);
    TD3DXVector3 a, b, c;
    f.Owner->Orientation->GetAxes(&a, &b, &c);
    EXPECT_NEAR(VecLength(a), 1, 1e-5);
    EXPECT_NEAR(VecLength(c), 1, 1e-5);
}

TEST(PhysicUnit, DriftTurnsTheSteeringAndStopsNearTheTarget)
{
    TFlight f;
    f.Unit->MovePoint->SetPoint({0, 1000, 0});
    f.Unit->SetState(DOMOVETOPOINT);
    // The drift amplitude is picked between 10 and 20 degrees, and the last argument, 100, is the
    // distance to the target below which the drift ends. The target starts at 1000, well outside
    // it.
    f.Unit->StartFluctuationMove(1, 10, 20, 100);
    EXPECT_TRUE(f.Unit->IsState(USEFLUCTUATIONMOVE));
    f.Unit->Tick(30);
    const float angle = VecAngleBetween(f.Unit->SteerDirection, f.Unit->TargetDirection);
    EXPECT_NEAR(angle, f.Unit->FluctuationAmplitude, 1e-4);
    // 57.3 degrees make a radian, so the amplitude has to lie between about 0.175 and 0.349.
    EXPECT_GE(angle, 10 / 57.3f - 1e-4f);
    EXPECT_LE(angle, 20 / 57.3f + 1e-4f);
    // At 50 the target is within the 100 given above. The drift flag goes in that same tick, and
    // the steering falls back onto the direction to the target.
    f.Unit->MovePoint->SetPoint({0, 50, 0});
    f.Unit->Tick(30);
    EXPECT_FALSE(f.Unit->IsState(USEFLUCTUATIONMOVE));
    EXPECT_NEAR(VecAngleBetween(f.Unit->SteerDirection, f.Unit->TargetDirection), 0, 1e-3);
    // Moving the target away again must not restart the drift; that takes another
    // StartFluctuationMove.
    f.Unit->MovePoint->SetPoint({0, 1000, 0});
    f.Unit->Tick(30);
    EXPECT_FALSE(f.Unit->IsState(USEFLUCTUATIONMOVE)) << "stopped for good";
}

TEST(PhysicUnit, BrakeToAStandstill)
{
    TFlight f;
    f.Owner->Vel->SetValue({30, 0, 0});
    f.Unit->SetState(D0STOP);
    // The brake takes 100 * 0.03 = 3 a tick, so ten ticks use up the speed of 30. The order is
    // still open after the tenth: the next tick finds the unit at rest, ends the order and counts
    // it.
    for (int n = 1; n <= 10; ++n) {
        f.Unit->Tick(30);
        EXPECT_NEAR(Speed(f), 30 - 3.0f * n, 1e-4) << "step " << n;
    }
    EXPECT_EQ(f.Unit->OrdersDone, 0);
    f.Unit->Tick(30);
    EXPECT_EQ(f.Unit->OrdersDone, 1);
    EXPECT_EQ(Speed(f), 0);
    EXPECT_FALSE(f.Unit->IsState(D0STOP));
    // Another tick without the flag must not report the finished order a second time.
    f.Unit->Tick(30);
    EXPECT_EQ(f.Unit->OrdersDone, 1);
}

TEST(PhysicUnit, AnOvershootingBrakeIsCutToTheSpeed)
{
    TFlight f;
    f.Owner->Vel->SetValue({2, 0, 0});
    f.Unit->SetState(D0STOP);
    f.Unit->Tick(30);
    // A full brake would take 3 from a speed of 2 and turn the unit back. Its rate is therefore
    // cut from 100 to the speed itself, 2 a second, and the tick takes 2 * 0.03 = 0.06.
    EXPECT_NEAR(Speed(f), 1.94f, 1e-5);
    f.Owner->Vel->SetValue({0, 0.5f, 0});
    f.Unit->Tick(30);
    EXPECT_EQ(Speed(f), 0) << "at 1 or less the order ends";
    EXPECT_EQ(f.Unit->OrdersDone, 1);
}

TEST(PhysicUnit, StopInPointZeroesTheSpeed)
{
    TFlight f;
    f.Owner->Vel->SetValue({20, 0, 0});
    // STOPINPOINT makes StopMove drop the speed at once, with no tick in between. Both flags are
    // cleared, yet the two together count as one finished order.
    f.Unit->SetState(STOPINPOINT | DOMOVETOPOINT);
    f.Unit->StopMove();
    EXPECT_EQ(Speed(f), 0);
    EXPECT_EQ(f.Unit->States, 0u);
    EXPECT_EQ(f.Unit->OrdersDone, 1);
}

TEST(PhysicUnit, WithoutOrdersItNosesAlongItsVelocity)
{
    TFlight f;
    f.Owner->Vel->SetValue({0, 10, 0});
    // With no state flag set the orientation is taken straight from the direction of the velocity.
    // It jumps a quarter turn within one tick, which is why the angular velocity stays zero.
    f.Unit->Tick(30);
    TD3DXVector3 fwd;
    f.Owner->Orientation->GetAxes(&fwd, nullptr, nullptr);
    EXPECT_NEAR(fwd.x, 0, 1e-6);
    EXPECT_NEAR(fwd.y, 1, 1e-6);
    EXPECT_EQ(f.Owner->Ang->GetLength(), 0) << "no turn without a state flag";
    EXPECT_NEAR(f.Owner->Position.y, 0.3, 1e-6);
}

TEST(PhysicUnit, ASpeedWithinTheZeroToleranceKeepsTheNose)
{
    for (int32_t type : {MT_SMALL, MT_MISSILE}) {
        TFlight f;
        f.Params.MovementType = type;
        f.Owner->Orientation->GetBasisForDirection({0, 1, 0}, {0, 0, 1});
        // PrevForward starts along x, so it is set to agree with the orientation built above;
        // otherwise the unit would seem to have turned before the first tick.
        f.Unit->PrevForward = {0, 1, 0};
        // Not zero, but too small to give a direction. The nose has to stay on y and not follow
        // such a remainder or snap back to the x axis.
        f.Owner->Vel->SetValue({0, 5e-5f, 0});
        f.Unit->Tick(30);
        TD3DXVector3 fwd;
        f.Owner->Orientation->GetAxes(&fwd, nullptr, nullptr);
        EXPECT_NEAR(fwd.y, 1, 1e-6) << type;
    }
}

TEST(PhysicUnit, TurnsTowardAPointAside)
{
    TFlight f;
    f.Owner->Vel->SetValue({50, 0, 0});
    // The point is so far away that its direction hardly changes while the unit flies, so the turn
    // is the only thing moving the nose.
    f.Unit->MovePoint->SetPoint({0, 1e5f, 0});
    f.Unit->SetState(DOMOVETOPOINT);
    float prevY = 0;
    for (int n = 0; n < 20; ++n) {
        f.Unit->Tick(30);
        TD3DXVector3 fwd;
        f.Owner->Orientation->GetAxes(&fwd, nullptr, nullptr);
        // Each step has to bring the nose strictly nearer to the target's side; a stall or a swing
        // back within the 20 steps fails the test.
        EXPECT_GT(fwd.y, prevY) << "step " << n;
        prevY = fwd.y;
    }
    EXPECT_LE(f.Owner->Ang->GetLength(), f.Params.MaxRotateVelocity + 1e-6f);
    EXPECT_NE(f.Roll->GetRollAngle(), 0) << "banks into the turn";
}

// The highest elevation of the nose (radians) over 200 steps with the aim
// held at one point relative to the unit.
float TopElevation(const TD3DXVector3& aim)
{
    TFlight f;
    f.Owner->Vel->SetValue({50, 0, 0});
    f.Unit->MovePoint->SetPoint(aim);
    f.Unit->SetState(DOMOVETOPOINT);
    float top = 0;
    for (int n = 0; n < 200; ++n) {
        // Puts the unit back at the origin before each tick. Otherwise it would fly toward the
        // aim, and the angle to it would change from step to step.
        f.Owner->Position = {0, 0, 0};
        f.Unit->Tick(30);
        TD3DXVector3 fwd;
        f.Owner->Orientation->GetAxes(&fwd, nullptr, nullptr);
        // Rounding can leave fwd.z a hair above 1, where asin gives NaN. std::max would then keep
        // the old top, and the steepest step would go unnoticed, hence the clamp.
        top = std::max(top, std::asin(std::clamp(fwd.z, -1.0f, 1.0f)));
    }
    return top;
}

TEST(PhysicUnit, AnAimStraightUpKeepsThePitchLimit)
{
    // The aim's pitch is limited, the nose overshoots it a little by its
    // inertia; an aim straight up must behave as one just off vertical.
    const float offVertical = TopElevation({1, 0, 1e5f});
    const float vertical = TopElevation({0, 0, 1e5f});
    // 1.3 radians is about 74.5 degrees, which leaves room for the overshoot but stays clear of
    // the vertical at 1.571.
    EXPECT_LT(offVertical, 1.3f);
    EXPECT_NEAR(vertical, offVertical, 0.02f);
}

// One way out of forsage: the speed asked for in OffForsage, how long the brake takes, and the
// limit, forsage flag and AccelerateTime it leaves behind.
struct TForsageCase {
    const char* Name;
    float Target;
    int Steps;  // ticks until the brake ends
    float EndLimit;
    bool StillForsage;
    float EndAccelerateTime;
};

TEST(PhysicUnit, Forsage)
{
    const TForsageCase cases[] = {
        {"toward a speed above the maximum", 300, 25, 300, true, 3},
        {"toward a speed below the maximum", 100, 50, 200, false, 2},
    };
    for (const TForsageCase& c : cases) {
        TFlight f;
        // 400 is above the maximum of 200, so forsage starts: the current limit jumps to 400 and
        // AccelerateTime goes from 2 to 3.
        f.Unit->OnForsage(400);
        EXPECT_TRUE(f.Unit->IsForsage());
        EXPECT_EQ(f.Unit->Modes, PHMODE_FORSAGE | PHMODE_ACCELERATE);
        EXPECT_EQ(f.Params.CurMaxVelocity, 400);
        EXPECT_EQ(f.Params.AccelerateTime, 3);
        EXPECT_EQ(f.Unit->GetForsageVelocity(), 400);
        f.Owner->Vel->SetValue({400, 0, 0});
        f.Unit->OffForsage(c.Target);
        EXPECT_EQ(f.Unit->Modes, PHMODE_FORSAGE | PHMODE_BRAKE);
        // The limit falls by 400 / 3 * 0.03 = 4 a tick. Down to 300 that takes 100 / 4 = 25 ticks,
        // and forsage goes on because 300 is still above the maximum. A target of 100 is below the
        // maximum, so the fall ends at 200 after 200 / 4 = 50 ticks, forsage ends and the saved
        // AccelerateTime returns.
        for (int n = 1; n < c.Steps; ++n) {
            f.Unit->Tick(30);
            EXPECT_NEAR(f.Params.CurMaxVelocity, 400 - 4.0f * n, 1e-3) << c.Name << " step " << n;
            // The speed started at the old limit and is cut to the new one in the same tick, so
            // the two stay equal.
            EXPECT_NEAR(Speed(f), f.Params.CurMaxVelocity, 1e-3) << c.Name << " step " << n;
        }
        f.Unit->Tick(30);
        // The last tick is checked apart from the loop because it settles the limit on its end
        // value, compared exactly here, and clears the brake mode.
        EXPECT_EQ(f.Params.CurMaxVelocity, c.EndLimit) << c.Name;
        EXPECT_EQ(f.Unit->IsForsage(), c.StillForsage) << c.Name;
        EXPECT_EQ(f.Params.AccelerateTime, c.EndAccelerateTime) << c.Name;
        EXPECT_FALSE(f.Unit->Modes & PHMODE_BRAKE) << c.Name;
    }
}

TEST(PhysicUnit, ForsageNotAboveTheLimitOnlySavesTheAccelerateTime)
{
    TFlight f;
    // 150 is not above the maximum of 200, so neither mode nor limit changes. The AccelerateTime
    // is saved all the same, which means a saved value is no sign of running forsage.
    f.Unit->OnForsage(150);
    EXPECT_FALSE(f.Unit->IsForsage());
    EXPECT_EQ(f.Unit->SavedAccelerateTime, 2);
    EXPECT_EQ(f.Params.CurMaxVelocity, 200);
    f.Unit->OffForsage(100);
    EXPECT_EQ(f.Unit->Modes, 0u) << "off only acts in forsage";
}

TEST(PhysicUnit, ARampLowersTheLimitToItsFloor)
{
    TFlight f;
    f.Unit->RampActive = true;
    f.Unit->RampFloor = 50;
    // The ramp takes 3 a tick, so 150 / 3 = 50 ticks bring the limit from 200 to the floor of 50.
    // It is still active then; the tick after that sets the floor exactly and switches it off.
    for (int n = 1; n <= 50; ++n) {
        f.Unit->Tick(30);
        EXPECT_NEAR(f.Params.CurMaxVelocity, 200 - 3.0f * n, 1e-3) << "step " << n;
    }
    EXPECT_TRUE(f.Unit->RampActive);
    f.Unit->Tick(30);
    EXPECT_EQ(f.Params.CurMaxVelocity, 50);
    EXPECT_FALSE(f.Unit->RampActive);
    f.Unit->SetCurrentMaxVelocity(500);
    EXPECT_EQ(f.Params.CurMaxVelocity, 200) << "never above the maximum";
}

// --- Obstacles ---------------------------------------------------------------------------

TBaseRenderUnit* ObstacleUnit(const TD3DXVector3& at, float radius, int32_t type, TShipPhysicParams& params,
                              bool extraSphere)
{
    // Builds a unit with a fake flight unit at the given place. The callers declare params ahead
    // of the unit and keep it until after FreeUnit, because the fake owner is built on its
    // address.
    TBaseRenderUnit* unit = TBaseRenderUnit::Class().Init(nullptr);
    params = phystest::DefaultParams();
    params.MovementType = type;
    auto* owner = new TFakeOwner(&params);
    owner->Position = {at.x, at.y, at.z};
    owner->Radius = radius;
    unit->SetBPU(owner);
    if (extraSphere) {
        unit->AddBoundingSphere({0, 0, 0}, 0, radius);
        BoundingSphereStruct& s = *(*unit->GetBoundingSpheres())[0];
        // The world position and radius of the sphere are written by hand, as no transform from
        // the unit's own space is run here.
        s.WorldCentre = at;
        s.WorldRadius = radius;
    }
    return unit;
}

void FreeUnit(TBaseRenderUnit* u)
{
    // Free is called only when DiscardBRU says so. Processing the destroy queue right after lets a
    // test look at the obstacle lists straight away and find the unit gone.
    if (u->DiscardBRU()) u->Free();
    EODestroyManager().Process();
}

// One obstacle at a place, in the static or the dynamic list, and the sum of the forces it must
// give.
struct TPushCase {
    const char* Name;
    bool Static;
    TD3DXVector3 At;
    TD3DXVector3 Force;
};

// For static obstacles d runs from the obstacle to the unit. Ahead at (150, 30) the cosine is
// -0.98058, so w = 100 * 1.5 * 1.98058 / 2 = 148.543; behind, the sign flips and 1.4564 is left.
// The push goes sideways, and straight back when the obstacle sits on the axis. The dynamic push
// fades evenly from contact to detection: at 130 it is 300 * (180 - 130) / 100 = 150.
TEST(PhysicUnit, ObstaclesPushAway)
{
    // Own sphere: radius 10 at the origin, speed 100 along x; obstacles of
    // radius 20. Static: w = speed 1.5 (1 - cos(v, d)) / 2. Dynamic: contact
    // at 80, detection at 180, S = speed 6 / AccelerateTime = 300.
    const TPushCase cases[] = {
        {"static ahead", true, {150, 30, 0}, {0, -148.543f, 0}},
        {"static behind", true, {-150, 30, 0}, {0, -1.4564f, 0}},
        {"static on the axis", true, {150, 0, 0}, {-150, 0, 0}},
        {"static out of reach", true, {150, 300, 0}, {0, 0, 0}},
        {"dynamic inside contact", false, {0, 60, 0}, {0, -300, 0}},
        {"dynamic halfway to detection", false, {0, 130, 0}, {0, -150, 0}},
        {"dynamic beyond detection", false, {0, 185, 0}, {0, 0, 0}},
    };
    for (const TPushCase& c : cases) {
        TFlight f;
        TShipPhysicParams obstacleParams;
        TBaseRenderUnit* obstacle = ObstacleUnit(c.At, 20, MT_SMALL, obstacleParams, c.Static);
        if (c.Static)
            f.Unit->Obstacles->AddStaticObj(obstacle);
        else
            f.Unit->Obstacles->AddDynamicObj(obstacle);
        f.Owner->Vel->SetValue({100, 0, 0});
        f.Unit->SetState(PATHFINDERENABLE);
        // The pushes are gathered by a direct call and not through Tick, so the sum holds no
        // thrust or brake.
        f.Unit->ClearForces();
        f.Unit->AvoidObstacles();
        TD3DXVector3 sum;
        for (int i = 0; i < f.Unit->ForceCount; ++i) VecAdd(sum, f.Unit->Forces[size_t(i)], sum);
        EXPECT_NEAR(sum.x, c.Force.x, 1e-3) << c.Name;
        EXPECT_NEAR(sum.y, c.Force.y, 1e-3) << c.Name;
        EXPECT_NEAR(sum.z, c.Force.z, 1e-3) << c.Name;
        FreeUnit(obstacle);
    }
}

TEST(PhysicUnit, ObstaclesThatDoNotPush)
{
    TFlight f;
    TShipPhysicParams p1, p2;
    // At a distance of 60 this obstacle is inside contact and would push with full force, as the
    // case in the test above shows. Being in the owner's Followers is what spares it.
    TBaseRenderUnit* follower = ObstacleUnit({0, 60, 0}, 20, MT_SMALL, p1, false);
    TBaseRenderUnit* bare = TBaseRenderUnit::Class().Init(nullptr);  // no flight unit
    TEngineObject* bpu = nullptr;
    follower->GetBPU(bpu);
    f.Owner->Followers.push_back(dynamic_cast<IOwnerPhObj*>(bpu));
    f.Unit->Obstacles->AddDynamicObj(follower);
    f.Unit->Obstacles->AddDynamicObj(bare);
    f.Owner->Vel->SetValue({100, 0, 0});
    f.Unit->SetState(PATHFINDERENABLE);
    f.Unit->AvoidObstacles();
    EXPECT_EQ(f.Unit->ForceCount, 0) << "own followers and units without flight units";
    f.Unit->ClearAllStates();
    // The follower is no longer exempt, so from here the missing state flag alone has to hold the
    // push back.
    f.Owner->Followers.clear();
    f.Unit->AvoidObstacles();
    EXPECT_EQ(f.Unit->ForceCount, 0) << "no state flag, no push";
    FreeUnit(bare);
    EXPECT_EQ(f.Unit->Obstacles->DynamicList.size(), 1u) << "a freed unit leaves the list";
    TBaseRenderUnit* big = ObstacleUnit({0, 60, 0}, 20, MT_BIG, p2, false);
    f.Unit->Obstacles->AddDynamicObj(big);
    // Takes the former follower out of the front of the list. It would push now that it is an
    // ordinary obstacle and the flag is about to be set again, and would hide what the big unit
    // does.
    f.Unit->Obstacles->DynamicList.erase(f.Unit->Obstacles->DynamicList.begin());
    f.Unit->SetState(PATHFINDERENABLE);
    f.Unit->AvoidObstacles();
    EXPECT_EQ(f.Unit->ForceCount, 0) << "a big unit without extra spheres gives no record";
    FreeUnit(follower);
    FreeUnit(big);
}

// --- Soundness -----------------------------------------------------------------------------

bool Finite(const TD3DXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Checks the state that outlives a tick: one NaN in there would be carried into the following
// ticks. The text names the case, since the same checks run for dozens of combinations.
void ExpectSound(const TFlight& f, const std::string& what)
{
    const BasePhysicUnitClass& u = *f.Unit;
    TD3DXVector3 v;
    for (TPhVector* vec : {f.Owner->Vel, f.Owner->Ang}) {
        vec->GetValue(v);
        EXPECT_TRUE(Finite(v)) << what;
        vec->GetDirection(v);
        EXPECT_TRUE(Finite(v)) << what;
        EXPECT_TRUE(std::isfinite(vec->GetLength())) << what;
    }
    EXPECT_TRUE(std::isfinite(f.Owner->Position.x) && std::isfinite(f.Owner->Position.y) &&
                std::isfinite(f.Owner->Position.z))
        << what;
    // Walks the matrix as 16 floats in a row, starting from its first element.
    const float* m = &f.Owner->Orientation->Matrix._11;
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(m[i])) << what << " orientation " << i;
    const float* b = &f.Roll->Basis->Matrix._11;
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(b[i])) << what << " basis " << i;
    for (const TD3DXVector3& w : {u.EndDirection, u.PrevForward, u.TargetPoint, u.TargetVector, u.TargetDirection,
                                  u.SteerVector, u.SteerDirection, u.ForceSum, f.Roll->BaseUp})
        EXPECT_TRUE(Finite(w)) << what;
    for (float x : {u.ContainerSpin, u.TargetDistance, u.StepTime, u.SavedAccelerateTime, u.ForsageVelocity,
                    u.RampFloor, u.BrakeTargetVelocity, u.FluctuationTime, u.FluctuationAmplitude,
                    u.FluctuationPhase, f.Params.CurMaxVelocity, f.Params.AccelerateTime, f.Roll->GetRollAngle(),
                    f.Roll->GetRollRate(), f.Roll->UserRoll})
        EXPECT_TRUE(std::isfinite(x)) << what;
}

struct TSoundCase {
    const char* Name;
    int32_t Type;
    uint64_t States;
    bool ForsageBrake = false;
    bool Ramp = false;
};

TEST(PhysicUnit, OddSlicesAndZeroParametersStaySound)
{
    const TSoundCase orders[] = {
        {"move", MT_SMALL, DOMOVETOPOINT},
        {"move, horizontal", MT_BARGA, DOMOVETOPOINT | HORIZONTALALIGN},
        {"move, end direction", MT_PLAYER, DOMOVETOPOINT | ORIUSEENDDIR},
        {"brake", MT_SMALL, D0STOP},
        {"missile", MT_MISSILE, DOMOVETOPOINT},
        {"container", MT_CONTAINER, CONTAINERMOVE},
        {"other type", 0, 0},
        {"forsage brake", MT_SMALL, DOMOVETOPOINT, true},
        {"ramp", MT_SMALL, DOMOVETOPOINT, false, true},
    };
    // 30 ms is the step used by the other tests; 15 and 0.5 check that nothing depends on it. With
    // the zero switch and nine orders this makes 54 runs of 100 ticks.
    for (float slice : {30.0f, 15.0f, 0.5f}) {
        for (bool zero : {false, true}) {
            for (const TSoundCase& c : orders) {
                TShipPhysicParams p = phystest::DefaultParams();
                p.MovementType = c.Type;
                // These three serve as times and rates, so a zero turns an expression such as
                // speed / AccelerateTime into infinity, or into NaN when the speed is zero too.
                if (zero) p.AccelerateTime = p.StaticRotate90Time = p.MaxRotateVelocity = 0;
                TFlight f(p);
                TShipPhysicParams op;
                TBaseRenderUnit* obstacle = ObstacleUnit({300, 40, 10}, 20, MT_SMALL, op, false);
                f.Unit->Obstacles->AddDynamicObj(obstacle);
                f.Owner->Vel->SetValue({20, 5, 1});
                f.Owner->Ang->SetValue({0, 0, 0.3f});
                f.Unit->MovePoint->SetPoint({500, 400, 300});
                f.Unit->MovePoint->SetEndDirection(nullptr);
                f.Unit->SetState(c.States);
                if (c.States & DOMOVETOPOINT) f.Unit->StartFluctuationMove(0.2f, 5, 20, 50);
                if (c.ForsageBrake) {
                    // OffForsage acts only while forsage is on, so it has to be switched on first.
                    // The 100 asked for lies below the maximum, which is the branch that ends
                    // forsage.
                    f.Unit->OnForsage(400);
                    f.Unit->OffForsage(100);
                }
                if (c.Ramp) {
                    f.Unit->RampActive = true;
                    f.Unit->RampFloor = 20;
                }
                const std::string what = std::string(c.Name) + " at " + std::to_string(slice) +
                                         (zero ? " ms, zero parameters" : " ms");
                for (int n = 0; n < 100; ++n) f.Unit->Tick(slice);
                ExpectSound(f, what);
                // Odd input has to be absorbed quietly: a finite result reached by way of an error
                // report fails too.
                EXPECT_TRUE(yorv_test::Reports().empty()) << what;
                FreeUnit(obstacle);
            }
        }
    }
}

TEST(PhysicUnit, ANanSpeedAndTargetAreRepaired)
{
    TFlight f;
    f.Owner->Vel->SetValue({Nan, 1, 0});
    f.Unit->MovePoint->SetPoint({Nan, 0, 0});
    f.Unit->SetState(DOMOVETOPOINT);
    // Set after the point, so the tick has to take the place of the unit at that moment as the
    // substitute for the bad target. That gives a distance of 0 and a TargetPoint.x of 5.
    f.Owner->Position = {5, 6, 7};
    f.Unit->Tick(30);
    EXPECT_EQ(Speed(f), 0);
    EXPECT_EQ(f.Unit->TargetDistance, 0);
    EXPECT_EQ(f.Unit->TargetPoint.x, 5);
    ExpectSound(f, "nan");
    // A NaN limit falls back to the maximum of 200 and not to zero, which would leave the unit
    // unable to move.
    f.Unit->SetCurrentMaxVelocity(Nan);
    EXPECT_EQ(f.Params.CurMaxVelocity, 200);
}

TEST(PhysicUnit, TeleportResetsTheMotion)
{
    TFlight f;
    f.Owner->Ang->SetValue({0, 0, 1});
    f.Owner->Vel->SetValue({0, 0, 7});
    f.Roll->RollAngle = 0.3f;
    // A quarter turn about z: the first row, the forward axis, becomes (0, 1, 0), and the fourth
    // row holds the new place.
    TD3DXMatrix m = IdentityMatrix;
    m._11 = 0;
    m._12 = 1;
    m._21 = -1;
    m._22 = 0;
    m._41 = 10;
    m._42 = 20;
    m._43 = 30;
    f.Unit->SetMatrix(m);
    EXPECT_EQ(f.Owner->Ang->GetLength(), 0);
    EXPECT_EQ(f.Roll->GetRollAngle(), 0);
    EXPECT_EQ(f.Owner->Position.y, 20);
    TD3DXVector3 v;
    f.Owner->Vel->GetValue(v);
    // The speed keeps its length of 7 but is laid along the new forward axis, from z to y. Spin
    // and bank are dropped.
    EXPECT_NEAR(v.y, 7, 1e-5) << "the speed goes the new way";
    f.Unit->SetPosition({1, 2, 3});
    EXPECT_EQ(f.Owner->Position.z, 3);
    // SetPosition keeps the place it left, here the z of 30 from the matrix, as the previous
    // position.
    EXPECT_EQ(f.Owner->PrevPosition.z, 30);
}

}  // namespace
