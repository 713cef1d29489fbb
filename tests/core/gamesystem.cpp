// The system node's actions and the include, string, tick-count and print
// functions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "core/GameSystem.h"
#include "core/LuaMachine.h"
#include "support/TestSupport.h"

namespace {

// Runs Lua snippets against the engine's registered functions and checks their results, the
// globals they leave and the reports they cause. This function lets scripts reach the system node,
// and a second one throws a C++ exception on demand. Both are registered through LuaSafe on a
// fresh machine for each test, with script files written to a temporary directory. The tests keep
// two kinds of failure apart: an error in Lua code is passed over without a report, while a C++
// fault is reported and halts.
int ExecuteGameSystem(lua_State* L)
{
    TGameSystem system;
    return system.Execute(L);
}

// Gives scripts a way to raise a C++ exception, as opposed to a Lua error, from inside an include
// or a string chunk.
int Throws(lua_State*)
{
    throw std::runtime_error("inner fault");
}

// Kept at file scope so that the hook, a lambda without captures, can write to it.
bool DustVisible = false;
int DustCalls = 0;

class GameSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        M.Init();
        M.SetErrorEcho(false);
        // The global points at a member of the fixture, so TearDown has to reset it before M is
        // destroyed.
        LuaMachine = &M;
        RegisterLuaFunction(M.State(), "engine_Execute", LuaSafe<ExecuteGameSystem>);
        RegisterLuaFunction(M.State(), "engine_Throws", LuaSafe<Throws>);
        Dir = yorv_test::MakeTempDir();
    }
    void TearDown() override { LuaMachine = nullptr; }
    // Creates the folders on the way, and writes in binary mode so the script holds exactly the
    // given bytes.
    void Write(const std::string& rel, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(Dir + "/" + rel).parent_path());
        std::ofstream(Dir + "/" + rel, std::ios::binary) << text;
    }
    // Returns a quoted Lua literal, ready to be joined into a command.
    std::string Path(const std::string& rel) { return LuaQuote(Dir + "/" + rel); }
    TLuaMachine M;
    std::string Dir;
};

