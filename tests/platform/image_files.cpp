// Image files decoded to pixels: BMP of every header, depth and coding,
// PNG of every colour type, JPEG, PPM and its grey and bit kinds, TGA; and
// the reason a damaged or oversized file is refused with.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "support/StbImageWrite.h"

#include "platform/gfxx.h"
#include "tests/platform/ImageKit.h"

namespace {

using gfxx::TDecodedImage;
using imgkit::TBmpSpec;

// The pixels as 0xAARRGGBB, top row first.
std::vector<uint32_t> Argb(const TDecodedImage& img)
{
    // The buffer holds blue, green, red, alpha, so the first byte becomes the low one: 33 22 11 80
    // reads as 0x80112233. The bound i + 3 leaves out a tail too short for a pixel.
    std::vector<uint32_t> out;
    for (size_t i = 0; i + 3 < img.Bgra.size(); i += 4)
        out.push_back(uint32_t(img.Bgra[i]) | uint32_t(img.Bgra[i + 1]) << 8 | uint32_t(img.Bgra[i + 2]) << 16 |
                      uint32_t(img.Bgra[i + 3]) << 24);
    return out;
}

struct TGood {
    std::string What;
    std::vector<uint8_t> File;
    uint32_t Width, Height;
    bool HasAlpha;
    std::vector<uint32_t> Pixels;
};

// Reads the header alone, then decodes into the same image. A failed ASSERT leaves this function
// only, so the caller's loop goes on with its next case.
void ExpectDecodes(const TGood& c)
{
    SCOPED_TRACE(c.What);
    TDecodedImage img;
    std::string why;
    ASSERT_TRUE(gfxx::ReadImageInfo(c.File.data(), c.File.size(), img, why)) << why;
    EXPECT_EQ(img.Width, c.Width);
    EXPECT_EQ(img.Height, c.Height);
    EXPECT_EQ(img.HasAlpha, c.HasAlpha);
    EXPECT_TRUE(img.Bgra.empty());
    ASSERT_TRUE(gfxx::DecodeImage(c.File.data(), c.File.size(), img, why)) << why;
    EXPECT_EQ(img.Width, c.Width);
    EXPECT_EQ(img.HasAlpha, c.HasAlpha);
    const std::vector<uint32_t> got = Argb(img);
    ASSERT_EQ(got.size(), c.Pixels.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.Pixels[i]) << std::hex << "pixel " << i;
}

// A file that must be refused, with the reason given. Where InfoToo is false, the header read is
// not tried at all.
struct TBad {
    std::string What;
    std::vector<uint8_t> File;
    std::string Why;  // the reason, or its start when it ends in "..."
    bool InfoToo;     // the header alone shows the fault
    TBad(std::string what, std::vector<uint8_t> file, std::string why, bool infoToo = true)
        : What(std::move(what)), File(std::move(file)), Why(std::move(why)), InfoToo(infoToo)
    {
    }
};

void ExpectRefused(const TBad& c)
{
    SCOPED_TRACE(c.What);
    TDecodedImage img;
    std::string why;
    // With "PNG: ..." the dots are cut off and the first 5 characters are compared, which leaves
    // the rest of the wording open.
    const bool prefix = c.Why.ends_with("...");
    const std::string want = prefix ? c.Why.substr(0, c.Why.size() - 3) : c.Why;
    EXPECT_FALSE(gfxx::DecodeImage(c.File.data(), c.File.size(), img, why));
    EXPECT_TRUE(img.Bgra.empty());
    // A refusal leaves no size either, even when the header was readable, as with cut pixels.
    EXPECT_EQ(img.Width, 0u);
    EXPECT_EQ(prefix ? why.substr(0, want.size()) : why, want);
    if (!c.InfoToo) return;
    // Emptied so that the reason from DecodeImage cannot pass for the one ReadImageInfo must give.
    why.clear();
    EXPECT_FALSE(gfxx::ReadImageInfo(c.File.data(), c.File.size(), img, why));
    EXPECT_EQ(prefix ? why.substr(0, want.size()) : why, want);
}

// Shared by the BMP, PNG, JPEG, PNM and TGA tests. 16400 is just over the limit and 512 well under
// it, so the width alone is at fault.
const std::string TooLarge = "image too large: 16400 x 512 (at most 16384 on a side)";

TEST(ImageFiles, BmpOfEveryLayout)
{
    const uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, white = 0xFFFFFFFF, black = 0xFF000000;
    // Rows are padded to 4 bytes: two 24-bit pixels take 6 bytes and 2 of padding. A positive
    // height stores the bottom row first, a negative one the top row. Packed indices start at the
    // high bits, so 0x21 is blue then green and 0xA0 is 1, 0, 1. Narrow channels are widened to 8
    // bits: 0x8F00 in 4-4-4-4 has alpha 8 and red F, which give 0x88 and 0xFF. In the move case 0,
    // 2, 1, 1 steps one right and one up, and the pixels passed over stay black, index 0.
    const TGood cases[] = {
        {"24 bits, bottom row first",
         imgkit::Bmp({2, 2, 24, 0, 40, {}, {}, {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0}}),
         2, 2, false, {red, green, blue, white}},
        {"24 bits, top row first",
         imgkit::Bmp({2, -2, 24, 0, 40, {}, {}, {0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0}}),
         2, 2, false, {red, green, blue, white}},
        {"8-bit palette", imgkit::Bmp({3, 1, 8, 0, 40, {}, {0xFF0000, 0x00FF00, 0x0000FF}, {2, 0, 1, 0}}), 3, 1,
         false, {blue, red, green}},
        {"4-bit palette", imgkit::Bmp({3, 1, 4, 0, 40, {}, {0xFF0000, 0x00FF00, 0x0000FF}, {0x21, 0x00, 0, 0}}), 3,
         1, false, {blue, green, red}},
        {"1-bit palette", imgkit::Bmp({3, 1, 1, 0, 40, {}, {0x000000, 0xFFFFFF}, {0xA0, 0, 0, 0}}), 3, 1, false,
         {white, black, white}},
        {"old 12-byte header", imgkit::Bmp({1, 1, 8, 0, 12, {}, {0x00FF00}, {0, 0, 0, 0}}), 1, 1, false, {green}},
        // Bottom row: a run of 3 red and an early row end; top row: 3
        // literal indices (padded), a run of 1, the image end.
        {"RLE8",
         imgkit::Bmp({4, 2, 8, 1, 40, {}, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF},
                      {3, 1, 0, 0, 0, 3, 2, 3, 1, 0, 1, 1, 0, 1}}),
         4, 2, false, {green, blue, red, red, red, red, red, black}},
        {"RLE8 with a move", imgkit::Bmp({3, 2, 8, 1, 40, {}, {0x000000, 0x0000FF}, {0, 2, 1, 1, 2, 1, 0, 1}}), 3, 2,
         false, {black, blue, blue, black, black, black}},
        {"RLE4 run", imgkit::Bmp({5, 1, 4, 2, 40, {}, {0x000000, 0xFF0000, 0x00FF00}, {5, 0x12, 0, 1}}), 5, 1,
         false, {red, green, red, green, red}},
        {"RLE4 literal", imgkit::Bmp({3, 1, 4, 2, 40, {}, {0x000000, 0xFF0000, 0x00FF00}, {0, 3, 0x12, 0x10, 0, 1}}),
         3, 1, false, {red, green, red}},
        {"16 bits, plain 5-5-5", imgkit::Bmp({1, 1, 16, 0, 40, {}, {}, {0x00, 0x7C, 0, 0}}), 1, 1, false, {red}},
        {"16 bits, 5-6-5 fields", imgkit::Bmp({2, 1, 16, 3, 40, {0xF800, 0x07E0, 0x001F}, {}, {0x00, 0xF8, 0xE0, 0x07}}),
         2, 1, false, {red, green}},
        {"16 bits, 4-4-4-4 fields with alpha",
         imgkit::Bmp({1, 1, 16, 6, 40, {0x0F00, 0x00F0, 0x000F, 0xF000}, {}, {0x00, 0x8F, 0, 0}}), 1, 1, true,
         {0x88FF0000}},
        {"32 bits, plain: the top byte is unused", imgkit::Bmp({1, 1, 32, 0, 40, {}, {}, {0x33, 0x22, 0x11, 0x00}}),
         1, 1, false, {0xFF112233}},
        {"32 bits, version 5 header with alpha",
         imgkit::Bmp({1, 1, 32, 3, 124, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {}, {0x33, 0x22, 0x11, 0x80}}), 1, 1,
         true, {0x80112233}},
        {"32 bits, version 4 header, blue and red swapped",
         imgkit::Bmp({1, 1, 32, 3, 108, {0xFF, 0xFF00, 0xFF0000, 0}, {}, {0x33, 0x22, 0x11, 0x80}}), 1, 1, false,
         {0xFF332211}},
    };
    for (const TGood& c : cases) ExpectDecodes(c);

