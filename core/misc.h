#pragma once
// Small routines every subsystem uses:
// - guarded text-to-number conversions (script arguments, handles, colours);
// - number and vector text for Lua and messages;
// - performance-counter timers;
// - flag words, text, colour and list helpers;
// - the console tokenizer.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

class TEngineObject;

// The list class of the object tree's child lists: a plain list of references.
using TListAsm = std::vector<TEngineObject*>;

// --- Conversions -----------------------------------------------------------------

// The integer value of text: optional sign, decimal, or hexadecimal after "$"
// or "0x" (eight hex digits wrap into the sign: "$FF808080" is -8355712).
// Empty or non-numeric text is a fatal report naming context; 0 when the
// reporter returns.
int32_t ads2i(const std::string& text, const std::string& context);
// The floating-point value of text: leading blanks, optional sign, "." as the
// decimal point, optional exponent; read in the C locale. Errors as ads2i.
double ads2f(const std::string& text, const std::string& context);
// The run-time library's StrToFloat: the whole text as a number in the C
// locale; empty or non-numeric text throws (a fault for the caller's guard).
double TextToFloat(const std::string& text);

std::string IntToStr32(int32_t x);
std::string IntToStr64(int64_t x);
// Upper-case hexadecimal, at least 8 digits.
std::string Int64ToHex(int64_t x);
// The run-time library's default float text (" 1.50000000000000E+0000"),
// which Lua reads as a number.
std::string FloatToStrSci(double x);
// Fixed-point text with 7 significant digits and digits decimals.
std::string FloatToStrFixed(double x, int digits);
std::string FloatToStrFixed2(double x);

// "(" x ";" y ";" z ")" with the default float text of each component.
std::string VectorToStr(float x, float y, float z);
template <class V>
    requires requires(const V& v) { v.x; v.y; v.z; }
std::string VectorToStr(const V& v)
{
    return VectorToStr(v.x, v.y, v.z);
}
// "v(" x " " y " " z ")" with FloatToStrFixed of each component: the
// console's vector form.
std::string VectorToStrV(float x, float y, float z, int digits);
template <class V>
    requires requires(const V& v) { v.x; v.y; v.z; }
std::string VectorToStrV(const V& v, int digits)
{
    return VectorToStrV(v.x, v.y, v.z, digits);
}
// 16 values row by row, each FloatToStrFixed2 and two blanks, "\r" after
// each row.
std::string MatrixToStr(const float m[16]);
// Any 4 x 4 float matrix record laid out row by row.
template <class M>
    requires(!std::is_pointer_v<M> && !std::is_array_v<M> && std::is_trivially_copyable_v<M> &&
             sizeof(M) == 16 * sizeof(float))
std::string MatrixToStr(const M& m)
{
    float f[16];
    std::memcpy(f, &m, sizeof f);
    return MatrixToStr(f);
}

// Degrees / 57.3 (not 180/pi): scripts and data were written against it.
float DegToRad(float x);
float RadToDeg(float x);
// The line through (x1, y1) and (x2, y2) at x; 0 when x1 = x2.
float LinearInterpolate(float y1, float y2, float x1, float x2, float x);
float LinearInterpolate2(float y1, float y2, float x1, float x2, float x);

// --- Timers ------------------------------------------------------------------------

// Stamp := the performance counter now.
void StartTimer(int64_t& stamp);
float ElapsedSec(int64_t stamp);
float ElapsedMilliSec(int64_t stamp);
float ElapsedMicroSec(int64_t stamp);
// Build a timing or memory line for the logs (which write nothing).
void LogElapsedSec(const std::string& text, bool fastLog, int64_t stamp);
void LogMemStage(const std::string& stage);
// Available physical memory and commit room (physical + swap), in kilobytes.
void GetMemStatusKB(int64_t& phys, int64_t& swap);
std::string GetMemStatusText();

// Game-time scale: 1.0 is real time.
extern float TimeScale;

// --- Flags -------------------------------------------------------------------------

inline bool TestFlags64(uint64_t a, uint64_t b) { return (a & b) != 0; }
inline void SetFlags64(uint64_t& f, uint64_t mask) { f |= mask; }
inline void SetFlags64b(uint64_t& f, uint64_t mask) { f |= mask; }
inline void ClearFlags64(uint64_t& f, uint64_t mask) { f &= ~mask; }
inline bool TestFlags(uint32_t a, uint32_t b) { return (a & b) != 0; }
inline void SetFlags(uint32_t& f, uint32_t mask) { f |= mask; }
inline bool TestFlags16(uint16_t a, uint16_t b) { return (a & b) != 0; }
inline void SetFlags16(uint16_t& f, uint16_t mask) { f = static_cast<uint16_t>(f | mask); }
inline uint32_t HiWordOf(uint32_t x) { return x >> 16; }

// --- Text, colour, list and file routines -----------------------------------------

// Equal after conversion to upper case (Windows-1251).
bool StrSameNoCase(const std::string& a, const std::string& b);
// count characters from the 1-based position start, cut at the end of s.
std::string SubStr(const std::string& s, int32_t start, int32_t count);
inline void AppendStr(std::string& s, const std::string& tail) { s += tail; }
// Every "\" replaced by "/".
std::string SlashPath(const std::string& path);
inline std::string ConvertPathSPTS(const std::string& path) { return path; }
// Deletes every file and subfolder of path, then path itself; true when the
// last removal succeeded. A failure inside is a fatal report. A symlinked
// folder is removed as a link, never followed.
bool deleteDir(const std::string& path);

// The alpha byte of an ARGB colour / 255.
float ColorAlpha(uint32_t color);
// Per channel c1 + (c2 - c1) * t, clamped to 0..1, back to bytes rounding
// halves to even.
uint32_t LerpColor(uint32_t c1, uint32_t c2, float t);
// Red, green and blue times k, truncated; alpha 255.
uint32_t ScaleColorRGB(uint32_t color, float k);

// Puts item into the first null slot at or after from (a caller that knows
// no slot below is free), else appends; returns its index.
template <class T>
int32_t ListAddToFreeSlot(std::vector<T*>& list, T* item, size_t from = 0)
{
    for (size_t i = std::min(from, list.size()); i < list.size(); ++i) {
        if (!list[i]) {
            list[i] = item;
            return static_cast<int32_t>(i);
        }
    }
    list.push_back(item);
    return static_cast<int32_t>(list.size() - 1);
}

// Removes from list the first occurrence of every item of items; nothing
// when either is missing.
template <class T>
void ListRemoveAll(std::vector<T*>* list, const std::vector<T*>* items)
{
    if (!list || !items) return;
    // A copy: removing a list from itself must not walk the list it shrinks.
    const std::vector<T*> remove(*items);
    for (T* item : remove) {
        for (auto it = list->begin(); it != list->end(); ++it) {
            if (*it == item) {
                list->erase(it);
                break;
            }
        }
    }
}

// --- Tokenizer -----------------------------------------------------------------------

// The text being read and the 1-based position in it; the console sets both.
extern std::string ParseText;
extern int32_t ParsePos;
// Carriage return and line feed, which the console adds to its delimiters.
extern const std::string ParseLineEnd;

// The next token of ParseText from ParsePos: a run of characters up to one of
// delims, or the text between double quotes; the delimiters after it are
// skipped. The last character of the text never starts a token, so callers
// end the text with a delimiter. Empty when nothing is left.
void ParseNextToken(const std::string& delims, std::string& token);
std::string ParseNextToken(const std::string& delims);
