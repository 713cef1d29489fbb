/*
 * Converts between text and numbers, measures elapsed time, reads free memory, mixes colours,
 * deletes folder trees and splits text into tokens. The tokenizer depends on shared state: it
 * reads ParseText and advances ParsePos, so a caller sets both and then calls ParseNextToken until
 * the position reaches the end. Timing takes two calls: StartTimer stores a counter value, and an
 * elapsed-time function scales the distance from it by a factor worked out once. Bad number text
 * is reported and read as 0 by the guarded conversions, while TextToFloat throws.
 */
#include "core/misc.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>

#include "core/Errors.h"
#include "platform/fs.h"
#include "platform/rtl.h"
#include "platform/sys.h"

float TimeScale = 1.0f;

std::string ParseText;
int32_t ParsePos = 1;
const std::string ParseLineEnd = "\r\n";

// --- Conversions -----------------------------------------------------------------

int32_t ads2i(const std::string& text, const std::string& context)
{
    if (text.empty()) {
        ReportError("ads2i: _str=\"\": " + context, "mhl");
        return 0;
    }
    auto v = rtl::ParseInt(text);
    if (!v) {
        ReportError("Exception ads2i: _str=" + text + ": " + context, "mhl");
        return 0;
    }
    return *v;
}

double ads2f(const std::string& text, const std::string& context)
{
    if (text.empty()) {
        ReportError("ads2f: _str=" + context, "mhl");
        return 0;
    }
    auto v = rtl::ParseFloat(text);
    if (!v) {
        ReportError("Exception ads2f: _str=" + text + ": " + context, "mhl");
        return 0;
    }
    return *v;
}

double TextToFloat(const std::string& text)
{
    auto v = rtl::ParseFloat(text);
    if (!v) throw std::invalid_argument("'" + text + "' is not a valid floating point value");
    return *v;
}

std::string IntToStr32(int32_t x)
{
    return rtl::IntToStr(x);
}

std::string IntToStr64(int64_t x)
{
    return rtl::IntToStr(x);
}

std::string Int64ToHex(int64_t x)
{
    // The cast prints a negative value as its two's complement bits, so -1 gives sixteen F digits,
    // not eight.
    return rtl::IntToHex(static_cast<uint64_t>(x), 8);
}

std::string FloatToStrSci(double x)
{
    return rtl::FloatToStrDefault(x);
}

std::string FloatToStrFixed(double x, int digits)
{
    return rtl::FloatToStrF(x, 7, digits);
}

std::string FloatToStrFixed2(double x)
{
    return rtl::FloatToStrF(x, 7, 2);
}

std::string VectorToStr(float x, float y, float z)
{
    return "(" + FloatToStrSci(x) + ";" + FloatToStrSci(y) + ";" + FloatToStrSci(z) + ")";
}

std::string VectorToStrV(float x, float y, float z, int digits)
{
    return "v(" + FloatToStrFixed(x, digits) + " " + FloatToStrFixed(y, digits) + " " + FloatToStrFixed(z, digits) +
           ")";
}

std::string MatrixToStr(const float m[16])
{
    std::string s;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) s += FloatToStrFixed2(m[row * 4 + col]) + "  ";
        s += '\r';
    }
    return s;
}

float DegToRad(float x)
{
    // Not the exact inverse of RadToDeg: 180 becomes about 3.14136 here, and RadToDeg turns that
    // back into about 179.987.
    return static_cast<float>(static_cast<double>(x) / 57.3);
}

float RadToDeg(float x)
{
    return static_cast<float>(static_cast<double>(x) * 180.0 / std::numbers::pi);
}

float LinearInterpolate(float y1, float y2, float x1, float x2, float x)
{
    if (x1 == x2) return 0;
    // Slope and offset share the divisor x2 - x1. From (0, 10) to (10, 20) at x = 5 this is 10 * 5
    // + 100 = 150, and 150 / 10 gives 15. Nothing clamps x, so x = 20 extends the line to 30.
    double num = (static_cast<double>(y2) - y1) * x + (static_cast<double>(x2) * y1 - static_cast<double>(x1) * y2);
    return static_cast<float>(num / (static_cast<double>(x2) - x1));
}

float LinearInterpolate2(float y1, float y2, float x1, float x2, float x)
{
    if (x1 == x2) return 0;
    // The same line with the points swapped: numerator and divisor both change sign, so the
    // example above becomes -150 / -10, again 15.
    double num = (static_cast<double>(y1) - y2) * x + (static_cast<double>(x1) * y2 - static_cast<double>(x2) * y1);
    return static_cast<float>(num / (static_cast<double>(x1) - x2));
}

