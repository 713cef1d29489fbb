// DDS files come from the data folder: any bytes must give an image or an
// error, never a read past the end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfx_format.h"
#include "platform/gfxx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gfxx::TDDSImage image;
    std::string error;
    if (!gfxx::ReadDDS(data, size, image, error)) return 0;
    for (const auto& level : image.Levels) {
        // Widened and kept levels alike hold exactly their rows.
        if (!gfx::IsCompressedFormat(image.Format) &&
            level.Data.size() != size_t(level.Pitch) * level.Height)
            __builtin_trap();
        if (!gfx::IsCompressedFormat(image.Format)) continue;
        std::vector<uint8_t> bgra;
        // Keep the decode small: the reader accepts images up to 16384 wide.
        if (uint64_t(level.Width) * level.Height <= 1u << 20)
            gfxx::DecodeDXT(image.Format, level.Data.data(), level.Data.size(), level.Width, level.Height, bgra);
    }
    return 0;
}
