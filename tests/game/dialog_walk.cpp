// Walking a dialog through engine_GetDialog: speakers, conditions, actions,
// texts, answers, replies and jumps, with the exact texts scripts get.
#include "dialog_fixture.h"

using namespace dialog_test;
using yorv_test::Reported;
using yorv_test::Reports;

namespace {

// Load says the first cue and runs its scripts. Get("0") then reads the current state without
// choosing, and Get("1") takes the first answer and gives the state after it, or an empty text
// when the answer leads nowhere.
class DialogWalk : public DialogTest {};

TEST_F(DialogWalk, ScriptFunctionsAreRegistered)
{
    for (const char* name : {"engine_LoadDialog", "engine_GetDialog"}) {
        EXPECT_EQ(LuaEvalStr(std::string("type(") + name + ")"), "function") << name;
        bool filled = false;
        for (const TEngineFunctionEntry& row : EngineFunctionTable())
            if (std::string(row.Name) == name) filled = row.Func != nullptr;
        EXPECT_TRUE(filled) << name;
    }
}

TEST_F(DialogWalk, GetDialogArguments)
{
    WriteDialog("d.txt", "pilot", {"<LEVEL AUTH=\"pilot\">", "<CUE>hi", "</LEVEL>"});
    M.RunCommand("engine_LoadDialog('d.txt', 'navy', 'pilot')");
    ASSERT_TRUE(Reports().empty());
    // Zero may come as text, and a number below zero reads the current state just as 0 does. The
    // text "-1" is refused all the same, and the script then gets no result.
    EXPECT_EQ(Get("'0'"), Text("pilot", "hi", {End()}));
    EXPECT_EQ(Get("-3"), Text("pilot", "hi", {End()}));
    for (const char* bad : {"abc", "-1", "", "1.5"}) {
        Reports().clear();
        EXPECT_EQ(Get(LuaQuote(bad)), "nil") << bad;
        ASSERT_EQ(Reports().size(), 1u) << bad;
        EXPECT_EQ(Reports()[0].Message, std::string("engine_GetDialog fault - wrong param: ") + bad);
        EXPECT_EQ(Reports()[0].Flags, "m");
    }
}

TEST_F(DialogWalk, LoadDialogArguments)
{
    WriteDialog("d.txt", "pilot", {"<LEVEL AUTH=\"pilot\">", "<CUE>hi", "</LEVEL>"});
    Write("bad.txt", {"<HEAD>", "<LEVEL>"});
    M.RunCommand("engine_LoadDialog('d.txt', 'navy')");
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].Message, "engine_LoadDialog fault - low params");
    EXPECT_EQ(Reports()[0].Flags, "m");
    EXPECT_EQ(Get("0"), Text("", "", {}));
    Reports().clear();
    M.RunCommand("engine_LoadDialog('bad.txt', 'navy', 'pilot')");
    EXPECT_TRUE(Reported("Файл не содержит тег <DIALOG>"));
    // A failed load leaves two reports: first the reader's reason, then the code from the script
    // function.
    EXPECT_EQ(Reports().back().Message, "engine_LoadDialog fault - error code: 253");
    EXPECT_EQ(Reports().back().Flags, "m");
}

TEST_F(DialogWalk, VariablePartsComeFromDialogVar)
{
    // The name between '[' and a later ']' is replaced by DialogVar's answer, so "a]b[c" has
    // nothing to replace. The last row's name holds a quote and a backslash, which must reach Lua
    // unchanged; the end of asked shows that they do.
    struct TCase {
        const char* Cue;
        const char* Shown;
    } cases[] = {
        {"Hello, [callsign]!", "Hello, Falcon!"},
        {"a]b[c", "a]b[c"},
        {"[callsign] and [callsign]", "Falcon and Falcon"},
        {"[unknown]x", "x"},
        {"[a\"b\\]", ""},
    };
    for (const TCase& c : cases) {
        WriteDialog("d.txt", "pilot", {"<LEVEL AUTH=\"pilot\">", std::string("<CUE>") + c.Cue, "</LEVEL>"});
        ASSERT_EQ(Load("d.txt"), 0);
        EXPECT_EQ(D.Data().Cue, c.Shown) << c.Cue;
    }
    EXPECT_EQ(LuaEvalStr("asked[#asked]"), "a\"b\\");
    EXPECT_TRUE(Reports().empty());
}

