#pragma once
// Clips for the video tests, written at test time through the video library:
// ten flat colours at 10 pictures a second, a red-over-blue split picture,
// and damaged copies of a clip.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "platform/video.h"
#include "support/TestSupport.h"

namespace videokit {

inline constexpr uint32_t Colours[10] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF,
                                         0xFFFF00FF, 0xFFFFFFFF, 0xFF808080, 0xFFFF8000, 0xFF000000};

// The decoder of Theora refuses pictures narrower than 18 pixels, so its
// clips are 32 x 32.
struct TKind {
    const char* Ext;
    uint32_t Size;
};
// Test names show the kind, not the record's bytes.
inline void PrintTo(const TKind& k, std::ostream* os) { *os << k.Ext; }
inline constexpr TKind Kinds[] = {{".ogg", 32}, {".avi", 16}};

inline bool Near(uint32_t got, uint32_t want, int tolerance = 24)
{
    for (int shift : {16, 8, 0})
        if (std::abs(int(got >> shift & 255) - int(want >> shift & 255)) > tolerance) return false;
    return true;
}

// Ten pictures, picture i all Colours[i].
inline std::string WriteFlat(const std::string& path, uint32_t size, int keyInterval = 4)
{
    std::vector<std::vector<uint32_t>> pictures;
    for (uint32_t c : Colours) pictures.emplace_back(size_t(size) * size, c);
    std::string why;
    EXPECT_TRUE(video::WriteClip(path, size, size, 10, pictures, keyInterval, why)) << why;
    return path;
}

// Ten pictures with a red top half and a blue bottom half.
inline std::string WriteSplit(const std::string& path, uint32_t size)
{
    std::vector<uint32_t> p(size_t(size) * size, 0xFFFF0000);
    for (size_t i = p.size() / 2; i < p.size(); ++i) p[i] = 0xFF0000FF;
    std::string why;
    EXPECT_TRUE(video::WriteClip(path, size, size, 10, std::vector<std::vector<uint32_t>>(10, p), 4, why)) << why;
    return path;
}

// Where the first picture's data starts: after the "movi" list tag of an AVI,
// after the header pages of an Ogg file (identification, then comment and
// set-up: the third page on).
inline size_t HeaderEnd(const std::string& bytes, bool ogg)
{
    if (!ogg) {
        const size_t at = bytes.find("movi");
        return at == std::string::npos ? bytes.size() / 4 : at + 4;
    }
    size_t at = 0;
    for (int page = 0; page < 2 && at != std::string::npos; ++page) at = bytes.find("OggS", at + 1);
    return at == std::string::npos ? bytes.size() / 4 : at;
}

}  // namespace videokit
