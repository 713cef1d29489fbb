// The cut-scene shot against a recording camera pose: framing of the middle
// look, the timing and offsets of a lock, the near scales, the speed inertia,
// the fatal reports and the done event.
#include <gtest/gtest.h>

#include <cmath>

#include "physics/CA_CutSceneComponent.h"
#include "tests/physics/CameraTestKit.h"
#include "tests/physics/CutSceneKit.h"
#include "tests/physics/NPCKit.h"

namespace {

using cuttest::Dist;

// Drives one shot against a pose that only records, so a test steps the shot by hand and reads
// back the eye, target, up or direction it wrote. The helpers own what they make: units and events
// stay in the two lists until TearDown, while the shot that may still refer to them is a member
// and goes later.
class CutScene : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (TBaseRenderUnit* u : Units_) camtest::FreeUnit(u);
        for (TEngineObject* e : Events_) e->Free();
    }
    // Freed by TearDown, so a test that frees a unit itself must make it with MakeOrbitUnit
    // instead, or it would be freed twice.
    TBaseRenderUnit* Unit(const TD3DXVector3& p, float radius = 10)
    {
        Units_.push_back(camtest::MakeOrbitUnit(p, radius));
        return Units_.back();
    }
    cuttest::TCountingEvent* Event()
    {
        Events_.push_back(new cuttest::TCountingEvent());
        return static_cast<cuttest::TCountingEvent*>(Events_.back());
    }
    // A far-near lock from near to far: from (-1, 0, 0) x 100 to (0, 0, 1) x 50.
    static TCutSceneParams Lock(TBaseRenderUnit* far, float seconds)
    {
        // NearAuto keeps its default, with which the distances count as world lengths: from a near
        // unit at the origin the eye runs from (-100, 0, 0) to (0, 0, 50), whatever the unit's
        // radius.
        TCutSceneParams p;
        p.Mode = CA_CUTMODE_FARNEARLOCK;
        p.AIMObj = far;
        p.NearFrom = {-1, 0, 0};
        p.NearFromDist = 100;
        p.NearTo = {0, 0, 1};
        p.NearToDist = 50;
        p.AnimationTime = seconds;
        return p;
    }

    // Declared before Shot, which holds its address: members are made in this order and destroyed
    // in the reverse one.
    cuttest::TRecordingPose Pose;
    TCutSceneComponent Shot{&Pose};

private:
    std::vector<TBaseRenderUnit*> Units_;
    std::vector<TEngineObject*> Events_;
};

TEST_F(CutScene, MiddleLookStandsBackSoBothUnitsFitTheFieldOfView)
{
    struct TCase {
        float Share;
        float Distance;
    };
    // Half the gap between the units over the distance gives half the viewing angle. 150 / 178.78
    // is about tan 40 degrees; with a share of 0.1, 150 / 240.07 is about tan 32 degrees, and 32
    // is 40 x (1 - 2 x 0.1).
    for (const TCase c : {TCase{0, 178.78f}, TCase{0.1f, 240.07f}}) {
        SCOPED_TRACE(c.Share);
        Pose.Fov = 60;
        TCutSceneParams p;
        p.Mode = CA_CUTMODE_MIDDLELOOK;
        p.AIMObj = Unit({300, 0, 0});
        p.ScreenPercent = c.Share;
        p.AnimationTime = 5;
        Shot.SetCutSceneParams(nullptr, {Unit({0, 0, 0})}, p);
        Shot.Step(0.03f);
        EXPECT_NEAR(Dist(Pose.Eye, {150, 0, 0}), c.Distance, 0.01f);
        // The height alone makes up the whole distance checked above, so the eye stands over the
        // middle (150, 0, 0) and not off to one side.
        EXPECT_NEAR(Pose.Eye.z, c.Distance, 0.01f);
        EXPECT_NEAR(Dist(Pose.Target, {150, 0, 0}), 0, 1e-4f);
        // Looking straight down the frame's up: the side axis becomes the up.
        TD3DXVector3 d, side, up;
        MatrixGetAxes(Shot.GetOrientation(), &d, &side, &up);
        EXPECT_NEAR(Dist(Pose.Up, side), 0, 1e-5f);
    }
}