TEST_F(DialogWalk, ReplacementAnsweringBracketsStops)
{
    // DialogVar answers "[loop]" for "loop", and replaced text is scanned again, so the brackets
    // come back after each step. The limit of 256 ends this and leaves the text as it then stands.
    WriteDialog("d.txt", "pilot", {"<LEVEL AUTH=\"pilot\">", "<CUE>x[loop]y", "</LEVEL>"});
    ASSERT_EQ(Load("d.txt"), 0);
    EXPECT_EQ(D.Data().Cue, "x[loop]y");
    EXPECT_EQ(LuaEvalStr("#asked"), "256");
    EXPECT_TRUE(Reported("[name] replacement stopped after 256 in: x[loop]y"));
}

TEST_F(DialogWalk, RandomTexts)
{
    // A first line RANDOM makes the lines after it the choices for the cue's text. With no line
    // after it the text is empty, while a file without that mark, or a missing one, leaves the cue
    // its own text.
    Write("none.txt", {"RANDOM"});
    Write("one.txt", {"RANDOM", "only line"});
    Write("plain.txt", {"first line", "other"});
    struct TCase {
        const char* File;
        const char* Shown;
    } cases[] = {{"none.txt", ""}, {"one.txt", "only line"}, {"plain.txt", "own"}, {"missing.txt", "own"}};
    for (const TCase& c : cases) {
        WriteDialog("d.txt", "pilot",
                    {"<LEVEL AUTH=\"pilot\">", std::string("<CUE DEFAULT=\"") + c.File + "\">own", "</LEVEL>"});
        ASSERT_EQ(Load("d.txt"), 0);
        EXPECT_EQ(D.Data().Cue, c.Shown) << c.File;
    }
}

TEST_F(DialogWalk, RandomTextIsChosenOnce)
{
    Write("r.txt", {"RANDOM", "line [callsign]"});
    WriteDialog("d.txt", "pilot",
                {"<LEVEL LABEL=\"start\" AUTH=\"pilot\">", "<CUE DEFAULT=\"r.txt\" JUMP=\"start\">own", "</LEVEL>"});
    ASSERT_EQ(Load("d.txt"), 0);
    EXPECT_EQ(Get("0"), Text("pilot", "line Falcon", {Next()}));
    // The jump returns to the same cue after its file has changed. The old line must still show,
    // because the choice made during Load is kept with the cue.
    Write("r.txt", {"RANDOM", "another"});
    EXPECT_EQ(Get("1"), Text("pilot", "line Falcon", {Next()}));
}

TEST_F(DialogWalk, RandomFileOfManyLines)
{
    std::vector<std::string> lines{"RANDOM"};
    // Of the 120 lines, 0 to 119, the first 100 can be chosen. The choice is random, so the test
    // checks that the number is below 100 and relies on the report to prove the cut.
    for (int i = 0; i < 120; ++i) lines.push_back("line " + std::to_string(i));
    Write("r.txt", lines);
    WriteDialog("d.txt", "pilot", {"<LEVEL AUTH=\"pilot\">", "<CUE DEFAULT=\"r.txt\">own", "</LEVEL>"});
    ASSERT_EQ(Load("d.txt"), 0);
    const std::string cue = D.Data().Cue;
    ASSERT_EQ(cue.rfind("line ", 0), 0u) << cue;
    EXPECT_LT(std::stoi(cue.substr(5)), 100);
    EXPECT_TRUE(Reported("holds more than 100 lines; the rest are skipped"));
}

// The inner level has no AUTH, so its cues are the player's answers to "Question". The first of
// them takes its text or a whole list of answers from "answers.txt", which the test must write
// before loading.
const std::vector<std::string> QuestionDialog = {
    "<LEVEL AUTH=\"pilot\">",
    "<CUE>Question",
    "<LEVEL>",
    "<CUE DEFAULT=\"answers.txt\">unused",
    "<CUE>Bye",
    "</LEVEL>",
    "</LEVEL>",
    "<ANSWERS AUTH=\"pilot\">",
    "<CUE AT=\"t1\">Glad to hear",
    "</ANSWERS>",
};

