// Localisation files: line rules, keys that are data only, the hex text
// encoding and the listing of files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/Localization.h"
#include "core/LuaMachine.h"
#include "support/TestSupport.h"

namespace {

// UTF-16LE bytes of an ASCII / BMP text given as UTF-16, with a BOM.
std::string Utf16File(const std::u16string& text, bool bom = true)
{
    // A code unit goes in low byte first, so u'Я' (0x042F) becomes the bytes 2F 04. The mark FF FE
    // is 0xFEFF in the same order. Callers pass bom as false to see what the parser does with a
    // file that starts straight with text.
    std::string b;
    if (bom) b += "\xFF\xFE";
    for (char16_t u : text) {
        b += static_cast<char>(u & 0xFF);
        b += static_cast<char>(u >> 8);
    }
    return b;
}

std::string Fixture(const char* name)
{
    return std::string(YORV_SOURCE_DIR) + "/tests/fixtures/core/" + name;
}

// Every UTF-16 unit becomes four upper-case hex digits, and one pair of @ marks encloses the whole
// text, so an empty text is still two marks.
TEST(HexText, Encoding)
{
    EXPECT_EQ(WideStr2HexString(u"AB"), "@00410042@");
    EXPECT_EQ(WideStr2HexString(u""), "@@");
    EXPECT_EQ(WideStr2HexString(u"Я\xFFFF"), "@042FFFFF@");
}

// Digits between the marks are read in groups of four, and text outside them is copied: in
// "ab@00410042@c" the groups 0041 and 0042 give A and B between "ab" and "c". A byte outside the
// marks widens to the unit of the same value, so C0 becomes U+00C0 and passes through no Cyrillic
// code page.
TEST(HexText, Decoding)
{
    const struct {
        const char* Text;
        std::u16string Expected;
    } cases[] = {
        {"ab@00410042@c", u"abABc"},
        {"@@", u""},
        {"plain", u"plain"},
        {"@042f@", u"\x042F"},
        {"@0041", u"A"},    // no closing mark
        {"@004", u"\x0004"},  // a short group at the end
        {"@0", u"0"},       // the last character is taken as it is
        {"\xC0", u"\x00C0"},
    };
    for (const auto& c : cases) EXPECT_EQ(HexStr2WideString(c.Text), c.Expected) << c.Text;
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// G is no hex digit, so the group 00G1 cannot be converted. The message quotes the failing group
// first and then the whole input, and the fatal report reaches the caller as an exception.
TEST(HexText, BadHexIsAFatalReport)
{
    EXPECT_THROW(HexStr2WideString("x@00G1@"), EShutdownRequested);
    // An ASSERT, because the next lines index the first report and must not run on an empty list.
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(yorv_test::Reports()[0].Message, "HexStr2WideString: we try convert \"00G1\" into hex (\"x@00G1@\")");
    EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
}

// The fixed seed makes a failure repeatable. The lengths run from 0 to 29 units.
TEST(HexText, RoundTrip)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        std::u16string s(rng() % 30, u'\0');
        // The cast keeps the low 16 bits, so zeros, lone surrogates and the @ sign itself can
        // occur. They survive because each unit is written as digits: @ goes out as 0040 and
        // cannot be taken for a mark.
        for (auto& u : s) u = static_cast<char16_t>(rng());
        EXPECT_EQ(HexStr2WideString(WideStr2HexString(s)), s);
    }
}

// Number counts only when NumberKey is true and StringKey only when it is false. For a line that
// is not accepted, the fields after Accepted are not looked at.
struct TLineCase {
    std::u16string Line;
    bool Accepted;
    bool NumberKey;
    double Number;
    std::string StringKey;
    std::u16string Text;
};

