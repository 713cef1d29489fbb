// The game camera: its camera, the listener it moves each frame, what it
// forwards and how, and its fatal reports.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "physics/CA_GameCamera.h"
#include "render/RE_Viewport.h"
#include "scene/RE_Helper.h"
#include "tests/physics/CameraTestKit.h"

namespace {

// One MoveListener call, kept by value so a test can read it after the tick. The members stand in
// the callback's parameter order, because the lambda in SetUp fills them by position.
struct TListenerCall {
    TD3DXVector3 Eye, Front, Top, Velocity;
};

class GameCameraTest : public camtest::TCameraFixture {
protected:
    // The global camera pointer is saved before CreateCamera, which points it at the new camera.
    void SetUp() override
    {
        TCameraFixture::SetUp();
        SavedViewportCamera_ = RE_GameCamera;
        Game.Links.MoveListener = [this](const TD3DXVector3& eye, const TD3DXVector3& front,
                                         const TD3DXVector3& top, const TD3DXVector3& velocity) {
            Calls.push_back({eye, front, top, velocity});
        };
        Game.CreateCamera("generic", 0);
    }
    // Frees the camera before the global goes back to its saved value, so nothing after the test
    // reaches the freed one through RE_GameCamera.
    void TearDown() override
    {
        if (Game.Camera()) Game.Camera()->Free();
        RE_GameCamera = SavedViewportCamera_;
        TCameraFixture::TearDown();
    }
    // Dereferences without a check, so it holds only between the creation in SetUp and the Free in
    // TearDown.
    CameraClass& C() { return *Game.Camera(); }

