// The interface's Lua utilities: folders, field of view, master volume,
// '@'-hex texts, upper case and the time of day, each with its argument
// count check; the texture estimate's own tests are beside this file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "../sound/SoundTestKit.h"
#include "UiTestKit.h"
#include "physics/CA_GameCamera.h"
#include "render/RE_Viewport.h"
#include "sound/SE_Core.h"

namespace {

namespace stdfs = std::filesystem;

// The engine functions under test reach the camera and the sound core through the globals
// GameCamera and SoundCore, so the fixture points both at its own members and a test can null one
// to provoke a fault.
class UtilityTest : public ui_test::TUiTest {
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        // Saved before CreateCamera and put back in TearDown after the camera is freed, so the
        // next test finds the pointer as it was.
        SavedViewportCamera = RE_GameCamera;
        Camera.CreateCamera("generic", 0);
        GameCamera = &Camera;
        // A failed ASSERT in SetUp skips the test body, but TearDown still runs, so it has to cope
        // with a core that never opened.
        ASSERT_EQ(Core.Init(nullptr), 0);
        SoundCore = &Core;
        // A fixture folder of mixed-case names under the test's own folder.
        stdfs::create_directories("list/Delta");
        // The names mix upper and lower case so that the cases can ask for them in another
        // spelling. The folders have to exist first, as inner.txt goes into list/Delta.
        for (const char* f : {"list/beta.txt", "list/Alpha.lua", "list/gamma", "list/Delta/inner.txt"})
            yorv_test::WriteText(f, "x");
    }
    void TearDown() override
    {
        // The global is cleared before the core closes, so nothing can reach a closed core through
        // it.
        SoundCore = nullptr;
        Core.Close();
        GameCamera = nullptr;
        Camera.Camera()->Free();
        RE_GameCamera = SavedViewportCamera;
        TUiTest::TearDown();
    }
    // Runs code that sets the global r; r as text (tables as "table n: a,b").
    std::string Result(const std::string& code)
    {
        // r is cleared first so that a value left by the case before cannot pass for this one's. A
        // table becomes its length and its joined items, such as "table 3: .,..,inner.txt", and an
        // empty one "table 0: " with the space kept. The final tostring lets numbers and booleans
        // be compared as text too.
        M.RunCommand("r = nil\n" + code + R"(
if type(r) == "table" then r = "table " .. #r .. ": " .. table.concat(r, ",") end
r = tostring(r))");
        return Global("r");
    }

    // Declared before Core, so it is constructed first and destroyed last: the loopback kind is in
    // force for the core's whole life.
    snd_test::DeviceKindScope Kind{snd::TDeviceKind::Loopback};
    TSoundCore Core;
    TGameCamera Camera;
    IViewportCamera* SavedViewportCamera = nullptr;
};

// Windows-1251: "Привет" and "ПРИВЕТ".
const char* const CyrillicSmall = R"(\207\240\232\226\229\242)";
// The raw string leaves the decimal escapes for Lua to decode, one byte each. Both texts begin
// with 207 because the first letter is a capital already; the other bytes differ by 32, as 240 and
// 208 do.
const char* const CyrillicCapital = R"(\207\208\200\194\197\210)";

