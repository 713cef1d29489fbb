#pragma once
// Pieces the image readers share: bit-field channels and the size limit.
#include <cstdint>
#include <string>

namespace gfxx {

// The largest side of an image the readers take.
inline constexpr uint64_t MaxImageSide = 16384;

// False with the reason when a width x height image has no pixels or is
// larger than the readers take.
inline bool CheckImageSize(uint64_t width, uint64_t height, std::string& why)
{
    if (width == 0 || height == 0) {
        why = "bad image size " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    if (width > MaxImageSide || height > MaxImageSide) {
        why = "image too large: " + std::to_string(width) + " x " + std::to_string(height) + " (at most " +
              std::to_string(MaxImageSide) + " on a side)";
        return false;
    }
    return true;
}

// One channel of a bit-field pixel, widened to 8 bits.
struct TChannel {
    uint32_t Mask = 0, Max = 0;
    int Shift = 0;
    explicit TChannel(uint32_t mask) : Mask(mask)
    {
        if (!mask) return;
        while (!((mask >> Shift) & 1)) ++Shift;
        Max = mask >> Shift;
    }
    uint8_t Get(uint32_t pixel, uint8_t missing) const
    {
        if (!Mask) return missing;
        return uint8_t((uint64_t((pixel & Mask) >> Shift) * 255 + Max / 2) / Max);
    }
};

}  // namespace gfxx
