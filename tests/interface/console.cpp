// The console: messages and the 10,000-line rule, console lines (commands,
// listing, reading and setting variables), console files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "UiTestKit.h"
#include "core/VarManager.h"

namespace {

using ui_test::AddedLines;
using V = std::vector<std::string>;

// The fixture drives the shared Console and checks two sides of it: the lines it stores and the
// calls it makes to Lua, which the kit records as text such as "AddLine:last". The variables that
// tests change are saved in SetUp and put back in TearDown, since the variable lists outlive a
// test.
class ConsoleTest : public ui_test::TUiTest {
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        // Stands in for real wrapping: a text becomes one line whatever the width, and an empty
        // text becomes none, so the expected lines match the messages one to one.
        Console.SetLineWrapper([](const std::string& text, int32_t) { return text.empty() ? V{} : V{text}; });
        SavedFps = ieVars.Get("fps");
        SavedFov = spVars.Get("cam.fov");
        SavedCaption = iniVars.Get("win.caption");
        spVars.GetVector("cam.from", SavedFrom);
    }
    void TearDown() override
    {
        ieVars.Put("fps", SavedFps);
        spVars.Put("cam.fov", SavedFov);
        iniVars.Put("win.caption", SavedCaption);
        spVars.PutVector("cam.from", SavedFrom);
        TUiTest::TearDown();
    }
    // The console lines one console line adds.
    V Run(const std::string& line)
    {
        // Drops earlier calls, so the result holds just what this line added.
        ClearCalls();
        Console.Execute(line);
        return AddedLines(Calls());
    }
    static void WriteFile(const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // Binary mode keeps the line ends as given; the file test depends on its mix of "\r\n",
        // "\n" and "\r".
        std::ofstream(path, std::ios::binary) << text;
    }

    TVariant SavedFps, SavedFov, SavedCaption;
    TVarVector SavedFrom;
};

TEST_F(ConsoleTest, MessagesAreDroppedUntilThereIsALineWrapper)
{
    // Without a wrapper a message is neither stored nor sent to Lua, and it is not kept for later:
    // after "kept" the count is 1, not 2.
    Console.SetLineWrapper(nullptr);
    Console.AddMessage("lost");
    EXPECT_EQ(Console.LineCount(), 0);
    EXPECT_TRUE(Calls().empty());
    Console.SetLineWrapper([](const std::string& t, int32_t) { return V{t}; });
    Console.AddMessage("kept");
    EXPECT_EQ(Console.LineCount(), 1);
    // Lines are counted from 1.
    EXPECT_EQ(Console.Line(1), "kept");
}

