#pragma once
// Stand-ins for the original run-time library: rounding, number text in the
// C locale whatever the process locale, the program-wide random generator,
// Windows-1251 text, BMP files.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rtl {

// Round half to even (0.5 -> 0, 1.5 -> 2, 2.5 -> 2). NaN gives 0; values
// beyond the 64-bit range are clamped to it.
int64_t Round(double x);
// Truncation toward zero (NaN 0, clamped like Round).
int64_t Trunc(double x);

// Parse a whole text as a number in the C locale; nullopt when it is not one.
// Leading blanks are skipped; then an optional sign, digits with an optional
// "." and an optional exponent, and nothing after. A value too large for a
// double is not a number; one too small becomes 0.
std::optional<double> ParseFloat(const std::string& text);
// Decimal with optional sign, or hexadecimal after "$" or "0x"; values wrap
// into 32 bits as the original did ("$FF808080" is -8355712). Leading blanks
// are skipped. A decimal outside the 32-bit range, or more than eight
// significant hexadecimal digits, is not a number.
std::optional<int32_t> ParseInt(const std::string& text);

// The default float text: scientific with 15 significant digits, a leading
// blank or minus sign, e.g. " 1.50000000000000E+0000" (Lua reads it back).
std::string FloatToStrDefault(double x);
// Shortest text that reads back as the same value ("0.5", "50", "-2.5").
std::string FloatToStrShort(double x);
// The same for a 32-bit float: its own shortest text (0.8f gives "0.8").
std::string SingleToStrShort(float x);
// Fixed-point text with the given number of decimals, C locale.
std::string FloatToStrFixed(double x, int digits);
// The run-time library's fixed format: x rounded to `precision` significant
// digits (halves away from zero) and shown with `digits` decimals; a value
// with more integer digits than `precision` is shown in exponent form.
// "NAN", "INF", "-INF" for the special values.
std::string FloatToStrF(double x, int precision, int digits);
std::string IntToStr(int64_t x);
// Upper-case hexadecimal, at least `digits` digits.
std::string IntToHex(uint64_t x, int digits);

// Program-wide random generator: seed = seed * 134775813 + 1.
// With the environment variable YORV_SEED=N the generator starts from N at
// its first use, and the clock seeding below does nothing, so runs repeat.
void Randomize(uint32_t seed);
// Seeds from the clock (the original's Randomize); ignored under YORV_SEED.
void Randomize();
uint32_t RandSeed();
// An integer in 0 .. range-1 (0 when range is 0).
uint32_t Random(uint32_t range);
// A float in [0, 1).
double RandomFloat();

// Windows-1251 <-> UTF-8 (the engine's own messages are UTF-8 in the source).
// Characters Windows-1251 cannot hold, and broken UTF-8, become '?'.
std::string Cp1251ToUtf8(const std::string& s);
std::string Utf8ToCp1251(const std::string& s);
// One Windows-1251 byte as its UTF-16 unit, and back (-1: no byte holds it).
char16_t Cp1251ToWide(unsigned char b);
int32_t WideToCp1251(char16_t c);
// Upper-casing of Windows-1251 text (Latin and Cyrillic).
std::string UpperCase(const std::string& s);
std::string LowerCase(const std::string& s);
// Upper-casing of UTF-16 text by the simple one-unit mappings (Latin, Greek,
// Cyrillic, Armenian, full-width Latin); other units stay as they are.
char16_t WideUpperChar(char16_t c);
std::u16string WideUpperCase(const std::u16string& s);
char UpperChar(char c);
// Comparison ignoring case (Windows-1251 upper case); <0, 0, >0.
int CompareText(const std::string& a, const std::string& b);
bool SameText(const std::string& a, const std::string& b);

// Date and time text "dd.mm.yyyy hh:nn:ss" of the local time now.
std::string DateTimeText();
// The local time of day now, to the millisecond.
struct TTimeOfDay {
    int32_t Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};
TTimeOfDay LocalTimeOfDay();

// A bitmap image: 32-bit pixels B, G, R, A, the top row first.
struct TBitmapImage {
    uint32_t Width = 0;
    uint32_t Height = 0;
    std::vector<uint8_t> Pixels;
};
// Reads the bytes of a BMP file: uncompressed 1, 4, 8, 16, 24 and 32 bits
// per pixel (bit fields too), bottom-up or top-down. Alpha is 255 unless a
// 32-bit file gives it a mask. False, with the reason in error, for anything
// else or for data that is cut short.
bool ReadBmp(const uint8_t* data, size_t size, TBitmapImage& out, std::string& error);

}  // namespace rtl
