// The cockpit and chase views on a real flight unit, stepped by the camera.
#include <gtest/gtest.h>

#include <cmath>

#include "core/misc.h"
#include "physics/CA_CockpitComponent.h"
#include "scene/RE_Helper.h"
#include "tests/physics/CameraTestKit.h"
#include "tests/physics/NPCKit.h"

namespace {

// Sets a camera of its own, View, on ships from a real flight world. Only the camera is stepped,
// so a ship stays where a test puts it while the chase and cockpit views work out their poses from
// it.
class CameraViews : public camtest::TCameraFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so View lives entirely within it.
        TCameraFixture::SetUp();
        View = new CameraClass("views");
        // Needed before the first Ship call, which adds a helper to the ship and expects to get
        // one.
        RE_InstallHelperMakers();
    }
    void TearDown() override
    {
        View->Free();
        TCameraFixture::TearDown();
    }
    // A ship at p facing +X with a "cam_from" helper, observed by the camera.
    BaseAIUnitClass* Ship(const TD3DXVector3& p, const TShipPhysicParams& params = npckit::Params())
    {
        BaseAIUnitClass* f = World.Ship("ship", p, params);
        // Checked at once, because a missing helper would otherwise only show later as a wrong eye
        // position.
        EXPECT_NE(f->GetOwnerBRU()->AddHelper("cam_from", {0, 0, 0}), nullptr);
        View->SetObject(f->GetOwnerBRU());
        return f;
    }
    TD3DXVector3 Eye()
    {
        TD3DXVector3 e;
        View->GetPosition(e);
        return e;
    }
    // The view's turn away from +X about +Z, radians.
    float Heading()
    {
        TD3DXVector3 d;
        View->GetDirection(d);
        // Positive toward +Y. Only the ratio of the two parts counts, so the direction need not
        // have unit length.
        return std::atan2(d.y, d.x);
    }

    // Destroyed with the fixture, after TearDown has freed View, so the ships of this world
    // outlive the camera that watches them.
    npckit::TNPCWorld World;
    CameraClass* View = nullptr;
};

TEST_F(CameraViews, ChaseEyeSitsBehindAndAboveAShipAtRest)
{
    Ship({0, 0, 0});
    // The chase view follows the unit observed by the camera, so Ship has to come first.
    View->StartAlignToObjOri();
    ASSERT_TRUE(View->GetAlign().IsActive());
    View->Update(30);
    const TD3DXVector3 e = Eye();
    EXPECT_NEAR(e.x, -149, 1e-3f);
    EXPECT_NEAR(e.y, 0, 1e-3f);
    EXPECT_NEAR(e.z, 40, 1e-3f);
    TD3DXVector3 up;
    View->GetUpVector(up);
    EXPECT_NEAR(up.z, 1, 1e-5f);
    TD3DXVector3 t;
    View->GetTarget(t);
    // The eye at -149 plus a view direction of 100 along +X gives -49.
    EXPECT_NEAR(t.x, -49, 1e-3f) << "looking along the ship's nose";
}

TEST_F(CameraViews, ChaseEyeMovesWithTheShip)
{
    BaseAIUnitClass* f = Ship({0, 0, 0});
    View->StartAlignToObjOri();
    View->Update(30);
    // A shift of the ship is followed in full within one step: 500 - 149 = 351, and 7 + 40 = 47.
    // Only turns lag.
    npckit::TNPCWorld::Place(f, {500, -20, 7});
    View->Update(30);
    const TD3DXVector3 e = Eye();
    EXPECT_NEAR(e.x, 351, 1e-2f);
    EXPECT_NEAR(e.y, -20, 1e-2f);
    EXPECT_NEAR(e.z, 47, 1e-2f);
}

TEST_F(CameraViews, ChaseLagsBehindATurn)
{
    BaseAIUnitClass* f = Ship({0, 0, 0});
    View->StartAlignToObjOri();
    f->GetAngularVector()->SetValue({0, 0, 1});  // turning about +Z at 1 rad/s
    View->Update(30);
    // p = -omega; lag 1 := 2 x 0.03 x (c . p) = -0.06; offset along b x 25.
    EXPECT_NEAR(Eye().y, -0.06f * 25, 1e-4f);
    View->Update(30);
    // Each step covers 6 % of the way that is left to -1: the lag goes from -0.06 to -0.1164,
    // which puts the eye at y = -2.91 after -1.5.
    EXPECT_NEAR(Eye().y, (-0.06f + (-1 + 0.06f) * 0.06f) * 25, 1e-4f);
}

