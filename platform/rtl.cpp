/*
 * Runtime helpers that give the same result whatever the process locale or FPU rounding mode:
 * rounding, number parsing and printing, a pseudo-random generator, Windows-1251 conversion and
 * case folding, local time, and a BMP decoder. Most are pure functions of their arguments. The
 * generator is the exception: its state is one process-wide atomic seed, and its entry points
 * first read YORV_SEED, once, before they touch that seed. The case and reverse code page tables
 * are built on first use and stay constant afterwards. Parsers report bad text as an empty
 * optional, and the BMP reader returns false with a reason.
 */
#include "platform/rtl.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace rtl {

// --- Rounding ------------------------------------------------------------------

namespace {

// Converting a double that does not fit to an integer is undefined in C++, so NaN becomes 0 and
// values out of range saturate. The bounds differ on purpose: -2^63 itself fits in an int64_t,
// +2^63 does not.
int64_t ClampToInt64(double x)
{
    // 2^63 is exact as a double; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (std::isnan(x)) return 0;
    if (x >= limit) return INT64_MAX;
    if (x < -limit) return INT64_MIN;
    return static_cast<int64_t>(x);
}

}  // namespace

int64_t Round(double x)
{
    // Done by hand: the FPU rounding mode is process state and may be changed
    // by a library under us.
    if (std::isnan(x)) return 0;
    double f = std::floor(x);
    // For an infinity this difference is NaN, both comparisons below fail, and the clamp then
    // saturates the untouched value.
    double diff = x - f;
    if (diff > 0.5)
        f += 1.0;
    else if (diff == 0.5 && std::fmod(f, 2.0) != 0.0)
        f += 1.0;
    return ClampToInt64(f);
}

// Drops the fraction toward zero, so -2.7 gives -2; NaN and values out of range follow the clamp.
int64_t Trunc(double x)
{
    return ClampToInt64(std::trunc(x));
}

// --- Number parsing ------------------------------------------------------------

namespace {

// Only the space character counts as blank, not tabs. The result equals the size when nothing else
// is there, so callers must test it before indexing.
size_t SkipBlanks(const std::string& s)
{
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return i;
}

// A plain range test depends on no locale and accepts negative char values, which std::isdigit
// does not.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Takes leading spaces, a sign, digits with an optional point and an optional exponent, and must
// use up the whole text. "5." and ".5" are numbers, "." and "5 " are not. The pieces are collected
// as text and rebuilt for from_chars, while the sign is kept aside and applied last, so "-0" gives
// negative zero.
std::optional<double> ParseFloat(const std::string& text)
{
    size_t i = SkipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::string intPart, fracPart;
    while (i < text.size() && IsDigit(text[i])) intPart += text[i++];
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) fracPart += text[i++];
    }
    if (intPart.empty() && fracPart.empty()) return std::nullopt;
    bool expNegative = false;
    std::string expPart;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            expNegative = text[i] == '-';
            ++i;
        }
        while (i < text.size() && IsDigit(text[i])) expPart += text[i++];
        // An exponent letter needs at least one digit after it: "1e" and "1e+" are rejected.
        if (expPart.empty()) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;

    // A canonical form from_chars takes whatever the process locale is.
    std::string canon = (intPart.empty() ? "0" : intPart) + "." + (fracPart.empty() ? "0" : fracPart);
    if (!expPart.empty()) canon += std::string("e") + (expNegative ? "-" : "") + expPart;
    double value = 0;
    auto res = std::from_chars(canon.data(), canon.data() + canon.size(), value, std::chars_format::general);
    // from_chars reports too large and too small with the same code and leaves value unchanged, so
    // the two cases have to be told apart here.
    if (res.ec == std::errc::result_out_of_range) {
        // Decide between underflow (0) and overflow (not a number) from the
        // decimal magnitude.
        long exponent = 0;
        for (char c : expPart) {
            exponent = exponent * 10 + (c - '0');
            // Stopping here keeps a long run of exponent digits from overflowing the long; 100000
            // is already far outside the range of a double.
            if (exponent > 100000) break;
        }
        if (expNegative) exponent = -exponent;
        size_t lead = intPart.find_first_not_of('0');
        long magnitude;
        // The magnitude is the decimal position of the first nonzero digit, shifted by the
        // exponent. "1e400" gives 1 + 400 = 401 and is rejected as overflow; "0.001e-400" gives -2
        // - 400 = -402 and becomes zero.
        if (lead != std::string::npos) {
            magnitude = static_cast<long>(intPart.size() - lead) + exponent;
        } else {
            size_t fracLead = fracPart.find_first_not_of('0');
            // With nothing but zero digits the value is zero, whatever the exponent says.
            if (fracLead == std::string::npos) return negative ? -0.0 : 0.0;
            magnitude = -static_cast<long>(fracLead) + exponent;
        }
        if (magnitude < 0) return negative ? -0.0 : 0.0;
        return std::nullopt;
    }
    if (res.ec != std::errc() || res.ptr != canon.data() + canon.size()) return std::nullopt;
    return negative ? -value : value;
}