TEST_F(DialogWalk, AnswersFileKeepsAnswersWhoseConditionHolds)
{
    // The word "normal" in the first line makes this a list of answers, which takes the place of
    // the cue that names the file, ahead of "Bye". While flag is nil, "flag == 1" is false and
    // "Maybe" is left out. A line with a script but no cue is skipped with a report.
    Write("answers.txt", {"normal answers", "<CUE TYPE=\"t1\">Yes<SCRIPT TYPE=\"CONDITION\">TRUE</SCRIPT>",
                          "<CUE>No<SCRIPT TYPE=\"CONDITION\">FALSE</SCRIPT>",
                          "<CUE>Maybe<SCRIPT TYPE=\"CONDITION\">flag == 1</SCRIPT>", "no tags here", "",
                          "<SCRIPT TYPE=\"CONDITION\">TRUE</SCRIPT>"});
    WriteDialog("d.txt", "pilot", QuestionDialog);
    ASSERT_EQ(Load("d.txt"), 0);
    EXPECT_EQ(Get("0"), Text("pilot", "Question", {"Yes", "Bye"}));
    EXPECT_TRUE(Reported("answers file line without CUE or SCRIPT skipped: no tags here"));
    EXPECT_TRUE(Reported("answers file line without CUE or SCRIPT skipped: <SCRIPT"));
    M.RunCommand("flag = 1");
    ASSERT_EQ(Load("d.txt"), 0);
    EXPECT_EQ(Get("0"), Text("pilot", "Question", {"Yes", "Maybe", "Bye"}));
    // An answer from a file has no element: its type takes it to the reply.
    EXPECT_EQ(Get("1"), Text("pilot", "Glad to hear", {End()}));
    // A file answer without a type goes nowhere.
    ASSERT_EQ(Load("d.txt"), 0);
    EXPECT_EQ(Get("2"), "");
}

TEST_F(DialogWalk, FileWithoutNormalIsNoAnswersFile)
{
    // The first line decides how a file is used: with RANDOM, the answer cue gets one chosen text
    // and stays a single answer.
    Write("answers.txt", {"RANDOM", "picked"});
    WriteDialog("d.txt", "pilot", QuestionDialog);
    ASSERT_EQ(Load("d.txt"), 0);
    EXPECT_EQ(Get("0"), Text("pilot", "Question", {"picked", "Bye"}));
}

TEST_F(DialogWalk, SpeakFallsBackToTheLevelsLastCue)
{
    // Both conditions are false, yet a level that was entered must say something, so its last cue
    // speaks in spite of its condition.
    WriteDialog("d.txt", "pilot",
                {"<LEVEL AUTH=\"pilot\">", "<CUE>first", "<SCRIPT TYPE=\"CONDITION\">FALSE</SCRIPT>", "<CUE>second",
                 "<SCRIPT TYPE=\"CONDITION\">FALSE</SCRIPT>", "</LEVEL>"});
    ASSERT_EQ(Load("d.txt"), 0);
    EXPECT_EQ(Get("0"), Text("pilot", "second", {End()}));
}

TEST_F(DialogWalk, FirstAvailableLevelAndCueSpeak)
{
    // The condition of "skipped" is tested before "spoken" runs its action, so said is still nil
    // and the test fails. Both counters stay at 1 after Get("0"), which shows that reading the
    // state does not run the scripts again.
    WriteDialog("d.txt", "pilot, boss=navy.boss",
                {"<LEVEL AUTH=\"pilot\">", "<SCRIPT TYPE=\"CONDITION\">FALSE</SCRIPT>", "<CUE>not me", "</LEVEL>",
                 "<LEVEL AUTH=\"boss\">", "<SCRIPT>entered = (entered or 0) + 1</SCRIPT>", "<CUE>skipped",
                 "<SCRIPT TYPE=\"CONDITION\">said == 1</SCRIPT>", "<CUE>spoken",
                 "<SCRIPT TYPE=\"ACTION\">said = (said or 0) + 1</SCRIPT>", "</LEVEL>"});
    ASSERT_EQ(Load("d.txt"), 0);
    EXPECT_EQ(Get("0"), Text("boss", "spoken", {End()}));
    EXPECT_EQ(LuaEvalStr("entered"), "1");
    EXPECT_EQ(LuaEvalStr("said"), "1");
}