TEST_F(CameraViews, HeadTurnsTwelvePercentOfTheRestPerStep)
{
    Ship({0, 0, 0});
    View->SetCockpitMode(World.Units.back(), World.Units.back(), 0, 1, 1);
    View->RotateRight(1);
    const float limit = DegToRad(30);
    // The part of the turn still to go. Each step keeps 88 % of it, so the head stands at 3.6,
    // 6.8, 9.6 and 12.0 degrees after the four steps.
    float rest = limit;
    for (int step = 1; step <= 4; ++step) {
        View->Update(30);
        rest *= 0.88f;
        EXPECT_NEAR(std::fabs(Heading()), limit - rest, 1e-4f) << step;
    }
    View->RotateReset();
    View->Update(30);
    // The way back follows the same rule with the nose as its goal: 12.0 x 0.88 is about 10.6
    // degrees.
    EXPECT_NEAR(std::fabs(Heading()), (limit - rest) * 0.88f, 1e-4f) << "and back toward the nose";
}

TEST_F(CameraViews, TurnsAreSharesOfTheLimits)
{
    TCockpitComponent& c = View->GetCockpit();
    struct TCase {
        void (CameraClass::*Turn)(float);
        float X;
        // Points into the live cockpit component, so each row reads the value its own call has
        // just written.
        const float* Target;
        float Want;
    };
    // The argument is a share of the limit, held between 0 and 1: 2.5 counts as 1 and -1 as 0.
    // Looking down has a smaller limit, 10 degrees, than the other three with 30. TargetV still
    // holds -10 degrees when the last row starts, so NaN has to write 0 and not just be ignored.
    const TCase cases[] = {
        {&CameraClass::RotateUp, 2.5f, &c.TargetV, DegToRad(30)},
        {&CameraClass::RotateUp, 0.5f, &c.TargetV, DegToRad(15)},
        {&CameraClass::RotateDown, 1, &c.TargetV, -DegToRad(10)},
        {&CameraClass::RotateLeft, -1, &c.TargetH, 0},
        {&CameraClass::RotateLeft, 1, &c.TargetH, -DegToRad(30)},
        {&CameraClass::RotateRight, 1, &c.TargetH, DegToRad(30)},
        {&CameraClass::RotateUp, NAN, &c.TargetV, 0},
    };
    for (const TCase& k : cases) {
        (View->*k.Turn)(k.X);
        EXPECT_FLOAT_EQ(*k.Target, k.Want) << k.X;
    }
}

TEST_F(CameraViews, HeadTurnUpReachesTheFullLimit)
{
    Ship({0, 0, 0});
    View->SetCockpitMode(World.Units.back(), World.Units.back(), 0, 1, 1);
    View->RotateUp(2.5f);
    // 0.88 to the power of 300 is practically zero, so the head has arrived and the limit itself
    // is measured.
    for (int i = 0; i < 300; ++i) View->Update(30);
    TD3DXVector3 d;
    View->GetDirection(d);
    EXPECT_NEAR(std::fabs(std::atan2(d.z, d.x)), DegToRad(30), 1e-3f);
}

TEST_F(CameraViews, CockpitEyeAtTheSpeedLimitIsTheShipsPosition)
{
    BaseAIUnitClass* f = Ship({10, 20, 30});
    // At full speed the eye's offset from the ship is scaled by 0, so the eye must match the
    // ship's position exactly, whatever was smoothed on the way.
    f->SetVelocityVector({200, 0, 0});  // CurMaxVelocity: factor 0
    View->SetCockpitMode(f->GetOwnerBRU(), f->GetOwnerBRU(), 0, 1, 5);
    for (int i = 0; i < 5; ++i) View->Update(30);
    const TD3DXVector3 e = Eye();
    EXPECT_NEAR(e.x, 10, 1e-4f);
    EXPECT_NEAR(e.y, 20, 1e-4f);
    EXPECT_NEAR(e.z, 30, 1e-4f);
    EXPECT_NEAR(Heading(), 0, 1e-5f);
}

