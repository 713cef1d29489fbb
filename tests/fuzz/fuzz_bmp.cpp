// Bitmap files come from the data folder: any bytes must give an image or an
// error, never a read past the end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rtl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    rtl::TBitmapImage image;
    std::string error;
    if (rtl::ReadBmp(data, size, image, error) && image.Pixels.size() != size_t{image.Width} * image.Height * 4)
        __builtin_trap();
    return 0;
}