// Accepts leading spaces, a sign, then decimal digits or hex digits after "$" or "0x". The sign
// comes before the prefix, and any character left over rejects the text.
std::optional<int32_t> ParseInt(const std::string& text)
{
    size_t i = SkipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Catches empty text, a lone sign and a prefix without digits such as "$" or "0x".
    if (i >= text.size()) return std::nullopt;
    uint64_t value = 0;
    if (hex) {
        int significant = 0;
        for (; i < text.size(); ++i) {
            int d = HexDigit(text[i]);
            if (d < 0) return std::nullopt;
            // Leading zeros are not counted, so "$0000000001" is 1. At most eight significant
            // digits pass, which keeps value within 32 bits.
            if (value != 0 || d != 0) ++significant;
            if (significant > 8) return std::nullopt;
            value = value * 16 + static_cast<uint64_t>(d);
        }
        // Eight hex digits fill the word: "$FF808080" is a negative integer.
        uint32_t bits = static_cast<uint32_t>(value);
        // Negation is done on the unsigned word, where it wraps by definition: "-$1" becomes
        // 0xFFFFFFFF, which is -1.
        if (negative) bits = 0u - bits;
        return static_cast<int32_t>(bits);
    }
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        // Checking after each digit keeps the accumulator from overflowing on long input.
        // 2147483648 is let through here because it is valid with a minus sign; the test after the
        // loop refuses it without one.
        if (value > 2147483648ull) return std::nullopt;
    }
    if (!negative && value > 2147483647ull) return std::nullopt;
    int64_t v = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return static_cast<int32_t>(v);
}

// --- Number printing -----------------------------------------------------------

std::string FloatToStrDefault(double x)
{
    // The fixed-width form: a sign column that holds a space unless the value is below zero, then
    // 15 digits and an exponent of at least four digits. 1.5 prints as " 1.50000000000000E+0000".
    if (std::isnan(x)) return " NAN";
    if (std::isinf(x)) return x < 0 ? "-INF" : " INF";
    char buf[64];
    // 15 significant digits: one before the point, 14 after.
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 14);
    std::string s(buf, res.ptr);
    size_t e = s.find('e');
    std::string mantissa = s.substr(0, e);
    int exponent = 0;
    // from_chars does not accept a leading plus, so it is stepped over; a minus is left in place
    // to be parsed.
    std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exponent);
    char expText[16];
    std::snprintf(expText, sizeof expText, "E%c%04d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return std::string(x < 0 ? "-" : " ") + mantissa + expText;
}

std::string FloatToStrShort(double x)
{
    if (std::isnan(x)) return "NAN";
    if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back as exactly the same
    // double.
    auto res = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, res.ptr);
}

std::string SingleToStrShort(float x)
{
    if (std::isnan(x)) return "NAN";
    if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
    char buf[64];
    // The float overload must be the one called: 0.1f gives "0.1" here, while widening it to
    // double first would print the extra digits of its binary value.
    auto res = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, res.ptr);
}

std::string FloatToStrFixed(double x, int digits)
{
    if (std::isnan(x)) return "NAN";
    if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
    // The clamp also bounds the output: the largest double has 309 integer digits, so with sign,
    // point and 30 decimals it fits in buf.
    if (digits < 0) digits = 0;
    if (digits > 30) digits = 30;
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, digits);
    return std::string(buf, res.ptr);
}

