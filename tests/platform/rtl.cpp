// Rounding, number text in any process locale, the random generator and
// Windows-1251 text.
#include "platform/rtl.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <regex>

#include "support/TestSupport.h"

namespace {

using yorv_test::GermanLocale;


// Round sends a tie to the even neighbour (2.5 to 2, 3.5 to 4), while Trunc cuts towards zero.
// Values beyond int64_t stop at its limits and NaN gives 0. Two inputs catch rounding done by
// adding 0.5: 0.49999999999999994 would become 1, and 4503599627370497 (2^52 + 1) would become the
// next even number.
TEST(RtlRound, HalvesGoToEven)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double In;
        int64_t Round, Trunc;
    } cases[] = {
        {0.5, 0, 0},     {1.5, 2, 1},     {2.5, 2, 2},        {3.5, 4, 3},
        {-0.5, 0, 0},    {-1.5, -2, -1},  {-2.5, -2, -2},     {0.49999999999999994, 0, 0},
        {3.7, 4, 3},     {-3.7, -4, -3},  {1e300, INT64_MAX, INT64_MAX},
        {-1e300, INT64_MIN, INT64_MIN},   {nan, 0, 0},        {4503599627370497.0, 4503599627370497, 4503599627370497},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rtl::Round(c.In), c.Round) << c.In;
        EXPECT_EQ(rtl::Trunc(c.In), c.Trunc) << c.In;
    }
}

// Run under both the C and the German locale, so "1,5" must fail even where the comma is the
// decimal sign. Leading spaces are accepted, but a leading tab or a trailing space is not. A value
// too small becomes 0 (1e-400), one too large gives no value (1e400).
void ExpectParseTables()
{
    struct FloatCase {
        const char* Text;
        std::optional<double> Value;
    } floats[] = {
        {"1.5", 1.5},      {"  -2.25", -2.25}, {"+3", 3.0},          {"1.5e2", 150.0},  {"1E-3", 0.001},
        {".5", 0.5},       {"5.", 5.0},        {"007", 7.0},         {"1e-400", 0.0},   {"1,5", std::nullopt},
        {"", std::nullopt}, {"1.5 ", std::nullopt}, {"e5", std::nullopt}, {"1e", std::nullopt},
        {".", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"0x10", std::nullopt},
        {"1e400", std::nullopt}, {"--1", std::nullopt}, {"1.2.3", std::nullopt}, {"\t1", std::nullopt},
    };
    for (const auto& c : floats) EXPECT_EQ(rtl::ParseFloat(c.Text), c.Value) << '"' << c.Text << '"';

    // Decimal text must fit int32_t, but hex may fill all 32 bits and is then read as signed:
    // $FF808080 is 4286611584, less 2^32 gives -8355712. Leading zeros do not count against the
    // width, so the nine digits of $000000001 pass while $100000000 is refused.
    struct IntCase {
        const char* Text;
        std::optional<int32_t> Value;
    } ints[] = {
        {"$1F", 31},          {"0x1f", 31},         {"0X1F", 31},         {"-12", -12},
        {"+7", 7},            {" 5", 5},            {"$FF808080", -8355712}, {"$ffffffff", -1},
        {"$000000001", 1},    {"-$10", -16},        {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt}, {"$100000000", std::nullopt}, {"12a", std::nullopt},
        {"$", std::nullopt},  {"0x", std::nullopt}, {"", std::nullopt},   {"5 ", std::nullopt},
        {"1.0", std::nullopt}, {"-", std::nullopt},
    };
    for (const auto& c : ints) EXPECT_EQ(rtl::ParseInt(c.Text), c.Value) << '"' << c.Text << '"';
}