    TGameCamera Game;
    std::vector<TListenerCall> Calls;

private:
    IViewportCamera* SavedViewportCamera_ = nullptr;
};

TEST_F(GameCameraTest, CreatesGenericAndKeepsItsFovForZero)
{
    EXPECT_EQ(C().GetName(), "generic");
    EXPECT_EQ(C().GetFOV(), 75.0f) << "cam.fov 0 would make a projection that shows nothing";
    EXPECT_EQ(RE_GameCamera, static_cast<IViewportCamera*>(&C()));
    // A second camera with its own angle shows that 60 is taken as given where 0 falls back to 75.
    // The fixture frees just Game's camera, so this one is freed here and the global is set back
    // to the fixture's.
    TGameCamera other;
    other.CreateCamera("generic", 60);
    EXPECT_EQ(other.GetFOV(), 60.0f);
    other.Camera()->Free();
    RE_GameCamera = &C();
}

TEST_F(GameCameraTest, TickMovesTheListenerWithTopUpsideDown)
{
    C().SetPosition({1, 2, 3});
    Game.Tick(16);
    ASSERT_EQ(Calls.size(), 1u);
    const TListenerCall& call = Calls[0];
    EXPECT_EQ(call.Eye.x, 1);
    EXPECT_EQ(call.Eye.z, 3);
    EXPECT_EQ(call.Front.x, 1) << "front: the view direction";
    EXPECT_EQ(call.Top.x, 0);
    EXPECT_EQ(call.Top.y, 0);
    EXPECT_EQ(call.Top.z, -1) << "top: up (0, 0, 1) x -1";
    // There is no earlier eye position to measure from yet, so the test asks just that no division
    // gives infinity or NaN.
    EXPECT_TRUE(std::isfinite(call.Velocity.x) && std::isfinite(call.Velocity.y) && std::isfinite(call.Velocity.z))
        << "first frame";
    Game.SetFreeLookMode();
    Game.SetFreeLookModeVelocity({100, 0, 0});  // forward: +Y at the starting angles
    Game.Tick(16);
    ASSERT_EQ(Calls.size(), 2u);
    // The velocity is per second: 1.6 / 0.016 = 100.
    EXPECT_NEAR(Calls[1].Velocity.y, 100, 1e-2) << "1.6 units in 16 ms";
}

TEST_F(GameCameraTest, ListenerFaultIsFatal)
{
    // Replaces the recording listener. Tick must turn this ordinary exception into a report and a
    // shutdown request.
    Game.Links.MoveListener = [](const TD3DXVector3&, const TD3DXVector3&, const TD3DXVector3&,
                                 const TD3DXVector3&) { throw std::runtime_error("device gone"); };
    EXPECT_THROW(Game.Tick(16), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TGameCamera.Tick: SoundEngine UpdateListener fault"));
}

TEST_F(GameCameraTest, WithoutACameraTheUpdateFaultIsFatal)
{
    TGameCamera bare;
    EXPECT_THROW(bare.Tick(16), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TGameCamera.Tick: Camera Update fault"));
}

// The argument is a bit set, not a bool: 2 (binary 10) lacks bit one and changes nothing, 3
// (binary 11) has it.
TEST_F(GameCameraTest, EnableZoomLooksAtBitOneOnly)
{
    // Starts with user control off, so that the later 3 has a visible effect.
    C().EnableZoom(false);
    const uint64_t before = C().GetFlags();
    Game.EnableZoom(2);
    EXPECT_EQ(C().GetFlags(), before);
    Game.EnableZoom(3);
    EXPECT_TRUE(C().TestFlags(CAM_USERCONTROL));
    Game.EnableZoom(0);
    EXPECT_TRUE(C().TestFlags(CAM_USERCONTROL)) << "nothing switches it off";
}

TEST_F(GameCameraTest, MouseMoveDampsTheDragAs20Ms)
{
    Game.SetMouseButtons(1, 1);
    // The drag velocity is static and outlives a test, so it is zeroed first. The move then gives
    // 100 / 20000 = 0.005, damped to 0.00465.
    CameraClass::DragZoomVelocity = 0;
    Game.MouseMove(0, 100);
    EXPECT_NEAR(CameraClass::DragZoomVelocity, 100.0f / 20000 * 0.93f, 1e-7);
}

TEST_F(GameCameraTest, CameraOnObjOrbitsFrom550Percent)
{
    camtest::TOrbitUnit* u = Unit({0, 50, 0}, 20);
    Game.CameraOnObj(u);
    EXPECT_EQ(C().GetMinDist(), 20.0f);
    EXPECT_EQ(C().GetMaxDist(), 180.0f);
    // 550 percent of the unit's 20 is 110, between the limits of 20 and 180.
    EXPECT_FLOAT_EQ(C().GetDistance(), 110.0f);
    ASSERT_EQ(C().GetObjects().size(), 1u);
    EXPECT_EQ(C().GetObjects()[0], u);
    TD3DXVector3 eye;
    C().GetPosition(eye);
    EXPECT_NEAR(std::hypot(eye.x, eye.y - 50, eye.z), 110.0f, 1e-3);
    // Degrees are turned to radians with 57.3, not the exact factor: 45 / 57.3 is about 0.78534
    // against 0.78540 for pi / 4, a gap wider than the tolerance.
    EXPECT_NEAR(C().GetPolar(), 45 / 57.3f, 1e-6);
}

TEST_F(GameCameraTest, SetAlignReadsButDropsItsNumbers)
{
    // Empty strings pass, and the last one need not be a number. A decimal comma, as in "1,5"
    // below, fails the parse, and that exception leaves SetAlign as it is, without becoming a
    // shutdown request.
    Game.SetAlign({"1.5", "", "-2", "anything"});
    EXPECT_TRUE(C().TestFlags(CAM_ALIGN)) << "nothing observed: the alignment stops after its bit";
    EXPECT_TRUE(yorv_test::Reports().empty());
    EXPECT_THROW(Game.SetAlign({"1,5", "", "", ""}), std::invalid_argument);
}

// The same call is quiet or fatal depending on the helper: without "cam_from" SetAlign stops
// early, with it the code goes on to ask for a flight unit, which this plain unit cannot give.
TEST_F(GameCameraTest, AlignNeedsAFlightUnitOnceAHelperIsFound)
{
    camtest::TOrbitUnit* ship = Unit({0, 0, 0}, 10);
    Game.CameraOnObj(ship);
    Game.SetAlign({"", "", "", ""});
    EXPECT_TRUE(yorv_test::Reports().empty()) << "no helper: nothing more";
    RE_InstallHelperMakers();  // the scene's makers, as the program has them
    ASSERT_NE(ship->AddHelper("cam_from", {0, 0, 0}), nullptr);
    EXPECT_THROW(Game.SetAlign({"", "", "", ""}), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("CameraClass.StartAlignToObjOri : not _obj.GetBPU( bpu)"));
}

TEST_F(GameCameraTest, CockpitNeedsAFlightUnit)
{
    camtest::TOrbitUnit* ship = Unit({0, 0, 0}, 10);
    EXPECT_THROW(Game.SetCockpitMode(ship, ship, 0, 1, 1), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("CameraClass.SetCockpitMode : not _obj.GetBPU( bpu)"));
}

TEST_F(GameCameraTest, ObsoleteCommandsAreFatal)
{
    // Member function pointers paired with their report, so that one loop covers the three
    // commands.
    const std::pair<void (TGameCamera::*)(), const char*> rows[] = {
        {&TGameCamera::SetCameraLUAOperateMode, "TGameCamera.SetCameraLUAOperateMode : не поддерживается"},
        {&TGameCamera::SetCameraCommand, "TGameCamera.SetCameraCommand : не поддерживается"},
        {&TGameCamera::SetCameraParams, "TGameCamera.SetCameraParams: не поддерживается"},
    };
    for (auto [op, text] : rows) {
        EXPECT_THROW((Game.*op)(), EShutdownRequested);
        EXPECT_TRUE(yorv_test::Reported(text)) << text;
    }
}

TEST_F(GameCameraTest, ZoomResetsOnZero)
{
    // The zoom divides a base angle of 70: 70 / 2 = 35. Zero is not divided by but brings back 70.
    Game.SetZoom(2);
    EXPECT_EQ(C().GetZoomFov(), 35.0f);
    Game.SetZoom(0);
    EXPECT_EQ(C().GetZoomFov(), 70.0f);
    EXPECT_EQ(C().GetFOV(), 75.0f) << "the projection keeps its own";
}

}  // namespace