// --- Timers ------------------------------------------------------------------------

namespace {

struct TTimerConsts {
    float SecPerTick, MilliSecPerTick, MicroSecPerTick;
    TTimerConsts()
    {
        const double f = static_cast<double>(sys::PerformanceFrequency());
        SecPerTick = static_cast<float>(1.0 / f);
        MilliSecPerTick = static_cast<float>(1000.0 / f);
        MicroSecPerTick = static_cast<float>(1000000.0 / f);
    }
};

const TTimerConsts& TimerConsts()
{
    // Built on the first call, so the frequency is asked for once and before any factor is used.
    static const TTimerConsts consts;
    return consts;
}

float Elapsed(int64_t stamp, float perTick)
{
    // The subtraction is done on whole ticks; converting two large counter values to float first
    // would lose a short interval between them.
    return static_cast<float>(static_cast<double>(sys::PerformanceCounter() - stamp) * perTick);
}

}  // namespace

void StartTimer(int64_t& stamp)
{
    stamp = sys::PerformanceCounter();
}

float ElapsedSec(int64_t stamp)
{
    return Elapsed(stamp, TimerConsts().SecPerTick);
}

float ElapsedMilliSec(int64_t stamp)
{
    return Elapsed(stamp, TimerConsts().MilliSecPerTick);
}

float ElapsedMicroSec(int64_t stamp)
{
    return Elapsed(stamp, TimerConsts().MicroSecPerTick);
}

void LogElapsedSec(const std::string& text, bool fastLog, int64_t stamp)
{
    const std::string line = text + ": " + FloatToStrFixed(ElapsedSec(stamp), 4) + " sec";
    if (fastLog)
        LogProvider().GetLog()->AddLine(line);
    else
        WriteLog(line);
}

void LogMemStage(const std::string& stage)
{
    WriteMemLog(stage + "\t" + GetMemStatusText());
}

