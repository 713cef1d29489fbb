// Writes a small clip of flat colours through the engine's own video
// library, for the integration runs and the demo's intro:
//
//   yorv-clipgen OUT WIDTH HEIGHT FPS RRGGBB:PICTURES [RRGGBB:PICTURES ...]
//
// Each colour is held for its number of pictures, in order; OUT's extension
// picks the kind (".avi" or ".ogg"). Missing folders of OUT are made.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/video.h"

namespace {

bool Number(const char* text, long lo, long hi, long& out)
{
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end && *end == 0 && end != text && out >= lo && out <= hi;
}

int Usage()
{
    std::fprintf(stderr, "usage: yorv-clipgen OUT WIDTH HEIGHT FPS RRGGBB:PICTURES [RRGGBB:PICTURES ...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 6) return Usage();
    long w = 0, h = 0, fps = 0;
    if (!Number(argv[2], 18, 1024, w) || !Number(argv[3], 18, 1024, h) || !Number(argv[4], 1, 60, fps))
        return Usage();
    std::vector<std::vector<uint32_t>> pictures;
    for (int i = 5; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t colon = arg.find(':');
        long count = 0;
        if (colon != 6 || !Number(arg.c_str() + 7, 1, 3600, count)) return Usage();
        const std::string hex = arg.substr(0, 6);
        char* end = nullptr;
        const unsigned long rgb = std::strtoul(hex.c_str(), &end, 16);
        if (!end || *end != 0) return Usage();
        // A long clip of many pictures would only fill the disk.
        if (pictures.size() + size_t(count) > 3600) return Usage();
        pictures.insert(pictures.end(), size_t(count), std::vector<uint32_t>(size_t(w * h), 0xFF000000u | uint32_t(rgb)));
    }
    const std::filesystem::path out(argv[1]);
    std::error_code ec;
    if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ec);
    std::string why;
    if (!video::WriteClip(out.string(), uint32_t(w), uint32_t(h), int(fps), pictures, int(fps), why)) {
        std::fprintf(stderr, "yorv-clipgen: cannot write %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    return 0;
}
