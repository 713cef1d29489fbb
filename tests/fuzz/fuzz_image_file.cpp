// Image files (BMP, JPEG, PNG, PPM, TGA) come from the data folder: any bytes
// give pixels or a reason, never a read past the data, and the header alone
// tells the same size the pixels have.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/gfxx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gfxx::TDecodedImage info;
    std::string why;
    if (!gfxx::ReadImageInfo(data, size, info, why)) {
        if (why.empty()) std::abort();
        return 0;
    }
    // Keep the decode small: images may be up to 16384 on a side.
    if (uint64_t(info.Width) * info.Height > (1u << 18)) return 0;
    gfxx::TDecodedImage image;
    if (!gfxx::DecodeImage(data, size, image, why)) {
        if (why.empty() || !image.Bgra.empty()) std::abort();
        return 0;
    }
    if (image.Width != info.Width || image.Height != info.Height || image.HasAlpha != info.HasAlpha ||
        image.Bgra.size() != size_t(image.Width) * image.Height * 4)
        std::abort();
    return 0;
}
