// Input devices through the stand-in's test injection point: scan codes,
// buffered keys without repeats, mouse deltas, wheel and buttons, the
// joystick's motion, buttons and slider steps; key names and characters.
#include <gtest/gtest.h>

#include <cmath>

#include "UiTestKit.h"
#include "core/misc.h"
#include "interface/IE_DInput.h"
#include "interface/IE_desktop.h"
#include "platform/input.h"

namespace {

using V = std::vector<std::string>;
using TMotion = std::pair<int32_t, int32_t>;

// Tests inject device events, run Manager.Update through Frame and look at what came out: key
// names from the cheat-code hook, or the values that the link lambdas collect in Moves, Zooms and
// JoystickSetting.
class InputTest : public ui_test::TUiTest {
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        input::test::Reset();
        // Set ahead of IE_InitDirectInputDevices, so that the devices are set up with the fakes in
        // place. SetUp runs on the finished object, so the call reaches JoystickTest's override.
        input::test::UseFakeJoysticks(JoystickCount());
        // TimeScale is a global that some tests change; TearDown puts it back.
        SavedScale = TimeScale;
        Desk = new TDeskTop();
        Desk->Create();
        DeskTop = Desk;
        Desk->Links.CameraZoom = [this](float z) { Zooms.push_back(z); };
        Manager.Links.CameraMouseMove = [this](int32_t x, int32_t y) { Moves.emplace_back(x, y); };
        Manager.Links.GetGameIntSetting = [this](const std::string& n) { return n == "controllerInversion" ? Inverted : 0; };
        // A sensitivity of 1 leaves the joystick numbers in the tests below unscaled.
        Manager.Links.GetGameFloatSetting = [](const std::string& n) { return n == "jSensitivity" ? 1.0f : 0.0f; };
        Manager.Links.SetGameIntSetting = [this](const std::string& n, int32_t v) {
            if (n == "joystick") JoystickSetting = v;
        };
        Manager.Links.PlayerHasShip = [] { return true; };
        IE_InitDirectInputDevices(&Manager, nullptr);
        ClearCalls();
    }
    void TearDown() override
    {
        Desk->Free();
        input::test::Reset();
        TimeScale = SavedScale;
        TUiTest::TearDown();
    }
    virtual int32_t JoystickCount() const { return 0; }

    // The key names the desktop handed to the cheat-code hook this frame.
    V Frame(float dt = 16)
    {
        // The call list keeps growing, so clearing it first limits the result to this frame.
        ClearCalls();
        Manager.Update(dt);
        return ui_test::CheatKeys(Calls());
    }

    TInputDeviceManager Manager;
    TDeskTop* Desk = nullptr;
    std::vector<TMotion> Moves;
    std::vector<float> Zooms;
    int32_t Inverted = 0;
    int32_t JoystickSetting = -1;
    float SavedScale = 1;
};