TEST_F(DialogWalk, ContinueAfterAJump)
{
    WriteDialog("d.txt", "pilot, boss=navy.boss",
                {"<LEVEL AUTH=\"pilot\">", "<CUE JUMP=\"second\">Go", "</LEVEL>", "<LEVEL LABEL=\"second\" AUTH=\"boss\">",
                 "<CUE>Boss here", "</LEVEL>"});
    ASSERT_EQ(Load("d.txt"), 0);
    EXPECT_EQ(Get("0"), Text("pilot", "Go", {Next()}));
    EXPECT_EQ(Get("1"), Text("boss", "Boss here", {End()}));
    // The end answer of a cue without a type goes nowhere.
    EXPECT_EQ(Get("1"), "");
}

TEST_F(DialogWalk, JumpsToPlayerLevelsAndCues)
{
    // A jump to a level without AUTH offers that level's cues as answers, in place of the single
    // continue answer. A jump to a cue's label starts at that cue, so "early" is passed over, and
    // the speaker comes from the level around it.
    WriteDialog("d.txt", "pilot, boss=navy.boss",
                {"<LEVEL AUTH=\"pilot\">", "<CUE JUMP=\"choices\">Pick", "</LEVEL>", "<LEVEL LABEL=\"choices\">",
                 "<CUE JUMP=\"late\">To the boss", "<CUE>Stay", "</LEVEL>", "<LEVEL AUTH=\"boss\">",
                 "<CUE>early", "<CUE LABEL=\"late\">late", "</LEVEL>"});
    ASSERT_EQ(Load("d.txt"), 0);
    EXPECT_EQ(Get("0"), Text("pilot", "Pick", {"To the boss", "Stay"}));
    EXPECT_EQ(Get("1"), Text("boss", "late", {End()}));
}

TEST_F(DialogWalk, TypedCueIsRepliedEvenWithAJump)
{
    // The type wins over the jump: answer 1 looks for a reply and "second" is not entered. The
    // ANSWERS section must belong to the current speaker and the cue's AT must equal the type, so
    // the boss's section and "other" are passed over.
    WriteDialog("d.txt", "pilot, boss=navy.boss",
                {"<LEVEL AUTH=\"pilot\">", "<CUE TYPE=\"ask\" JUMP=\"second\">Go", "</LEVEL>",
                 "<LEVEL LABEL=\"second\" AUTH=\"boss\">", "<CUE>Boss here", "</LEVEL>", "<ANSWERS AUTH=\"boss\">",
                 "<CUE AT=\"ask\">wrong speaker", "</ANSWERS>", "<ANSWERS AUTH=\"pilot\">", "<CUE AT=\"other\">no",
                 "<CUE AT=\"ask\" TYPE=\"again\">reply", "</ANSWERS>"});
    ASSERT_EQ(Load("d.txt"), 0);
    EXPECT_EQ(Get("0"), Text("pilot", "Go", {Next()}));
    EXPECT_EQ(Get("1"), Text("pilot", "reply", {End()}));
    // A reply with no cue for its type leaves no answers, and moved on.
    EXPECT_EQ(Get("1"), Text("pilot", "reply", {}));
}

TEST_F(DialogWalk, ChildLevelsOfACue)
{
    // A child level with an AUTH is spoken by that character after a continue answer; without one,
    // its cues would be the player's answers.
    WriteDialog("d.txt", "pilot, boss=navy.boss",
                {"<LEVEL AUTH=\"pilot\">", "<CUE>Listen", "<LEVEL AUTH=\"boss\">", "<CUE>Boss speaks", "</LEVEL>",
                 "</LEVEL>"});
    ASSERT_EQ(Load("d.txt"), 0);
    EXPECT_EQ(Get("0"), Text("pilot", "Listen", {Next()}));
    EXPECT_EQ(Get("1"), Text("boss", "Boss speaks", {End()}));
}

