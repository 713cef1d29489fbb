// The shared utilities: guarded conversions, number text, colours, lists,
// deleteDir and the console tokenizer.
#include "core/misc.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <vector>

#include "platform/rtl.h"
#include "platform/sys.h"
#include "support/TestSupport.h"

namespace {

using yorv_test::GermanLocale;

namespace stdfs = std::filesystem;


// --- ads2i / ads2f ---------------------------------------------------------------

void ExpectConversionTables()
{
    // A leading $ or 0x marks hexadecimal, and eight hex digits fill the whole word, sign bit
    // included: $FF808080 is 4286611584 unsigned, and less 2^32 it reads as -8355712.
    struct IntCase {
        const char* Text;
        int32_t Value;
    } ints[] = {{"$1F", 31}, {"-12", -12}, {"0x10", 16}, {"$FF808080", -8355712}, {"2147483647", INT32_MAX}};
    for (const auto& c : ints) EXPECT_EQ(ads2i(c.Text, "ctx"), c.Value) << c.Text;

    struct FloatCase {
        const char* Text;
        double Value;
    } floats[] = {{"1.5e2", 150.0}, {"  -0.25", -0.25}, {"3", 3.0}, {"+.5", 0.5}, {"1E-2", 0.01}};
    // The comparison is exact, so ads2f must give the same double as the compiler does for the
    // literal, even for 1E-2, which has no exact binary form.
    for (const auto& c : floats) EXPECT_EQ(ads2f(c.Text, "ctx"), c.Value) << c.Text;

    // Empty text has its own wording in both functions, without the "Exception" prefix.
    // "$123456789" fails because nine hex digits exceed 32 bits. A trailing blank is refused by
    // ads2f, although the leading blanks of "  -0.25" above are accepted.
    struct BadCase {
        bool Float;
        const char* Text;
        const char* Message;
    } bad[] = {
        {false, "12a", "Exception ads2i: _str=12a: engine_Foo"},
        {false, "", "ads2i: _str=\"\": engine_Foo"},
        {false, "1.5", "Exception ads2i: _str=1.5: engine_Foo"},
        {false, "$123456789", "Exception ads2i: _str=$123456789: engine_Foo"},
        {true, "1,5", "Exception ads2f: _str=1,5: engine_Foo"},
        {true, "", "ads2f: _str=engine_Foo"},
        {true, "1.5x", "Exception ads2f: _str=1.5x: engine_Foo"},
        {true, "1.5 ", "Exception ads2f: _str=1.5 : engine_Foo"},
    };
    for (const auto& c : bad) {
        // The recorder keeps earlier reports, so it is emptied for each row; the size check below
        // then proves that one bad text gives exactly one report.
        yorv_test::Reports().clear();
        // "mhl": the recorder ends the call like a shut-down.
        if (c.Float)
            EXPECT_THROW(ads2f(c.Text, "engine_Foo"), EShutdownRequested) << c.Text;
        else
            EXPECT_THROW(ads2i(c.Text, "engine_Foo"), EShutdownRequested) << c.Text;
        // ASSERT rather than EXPECT, because the lines below index element 0, which does not exist
        // if nothing was reported.
        ASSERT_EQ(yorv_test::Reports().size(), 1u) << c.Text;
        EXPECT_EQ(yorv_test::Reports()[0].Message, c.Message);
        EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
    }
}

TEST(Conversions, Ads2iAndAds2f)
{
    ExpectConversionTables();
}

TEST(Conversions, Ads2iAndAds2fUnderAGermanLocale)
{
    // German writes the decimal mark as a comma, so a conversion that follows the C locale would
    // stop at the point in "1.5e2" or print "1,500". The same tables must hold here, including the
    // refusal of "1,5".
    GermanLocale german;
    if (!german.Active) GTEST_SKIP() << "no German locale on this machine (install locales-all)";
    ExpectConversionTables();
    EXPECT_EQ(FloatToStrFixed(1.5, 3), "1.500");
    EXPECT_EQ(FloatToStrSci(-2.5), "-2.50000000000000E+0000");
}

TEST(Conversions, NumberText)
{
    EXPECT_EQ(IntToStr32(INT32_MIN), "-2147483648");
    EXPECT_EQ(IntToStr64(INT64_MAX), "9223372036854775807");
    // Eight digits is a minimum, not a limit: 0xABC is padded to 00000ABC, ten digits stay ten,
    // and -1 shows all sixteen digits of its two's complement form.
    EXPECT_EQ(Int64ToHex(0xABC), "00000ABC");
    EXPECT_EQ(Int64ToHex(0x123456789A), "123456789A");
    EXPECT_EQ(Int64ToHex(-1), "FFFFFFFFFFFFFFFF");
    // A positive number gets a blank where the minus would stand, so both signs give text of equal
    // width; the vector text below relies on the same form.
    EXPECT_EQ(FloatToStrSci(1.5), " 1.50000000000000E+0000");
    EXPECT_EQ(FloatToStrFixed(1.5, 3), "1.500");
    EXPECT_EQ(FloatToStrFixed(1234.56789, 4), "1234.5680");  // 7 significant digits, padded
    // The float nearest to 2.345 is about 2.34500003, a little past the half, so the second
    // decimal goes up to 5.
    EXPECT_EQ(FloatToStrFixed2(-2.345f), "-2.35");
    EXPECT_EQ(FloatToStrFixed2(0), "0.00");
}

struct TVec {
    float x, y, z;
};
// The sixteen floats lie next to each other, row after row, which lets the test pass the same
// matrix by object and by pointer to its first element.
struct TMat {
    float m[4][4];
};

TEST(Conversions, VectorAndMatrixText)
{
    EXPECT_EQ(VectorToStr(1, -2, 0.5f),
              "( 1.00000000000000E+0000;-2.00000000000000E+0000; 5.00000000000000E-0001)");
    EXPECT_EQ(VectorToStr(TVec{0, 0, 0}),
              "( 0.00000000000000E+0000; 0.00000000000000E+0000; 0.00000000000000E+0000)");
    // The last argument is the number of decimals in both forms: after the vector here, after
    // three separate numbers on the next line, where 0.125 with one decimal becomes 0.1.
    EXPECT_EQ(VectorToStrV(TVec{1, -2.5f, 0}, 2), "v(1.00 -2.50 0.00)");
    EXPECT_EQ(VectorToStrV(0.125f, 10, 3, 1), "v(0.1 10.0 3.0)");

    TMat id{};
    for (int i = 0; i < 4; ++i) id.m[i][i] = 1;
    // An off-diagonal value shows which index runs along a line: m[3][0] must come first in the
    // fourth row. A transposed output would put it at the end of the first.
    id.m[3][0] = -12.5f;
    // Two blanks follow every number, the last in a row too, and each row ends in a bare carriage
    // return, so the text also ends with one.
    const std::string want =
        "1.00  0.00  0.00  0.00  \r"
        "0.00  1.00  0.00  0.00  \r"
        "0.00  0.00  1.00  0.00  \r"
        "-12.50  0.00  0.00  1.00  \r";
    EXPECT_EQ(MatrixToStr(id), want);
    EXPECT_EQ(MatrixToStr(&id.m[0][0]), want);
}

TEST(Conversions, AnglesAndInterpolation)
{
    // The two directions are not exact inverses. DegToRad divides by 57.3, so 57.3 gives exactly
    // 1, while RadToDeg must turn pi into 180; a factor of 57.3 there would give about 180.01 and
    // fail.
    EXPECT_EQ(DegToRad(57.3f), 1.0f);
    EXPECT_FLOAT_EQ(DegToRad(90), 90 / 57.3f);
    EXPECT_FLOAT_EQ(RadToDeg(std::numbers::pi_v<float>), 180.0f);

    // Y1 belongs to X1 and Y2 to X2. X outside the range is extrapolated, not clamped: 150 on
    // 0..100 gives 15. For a falling line, 10 + (0 - 10) * 25 / 100 = 7.5. Equal X1 and X2 would
    // divide by zero, and the expected answer is 0.
    struct Case {
        float Y1, Y2, X1, X2, X, Want;
    } cases[] = {
        {0, 10, 0, 100, 50, 5}, {0, 10, 0, 100, 150, 15}, {10, 0, 0, 100, 25, 7.5f},
        {3, 7, 5, 5, 5, 0},     {-1, 1, -2, 2, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(LinearInterpolate(c.Y1, c.Y2, c.X1, c.X2, c.X), c.Want);
        EXPECT_FLOAT_EQ(LinearInterpolate2(c.Y1, c.Y2, c.X1, c.X2, c.X), c.Want);
    }
}

// --- Timers and memory --------------------------------------------------------------

TEST(Timers, ElapsedFromTheCounter)
{
    int64_t stamp = 0;
    StartTimer(stamp);
    EXPECT_GE(ElapsedMicroSec(stamp), 0.0f);
    // A stamp one second of ticks ago.
    stamp -= sys::PerformanceFrequency();
    // The lower bound sits just under one second to leave room for float rounding, and the upper
    // one is wide enough for a slow machine. Reading must not restart the stamp, since each check
    // after this still needs the full second.
    EXPECT_GE(ElapsedSec(stamp), 0.999f);
    EXPECT_LT(ElapsedSec(stamp), 60.0f);
    EXPECT_GE(ElapsedMilliSec(stamp), 999.0f);
    EXPECT_GE(ElapsedMicroSec(stamp), 999000.0f);
    LogElapsedSec("load", true, stamp);  // builds a line for a log that writes nothing
    LogElapsedSec("load", false, stamp);
    EXPECT_EQ(TimeScale, 1.0f);
}

TEST(Timers, MemoryStatus)
{
    int64_t phys = 0, swap = 0;
    GetMemStatusKB(phys, swap);
    EXPECT_GT(phys, 0);
    // The second figure may not be swap space alone: on a machine without swap that would be 0 and
    // fall below the physical memory.
    EXPECT_GE(swap, phys);
    const std::string text = GetMemStatusText();
    // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind("dwAvailPhys: ", 0), 0u) << text;
    EXPECT_NE(text.find(" kb, dwAvailPageFile: "), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 3), " kb");
    LogMemStage("stage");
}

// --- Flags, text, colours, lists ------------------------------------------------------

TEST(Flags, WordsOfEachSize)
{
    uint64_t f64 = 0;
    // Bit 40 lies outside a 32-bit word, so a helper that narrowed the mask on the way would lose
    // it.
    SetFlags64(f64, 1ull << 40);
    SetFlags64b(f64, 1);
    EXPECT_TRUE(TestFlags64(f64, 1ull << 40));
    ClearFlags64(f64, 1ull << 40);
    EXPECT_FALSE(TestFlags64(f64, 1ull << 40));
    // Clearing bit 40 must leave the other flag, set through SetFlags64b, as it was.
    EXPECT_EQ(f64, 1u);

    uint32_t f32 = 0;
    SetFlags(f32, 0x80000000u);
    // One common bit is enough: the mask also holds bit 0, which is not set, and the answer is
    // still true.
    EXPECT_TRUE(TestFlags(f32, 0x80000001u));
    EXPECT_FALSE(TestFlags(f32, 1));
    uint16_t f16 = 0;
    SetFlags16(f16, 0x8000);
    EXPECT_TRUE(TestFlags16(f16, 0x8000));
    EXPECT_FALSE(TestFlags16(f16, 0x0001));
    EXPECT_EQ(HiWordOf(0xABCD1234u), 0xABCDu);
}

TEST(Text, SmallRoutines)
{
    EXPECT_TRUE(StrSameNoCase("Main.Lua", "MAIN.LUA"));
    // In code page 1251 most Cyrillic capitals are 0x20 below their small letters, but Ё (0xA8)
    // and ё (0xB8) are 0x10 apart and need a case of their own.
    EXPECT_TRUE(StrSameNoCase(rtl::Utf8ToCp1251("ёлка"), rtl::Utf8ToCp1251("ЁЛКА")));
    EXPECT_FALSE(StrSameNoCase("a", "ab"));

    // Positions count from 1, so start 2 with count 3 gives "ell". A count past the end is cut
    // short. Start 0 acts like start 1 without shortening the count ("he"), and a start past the
    // end or a count of zero or less gives an empty string.
    struct Case {
        const char* S;
        int32_t Start, Count;
        const char* Want;
    } cases[] = {
        {"hello", 2, 3, "ell"}, {"hello", 4, 10, "lo"}, {"hello", 6, 1, ""},
        {"hello", 5, 1, "o"},   {"hello", 0, 2, "he"},  {"hello", 1, 0, ""},
        {"hello", 2, -1, ""},   {"", 1, 1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SubStr(c.S, c.Start, c.Count), c.Want) << c.S << " " << c.Start;

    std::string s = "ab";
    AppendStr(s, "cd");
    EXPECT_EQ(s, "abcd");
    EXPECT_EQ(SlashPath("data\\scripts\\x.lua"), "data/scripts/x.lua");
    // Unlike SlashPath, this one leaves the backslash alone.
    EXPECT_EQ(ConvertPathSPTS("a\\b"), "a\\b");
}

TEST(Colours, AlphaLerpScale)
{
    EXPECT_FLOAT_EQ(ColorAlpha(0x80FFFFFFu), 128 / 255.0f);
    EXPECT_EQ(ColorAlpha(0xFF000000u), 1.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // All four channels are mixed, alpha included. At 0.25 from zero, 0xFF gives 63.75 and rounds
    // to 0x40, while 0x80, 0x40 and 0x20 give 0x20, 0x10 and 0x08. A NaN factor gives 0 in every
    // channel, whatever the two colours are.
    struct Case {
        uint32_t C1, C2;
        float T;
        uint32_t Want;
    } cases[] = {
        {0xFF000000u, 0xFFFFFFFFu, 0.5f, 0xFF808080u},  // 127.5 to the even 128
        {0x00000000u, 0xFF804020u, 0.0f, 0x00000000u},
        {0x00000000u, 0xFF804020u, 1.0f, 0xFF804020u},
        {0x00000000u, 0xFF804020u, 0.25f, 0x40201008u},
        {0x10203040u, 0x10203040u, 0.7f, 0x10203040u},
        {0x000000FFu, 0xFFFFFF00u, 2.0f, 0xFFFFFF00u},   // beyond the end: clamped
        {0x000000FFu, 0xFFFFFF00u, -1.0f, 0x000000FFu},
        {0x12345678u, 0xFFFFFFFFu, nan, 0x00000000u},
    };
    for (const auto& c : cases) EXPECT_EQ(LerpColor(c.C1, c.C2, c.T), c.Want) << std::hex << c.C1 << " " << c.T;

    // The input alpha 0x80 is dropped and the result is always opaque; only the three lower
    // channels are scaled.
    EXPECT_EQ(ScaleColorRGB(0x80102030u, 2.0f), 0xFF204060u);
    // 255 * 0.5 = 127.5 becomes 0x7F and 17 * 0.5 = 8.5 becomes 8, where LerpColor would round.
    EXPECT_EQ(ScaleColorRGB(0x00FF8011u, 0.5f), 0xFF7F4008u);  // truncated
    // Clamped, not wrapped round into a dark channel.
    EXPECT_EQ(ScaleColorRGB(0x00FF8010u, 2.0f), 0xFFFFFF20u);
    EXPECT_EQ(ScaleColorRGB(0x00FF8010u, -1.0f), 0xFF000000u);
}

// The truncating form ScaleColorRGB had before it went without a call.
uint32_t ScaleColorRGBByTrunc(uint32_t color, float k)
{
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        // An 8-bit channel times a float's 24-bit mantissa fits in a double, so the product is
        // exact and the truncation sees no earlier rounding.
        int64_t v = rtl::Trunc(static_cast<double>((color >> shift) & 0xFF) * k);
        // The clamp must come before the shift below: a value above 255, or a negative one turned
        // unsigned, would spill into the neighbouring channels.
        v = std::clamp<int64_t>(v, 0, 255);
        out |= static_cast<uint32_t>(v) << shift;
    }
    return out;
}

TEST(Colors, ScaleColorRGBTruncatesThenClampsForEveryChannelAndFactor)
{
    using lim = std::numeric_limits<float>;
    std::vector<float> factors = {0.0f,       -0.0f,          1.0f,          -1.0f,        0.5f,        2.0f,
                                  lim::quiet_NaN(), -lim::quiet_NaN(), lim::infinity(), -lim::infinity(),
                                  lim::max(), -lim::max(),     lim::min(),     -lim::min(), lim::denorm_min(),
                                  -lim::denorm_min(), 1e10f,   -1e10f,        9.3e18f,     -9.3e18f,
                                  1e30f,      -1e30f,         1.0f / 255,    255.0f,      256.0f};
    // Products landing on, just under and just over every whole value a
    // channel can reach, and their negatives.
    for (int c = 1; c < 256; ++c)
        for (int n : {1, 2, 127, 128, 254, 255, 256}) {
            // Channel value c times n / c lands on n, or a rounding step beside it, which is where
            // truncation can go either way. The n near 1 test the edge to zero, those near 255 the
            // clamp; for c = 3 and n = 128 the factor is about 42.67.
            const float k = float(n) / float(c);
            for (float f : {k, std::nextafter(k, 0.0f), std::nextafter(k, lim::infinity())}) {
                factors.push_back(f);
                factors.push_back(-f);
            }
        }
    // A fixed seed makes each run use the same colours, so a failure can be repeated. Overflow in
    // the step is intended and well defined for unsigned numbers.
    uint32_t seed = 12345;
    for (float k : factors)
        for (uint32_t c = 0; c < 256; ++c) {
            seed = seed * 1664525u + 1013904223u;
            // Every value in every channel, with the other two and alpha mixed.
            const uint32_t color = (seed & 0xFF000000u) | c << 16 | ((c + 85) & 0xFF) << 8 | ((c + 170) & 0xFF);
            // The two rotations move the colour channels round while alpha stays put. For c = 0
            // the channels are 00 55 AA, then 55 AA 00, then AA 00 55, so each value visits every
            // channel.
            for (uint32_t rotated : {color, (color & 0xFF000000u) | (color & 0xFFFF) << 8 | (color >> 16 & 0xFF),
                                     (color & 0xFF000000u) | (color & 0xFF) << 16 | (color >> 8 & 0xFFFF)})
                ASSERT_EQ(ScaleColorRGB(rotated, k), ScaleColorRGBByTrunc(rotated, k))
                    << std::hex << rotated << " " << std::hexfloat << k;
        }
}

// The plain per-channel formula, rounded through rtl::Round.
uint32_t LerpColorByRound(uint32_t c1, uint32_t c2, float t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // This division is done in float and only then widened. Doing it in double would shift
        // values near a half step and could change the rounded byte.
        double a = static_cast<float>((c1 >> shift) & 0xFF) / 255.0f;
        double b = static_cast<float>((c2 >> shift) & 0xFF) / 255.0f;
        double v = a + (b - a) * t;
        // Written as a negated comparison so that NaN, which fails every comparison, also becomes
        // 0; a plain v < 0.0 would let it through to the rounding.
        if (!(v > 0.0)) v = 0.0;
        if (v > 1.0) v = 1.0;
        out |= static_cast<uint32_t>(rtl::Round(v * 255.0)) << shift;
    }
    return out;
}

TEST(Colors, LerpColorMatchesThePlainFormulaForEveryChannelPairAndFactor)
{
    using lim = std::numeric_limits<float>;
    const std::vector<float> edges = {0.0f,       -0.0f,          1.0f,           -1.0f,         0.5f,
                                      0.25f,      0.75f,          2.0f,           lim::quiet_NaN(), -lim::quiet_NaN(),
                                      lim::infinity(), -lim::infinity(), lim::max(),  -lim::max(),   lim::min(),
                                      lim::denorm_min(), -lim::denorm_min(), 1e10f,  -1e10f,        1.0f / 255,
                                      0.5f / 255, 1.5f / 255,     std::nextafter(0.5f, 0.0f), std::nextafter(0.5f, 1.0f),
                                      std::nextafter(1.0f, 0.0f), std::nextafter(1.0f, 2.0f)};
    // Every pair of channel values at every place, against the edge factors.
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t b = 0; b < 256; ++b) {
            // The multiplication copies one byte into all four places: 0x80 becomes 0x80808080.
            // One call thus checks a pair in every channel at once.
            const uint32_t c1 = a * 0x01010101u, c2 = b * 0x01010101u;
            for (float t : edges)
                ASSERT_EQ(LerpColor(c1, c2, t), LerpColorByRound(c1, c2, t))
                    << std::hex << c1 << " " << c2 << " " << std::hexfloat << t;
        }
    // Factors landing on, just under and just over every half step.
    uint32_t seed = 2024;
    // The seed is captured by reference, so the loops below share one running sequence; adding or
    // removing a call changes all the colours that follow.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    // One step of 1/510 is half a channel step between 0 and 255: k = 255 gives 127.5, a rounding
    // tie. The range runs a little past 0 and 510 to cross both clamps.
    for (int k = -8; k <= 520; ++k) {
        const float t = float(k) / 510.0f;
        for (float f : {t, std::nextafter(t, -1.0f), std::nextafter(t, 2.0f)})
            for (int i = 0; i < 64; ++i) {
                // The first eight rounds pair a colour with its complement, so the two values in
                // each channel add up to 255 and their middle is the tie at 127.5.
                const uint32_t c1 = next(), c2 = i < 8 ? 0xFFFFFFFFu - c1 : next();
                ASSERT_EQ(LerpColor(c1, c2, f), LerpColorByRound(c1, c2, f))
                    << std::hex << c1 << " " << c2 << " " << std::hexfloat << f;
            }
    }
    // Random colours with any bit pattern of a factor, or one near 0..1.
    for (int i = 0; i < 400000; ++i) {
        const uint32_t c1 = next(), c2 = next(), bits = next();
        float t;
        // Odd rounds copy raw bits into the float, which also brings in NaN, infinities and
        // denormals; memcpy does this without breaking the aliasing rules.
        if (i & 1) {
            std::memcpy(&t, &bits, sizeof t);
        } else {
            // The upper 24 bits fit a float exactly. Divided by 2^24 they give 0 up to but not
            // including 1, which is stretched to -0.5..1.5 so that both clamps are met.
            t = float(bits >> 8) / float(1u << 24) * 2.0f - 0.5f;
        }
        ASSERT_EQ(LerpColor(c1, c2, t), LerpColorByRound(c1, c2, t))
            << std::hex << c1 << " " << c2 << " " << std::hexfloat << t;
    }
}