std::string FloatToStrF(double x, int precision, int digits)
{
    if (std::isnan(x)) return "NAN";
    if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
    // precision is the number of significant digits, digits the number of decimals; out-of-range
    // requests are clamped, not refused.
    if (precision < 1) precision = 1;
    if (precision > 18) precision = 18;
    if (digits < 0) digits = 0;
    if (digits > 18) digits = 18;

    // Decimal digits of |x| (D) with the point after `exp10` of them.
    std::string d;
    // The value is 0.d times 10^exp10: 123.45 has digits 12345 and exp10 3, 0.05 has digit 5 and
    // exp10 -1. Zero is an empty d with exp10 0.
    int exp10 = 0;
    if (x != 0) {
        char buf[64];
        // 31 correctly rounded digits: enough to round half away from zero
        // at any position we cut below.
        auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 30);
        std::string s(buf, res.ptr);
        size_t e = s.find('e');
        // Joins the digit before the point, at index 0, with those between the point and the "e".
        d = s.substr(0, 1) + s.substr(2, e - 2);
        int e10 = 0;
        std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), e10);
        exp10 = e10 + 1;
    }
    // Cuts d to its first keep digits, rounding half away from zero, and strips trailing zeros. If
    // the carry runs off the front, the number gains a place: 9.996 kept to three digits turns 999
    // into 1000, exp10 goes from 1 to 2, and with two decimals the text is "10.00".
    auto roundAt = [&](int keep) {
        // The first digit lies more than one place beyond the last one kept, so the value is too
        // small to round up: 0.0004 with two decimals gives keep -1 and becomes zero.
        if (keep < 0) {
            d.clear();
            return;
        }
        // keep may be 0, and then the first digit alone decides: 0.006 with two decimals has exp10
        // -2, rounds up to the digit 1 with exp10 -1, and prints "0.01".
        bool up = keep < static_cast<int>(d.size()) && d[static_cast<size_t>(keep)] >= '5';
        if (keep < static_cast<int>(d.size())) d.resize(static_cast<size_t>(keep));
        if (up) {
            int i = keep - 1;
            while (i >= 0 && d[static_cast<size_t>(i)] == '9') d[static_cast<size_t>(i--)] = '0';
            if (i >= 0)
                ++d[static_cast<size_t>(i)];
            else {
                d.insert(d.begin(), '1');
                ++exp10;
            }
        }
        while (!d.empty() && d.back() == '0') d.pop_back();
        if (d.empty()) exp10 = 0;
    };
    // The tighter of the two limits wins: significant digits overall, or the integer digits plus
    // the requested decimals.
    roundAt(std::min(precision, exp10 + digits));
    // Taken after rounding, so a small negative value that rounds to nothing prints "0.00" and not
    // "-0.00".
    const bool negative = x < 0 && !d.empty();

    // Tested after rounding, since a carry can raise exp10. d cannot be empty here, because an
    // empty d has exp10 0 and precision is at least 1. With precision 3, 12345 prints as
    // "1.23E+4".
    if (exp10 > precision) {
        // Too many integer digits for the precision: exponent form.
        std::string s = negative ? "-" : "";
        s += d[0];
        if (d.size() > 1) s += "." + d.substr(1);
        s += "E+" + std::to_string(exp10 - 1);
        return s;
    }
    std::string s = negative ? "-" : "";
    // Positions outside d read as zero: the stripped trailing zeros, and the zeros between the
    // point and the first digit of a small number.
    auto digitAt = [&](int pos) -> char {
        return pos >= 0 && pos < static_cast<int>(d.size()) ? d[static_cast<size_t>(pos)] : '0';
    };
    if (exp10 <= 0)
        s += '0';
    else
        for (int i = 0; i < exp10; ++i) s += digitAt(i);
    if (digits > 0) {
        s += '.';
        for (int i = 0; i < digits; ++i) s += digitAt(exp10 + i);
    }
    return s;
}

std::string IntToStr(int64_t x)
{
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, res.ptr);
}