TEST(RefLines, KeysAndTexts)
{
    // A key is a number or one double-quoted Lua string, and its closing bracket must touch the
    // equals sign, so "[1] = spaced" is refused. Names, calls and joined strings are refused too,
    // as they would need Lua to evaluate them. The text ends at the first double slash: "a//b//c"
    // gives "a", while the single slash in "http:/x" stays. Escapes in a key are resolved, so \65
    // becomes A, and Cyrillic keys come out as Windows-1251 bytes.
    const TLineCase cases[] = {
        {u"[12]=Hello // greeting", true, true, 12, "", u"Hello "},
        {u"[12]=Hello world", true, true, 12, "", u"Hello world"},
        {u"[ 7 ]=x", true, true, 7, "", u"x"},
        {u"[-3]=neg", true, true, -3, "", u"neg"},
        {u"[1.5e1]=f", true, true, 15, "", u"f"},
        {u"[0x1F]=hex", true, true, 31, "", u"hex"},
        {u"[1]=", true, true, 1, "", u""},
        {u"[1]=a//b//c", true, true, 1, "", u"a"},
        {u"[1]=http:/x", true, true, 1, "", u"http:/x"},
        {u"[\"menu.title\"]=Новая", true, false, 0, "menu.title", u"Новая"},
        {u"[\"q\\\"x\\\\\\65\"]=esc", true, false, 0, "q\"x\\A", u"esc"},
        {u"[\"\"]=empty key", true, false, 0, "", u"empty key"},
        {u"[\"Ключ\"]=cyr", true, false, 0, "\xCA\xEB\xFE\xF7", u"cyr"},
        {u"pre [5]=late bracket", true, true, 5, "", u"late bracket"},
        {u"[abc]=name", false, false, 0, "", u""},
        {u"['single']=x", false, false, 0, "", u""},
        {u"[\"open]=x", false, false, 0, "", u""},
        {u"[\"a\" .. \"b\"]=x", false, false, 0, "", u""},
        {u"[\"a\\\"]=x", false, false, 0, "", u""},
        {u"[+1]=x", false, false, 0, "", u""},
        {u"[1 2]=x", false, false, 0, "", u""},
        {u"[os.exit(1)]=x", false, false, 0, "", u""},
        {u"[]=x", false, false, 0, "", u""},
        {u"no brackets", false, false, 0, "", u""},
        {u"]=[1", false, false, 0, "", u""},
        {u"[1] = spaced", false, false, 0, "", u""},
        {u"", false, false, 0, "", u""},
    };
    for (const auto& c : cases) {
        const auto entries = ParseRefText(Utf16File(c.Line + u"\r\n"));
        // The row's index, taken from its place in the array, identifies a failing case without
        // printing its UTF-16 text.
        SCOPED_TRACE(testing::Message() << "line " << (&c - cases));
        // Stops the test on a wrong count, so that entries[0] below exists whenever it is read.
        ASSERT_EQ(entries.size(), c.Accepted ? 1u : 0u);
        if (!c.Accepted) continue;
        EXPECT_EQ(entries[0].NumberKey, c.NumberKey);
        if (c.NumberKey)
            EXPECT_EQ(entries[0].Number, c.Number);
        else
            EXPECT_EQ(entries[0].StringKey, c.StringKey);
        EXPECT_EQ(entries[0].Text, c.Text);
    }
}

TEST(RefLines, LineEnds)
{
    // The last line without its line end is lost; the unit after each CR is
    // skipped whatever it is; an odd last byte is no unit.
    EXPECT_EQ(ParseRefText(Utf16File(u"[1]=a\r\n[2]=b")).size(), 1u);
    // A CR alone is enough to end the last line, even with nothing after it.
    EXPECT_EQ(ParseRefText(Utf16File(u"[1]=a\r\n[2]=b\r")).size(), 2u);
    // LF by itself ends no line, so this whole text is one unfinished line and is lost.
    EXPECT_EQ(ParseRefText(Utf16File(u"[1]=a\n[2]=b\n")).size(), 0u);
    // X stands where the LF would be and is skipped, so the second line starts at its bracket.
    const auto e = ParseRefText(Utf16File(u"[1]=a\rX[2]=b\r\n"));
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1].Number, 2);
    EXPECT_EQ(ParseRefText(Utf16File(u"[1]=a\r\n") + "x").size(), 1u);
    // The first unit is skipped without a check.
    EXPECT_EQ(ParseRefText(Utf16File(u"[1]=a\r\n", false)).size(), 0u);
    // Neither input holds a whole unit, so even skipping the first one has to stop at the end of
    // the data.
    EXPECT_EQ(ParseRefText("").size(), 0u);
    EXPECT_EQ(ParseRefText("x").size(), 0u);
}

// Gives each test its own Lua state with an empty strings table, plus a temporary folder for files
// it writes itself.
class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        M.Init();
        M.SetErrorEcho(false);
        // ParseRefFile and LuaEvalStr take no machine argument and work through this global.
        // TearDown clears it before M is destroyed, so it never points at a dead machine.
        LuaMachine = &M;
        M.RunCommand("strings = {}");
        Dir = yorv_test::MakeTempDir();
    }
    void TearDown() override { LuaMachine = nullptr; }
    void Write(const std::string& name, const std::u16string& text)
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test parses it.
        std::ofstream(Dir + "/" + name, std::ios::binary) << Utf16File(text);
    }
    TLuaMachine M;
    std::string Dir;
};

