// A WAVE file from any bytes: the header, a read to the end, a rewind and a
// second read. What is delivered is exactly the data size the header gives,
// both times, and the walk over the chunks always ends.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/SE_WaveFile.h"

namespace {

std::string ReadToTheEnd(TWaveFile3& r)
{
    std::string all;
    std::vector<char> buf(131072);
    for (;;) {
        const int32_t n = r.Read(buf.data(), static_cast<int32_t>(buf.size()));
        if (n < 0 || n > static_cast<int32_t>(buf.size())) std::abort();
        if (n == 0) break;
        all.append(buf.data(), static_cast<size_t>(n));
    }
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TWaveFile3 r;
    const bool ok = r.LoadFromSource("f.wav", snd::MemorySource(std::string(reinterpret_cast<const char*>(data), size)),
                                     false);
    if (!ok) {
        if (r.GetFailReason().empty() || r.GetDataSize() != 0 || r.GetDuration() != 0) std::abort();
        return 0;
    }
    const snd::TWaveFormat& f = r.GetFormat();
    if (f.Channels < 1 || f.Channels > 2 || (f.BitsPerSample != 8 && f.BitsPerSample != 16) || f.SamplesPerSec == 0)
        std::abort();
    if (r.GetDataSize() < 0 || size_t(r.GetDataStart()) + size_t(r.GetDataSize()) > size) std::abort();
    const std::string first = ReadToTheEnd(r);
    if (first.size() != size_t(r.GetDataSize()) || !r.IsAtEnd()) std::abort();
    r.Rewind();
    if (!r.IsAtStart() || ReadToTheEnd(r) != first) std::abort();
    r.Close();
    return 0;
}