TEST_F(CutScene, ZeroTimeEndsInTheFirstStepAtTheStartOffset)
{
    cuttest::TCountingEvent* done = Event();
    Shot.SetCutSceneParams(done, {Unit({0, 0, 0})}, Lock(Unit({300, 0, 0}), 0));
    Shot.Step(0.03f);
    EXPECT_EQ(done->Fired, 1);
    EXPECT_FALSE(Shot.IsRunning());
    // With no time to run through, the progress stays 0 instead of jumping to 1, which is why the
    // eye below is at the start offset and not at (0, 0, 50).
    EXPECT_EQ(Shot.GetProgress(), 0);
    EXPECT_NEAR(Dist(Pose.Eye, {-100, 0, 0}), 0, 1e-4f);
    EXPECT_NEAR(Dist(Pose.Target, {300, 0, 0}), 0, 1e-4f);
}

TEST_F(CutScene, VelocitySetsTheTravelWhateverTheEndDistanceSays)
{
    TCutSceneParams p = Lock(Unit({0, 0, 0}), 3);
    // 10 per second over 3 seconds is a travel of 30. NearToDist then gives only the direction, so
    // the 5000 must not show up in the length.
    p.Velocity = 10;
    p.NearToDist = 5000;
    Shot.SetCutSceneParams(nullptr, {Unit({0, 0, 0})}, p);
    const TD3DXVector3 start = Shot.GetStartOffset(), end = Shot.GetEndOffset();
    EXPECT_NEAR(Dist(start, end), 30, 1e-4f);
    // Along start-to-end of the offsets as given: (100, 0, 5000) normalised.
    TD3DXVector3 dir{100, 0, 5000};
    VecNormalize(dir);
    // In numbers: the direction is about (0.02, 0, 0.9998), so the end lies near (-99.4, 0, 30)
    // when the start is (-100, 0, 0).
    EXPECT_NEAR(Dist(end, {start.x + dir.x * 30, start.y, start.z + dir.z * 30}), 0, 1e-3f);
}

TEST_F(CutScene, LockRunsFromStartToEndOffsetOverItsTime)
{
    Shot.SetCutSceneParams(nullptr, {Unit({0, 0, 0})}, Lock(Unit({300, 0, 0}), 2));
    // One second of two: the eye is halfway between (-100, 0, 0) and (0, 0, 50), which is (-50, 0,
    // 25).
    for (int i = 0; i < 50; ++i) Shot.Step(0.02f);
    EXPECT_NEAR(Dist(Pose.Eye, {-50, 0, 25}), 0, 1e-3f);
    // The sum of fifty 0.02 steps falls just short of 1 s in floats: one more.
    for (int i = 0; i < 51; ++i) Shot.Step(0.02f);
    EXPECT_NEAR(Dist(Pose.Eye, {0, 0, 50}), 0, 1e-3f);
    EXPECT_NEAR(Dist(Pose.Target, {300, 0, 0}), 0, 1e-3f);
    EXPECT_FALSE(Shot.IsRunning());
}