// digits is a minimum width: 255 with 4 gives "00FF", and a longer number is not cut. The do loop
// gives zero its one digit.
std::string IntToHex(uint64_t x, int digits)
{
    static const char hexDigits[] = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), hexDigits[x & 15]);
        x >>= 4;
    } while (x != 0);
    if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
    return s;
}

// --- Random generator ----------------------------------------------------------

namespace {

std::atomic<uint32_t> Seed{0};
std::once_flag EnvOnce;
// Not atomic: it is written only inside the call_once below and read only after that call has
// returned, which orders the two.
bool SeededFromEnv = false;

void SeedFromEnvOnce()
{
    std::call_once(EnvOnce, [] {
        const char* env = std::getenv("YORV_SEED");
        // An empty variable counts as unset.
        if (!env || !*env) return;
        const std::string text(env);
        uint32_t big = 0;
        auto res = std::from_chars(text.data(), text.data() + text.size(), big);
        // ParseInt goes first so that hex and negative seeds work; "-1" becomes 0xFFFFFFFF. A
        // decimal such as 3000000000 fails there and is taken by the unsigned parse instead.
        if (auto v = ParseInt(text)) {
            Seed.store(static_cast<uint32_t>(*v));
            SeededFromEnv = true;
        } else if (res.ec == std::errc() && res.ptr == text.data() + text.size()) {
            Seed.store(big);  // a seed above the signed range
            SeededFromEnv = true;
        } else {
            std::fprintf(stderr, "YORV_SEED=%s is not a number; the generator is not seeded from it\n", env);
        }
    });
}

// Advances the shared seed by one step of a linear congruential generator modulo 2^32 and returns
// the new state. From seed 0 the states are 1, then 134775814.
uint32_t NextSeed()
{
    SeedFromEnvOnce();
    uint32_t old = Seed.load(std::memory_order_relaxed);
    uint32_t next;
    // A failed exchange reloads old with the current seed, so next is computed again. Threads
    // calling at once therefore take separate steps of the sequence.
    do {
        next = old * 134775813u + 1u;
    } while (!Seed.compare_exchange_weak(old, next, std::memory_order_relaxed));
    return next;
}

}  // namespace

void Randomize(uint32_t seed)
{
    // The environment must be consumed before the store; otherwise the first later draw would read
    // it and overwrite the seed given here.
    SeedFromEnvOnce();
    Seed.store(seed);
}

void Randomize()
{
    SeedFromEnvOnce();
    // A deterministic run keeps one sequence from its seed to the end.
    if (SeededFromEnv) return;
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    Seed.store(static_cast<uint32_t>(now));
}

uint32_t RandSeed()
{
    SeedFromEnvOnce();
    return Seed.load();
}

// Scales the 32-bit state into 0..range-1 through the high half of the product, which favours the
// upper bits: state 0x80000000 with range 10 gives 5. A range of 0 returns 0 but still advances
// the sequence.
uint32_t Random(uint32_t range)
{
    uint32_t s = NextSeed();
    return static_cast<uint32_t>((static_cast<uint64_t>(s) * range) >> 32);
}

// Gives a value from 0 up to but not including 1 in steps of 2^-32; a double holds each of them
// exactly.
double RandomFloat()
{
    return static_cast<double>(NextSeed()) * (1.0 / 4294967296.0);
}

// --- Windows-1251 ----------------------------------------------------------------

namespace {

// Unicode code points of the bytes 0x80..0xFF; 0x98 is unassigned and kept
// as U+0098 so every byte survives a round trip.
const uint16_t Cp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Lower-case byte -> upper-case byte outside a-z and the block 0xE0..0xFF.
const uint8_t CasePairs[][2] = {
    {0x83, 0x81}, {0x90, 0x80}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9D, 0x8D}, {0x9E, 0x8E},
    {0x9F, 0x8F}, {0xA2, 0xA1}, {0xB3, 0xB2}, {0xB4, 0xA5}, {0xB8, 0xA8}, {0xBA, 0xAA},
    {0xBC, 0xA3}, {0xBE, 0xBD}, {0xBF, 0xAF},
};