TEST_F(DialogWalk, AnswerIndexOutsideTheAnswers)
{
    WriteDialog("d.txt", "pilot", {"<LEVEL AUTH=\"pilot\">", "<CUE>hi", "</LEVEL>"});
    ASSERT_EQ(Load("d.txt"), 0);
    // One answer is offered, so 2 and 21 are within the limit of 21 answers but unused, and 22 is
    // past it. Refusing them leaves the current cue in place. A negative index is tried on
    // ChooseAnswer directly, since engine_GetDialog takes it as a read.
    for (const char* n : {"2", "21", "22", "100000"}) EXPECT_EQ(Get(n), "") << n;
    EXPECT_EQ(Get("0"), Text("pilot", "hi", {End()}));
    EXPECT_FALSE(D.ChooseAnswer(-1));
}

TEST_F(DialogWalk, BrokenConditionIsFalse)
{
    struct TCase {
        const char* Code;
        bool Logged;
    } cases[] = {{"((", true}, {"nosuch.field", true}, {"nil", false}, {"1 == 2", false}, {"\"\"", false}};
    // Code that does not compile or fails while running is reported and counts as false; a plain
    // nil or false closes the branch without a report.
    for (const TCase& c : cases) {
        Reports().clear();
        WriteDialog("d.txt", "pilot",
                    {"<LEVEL AUTH=\"pilot\">", "<CUE>guarded", std::string("<SCRIPT TYPE=\"CONDITION\">") + c.Code,
                     "<CUE>open", "</LEVEL>"});
        ASSERT_EQ(Load("d.txt"), 0);
        // An empty text is true in Lua: that one opens its branch.
        EXPECT_EQ(D.Data().Cue, std::string(c.Code) == "\"\"" ? "guarded" : "open") << c.Code;
        EXPECT_EQ(Reported("failed, taken as false"), c.Logged) << c.Code;
    }
}

TEST_F(DialogWalk, ScriptsFromTheLibraryAndFromFiles)
{
    // The code named by SRC runs ahead of the script's own text: 0 + 1 = 1, times 10 = 10, then +
    // 1 = 11. The reverse order would give 20. LIBRARY stands after the level that uses it, so
    // scripts can run only once the whole file is read.
    Write("code.lua", {"fromfile = (fromfile or 0) + 1", "fromfile = fromfile * 10"});
    WriteDialog("d.txt", "pilot",
                {"<LEVEL AUTH=\"pilot\">", "<CUE>guarded", "<SCRIPT TYPE=\"CONDITION\" SRC=\"cond\">f()</SCRIPT>",
                 "<CUE>said", "<SCRIPT SRC=\"code.lua\">fromfile = fromfile + 1</SCRIPT>",
                 "<SCRIPT SRC=\"lib\">own = libvalue</SCRIPT>", "<SCRIPT SRC=\"../d.txt\">x = 1</SCRIPT>", "</LEVEL>",
                 "<LIBRARY>", "<SCRIPT LABEL=\"lib\">libvalue = 'from library'</SCRIPT>",
                 "<SCRIPT LABEL=\"cond\">0 ==</SCRIPT>"});
    M.RunCommand("function f() return 1 end");
    ASSERT_EQ(Load("d.txt"), 0);
    // "a=0 ==\rf()" compares 0 with 1.
    EXPECT_EQ(D.Data().Cue, "said");
    EXPECT_EQ(LuaEvalStr("fromfile"), "11");
    EXPECT_EQ(LuaEvalStr("own"), "from library");
    EXPECT_TRUE(Reported("file name leaves the dialog folder, read as missing: ../d.txt"));
}

TEST_F(DialogWalk, MissingJumpLabelWhenSaid)
{
    WriteDialog("d.txt", "pilot", {"<LEVEL AUTH=\"pilot\">", "<CUE JUMP=\"nowhere\">Go", "</LEVEL>"});
    // The label is looked up as soon as the cue is said, which happens inside Load, so the fault
    // comes before an answer is chosen. The message names the script by its HEAD name, not by its
    // file.
    EXPECT_THROW(Load("d.txt"), EShutdownRequested);
    EXPECT_EQ(Reports().back().Message,
              "TGameDialog.JumpToNextDialog fault - label not found: \"nowhere\". Check script test");
    EXPECT_EQ(Reports().back().Flags, "mhl");
}