// Each case runs its code, compares r as text and expects no report, then calls the same function
// with one argument too many.
TEST_F(UtilityTest, ResultsAndWrongCounts)
{
    const std::string small = CyrillicSmall, capital = CyrillicCapital;
    // The field of view and the volume are read back as whole numbers, with halves going to the
    // even neighbour: 70.5 gives 70, 71.5 gives 72 and 50.5 gives 50. Folder patterns match
    // without regard to case and take either slash; a pattern that matches nothing gives an empty
    // table, not a fault.
    const struct {
        const char* Function;
        int Count;         // arguments it expects
        std::string Code;  // sets r
        std::string Result;
    } cases[] = {
        {"engine_GetDirContent", 1, R"(r = engine_GetDirContent("list\\*"))",
         "table 6: .,..,Alpha.lua,beta.txt,Delta,gamma"},
        {"engine_GetDirContent", 1, R"(r = engine_GetDirContent("LIST\\*.LUA"))", "table 1: Alpha.lua"},
        {"engine_GetDirContent", 1, R"(r = engine_GetDirContent("list/delta/*.*"))", "table 3: .,..,inner.txt"},
        {"engine_GetDirContent", 1, R"(r = engine_GetDirContent("list\\*.none"))", "table 0: "},
        {"engine_GetDirContent", 1, R"(r = engine_GetDirContent("missing\\*"))", "table 0: "},
        {"engine_GetDirContent", 1, R"(r = engine_GetDirContent("list\\"))", "table 0: "},
        {"engine_CreateDir", 1, R"(r = engine_CreateDir("List\\made"))", "List\\made"},
        {"engine_RemoveDir", 1, R"(r = engine_RemoveDir("list\\MADE"))", "list\\MADE"},
        {"engine_SetFov", 1, "r = engine_SetFov(70.5)", "70.5"},
        {"engine_GetFov", 0, "engine_SetFov(70.5) r = engine_GetFov()", "70"},
        {"engine_GetFov", 0, "engine_SetFov('71.5') r = engine_GetFov()", "72"},
        {"engine_GetFov", 0, "engine_SetFov(64.4) r = engine_GetFov()", "64"},
        {"engine_SetGeneralVolume", 1, "r = engine_SetGeneralVolume(50)", "50"},
        {"engine_GetGeneralVolume", 0, "engine_SetGeneralVolume(50.5) r = engine_GetGeneralVolume()", "50"},
        {"engine_GetGeneralVolume", 0, "engine_SetGeneralVolume(25) r = engine_GetGeneralVolume()", "25"},
        // Below silence is refused: the volume stays.
        {"engine_GetGeneralVolume", 0,
         "engine_SetGeneralVolume(80) engine_SetGeneralVolume(-5) r = engine_GetGeneralVolume()", "80"},
        {"engine_AnsiStr2HexString", 1, "r = engine_AnsiStr2HexString('" + small + "')",
         "@041F04400438043204350442@"},
        {"engine_AnsiStr2HexString", 1, "r = engine_AnsiStr2HexString('')", "@@"},
        {"engine_HexStr2AnsiString", 1,
         "r = engine_HexStr2AnsiString(engine_AnsiStr2HexString('" + small + " ok')) == '" + small + " ok'", "true"},
        {"engine_HexStr2AnsiString", 1, "r = engine_HexStr2AnsiString('A@0042@C')", "ABC"},
        // A unit the code page cannot hold: the system's '?'.
        {"engine_HexStr2AnsiString", 1, "r = engine_HexStr2AnsiString('@4E2D@')", "?"},
        {"engine_UpperCase", 1, "r = engine_UpperCase('@0430@')", "@0410@"},
        {"engine_UpperCase", 1, "r = engine_UpperCase('@00610451@')", "@00410401@"},
        {"engine_UpperCase", 1, "r = engine_UpperCase('" + small + " abc') == '" + capital + " ABC'", "true"},
        {"engine_UpperCase", 1, "r = engine_UpperCase('')", ""},
        {"engine_GetTime", 0, "r = string.find(engine_GetTime(), '^%d%d%d%d%d%d%d%d%d?$') ~= nil", "true"},
    };
    for (const auto& c : cases) {
        // Emptied each round so that the check below sees this case's reports alone.
        yorv_test::Reports().clear();
        EXPECT_EQ(Result(c.Code), c.Result) << c.Code;
        // The streamed part is evaluated only when the check fails, and then the list has a front
        // element to read.
        EXPECT_TRUE(yorv_test::Reports().empty()) << c.Code << ": " << yorv_test::Reports().front().Message;
        // One argument too many.
        std::string call = std::string(c.Function) + "(";
        // The bound is inclusive, which makes Count + 1 arguments: for a Count of 1 the call is
        // f('1', '1'), for 0 it is f('1').
        for (int i = 0; i <= c.Count; ++i) call += i ? ", '1'" : "'1'";
        // The number in the message is the expected count, not the one passed.
        EXPECT_EQ(FailingCall(call + ")"), std::string(c.Function) + ": NumElements<>" + std::to_string(c.Count));
    }
    // One too few for those that take one.
    EXPECT_EQ(FailingCall("engine_UpperCase()"), "engine_UpperCase: NumElements<>1");
}

// Requests that cannot be met are silent, so the checks look at the disk, and the last line
// confirms that nothing was reported.
TEST_F(UtilityTest, FoldersAreMadeAndRemovedOnlyWhenTheyCanBe)
{
    M.RunCommand(R"(engine_CreateDir("list\\made"))");
    EXPECT_TRUE(stdfs::is_directory("list/made"));
    // Already there, or under a missing folder: nothing happens, nothing is said.
    M.RunCommand(R"(engine_CreateDir("LIST\\MADE") engine_CreateDir("nowhere\\deeper"))");
    // Only the last folder of a path is made; a missing parent is not created along the way.
    EXPECT_FALSE(stdfs::exists("nowhere"));
    // A folder holding a file is left with its file.
    M.RunCommand(R"(engine_RemoveDir("list\\delta"))");
    EXPECT_TRUE(stdfs::exists("list/Delta/inner.txt"));
    // The second call finds the folder gone already and is as quiet as the other refusals.
    M.RunCommand(R"(engine_RemoveDir("list\\made") engine_RemoveDir("list\\made"))");
    EXPECT_FALSE(stdfs::exists("list/made"));
    // A file is no folder.
    M.RunCommand(R"(engine_RemoveDir("list\\gamma"))");
    EXPECT_TRUE(stdfs::exists("list/gamma"));
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// The message quotes the bad group and then the whole text. engine_UpperCase decodes its argument
// as well, so its fault carries the decoder's name instead of its own.
TEST_F(UtilityTest, AMalformedHexGroupIsTheDecodersFatalReport)
{
    EXPECT_EQ(FailingCall("engine_HexStr2AnsiString('x@00G1@')"),
              "HexStr2WideString: we try convert \"00G1\" into hex (\"x@00G1@\")");
    EXPECT_EQ(FailingCall("engine_UpperCase('@12G4@')"),
              "HexStr2WideString: we try convert \"12G4\" into hex (\"@12G4@\")");
}

TEST_F(UtilityTest, FaultsNameTheFunction)
{
    GameCamera = nullptr;
    EXPECT_EQ(FailingCall("engine_GetFov()"), "function engine_GetFov");
    EXPECT_EQ(FailingCall("engine_SetFov(60)"), "function engine_SetFov");
    GameCamera = &Camera;
    SoundCore = nullptr;
    EXPECT_EQ(FailingCall("engine_GetGeneralVolume()"), "function engine_GetGeneralVolume");
    EXPECT_EQ(FailingCall("engine_SetGeneralVolume(1e300)"), "function engine_SetGeneralVolume");
    // The core is back in place here, so the faults that follow come from the number and not from
    // the null pointer.
    SoundCore = &Core;
    // Numbers beyond 32 bits after rounding are a fault of the function.
    EXPECT_EQ(FailingCall("engine_SetGeneralVolume(1e300)"), "function engine_SetGeneralVolume");
    // A half goes to the even neighbour, 2147483648, which is one more than a signed 32-bit
    // integer holds. The .25 below goes down to 2147483647 and fits.
    EXPECT_EQ(FailingCall("engine_SetGeneralVolume(2147483647.5)"), "function engine_SetGeneralVolume");
    // The failing calls above have left reports, which would spoil the emptiness check.
    yorv_test::Reports().clear();
    M.RunCommand("engine_SetGeneralVolume(2147483647.25)");  // fits; the device refuses it
    EXPECT_TRUE(yorv_test::Reports().empty());
    // Neither the faults nor the refused value has moved the volume.
    EXPECT_EQ(Core.GetMasterVolume(), 100);
}

// Hours, minutes and seconds take two digits each, but milliseconds take two or three: 5 gives
// "05" and 123 stays "123". The text is therefore 8 or 9 digits long, which is what the
// engine_GetTime pattern above allows.
TEST(TimeOfDay, TheMillisecondsArePaddedToTwoDigitsOnly)
{
    const struct {
        rtl::TTimeOfDay Time;
        const char* Text;
    } cases[] = {
        {{21, 10, 44, 123}, "211044123"}, {{21, 10, 44, 5}, "21104405"}, {{21, 10, 44, 50}, "21104450"},
        {{21, 10, 44, 500}, "211044500"}, {{0, 0, 0, 0}, "00000000"},    {{9, 8, 7, 9}, "09080709"},
    };
    for (const auto& c : cases) EXPECT_EQ(TimeOfDayText(c.Time), c.Text) << c.Text;
    // The real clock gives no fixed value to compare, so only the ranges are checked.
    const rtl::TTimeOfDay now = rtl::LocalTimeOfDay();
    EXPECT_GE(now.Millisecond, 0);
    EXPECT_LT(now.Millisecond, 1000);
    EXPECT_LT(now.Hour, 24);
}

TEST(WideUpperCase, Letters)
{
    // Besides plain letters the pairs cover a capital in another block (00FF to 0178), the final
    // sigma, which shares its capital with the ordinary one, and characters with no case, which
    // come back unchanged (00F7, 4E2D).
    const struct {
        char16_t In, Out;
    } cases[] = {
        {u'a', u'A'},     {u'Z', u'Z'},     {u'1', u'1'},     {0x0430, 0x0410}, {0x044F, 0x042F},
        {0x0451, 0x0401}, {0x045F, 0x040F}, {0x0410, 0x0410}, {0x00E9, 0x00C9}, {0x00F7, 0x00F7},
        {0x00FF, 0x0178}, {0x0101, 0x0100}, {0x013A, 0x0139}, {0x03B1, 0x0391}, {0x03C2, 0x03A3},
        {0x0491, 0x0490}, {0x04C2, 0x04C1}, {0xFF41, 0xFF21}, {0x4E2D, 0x4E2D},
    };
    // Cast to int so that a failure prints code numbers instead of characters.
    for (const auto& c : cases) EXPECT_EQ(int(rtl::WideUpperChar(c.In)), int(c.Out)) << int(c.In);
}

}  // namespace