TEST_F(GameSystemTest, CurrentDateTime)
{
    // Counts the results rather than reading them: the action must return exactly one value.
    EXPECT_EQ(LuaEvalStr("select('#', engine_Execute('gameSystem', 'getCurDateTime'))"), "1");
    const std::string t = LuaEvalStr("engine_Execute('gameSystem', 'getCurDateTime')");
    EXPECT_TRUE(std::regex_match(t, std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)"))) << t;
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(GameSystemTest, ActionsAreComparedWithTheirCase)
{
    // Differs from the real action only in its capital G, and that is enough to be refused as
    // unknown.
    EXPECT_THROW(M.RunCommand("engine_Execute('gameSystem', 'GetCurDateTime')"), EShutdownRequested);
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(yorv_test::Reports()[0].Message,
              "TGameSystem.Execute error: action GetCurDateTime не поддерживается ");
    EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
}

TEST_F(GameSystemTest, DustModeAndErrLog)
{
    RE_SetDustVisibleHook = [](bool v) {
        DustVisible = v;
        ++DustCalls;
    };
    // The argument is compared as text with 1. The number 1 passes because it converts to that
    // text, while the string with a leading space does not, though it would as a number.
    const struct {
        const char* Arg;
        bool Visible;
    } cases[] = {{"'1'", true}, {"'0'", false}, {"1", true}, {"' 1'", false}, {"'true'", false}, {"nil", false}};
    for (const auto& c : cases) {
        // Starts from the opposite value, so a hook that was not called shows up as a wrong
        // result.
        DustVisible = !c.Visible;
        EXPECT_EQ(LuaEvalStr("select('#', engine_Execute('gameSystem', 'setDustMode', " + std::string(c.Arg) + "))"),
                  "0");
        EXPECT_EQ(DustVisible, c.Visible) << c.Arg;
    }
    // One call for each row: the rows that switch the dust off reach the hook as well.
    EXPECT_EQ(DustCalls, 6);
    RE_SetDustVisibleHook = nullptr;
    // With the hook gone the counter is not touched and the action still ends without a report.
    M.RunCommand("engine_Execute('gameSystem', 'setDustMode', '1')");  // no scene yet: nothing happens
    EXPECT_EQ(LuaEvalStr("select('#', engine_Execute('gameSystem', 'errLogAdd', 'text'))"), "0");
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(GameSystemTest, IncludeRunsWhatExistsAndReturnsNothing)
{
    Write("Scripts/Two.lua", "two = (two or 0) + 1");
    // This one fails when it is compiled, the next one when it runs, so both ways of failing are
    // covered.
    Write("Scripts/bad.lua", "return 1, 2, 3 +");
    Write("Scripts/err.lua", "error('in script')");
    // The missing file is passed over and the one after it still runs. The script counts its own
    // runs, so the 1 below also rules out a second run.
    EXPECT_EQ(LuaEvalStr("select('#', engine_Include(" + Path("missing.lua") + ", " + Path("Scripts/Two.lua") + "))"),
              "0");
    EXPECT_EQ(LuaEvalStr("two"), "1");
    EXPECT_EQ(LuaEvalStr("lastInclude"), Dir + "/Scripts/Two.lua");
    // Failing files give no results either (the Lua status is no result).
    EXPECT_EQ(LuaEvalStr("select('#', engine_Include(" + Path("Scripts/bad.lua") + "))"), "0");
    EXPECT_EQ(LuaEvalStr("select('#', engine_Include(" + Path("Scripts/err.lua") + "))"), "0");
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(GameSystemTest, IncludeResolvesNamesAndSkipsNonStrings)
{
    Write("Scripts/Two.lua", "two = (two or 0) + 1");
    // The name differs from the file on disk in its slashes and its case and must still find it.
    // The nil and the table after it are skipped without an error.
    M.RunCommand("engine_Include(" + LuaQuote(Dir + "\\SCRIPTS\\two.LUA") + ", nil, {})");
    EXPECT_EQ(LuaEvalStr("two"), "1");
    EXPECT_EQ(LuaEvalStr("lastInclude"), "");  // the last argument was no path
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(GameSystemTest, IncludeReportsAFaultOnItsPath)
{
    Write("f.lua", "engine_Throws()");
    // The exception thrown inside the script is reported with the path of the included file, where
    // a plain Lua error in a file brings no report.
    EXPECT_THROW(M.RunCommand("engine_Include(" + Path("f.lua") + ")"), EShutdownRequested);
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(yorv_test::Reports()[0].Message, "engine_Include fault on " + Dir + "/f.lua");
    EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
}

TEST_F(GameSystemTest, DoString)
{
    // The second string does not compile, yet the later ones still run and see the x set by the
    // first. So y is 2, and joining x and y gives 12.
    M.RunCommand("engine_DoString('x = 1', 'this fails', 42, 'y = x + 1', nil)");
    EXPECT_EQ(LuaEvalStr("x .. y"), "12");
    EXPECT_TRUE(yorv_test::Reports().empty());
    EXPECT_THROW(M.RunCommand("engine_DoString('engine_Throws()')"), EShutdownRequested);
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(yorv_test::Reports()[0].Message, "engine_DoString fault");
}

TEST_F(GameSystemTest, TickCountIncreases)
{
    M.RunCommand("t1 = engine_GetTickCount(); for i = 1, 1000 do end; t2 = engine_GetTickCount()");
    // Asks for a strict increase, so a count too coarse to move during an empty loop of 1000 turns
    // would fail.
    EXPECT_TRUE(LuaEvalBool("type(t1) == 'number' and t1 > 0 and t2 > t1"));
}

TEST_F(GameSystemTest, PrintFunctions)
{
    // Setting done last proves that none of the calls before it broke off the command, including
    // the one without arguments.
    M.RunCommand("engine_Print('a', 1); engine_PrintC('b'); engine_PrintPhysis(); engine_PrintLog('l'); "
                 "engine_PrintFastLog('f'); done = 1");
    EXPECT_EQ(LuaEvalStr("done"), "1");
    EXPECT_TRUE(yorv_test::Reports().empty());
    // Unlike the other print functions this one refuses to run, with a report that halts.
    EXPECT_THROW(M.RunCommand("engine_PrintPredicates()"), EShutdownRequested);
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(yorv_test::Reports()[0].Message, "function engine_PrintPredicates not supported");
    EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
}

}  // namespace
