// Any bytes as a clip file, for every demuxer the video library has: the
// seeds are small clips of each kind the engine writes (Theora in Ogg,
// MPEG-4 in AVI, with and without a sound track, odd sizes and rates), and
// the fuzzer grows them into files of any container it probes. Every file
// is refused with a reason or plays within a bounded amount of work.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "VideoPlayKit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // No extension: the container is told by the bytes alone.
    static const std::string path = "/tmp/yorv_fuzz_video_file_" + std::to_string(getpid());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    fuzzkit::PlayClip(path);
    std::remove(path.c_str());
    return 0;
}
