// Damaged clips: a good clip written at start-up (one of each kind), changed
// by the input (a kind byte, then offset and value pairs that overwrite
// bytes, and a length byte that may cut the file), opened and played through
// to its end. Every file either is refused or plays within a bounded amount
// of work.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "VideoPlayKit.h"
#include "platform/video.h"

namespace {

std::string Clip(const char* ext)
{
    std::vector<std::vector<uint32_t>> pictures;
    for (uint32_t i = 0; i < 6; ++i) pictures.emplace_back(32 * 32, 0xFF000000u | (i * 0x2A1B3Cu));
    const std::string path = "/tmp/yorv_fuzz_video_seed_" + std::to_string(getpid()) + ext;
    std::string why;
    if (!video::WriteClip(path, 32, 32, 10, pictures, 3, why)) std::abort();
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string seeds[2] = {Clip(".ogg"), Clip(".avi")};
    if (size < 2) return 0;
    const int kind = data[0] & 1;
    std::string bytes = seeds[kind];
    // The length byte: 255 keeps the whole file, less cuts it.
    if (data[1] != 255) bytes.resize(bytes.size() * data[1] / 255);
    for (size_t i = 2; i + 2 < size; i += 3) {
        if (bytes.empty()) break;
        const size_t at = ((size_t(data[i]) << 8) | data[i + 1]) % bytes.size();
        bytes[at] = char(data[i + 2]);
    }
    const std::string path = "/tmp/yorv_fuzz_video_" + std::to_string(getpid()) + (kind ? ".avi" : ".ogg");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    fuzzkit::PlayClip(path);
    std::remove(path.c_str());
    return 0;
}