TEST_F(DialogWalk, GoodLoadBadLoadThenAnAnswer)
{
    WriteDialog("good.txt", "pilot",
                {"<LEVEL AUTH=\"pilot\">", "<CUE>Question", "<LEVEL>", "<CUE>Answer", "</LEVEL>", "</LEVEL>"});
    Write("bad.txt", {"<HEAD>"});
    M.RunCommand("engine_LoadDialog('good.txt', 'navy', 'pilot')");
    EXPECT_EQ(Get("0"), Text("pilot", "Question", {"Answer"}));
    M.RunCommand("engine_LoadDialog('bad.txt', 'navy', 'pilot')");
    // Answer 1 belonged to the dialog that the failed load has dropped, so choosing it must not
    // reach into the old tree.
    EXPECT_EQ(Get("1"), "");
    EXPECT_EQ(Get("0"), Text("", "", {}));
}

TEST_F(DialogWalk, ScriptLoadingAnotherDialogHandsOver)
{
    // The cue's script loads b.txt while Load("a.txt") is still at work. When the script returns,
    // the outer load must leave the new dialog alone and not put "switching" over it.
    WriteDialog("b.txt", "boss=navy.boss", {"<LEVEL AUTH=\"boss\">", "<CUE>from b", "</LEVEL>"});
    WriteDialog("a.txt", "pilot",
                {"<LEVEL AUTH=\"pilot\">", "<CUE>switching", "<SCRIPT>engine_LoadDialog('b.txt', 'navy', 'pilot')",
                 "</LEVEL>"});
    ASSERT_EQ(Load("a.txt"), 0);
    EXPECT_EQ(Get("0"), Text("boss", "from b", {End()}));
    // The same change of dialog, started by a chosen answer. Offering "switch" does not run its
    // script; Get("1") does, and returns the text of the new dialog.
    WriteDialog("c.txt", "pilot",
                {"<LEVEL AUTH=\"pilot\">", "<CUE>Question", "<LEVEL>", "<CUE>switch", "<SCRIPT>engine_LoadDialog('b.txt', 'navy', 'pilot')",
                 "<CUE>Answer", "</LEVEL>", "</LEVEL>"});
    ASSERT_EQ(Load("c.txt"), 0);
    EXPECT_EQ(Get("0"), Text("pilot", "Question", {"switch", "Answer"}));
    EXPECT_EQ(Get("1"), Text("boss", "from b", {End()}));
    EXPECT_TRUE(Reports().empty());
}

TEST_F(DialogWalk, ScriptsCallingThePlayerForEverAreStopped)
{
    // Saying the cue loads the file again, which says the cue again. The outer Load counts as the
    // first of 16 nested calls, so depth reaches 16 and the next call is refused with code 252.
    // The outer Load still returns 0.
    WriteDialog("self.txt", "pilot",
                {"<LEVEL AUTH=\"pilot\">", "<CUE>again", "<SCRIPT>depth = (depth or 0) + 1 engine_LoadDialog('self.txt', 'navy', 'pilot')",
                 "</LEVEL>"});
    EXPECT_EQ(Load("self.txt"), 0);
    EXPECT_EQ(LuaEvalStr("depth"), "16");
    EXPECT_TRUE(Reported("nest dialog calls more than 16 deep; the call is refused"));
    EXPECT_EQ(Reports().back().Message, "engine_LoadDialog fault - error code: 252");
    // While the answer's script runs, "Question" is still the current cue, so engine_GetDialog(1)
    // chooses the same answer again. The same limit of 16 stops it, counting the Get("1") below as
    // the first call.
    WriteDialog("ask.txt", "pilot",
                {"<LEVEL AUTH=\"pilot\">", "<CUE>Question", "<LEVEL>", "<CUE>again",
                 "<SCRIPT>asks = (asks or 0) + 1 engine_GetDialog(1)", "</LEVEL>", "</LEVEL>"});
    Reports().clear();
    ASSERT_EQ(Load("ask.txt"), 0);
    // The answer leads nowhere, at every depth.
    EXPECT_EQ(Get("1"), "");
    EXPECT_EQ(LuaEvalStr("asks"), "16");
}

}  // namespace