TEST_F(ConsoleTest, EveryWrappedLineGoesToLuaAsData)
{
    int32_t widthSeen = 0;
    // Cuts the text after three characters, so one message makes two lines and both must arrive in
    // order.
    Console.SetLineWrapper([&](const std::string& t, int32_t width) {
        widthSeen = width;
        return V{t.substr(0, 3), t.substr(3)};
    });
    // Pasted into Lua source, the quote would close the string, the rest would run as code and the
    // final backslash would escape whatever followed. The text must arrive unchanged instead.
    const std::string hostile = "ab\") os.exit(3) --\\";
    Console.AddMessage(hostile);
    EXPECT_EQ(widthSeen, 983);
    EXPECT_EQ(AddedLines(Calls()), (V{"ab\"", ") os.exit(3) --\\"}));
    EXPECT_EQ(Console.LineCount(), 2);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(ConsoleTest, TheLine10001EmptiesBothSidesAndBecomesTheFirst)
{
    // Fills the console exactly to its limit, which does not empty it yet.
    for (int i = 0; i < TConsole::MaxLines; ++i) Console.AddMessage("x");
    EXPECT_EQ(Console.LineCount(), 10000);
    ClearCalls();
    Console.AddMessage("last");
    EXPECT_EQ(Console.LineCount(), 1);
    EXPECT_EQ(Console.Line(1), "last");
    // The order matters: a Clear after AddLine would wipe the new line from the Lua side while the
    // console still counted it.
    EXPECT_EQ(Calls(), (V{"Clear", "AddLine:last"}));
}

TEST_F(ConsoleTest, ClearEmptiesAndTellsLua)
{
    Console.AddMessage("a");
    ClearCalls();
    Console.Execute("clear");
    EXPECT_EQ(Console.LineCount(), 0);
    // The command is not echoed, so Lua gets the Clear and no AddLine.
    EXPECT_EQ(Calls(), V{"Clear"});
}

TEST_F(ConsoleTest, DebugAndLuaCommands)
{
    // The debug commands are not echoed; an argument other than on or off is shown as a line. The
    // result of a lua command goes to the log, not to the console. Spaces around a command are
    // ignored, and a blank line does nothing.
    const struct {
        const char* Line;
        V Calls;
    } cases[] = {
        {"debug on", {"SetVisible:true"}},
        {"debug off", {"SetVisible:false"}},
        {"debug maybe", {"AddLine:maybe"}},
        {"lua 1 + 2", {"log:3"}},
        {"  lua 'a' .. 'b'  ", {"log:ab"}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto& c : cases) {
        ClearCalls();
        Console.Execute(c.Line);
        EXPECT_EQ(Calls(), c.Calls) << c.Line;
    }
}

TEST_F(ConsoleTest, QuitAndExitShutDownWithStatusZero)
{
    for (const char* line : {"quit", "exit", " exit now"}) {
        // A value that the command would not set, so the 0 below must come from this run of the
        // loop.
        ExitCode = -1;
        EXPECT_THROW(Console.Execute(line), EShutdownRequested) << line;
        EXPECT_EQ(ExitCode, 0) << line;
    }
}

TEST_F(ConsoleTest, ClearlogEmptiesTheLogFiles)
{
    const std::string saved = LogDir;
    // LogDir is global, so it points at a temporary folder for the test and is set back at the
    // end.
    LogDir = yorv_test::MakeTempDir();
    WriteFile(LogDir + "/log.txt", "old text");
    EXPECT_EQ(Run("clearlog"), V{"Logfile cleared..."});
    EXPECT_EQ(std::filesystem::file_size(LogDir + "/log.txt"), 0u);
    // This file was not written above, so clearing also creates a log file that is absent.
    EXPECT_TRUE(std::filesystem::exists(LogDir + "/errlog.txt"));
    LogDir = saved;
}

TEST_F(ConsoleTest, ReadsAndSetsVariables)
{
    // Storing an int32_t makes fps an integer, and that type decides how the rows below convert
    // their numbers.
    ieVars.Put("fps", int32_t{0});
    // The rows run in order and build on each other: a reading row checks the setting before it. A
    // setting is echoed first, then followed by an error if the value does not fit, and the old
    // value stays: fps remains 2 after 99999999999, which exceeds the int32_t maximum of
    // 2147483647. A leading $ means hexadecimal, so $10 reads back as 16.
    const struct {
        const char* Line;
        V Lines;
    } cases[] = {
        {"fps", {"fps=0"}},
        {"fps = 1", {"fps = 1"}},
        {"fps", {"fps=1"}},
        {"fps=$10", {"fps=$10"}},
        {"fps", {"fps=16"}},
        {"fps = 2.5", {"fps = 2.5"}},  // an integer takes the number rounded, halves to even
        {"fps", {"fps=2"}},
        {"fps = abc", {"fps = abc", "ERROR: Ivalid numeric input"}},
        {"fps = 99999999999", {"fps = 99999999999", "ERROR: Variant type overflow"}},
        {"fps", {"fps=2"}},
        {"cam.fov = 1.5", {"cam.fov = 1.5"}},
        {"cam.fov", {"cam.fov=1.5"}},
        {"cam.fov = 1e300", {"cam.fov = 1e300", "ERROR: Variant type overflow"}},
        {"win.caption = My \"own\" game", {"win.caption = My \"own\" game"}},
        {"win.caption", {"win.caption=My \"own\" game"}},
        {"nosuch = 1", {"unknown variable name: nosuch"}},
        {"nosuch", {"unknown variable name: nosuch"}},
        {"cam.Up", {"cam.Up=v(0.0 0.0 1.0)"}},
        {"cam.from = v(1 2.5 -3)", {"cam.from = v(1 2.5 -3)"}},
        {"cam.from", {"cam.from=v(1.0 2.5 -3.0)"}},
        {"cam.from = v(1 x 3)", {"cam.from = v(1 x 3)", "ERROR: Ivalid numeric input"}},
        {"cam.from", {"cam.from=v(1.0 2.5 -3.0)"}},
        {"cam.from = 5", {"ERROR: cam.from = 5"}},
        // The first character alone marks a comment, and only in files.
        {"; note", {"unknown variable name: ;"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(c.Line), c.Lines) << c.Line;
    EXPECT_EQ(std::get<std::string>(iniVars.Get("win.caption")), "My \"own\" game");
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(ConsoleTest, AVectorForAPlainVariableEndsTheProgram)
{
    // A vector is stored as separate .x, .y and .z variables, so the write looks for fps.x. Unlike
    // an unknown name, which is answered with a console line, this ends the program.
    EXPECT_THROW(Console.Execute("fps = v(1 2 3)"), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("Variable not found: fps.x"));
}

TEST_F(ConsoleTest, ListsVariablesByPattern)
{
    // The first line repeats the pattern, and the matches follow with two spaces in front. A
    // vector is listed by its three components, not as v(...).
    EXPECT_EQ(Run("cam.Up*"), (V{"cam.Up* ...", "  cam.Up.x=0", "  cam.Up.y=0", "  cam.Up.z=1"}));
    // Case-sensitive, and over every list in order.
    const V cam = Run("cam*");
    ASSERT_FALSE(cam.empty());
    EXPECT_EQ(cam.front(), "cam* ...");
    EXPECT_NE(std::find(cam.begin(), cam.end(), "  i_camera=0"), cam.end());
    EXPECT_EQ(Run("CAM.UP*"), V{"CAM.UP* ..."});
    // Everything: each variable once, indented.
    const V all = Run("*");
    size_t declared = 0;
    for (const TVarList* l : VarLists) declared += l->Names().size();
    // One more than the declared names, for the heading line.
    EXPECT_EQ(all.size(), declared + 1);
    EXPECT_EQ(all.front(), "* ...");
    // rfind with position 0 tests whether the line starts with the two spaces.
    for (size_t i = 1; i < all.size(); ++i) EXPECT_EQ(all[i].rfind("  ", 0), 0u) << all[i];
}

TEST_F(ConsoleTest, TickRefreshesTheScrollEveryOneAndAHalfSeconds)
{
    // Tick adds up elapsed milliseconds: 1000 + 499 = 1499 does nothing, and 1 more reaches 1500.
    Console.Tick(1000);
    EXPECT_TRUE(Calls().empty());
    Console.Tick(499);
    EXPECT_TRUE(Calls().empty());
    Console.Tick(1);
    EXPECT_EQ(Calls(), (V{"MoveDown", "MoveUp", "MoveEnd", "MoveHome"}));
    ClearCalls();
    // The count started again at the refresh; had it not, these 1400 ms would have passed the next
    // mark.
    Console.Tick(1400);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ConsoleTest, RunsFilesLineByLine)
{
    const std::string dir = yorv_test::MakeTempDir();
    ieVars.Put("fps", int32_t{0});
    // The line ends are mixed and the last line has none, so the reader must accept all three
    // kinds and an unfinished last line.
    WriteFile(dir + "/data/scripts/Default.ini",
              "; a comment\r\n"
              "fps = 1\r\n"
              "\r\n"
              " ; not a comment\n"
              "cam.fov = 2\r"
              "debug on");
    ClearCalls();
    // Backslashes and case as the original file system took them.
    Console.ExecuteFileIn(dir, "data\\scripts\\default.ini");
    // The comment and the empty line leave no trace, while the indented semicolon is run as a
    // command and answered as an unknown name.
    EXPECT_EQ(Calls(), (V{"AddLine:fps = 1", "AddLine:unknown variable name: ;", "AddLine:cam.fov = 2",
                          "SetVisible:true"}));
    EXPECT_EQ(std::get<int32_t>(ieVars.Get("fps")), 1);
}

TEST_F(ConsoleTest, AMissingFileIsAConsoleLine)
{
    const std::string dir = yorv_test::MakeTempDir();
    ClearCalls();
    Console.ExecuteFileIn(dir, "local.ini");
    // A missing file is answered with a console line holding the joined path; it raises no report
    // and the program goes on.
    EXPECT_EQ(AddedLines(Calls()), V{"ERROR: Console file not exists: " + dir + "/local.ini"});
    EXPECT_TRUE(yorv_test::Reports().empty());
}

}  // namespace
