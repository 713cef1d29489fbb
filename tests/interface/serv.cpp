// The service dispatcher: the GAME commands and the time scale, the fault
// report, the argument store, and the services built so far.
#include <gtest/gtest.h>

#include "UiTestKit.h"
#include "core/misc.h"
#include "interface/IE_desktop.h"

namespace {

// Sends engine_Serv calls through the Lua machine and checks either the state they change or the
// exact fault report. The fixture puts a real desktop behind the global DeskTop, which the
// DESKTOP, CAMERA and DEBUG commands act on, and keeps the global time scale so that GAME tests
// cannot affect each other. Calls that should fail go through FailingCall, which gives back the
// report's text. Colour parsing is also tested directly on a table of its own, without Lua.
class ServTest : public ui_test::TUiTest {
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        // The time scale is a global that the SPEEDUP and SPEEDDOWN calls change, so its value is
        // kept here and put back in TearDown.
        SavedScale = TimeScale;
        Desk = new TDeskTop();
        Desk->Create();
        DeskTop = Desk;
    }
    void TearDown() override
    {
        // The desktop goes before the base fixture is taken down, the reverse of the order in
        // SetUp. It is freed through Desk, since a test may have set DeskTop to null.
        Desk->Free();
        TimeScale = SavedScale;
        TUiTest::TearDown();
    }

    float SavedScale = 1;
    TDeskTop* Desk = nullptr;
};