void ExpectPrintTables()
{
    // The default form has 15 significant digits and a four-digit exponent, and a space stands
    // where a minus sign would go.
    struct DefaultCase {
        double In;
        const char* Text;
    } defaults[] = {
        {1.5, " 1.50000000000000E+0000"},  {-150.0, "-1.50000000000000E+0002"},
        {0.0, " 0.00000000000000E+0000"},  {1e-5, " 1.00000000000000E-0005"},
        {123456789012345678.0, " 1.23456789012346E+0017"},
    };
    for (const auto& c : defaults) EXPECT_EQ(rtl::FloatToStrDefault(c.In), c.Text);
    // Lua reads the default text back as the same single-precision value.
    for (float f : {0.1f, -3.3f, 1e-20f, 65504.0f}) {
        // The leading space of the default text must be one ParseFloat accepts. Its 15 digits are
        // more than the nine that identify a float, so the cast lands on the same value.
        auto back = rtl::ParseFloat(rtl::FloatToStrDefault(f));
        ASSERT_TRUE(back);
        EXPECT_EQ(static_cast<float>(*back), f);
    }

    EXPECT_EQ(rtl::FloatToStrShort(0.5), "0.5");
    EXPECT_EQ(rtl::FloatToStrShort(50), "50");
    EXPECT_EQ(rtl::FloatToStrShort(-2.5), "-2.5");
    EXPECT_EQ(rtl::FloatToStrFixed(3.14159, 3), "3.142");
    EXPECT_EQ(rtl::FloatToStrFixed(-2, 0), "-2");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Precision limits the significant digits before Digits sets the decimals: 1/3 with 7 and 9 is
    // cut to 0.3333333, then padded to 0.333333300. When the whole part needs more than Precision
    // digits, as in 12345678.9, the text turns to the exponent form. Halves go away from zero here
    // (2.5 gives "3"), unlike Round, and a negative that rounds to zero loses its sign.
    struct FCase {
        double In;
        int Precision, Digits;
        const char* Text;
    } fixed[] = {
        {1234.5678, 7, 2, "1234.57"},     {0.125, 7, 2, "0.13"},     {-0.001, 7, 2, "0.00"},
        {-0.006, 7, 2, "-0.01"},          {1.23456789, 7, 4, "1.2346"}, {9.9999999, 7, 2, "10.00"},
        {0.000123456789, 7, 10, "0.0001234568"}, {2.5, 7, 0, "3"},   {1e6, 7, 1, "1000000.0"},
        {12345678.9, 7, 2, "1.234568E+7"}, {0.0, 7, 2, "0.00"},      {100.0, 7, 0, "100"},
        {static_cast<double>(0.1f), 7, 2, "0.10"}, {1.0 / 3, 7, 9, "0.333333300"},
        {nan, 7, 2, "NAN"},               {inf, 7, 2, "INF"},        {-inf, 7, 2, "-INF"},
    };
    for (const auto& c : fixed) EXPECT_EQ(rtl::FloatToStrF(c.In, c.Precision, c.Digits), c.Text) << c.In;

    EXPECT_EQ(rtl::IntToStr(-1234567890123), "-1234567890123");
    EXPECT_EQ(rtl::IntToHex(0x1F, 8), "0000001F");
    // The digit count is a minimum: a shorter number is padded with zeros, a longer one is not
    // cut.
    EXPECT_EQ(rtl::IntToHex(0xFFFFFFFFFFFFFFFFull, 8), "FFFFFFFFFFFFFFFF");
}

TEST(RtlNumbers, ParseAndPrintInTheCLocale)
{
    ExpectParseTables();
    ExpectPrintTables();
}

TEST(RtlNumbers, ParseAndPrintUnderAGermanLocale)
{
    GermanLocale german;
    if (!german.Active) GTEST_SKIP() << "no German locale on this machine (install locales-all)";
    ExpectParseTables();
    ExpectPrintTables();
}

// Each draw steps the seed to seed * 134775813 + 1 modulo 2^32, then scales it: Random(n) is seed
// * n / 2^32, rounded down. The second seed, 134775814, gives 13477581400 / 4294967296 = 3.1, so
// 3.
TEST(RtlRandom, SequenceOfTheOriginalGenerator)
{
    rtl::Randomize(0);
    // seed 1, 134775814, 3698175007, 870078620
    EXPECT_EQ(rtl::Random(100), 0u);
    EXPECT_EQ(rtl::Random(100), 3u);
    EXPECT_EQ(rtl::Random(100), 86u);
    // Reading the seed does not step it: the next draw still comes from the fourth seed,
    // 870078620.
    EXPECT_EQ(rtl::RandSeed(), 3698175007u);
    EXPECT_EQ(rtl::Random(100), 20u);
    EXPECT_EQ(rtl::Random(0), 0u);

    rtl::Randomize(7);
    for (int i = 0; i < 1000; ++i) {
        double f = rtl::RandomFloat();
        ASSERT_GE(f, 0.0);
        ASSERT_LT(f, 1.0);
        ASSERT_LT(rtl::Random(10), 10u);
    }
    // The largest seed makes the product wrap in 32 bits: the new seed is 4160191484, and divided
    // by 2^32 that is about 0.969. Since a seed is at most 2^32 - 1, the quotient stays below 1.
    rtl::Randomize(0xFFFFFFFFu);
    EXPECT_EQ(rtl::RandomFloat(), static_cast<double>(0xFFFFFFFFu * 134775813u + 1u) / 4294967296.0);
}

