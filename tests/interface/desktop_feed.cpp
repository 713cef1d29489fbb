// Recorded input: a feed file replayed frame by frame through the input
// devices to the desktop, with devices that count as acquired; lines that do
// not parse name the file and the line.
#include <gtest/gtest.h>

#include <cstdlib>

#include "UiTestKit.h"
#include "interface/IE_DInput.h"
#include "interface/IE_desktop.h"
#include "platform/input.h"

namespace {

using V = std::vector<std::string>;
using yorv_test::Reports;

// Connects a device manager of its own to a fresh desktop and replaces the links to the game with
// recorders and fixed answers. A test writes a feed, starts the devices with Start and then runs
// the frames one at a time with Frame.
class FeedTest : public ui_test::TUiTest {
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        input::test::Reset();
        // No joystick is plugged in, so one that shows up can only come from the feed.
        input::test::UseFakeJoysticks(0);
        Desk = new TDeskTop();
        Desk->Create();
        DeskTop = Desk;
        Desk->Links.CameraZoom = [this](float z) { Zooms.push_back(z); };
        Manager.Links.CameraMouseMove = [this](int32_t x, int32_t y) { Moves.emplace_back(x, y); };
        Manager.Links.PlayerHasShip = [] { return true; };
        // Every float setting reads as 1, which keeps the sensitivity from scaling the fed motion.
        Manager.Links.GetGameFloatSetting = [](const std::string&) { return 1.0f; };
        // The cursor reports its position to this Lua table, so it needs a SetPos to call.
        M.RunCommand("iCursor = { SetPos = function() end }");
    }
    void TearDown() override
    {
        // The environment belongs to the whole process; left set, the variable would start this
        // feed in later tests.
        unsetenv("YORV_INPUT_FEED");
        Desk->Free();
        input::test::Reset();
        TUiTest::TearDown();
    }
    std::string Feed(const std::string& text)
    {
        const std::string path = Dir + "/feed.txt";
        yorv_test::WriteText(path, text);
        return path;
    }
    void Start(const std::string& text)
    {
        // Set before the devices are initialised, because that call is what reads the variable and
        // opens the feed.
        setenv("YORV_INPUT_FEED", Feed(text).c_str(), 1);
        IE_InitDirectInputDevices(&Manager, nullptr);
    }
    // The key names the cheat-code hook saw in one frame.
    V Frame()
    {
        // Drops the calls of earlier frames, so the result holds this frame's keys alone. One
        // Update is one frame of the feed.
        ClearCalls();
        Manager.Update(10);
        return ui_test::CheatKeys(Calls());
    }

    TInputDeviceManager Manager;
    TDeskTop* Desk = nullptr;
    std::vector<std::pair<int32_t, int32_t>> Moves;
    std::vector<float> Zooms;
};

TEST_F(FeedTest, EventsArriveAtTheirFrames)
{
    // The text mixes a comment, an empty line, a Windows line end and a line for frame 2 placed
    // after those for frame 3. Events must follow their frame number and not their place in the
    // file.
    Start("# a comment\n"
          "1 key 30 down\n"
          "1 key 30 up\n"
          "\n"
          "3 key 48 down\r\n"
          "3 mouse 4 -2\n"
          "2 key 46 down\n"
          "3 wheel 240\n");
    // The wheel zooms only with LALT held. Each 120 of wheel is 1000 of zoom, so 240 gives the
    // 2000 expected below.
    Desk->ModifierFlags = MOD_LALT;
    EXPECT_EQ(Frame(), V{"A"});
    EXPECT_EQ(Frame(), V{"C"});
    EXPECT_EQ(Frame(), V{"B"});
    EXPECT_EQ(Moves, (std::vector<std::pair<int32_t, int32_t>>{{4, -2}}));
    EXPECT_EQ(Zooms, std::vector<float>{2000.0f});
    // The feed has run out by the fourth frame, and this is neither an event nor a fault.
    EXPECT_EQ(Frame(), V{});
    EXPECT_TRUE(Reports().empty());
}

TEST_F(FeedTest, DevicesCountAsAcquiredWhileAFeedRuns)
{
    Start("2 key 30 down\n2 button 0 down\n");
    // Gives both devices up after the start; the events of frame 2 must arrive all the same.
    Manager.AcquireKeyboard(false);
    Manager.AcquireMouse(false);
    Frame();
    EXPECT_EQ(Frame(), V{"A"});
    // A full window of 250 shows that the mouse press arrived too, since it is a press that opens
    // it.
    EXPECT_EQ(Desk->DoubleClickWindow, 250);
}

TEST_F(FeedTest, JoystickLinesGiveAJoystick)
{
    Start("1 joy button 3 1\n2 joy button 3 0\n2 joy axis 0 1000\n3 joy slider 0 -250\n");
    EXPECT_TRUE(Manager.Joystick.Present);
    Desk->Standalone = false;
    Desk->SetMode(IMGAME);
    EXPECT_EQ(Frame(), V{"JOYSTICK_BUTTON3"});
    Frame();
    // Full deflection with dt 10 and sensitivity 1: Rnd(0.1) = 0.
    EXPECT_TRUE(Moves.empty());
    // A fall of 250 gives three steps of slider 0 up.
    EXPECT_EQ(Frame(), (V{"JOYSTICK_SLIDER0_UP", "JOYSTICK_SLIDER0_UP", "JOYSTICK_SLIDER0_UP"}));
}

TEST_F(FeedTest, ALineThatDoesNotParseNamesTheFileAndTheLine)
{
    const char* bad[] = {
        "1 key 30",          "1 key 30 pressed", "0 key 30 down",   "x key 30 down",   "1 key 256 down",
        "1 key 0 down",      "1 mouse 1",        "1 mouse 1 2 3",   "1 mouse a 2",     "1 button 3 down",
        "1 wheel",           "1 wheel 1.5",      "1 joy axis 2 0",  "1 joy button 32 1", "1 joy button 1 2",
        "1 joy hat 0 1",     "1 jump",           "1 key 30 down x", "-1 wheel 120",    "1 mouse 99999999999 0",
    };
    // The lines cover missing and surplus words, unknown words, frame numbers below 1, numbers
    // just outside their range such as key 0 and key 256, a fraction, and a number too large for
    // 32 bits.
    for (const char* line : bad) {
        const std::string path = Feed(std::string("1 key 30 down\n") + line + "\n");
        std::string error;
        EXPECT_FALSE(input::StartFeed(path, error)) << line;
        EXPECT_EQ(error, "Input feed " + path + ", line 2: cannot read \"" + line + "\"");
        EXPECT_FALSE(input::FeedActive()) << line;
    }
    std::string error;
    EXPECT_FALSE(input::StartFeed(Dir + "/nosuch.txt", error));
    EXPECT_EQ(error, "Input feed " + Dir + "/nosuch.txt: cannot open the file");
}

TEST_F(FeedTest, ABadFeedEndsTheStart)
{
    // A feed that cannot be read stops the start with a report, so a recording is not quietly
    // replaced by live input.
    EXPECT_THROW(Start("1 key\n"), EShutdownRequested);
    ASSERT_FALSE(Reports().empty());
    EXPECT_NE(Reports().back().Message.find("line 1: cannot read \"1 key\""), std::string::npos);
    EXPECT_EQ(Reports().back().Flags, "mhl");
}

TEST_F(FeedTest, WithoutTheVariableNothingIsFed)
{
    unsetenv("YORV_INPUT_FEED");
    IE_InitDirectInputDevices(&Manager, nullptr);
    EXPECT_FALSE(input::FeedActive());
    EXPECT_EQ(Frame(), V{});
}

}  // namespace
