// The interface tools: frame timing with the frame-time cap, frames per
// second and lost time; handler texts; the "ini" script functions.
#include <gtest/gtest.h>

#include "UiTestKit.h"
#include "core/VarManager.h"
#include "interface/IE_desktop.h"

namespace {

// Drives frame timing on the global iTools, or on a fresh TiTools, and checks the dt that comes
// back along with the counters it updates. The counters build up from frame to frame within a
// test, so the order and length of the frames decide each expected value. The other tests run
// script commands through M, read script globals back with Global, and find the faults raised in
// yorv_test::Reports(). A fault that ends the program arrives here as EShutdownRequested.
class ToolsTest : public ui_test::TUiTest {};

// One frame through the tools: the dt it passes on.
float Frame(float dt)
{
    // FrameTiming takes dt by reference and lowers it to the cap, so the returned local holds the
    // capped time.
    iTools->FrameTiming(dt);
    return dt;
}

TEST_F(ToolsTest, FrameTimeCap)
{
    // Lost is the rounded difference between Dt and Max: 50.5 - 50 = 0.5 gives 0, while 51.5 - 50
    // = 1.5 gives 2. Passed is exactly Max whenever the cap cuts.
    const struct {
        bool CapOn;
        int32_t Max;
        float Dt, Passed;
        int32_t Lost;
    } cases[] = {
        {true, 1000, 2500, 1000, 1500},
        {true, 1000, 3000, 1000, 2000},
        {true, 1000, 1000, 1000, 0},  // at the cap: unchanged
        {true, 1000, 16, 16, 0},
        {false, 1000, 2500, 2500, 0},
        {true, 50, 60, 50, 10},
        {true, 50, 50.5f, 50, 0},     // the cut is rounded, halves to even
        {true, 50, 51.5f, 50, 2},
        {true, 50, 50.25f, 50, 0},
    };
    for (const auto& c : cases) {
        // New tools for each row, because LostMsInSecond adds up over frames and would carry one
        // row's cut into the next.
        TiTools t;
        t.FrameTimeCapOn = c.CapOn;
        t.MaxFrameTime = c.Max;
        float dt = c.Dt;
        t.FrameTiming(dt);
        EXPECT_EQ(dt, c.Passed) << c.Dt;
        EXPECT_EQ(t.LostMsInSecond, c.Lost) << c.Dt;
    }
}

TEST_F(ToolsTest, TheCapIsOnAt1000WhenTheToolsAreMade)
{
    TiTools t;
    EXPECT_TRUE(t.FrameTimeCapOn);
    EXPECT_EQ(t.MaxFrameTime, 1000);
    EXPECT_EQ(t.GetBuildVersion(), "Unknow");
}

TEST_F(ToolsTest, FramesPerSecondCountTheFrameThatCrossesTheSecond)
{
    // 62 * 16 = 992 ms, still short of a second, so no rate has been published yet.
    for (int i = 0; i < 62; ++i) Frame(16);
    EXPECT_EQ(iTools->FramesPerSecond, 0u);
    Frame(16);  // 1008 ms
    EXPECT_EQ(iTools->FramesPerSecond, 63u);
    EXPECT_EQ(iTools->FramesInSecond, 0);
    // The 8 ms beyond the second are dropped, not carried over. The next check depends on this:
    // with them, ten frames of 100 ms would reach 1008 and complete a second.
    EXPECT_EQ(iTools->MsInSecond, 0.0f);
    // Exactly 1000 ms does not complete a second.
    for (int i = 0; i < 10; ++i) Frame(100);
    EXPECT_EQ(iTools->FramesPerSecond, 63u);
    Frame(1);
    // The ten 100 ms frames and the 1 ms frame that passes 1000 are counted together.
    EXPECT_EQ(iTools->FramesPerSecond, 11u);
}

TEST_F(ToolsTest, LostTimeIsReportedForTheSecondThatCompleted)
{
    // The long frame completes the current second first (with its uncapped
    // time), so its cut belongs to the next second.
    EXPECT_EQ(Frame(2500), 1000.0f);
    EXPECT_EQ(iTools->FramesPerSecond, 1u);
    EXPECT_EQ(iTools->LostMsLastSecond, 0u);
    EXPECT_EQ(iTools->LostMsInSecond, 1500);
    Frame(600);
    Frame(600);
    // 600 + 600 = 1200 ms completes the second, which moves the 1500 ms lost earlier into
    // LostMsLastSecond and clears the running sum.
    EXPECT_EQ(iTools->FramesPerSecond, 2u);
    EXPECT_EQ(iTools->LostMsLastSecond, 1500u);
    EXPECT_EQ(iTools->LostMsInSecond, 0);
}

TEST_F(ToolsTest, UploadTakesMaxlagAndTheVersion)
{
    // Kept so that the last line can put it back, since ieVars is not created by this test.
    const TVariant saved = ieVars.Get("maxlag");
    ieVars.Put("maxlag", int32_t{200});
    auto* desk = new TDeskTop();
    desk->Create();
    DeskTop = desk;
    LoadHudScreen();
    desk->Upload();
    EXPECT_EQ(iTools->MaxFrameTime, 200);
    EXPECT_NE(iTools->GetBuildVersion(), "Unknow");
    EXPECT_FALSE(iTools->GetBuildVersion().empty());
    // 250 ms is under the initial cap of 1000, so a result of 200 shows that the uploaded value is
    // in force.
    EXPECT_EQ(Frame(250), 200.0f);
    desk->Free();
    ieVars.Put("maxlag", saved);
}

TEST_F(ToolsTest, HandlersSeeTheirNodeAsSlf)
{
    // The quote inside the name must reach the script unchanged; pasted as it is into a quoted
    // literal, it would end the text early.
    iTools->RunHandler("btn\"x", "seen = slf");
    EXPECT_EQ(Global("seen"), "btn\"x");
    EXPECT_EQ(iTools->CurrentNodeName, "btn\"x");
}

TEST_F(ToolsTest, FaultSeverityChoosesTheFlags)
{
    // Set to a nonzero value so that the zero checked below can only come from reporting the
    // fault.
    iTools->TreeDumpFilter = 3;
    iTools->ReportFault("shown only", 1);
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(yorv_test::Reports()[0].Flags, "m");
    EXPECT_EQ(iTools->TreeDumpFilter, 0);
    // Severity 1 returned to the caller, but severity 2 throws after its report has been stored.
    EXPECT_THROW(iTools->ReportFault("ends it", 2), EShutdownRequested);
    EXPECT_EQ(yorv_test::Reports().back().Flags, "mh");
}

TEST_F(ToolsTest, SmallHelpers)
{
    EXPECT_EQ(BoolToText(true), "1");
    EXPECT_EQ(BoolToText(false), "0");
    // Only a single character is padded; empty text stays empty and longer text is not cut.
    EXPECT_EQ(ZeroPad2("5"), "05");
    EXPECT_EQ(ZeroPad2("50"), "50");
    EXPECT_EQ(ZeroPad2("500"), "500");
    EXPECT_EQ(ZeroPad2(""), "");
}

// Saves the two ini variables that the tests overwrite and restores them before the base teardown,
// so no value leaks into another test.
class IniParamTest : public ui_test::TUiTest {
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        Sound = iniVars.Get("sound");
        Caption = iniVars.Get("win.caption");
    }
    void TearDown() override
    {
        iniVars.Put("sound", Sound);
        iniVars.Put("win.caption", Caption);
        TUiTest::TearDown();
    }
    TVariant Sound, Caption;
};