// Byte-to-byte case maps for Windows-1251. Both start as the identity, so bytes without a partner,
// such as digits and signs, map to themselves, and each pair is entered in both directions.
struct TCaseTables {
    std::array<uint8_t, 256> Upper{}, Lower{};
    TCaseTables()
    {
        for (int i = 0; i < 256; ++i) Upper[i] = Lower[i] = static_cast<uint8_t>(i);
        auto pair = [this](int lower, int upper) {
            Upper[lower] = static_cast<uint8_t>(upper);
            Lower[upper] = static_cast<uint8_t>(lower);
        };
        for (int c = 'a'; c <= 'z'; ++c) pair(c, c - 32);
        for (int c = 0xE0; c <= 0xFF; ++c) pair(c, c - 32);
        for (const auto& p : CasePairs) pair(p[0], p[1]);
    }
};

const TCaseTables& CaseTables()
{
    static const TCaseTables tables;
    return tables;
}

// Three bytes are enough because the callers pass 16-bit table entries. U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The size must stay above the largest code point in Cp1251High, now U+2122, because the fill loop
// indexes by those values without a check.
const std::array<int16_t, 0x2200>& ReverseTable()
{
    // Code point -> byte for everything up to U+21FF; -1 when unmapped.
    static const auto table = [] {
        std::array<int16_t, 0x2200> t;
        t.fill(-1);
        for (int i = 0; i < 0x80; ++i) t[static_cast<size_t>(i)] = static_cast<int16_t>(i);
        for (int i = 0; i < 128; ++i) t[Cp1251High[i]] = static_cast<int16_t>(0x80 + i);
        return t;
    }();
    return table;
}

}  // namespace

char16_t Cp1251ToWide(unsigned char b)
{
    return b < 0x80 ? char16_t(b) : char16_t(Cp1251High[b - 0x80]);
}

// The size test guards the lookup: units from U+2200 up have no entry and give -1, like unmapped
// ones below.
int32_t WideToCp1251(char16_t c)
{
    return c < ReverseTable().size() ? ReverseTable()[c] : -1;
}

std::string Cp1251ToUtf8(const std::string& s)
{
    std::string out;
    out.reserve(s.size() * 2);
    for (char ch : s) {
        auto b = static_cast<uint8_t>(ch);
        if (b < 0x80)
            out += ch;
        else
            AppendUtf8(out, Cp1251High[b - 0x80]);
    }
    return out;
}

