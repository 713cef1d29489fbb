// The desktop as far as it exists without the node tree: keys and the
// cheat-code hook, modifier flags, the intercept-hot-key mode, double clicks,
// the frame tick, pause and strobe, standalone frames and the pause hook.
#include <gtest/gtest.h>

#include "UiTestKit.h"
#include "core/VarManager.h"
#include "interface/IE_desktop.h"
#include "render/RE_Scene.h"

namespace {

using V = std::vector<std::string>;

class DesktopTest : public ui_test::TUiTest {
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        // The global is set once Create has run, and the tests work through Desk. Both name the
        // same object, which the fixture frees.
        Desk = new TDeskTop();
        Desk->Create();
        DeskTop = Desk;
        // onHK appends each combination to the table hk and keeps the slf it was called with, so a
        // test can check both what was handed over and in whose name.
        M.RunCommand("hk = {}; function onHK(c) hk[#hk + 1] = c; hkslf = slf end");
    }
    void TearDown() override
    {
        // A test that frees the desktop itself must set Desk to null, or it would be freed a
        // second time here.
        if (Desk) Desk->Free();
        TUiTest::TearDown();
    }
    void Press(int32_t code) { Desk->OnKey(code, true); }
    void Release(int32_t code) { Desk->OnKey(code, false); }
    // Copies the Lua array hk into a vector. Lua arrays start at 1, and each element is popped
    // before the next is read, so the table is back on top of the stack for every rawgeti. The
    // last pop removes the table and leaves the stack as it was found.
    V Intercepted()
    {
        V out;
        lua_getglobal(L(), "hk");
        for (int i = 1; i <= static_cast<int>(lua_objlen(L(), -1)); ++i) {
            lua_rawgeti(L(), -1, i);
            out.push_back(LuaArgStr(L(), -1));
            lua_pop(L(), 1);
        }
        lua_pop(L(), 1);
        return out;
    }

    TDeskTop* Desk = nullptr;
};

TEST_F(DesktopTest, CreateSetsTheScreenAndTheSwitches)
{
    EXPECT_EQ(Desk->Name, "desktop");
    EXPECT_EQ(Desk->Width, 1024);
    EXPECT_EQ(Desk->Height, 768);
    EXPECT_TRUE(Desk->Standalone);
    EXPECT_FALSE(Desk->Ready);
    EXPECT_EQ(Desk->DesktopMode, 0);
    EXPECT_EQ(Desk->StrobeCountdown, 1000);
}

TEST_F(DesktopTest, EveryPressGoesToTheCheatCodeHookByName)
{
    // The codes stand for A, F1, LCTRL, backslash, a joystick button and space. Code 1005 comes
    // out as JOYSTICK_BUTTON5, so joystick buttons share the key path with an offset of 1000.
    for (int32_t code : {30, 59, 29, 43, 1005, 57}) Press(code);
    Release(30);
    // F1 and LCTRL have no name, the backslash key is one backslash in Lua,
    // and releases do not call the hook.
    EXPECT_EQ(Calls(), (V{"Cheat:A", "Cheat:", "Cheat:", "Cheat:\\", "Cheat:JOYSTICK_BUTTON5", "Cheat:SPACE"}));
}

TEST_F(DesktopTest, ModifierFlagsAndKeyButton)
{
    const struct {
        int32_t Code;
        uint8_t Flags;
        const char* Name;
    } cases[] = {
        {29, MOD_LCTRL, "LCTRL"},  {42, MOD_LSHIFT | MOD_SHIFT, "LSHIFT"}, {54, MOD_RSHIFT | MOD_SHIFT, "RSHIFT"},
        {56, MOD_LALT, "LALT"},    {157, MOD_RCTRL, "RCTRL"},              {184, MOD_RALT, "RALT"},
    };
    // Each modifier is pressed alone. Either shift sets its own flag and the common MOD_SHIFT, and
    // KeyButton falls back to "space" when the modifier is released.
    for (const auto& c : cases) {
        Press(c.Code);
        EXPECT_EQ(Desk->ModifierFlags, c.Flags) << c.Name;
        EXPECT_EQ(Global("KeyButton"), c.Name);
        EXPECT_EQ(iTools->GetShiftState(), c.Flags);
        Release(c.Code);
        EXPECT_EQ(Desk->ModifierFlags, 0) << c.Name;
        EXPECT_EQ(Global("KeyButton"), "space");
    }
    // Any-shift stays while the other shift is held.
    Press(42);
    Press(54);
    // Letting go of the left shift must clear MOD_LSHIFT but keep MOD_SHIFT, because the right
    // shift is still down.
    Release(42);
    EXPECT_EQ(Desk->ModifierFlags, MOD_RSHIFT | MOD_SHIFT);
    Release(54);
    EXPECT_EQ(Desk->ModifierFlags, 0);
}