TEST_F(IniParamTest, SetRoundsAndGetReadsBack)
{
    // Halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. Text is converted to a
    // number first, and text that is no number is stored as 0 without a fault.
    const struct {
        const char* Value;
        const char* Back;
    } cases[] = {
        {"7", "7"}, {"2.5", "2"}, {"3.5", "4"}, {"-1.5", "-2"}, {"'12'", "12"}, {"'abc'", "0"},
    };
    for (const auto& c : cases) {
        M.RunCommand(std::string("r = engine_SetIniParam('sound', ") + c.Value + ")");
        // Read back in capitals to show that the case of the name does not matter.
        M.RunCommand("g = engine_GetIniParam('SOUND')");
        EXPECT_EQ(Global("g"), c.Back) << c.Value;
    }
    // Its result is its last argument.
    M.RunCommand("r = engine_SetIniParam('sound', 9)");
    EXPECT_EQ(Global("r"), "9");
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(IniParamTest, GetConvertsTextAndFloats)
{
    iniVars.Put("win.caption", std::string("42"));
    M.RunCommand("g = engine_GetIniParam('win.caption')");
    EXPECT_EQ(Global("g"), "42");
    iniVars.Put("win.caption", std::string("2.5"));
    M.RunCommand("g = engine_GetIniParam('win.caption')");
    EXPECT_EQ(Global("g"), "2");
}

TEST_F(IniParamTest, Faults)
{
    const struct {
        const char* Call;
        const char* Report;
    } cases[] = {
        {"engine_GetIniParam('nosuch')", "Failed TVarList.Get()\nVariable not found: nosuch"},
        {"engine_SetIniParam('nosuch', 1)", "Failed TVarList.Put()\nVariable not found: nosuch"},
        {"engine_GetIniParam('win.caption')", "function engine_GetIniParam"},  // "Yorvane" is no number
        {"engine_GetIniParam()", "engine_GetIniParam: NumElements<>1"},
        {"engine_GetIniParam('sound', 1)", "engine_GetIniParam: NumElements<>1"},
        {"engine_SetIniParam('sound')", "engine_SetIniParam: NumElements<>2"},
    };
    iniVars.Put("win.caption", std::string("Yorvane"));
    for (const auto& c : cases) {
        // Emptied for each row, so that front() below is the report of this call.
        yorv_test::Reports().clear();
        EXPECT_THROW(M.RunCommand(c.Call), EShutdownRequested) << c.Call;
        EXPECT_TRUE(yorv_test::Reported(c.Report)) << c.Call;
        EXPECT_EQ(yorv_test::Reports().front().Flags, "mhl") << c.Call;
    }
}

}  // namespace
