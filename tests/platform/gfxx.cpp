// Image decoding (DXT blocks, DDS files) and the pixel-shader assembler's
// acceptance and error texts.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gfx_consts.h"
#include "platform/gfxx.h"
#include "platform/gfxx_shader.h"

namespace {

using namespace gfx;
using gfxx::DecodeDXT;
using gfxx::ReadDDS;
using gfxx::TDDSImage;
using gfxx::DecodeImage;
using gfxx::ReadImageInfo;
using gfxx::TDecodedImage;

// Feeds hand-built byte buffers and shader texts to the gfxx decoders and assemblers and compares
// pixels, masks and error texts with values worked out by hand. Small builders make DDS and TGA
// files in memory, so the tests need no files on disk. Their payloads are mostly counting bytes,
// which lets a test tell from a byte's value where in the file it was read. Most tests walk a
// table of rows and name the current row with SCOPED_TRACE, so a failure shows which input caused
// it. Rows that must fail compare the whole message, which also fixes which check reports first.
struct TBGRA {
    int b, g, r, a;
};

// Reads one pixel from a tightly packed image of 4 bytes per pixel, stored blue, green, red,
// alpha. The width serves as the row stride, so it must be the width the image was decoded with; x
// and y must lie inside the image, since the index is not checked. In an 8 wide image, pixel (2,
// 3) starts at byte (3 * 8 + 2) * 4 = 104.
TBGRA At(const std::vector<uint8_t>& img, uint32_t width, uint32_t x, uint32_t y)
{
    const uint8_t* p = &img[(y * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Takes the colour in the order r, g, b, a, although the struct holds blue first; mind this when
// adding calls. EXPECT rather than ASSERT lets all four channels report in one run.
void Expect(const TBGRA& p, int r, int g, int b, int a)
{
    EXPECT_EQ(p.r, r);
    EXPECT_EQ(p.g, g);
    EXPECT_EQ(p.b, b);
    EXPECT_EQ(p.a, a);
}

TEST(DecodeDXT, DXT1FourAndThreeColourBlocks)
{
    // Row y of both blocks uses palette entries 0, 1, 2, 3 left to right.
    const uint8_t blocks[16] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4,   // red > blue
                                0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};  // blue <= red
    std::vector<uint8_t> img;
    // The blocks cover x 0..3 and 4..7. Colours are little-endian 565 values: the first block has
    // 0xF800 (red), then 0x001F (blue), the second has them swapped. The order of the two values
    // picks the mode: first > second gives four colours, otherwise three and a transparent entry.
    // Index byte 0xE4 is 11 10 01 00 in binary, read from the low bits, hence entries 0, 1, 2, 3.
    ASSERT_TRUE(DecodeDXT(D3DFMT_DXT1, blocks, sizeof blocks, 8, 4, img));
    ASSERT_EQ(img.size(), 8u * 4 * 4);
    Expect(At(img, 8, 0, 3), 255, 0, 0, 255);
    Expect(At(img, 8, 1, 3), 0, 0, 255, 255);
    // Entry 2 lies a third of the way from red to blue: (2 * 255 + 0) / 3 = 170 red and 255 / 3 =
    // 85 blue. Entry 3 has the two weights swapped.
    Expect(At(img, 8, 2, 3), 170, 0, 85, 255);
    Expect(At(img, 8, 3, 3), 85, 0, 170, 255);
    Expect(At(img, 8, 4, 0), 0, 0, 255, 255);
    Expect(At(img, 8, 5, 0), 255, 0, 0, 255);
    // In three-colour mode entry 2 is the plain average, 255 / 2 cut down to 127.
    Expect(At(img, 8, 6, 0), 127, 0, 127, 255);
    Expect(At(img, 8, 7, 0), 0, 0, 0, 0);  // the transparent entry
}

TEST(DecodeDXT, DXT3AndDXT5Alpha)
{
    // Bytes 0..7 hold the alpha and bytes 8..15 a colour block. The loop puts two texels in a
    // byte: i = 2 gives 4 | 5 << 4 = 0x54, so texel 4 has alpha 4 and texel 5 has alpha 5.
    uint8_t dxt3[16] = {};
    // Texel i has alpha i * 17 (4 bits each, low nibble first).
    for (int i = 0; i < 8; ++i) dxt3[i] = uint8_t((2 * i) | (2 * i + 1) << 4);
    dxt3[8] = 0xFF; dxt3[9] = 0xFF;  // white, white
    std::vector<uint8_t> img;
    ASSERT_TRUE(DecodeDXT(D3DFMT_DXT3, dxt3, sizeof dxt3, 4, 4, img));
    // Multiplying by 17 spreads 4 bits over the full 8-bit range: 0 stays 0 and 15 becomes 255.
    // Texel i sits in column i % 4 of row i / 4.
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(At(img, 4, i % 4, i / 4).a, int(i * 17)) << i;
    Expect(At(img, 4, 1, 1), 255, 255, 255, 5 * 17);

    // DXT5, eight-alpha mode (a0 > a1): index 0 = a0, 1 = a1, 2..7 between.
    uint8_t dxt5[16] = {210, 70};
    // Texels 0..7 take indices 0..7 (3 bits each).
    uint64_t bits = 0;
    // Texel i's index starts at bit 3 * i, so indices 0..7 give the 24-bit value 0xFAC688. The
    // next loop stores it low byte first as 0x88, 0xC6, 0xFA, then three zero bytes that give
    // texels 8..15 index 0.
    for (int i = 0; i < 8; ++i) bits |= uint64_t(i) << (3 * i);
    for (int i = 0; i < 6; ++i) dxt5[2 + i] = uint8_t(bits >> (8 * i));
    ASSERT_TRUE(DecodeDXT(D3DFMT_DXT5, dxt5, sizeof dxt5, 4, 4, img));
    // The range 210 - 70 = 140 is split into 7 steps of 20, so index 2 is 190 and index 7 is 90.
    // Note that index 1 is the low end, not the first step.
    const int eight[8] = {210, 70, 190, 170, 150, 130, 110, 90};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(At(img, 4, i % 4, i / 4).a, eight[i]) << i;
    // Six-alpha mode (a0 <= a1): indices 6 and 7 are 0 and 255.
    dxt5[0] = 50;
    dxt5[1] = 100;
    ASSERT_TRUE(DecodeDXT(D3DFMT_DXT5, dxt5, sizeof dxt5, 4, 4, img));
    // The same index bits are decoded again; only the two end values changed. Now 100 - 50 is
    // split into 5 steps of 10, which gives 60 to 90 for indices 2..5.
    const int six[8] = {50, 100, 60, 70, 80, 90, 0, 255};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(At(img, 4, i % 4, i / 4).a, six[i]) << i;
}

TEST(DecodeDXT, SmallImagesAndShortData)
{
    // Both colours are 0xF800 and all indices are 0, so every texel is opaque red, even in the
    // three-colour mode that equal colours select.
    const uint8_t block[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    std::vector<uint8_t> img;
    ASSERT_TRUE(DecodeDXT(D3DFMT_DXT1, block, 8, 2, 1, img));  // one block, partly used
    // The output has the size of the image, 2 * 1 * 4 bytes, not that of the 4 x 4 block it came
    // from.
    EXPECT_EQ(img.size(), 8u);
    Expect(At(img, 2, 1, 0), 255, 0, 0, 255);
    EXPECT_FALSE(DecodeDXT(D3DFMT_DXT1, block, 8, 8, 4, img));  // two blocks needed
    // A format that is not block compressed is refused, even though 8 bytes would be enough for
    // one such pixel.
    EXPECT_FALSE(DecodeDXT(D3DFMT_A8R8G8B8, block, 8, 1, 1, img));
}

// A DDS file in memory: header, pixel format, then the data.
std::vector<uint8_t> DDS(uint32_t width, uint32_t height, uint32_t mips, uint32_t pfFlags, uint32_t fourCC,
                         uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a, size_t dataBytes,
                         uint32_t caps2 = 0)
{
    // The data starts at byte 128: 4 bytes of magic plus the 124-byte header whose size is stored
    // at offset 4. All fields that are not put below stay zero.
    std::vector<uint8_t> f(128 + dataBytes, 0);
    // Copies the value in the host's byte order, while DDS fields are little-endian, so the
    // builder relies on a little-endian host.
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    std::memcpy(f.data(), "DDS ", 4);
    put(4, 124);
    // The extra bit is set just for a chain of more than one level; the count itself is stored at
    // offset 28 in either case.
    put(8, 0x1007 | (mips > 1 ? 0x20000 : 0));
    put(12, height);
    put(16, width);
    put(28, mips);
    put(76, 32);
    put(80, pfFlags);
    put(84, fourCC);
    put(88, bits);
    put(92, r);
    put(96, g);
    put(100, b);
    put(104, a);
    // Zero for plain textures. The cube map test and the volume texture row pass other values
    // here.
    put(112, caps2);
    // Each data byte holds its own offset modulo 256. A level that starts 32 bytes into the data
    // therefore begins with the value 32, which the mip chain tests use to check where a level was
    // taken from.
    for (size_t i = 0; i < dataBytes; ++i) f[128 + i] = uint8_t(i);
    return f;
}

// A square DDS file with a DX10 header of the given format and dimension,
// then dataBytes bytes.
std::vector<uint8_t> DX10(uint32_t dxgi, uint32_t dimension, size_t dataBytes, uint32_t side = 4)
{
    // The extra 20 bytes make room for the five 32-bit values of the second header, which
    // overwrite the start of the counting pattern. The pattern then restarts at 0 from byte 148,
    // so the expected level bytes count from 0 here too.
    std::vector<uint8_t> f = DDS(side, side, 1, 0x4, MakeFourCC('D', 'X', '1', '0'), 0, 0, 0, 0, 0, 20 + dataBytes);
    const uint32_t header[5] = {dxgi, dimension, 0, 1, 0};
    std::memcpy(&f[128], header, sizeof header);
    for (size_t i = 0; i < dataBytes; ++i) f[148 + i] = uint8_t(i);
    return f;
}

// A 1 x 1 file of the layout with the pixel's bytes.
std::vector<uint8_t> OnePixel(uint32_t pfFlags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a,
                              std::vector<uint8_t> pixel)
{
    // Asks for no data and appends the pixel itself, because these tests need chosen bytes instead
    // of the counting pattern. The pixel must have bits / 8 bytes, for example 3 for a 24-bit
    // layout.
    std::vector<uint8_t> f = DDS(1, 1, 1, pfFlags, 0, bits, r, g, b, a, 0);
    f.insert(f.end(), pixel.begin(), pixel.end());
    return f;
}

// Layouts the device has no format for are widened to 32-bit pixels; its own
// formats keep their bytes.
TEST(ReadDDS, EveryMaskLayout)
{
    struct Row {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t format;
        std::vector<uint8_t> level;  // level 0 as read
    };
    // Expected bytes are in the order B, G, R, A once a layout is widened. Channels are scaled to
    // 8 bits: in A2B10G10R10 the bytes FF 03 00 E0 form 0xE00003FF, so red is 0x3FF and gives
    // 0xFF, green is 0, blue is 0x200 and gives 0x80, and the two alpha bits are set and give
    // 0xFF. A missing colour channel reads as 0, a missing alpha as 0xFF, and luminance is copied
    // to all three colours. X8B8G8R8 has an alpha mask but lacks the flag for it, so its 0x80 is
    // ignored.
    const Row rows[] = {
        {"A8B8G8R8", OnePixel(0x41, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u, {0x11, 0x22, 0x33, 0x80}), D3DFMT_A8R8G8B8,
         {0x33, 0x22, 0x11, 0x80}},
        {"X8B8G8R8", OnePixel(0x40, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u, {0x11, 0x22, 0x33, 0x80}), D3DFMT_X8R8G8B8,
         {0x33, 0x22, 0x11, 0xFF}},
        {"B8G8R8", OnePixel(0x40, 24, 0xFF, 0xFF00, 0xFF0000, 0, {0x11, 0x22, 0x33}), D3DFMT_X8R8G8B8,
         {0x33, 0x22, 0x11, 0xFF}},
        {"A2B10G10R10", OnePixel(0x41, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000u, {0xFF, 0x03, 0x00, 0xE0}),
         D3DFMT_A8R8G8B8, {0x80, 0x00, 0xFF, 0xFF}},
        {"A2R10G10B10", OnePixel(0x41, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000u, {0xFF, 0x03, 0x00, 0xE0}),
         D3DFMT_A8R8G8B8, {0xFF, 0x00, 0x80, 0xFF}},
        {"G16R16", OnePixel(0x40, 32, 0xFFFF, 0xFFFF0000u, 0, 0, {0xFF, 0xFF, 0x00, 0x80}), D3DFMT_X8R8G8B8,
         {0x00, 0x80, 0xFF, 0xFF}},
        {"X4R4G4B4", OnePixel(0x40, 16, 0xF00, 0xF0, 0xF, 0, {0x80, 0x0F}), D3DFMT_X8R8G8B8, {0x00, 0x88, 0xFF, 0xFF}},
        {"R3G3B2", OnePixel(0x40, 8, 0xE0, 0x1C, 0x3, 0, {0xE3}), D3DFMT_X8R8G8B8, {0xFF, 0x00, 0xFF, 0xFF}},
        {"A8R3G3B2", OnePixel(0x41, 16, 0xE0, 0x1C, 0x3, 0xFF00, {0x1C, 0x40}), D3DFMT_A8R8G8B8, {0x00, 0xFF, 0x00, 0x40}},
        {"A4L4", OnePixel(0x20001, 8, 0x0F, 0, 0, 0xF0, {0x5A}), D3DFMT_A8R8G8B8, {0xAA, 0xAA, 0xAA, 0x55}},
        {"L16", OnePixel(0x20000, 16, 0xFFFF, 0, 0, 0, {0x00, 0x80}), D3DFMT_X8R8G8B8, {0x80, 0x80, 0x80, 0xFF}},
        {"A8 of 16 bits", OnePixel(0x2, 16, 0, 0, 0, 0xFF00, {0x00, 0x40}), D3DFMT_A8R8G8B8, {0x00, 0x00, 0x00, 0x40}},
        {"X1R5G5B5: the alpha mask without its flag", OnePixel(0x40, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, {0x00, 0x7C}),
         D3DFMT_X1R5G5B5, {0x00, 0x7C}},
        {"A8L8 kept", OnePixel(0x20001, 16, 0xFF, 0, 0, 0xFF00, {0x12, 0x34}), D3DFMT_A8L8, {0x12, 0x34}},
        {"A8R8G8B8 kept", OnePixel(0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, {1, 2, 3, 4}), D3DFMT_A8R8G8B8,
         {1, 2, 3, 4}},
        {"DX10 R8G8B8A8", DX10(28, 3, 4, 1), D3DFMT_A8R8G8B8, {2, 1, 0, 3}},
        {"DX10 B8G8R8A8 kept", DX10(87, 3, 4, 1), D3DFMT_A8R8G8B8, {0, 1, 2, 3}},
        {"DX10 BC1", DX10(71, 3, 8), D3DFMT_DXT1, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"DX10 BC3 sRGB", DX10(78, 3, 16), D3DFMT_DXT5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TDDSImage img;
        std::string error;
        ASSERT_TRUE(ReadDDS(row.file.data(), row.file.size(), img, error)) << error;
        EXPECT_EQ(img.Format, row.format);
        // Stops the test if the count is wrong, as the next line indexes the first level.
        ASSERT_EQ(img.Levels.size(), 1u);
        EXPECT_EQ(img.Levels[0].Data, row.level);
    }
}

// A cube map reads as its first face, with that face's mip chain.
TEST(ReadDDS, CubeMapGivesItsFirstFace)
{
    // One face takes 2 * 2 * 4 = 16 bytes for level 0 and 4 bytes for level 1, and each face's
    // chain is stored whole before the next face. The first face's second level thus begins with
    // 16; reading all six top levels first would give 6 * 16 = 96.
    std::vector<uint8_t> cube = DDS(2, 2, 2, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 6 * (16 + 4), 0xFE00);
    TDDSImage img;
    std::string error;
    ASSERT_TRUE(ReadDDS(cube.data(), cube.size(), img, error)) << error;
    EXPECT_EQ(img.Width, 2u);
    ASSERT_EQ(img.Levels.size(), 2u);
    EXPECT_EQ(img.Levels[0].Data[0], 0);
    EXPECT_EQ(img.Levels[1].Data[0], 16) << "the first face's second level";
}

TEST(ReadDDS, FormatsAndMipChains)
{
    struct Row {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t format;
        size_t levels;
        uint32_t pitch0;
    };
    // For DXT formats the pitch counts a row of blocks: 8 pixels are 2 blocks, and 2 * 8 bytes
    // make 16 for DXT1. Uncompressed rows are not padded, so three 24-bit pixels take 9 bytes. The
    // DXT1 chain needs 32 bytes for 8 x 8 (four blocks), then 8 for each of 4 x 4, 2 x 2 and 1 x
    // 1, since a level never takes less than one block.
    const Row rows[] = {
        {"dxt1 8x8 with 4 levels", DDS(8, 8, 4, 0x4, D3DFMT_DXT1, 0, 0, 0, 0, 0, 32 + 8 + 8 + 8), D3DFMT_DXT1, 4, 16},
        {"dxt5 4x4", DDS(4, 4, 1, 0x4, D3DFMT_DXT5, 0, 0, 0, 0, 0, 16), D3DFMT_DXT5, 1, 16},
        {"argb", DDS(2, 2, 1, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 16), D3DFMT_A8R8G8B8, 1, 8},
        {"xrgb", DDS(2, 2, 1, 0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, 16), D3DFMT_X8R8G8B8, 1, 8},
        {"rgb", DDS(3, 1, 1, 0x40, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0, 9), D3DFMT_R8G8B8, 1, 9},
        {"565", DDS(2, 2, 1, 0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0, 8), D3DFMT_R5G6B5, 1, 4},
        {"1555", DDS(2, 2, 1, 0x41, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, 8), D3DFMT_A1R5G5B5, 1, 4},
        {"4444", DDS(2, 2, 1, 0x41, 0, 16, 0xF00, 0xF0, 0xF, 0xF000, 8), D3DFMT_A4R4G4B4, 1, 4},
        {"l8", DDS(4, 1, 1, 0x20000, 0, 8, 0xFF, 0, 0, 0, 4), D3DFMT_L8, 1, 4},
        {"a8", DDS(4, 1, 1, 0x2, 0, 8, 0, 0, 0, 0xFF, 4), D3DFMT_A8, 1, 4},
        // A chain cut short keeps its complete levels.
        {"dxt1 short chain", DDS(8, 8, 4, 0x4, D3DFMT_DXT1, 0, 0, 0, 0, 0, 32 + 8), D3DFMT_DXT1, 2, 16},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TDDSImage img;
        std::string error;
        ASSERT_TRUE(ReadDDS(row.file.data(), row.file.size(), img, error)) << error;
        EXPECT_EQ(img.Format, row.format);
        ASSERT_EQ(img.Levels.size(), row.levels);
        EXPECT_EQ(img.Levels[0].Pitch, row.pitch0);
        // Byte 1 is compared because byte 0 of the pattern is 0, which a buffer that was never
        // filled could also show.
        EXPECT_EQ(img.Levels[0].Data[1], 1);  // data taken from right behind the header
    }
    TDDSImage img;
    std::string error;
    // Holds the same full chain as the first row, 32 + 8 + 8 + 8 = 56 bytes, to look at the levels
    // below the top one. Level 1 begins with 32 because level 0 used bytes 0..31.
    auto chain = DDS(8, 8, 4, 0x4, D3DFMT_DXT1, 0, 0, 0, 0, 0, 56);
    ASSERT_TRUE(ReadDDS(chain.data(), chain.size(), img, error));
    EXPECT_EQ(img.Levels[1].Width, 4u);
    EXPECT_EQ(img.Levels[3].Width, 1u);
    EXPECT_EQ(img.Levels[3].Data.size(), 8u);
    EXPECT_EQ(img.Levels[1].Data[0], 32);
}

TEST(ReadDDS, BadFilesSayWhy)
{
    struct Row {
        std::vector<uint8_t> file;
        const char* error;
    };
    std::vector<uint8_t> notDds = DDS(4, 4, 1, 0x4, D3DFMT_DXT1, 0, 0, 0, 0, 0, 8);
    // Spoils one byte of the magic in a file that is otherwise complete, so nothing but the magic
    // can cause the refusal.
    notDds[0] = 'X';
    // The 16400 x 512 row carries just 8 data bytes yet must report its size, so the size limit
    // has to be checked before the data length. Flags and masks are printed in decimal: 0x80000
    // appears as 524288 and 0xFF00 as 65280. The row with 16 bits and a red mask of 0xFF0000 has a
    // mask that reaches outside the pixel. The last row has 10 of the 20 bytes a DX10 header
    // needs.
    const Row rows[] = {
        {notDds, "not a DDS file"},
        {std::vector<uint8_t>(50, 0), "not a DDS file"},
        {DDS(4, 4, 1, 0x4, D3DFMT_DXT1, 0, 0, 0, 0, 0, 7), "truncated at level 0"},
        {DDS(4, 4, 1, 0x4, D3DFMT_DXT1, 0, 0, 0, 0, 0, 8, 0x200000), "volume textures are not read"},
        {DDS(0, 4, 1, 0x4, D3DFMT_DXT1, 0, 0, 0, 0, 0, 8), "bad image size 0 x 4"},
        {DDS(16400, 512, 1, 0x4, D3DFMT_DXT1, 0, 0, 0, 0, 0, 8), "image too large: 16400 x 512 (at most 16384 on a side)"},
        {DDS(4, 4, 1, 0x80000, 0, 16, 0xFF, 0xFF00, 0, 0, 32), "unsupported pixel format (flags 524288, 16 bits, masks 255 65280 0 0)"},
        {DDS(4, 4, 1, 0x40, 0, 12, 0xF00, 0xF0, 0xF, 0, 32), "unsupported pixel format (flags 64, 12 bits, masks 3840 240 15 0)"},
        {DDS(4, 4, 1, 0x40, 0, 16, 0xFF0000, 0xFF00, 0xFF, 0, 32), "unsupported pixel format (flags 64, 16 bits, masks 16711680 65280 255 0)"},
        {DDS(4, 4, 1, 0x4, MakeFourCC('A', 'T', 'I', '2'), 0, 0, 0, 0, 0, 16), "unsupported pixel format FourCC 'ATI2'"},
        {DX10(98, 3, 16), "DX10 format 98 is not read"},
        {DX10(71, 4, 16), "DX10 resource of dimension 4 is not read"},
        {DDS(4, 4, 1, 0x4, MakeFourCC('D', 'X', '1', '0'), 0, 0, 0, 0, 0, 10), "truncated DX10 header"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        TDDSImage img;
        std::string error;
        EXPECT_FALSE(ReadDDS(row.file.data(), row.file.size(), img, error));
        EXPECT_EQ(error, row.error);
        EXPECT_TRUE(img.Levels.empty());
    }
}

// A 32-bit uncompressed TGA of width x 1, rows top first.
std::vector<uint8_t> Tga32(const std::vector<uint32_t>& argb)
{
    // Byte 12 is the low byte of the width and byte 13 stays 0, so at most 255 pixels can be
    // passed. The loop writes each 0xAARRGGBB value low byte first, which gives B, G, R, A in the
    // file: 0x80FF2010 becomes 10 20 FF 80.
    std::vector<uint8_t> f = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(argb.size()), 0, 1, 0, 32, 0x28};
    for (uint32_t p : argb)
        for (int shift : {0, 8, 16, 24}) f.push_back(uint8_t(p >> shift));
    return f;
}

TEST(DecodeImage, PixelsOrAReason)
{
    const std::vector<uint8_t> tga = Tga32({0x80FF2010, 0xFF000000});
    TDecodedImage img;
    std::string error;
    ASSERT_TRUE(DecodeImage(tga.data(), tga.size(), img, error)) << error;
    EXPECT_EQ(img.Width, 2u);
    EXPECT_EQ(img.Height, 1u);
    EXPECT_TRUE(img.HasAlpha);
    EXPECT_EQ(img.Bgra, (std::vector<uint8_t>{0x10, 0x20, 0xFF, 0x80, 0, 0, 0, 0xFF}));
    // Reuses img while it still holds the pixels from DecodeImage, so the check for an empty Bgra
    // proves that ReadImageInfo clears old pixels.
    ASSERT_TRUE(ReadImageInfo(tga.data(), tga.size(), img, error)) << error;
    EXPECT_EQ(img.Width, 2u);
    EXPECT_TRUE(img.Bgra.empty()) << "the size only";

    struct Row {
        std::vector<uint8_t> file;
        const char* error;
    };
    const Row rows[] = {
        {std::vector<uint8_t>(tga.begin(), tga.end() - 1), "truncated TGA pixel data"},
        {{'B', 'M', 0, 0}, "truncated BMP header"},
        {{0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x13, 0x00, 0xFF}, "JPEG: Bogus Huffman table definition"},
    };
    // Both functions must give the same text, so even the size-only read reports a TGA whose pixel
    // data is one byte short.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        EXPECT_FALSE(DecodeImage(row.file.data(), row.file.size(), img, error));
        EXPECT_EQ(error, row.error);
        EXPECT_TRUE(img.Bgra.empty());
        EXPECT_FALSE(ReadImageInfo(row.file.data(), row.file.size(), img, error));
        EXPECT_EQ(error, row.error);
    }
    // Matches no known image type. The wording of the message is left open here; it just must not
    // be empty.
    const std::vector<uint8_t> noise = {1, 2, 3, 4, 5};
    EXPECT_FALSE(DecodeImage(noise.data(), noise.size(), img, error));
    EXPECT_FALSE(error.empty());
}

TEST(AssemblePixelShader, AcceptsTheSubset)
{
    struct Row {
        const char* text;
        uint32_t version, texCoords, samplers;
    };
    // In the masks, bit n stands for coordinate set or sampler n. In ps 1.4 the destination
    // register names the sampler: texld r0 and texld r2 give 1 + 4 = 5, while the coordinates t0
    // and t1 give 3. From ps 2.0 on the sampler is named explicitly, so s3 gives 8. The rows also
    // cover the three comment styles, versions written with dots or underscores, and capital
    // letters.
    const Row rows[] = {
        {"ps.1.1\ntex t0\ntex t1\nmul r0, t0, t1 // modulate\n", D3DPS_VERSION(1, 1), 3, 3},
        {"; comment\n/* block\n comment */ ps_1_3\ntexcoord t2\nmov r0, t2\n", D3DPS_VERSION(1, 3), 4, 0},
        {"ps.1.4\ntexcrd r1.rgb, t1\ntexld r0, t0\nphase\ntexld r2, r1\nmul r0, r0, r2\n", D3DPS_VERSION(1, 4), 3, 5},
        {"PS_2_0\ndcl t0.xy\ndcl_2d s3\ntexld r0, t0, s3\nmov oC0, r0\n", D3DPS_VERSION(2, 0), 1, 8},
        {"ps.1.1\ndef c0, 1.0f, 0.5, -0.25, 1\nmul_x2_sat r0.rgb, v0, c0\n+mov r0.a, 1-v1_bias.a\n", D3DPS_VERSION(1, 1), 0, 0},
        {"ps_2_0\ndcl t0\ntexkill t0\ndp2add r0, t0, t0, t0.x\nnrm r1, r0\ncrs r2.xyz, r0, r1\nmov oC0, r2.wzyx\n",
         D3DPS_VERSION(2, 0), 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        TPixelShaderCode code;
        std::string errors;
        ASSERT_TRUE(gfxx::AssemblePixelShader(row.text, code, errors)) << errors;
        EXPECT_EQ(code.Version, row.version);
        EXPECT_EQ(code.TexCoordMask, row.texCoords);
        EXPECT_EQ(code.SamplerMask, row.samplers);
        EXPECT_NE(code.Glsl.find("vec4 PixelShaderMain()"), std::string::npos);
    }
}

TEST(AssemblePixelShader, FailsCleanlyOutsideTheSubset)
{
    struct Row {
        const char* text;
        const char* error;
    };
    const Row rows[] = {
        {"", "no shader version"},
        {"vs_1_1\nmov oPos, v0\n", "line 1: unsupported shader version 'vs_1_1'"},
        {"ps_3_0\nmov oC0, v0\n", "line 1: unsupported shader version 'ps_3_0'"},
        {"ps.1.1\ntexbem t1, t0\n", "line 2: unknown instruction 'texbem'"},
        {"ps.1.1\n\nmov r2, v0\n", "line 3: temporary register out of range"},
        {"ps.1.1\nmov r0, c8\n", "line 2: constant register out of range"},
        {"ps.1.1\n+mov r0, v0\n", "line 2: co-issue without a first instruction"},
        {"ps.1.1\nrcp r0, v0\n", "line 2: 'rcp' needs a 2.0 shader"},
        {"ps.1.1\ndp4 r0, v0, v1\n", "line 2: 'dp4' needs ps 1.2 or later"},
        {"ps.1.1\nmov r0, v0, v1\n", "line 2: 'mov' takes 2 operands"},
        {"ps.1.1\ndef c0, 1, x, 0, 0\n", "line 2: bad number 'x'"},
        {"ps.1.1\nmov r0.ar, v0\n", "line 2: bad write mask '.ar'"},
        {"ps.1.1\nmov r0, v0.q\n", "line 2: bad swizzle 'q'"},
        {"ps.1.4\ntexld r0, t0_dz\n", "line 2: unsupported source modifier '_dz'"},
        {"ps_2_0\ndcl_cube s0\nmov oC0, v0\n", "line 2: only 2D samplers are supported"},
        {"ps_2_0\nmov r0, v0\n", "oC0 is never written"},
        {"ps_2_0\nmov oC0, v0\nif b0\n", "line 3: unknown instruction 'if'"},
        {"ps.1.1\nmov v0, r0\n", "line 2: register cannot be written 'v0'"},
        {"ps.1.1\nmov r0, r123456789012\n", "line 2: bad register 'r123456789012'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        TPixelShaderCode code;
        // A marker that must survive: a failed call may not touch the output's Glsl. This matters
        // most for the oC0 row, where the fault is known only after all lines have been read.
        code.Glsl = "untouched";
        std::string errors;
        EXPECT_FALSE(gfxx::AssemblePixelShader(row.text, code, errors));
        EXPECT_EQ(errors, row.error);
        EXPECT_EQ(code.Glsl, "untouched");
    }
}

TEST(AssembleVertexShader, AcceptsTheSubset)
{
    struct Row {
        const char* text;
        uint32_t version, constants, texCoords;
        size_t inputs;
    };
    // The constant count is 4 for m4x4 on c0 because the matrix takes c0 to c3, and 256 for c[a0.x
    // + 8] because the register is not known until the shader runs. The coordinate mask describes
    // outputs: oT1 gives 2, and in vs 3.0 the semantic's index counts, not the register, so
    // dcl_texcoord2 on o3 gives 4. Declarations of o registers are not counted as inputs.
    const Row rows[] = {
        {"vs.1.1\ndcl_position v0\nm4x4 oPos, v0, c0 // transform\n", D3DVS_VERSION(1, 1), 4, 0, 1},
        {"; comment\nvs_1_1\ndcl_position0 v0\ndcl_texcoord1 v3\nmov oPos, v0\nmov oT1.xy, v3\nmov oFog, v0.z\n",
         D3DVS_VERSION(1, 1), 0, 2, 2},
        {"vs_1_1\ndcl_position v0\ndef c2, 1, 2, 3, 4\nmov a0.x, v0.x\nadd oPos, v0, c[a0.x + 8]\nmov oD1, -c2.wzyx\n",
         D3DVS_VERSION(1, 1), 256, 0, 1},
        {"VS_2_0\ndcl_position v0\ndcl_normal v1\nnrm r0, v1\ncrs r1.xyz, r0, v0\npow r2, r0.x, r0.y\nlrp r3, r0, r1, r2\n"
         "sgn r4, r3, r5, r6\nmov oPos, v0\nmov oPts, r4.x\n",
         D3DVS_VERSION(2, 0), 0, 0, 2},
        {"vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_texcoord2 o3.xy\nmov o0, v0\nmov_sat o3, v0\n", D3DVS_VERSION(3, 0), 0, 4, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        TVertexShaderCode code;
        std::string errors;
        ASSERT_TRUE(gfxx::AssembleVertexShader(row.text, code, errors)) << errors;
        EXPECT_EQ(code.Version, row.version);
        EXPECT_EQ(code.ConstCount, row.constants);
        EXPECT_EQ(code.TexCoordMask, row.texCoords);
        EXPECT_EQ(code.Inputs.size(), row.inputs);
        EXPECT_NE(code.Glsl.find("void VertexShaderMain()"), std::string::npos);
    }
    TVertexShaderCode code;
    std::string errors;
    // The registers are declared out of order, v5 before v2, to show that Inputs keeps the order
    // of the declarations and is not sorted by register or usage.
    ASSERT_TRUE(gfxx::AssembleVertexShader("vs_1_1\ndcl_color1 v5\ndcl_position v2\nmov oPos, v2\nmov oD0, v5\n", code, errors));
    ASSERT_EQ(code.Inputs.size(), 2u);
    EXPECT_EQ(code.Inputs[0].Usage, D3DDECLUSAGE_COLOR);
    EXPECT_EQ(code.Inputs[0].UsageIndex, 1);
    EXPECT_EQ(code.Inputs[0].Register, 5);
    EXPECT_EQ(code.Inputs[1].Usage, D3DDECLUSAGE_POSITION);
    EXPECT_FALSE(code.WritesPointSize);
}

TEST(AssembleVertexShader, FailsCleanlyOutsideTheSubset)
{
    struct Row {
        const char* text;
        const char* error;
    };
    // Some limits depend on the version: a0 is written by mov in 1.1 but by mova in 2.0, and oPos
    // is valid in 1.1 but not in 3.0, where o registers replace it. The m4x4 row with c254 fails
    // because the matrix would run to c257, past the last register c255, although c254 itself
    // exists. A write mask must keep the order x, y, z, w, so '.yx' is refused.
    const Row rows[] = {
        {"", "no shader version"},
        {"ps_1_1\nmov r0, v0\n", "line 1: unsupported shader version 'ps_1_1'"},
        {"vs_2_x\nmov oPos, v0\n", "line 1: unsupported shader version 'vs_2_x'"},
        {"vs_1_1\nmov oPos, v0\n", "line 2: input register v0 is not declared"},
        {"vs_1_1\ndcl_position v0\nmov r0, v0\n", "the position is never written"},
        {"vs_1_1\ndcl_position v0\ndcl_normal v0\n", "line 3: v0 is declared twice"},
        {"vs_1_1\ndcl_weight v0\n", "line 2: unknown semantic 'weight'"},
        {"vs_1_1\ndcl_position v0\nmov oPos, c256\n", "line 3: constant register out of range"},
        {"vs_1_1\ndcl_position v0\nmov r12, v0\n", "line 3: register out of range or not declared 'r12'"},
        {"vs_1_1\ndcl_position v0\nnrm r0, v0\n", "line 3: 'nrm' needs a 2.0 shader"},
        {"vs_1_1\ndcl_position v0\nmova a0.x, v0\n", "line 3: the address register is written by mov"},
        {"vs_2_0\ndcl_position v0\nmov a0.x, v0\n", "line 3: the address register is written by mova"},
        {"vs_1_1\ndcl_position v0\nmov oPos, c[a1.x]\n", "line 3: bad relative address 'a1.x'"},
        {"vs_1_1\ndcl_position v0\nmov oPos, c[a0.x + 999]\n", "line 3: bad relative address 'a0.x + 999'"},
        {"vs_2_0\ndcl_position v0\nrep i0\n", "line 3: flow control and texture reads are not supported ('rep')"},
        {"vs_2_0\ndcl_position v0\nadd oPos, v0, b0\n", "line 3: flow control is not supported ('b0')"},
        {"vs_1_1\ndcl_position v0\nmov_sat oPos, v0\n", "line 3: unsupported instruction modifier '_sat'"},
        {"vs_1_1\ndcl_position v0\nmov oPos, v0, v0\n", "line 3: 'mov' takes 2 operands"},
        {"vs_1_1\ndef c0, 1, x, 0, 0\n", "line 2: bad number 'x'"},
        {"vs_1_1\ndcl_position v0\nmov oPos.yx, v0\n", "line 3: bad write mask '.yx'"},
        {"vs_1_1\ndcl_position v0\nmov oPos, v0.q\n", "line 3: bad swizzle '.q'"},
        {"vs_1_1\ndcl_position v0\nmov v0, v0\n", "line 3: register cannot be written 'v0'"},
        {"vs_1_1\ndcl_position v0\nmov o0, v0\n", "line 3: register out of range or not declared 'o0'"},
        {"vs_3_0\ndcl_position v0\nmov oPos, v0\n", "line 3: register cannot be written 'oPos'"},
        {"vs_3_0\ndcl_normal o0\n", "line 2: output semantic 'normal' is not supported"},
        {"vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0.x\n", "line 3: 'm4x4' needs a register without swizzle for its matrix"},
        {"vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c254\n", "line 3: constant register out of range"},
        {"vs_1_1\ndcl_position v0\nmov r0, r123456789012\n", "line 3: bad register 'r123456789012'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        TVertexShaderCode code;
        // The same marker as in the pixel shader test; here the row whose position is never
        // written fails after otherwise valid lines.
        code.Glsl = "untouched";
        std::string errors;
        EXPECT_FALSE(gfxx::AssembleVertexShader(row.text, code, errors));
        EXPECT_EQ(errors, row.error);
        EXPECT_EQ(code.Glsl, "untouched");
    }
}

}  // namespace