TEST_F(ServTest, TimeScale)
{
    // Each step is 4. A step down that would end below 1 is refused outright, not clamped: 5 goes
    // to 1 and 6 to 2, but 4.5 would give 0.5 and so stays 4.5.
    const struct {
        float Before;
        const char* Command;
        float After;
    } cases[] = {
        {1.0f, "SPEEDUP", 5.0f},   {5.0f, "SPEEDUP", 9.0f},    {5.0f, "SPEEDDOWN", 1.0f},
        {9.0f, "SPEEDDOWN", 5.0f}, {4.5f, "SPEEDDOWN", 4.5f},  {1.0f, "SPEEDDOWN", 1.0f},
        {1.0f, "speedup", 5.0f},   {6.0f, "SpeedDown", 2.0f},
    };
    for (const auto& c : cases) {
        TimeScale = c.Before;
        M.RunCommand(std::string("engine_Serv('game', '") + c.Command + "')");
        EXPECT_EQ(TimeScale, c.After) << c.Before << " " << c.Command;
    }
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(ServTest, TimeWarpSwitchesTheCap)
{
    M.RunCommand("engine_Serv('GAME', 'TIMEWARPOFF')");
    EXPECT_FALSE(iTools->FrameTimeCapOn);
    // FrameTiming takes the time by reference and may cut it. With the cap off, even 5000 has to
    // come back unchanged.
    float dt = 5000;
    iTools->FrameTiming(dt);
    EXPECT_EQ(dt, 5000.0f);
    M.RunCommand("engine_Serv('Game', 'timewarpon')");
    EXPECT_TRUE(iTools->FrameTimeCapOn);
}

TEST_F(ServTest, QuitShutsDownWithStatusZero)
{
    // QUIT ends the program by an exception that passes through the dispatcher and the Lua call.
    // The dispatcher turns other failures into a "critical error" report, so the last check makes
    // sure this one is let through.
    EXPECT_THROW(M.RunCommand("engine_Serv('GAME', 'QUIT')"), EShutdownRequested);
    EXPECT_EQ(ExitCode, 0);
    // An orderly end, not a fault.
    EXPECT_FALSE(yorv_test::Reported("critical error"));
}

TEST_F(ServTest, FaultTexts)
{
    // Service and command are reported in upper case and parameters as given. ParamCount includes
    // the service and command words, so 'a' and 'b' make 4, and the Params part is left out when
    // nothing follows the command. A number such as 12 is shown as text.
    const struct {
        const char* Call;
        const char* Report;
    } cases[] = {
        {"engine_Serv('nope', 'x')", "engine_Serv fault - incorrect service; Service: NOPE, Command: X, ParamCount= 2"},
        {"engine_Serv('GAME', 'FOO', 'a', 'b')",
         "engine_Serv fault - incorrect command (FOO); Service: GAME, Command: FOO, ParamCount= 4; "
         "Params: \"a\";\"b\";"},
        {"engine_Serv('GAME', 'FOO', 12)",
         "engine_Serv fault - incorrect command (FOO); Service: GAME, Command: FOO, ParamCount= 3; Params: \"12\";"},
        {"engine_Serv('CAMERA', 'ROTATE', 'sideways')", "incorrect subcommand (SIDEWAYS)"},
        {"engine_Serv('CAMERA', 'SPIN', 'ON')", "incorrect command (SPIN)"},
        {"engine_Serv('DESKTOP', 'MODE', 'imnothing')", "incorrect interface mode (IMNOTHING)"},
        {"engine_Serv('DESKTOP', 'SETCOLOR', 'x', 'FF0000')", "incorrect color index (x)"},
        {"engine_Serv('DESKTOP', 'WOBBLE')", "incorrect command (WOBBLE)"},
        {"engine_Serv('DIRECTIVE', 'ASK')", "incorrect command (ASK)"},
        {"engine_Serv('DEBUG', 'WOBBLE')", "incorrect command (WOBBLE)"},
    };
    for (const auto& c : cases) {
        const std::string report = FailingCall(c.Call);
        // A search, not a comparison, because several rows give only the part of the report that
        // tells them apart.
        EXPECT_NE(report.find(c.Report), std::string::npos) << c.Call << "\n" << report;
    }
    // A call without service or command does not repeat the previous one.
    M.RunCommand("engine_Serv('GAME', 'SPEEDUP', 'p')");
    EXPECT_EQ(FailingCall("engine_Serv()"), "engine_Serv fault - incorrect service; Service: , Command: , ParamCount= 0");
    EXPECT_EQ(FailingCall("engine_Serv('GAME')"),
              "engine_Serv fault - incorrect command (); Service: GAME, Command: , ParamCount= 1");
}

TEST_F(ServTest, AFaultInsideAHandlerIsACriticalError)
{
    // Takes away what the TIMEWARPON handler works on, so the failure happens inside a known
    // command. The pointer is nulled as well, since it would otherwise point at freed memory.
    delete iTools;
    iTools = nullptr;
    EXPECT_EQ(FailingCall("engine_Serv('GAME', 'TIMEWARPON', 'p')"),
              "engine_Serv fault - critical error; Service: GAME, Command: TIMEWARPON, ParamCount= 3; Params: \"p\";");
    DeskTop = nullptr;
    EXPECT_NE(FailingCall("engine_Serv('DESKTOP', 'MODE', 'IMGAME')").find("critical error"), std::string::npos);
    // Only the global was cleared; Desk still holds the object, so it can be put back for the rest
    // of the fixture.
    DeskTop = Desk;
}

TEST_F(ServTest, DesktopModes)
{
    // The order of this list is the check: a word's place plus one is its mode number, so IMGAME
    // is 1 and the last word is 9. That one is in lower case to show that case does not matter.
    const char* modes[] = {"IMGAME",   "IMSHELL",    "IMSHELLOVERCINEMA", "IMBLACK",        "IMLOADING",
                           "IMCINEMA", "IMCUTSCENE", "IMSPACE",           "imhideinterface"};
    for (int i = 0; i < 9; ++i) {
        M.RunCommand(std::string("engine_Serv('DESKTOP', 'MODE', '") + modes[i] + "')");
        EXPECT_EQ(Desk->DesktopMode, i + 1) << modes[i];
    }
}

TEST_F(ServTest, AnOmittedParameterReadsTheEarlierCallsText)
{
    M.RunCommand("engine_Serv('DESKTOP', 'MODE', 'IMLOADING')");
    // Moves the mode away from IMLOADING, so the value read at the end can only come from the
    // second call. That call has no mode word and finds the text the first call left in the
    // argument store.
    Desk->SetMode(0);
    M.RunCommand("engine_Serv('DESKTOP', 'MODE')");
    EXPECT_EQ(Desk->DesktopMode, IMLOADING);
}

TEST_F(ServTest, CameraRotateSwitchesTheDesktop)
{
    std::vector<std::pair<int32_t, int32_t>> buttons;
    // Records each call to the camera link. Switching on makes none, and neither does switching on
    // again; switching off makes one, with 0 and 0.
    Desk->Links.CameraSetMouseButtons = [&](int32_t a, int32_t b) { buttons.emplace_back(a, b); };
    M.RunCommand("engine_Serv('CAMERA', 'ROTATE', 'on')");
    EXPECT_TRUE(Desk->MouseRotate);
    M.RunCommand("engine_Serv('CAMERA', 'MODDINGROTATE', 'ON')");  // no change
    EXPECT_TRUE(buttons.empty());
    // Turns off what ROTATE turned on: both commands work on the same flag of the desktop.
    M.RunCommand("engine_Serv('CAMERA', 'MODDINGROTATE', 'OFF')");
    EXPECT_FALSE(Desk->MouseRotate);
    EXPECT_EQ(buttons, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
}

TEST_F(ServTest, DirectiveIsExistAnswersZero)
{
    // In the middle of a list Lua cuts a call to one value, so r alone could not show how many
    // came back; select('#') counts them. A command with no answer, like SPEEDUP below, returns
    // none, not nil.
    M.RunCommand("r, n = engine_Serv('directive', 'isexist'), select('#', engine_Serv('DIRECTIVE', 'ISEXIST'))");
    EXPECT_EQ(Global("r"), "0");
    EXPECT_EQ(Global("n"), "1");
    M.RunCommand("n = select('#', engine_Serv('GAME', 'SPEEDUP'))");
    EXPECT_EQ(Global("n"), "0");
}

TEST_F(ServTest, SetColor)
{
    // Six digits are given a full alpha, so FF8000 is stored as FFFF8000, while eight digits bring
    // their own. The index may be text or a number.
    M.RunCommand("engine_Serv('DESKTOP', 'SETCOLOR', '3', 'FF8000')");
    EXPECT_EQ(SysColorTable->GetColor(3), 0xFFFF8000u);
    M.RunCommand("engine_Serv('DESKTOP', 'SETCOLOR', 4, '7F112233')");
    EXPECT_EQ(SysColorTable->GetColor(4), 0x7F112233u);
    EXPECT_TRUE(yorv_test::Reports().empty());
    // Index 10 is one past the last colour. The colour text itself is valid, and the fault is
    // reported by the table, not by the dispatcher.
    EXPECT_THROW(M.RunCommand("engine_Serv('DESKTOP', 'SETCOLOR', '10', 'FF0000')"), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TSysColorTable.SetColorValue fault - wrong color: FF0000"));
}

TEST_F(ServTest, MarkerServicesRefuseUnknownWordsAndNeedTheirLayer)
{
    // None of these has a marker layer to work on. A wrong command or helper type is still named
    // as such, so the words are checked before the layer is needed; valid words get as far as the
    // missing layer and end in a critical error.
    const struct {
        const char* Call;
        const char* Report;
    } cases[] = {
        {"engine_Serv('HELPER', 'anything')", "engine_Serv fault - incorrect command (ANYTHING); Service: HELPER"},
        {"engine_Serv('TARGET', 'anything')", "engine_Serv fault - incorrect command (ANYTHING); Service: TARGET"},
        {"engine_Serv('HELPER', 'ADD', 'cargo', '1')", "engine_Serv fault - incorrect helper type (CARGO)"},
        // No HUD screen bound: no marker layer to add to or select from.
        {"engine_Serv('HELPER', 'ADD', 'enemy', '1')", "engine_Serv fault - critical error"},
        {"engine_Serv('TARGET', 'NEXTENEMY')", "engine_Serv fault - critical error"},
        {"engine_Serv('TARGET', 'SETID', '')", "engine_Serv fault - critical error"},
    };
    for (const auto& c : cases) {
        const std::string report = FailingCall(c.Call);
        EXPECT_EQ(report.rfind(c.Report, 0), 0u) << c.Call << "\n" << report;
    }
}

TEST_F(ServTest, MoreArgumentsThanTheStoreHoldsAreLeftOut)
{
    std::string call = "engine_Serv('NOPE', 'X'";
    // With the service and command this makes 152 arguments, of which 101 are kept: the two words
    // and 99 of the 'p'.
    for (int i = 0; i < 150; ++i) call += ", 'p'";
    call += ")";
    const std::string report = FailingCall(call);
    EXPECT_NE(report.find("ParamCount= 101;"), std::string::npos) << report;
}

TEST(ColorTable, TextsAndIndices)
{
    TSysColorTable t;
    EXPECT_EQ(t.GetColor(0), 0x00000000u);
    EXPECT_EQ(t.GetColor(2), 0xFF00FF00u);
    EXPECT_EQ(t.GetColor(9), 0xFF7F7F7Fu);
    // Valid indices run from 0 to 9; one past either end throws instead of reading or writing
    // outside the table.
    EXPECT_THROW(t.GetColor(10), std::out_of_range);
    EXPECT_THROW(t.SetColor(-1, 0), std::out_of_range);
    // The length of the text decides about alpha, not its value: "000000" is opaque black,
    // "00000000" fully clear. Three digits get no alpha added, so "123" is 0x00000123. Text that
    // is empty, not hexadecimal or longer than eight digits gives opaque white.
    const struct {
        const char* Text;
        uint32_t Argb;
    } cases[] = {
        {"FF8000", 0xFFFF8000}, {"7F112233", 0x7F112233}, {"xyz", 0xFFFFFFFF},
        {"000000", 0xFF000000}, {"00000000", 0x00000000}, {"123", 0x00000123},
        {"", 0xFFFFFFFF},       {"1FF8000FF", 0xFFFFFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(ColorFromText(c.Text), c.Argb) << c.Text;
}

}  // namespace

namespace {

TEST_F(ServTest, DebugShowsAndHidesTheSoundOverlay)
{
    M.RunCommand("engine_Serv('DEBUG', 'showsounddata')");
    EXPECT_TRUE(Desk->SoundOverlay);
    // Sent while the overlay is already on, so this shows that SHOW is accepted and does not act
    // as a toggle.
    M.RunCommand("engine_Serv('debug', 'SHOW')");
    EXPECT_TRUE(Desk->SoundOverlay);
    M.RunCommand("engine_Serv('DEBUG', 'HIDESOUNDDATA')");
    EXPECT_FALSE(Desk->SoundOverlay);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

}  // namespace
