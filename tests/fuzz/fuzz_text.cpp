// Number text, Windows-1251 text, masks and the console tokenizer on
// arbitrary bytes: no crash, and the round trips hold.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/misc.h"
#include "platform/fs.h"
#include "platform/rtl.h"

// Runs one input through each helper in turn and aborts on a lost round trip, a changed length or
// a tokenizer position outside the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string s(reinterpret_cast<const char*>(data), size);

    if (auto v = rtl::ParseFloat(s)) {
        if (!std::isfinite(*v)) std::abort();
        if (rtl::ParseFloat(rtl::FloatToStrShort(*v)) != *v) std::abort();
        rtl::FloatToStrF(*v, 7, static_cast<int>(size % 20));
        rtl::FloatToStrDefault(*v);
    }
    if (auto i = rtl::ParseInt(s)) {
        if (rtl::ParseInt(rtl::IntToStr(*i)) != *i) std::abort();
    }
    if (rtl::Utf8ToCp1251(rtl::Cp1251ToUtf8(s)) != s) std::abort();
    rtl::Utf8ToCp1251(s);
    if (rtl::UpperCase(s).size() != s.size()) std::abort();

    // The first byte picks where the input is split in two: 10 bytes starting with 25 give 25 % 11
    // = 3. Empty input gives 0.
    size_t cut = size ? data[0] % (size + 1) : 0;
    fs::MatchMask(s.substr(cut), s.substr(0, cut));

    ParseText = s;
    ParsePos = 1;
    std::string token;
    // ParsePos counts from 1, so size + 1 means the text is used up; an empty token ends the loop
    // early.
    for (size_t n = 0; n <= size + 1; ++n) {
        ParseNextToken(" \"\r\n" + s.substr(0, cut % 4), token);
        if (ParsePos < 1 || static_cast<size_t>(ParsePos) > size + 1) std::abort();
        if (token.empty()) break;
    }
    return 0;
}