TEST(Lists, FreeSlotAndRemoveAll)
{
    int a = 0, b = 0, c = 0, d = 0;
    std::vector<int*> list{&a, nullptr, &c};
    // The result is the index used. The null at 1 is filled first; with no null left, the next add
    // goes to the end and returns 3.
    EXPECT_EQ(ListAddToFreeSlot(list, &d), 1);
    EXPECT_EQ(list, (std::vector<int*>{&a, &d, &c}));
    EXPECT_EQ(ListAddToFreeSlot(list, &b), 3);
    EXPECT_EQ(list.size(), 4u);

    std::vector<int*> items{&a, &c, &c};
    std::vector<int*> target{&a, &b, &a, &c};
    ListRemoveAll(&target, &items);
    // Each entry in items removes one occurrence, the first: &a takes the one at the front and
    // leaves the later one, the first &c takes the only &c, and the second &c finds nothing.
    EXPECT_EQ(target, (std::vector<int*>{&b, &a}));
    // nullptr gives the compiler nothing to deduce the element type from, so it is named. A null
    // on either side must change nothing.
    ListRemoveAll<int>(&target, nullptr);
    ListRemoveAll<int>(nullptr, &items);
    EXPECT_EQ(target.size(), 2u);
    // The same list is both source and target, so the routine must cope with its list of items
    // shrinking while it works.
    ListRemoveAll(&target, &target);
    EXPECT_TRUE(target.empty());
}