TEST_F(CutScene, NearScalesComeFromTheNearUnits)
{
    struct TCase {
        const char* Name;
        std::vector<TD3DXVector3> Places;
        uint8_t NearAuto;
        size_t Followed;
        float Scale;
    };
    // Three units: the centre is (10, 0, 0); the one at (12, 0, 0) is
    // nearest, the one at (0, 0, 0) furthest (10).
    const TCase cases[] = {
        {"one unit: its radius", {{0, 0, 0}}, 1, 0, 7},
        {"three: nearest to the centre, largest distance", {{0, 0, 0}, {18, 0, 0}, {12, 0, 0}}, 1, 2, 10},
        {"NearAuto 0: world lengths", {{0, 0, 0}, {18, 0, 0}, {12, 0, 0}}, 0, 2, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TBaseRenderUnit*> units;
        // Radius 7 for every unit keeps the two sources of the scale apart: 7 can only be a
        // radius, 10 only a distance from the centre.
        for (const TD3DXVector3& p : c.Places) units.push_back(Unit(p, 7));
        TCutSceneParams p = Lock(Unit({300, 0, 0}), 1);
        p.NearFromDist = 2;
        p.NearToDist = 3;
        p.NearAuto = c.NearAuto;
        Shot.SetCutSceneParams(nullptr, units, p);
        EXPECT_EQ(Shot.NearUnit(), units[c.Followed]);
        // The distances act as multipliers of the scale. For three units the offsets are 2 x 10 =
        // 20 and 3 x 10 = 30; with NearAuto 0 they stay 2 and 3.
        EXPECT_NEAR(VecLength(Shot.GetStartOffset()), 2 * c.Scale, 1e-4f);
        EXPECT_NEAR(VecLength(Shot.GetEndOffset()), 3 * c.Scale, 1e-4f);
    }
}

TEST_F(CutScene, MoveToObjectScalesTheEndByTheFarUnit)
{
    TCutSceneParams p;
    p.Mode = CA_CUTMODE_ORI | CA_CUTMODE_MOVETOOBJ;
    // The radii differ, 25 here against 4 for the near unit, so that each end of the path shows
    // which unit scaled it.
    p.AIMObj = Unit({300, 0, 0}, 25);
    p.NearFrom = {0, 0, 1};
    p.NearTo = {-1, 0, 0};
    p.Ori = {1, 0, 0};
    p.NearFromDist = 1;
    p.NearToDist = 1;
    p.NearAuto = 1;
    p.AnimationTime = 1;
    Shot.SetCutSceneParams(nullptr, {Unit({0, 0, 0}, 4)}, p);
    EXPECT_NEAR(VecLength(Shot.GetStartOffset()), 4, 1e-4f);
    EXPECT_NEAR(VecLength(Shot.GetEndOffset()), 25, 1e-4f);
    // 1.2 seconds for a shot of 1, so the eye has surely arrived despite rounding in the sum of
    // the steps.
    for (int i = 0; i < 60; ++i) Shot.Step(0.02f);
    // Ends 25 behind the far unit on the line from the near one, looking along Ori.
    EXPECT_NEAR(Dist(Pose.Eye, {275, 0, 0}), 0, 1e-2f);
    // Ori has length 1, but the direction handed to the pose is 100 long.
    EXPECT_NEAR(Pose.Direction.x, 100, 1e-3f);
}

TEST_F(CutScene, SpeedInertiaLeadsASlowingUnitAndTrailsAnAcceleratingOne)
{
    struct TCase {
        float Later;  // the unit's speed after the start (100 at it)
        float Offset; // eye ahead of the unit along its heading
    };
    // One 30 ms step at the first rate 10: the follow speed moves 0.3 toward
    // the unit's, and the eye stands twice the difference off.
    for (const TCase c : {TCase{50, 2 * (99.7f - 50)}, TCase{150, -2 * (150 - 100.3f)}}) {
        SCOPED_TRACE(c.Later);
        npckit::TNPCWorld world;
        BaseAIUnitClass* f = world.Ship("ship", {0, 0, 0});
        // Must come before the start: the follow speed begins at the speed the unit has then, and
        // only a later change opens a gap between the two.
        f->SetVelocityVector({100, 0, 0});
        TCutSceneParams p;
        p.Mode = CA_CUTMODE_MOVEWITHOBJ | CA_CUTMODE_POSINERTIA;
        p.InertPosParam = 10;
        p.AnimationTime = 10;
        TCutSceneComponent shot(&Pose);
        shot.SetCutSceneParams(nullptr, {f->GetOwnerBRU()}, p);
        EXPECT_EQ(shot.FollowSpeed(), 100);
        f->SetVelocityVector({c.Later, 0, 0});
        shot.Step(0.03f);
        // The ship is never ticked and stays at the origin, so the eye's x is the offset itself:
        // 99.4 ahead for the slowing unit, 99.4 behind for the other.
        EXPECT_NEAR(Pose.Eye.x, c.Offset, 1e-3f);
        EXPECT_NEAR(Pose.Eye.y, 0, 1e-4f);
        EXPECT_NEAR(Pose.Eye.z, 0, 1e-4f);
    }
}

TEST_F(CutScene, BadShotsAreFatalReportsAndDoNotStart)
{
    struct TCase {
        const char* Text;
        bool Units;
        TCutSceneParams Params;
    };
    // Has neither AIMObj nor Ori, yet the report expected for it names AIMObj, so that check comes
    // first. The copy below gets a far unit in order to reach the check of Ori.
    TCutSceneParams moveTo;
    moveTo.Mode = CA_CUTMODE_ORI | CA_CUTMODE_MOVETOOBJ;
    moveTo.AnimationTime = 1;
    TCutSceneParams noOri = moveTo;
    noOri.AIMObj = Unit({300, 0, 0});
    // The texts are compared letter for letter with the reports, spacing around the colon
    // included.
    const TCase cases[] = {
        {"TCutSceneComponent.SetCutSceneParams : BRUList.Count = 0", false, Lock(Unit({300, 0, 0}), 1)},
        {"TCutSceneComponent.SetCutSceneParams : Mode = CA_CUTMODE_MOVETOOBJ, but AIMObj = nil", true, moveTo},
        {"TCutSceneComponent.SetCutSceneParams: ivalid param for move_to_obj mode: Ori = 0", true, noOri},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        yorv_test::Reports().clear();
        TCutSceneComponent shot(&Pose);
        std::vector<TBaseRenderUnit*> units;
        if (c.Units) units.push_back(Unit({0, 0, 0}));
        EXPECT_THROW(shot.SetCutSceneParams(nullptr, units, c.Params), EShutdownRequested);
        // The fatal report throws, so nothing after it can add a second one.
        ASSERT_EQ(yorv_test::Reports().size(), 1u);
        EXPECT_EQ(yorv_test::Reports()[0].Message, c.Text);
        EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
        EXPECT_FALSE(shot.IsRunning());
    }
}

TEST_F(CutScene, DoneEventFiresOnceWithTheFieldAlreadyClear)
{
    cuttest::TCountingEvent* done = Event();
    // Starts at 1 so that the 0 expected at the end can only come from the callback having run and
    // read a cleared field.
    uint32_t heldWhileFiring = 1;
    done->OnFire = [&] { heldWhileFiring = Shot.DoneEvent(); };
    Shot.SetCutSceneParams(done, {Unit({0, 0, 0})}, Lock(Unit({300, 0, 0}), 0.1f));
    EXPECT_EQ(Shot.DoneEvent(), done->Handle());
    for (int i = 0; i < 20; ++i) Shot.Step(0.03f);
    EXPECT_EQ(done->Fired, 1);
    EXPECT_EQ(heldWhileFiring, 0u);
    // After the end the shot keeps following at the end offset.
    EXPECT_NEAR(Dist(Pose.Eye, {0, 0, 50}), 0, 1e-3f);
}

TEST_F(CutScene, ShotStartedByTheDoneEventTakesOverCleanly)
{
    cuttest::TCountingEvent* done = Event();
    TBaseRenderUnit* near2 = Unit({1000, 0, 0});
    TBaseRenderUnit* far2 = Unit({1300, 0, 0});
    // Runs inside Step, while the first shot is finishing, and replaces that shot's parameters
    // under it.
    done->OnFire = [&] { Shot.SetCutSceneParams(nullptr, {near2}, Lock(far2, 10)); };
    Shot.SetCutSceneParams(done, {Unit({0, 0, 0})}, Lock(Unit({300, 0, 0}), 0.01f));
    Shot.Step(0.03f);
    Shot.Step(0.03f);
    EXPECT_EQ(done->Fired, 1);
    // Without a recorded position the loop below would pass having checked nothing.
    ASSERT_FALSE(Pose.Positions.empty());
    // Every eye set belongs to the second shot, near (900, 0, 0).
    for (const TD3DXVector3& p : Pose.Positions) EXPECT_LT(Dist(p, {900, 0, 0}), 2) << p.x << " " << p.z;
}

TEST_F(CutScene, FreedDoneEventIsNotFired)
{
    // Not made by Event(), because the test frees it itself and TearDown would do so again.
    auto* done = new cuttest::TCountingEvent();
    Shot.SetCutSceneParams(done, {Unit({0, 0, 0})}, Lock(Unit({300, 0, 0}), 0.01f));
    done->Free();
    Shot.Step(0.03f);  // ASan: no access to the freed event
    EXPECT_FALSE(Shot.IsRunning());
}

TEST_F(CutScene, FarUnitThatGoesLeavesItsLastPosition)
{
    // Freed in mid-shot below; the target must then hold the place last seen, not fall back to the
    // origin.
    TBaseRenderUnit* far = camtest::MakeOrbitUnit({300, 0, 0}, 10);
    Shot.SetCutSceneParams(nullptr, {Unit({0, 0, 0})}, Lock(far, 2));
    Shot.Step(0.02f);
    camtest::FreeUnit(far);
    Shot.Step(0.02f);
    EXPECT_NEAR(Dist(Pose.Target, {300, 0, 0}), 0, 1e-3f);
}

}  // namespace