    // Sixteen bytes are two padded rows of 8. The one taken off is padding, and the file is
    // refused all the same.
    std::vector<uint8_t> cut = imgkit::Bmp({2, 2, 24, 0, 40, {}, {}, std::vector<uint8_t>(16, 0)});
    cut.pop_back();
    // Cut pixels show from the header and the file length, but runs have to be followed: 2, 0
    // covers two of the four pixels and then the data ends. The too large file has no pixels
    // either, so its size must be judged before its data.
    const TBad bad[] = {
        {"cut pixels", cut, "truncated BMP pixel data"},
        {"cut header", {'B', 'M', 0, 0}, "truncated BMP header"},
        {"cut runs", imgkit::Bmp({2, 2, 8, 1, 40, {}, {0}, {2, 0}}), "truncated BMP run-length data", false},
        {"runs of 24 bits", imgkit::Bmp({2, 2, 24, 1, 40, {}, {}, {0, 1}}), "bad BMP run-length coding for 24 bits"},
        {"JPEG inside", imgkit::Bmp({2, 2, 24, 4, 40, {}, {}, {0}}), "BMP holding JPEG or PNG data is not read"},
        {"too large", imgkit::Bmp({16400, 512, 24, 0, 40, {}, {}, {}}), TooLarge},
        {"odd depth", imgkit::Bmp({1, 1, 7, 0, 40, {}, {}, {0, 0, 0, 0}}), "unsupported BMP depth of 7 bits"},
        {"no palette", imgkit::Bmp({1, 1, 8, 0, 40, {}, {}, {}}), "BMP palette missing"},
    };
    for (const TBad& c : bad) ExpectRefused(c);
}