// A ship without a speed or turn limit: the factors divide by zero.
TEST_F(CameraViews, CockpitWithZeroLimitsStaysFinite)
{
    TShipPhysicParams p = npckit::Params();
    p.MaxVelocity = p.CurMaxVelocity = 0;
    p.MaxRotateVelocity = 0;
    BaseAIUnitClass* f = Ship({1, 2, 3}, p);
    // With a turn rate of 1 and a limit of 0 the plain quotient would be infinite, and no speed
    // over no limit would be NaN; neither may reach the eye.
    f->GetAngularVector()->SetValue({0, 0, 1});
    View->SetCockpitMode(f->GetOwnerBRU(), f->GetOwnerBRU(), 0, 1, 1);
    for (int i = 0; i < 3; ++i) View->Update(30);
    const TD3DXVector3 e = Eye();
    EXPECT_TRUE(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z));
    EXPECT_NEAR(e.x, 1, 1e-5f);
    // A NaN would fail this as well, since it equals nothing, and it would otherwise stay in the
    // smoothed value from frame to frame.
    EXPECT_EQ(View->GetCockpit().SmoothedSpeed, 0);
}

TEST_F(CameraViews, StartAndStopSwitchAutoRoll)
{
    BaseAIUnitClass* f = Ship({0, 0, 0});
    ASSERT_TRUE(f->RollComponent->AutoRoll);
    View->SetCockpitMode(f->GetOwnerBRU(), f->GetOwnerBRU(), 0, 1, 1);
    EXPECT_FALSE(f->RollComponent->AutoRoll) << "the pilot looks out: no automatic bank";
    View->ResetCockpitMode();
    EXPECT_TRUE(f->RollComponent->AutoRoll);
    EXPECT_FALSE(View->GetCockpit().IsActive());
    // Switched off by hand, so that the next check can only pass if the chase view turns it on;
    // the same is done before ResetAlign.
    f->SetAutoRoll(false);
    View->StartAlignToObjOri();
    EXPECT_TRUE(f->RollComponent->AutoRoll) << "the chase view starts it";
    f->SetAutoRoll(false);
    View->ResetAlign();
    EXPECT_TRUE(f->RollComponent->AutoRoll);
}

// A destroyed ship left the camera reading its freed flight unit.
TEST_F(CameraViews, TheFollowedShipFreedStopsBothViews)
{
    BaseAIUnitClass* f = Ship({0, 0, 0});
    View->SetCockpitMode(f->GetOwnerBRU(), f->GetOwnerBRU(), 0, 1, 1);
    View->Update(30);
    // The cockpit view must let go of the ship here, before the next Update would read from it.
    World.FreeShip(f);
    EXPECT_FALSE(View->GetCockpit().IsActive());
    const TD3DXVector3 before = Eye();
    View->Update(30);
    EXPECT_EQ(Eye().x, before.x) << "nothing left to follow";

    BaseAIUnitClass* g = Ship({0, 0, 0});
    // Leaves cockpit mode before the chase view is started on the second ship.
    View->ResetCockpitMode();
    View->StartAlignToObjOri();
    ASSERT_TRUE(View->GetAlign().IsActive());
    g->Free();  // the flight unit alone
    // The test has freed this unit itself, so it is taken out of the world's list, and the render
    // unit's link to it is cleared as well.
    std::erase(World.Flights, g);
    World.Units.back()->SetBPU(nullptr);
    // The render unit is still there and observed; losing its flight unit alone has to be enough
    // to end the chase.
    EXPECT_FALSE(View->GetAlign().IsActive());
    View->Update(30);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(CameraViews, ADiscardedShipStopsTheViews)
{
    BaseAIUnitClass* f = Ship({0, 0, 0});
    View->StartAlignToObjOri();
    // The ship itself lives on; dropping it from the camera's list is what ends the view.
    View->RemoveObject(f->GetOwnerBRU());
    EXPECT_FALSE(View->GetAlign().IsActive());
    View->SetCockpitMode(f->GetOwnerBRU(), f->GetOwnerBRU(), 0, 1, 1);
    View->RemoveObject(f->GetOwnerBRU());
    EXPECT_FALSE(View->GetCockpit().IsActive());
    // SetCockpitMode had switched the bank off, so ending the view by removal must undo that just
    // as ResetCockpitMode does.
    EXPECT_TRUE(f->RollComponent->AutoRoll) << "the ship gets its bank back";
}

}  // namespace