// --- deleteDir --------------------------------------------------------------------------

void Touch(const std::string& path)
{
    stdfs::create_directories(stdfs::path(path).parent_path());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the caller goes on.
    std::ofstream(path) << "x";
}

TEST(DeleteDir, DeletesTheTreeButNotALinkedFolder)
{
    const std::string root = yorv_test::MakeTempDir();
    Touch(root + "/Keep/keep.txt");
    Touch(root + "/Profile/save/slot1.sav");
    Touch(root + "/Profile/save/deep/x.bin");
    Touch(root + "/Profile/profile.cfg");
    stdfs::create_directory_symlink(root + "/Keep", root + "/Profile/save/linked");
    stdfs::create_symlink(root + "/Keep/keep.txt", root + "/Profile/file_link");

    // Backslashes, a closing separator and the wrong letter case all at once: the folder on disk
    // is "Profile", so the path must be matched without regard to case.
    EXPECT_TRUE(deleteDir(root + "\\profile\\"));
    EXPECT_FALSE(stdfs::exists(root + "/Profile"));
    EXPECT_TRUE(stdfs::exists(root + "/Keep/keep.txt"));
    EXPECT_TRUE(yorv_test::Reports().empty());

    // Given the link itself: the link goes, its target stays whole.
    stdfs::create_directory_symlink(root + "/Keep", root + "/Alias");
    EXPECT_TRUE(deleteDir(root + "/alias"));
    // symlink_status looks at the link itself; a plain exists follows it and would miss a link
    // left dangling.
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(root + "/Alias")));
    EXPECT_TRUE(stdfs::exists(root + "/Keep/keep.txt"));

    // A missing folder is an ordinary false, not a reported failure.
    EXPECT_FALSE(deleteDir(root + "/missing"));
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// Makes a file that even root cannot delete (immutable), for the failure text.
class TUndeletable {
public:
    explicit TUndeletable(const std::string& path) : Path(path)
    {
        int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0) return;
        int flags = 0;
        // The present flags are read first, so that setting the immutable bit keeps the file's
        // other attributes. If either call is refused, for lack of rights or of file system
        // support, Active stays false and the test is skipped.
        if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            Active = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close(fd);
    }
    // Takes the flag off again, but only if the constructor managed to set it; otherwise the file
    // could not be deleted afterwards.
    ~TUndeletable()
    {
        if (!Active) return;
        int fd = open(Path.c_str(), O_RDONLY);
        int flags = 0;
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) close(fd);
    }
    bool Active = false;
    std::string Path;
};