TEST(RtlRandom, SeedFromTheEnvironment)
{
    // A fresh process: the seed is read at the generator's first use.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program again for the child, so draws made by earlier
    // tests cannot have fixed the seed already, and the variable set here does not reach the
    // parent. The child reports through its exit code, 0 when the seed and all three draws match.
    EXPECT_EXIT(
        {
            setenv("YORV_SEED", "42", 1);
            bool ok = rtl::RandSeed() == 42;
            rtl::Randomize();  // the clock seeding is ignored in a seeded run
            ok = ok && rtl::Random(1000) == 317 && rtl::Random(1000) == 877 && rtl::Random(1000) == 205;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(RtlText, Windows1251AndUtf8)
{
    EXPECT_EQ(rtl::Utf8ToCp1251("Привет, Ёж!"), "\xCF\xF0\xE8\xE2\xE5\xF2, \xA8\xE6!");
    EXPECT_EQ(rtl::Cp1251ToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2 \x88\xB9"), "Привет €№");
    // Every byte but zero must survive the trip through UTF-8, including 0x98, to which
    // Windows-1251 assigns no character.
    std::string all;
    for (int i = 1; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(rtl::Utf8ToCp1251(rtl::Cp1251ToUtf8(all)), all);
    // Characters the code page cannot hold, and broken UTF-8.
    EXPECT_EQ(rtl::Utf8ToCp1251("a日b"), "a?b");
    // A lead byte with nothing after it becomes one question mark, and the converter must not read
    // past the end of the text.
    EXPECT_EQ(rtl::Utf8ToCp1251("a\xD0"), "a?");
    EXPECT_EQ(rtl::Utf8ToCp1251("\xFF" "z"), "?z");
}

// The distance between the cases is not constant in this code page: 32 for А and а, 16 for Ё and
// ё, 1 for І and і. Digits, the underscore and µ have no other case and must come through
// unchanged.
TEST(RtlText, CaseOfWindows1251)
{
    const std::string lower = rtl::Utf8ToCp1251("abcz абвгдежзийклмнопрстуфхцчшщъыьэюя ёђѓєѕіїјљњћќўџґ 1_µ");
    const std::string upper = rtl::Utf8ToCp1251("ABCZ АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ ЁЂЃЄЅІЇЈЉЊЋЌЎЏҐ 1_µ");
    EXPECT_EQ(rtl::UpperCase(lower), upper);
    EXPECT_EQ(rtl::LowerCase(upper), lower);
    EXPECT_EQ(rtl::UpperChar('q'), 'Q');

    EXPECT_EQ(rtl::CompareText("Main", "mAIN"), 0);
    // By plain byte value "a" (97) would come after "B" (66), so this holds only if case is folded
    // before comparing.
    EXPECT_LT(rtl::CompareText("a", "B"), 0);
    EXPECT_GT(rtl::CompareText("ab", "A"), 0);
    EXPECT_LT(rtl::CompareText("", "a"), 0);
    EXPECT_TRUE(rtl::SameText(rtl::Utf8ToCp1251("Ёжик"), rtl::Utf8ToCp1251("ЁЖИК")));
    EXPECT_FALSE(rtl::SameText("abc", "abd"));
}

TEST(RtlTime, DateTimeText)
{
    // The text changes with the time, so only its shape is checked; regex_match must cover the
    // whole string, which rules out extra characters at either end.
    EXPECT_TRUE(std::regex_match(rtl::DateTimeText(), std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)")))
        << rtl::DateTimeText();
}

}  // namespace