TEST_F(DesktopTest, InterceptHotKeyHandsOverTheCombination)
{
    // This holds the name of a Lua function that receives the combination, not a piece of script.
    Desk->OnInterceptHotKey = "onHK";
    Desk->InterceptHotKey = true;
    Press(29);   // LCTRL
    Press(63);   // F5
    Release(63); // F5 has no name: the combination is LCTRL alone
    EXPECT_EQ(Intercepted(), V{"LCTRL"});
    EXPECT_EQ(Global("hkslf"), "desktop");
    // Handing over a combination ends the mode, which is why it is switched on again before each
    // further one.
    EXPECT_FALSE(Desk->InterceptHotKey);
    // LCTRL is let go so that it is no longer held when the next combination is made.
    Release(29);

    Desk->InterceptHotKey = true;
    Press(42);
    Press(30);
    Release(30);
    Release(42);
    // The third combination holds two modifiers. They are joined with "+" in front of the key, and
    // the backslash reaches Lua as a single character.
    Desk->InterceptHotKey = true;
    Press(157);
    Press(56);
    Press(43);
    Release(43);
    EXPECT_EQ(Intercepted(), (V{"LCTRL", "LSHIFT+A", "RCTRL+LALT+\\"}));
}

TEST_F(DesktopTest, AnEmptyCombinationKeepsIntercepting)
{
    Desk->OnInterceptHotKey = "onHK";
    Desk->InterceptHotKey = true;
    Press(59);
    Release(59);  // F1 alone
    // F1 has no name and no modifier is held, so there is nothing to hand over: the function is
    // not called and the mode waits for the next key.
    EXPECT_TRUE(Desk->InterceptHotKey);
    EXPECT_TRUE(Intercepted().empty());
}

TEST_F(DesktopTest, PrintScreenAsksForAScreenshot)
{
    int shots = 0;
    Desk->Links.RequestScreenshot = [&] { ++shots; };
    Press(183);
    Release(183);
    // The press and release of one key stroke together ask for a single picture.
    EXPECT_EQ(shots, 1);
}

TEST_F(DesktopTest, DoubleClicks)
{
    const struct {
        int32_t Gap;
        bool RightBetween;
        bool Double;
    } cases[] = {{200, false, true}, {300, false, false}, {200, true, true}, {249, false, true}, {250, false, false}};
    // The window is 250 and its end is excluded: a gap of 249 still makes a double click, a gap of
    // 250 does not. A right press in between breaks the pair even when the gap is short enough.
    for (const auto& c : cases) {
        // Three ticks of 100 outlast the window of 250 that the previous case's last press may
        // have opened.
        for (int i = 0; i < 3; ++i) Desk->Tick(100);  // the last window has passed
        Desk->OnMouseButton(0, true);
        Desk->OnMouseButton(0, false);
        EXPECT_FALSE(iTools->IsDoubleClick());
        // The gap is fed in steps of at most 100, because one longer tick takes only 100 off the
        // window. A gap of 249 becomes 100, 100 and 49.
        for (int32_t t = c.Gap; t > 0; t -= 100) Desk->Tick(std::min(t, 100));
        if (c.RightBetween) Desk->OnMouseButton(1, true);
        Desk->OnMouseButton(0, true);
        EXPECT_EQ(iTools->IsDoubleClick(), c.Double) << c.Gap;
    }
}

TEST_F(DesktopTest, NodesTickAtMostOneHundredTheConsoleTheWholeFrame)
{
    Desk->OnMouseButton(0, true);
    // The window falls from 250 to 150, so the next press still counts as the second of a pair.
    // Had the whole 250 been taken off, it would be a first press again.
    Desk->Tick(250);  // the double-click window loses 100, not 250
    Desk->OnMouseButton(0, true);
    EXPECT_TRUE(Desk->DoubleClick);
    ClearCalls();
    // The console's calls come once 1500 have passed: the 250 ticked before the calls were cleared
    // plus five more. Capped at 100 a frame, the six ticks would add up to only 600 and no call
    // would be seen.
    for (int i = 0; i < 5; ++i) Desk->Tick(250);  // 1.5 s with the first
    EXPECT_EQ(Calls(), (V{"MoveDown", "MoveUp", "MoveEnd", "MoveHome"}));
}