TEST(DeleteDir, ReportsWhatItCannotDelete)
{
    const std::string root = yorv_test::MakeTempDir();
    Touch(root + "/P/sub/locked.txt");
    bool blocked = false;
    std::optional<TUndeletable> lock;
    // Permission bits do not stop root, so root needs the immutable flag, and other users, who
    // normally may not set that flag, get a read-only folder instead.
    if (geteuid() != 0) {
        // Without write rights on the folder its entries cannot go.
        stdfs::permissions(root + "/P/sub", stdfs::perms::owner_read | stdfs::perms::owner_exec);
        blocked = true;
    } else {
        // emplace builds the object in place. Assigning a temporary would run its destructor,
        // which clears the flag at once.
        lock.emplace(root + "/P/sub/locked.txt");
        blocked = lock->Active;
    }
    if (!blocked) GTEST_SKIP() << "cannot make an undeletable file here";

    EXPECT_THROW(deleteDir(root + "/P"), EShutdownRequested);
    // One report only: the throw ends the deletion at the locked file, before the folders above it
    // are tried.
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(yorv_test::Reports()[0].Message, "deleteDir fault - can`t delete file locked.txt in " + root + "/P/sub");
    EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
    // Gives the folder its write right back so that the temporary tree can be removed.
    stdfs::permissions(root + "/P/sub", stdfs::perms::owner_all);
}