TEST_F(LocalizationTest, FixtureWithBomAndCrLf)
{
    ParseRefFile(Fixture("loc_basic.txt"));
    EXPECT_EQ(LuaEvalStr("strings[12]"), WideStr2HexString(u"Hello "));
    EXPECT_EQ(LuaEvalStr("strings[13]"), WideStr2HexString(u"Hello world"));
    EXPECT_EQ(LuaEvalStr("strings['menu.title']"), WideStr2HexString(u"Новая игра"));
    EXPECT_EQ(LuaEvalStr("strings[14]"), WideStr2HexString(u"spaced key"));
    // An empty text is stored as its two marks, which tells it apart from a missing entry: that
    // reads back as an empty string.
    EXPECT_EQ(LuaEvalStr("strings[15]"), "@@");
    EXPECT_EQ(LuaEvalStr("strings[16]"), "");  // no line end: lost
    // Counting the keys shows that the five entries checked above are all there is, and that the
    // lost line left nothing under another key.
    EXPECT_EQ(LuaEvalStr("(function() local n = 0; for _ in pairs(strings) do n = n + 1 end; return n end)()"), "5");
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(LocalizationTest, KeysThatTryToRunCodeRunNothing)
{
    M.RunCommand("engine_ParseRefFile(" + LuaQuote(Fixture("loc_inject.txt")) + ")");
    // Each of these globals would exist if a key or a text of the fixture had been run as code.
    // Wrapping the name in tostring tells nil from an empty string, as LuaEvalStr gives "" for
    // both.
    for (const char* g : {"pwned", "pwned2", "pwned3", "pwned4", "pwned5", "pwned6"})
        EXPECT_EQ(LuaEvalStr("tostring(" + std::string(g) + ")"), "nil") << g;
    // Only the lines with a number or quoted key are data, and stay data.
    EXPECT_EQ(LuaEvalStr("strings[1]"), WideStr2HexString(u"1]] pwned2=1 --[["));
    EXPECT_EQ(LuaEvalStr("strings.a"), WideStr2HexString(u"1 pwned3=1 x=[["));
    EXPECT_EQ(LuaEvalStr("strings[3]"), WideStr2HexString(u"three"));
    EXPECT_EQ(LuaEvalStr("tostring(strings.c)"), "nil");
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(LocalizationTest, MissingFilesAndMissingTableAreSilent)
{
    M.RunCommand("engine_ParseRefFile('no/such/file.txt')");
    // With no strings table the parser has nowhere to store entries. It must neither create the
    // table nor leave values on the Lua stack.
    M.RunCommand("strings = nil");
    ParseRefFile(Fixture("loc_basic.txt"));
    EXPECT_EQ(LuaEvalStr("tostring(strings)"), "nil");
    EXPECT_EQ(lua_gettop(M.State()), 0);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(LocalizationTest, ListingIsSortedAndMatchedIgnoringCase)
{
    // The files differ in the case of prefix and extension. Both ru files set key 1, so the value
    // left at the end shows which was read last, and key 2 shows that RU_a was read at all.
    Write("ru_b.TXT", u"\xFEFF[1]=second\r\n");
    Write("RU_a.txt", u"\xFEFF[1]=first\r\n[2]=only a\r\n");
    Write("en_c.txt", u"\xFEFF[3]=english\r\n");
    Write("ru_d.dat", u"\xFEFF[4]=not txt\r\n");
    // A folder whose name fits the pattern must be passed over without a report.
    std::filesystem::create_directories(Dir + "/ru_dir.txt");
    M.RunCommand("engine_ParseRefFiles(" + LuaQuote(Dir) + ", 'Ru')");
    EXPECT_EQ(LuaEvalStr("strings[1]"), WideStr2HexString(u"second"));  // ru_b after RU_a
    EXPECT_EQ(LuaEvalStr("strings[2]"), WideStr2HexString(u"only a"));
    EXPECT_EQ(LuaEvalStr("tostring(strings[3])"), "nil");
    EXPECT_EQ(LuaEvalStr("tostring(strings[4])"), "nil");
    EXPECT_TRUE(yorv_test::Reports().empty());
}

}  // namespace
