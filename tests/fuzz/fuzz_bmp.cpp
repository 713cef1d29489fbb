// Bitmap files come from the data folder: any bytes must give an image or an
// error, never a read past the end, from the bitmap list's reader and from
// the texture reader (which also takes run-length coded files).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfxx.h"
#include "platform/rtl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    rtl::TBitmapImage image;
    std::string error;
    if (rtl::ReadBmp(data, size, image, error) && image.Pixels.size() != size_t{image.Width} * image.Height * 4)
        __builtin_trap();
    gfxx::TDecodedImage texture;
    // Keep the decode small: the reader takes images up to 16384 on a side.
    if (size >= 2 && data[0] == 'B' && data[1] == 'M' && gfxx::ReadImageInfo(data, size, texture, error) &&
        uint64_t(texture.Width) * texture.Height <= 1u << 20 && gfxx::DecodeImage(data, size, texture, error) &&
        texture.Bgra.size() != size_t{texture.Width} * texture.Height * 4)
        __builtin_trap();
    return 0;
}
