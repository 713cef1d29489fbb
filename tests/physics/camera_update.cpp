// The camera's frame: which branch runs for each mode, paused or not, and in
// which slices; free look, object view, the quake and its blur.
#include <gtest/gtest.h>

#include <cmath>

#include "core/CoreTiming.h"
#include "core/misc.h"
#include "tests/physics/CameraTestKit.h"

namespace {

using camtest::TStep;

// Lists the slice lengths, in milliseconds, that a frame of dt is cut into. The branch test builds
// its expected steps from it, so the slicing itself is checked separately against fixed numbers.
std::vector<float> Slices(float dt)
{
    std::vector<float> s;
    ForEachTimeSlice(dt, [&s](float ms) { s.push_back(ms); });
    return s;
}

TEST(CameraSlices, ThirtyMsSlicesThenTheRest)
{
    // Full slices of 30 come first and the remainder last. A frame of exactly 60 gives two slices
    // and no empty third one, while 61 leaves a slice of 1.
    const std::pair<float, std::vector<float>> rows[] = {
        {20, {20}}, {30, {30}}, {45, {30, 15}}, {60, {30, 30}}, {61, {30, 30, 1}},
    };
    for (const auto& [dt, expected] : rows) EXPECT_EQ(Slices(dt), expected) << dt;
}

class CameraBranches : public camtest::TCameraFixture {};

// What one update runs for each mode and pause state (sliced branches get
// one entry per slice).
TEST_F(CameraBranches, OneBranchPerFrameWithItsSlices)
{
    // Which mouse button is held during the frame: none, or the second one, which turns on
    // orbiting.
    enum Latch { None, SecondOnly };
    struct Row {
        const char* what;
        uint64_t mode;
        Latch latch;
        bool paused;
        std::vector<const char*> sliced;  // sliced steps, in order
        // Null when the mode has no such step.
        const char* once;                 // a whole-frame step before the quake
        bool quake;
    };
    // The rows show the rules of the frame. Pausing stops the align, cockpit, cut-scene and spline
    // steps and the quake, while free look and orbiting go on. The quake also stays out of free
    // look, splines and cut-scenes. Object view orbits without a button, and free look wins over
    // the cockpit when both flags are set.
    const Row rows[] = {
        {"free look", CAM_FREELOOK, None, false, {}, "free", false},
        {"free look paused", CAM_FREELOOK, None, true, {}, "free", false},
        {"spline", CAM_SPLINE, None, false, {}, "spline", false},
        {"spline paused", CAM_SPLINE, None, true, {}, nullptr, false},
        {"cockpit", CAM_COCKPIT, None, false, {"cockpit"}, nullptr, true},
        {"cockpit paused", CAM_COCKPIT, None, true, {}, nullptr, false},
        {"cut-scene", CAM_CUTSCENE, None, false, {"cut"}, nullptr, false},
        {"cut-scene paused, second button", CAM_CUTSCENE, SecondOnly, true, {"orbit"}, nullptr, false},
        {"plain", 0, None, false, {"align"}, nullptr, true},
        {"plain paused", 0, None, true, {}, nullptr, false},
        {"second button", 0, SecondOnly, false, {"orbit"}, nullptr, true},
        {"second button paused", 0, SecondOnly, true, {"orbit"}, nullptr, false},
        {"object view", CAM_OBJECTVIEW, None, false, {"align", "orbit"}, nullptr, true},
        {"object view paused", CAM_OBJECTVIEW, None, true, {"orbit"}, nullptr, false},
        {"free look before cockpit", CAM_FREELOOK | CAM_COCKPIT, None, false, {}, "free", false},
    };
    for (const Row& row : rows) {
        // The lengths lie below, on and just past the slice limits, so a step that ignores slicing
        // shows up.
        for (float dt : {20.0f, 30.0f, 45.0f, 60.0f, 61.0f}) {
            SCOPED_TRACE(std::string(row.what) + " at " + std::to_string(dt) + " ms");
            camtest::TPauseScope pause(row.paused);
            // Clears every flag, including those a new camera starts with, so that only the row's
            // mode decides the branch.
            Cam->ClearFlags(~uint64_t(0));
            Cam->SetFlags(row.mode);
            // Releases both buttons first, so a press from the previous row does not carry over.
            Cam->SetMouseButtons(0, 0);
            if (row.latch == SecondOnly) Cam->SetMouseButtons(0, 1);
            Cam->Steps.clear();
            Cam->Update(dt);
            std::vector<TStep> expected;
            // Whole-frame steps receive seconds and sliced ones milliseconds: at 45 ms free look
            // gets 0.045, while orbiting gets 30 and then 15.
            if (row.once) expected.push_back({row.once, dt * 0.001f});
            // Each sliced branch runs over the whole frame before the next.
            for (const char* name : row.sliced)
                for (float ms : Slices(dt)) expected.push_back({name, ms});
            // The quake comes last and once per frame, however many slices ran before it.
            if (row.quake) expected.push_back({"quake", dt * 0.001f});
            EXPECT_EQ(Cam->Steps, expected);
        }
    }
}

class CameraFreeLook : public camtest::TCameraFixture {};

// Forward along the view direction, sideways along up x direction, up along
// direction x side; with the view along +Y those are +Y, -X and +Z.
TEST_F(CameraFreeLook, StepMovesAlongDirectionSideAndUp)
{
    // The velocity is given along the view's own axes as forward, sideways and up in units per
    // second; moved is the resulting shift in world axes.
    struct Row {
        TD3DXVector3 velocity;
        TD3DXVector3 moved;
    };
    // Half a second halves the speeds: 10 forward becomes 5 along +Y, and 4 sideways becomes -2
    // along X. The last row shows that the three parts simply add up.
    const Row rows[] = {
        {{10, 0, 0}, {0, 5, 0}},
        {{0, 4, 0}, {-2, 0, 0}},
        {{0, 0, 6}, {0, 0, 3}},
        {{2, 2, 2}, {-1, 1, 1}},
    };
    for (const Row& row : rows) {
        // Has to come before SetFreeLookVelocity, because entering free look sets the velocity to
        // zero.
        Cam->SetFreeLookMode();
        // Both angles at 90 degrees make the view level and point it along +Y.
        Cam->SetAngles(3.14159265f / 2, 3.14159265f / 2);
        Cam->SetPosition({1, 1, 1});
        Cam->SetFreeLookVelocity(row.velocity);
        Cam->Update(500);
        TD3DXVector3 eye, dir, up;
        Cam->GetPosition(eye);
        Cam->GetDirection(dir);
        Cam->GetUpVector(up);
        EXPECT_NEAR(eye.x, 1 + row.moved.x, 1e-4);
        EXPECT_NEAR(eye.y, 1 + row.moved.y, 1e-4);
        EXPECT_NEAR(eye.z, 1 + row.moved.z, 1e-4);
        EXPECT_NEAR(dir.y, 10, 1e-4) << "the direction is 10 long";
        EXPECT_EQ(up.z, 1.0f);
        TD3DXVector3 v;
        Cam->GetVelocity(v);
        // The shift divided by 0.5 s, that is, times two.
        EXPECT_NEAR(v.x, row.moved.x * 2, 1e-3) << "per second of the half-second frame";
    }
}

TEST_F(CameraFreeLook, EntryClearsTheVelocityAndDirectionTurnsTheAngles)
{
    Cam->SetFreeLookVelocity({5, 5, 5});
    Cam->SetFreeLookMode();
    EXPECT_EQ(Cam->GetFreeLookVelocity().x, 0);
    Cam->SetDirection({0, 0, 1});
    // The polar angle is measured from +Z, so looking straight up gives 0.
    EXPECT_NEAR(Cam->GetPolar(), 0, 1e-6);
    Cam->ResetFreeLookMode();
    EXPECT_FALSE(Cam->TestFlags(CAM_FREELOOK));
    Cam->SetDirection({1, 0, 0});
    // A level direction would make the angle 90 degrees if it were still followed.
    EXPECT_NEAR(Cam->GetPolar(), 0, 1e-6) << "outside free look the angles stay";
}

class CameraObjectView : public camtest::TCameraFixture {};

TEST_F(CameraObjectView, PolarFixedAzimuthCreepsFovComesBack)
{
    camtest::TOrbitUnit* u = Unit({100, 0, 0}, 20);
    ASSERT_EQ(Cam->GetFOV(), 75.0f);
    Cam->SetObjectViewMode(u, 40, 100, 900);
    EXPECT_TRUE(Cam->TestFlags(CAM_OBJECTVIEW));
    EXPECT_EQ(Cam->GetFOV(), 40.0f);
    const float fixed = DegToRad(65);
    EXPECT_FLOAT_EQ(Cam->GetPolar(), fixed);
    // 2.5 x 20 = 50.
    EXPECT_FLOAT_EQ(Cam->GetDistance(), 50.0f) << "250 % of the radius";
    Cam->ClearFlags(CAM_FLUCTUATION);
    // Holding the second button would normally let the mouse turn the orbit; object view has to
    // keep its fixed polar angle in spite of the strong vertical input below.
    Cam->SetMouseButtons(0, 1);
    float azimuth = Cam->GetAzimuth();
    for (int i = 0; i < 20; ++i) {
        Cam->MouseInput(0, 300, 20);  // would tilt the orbit hard
        Cam->Update(16);
        EXPECT_FLOAT_EQ(Cam->GetPolar(), fixed);
        // Each 16 ms frame adds 0.00025 rad, about 0.005 rad over the 20 frames. The reference is
        // renewed every time, so each step is checked by itself and not just the sum.
        EXPECT_NEAR(Cam->GetAzimuth() - azimuth, 0.00025f, 1e-6f) << "step " << i;
        azimuth = Cam->GetAzimuth();
    }
    TD3DXVector3 eye;
    Cam->GetPosition(eye);
    EXPECT_NEAR(std::hypot(eye.x - 100, eye.y, eye.z), Cam->GetDistance(), 1e-3) << "orbiting the unit";
    Cam->ResetObjectViewMode();
    EXPECT_FALSE(Cam->TestFlags(CAM_OBJECTVIEW));
    // Leaving the mode restores the field of view that was set before it, not the 40 used inside
    // it.
    EXPECT_EQ(Cam->GetFOV(), 75.0f);
    // 5.5 x 20 = 110 for both limits, which leaves a single allowed distance.
    EXPECT_FLOAT_EQ(Cam->GetMinDist(), 110.0f) << "550 % of 20";
    EXPECT_FLOAT_EQ(Cam->GetMaxDist(), 110.0f);
}

class CameraQuake : public camtest::TCameraFixture {};

TEST_F(CameraQuake, PowerOneSendsAThirdInTheDefaultForm)
{
    // A power of 1 is sent as a third, written with a leading blank, 15 significant digits and a
    // four-digit exponent.
    EXPECT_EQ(CameraClass::QuakeBlurText(1), " 3.33333333333333E-0001");
    StartLua();
    Cam->SetObject(Unit({0, 0, 0}, 10));
    Cam->StartQuake(true, 1.0f, 1.0f, 2.0f);
    EXPECT_TRUE(Cam->TestFlags(CAM_QUAKE));
    EXPECT_EQ(Lua("#pp"), "1");
    EXPECT_EQ(Lua("pp[1][1] .. ',' .. pp[1][2]"), "blur,blur_power");
    // The number Lua receives is the one this text reads back as, so it carries the rounding to 15
    // digits.
    EXPECT_EQ(Lua("tostring(pp[1][3] == tonumber(' 3.33333333333333E-0001'))"), "true");
    EXPECT_EQ(Lua("type(pp[1][3])"), "number");
}

TEST_F(CameraQuake, OneObservedObjectShakesFadesAndEnds)
{
    StartLua();
    Cam->SetObject(Unit({0, 0, 0}, 10));
    Cam->SetPosition({-100, 0, 0});
    Cam->SetDirection({100, 0, 0});
    Cam->StartQuake(true, 0.5f, 3.0f, 2.0f);
    TD3DXVector3 before, after;
    Cam->GetTarget(before);
    Cam->QuakeTick(0.1f);
    Cam->GetTarget(after);
    // The view runs along +X, so a sideways shake shows in the target's y and z.
    EXPECT_GT(std::fabs(after.y - before.y) + std::fabs(after.z - before.z), 0) << "shaken";
    // After 0.1 s of 0.5 s a fifth of the power is gone: 3 x (1 - 0.2) = 2.4.
    EXPECT_NEAR(Cam->GetQuakePower(), 3.0f * 0.8f, 1e-5) << "fading with the elapsed time";
    // One blur setting came from StartQuake and a second from the tick.
    EXPECT_EQ(Lua("#pp"), "2");
    // These bring the elapsed time to 0.4 s, still short of the end; the next tick reaches 0.5 s,
    // clears the flag and switches the blur off.
    for (int i = 0; i < 3; ++i) Cam->QuakeTick(0.1f);
    EXPECT_EQ(Lua("disabled"), "0");
    Cam->QuakeTick(0.1f);
    EXPECT_FALSE(Cam->TestFlags(CAM_QUAKE));
    EXPECT_EQ(Lua("disabled"), "1");
    EXPECT_EQ(Lua("last_disabled"), "blur");
    Cam->QuakeTick(0.1f);
    EXPECT_EQ(Lua("disabled"), "1") << "ended once";
}

TEST_F(CameraQuake, NoneOrTwoObservedNeitherShakeNorEnd)
{
    StartLua();
    camtest::TOrbitUnit* first = Unit({0, 0, 0}, 10);
    camtest::TOrbitUnit* second = Unit({5, 0, 0}, 10);
    for (int observed : {0, 2}) {
        SCOPED_TRACE(observed);
        // Setting and then removing the same unit starts each round with nobody observed.
        Cam->SetObject(first);
        Cam->RemoveObject(first);
        if (observed == 2) {
            Cam->AddObserved(first);
            Cam->AddObserved(second);
        }
        Cam->SetPosition({-100, 0, 0});
        Cam->SetDirection({100, 0, 0});
        Cam->StartQuake(false, 0.1f, 3.0f, 2.0f);
        TD3DXVector3 before, after;
        Cam->GetTarget(before);
        // Five ticks make 0.5 s against a duration of 0.1 s. The quake runs down only while
        // exactly one object is observed, so here the flag stays set and the target stays still.
        for (int i = 0; i < 5; ++i) Cam->QuakeTick(0.1f);
        Cam->GetTarget(after);
        EXPECT_TRUE(Cam->TestFlags(CAM_QUAKE)) << "not ended after five times its duration";
        EXPECT_EQ(after.y, before.y);
        EXPECT_EQ(after.z, before.z);
        EXPECT_EQ(Lua("disabled"), "0");
    }
}

TEST_F(CameraQuake, DurationZeroIsFatal)
{
    // The fade is a share of the elapsed time over the duration, which has no value for 0, so the
    // call is refused at the start.
    EXPECT_THROW(Cam->StartQuake(true, 0.0f, 1.0f, 1.0f), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("CameraClass.StartQuake: _fTime = 0"));
}

}  // namespace