// Decodes UTF-8 and looks up the byte for each code point. A character with no byte in the code
// page becomes one "?" for its whole sequence, while a malformed sequence gives "?" for its lead
// byte only.
std::string Utf8ToCp1251(const std::string& s)
{
    const auto& rev = ReverseTable();
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<uint8_t>(s[i]);
        uint32_t cp;
        size_t len;
        if (b < 0x80) {
            cp = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1Fu;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0Fu;
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07u;
            len = 4;
        } else {
            // A byte that cannot start a sequence: a stray continuation byte, or 0xF8 and above.
            out += '?';
            ++i;
            continue;
        }
        // The whole sequence must lie inside the text before its continuation bytes are read.
        bool ok = i + len <= s.size();
        for (size_t k = 1; ok && k < len; ++k) {
            auto c = static_cast<uint8_t>(s[i + k]);
            if ((c & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (c & 0x3Fu);
        }
        if (!ok) {
            out += '?';
            // Moves on by one byte only, so the bytes after a broken lead are decoded afresh: E2
            // followed by "AB" gives "?AB".
            ++i;
            continue;
        }
        i += len;
        // Four-byte sequences normally land beyond the table and end up as "?".
        int16_t byte = cp < rev.size() ? rev[cp] : -1;
        out += byte < 0 ? '?' : static_cast<char>(byte);
    }
    return out;
}

char UpperChar(char c)
{
    // The cast to uint8_t matters where char is signed: bytes from 0x80 up would otherwise be
    // negative indexes.
    return static_cast<char>(CaseTables().Upper[static_cast<uint8_t>(c)]);
}

std::string UpperCase(const std::string& s)
{
    const auto& t = CaseTables();
    std::string out(s);
    for (char& c : out) c = static_cast<char>(t.Upper[static_cast<uint8_t>(c)]);
    return out;
}

// Upper-cases one UTF-16 unit from fixed rules, without the locale. Blocks with a constant
// distance come first, then single exceptions, then the alternating ranges; a unit that matches
// none is returned unchanged.
char16_t WideUpperChar(char16_t c)
{
    // Ranges where capital and small letters alternate: the small one is
    // the odd unit (evenUpper) or the even one.
    struct TPairs {
        char16_t First, Last;
        bool EvenUpper;
    };
    static constexpr TPairs pairs[] = {
        {0x0100, 0x012F, true},  {0x0132, 0x0137, true},  {0x0139, 0x0148, false}, {0x014A, 0x0177, true},
        {0x0179, 0x017E, false}, {0x0460, 0x0481, true},  {0x048A, 0x04BF, true},  {0x04C1, 0x04CE, false},
        {0x04D0, 0x052F, true},  {0x1E00, 0x1E95, true},  {0x1EA0, 0x1EFF, true},
    };
    if (c >= u'a' && c <= u'z') return char16_t(c - 0x20);
    if (c < 0x80) return c;
    // Two units inside these blocks are left out: U+00F7 is the division sign and has no case, and
    // U+03C2, the final sigma, has its capital at another distance and is handled in the switch.
    if ((c >= 0x00E0 && c <= 0x00FE && c != 0x00F7) || (c >= 0x03B1 && c <= 0x03CB && c != 0x03C2) ||
        (c >= 0x0430 && c <= 0x044F) || (c >= 0xFF41 && c <= 0xFF5A))
        return char16_t(c - 0x20);
    if (c >= 0x0450 && c <= 0x045F) return char16_t(c - 0x50);
    if (c >= 0x0561 && c <= 0x0586) return char16_t(c - 0x30);
    if (c >= 0x03AD && c <= 0x03AF) return char16_t(c - 0x25);
    if (c == 0x03CD || c == 0x03CE) return char16_t(c - 0x3F);
    // Letters whose capital lies at a distance no range covers. U+04CF is one: its capital U+04C0
    // sits just before the range starting at U+04C1.
    switch (c) {
    case 0x00B5: return 0x039C;
    case 0x00FF: return 0x0178;
    case 0x0131: return u'I';
    case 0x017F: return u'S';
    case 0x03AC: return 0x0386;
    case 0x03C2: return 0x03A3;
    case 0x03CC: return 0x038C;
    case 0x04CF: return 0x04C0;
    default: break;
    }
    for (const TPairs& p : pairs) {
        if (c < p.First || c > p.Last) continue;
        // The parity of the unit tells small from capital. U+0101 is odd in an EvenUpper range and
        // becomes U+0100; U+013A is even in a range with odd capitals and becomes U+0139.
        const bool small = ((c & 1) != 0) == p.EvenUpper;
        return small ? char16_t(c - 1) : c;
    }
    return c;
}

// Works unit by unit, so the length never changes and surrogates pass through as they are.
std::u16string WideUpperCase(const std::u16string& s)
{
    std::u16string out(s);
    for (char16_t& c : out) c = WideUpperChar(c);
    return out;
}

std::string LowerCase(const std::string& s)
{
    const auto& t = CaseTables();
    std::string out(s);
    for (char& c : out) c = static_cast<char>(t.Lower[static_cast<uint8_t>(c)]);
    return out;
}

// Orders by the upper-case byte values, not by any language's alphabet; when one text is a prefix
// of the other, the shorter comes first. Only the sign of the result has a meaning. Folding to
// upper case puts "_" after the Latin letters.
int CompareText(const std::string& a, const std::string& b)
{
    const auto& t = CaseTables();
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        int ca = t.Upper[static_cast<uint8_t>(a[i])];
        int cb = t.Upper[static_cast<uint8_t>(b[i])];
        if (ca != cb) return ca - cb;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool SameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && CompareText(a, b) == 0;
}

// --- Date and time ---------------------------------------------------------------

std::string DateTimeText()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[80];  // room for any int in every field
    // tm counts months from 0 and years from 1900, hence the two additions.
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

TTimeOfDay LocalTimeOfDay()
{
    // One clock reading supplies both the seconds and the milliseconds; two readings could
    // straddle a second and disagree.
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // The remainder is negative for a clock set before 1970; adding 1000 brings it back into
    // 0..999.
    return {tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int32_t>(ms < 0 ? ms + 1000 : ms)};
}

// --- BMP files -----------------------------------------------------------------

namespace {

// Reads byte by byte, so neither the alignment of p nor the byte order of the host matters. The
// caller must have checked that the bytes exist.
uint32_t Le16(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

uint32_t Le32(const uint8_t* p)
{
    return Le16(p) | Le16(p + 2) << 16;
}

// One channel of a bit-field pixel, widened to 8 bits.
struct TMaskChannel {
    // A zero Mask means the pixel format lacks this channel. Otherwise Shift is the position of
    // its lowest set bit and Max the channel's largest value: 0x03E0 gives shift 5 and maximum 31.
    uint32_t Mask = 0;
    int Shift = 0;
    uint32_t Max = 0;

    explicit TMaskChannel(uint32_t mask) : Mask(mask)
    {
        // Without a set bit the search below would never find its end.
        if (!mask) return;
        while (!((mask >> Shift) & 1)) ++Shift;
        Max = mask >> Shift;
    }
    uint8_t Get(uint32_t pixel, uint8_t missing) const
    {
        if (!Mask) return missing;
        // 64 bits keep the multiplication by 255 from overflowing with a wide mask. For a 5-bit
        // channel 31 becomes 255 and 16 becomes 131.
        const uint64_t v = (pixel & Mask) >> Shift;
        return static_cast<uint8_t>(v * 255 / Max);
    }
};

}  // namespace

// Decodes an uncompressed or bit-field BMP into rows from top to bottom, four bytes a pixel in the
// order B, G, R, A. The size and format checks come before out is filled, so after a failure out
// is empty and error holds the reason; success clears error.
bool ReadBmp(const uint8_t* data, size_t size, TBitmapImage& out, std::string& error)
{
    out = TBitmapImage{};
    auto fail = [&error](const char* why) {
        error = why;
        return false;
    };
    // 26 bytes are the 14-byte file header and the smallest info header, so the fixed reads below
    // and the subtraction of 14 from size hold.
    if (size < 26 || data[0] != 'B' || data[1] != 'M') return fail("not a BMP file");
    const uint32_t offset = Le32(data + 10);
    const uint32_t headerSize = Le32(data + 14);
    if (headerSize < 12 || headerSize > size - 14) return fail("the header is cut short");
    const uint8_t* h = data + 14;
    int64_t width = 0, height = 0;
    uint32_t bpp = 0, compression = 0, colours = 0;
    size_t paletteEntry = 4;
    // The 12-byte header stores its sizes as unsigned 16-bit numbers and has three-byte palette
    // entries, so its rows are always bottom-up.
    if (headerSize == 12) {
        width = Le16(h + 4);
        height = Le16(h + 6);
        bpp = Le16(h + 10);
        paletteEntry = 3;
    } else {
        if (headerSize < 40) return fail("unknown header");
        width = static_cast<int32_t>(Le32(h + 4));
        height = static_cast<int32_t>(Le32(h + 8));
        bpp = Le16(h + 14);
        compression = Le32(h + 16);
        colours = Le32(h + 32);
    }
    const bool topDown = height < 0;
    // height is 64 bits wide, so even the most negative 32-bit value can be negated.
    if (topDown) height = -height;
    if (width <= 0 || height <= 0) return fail("no pixels");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return fail("unsupported bits per pixel");

    // Bit-field masks: in the header from version 2 on, else right after it.
    uint32_t masks[4] = {0, 0, 0, 0};
    size_t afterHeader = 14 + static_cast<size_t>(headerSize);
    if (compression == 3 || compression == 6) {
        if (bpp != 16 && bpp != 32) return fail("bit fields need 16 or 32 bits per pixel");
        const int count = compression == 6 ? 4 : 3;
        const uint8_t* m = nullptr;
        // A header long enough to contain the masks has them at offset 40; a shorter one is
        // followed by them.
        if (headerSize >= 40u + 4u * static_cast<uint32_t>(count)) {
            m = h + 40;
        } else {
            if (size - afterHeader < 4u * static_cast<size_t>(count)) return fail("the bit fields are cut short");
            m = data + afterHeader;
            afterHeader += 4u * static_cast<size_t>(count);
        }
        for (int i = 0; i < count; ++i) masks[i] = Le32(m + 4 * i);
        // With three masks, a header of 56 bytes or more still has room for an alpha mask at
        // offset 52.
        if (compression == 3 && headerSize >= 56) masks[3] = Le32(h + 52);
    } else if (compression != 0) {
        return fail("compressed BMP files are not supported");
    } else if (bpp == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (bpp == 32) {
        // masks[3] stays 0, so the fourth byte of the pixel is ignored and the image comes out
        // opaque.
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
    }

    // The palette of 1, 4 and 8 bits per pixel.
    std::vector<uint8_t> palette;  // B, G, R per entry
    if (bpp <= 8) {
        const uint32_t maxColours = 1u << bpp;
        // Zero stands for the full palette, and a count larger than the index can address is cut
        // to it.
        if (colours == 0 || colours > maxColours) colours = maxColours;
        const size_t available = size > afterHeader ? (size - afterHeader) / paletteEntry : 0;
        // A palette cut short by the end of the data is used as far as it goes; only one without
        // entries is an error.
        if (available < colours) colours = static_cast<uint32_t>(available);
        if (colours == 0) return fail("the palette is missing");
        palette.resize(static_cast<size_t>(colours) * 3);
        for (uint32_t i = 0; i < colours; ++i)
            for (int c = 0; c < 3; ++c) palette[i * 3 + c] = data[afterHeader + i * paletteEntry + c];
    }

    // Rows are padded to a multiple of four bytes: 3 pixels of 24 bits take 72 bits, which gives
    // 12 bytes.
    const uint64_t stride = (static_cast<uint64_t>(width) * bpp + 31) / 32 * 4;
    // offset is compared first so that size - offset cannot wrap. The product fits in 64 bits even
    // for the largest width and height the header can hold.
    if (offset > size || stride * static_cast<uint64_t>(height) > size - offset)
        return fail("the pixel data is cut short");

    const TMaskChannel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    const auto w = static_cast<uint32_t>(width);
    const auto hgt = static_cast<uint32_t>(height);
    out.Width = w;
    out.Height = hgt;
    out.Pixels.resize(static_cast<size_t>(w) * hgt * 4);
    for (uint32_t y = 0; y < hgt; ++y) {
        // Rows are stored from the bottom up unless the height was negative, so the source row is
        // mirrored to give a top-down result.
        const uint8_t* row = data + offset + stride * (topDown ? y : hgt - 1 - y);
        uint8_t* dst = out.Pixels.data() + static_cast<size_t>(y) * w * 4;
        for (uint32_t x = 0; x < w; ++x, dst += 4) {
            if (bpp <= 8) {
                const uint32_t bit = x * bpp;
                // The leftmost pixel sits in the highest bits of a byte. With 4 bits per pixel, x
                // = 1 gives bit 4, so the shift is 0 and the low half is taken.
                const uint32_t index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                // An index beyond the entries that were read gives black instead of reading past
                // the palette.
                if (index < colours) {
                    dst[0] = palette[index * 3];
                    dst[1] = palette[index * 3 + 1];
                    dst[2] = palette[index * 3 + 2];
                } else {
                    dst[0] = dst[1] = dst[2] = 0;
                }
                dst[3] = 255;
            } else if (bpp == 24) {
                dst[0] = row[x * 3];
                dst[1] = row[x * 3 + 1];
                dst[2] = row[x * 3 + 2];
                dst[3] = 255;
            } else {
                const uint32_t pixel = bpp == 16 ? Le16(row + x * 2) : Le32(row + x * 4);
                dst[0] = blue.Get(pixel, 0);
                dst[1] = green.Get(pixel, 0);
                dst[2] = red.Get(pixel, 0);
                dst[3] = alpha.Get(pixel, 255);
            }
        }
    }
    error.clear();
    return true;
}

}  // namespace rtl