// The last two rows are numbers without a key: 0 and the out-of-range 9999 both give 0.
TEST(ScanCodes, FromSdlScancodes)
{
    // SDL scancodes are USB HID usage numbers.
    const struct {
        int32_t Hid;
        uint32_t Dik;
    } cases[] = {
        {4, 0x1E},    // A
        {29, 0x2C},   // Z
        {30, 0x02},   // 1
        {39, 0x0B},   // 0
        {40, 0x1C},   // Return
        {41, 0x01},   // Escape
        {44, 0x39},   // Space
        {49, 0x2B},   // Backslash
        {53, 0x29},   // Grave
        {58, 0x3B},   // F1
        {69, 0x58},   // F12
        {70, 0xB7},   // Print screen
        {72, 0xC5},   // Pause
        {73, 0xD2},   // Insert
        {82, 0xC8},   // Up
        {84, 0xB5},   // Keypad /
        {88, 0x9C},   // Keypad Enter
        {89, 0x4F},   // Keypad 1
        {99, 0x53},   // Keypad .
        {103, 0x8D},  // Keypad =
        {224, 0x1D},  // Left Ctrl
        {225, 0x2A},  // Left Shift
        {226, 0x38},  // Left Alt
        {228, 0x9D},  // Right Ctrl
        {229, 0x36},  // Right Shift
        {230, 0xB8},  // Right Alt
        {0, 0},
        {9999, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(input::ScanCodeFromSdl(c.Hid), c.Dik) << c.Hid;
}

// Repeats are marked by the third argument and dropped, so the three injected presses of A give
// one name.
TEST_F(InputTest, KeysArriveInOrderWithoutRepeats)
{
    input::test::InjectKey(0x1E, true);
    input::test::InjectKey(0x1E, true, true);  // held: a repeat
    input::test::InjectKey(0x1E, true, true);
    input::test::InjectKey(0x30, true);
    input::test::InjectKey(0x1E, false);
    input::test::InjectKey(0x30, false);
    // Presses alone reach the cheat-code hook.
    EXPECT_EQ(Frame(), (V{"A", "B"}));
    EXPECT_EQ(Frame(), V{});
}

TEST_F(InputTest, SixteenKeysAFrameAndTheRestNext)
{
    // Ten keys make 20 records, a press and a release each. The first frame takes 16 of them,
    // which is eight keys; the other four wait for the next frame and give O and P.
    for (int i = 0; i < 10; ++i) {
        input::test::InjectKey(0x10 + static_cast<uint32_t>(i), true);
        input::test::InjectKey(0x10 + static_cast<uint32_t>(i), false);
    }
    EXPECT_EQ(Frame(), (V{"Q", "W", "E", "R", "T", "Y", "U", "I"}));  // 16 records
    EXPECT_EQ(Frame(), (V{"O", "P"}));
}

TEST_F(InputTest, NothingIsBufferedWhileReleased)
{
    // A press injected while the keyboard is released is dropped, not held back: the frame after
    // acquiring again is empty, and a later press arrives as usual.
    Manager.AcquireKeyboard(false);
    input::test::InjectKey(0x1E, true);
    Manager.AcquireKeyboard(true);
    EXPECT_EQ(Frame(), V{});
    input::test::InjectKey(0x1E, true);
    EXPECT_EQ(Frame(), V{"A"});
}

TEST_F(InputTest, LostDevicesAreAcquiredAgain)
{
    input::test::InjectKey(0x1E, true);
    input::test::InjectLost(input::TDeviceKind::Keyboard);
    input::test::InjectLost(input::TDeviceKind::Mouse);
    EXPECT_EQ(Frame(), V{});  // what was buffered is gone
    // The frame above has acquired both devices again, so what is injected from here on is
    // buffered.
    input::test::InjectKey(0x30, true);
    input::test::InjectMouseMotion(2, 3);
    EXPECT_EQ(Frame(), V{"B"});
    EXPECT_EQ(Moves, (std::vector<TMotion>{{2, 3}}));
}

TEST_F(InputTest, MouseMotionAddsUpOverTheFrame)
{
    // The deltas are summed before the link is called: 3 + 4 + 0 = 7 and -2 + 1 + 0 = -1, in one
    // call.
    input::test::InjectMouseMotion(3, -2);
    input::test::InjectMouseMotion(4, 1);
    input::test::InjectMouseMotion(0, 0);
    Frame();
    EXPECT_EQ(Moves, (std::vector<TMotion>{{7, -1}}));
    Frame();
    EXPECT_EQ(Moves.size(), 1u);  // no motion, no event
}

TEST_F(InputTest, MotionIsScaledByTheTimeScale)
{
    // Halves round to the even number: 5 * 0.5 = 2.5 and 3 * 0.5 = 1.5 both give 2, and 1 * 0.5
    // gives 0. The last row still expects one call, because motion that scales down to zero is
    // reported all the same.
    const struct {
        float Scale;
        int32_t Dx;
        int32_t Expected;
    } cases[] = {{5.0f, 3, 15}, {1.0f, -3, -3}, {0.5f, 5, 2}, {0.5f, 3, 2}, {0.5f, 1, 0}};
    for (const auto& c : cases) {
        Moves.clear();
        TimeScale = c.Scale;
        input::test::InjectMouseMotion(c.Dx, c.Dx);
        Frame();
        ASSERT_EQ(Moves.size(), 1u);
        EXPECT_EQ(Moves[0], TMotion(c.Expected, c.Expected)) << c.Scale << " " << c.Dx;
    }
}

TEST_F(InputTest, InversionNeedsTheSettingAndTheDesktopFlag)
{
    // Y changes sign when the setting and the flag are both on; X keeps its sign in each row.
    const struct {
        int32_t Setting;
        bool Flag;
        int32_t Dy;
    } cases[] = {{1, true, -5}, {1, false, 5}, {0, true, 5}};
    for (const auto& c : cases) {
        Moves.clear();
        Inverted = c.Setting;
        Manager.Inversion = c.Flag;
        input::test::InjectMouseMotion(1, 5);
        Frame();
        ASSERT_EQ(Moves.size(), 1u);
        EXPECT_EQ(Moves[0], TMotion(1, c.Dy));
    }
}

TEST_F(InputTest, WheelZoomsTheCameraWhileLeftAltIsHeld)
{
    // This notch is used up by a frame without LALT. Were it kept, the sum further down would be 2
    // notches and not 1.
    input::test::InjectMouseWheel(1);
    Frame();
    EXPECT_TRUE(Zooms.empty());
    input::test::InjectKey(0x38, true);  // LALT, read before the mouse
    input::test::InjectMouseWheel(2);
    // 2 - 1 leaves one notch, handed over as a single call with 1000.
    input::test::InjectMouseWheel(-1);
    Frame();
    EXPECT_EQ(Zooms, std::vector<float>{1000.0f});
}

TEST_F(InputTest, ButtonsReachTheDesktopAtOnce)
{
    // The three changes fall within one frame. Reading just the final button state would show one
    // press and miss the double click.
    input::test::InjectMouseButton(0, true);
    input::test::InjectMouseButton(0, false);
    input::test::InjectMouseButton(0, true);
    Frame();
    EXPECT_TRUE(Desk->DoubleClick);
}

// Runs the fixture with one fake joystick, in the state where its motion counts: game mode, not
// standalone, with a ship.
class JoystickTest : public InputTest {
protected:
    int32_t JoystickCount() const override { return 1; }
    // The raw controller value that reads as v in -1000..1000.
    static int32_t Raw(int32_t v) { return static_cast<int32_t>(std::lround((v + 1000) / 2000.0 * 65535 - 32768)); }
    void SetUp() override
    {
        InputTest::SetUp();
        Desk->Standalone = false;
        Desk->SetMode(IMGAME);
        Frame(100);  // the first poll acquires the joystick
    }
    // Raw turns -1000 into -32768, 1000 into 32767 and the middle, 0, into -1, since -0.5 rounds
    // away from zero. The state stays until it is set again, so later frames read it too.
    void State(int32_t x, int32_t y, int32_t slider0 = 0, int32_t slider1 = 0)
    {
        input::TJoyState s;
        s.X = Raw(x);
        s.Y = Raw(y);
        s.Sliders[0] = Raw(slider0);
        s.Sliders[1] = Raw(slider1);
        input::test::SetFakeJoyState(s);
    }
};

TEST_F(JoystickTest, ThePresenceSettingIsWrittenEveryFrame)
{
    EXPECT_TRUE(Manager.Joystick.Present);
    // Overwritten so that the 1 below must come from the next frame, which runs in shell mode to
    // show that the setting does not need game mode.
    JoystickSetting = -1;
    Desk->SetMode(IMSHELL);
    Frame();
    EXPECT_EQ(JoystickSetting, 1);
}

// Each axis gives (v / 1000) squared * Dt / 100 with the sign of v, and halves round to even. So
// 707 over 200 gives 0.4998 * 2, which rounds to 1, and -1000 over 250 gives -2.5, which becomes
// -2.
TEST_F(JoystickTest, DeflectionGivesASignedSquareMotion)
{
    const struct {
        int32_t X, Y;
        float Dt;
        TMotion Expected;
    } cases[] = {
        {1000, 0, 100, {1, 0}},
        {500, 0, 100, {0, 0}},   // Rnd(0.25)
        {-1000, 0, 300, {-3, 0}},
        {0, -1000, 250, {0, -2}}, // Rnd(2.5)
        {707, 1000, 200, {1, 2}},
    };
    for (const auto& c : cases) {
        Moves.clear();
        State(c.X, c.Y);
        Frame(c.Dt);
        // Unlike the mouse, a joystick motion that rounds to zero on both axes makes no call.
        if (c.Expected == TMotion(0, 0))
            EXPECT_TRUE(Moves.empty()) << c.X;
        else
            EXPECT_EQ(Moves, std::vector<TMotion>{c.Expected}) << c.X << " " << c.Y;
    }
}

TEST_F(JoystickTest, OnlyInGameModeWithAShip)
{
    // The stick stays fully deflected, which would give a motion of 1 in each frame of 100. Each
    // of the three frames breaks one condition and leaves the other two met.
    State(1000, 0);
    Desk->SetMode(IMSHELL);
    Frame(100);
    Desk->SetMode(IMGAME);
    Desk->Standalone = true;
    Frame(100);
    Desk->Standalone = false;
    Manager.Links.PlayerHasShip = [] { return false; };
    Frame(100);
    EXPECT_TRUE(Moves.empty());
}

TEST_F(JoystickTest, ButtonsAreKeysFromOneThousand)
{
    input::TJoyState s;
    s.X = s.Y = Raw(0);
    s.Buttons[5] = 1;
    input::test::SetFakeJoyState(s);
    EXPECT_EQ(Frame(), V{"JOYSTICK_BUTTON5"});
    EXPECT_EQ(Frame(), V{});  // held: no change
    // Button 5 is let go and 31 pressed in the same poll; the hook hears just the press.
    s.Buttons[5] = 0;
    s.Buttons[31] = 1;
    input::test::SetFakeJoyState(s);
    EXPECT_EQ(Frame(), V{"JOYSTICK_BUTTON31"});
}

// Movement is summed per slider until it passes 100. Then Rnd((sum - 100) / 100) + 1 keys are
// sent, DOWN for a rising value and UP for a falling one, and the sum returns to zero. The
// remainder is not carried over: a step of 150 sends one key, and the 90 after it sends none.
TEST_F(JoystickTest, SliderStepsAreCollectedUntilTheyPassOneHundred)
{
    const V down3(3, "JOYSTICK_SLIDER0_DOWN");
    State(0, 0, 250);
    EXPECT_EQ(Frame(), down3);  // Rnd(1.5) + 1
    State(0, 0, 400);
    EXPECT_EQ(Frame(), V{"JOYSTICK_SLIDER0_DOWN"});  // Rnd(0.5) + 1
    State(0, 0, 490);
    EXPECT_EQ(Frame(), V{});  // 90: not yet
    // The 90 held back from the last frame joins the 90 of this one.
    State(0, 0, 580);
    EXPECT_EQ(Frame(), (V{"JOYSTICK_SLIDER0_DOWN", "JOYSTICK_SLIDER0_DOWN"}));  // 180: Rnd(0.8) + 1
    // Slider 0 is given again as 580, since leaving it out would move it back to 0.
    State(0, 0, 580, -250);
    EXPECT_EQ(Frame(), V(3, "JOYSTICK_SLIDER1_UP"));
    State(0, 0, 0, -250);
    EXPECT_EQ(Frame(), V(6, "JOYSTICK_SLIDER0_UP"));  // 580 down to 0: Rnd(4.8) + 1
}

// Names and characters come from separate functions and can differ: key 41 without shift is named
// ~ but types a grave accent. Keypad 1 gives 1 even with shift. A missing name is an empty string,
// a missing character is 0.
TEST(KeyNames, NamesAndCharacters)
{
    const struct {
        int32_t Code;
        bool Shifted;
        const char* Name;
    } names[] = {
        {30, false, "a"},  {30, true, "A"},      {59, false, ""},          {29, false, ""},
        {1005, false, "JOYSTICK_BUTTON5"},       {1031, false, "JOYSTICK_BUTTON31"},
        {1, false, "ESC"}, {41, false, "~"},     {43, false, "\\\\"},      {2, true, "!"},
        {11, false, "0"},  {57, false, "SPACE"}, {79, true, "NP_1"},       {200, false, "UP"},
        {1035, false, "JOYSTICK_SLIDER1_DOWN"},  {12, true, "_"},          {40, true, "\""},
        {53, false, "/"},  {999, false, ""},     {1032, true, "JOYSTICK_SLIDER0_UP"},
    };
    for (const auto& n : names) EXPECT_EQ(GetKeyName(n.Code, n.Shifted), n.Name) << n.Code;
    const struct {
        int32_t Code;
        bool Shifted;
        char C;
    } chars[] = {
        {2, true, '!'},  {3, true, '@'},   {11, true, ')'},  {11, false, '0'}, {79, true, '1'},
        {82, false, '0'}, {43, false, 0},  {41, false, '`'}, {41, true, '~'},  {57, true, ' '},
        {181, false, '/'}, {141, true, '='}, {50, true, 'M'}, {59, false, 0},  {28, false, 0},
    };
    for (const auto& c : chars) EXPECT_EQ(KeyToChar(c.Code, c.Shifted), c.C) << c.Code;
    // GetKeyName gives two backslashes for key 43, KeyNameForLua gives one.
    EXPECT_EQ(KeyNameForLua(43), "\\");
    EXPECT_EQ(KeyNameForLua(30), "a");
}

}  // namespace
