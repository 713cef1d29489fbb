// Reading dialog files: the codes and their log lines, the tag reader, the
// characters, the limits a file may break, and names leaving the folder.
#include "dialog_fixture.h"

#include <filesystem>

using namespace dialog_test;
using yorv_test::Reported;
using yorv_test::Reports;

namespace {

// Code 255 means the file was not found, 254 that it does not start with HEAD, 253 that no DIALOG
// follows the HEAD. Log is the exact text of the single report.
struct TCodeCase {
    const char* Name;
    std::vector<std::string> Lines;  // nothing is written when empty
    int Code;
    const char* Log;
};

class DialogLoad : public DialogTest {};

TEST_F(DialogLoad, CodesAndTheirLogLines)
{
    const TCodeCase cases[] = {
        {"missing", {}, 255, "Ошибка загрузки файла диалога. Файл не найден"},
        {"dialog first", {"<DIALOG INCLUDES=\"pilot\">", "<HEAD NAME=\"x\">"}, 254,
         "Ошибка загрузки файла диалога. Файл не содержит тег <HEAD>"},
        {"empty", {""}, 254, "Ошибка загрузки файла диалога. Файл не содержит тег <HEAD>"},
        {"level second", {"<HEAD NAME=\"x\">", "<LEVEL AUTH=\"pilot\">"}, 253,
         "Ошибка загрузки файла диалога. Файл не содержит тег <DIALOG>"},
        {"head only", {"<HEAD NAME=\"x\">"}, 253, "Ошибка загрузки файла диалога. Файл не содержит тег <DIALOG>"},
    };
    for (const TCodeCase& c : cases) {
        Reports().clear();
        // The row without lines asks for "none.txt", so a "d.txt" left by another row cannot
        // answer it. The row with one empty line does write a file and gets 254, not 255.
        if (!c.Lines.empty()) Write("d.txt", c.Lines);
        EXPECT_EQ(Load(c.Lines.empty() ? "none.txt" : "d.txt"), c.Code) << c.Name;
        ASSERT_EQ(Reports().size(), 1u) << c.Name;
        EXPECT_EQ(Reports()[0].Message, c.Log) << c.Name;
        EXPECT_EQ(Reports()[0].Flags, "") << c.Name;
    }
}

TEST_F(DialogLoad, HeadNamesTheDialogAndLowerCasesItsAuthor)
{
    WriteDialog("d.txt", "pilot", {});
    ASSERT_EQ(Load("d.txt"), 0);
    EXPECT_EQ(D.Name(), "test");
    EXPECT_EQ(D.Author(), "tester");
    Write("d.txt", {"<HEAD>", "<DIALOG>"});
    ASSERT_EQ(Load("d.txt"), 0);
    EXPECT_EQ(D.Name(), "NoName");
    EXPECT_EQ(D.Author(), "Unknow");
    EXPECT_TRUE(D.Characters().empty());
}

TEST_F(DialogLoad, AttributeWithoutClosingQuoteMakesItsTagUnreadable)
{
    // The quote before a>broken does not close on its line. The reader reports it, drops that tag
    // with its text and goes on at the next line, so the load still returns 0.
    WriteDialog("d.txt", "pilot",
                {"<LEVEL AUTH=\"pilot\">", "<CUE LABEL=\"a>broken", "<CUE LABEL=\"b\">kept", "</LEVEL>"});
    ASSERT_EQ(Load("d.txt"), 0);
    EXPECT_TRUE(Reported("Ошибка синтаксиса диалога test. Ошибка в описании параметра тега"));
    const TDialogElement& level = *D.DialogTree().Children.at(0);
    ASSERT_EQ(level.Children.size(), 1u);
    EXPECT_EQ(level.Children[0]->Label, "b");
    // Load itself says the first cue, so Data() is filled without a call of engine_GetDialog.
    EXPECT_EQ(D.Data().Cue, "kept");
}

TEST_F(DialogLoad, CommentsAreCutBeforeTags)
{
    WriteDialog("d.txt", "pilot",
                {"<LEVEL AUTH=\"pilot\"> // <CUE LABEL=\"hidden\">not a cue", "<CUE LABEL=\"x\">Hi // there",
                 "<CUE JUMP=\"http://far\">cut", "</LEVEL>"});
    ASSERT_EQ(Load("d.txt"), 0);
    const TDialogElement& level = *D.DialogTree().Children.at(0);
    // The third line is cut inside its value, and its tag with it.
    ASSERT_EQ(level.Children.size(), 1u);
    EXPECT_EQ(level.Children[0]->Label, "x");
    EXPECT_EQ(level.Children[0]->Text, "Hi ");
    // The cut leaves the third line without a '>', and such a remnant is dropped without a report,
    // unlike an unclosed quote in a tag that still has its '>'.
    EXPECT_TRUE(Reports().empty());
}

TEST_F(DialogLoad, TagAndAttributeNamesAreUpperCasedValuesKept)
{
    // AUTH is the exception among the values: "PILOT" becomes "pilot", while Label and type keep
    // their case. The tag x is no dialog tag, yet it ends the cue's text.
    WriteDialog("d.txt", "pilot", {"<level auth=\"PILOT\" Label=\"MiXed\">", "<cue type=\"Ask\">Text<x>", "</level>"});
    ASSERT_EQ(Load("d.txt"), 0);
    const TDialogElement& level = *D.DialogTree().Children.at(0);
    EXPECT_EQ(level.Label, "MiXed");
    EXPECT_EQ(level.Auth, "pilot");
    ASSERT_EQ(level.Children.size(), 1u);
    EXPECT_EQ(level.Children[0]->Type, "Ask");
    EXPECT_EQ(level.Children[0]->Text, "Text");
}

TEST_F(DialogLoad, ClosingCueTagEndsTheWholeLevel)
{
    // The closing CUE tag after "one" leaves the level at once. The cue "two" then stands outside
    // a level and is lost, and reading resumes with the next LEVEL.
    WriteDialog("d.txt", "pilot",
                {"<LEVEL AUTH=\"pilot\">", "<CUE>one</CUE>", "<CUE>two", "</LEVEL>", "<LEVEL AUTH=\"pilot\">",
                 "<CUE>three", "</LEVEL>"});
    ASSERT_EQ(Load("d.txt"), 0);
    const auto& levels = D.DialogTree().Children;
    ASSERT_EQ(levels.size(), 2u);
    ASSERT_EQ(levels[0]->Children.size(), 1u);
    EXPECT_EQ(levels[0]->Children[0]->Text, "one");
    EXPECT_EQ(levels[1]->Children.at(0)->Text, "three");
}

TEST_F(DialogLoad, ScriptsAttachToLevelOrLastCueAndNestedLevels)
{
    // A script belongs to the last cue read in its level, or to the level while it has no cue:
    // lvl1 and lvl2 go to the level, c1 and c2 to the cue. Since c2 follows a nested level,
    // closing that level must lead back to the outer cue. Code without a closing tag ends with its
    // line.
    WriteDialog("d.txt", "pilot",
                {"<LEVEL AUTH=\"pilot\">", "<SCRIPT TYPE=\"ACTION\">lvl1 = 1</SCRIPT> trailing", "<SCRIPT>lvl2 = 1",
                 "<CUE LABEL=\"c\">cue", "<SCRIPT>c1 = 1</script>", "<LEVEL LABEL=\"n\">", "<CUE>answer", "</LEVEL>",
                 "<SCRIPT>c2 = 1", "</LEVEL>"});
    ASSERT_EQ(Load("d.txt"), 0);
    const TDialogElement& level = *D.DialogTree().Children.at(0);
    ASSERT_EQ(level.Scripts.size(), 2u);
    EXPECT_EQ(level.Scripts[0].Text, "lvl1 = 1");
    EXPECT_EQ(level.Scripts[0].Type, "ACTION");
    EXPECT_EQ(level.Scripts[1].Text, "lvl2 = 1");
    const TDialogElement& cue = *level.Children.at(0);
    ASSERT_EQ(cue.Scripts.size(), 2u);
    EXPECT_EQ(cue.Scripts[0].Text, "c1 = 1");
    EXPECT_EQ(cue.Scripts[1].Text, "c2 = 1");
    ASSERT_EQ(cue.Children.size(), 1u);
    EXPECT_EQ(cue.Children[0]->Label, "n");
    EXPECT_EQ(cue.Children[0]->Children.at(0)->Text, "answer");
    EXPECT_EQ(D.FindLabel("n"), cue.Children[0]);
}

TEST_F(DialogLoad, LevelBeforeFirstCueIsSkippedWithItsContents)
{
    // The skip has to count nested levels: 1 at "early", 2 at the inner one, then 1 and 0 at the
    // closings. Stopping at the first closing tag would let the second one end "top", and "kept"
    // would be lost.
    WriteDialog("d.txt", "pilot",
                {"<LEVEL LABEL=\"top\" AUTH=\"pilot\">", "<LEVEL LABEL=\"early\">", "<CUE>lost", "<LEVEL>", "</LEVEL>",
                 "</LEVEL>", "<CUE>kept", "</LEVEL>"});
    ASSERT_EQ(Load("d.txt"), 0);
    EXPECT_TRUE(Reported("a level before the first cue of level \"top\" is skipped"));
    const TDialogElement& level = *D.DialogTree().Children.at(0);
    ASSERT_EQ(level.Children.size(), 1u);
    EXPECT_EQ(level.Children[0]->Text, "kept");
    EXPECT_EQ(D.FindLabel("early"), nullptr);
}

TEST_F(DialogLoad, LevelRunningToTheEndOfTheFileEndsThere)
{
    WriteDialog("d.txt", "pilot", {"<LEVEL AUTH=\"pilot\">", "<CUE>last words"});
    ASSERT_EQ(Load("d.txt"), 0);
    EXPECT_EQ(Get("0"), Text("pilot", "last words", {End()}));
}

TEST_F(DialogLoad, AnswersAndLibrarySections)
{
    // ANSWERS levels go to the reply tree and stay out of DialogTree(). Inside LIBRARY the script
    // is kept, while the LEVEL and CUE around it leave nothing behind.
    WriteDialog("d.txt", "pilot",
                {"<ANSWERS AUTH=\"pilot\">", "<CUE AT=\"ask\">reply", "</ANSWERS>", "<LIBRARY>", "<LEVEL>",
                 "<SCRIPT LABEL=\"lib\" TYPE=\"X\">x = 1</SCRIPT>", "<CUE>skipped"});
    ASSERT_EQ(Load("d.txt"), 0);
    EXPECT_TRUE(D.DialogTree().Children.empty());
    ASSERT_EQ(D.ReplyTree().Children.size(), 1u);
    EXPECT_EQ(D.ReplyTree().Children[0]->Children.at(0)->At, "ask");
    ASSERT_EQ(D.Library().size(), 1u);
    EXPECT_EQ(D.Library()[0].Label, "lib");
    EXPECT_EQ(D.Library()[0].Text, "x = 1");
}

TEST_F(DialogLoad, CharactersFromIncludes)
{
    // The bare "pilot" becomes navy.pilot, the same pair that Load passes by default; "chief"
    // names its group and person after the '='. The blank after the comma is not part of the id.
    WriteDialog("d.txt", "pilot, chief=navy.boss", {});
    ASSERT_EQ(Load("d.txt"), 0);
    ASSERT_EQ(D.Characters().size(), 2u);
    const TDialogCharacter& a = D.Characters()[0];
    EXPECT_EQ(a.Id + "|" + a.Group + "|" + a.Person + "|" + a.Name + "|" + a.Duty + "|" + a.Head,
              "pilot|navy|pilot|Pilot|Wingman|pilot.tga");
    const TDialogCharacter& b = D.Characters()[1];
    EXPECT_EQ(b.Id + "|" + b.Group + "|" + b.Person + "|" + b.Name, "chief|navy|boss|Boss");
}

TEST_F(DialogLoad, NamesReachGetPersFaceAsData)
{
    // This name could end a Lua long string or a quoted one, and its backslash could start an
    // escape. The entry is split at '=' and at the dot, and both halves must reach the function
    // unchanged.
    M.RunCommand("seen = nil; function getPersFace(g, p) seen = g .. '|' .. p; return 'a^b^c^' end");
    WriteDialog("d.txt", "x=a]]'.b\\n", {});
    ASSERT_EQ(Load("d.txt"), 0);
    EXPECT_EQ(LuaEvalStr("seen"), "a]]'|b\\n");
}

// A valid answer of getPersFace has three fields, each ended by '^'. The rows try two fields, four
// and none, and an entry without the dot between group and person.
struct TNpcFault {
    const char* Includes;
    const char* Faces;  // getPersFace's answer
    const char* Message;
};

TEST_F(DialogLoad, BadCharacterEntriesEndTheProgram)
{
    const TNpcFault cases[] = {
        {"pilot, x=nodot", "a^b^c^",
         "function TGameDialog.LoadDialog fault - wrong NPC data in script d.txt. Check tag \"<dialog includes=..."},
        {"pilot, other", "a^b^",
         "function TGameDialog.LoadDialog fault: invalid NPC data or \"getPersFace\" fault -  other"},
        {"first, pilot", "a^b^c^d^", "function TGameDialog.LoadDialog fault: invalid NPC data or \"getPersFace\" fault -  pilot"},
        {"only", "", "function TGameDialog.LoadDialog fault: invalid NPC data -only"},
    };
    for (const TNpcFault& c : cases) {
        Reports().clear();
        M.RunCommand(std::string("function getPersFace() return ") + LuaQuote(c.Faces) + " end");
        WriteDialog("d.txt", c.Includes, {});
        // Unlike a file without HEAD or DIALOG, a bad character entry returns no code: it is
        // reported with the flags "mhl" and leaves Load by an exception.
        EXPECT_THROW(Load("d.txt"), EShutdownRequested) << c.Includes;
        ASSERT_FALSE(Reports().empty());
        EXPECT_EQ(Reports().back().Message, c.Message);
        EXPECT_EQ(Reports().back().Flags, "mhl");
    }
}

TEST_F(DialogLoad, CyrillicAuthMatchesItsLowerCaseId)
{
    // The file holds Windows-1251 bytes, so lower-casing AUTH must cover the Cyrillic capitals of
    // that code page. Folding ASCII letters alone would match no id and leave the speaker's name
    // empty.
    WriteDialog("d.txt", W("пилот=navy.pilot"),
                {W("<LEVEL AUTH=\"ПИЛОТ\">"), "<CUE>hi", "</LEVEL>"});
    ASSERT_EQ(Load("d.txt"), 0);
    EXPECT_EQ(D.DialogTree().Children.at(0)->Auth, W("пилот"));
    EXPECT_EQ(Get("0"), Text("pilot", "hi", {End()}));
}

TEST_F(DialogLoad, IdsCompareAsWritten)
{
    WriteDialog("d.txt", "Pilot=navy.pilot", {"<LEVEL AUTH=\"Pilot\">", "<CUE>hi", "</LEVEL>"});
    ASSERT_EQ(Load("d.txt"), 0);
    // AUTH reads "pilot": no character is "pilot", so nobody speaks.
    EXPECT_EQ(Get("0"), Text("", "hi", {End()}));
}

TEST_F(DialogLoad, LimitsAFileMayBreakAreKept)
{
    // Three lists run over their limits: 23 characters against 21, ten attributes against 8, 25
    // answers against 21. The surplus is dropped with a report and the load still returns 0.
    // Counting from 0, the first one dropped is number 21, as in "c21" and "answer 21".
    std::string includes;
    for (int i = 0; i < 23; ++i) includes += (i ? "," : "") + std::string("c") + std::to_string(i) + "=navy.pilot";
    std::string attrs;
    for (int i = 0; i < 10; ++i) attrs += " A" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    std::vector<std::string> body{"<LEVEL>"};
    for (int i = 0; i < 25; ++i) body.push_back("<CUE" + attrs + ">answer " + std::to_string(i));
    body.push_back("</LEVEL>");
    WriteDialog("d.txt", includes, body);
    ASSERT_EQ(Load("d.txt"), 0);
    EXPECT_EQ(D.Characters().size(), 21u);
    EXPECT_TRUE(Reported("names more than 21 characters; skipped: c21=navy.pilot"));
    EXPECT_TRUE(Reported("holds more than 8 attributes; the rest are skipped"));
    EXPECT_EQ(D.Data().AnswerCount, 21);
    EXPECT_EQ(D.Data().AnswerTexts[20], "answer 20");
    EXPECT_TRUE(Reported("offers more than 21 answers; skipped: answer 21"));
}

TEST_F(DialogLoad, NamesLeavingTheFolderReadAsMissing)
{
    // This file does exist, one step above the folder, so the 255 below shows that the name was
    // refused and not that nothing was found.
    yorv_test::WriteText(Dir + "../outside.txt", "<HEAD>\r\n<DIALOG>\r\n");
    for (const char* name : {"../outside.txt", "sub/../../outside.txt", "/etc/passwd", "..\\outside.txt"}) {
        Reports().clear();
        EXPECT_EQ(Load(name), 255) << name;
        EXPECT_TRUE(Reported(std::string("file name leaves the dialog folder, read as missing: ") + name)) << name;
    }
    std::filesystem::create_directories(Dir + "sub");
    Write("sub/in.txt", {"<HEAD>", "<DIALOG>"});
    EXPECT_EQ(Load("sub\\IN.txt"), 0);
}

TEST_F(DialogLoad, AFailedLoadForgetsThePreviousDialog)
{
    // The old dialog is given up once the new file has been found: code 254 empties the answers
    // and the tree, while 255 leaves them as they were.
    WriteDialog("good.txt", "pilot", {"<LEVEL AUTH=\"pilot\">", "<CUE>hi", "</LEVEL>"});
    Write("bad.txt", {"<DIALOG>"});
    ASSERT_EQ(Load("good.txt"), 0);
    EXPECT_EQ(D.Data().AnswerCount, 1);
    EXPECT_EQ(Load("bad.txt"), 254);
    EXPECT_EQ(D.Data().AnswerCount, 0);
    EXPECT_TRUE(D.DialogTree().Children.empty());
    // The answer stood for an element of the forgotten dialog.
    EXPECT_EQ(Get("1"), "");
    EXPECT_EQ(Get("0"), Text("", "", {}));
    // A missing file keeps what was loaded.
    ASSERT_EQ(Load("good.txt"), 0);
    EXPECT_EQ(Load("none.txt"), 255);
    EXPECT_EQ(Get("0"), Text("pilot", "hi", {End()}));
}

}  // namespace

namespace {

// A garbled or cut dialog file is named for its author, on stderr.
TEST_F(DialogLoad, DamagedFilesAreNamed)
{
    Write("garbled.txt", {"\x01\x02 not a dialog at all"});
    // The missing closing LEVEL tag does not fail the load, so the code 0 alone would hide the
    // damage. The file "whole.txt" has that tag and must not be named on stderr.
    WriteDialog("cut.txt", "pilot", {"<LEVEL AUTH=\"pilot\">", "<CUE>last words"});
    WriteDialog("whole.txt", "pilot", {"<LEVEL AUTH=\"pilot\">", "<CUE>words", "</LEVEL>"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(Load("garbled.txt"), 254);
    EXPECT_EQ(Load("cut.txt"), 0);
    EXPECT_EQ(Load("whole.txt"), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("garbled.txt: no <HEAD> tag"), std::string::npos) << err;
    EXPECT_NE(err.find("cut.txt: cut short"), std::string::npos) << err;
    EXPECT_EQ(err.find("whole.txt"), std::string::npos) << err;
}

}  // namespace