TEST(ImageFiles, PngOfEveryColourType)
{
    // Samples of 16 bits are big-endian and come down to 8, 0x8000 to 0x80. As 2-bit indices, 0x18
    // holds 0, 1 and 2; the transparency list has two entries, so the third colour stays opaque,
    // while the second gets alpha 0 and keeps its green: 0x0000FF00.
    const TGood cases[] = {
        {"RGBA", imgkit::Png(2, 1, 8, 6, {0xFF, 0, 0, 0x80, 0, 0, 0xFF, 0xFF}), 2, 1, true, {0x80FF0000, 0xFF0000FF}},
        {"RGB", imgkit::Png(1, 1, 8, 2, {0x10, 0x20, 0x30}), 1, 1, false, {0xFF102030}},
        {"RGB, 16 bits", imgkit::Png(1, 1, 16, 2, {0xFF, 0xFF, 0, 0, 0x80, 0x00}), 1, 1, false, {0xFFFF0080}},
        {"grey", imgkit::Png(2, 2, 8, 0, {0x40, 0x00, 0xFF, 0x80}), 2, 2, false,
         {0xFF404040, 0xFF000000, 0xFFFFFFFF, 0xFF808080}},
        {"grey, 16 bits", imgkit::Png(2, 1, 16, 0, {0x80, 0x00, 0xFF, 0xFF}), 2, 1, false, {0xFF808080, 0xFFFFFFFF}},
        {"grey, 1 bit", imgkit::Png(3, 1, 1, 0, {0xA0}), 3, 1, false, {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
        {"grey and alpha", imgkit::Png(1, 1, 8, 4, {0x40, 0x80}), 1, 1, true, {0x80404040}},
        {"palette of 2 bits with transparency",
         imgkit::Png(3, 1, 2, 3, {0x18}, {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF}, {0xFF, 0x00}), 3, 1, true,
         {0xFFFF0000, 0x0000FF00, 0xFF0000FF}},
    };
    for (const TGood& c : cases) ExpectDecodes(c);

    std::vector<uint8_t> badCrc = imgkit::Png(2, 1, 8, 2, {1, 2, 3, 4, 5, 6});
    badCrc[badCrc.size() - 20] ^= 0x55;  // inside the image data
    std::vector<uint8_t> cut = imgkit::Png(2, 1, 8, 2, {1, 2, 3, 4, 5, 6});
    // Takes off the 12-byte closing chunk, the 4-byte checksum before it and the last 8 bytes of
    // data; the header stays whole.
    cut.resize(cut.size() - 24);
    // Twenty bytes hold the 8-byte signature, the length and type of the first chunk and the
    // width, so the height is missing and the header read must fail as well.
    const TBad bad[] = {
        {"bad checksum", badCrc, "PNG: ...", false},
        {"cut", cut, "PNG: ...", false},
        {"cut header", std::vector<uint8_t>(cut.begin(), cut.begin() + 20), "PNG: ..."},
        {"too large", imgkit::Png(16400, 512, 8, 0, std::vector<uint8_t>(512, 0)), TooLarge},
    };
    for (const TBad& c : bad) ExpectRefused(c);
}

// Makes a file of one colour, so that the loss in coding stays small and each pixel has the same
// expected value. With one channel, the top byte of rgb becomes the grey.
std::vector<uint8_t> Jpeg(uint32_t w, uint32_t h, int channels, uint32_t rgb)
{
    std::vector<uint8_t> pixels;
    for (size_t i = 0; i < size_t(w) * h; ++i)
        for (int c = 0; c < channels; ++c) pixels.push_back(uint8_t(rgb >> (16 - 8 * c)));
    std::vector<uint8_t> out;
    stbi_write_jpg_to_func(
        [](void* ctx, void* data, int size) {
            auto* o = static_cast<std::vector<uint8_t>*>(ctx);
            o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &out, int(w), int(h), channels, pixels.data(), 100);
    return out;
}

TEST(ImageFiles, JpegDecodesOrSaysWhy)
{
    const struct {
        std::vector<uint8_t> File;
        uint32_t Rgb;
    } good[] = {{Jpeg(16, 8, 3, 0x2080E0), 0x2080E0}, {Jpeg(9, 7, 1, 0x606060), 0x606060}};
    for (const auto& c : good) {
        TDecodedImage img;
        std::string why;
        ASSERT_TRUE(gfxx::DecodeImage(c.File.data(), c.File.size(), img, why)) << why;
        EXPECT_FALSE(img.HasAlpha);
        for (uint32_t p : Argb(img))
            for (int shift : {0, 8, 16})
                EXPECT_LE(std::abs(int(p >> shift & 255) - int(c.Rgb >> shift & 255)), 4) << std::hex << p;
    }

    // A file without quantisation tables: the decoder must not make up its
    // own from memory it never filled.
    const std::vector<uint8_t> noTables = imgkit::WithoutSegments(good[0].File, 0xDB);
    // Makes sure a segment was really removed; otherwise the case would test the intact file.
    ASSERT_LT(noTables.size(), good[0].File.size());
    std::vector<uint8_t> large = good[0].File;
    // Position of the frame header's marker, 0 when none is found. The marker and the length take
    // 2 bytes each and the precision 1, so the height starts at + 5 and the width at + 7; 16400 is
    // stored as 0x40, 0x10.
    const size_t sof = imgkit::FrameHeader(large);
    ASSERT_NE(sof, 0u);
    large[sof + 5] = 512 >> 8;  // height, width: big-endian
    large[sof + 6] = 512 & 255;
    large[sof + 7] = 16400 >> 8;
    large[sof + 8] = 16400 & 255;
    std::vector<uint8_t> noFrame = imgkit::WithoutSegments(good[0].File, 0xC0);
    const TBad bad[] = {
        {"no quantisation table", noTables, "JPEG: Quantization table 0x00 was not defined", false},
        {"too large", large, TooLarge},
        {"no frame header", noFrame, "JPEG: ..."},
        {"only the start marker", {0xFF, 0xD8}, "JPEG: ..."},
    };
    for (const TBad& c : bad) ExpectRefused(c);
}

// A JPEG written by the library's own encoder: progressive scans, or CMYK
// (with the Adobe marker, inks stored inverted).
std::vector<uint8_t> LibJpeg(uint32_t w, uint32_t h, bool progressive, const std::vector<uint8_t>& pixel)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // With out null and outSize 0 the library allocates the buffer itself and enlarges it as
    // needed; it belongs to the caller, who frees it below.
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = w;
    c.image_height = h;
    c.input_components = int(pixel.size());
    c.in_color_space = pixel.size() == 4 ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; quality and progression change
    // the defaults and so come after.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row;
    for (uint32_t x = 0; x < w; ++x) row.insert(row.end(), pixel.begin(), pixel.end());
    while (c.next_scanline < h) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Copied after jpeg_finish_compress, which flushes the last bytes and sets out and outSize,
    // and before the buffer is freed.
    std::vector<uint8_t> file(out, out + outSize);
    std::free(out);
    return file;
}

TEST(ImageFiles, JpegProgressiveAndCmyk)
{
    // In the CMYK case magenta and yellow are 0xFF inverted, so no ink, and green and blue are
    // held down by black alone: 0xFF * 0x7F / 255 is 0x7F.
    const struct {
        std::string What;
        std::vector<uint8_t> File;
        uint32_t Rgb;
    } cases[] = {
        {"progressive", LibJpeg(24, 16, true, {0x20, 0x80, 0xE0}), 0x2080E0},
        // Inverted inks: cyan 255 - 0x40 and black 255 - 0x80 leave red 0xBF * 0x7F / 255.
        {"CMYK", LibJpeg(8, 8, false, {0xBF, 0xFF, 0xFF, 0x7F}), 0x5F7F7F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TDecodedImage img;
        std::string why;
        ASSERT_TRUE(gfxx::DecodeImage(c.File.data(), c.File.size(), img, why)) << why;
        ASSERT_EQ(img.Bgra.size(), size_t(img.Width) * img.Height * 4);
        // Shift 24 is included: with 0xFF000000 added to the wanted colour, the pixels must be
        // opaque too, within the tolerance of 3.
        for (uint32_t p : Argb(img))
            for (int shift : {0, 8, 16, 24})
                EXPECT_LE(std::abs(int(p >> shift & 255) - int((0xFF000000u | c.Rgb) >> shift & 255)), 3)
                    << std::hex << p;
    }
}

TEST(ImageFiles, PpmPgmAndPbm)
{
    using imgkit::Bytes;
    // Binary samples with zero bytes need the explicit length, 17 or 15, or the string would end
    // at the first zero. Samples are scaled from the maximum to 255: 15 of 15 and 4 of 4 give
    // 0xFF. In P1 and P4 a set bit is black, so 0x40, bits 0, 1, 0, gives white, black, white.
    const TGood cases[] = {
        {"P6", Bytes(std::string("P6\n2 1\n255\n\xFF\x00\x00\x00\xFF\x00", 17)), 2, 1, false, {0xFFFF0000, 0xFF00FF00}},
        {"P3 with a comment", Bytes("P3\n# by hand\n2 1 15\n15 0 0  0 0 15\n"), 2, 1, false, {0xFFFF0000, 0xFF0000FF}},
        {"P5 of 16 bits", Bytes(std::string("P5 1 1 65535\n\x80\x00", 15)), 1, 1, false, {0xFF808080}},
        {"P2", Bytes("P2 2 1 4\n0 4\n"), 2, 1, false, {0xFF000000, 0xFFFFFFFF}},
        {"P1", Bytes("P1\n3 1\n101\n"), 3, 1, false, {0xFF000000, 0xFFFFFFFF, 0xFF000000}},
        {"P4", Bytes("P4\n3 1\n\x40"), 3, 1, false, {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
    };
    for (const TGood& c : cases) ExpectDecodes(c);
    // Binary samples have a fixed size, so 3 bytes where 6 are due show from the header; text
    // samples must be read one by one, so their faults are looked for in decoding.
    const TBad bad[] = {
        {"cut binary samples", Bytes("P6\n2 1\n255\nabc"), "truncated PNM pixel data"},
        {"cut text samples", Bytes("P3\n2 1\n255\n1 2 3"), "truncated PNM pixel data", false},
        {"sample above the maximum", Bytes("P2 1 1 4\n9\n"), "PNM sample 9 above its maximum", false},
        {"zero maximum", Bytes("P6 1 1 0\n"), "bad PNM maximum value 0"},
        {"no size", Bytes("P6\n"), "truncated PNM header"},
        {"too large", Bytes("P6 16400 512 255\n"), TooLarge},
    };
    for (const TBad& c : bad) ExpectRefused(c);
}

TEST(ImageFiles, TgaAndUnknownKinds)
{
    // An uncompressed 32-bit TGA, origin top left.
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 32, 0x28};
    tga.insert(tga.end(), {0x30, 0x20, 0x10, 0x80, 0, 0, 0xFF, 0xFF});
    ExpectDecodes({"TGA", tga, 2, 1, true, {0x80102030, 0xFFFF0000}});
    std::vector<uint8_t> large = tga;
    // Width and height are 2-byte little-endian fields at 12 and 14. The data is still that of two
    // pixels, yet the size is the reason expected, so it is judged before the length.
    imgkit::PutLe(large, 12, 16400, 2);
    imgkit::PutLe(large, 14, 512, 2);
    // The empty file has a reason of its own, since there are no bytes from which to tell a kind.
    const TBad bad[] = {
        {"TGA too large", large, TooLarge},
        {"TGA cut", std::vector<uint8_t>(tga.begin(), tga.end() - 1), "truncated TGA pixel data"},
        {"noise", std::vector<uint8_t>(64, 0x33), "unknown image type"},
        {"empty", {}, "empty file"},
    };
    for (const TBad& c : bad) ExpectRefused(c);
}

}  // namespace