void GetMemStatusKB(int64_t& phys, int64_t& swap)
{
    phys = swap = 0;
    // -1 marks a line that was not found, which keeps a real MemAvailable of 0 apart from a
    // missing one.
    int64_t memFree = -1, memAvailable = -1, swapFree = 0;
    std::ifstream f("/proc/meminfo");
    std::string line;
    while (std::getline(f, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(0, colon);
        int64_t* target = key == "MemAvailable" ? &memAvailable
                          : key == "MemFree"    ? &memFree
                          : key == "SwapFree"   ? &swapFree
                                                : nullptr;
        if (!target) continue;
        // from_chars does not skip blanks, so the number's start is found here; it stops by itself
        // at the blank before the unit.
        size_t pos = line.find_first_not_of(' ', colon + 1);
        if (pos == std::string::npos) continue;
        int64_t v = 0;
        // /proc/meminfo counts in kB already.
        if (std::from_chars(line.data() + pos, line.data() + line.size(), v).ec == std::errc()) *target = v;
    }
    // MemFree stands in when MemAvailable is absent. If the file can't be opened the loop never
    // runs, and both results are 0.
    phys = memAvailable >= 0 ? memAvailable : std::max<int64_t>(memFree, 0);
    swap = phys + swapFree;
}

std::string GetMemStatusText()
{
    int64_t phys = 0, swap = 0;
    GetMemStatusKB(phys, swap);
    return "dwAvailPhys: " + rtl::IntToStr(phys) + " kb, dwAvailPageFile: " + rtl::IntToStr(swap) + " kb";
}

// --- Text, colour and file routines ------------------------------------------------

bool StrSameNoCase(const std::string& a, const std::string& b)
{
    return rtl::UpperCase(a) == rtl::UpperCase(b);
}

std::string SubStr(const std::string& s, int32_t start, int32_t count)
{
    // Moving start up to 1 does not shorten count: ("abcdef", -1, 3) gives "abc".
    if (start < 1) start = 1;
    // Tested before substr, which throws when its position lies beyond the end.
    if (count <= 0 || static_cast<size_t>(start) > s.size()) return {};
    return s.substr(static_cast<size_t>(start) - 1, static_cast<size_t>(count));
}

std::string SlashPath(const std::string& path)
{
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

bool deleteDir(const std::string& path)
{
    // Trailing slashes must go before the link test, because on POSIX systems a path ending in "/"
    // names the link's target. A lone "/" is kept.
    std::string dir = fs::NormalizeSlashes(path);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // A symlinked folder: the link goes, never what it points to.
    if (fs::IsSymlink(dir)) return fs::DeleteFile(dir);
    for (const auto& e : fs::ListDir(dir, "*")) {
        const std::string sub = dir + "/" + e.Name;
        // A linked folder takes the DeleteFile branch, so the recursion stays inside this tree.
        // After a failed entry the loop goes on to the next if the reporter returns.
        if (e.IsDir && !e.IsLink) {
            if (!deleteDir(sub)) ReportError("deleteDir fault - can`t delete dir " + e.Name + " in " + path, "mhl");
        } else if (!fs::DeleteFile(sub)) {
            ReportError("deleteDir fault - can`t delete file " + e.Name + " in " + path, "mhl");
        }
    }
    return fs::RemoveDir(dir);
}

float ColorAlpha(uint32_t color)
{
    return static_cast<float>((color >> 24) & 0xFF) / 255.0f;
}

uint32_t LerpColor(uint32_t c1, uint32_t c2, float t)
{
    uint32_t out = 0;
    // Four passes, so alpha is blended in the same way as the colour bytes.
    for (int shift = 0; shift < 32; shift += 8) {
        // Channels as single floats, the arithmetic wider, as the original did.
        double a = static_cast<float>((c1 >> shift) & 0xFF) / 255.0f;
        double b = static_cast<float>((c2 >> shift) & 0xFF) / 255.0f;
        double v = a + (b - a) * t;
        // The comparisons also send a NaN (a NaN t) to 0.
        if (!(v > 0.0)) v = 0.0;
        if (v > 1.0) v = 1.0;
        // Halves to even by hand, as rtl::Round does, without its calls: the
        // value lies in 0..255, so truncation is its floor and the fraction
        // is exact.
        const double x = v * 255.0;
        auto byte = static_cast<uint32_t>(x);
        const double frac = x - static_cast<double>(byte);
        // Adds 1 above a half, and at exactly a half only to an odd byte: 127.5 becomes 128, but
        // 126.5 stays 126. The largest x is 255 with no fraction, so a byte never carries into the
        // next channel.
        byte += (frac > 0.5) | ((frac == 0.5) & (byte & 1u));
        out |= byte << shift;
    }
    return out;
}

uint32_t ScaleColorRGB(uint32_t color, float k)
{
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        // Truncated, then clamped (a factor above 1 would otherwise wrap a
        // bright channel round to a dark one), without a call: below 1 and
        // NaN give 0, so the conversion only sees 1..255.
        const double v = static_cast<double>((color >> shift) & 0xFF) * k;
        // With k = 1.5 a channel of 200 gives 300 and is held at 255; with k = 0.5 a channel of 3
        // gives 1.5 and becomes 1. A negative k gives 0.
        const uint32_t c = !(v >= 1) ? 0 : v >= 255 ? 255 : static_cast<uint32_t>(v);
        out |= c << shift;
    }
    return out;
}

// --- Tokenizer -----------------------------------------------------------------------

void ParseNextToken(const std::string& delims, std::string& token)
{
    token.clear();
    const auto len = static_cast<int32_t>(ParseText.size());
    // A position before the text would read outside it.
    if (ParsePos < 1) ParsePos = 1;
    // ParsePos stays put here. An empty token alone does not prove the end, since a quoted "" also
    // gives one but moves the position on.
    if (ParsePos >= len || len == 1) return;
    auto at = [](int32_t pos) { return ParseText[static_cast<size_t>(pos) - 1]; };
    auto isDelim = [&delims](char c) { return delims.find(c) != std::string::npos; };
    // Delimiters between quotes belong to the token, and an unclosed quote runs to the end of the
    // text. With a blank as delimiter, the eight characters a "b c" plus a final blank give a,
    // then b c, and leave ParsePos at 9.
    if (at(ParsePos) == '"') {
        ++ParsePos;
        while (ParsePos <= len && at(ParsePos) != '"') token += at(ParsePos++);
        if (ParsePos <= len) ++ParsePos;  // the closing quote
    } else {
        // The first character is taken untested, so each call moves forward; a delimiter at the
        // very start of the text therefore becomes part of the first token.
        do {
            token += at(ParsePos++);
        } while (ParsePos <= len && !isDelim(at(ParsePos)));
    }
    while (ParsePos <= len && isDelim(at(ParsePos))) ++ParsePos;
}

std::string ParseNextToken(const std::string& delims)
{
    std::string token;
    ParseNextToken(delims, token);
    return token;
}
