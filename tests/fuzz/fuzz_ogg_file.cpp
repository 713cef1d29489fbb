// An Ogg Vorbis file from any bytes: the header, a read to the end, a
// rewind and a second read. A file the reader takes has a playable format,
// and every read ends.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/SE_WaveFile.h"

namespace {

// Bounded all the same: a small file decodes to a bounded amount.
constexpr int MaxReads = 512;

size_t ReadToTheEnd(TWaveFile3& r)
{
    size_t total = 0;
    std::vector<char> buf(131072);
    for (int i = 0; i < MaxReads; ++i) {
        const int32_t n = r.Read(buf.data(), static_cast<int32_t>(buf.size()));
        if (n < 0 || n > static_cast<int32_t>(buf.size())) std::abort();
        if (n < static_cast<int32_t>(buf.size()) && !r.IsAtEnd()) std::abort();  // a short read is the end
        if (n == 0) break;
        total += static_cast<size_t>(n);
    }
    return total;
}

}  // namespace

// The decoder library itself keeps the serial-number list of a stream whose
// headers it could not read (8 bytes a damaged file); not ours to free. Named
// by its function: the library is linked into the program.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:_fetch_headers\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TWaveFile3 r;
    const bool ok = r.LoadFromSource("f.ogg", snd::MemorySource(std::string(reinterpret_cast<const char*>(data), size)),
                                     true);
    if (!ok) {
        if (r.GetFailReason().empty() || r.GetDataSize() != 0 || r.GetDuration() != 0) std::abort();
        return 0;
    }
    const snd::TWaveFormat& f = r.GetFormat();
    if (f.Channels < 1 || f.Channels > 2 || f.BitsPerSample != 16 || f.SamplesPerSec == 0 || r.GetDataSize() < 0)
        std::abort();
    ReadToTheEnd(r);
    r.Rewind();
    ReadToTheEnd(r);
    r.Close();
    return 0;
}