TEST_F(DesktopTest, StrobeRunsOneSecondThenPauses)
{
    Desk->SetStrobo(true);
    EXPECT_FALSE(Desk->Paused);
    EXPECT_EQ(Desk->StrobeSeconds, 1);
    // Nine ticks make 900, just short of the one second the strobe runs; the tenth completes it
    // and pauses the desktop.
    for (int i = 0; i < 9; ++i) Desk->Tick(100);
    EXPECT_FALSE(Desk->Paused);
    Desk->Tick(100);
    EXPECT_TRUE(Desk->Paused);
    // Switching the strobe off also lifts the pause that it set itself.
    Desk->SetStrobo(false);
    EXPECT_FALSE(Desk->Paused);
    EXPECT_EQ(Desk->StrobeSeconds, 0);
}

TEST_F(DesktopTest, TheRenderPauseReadsTheDesktop)
{
    EXPECT_FALSE(RenderPause->IsPaused());
    Desk->SetPause(true);
    EXPECT_TRUE(RenderPause->IsPaused());
    Desk->Free();
    // Keeps TearDown from freeing the desktop twice. RenderPause is asked afterwards, so it must
    // answer false without a desktop.
    Desk = nullptr;
    EXPECT_FALSE(RenderPause->IsPaused());
}

TEST_F(DesktopTest, ConsoleMessagesAreKeptWhileTheDesktopLives)
{
    Console.AddMessage("one");
    EXPECT_EQ(ui_test::AddedLines(Calls()), V{"one"});
    Desk->Free();
    Desk = nullptr;
    // Drops the lines of the first message, so that an empty list proves the second one reached no
    // console line.
    ClearCalls();
    Console.AddMessage("two");
    EXPECT_TRUE(Calls().empty());
}

TEST_F(DesktopTest, StandaloneFramesAndTheCoresFrames)
{
    V ops;
    // Each link records a word, so one list shows the order of the drawing steps. A wrong colour
    // is recorded as "clear?", which lets the same comparison check the arguments too.
    Desk->Links.ClearTarget = [&](float r, float g, float b, float a) {
        ops.push_back(r == 0.05f && g == 0.1f && b == 0.15f && a == 0.0f ? "clear" : "clear?");
    };
    Desk->Links.ClearZBuffer = [&](float z) { ops.push_back(z == 1.0f ? "z" : "z?"); };
    Desk->Links.BeginScene = [&] { ops.push_back("begin"); };
    Desk->Links.EndScene = [&] { ops.push_back("end"); };
    Desk->Links.Present = [&] { ops.push_back("present"); };
    Desk->Draw();
    EXPECT_TRUE(ops.empty()) << "nothing before it is ready";
    Desk->Ready = true;
    Desk->Draw();
    EXPECT_EQ(ops, (V{"clear", "z", "begin", "end", "present"}));
    ops.clear();
    // With Standalone off, Draw leaves the clearing and presenting to the core. DrawStandalone
    // still runs the five steps once, and OneShot must be down again afterwards.
    Desk->Standalone = false;
    Desk->Draw();
    EXPECT_TRUE(ops.empty()) << "inside the core's frame";
    Desk->DrawStandalone();
    EXPECT_EQ(ops.size(), 5u);
    EXPECT_FALSE(Desk->OneShot);
}

TEST_F(DesktopTest, UploadReadsFps)
{
    // The variable outlives the test, so its value is kept here and put back at the end.
    const TVariant saved = ieVars.Get("fps");
    ieVars.Put("fps", int32_t{1});
    LoadHudScreen();
    Desk->Upload();
    EXPECT_TRUE(Desk->GetShowFPS());
    // Upload is called a second time to show that it reads the variable on each call and can also
    // switch the display off.
    ieVars.Put("fps", int32_t{0});
    Desk->Upload();
    EXPECT_FALSE(Desk->GetShowFPS());
    ieVars.Put("fps", saved);
}

}  // namespace