// --- Tokenizer ----------------------------------------------------------------------------

std::vector<std::string> Tokens(const std::string& text, const std::string& delims, int count)
{
    // The tokenizer keeps its text and position in these two shared variables, so both must be set
    // before the first call. Positions count from 1.
    ParseText = text;
    ParsePos = 1;
    std::vector<std::string> out;
    // The number of calls is fixed because an empty token does not prove the end: a pair of quotes
    // with nothing inside gives one too.
    for (int i = 0; i < count; ++i) out.push_back(ParseNextToken(delims));
    return out;
}

TEST(Tokenizer, Cases)
{
    const std::string blank = " ";
    const std::string console = " " + ParseLineEnd;
    using V = std::vector<std::string>;
    // The length of Want also sets how many tokens are read, so the closing "" checks that a call
    // after the last word yields nothing.
    struct Case {
        std::string Text, Delims;
        V Want;
    } cases[] = {
        {"set name \"two words\"\r", blank, {"set", "name", "two words", ""}},
        {"x 1\r", console, {"x", "1", ""}},
        {"x 1", console, {"x", ""}},  // the last character never starts a token
        {"a   b\r\n", console, {"a", "b", ""}},
        {"say \"unclosed text", blank, {"say", "unclosed text", ""}},
        {"\"\" x\r", console, {"", "x", ""}},
        {"x", console, {""}},
        {"", console, {""}},
        {"ab,cd;ef\r", ",;\r", {"ab", "cd", "ef", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(Tokens(c.Text, c.Delims, static_cast<int>(c.Want.size())), c.Want) << c.Text;
}

TEST(Tokenizer, PositionAfterEachToken)
{
    ParseText = "go  fast\r";
    ParsePos = 1;
    std::string token;
    ParseNextToken(" \r\n", token);
    EXPECT_EQ(token, "go");
    EXPECT_EQ(ParsePos, 5);  // on the start of the next token
    ParseNextToken(" \r\n", token);
    EXPECT_EQ(token, "fast");
    // The text has 9 characters, so 10 is one past its end.
    EXPECT_EQ(ParsePos, 10);

    ParsePos = -3;  // a bad position starts at the beginning instead of reading outside
    ParseNextToken(" \r\n", token);
    EXPECT_EQ(token, "go");
}

}  // namespace
