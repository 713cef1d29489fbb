// Image files into device textures on the recording device: pixels as the
// file holds them, conversion to the asked format (DXT blocks included),
// sizes, mip chains, the DDS levels kept as they are, and the reasons given
// for damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dxerr.h"
#include "platform/gfx_consts.h"
#include "platform/gfxx.h"
#include "render/RE_D3D.h"
#include "render/RE_TextureFile.h"
#include "tests/platform/ImageKit.h"
#include "tests/render/DeviceKit.h"
#include "tests/render/TextureKit.h"

namespace {

using namespace gfx;
using texkit::Bmp;
using texkit::Dds;
using texkit::TDDSKind;

// Built from iterators, so that zero bytes inside the file do not end the string.
std::string Str(const std::vector<uint8_t>& b)
{
    return {b.begin(), b.end()};
}

class TextureFiles : public devkit::TRecordTest {
protected:
    // A size of 0 takes the file's own, rounded up to powers of two; 0 levels asks for the full
    // chain and format 0 keeps what the file holds. The outcome stays in Result and Why, and the
    // pointer is null on failure.
    std::shared_ptr<gfx::ITexture> Load(const std::vector<uint8_t>& file, uint32_t w, uint32_t h, uint32_t levels,
                                        uint32_t format)
    {
        std::shared_ptr<gfx::ITexture> t;
        // Cleared so that a reason from an earlier Load cannot pass for this one's.
        Why.clear();
        Result = RE_CreateTextureFromMemory(*d3dd, Str(file), w, h, levels, 0, format, D3DPOOL_MANAGED, t, Why);
        return t;
    }
    // Level bytes, rows packed.
    std::vector<uint8_t> Level(const std::shared_ptr<gfx::ITexture>& t, uint32_t level)
    {
        TSurfaceDesc d;
        t->GetLevelDesc(level, d);
        TLockedRect lr;
        EXPECT_EQ(t->LockRect(level, lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        const bool dxt = d.Format == D3DFMT_DXT1 || d.Format == D3DFMT_DXT3 || d.Format == D3DFMT_DXT5;
        // DXT levels are stored in blocks of 4 x 4 texels, so rows are block rows, rounded up: a
        // level of height 1 still has one.
        const uint32_t rows = dxt ? (d.Height + 3) / 4 : d.Height;
        // A block takes 8 bytes in DXT1 and 16 in DXT3 and DXT5. An 8 x 8 DXT1 level thus has 2
        // rows of 16 bytes. Formats not named here are read as 4 bytes a texel, so a test with
        // another 16-bit format has to be added to the list.
        const uint32_t rowBytes = dxt ? (d.Width + 3) / 4 * (d.Format == D3DFMT_DXT1 ? 8 : 16)
                                      : d.Width * (d.Format == D3DFMT_R5G6B5 || d.Format == D3DFMT_A4R4G4B4 ? 2 : 4);
        std::vector<uint8_t> out;
        for (uint32_t y = 0; y < rows; ++y) {
            // Steps by the pitch, which can be larger than the row's own bytes; the padding is
            // left out of the result.
            const auto* row = static_cast<const uint8_t*>(lr.Bits) + size_t(y) * size_t(lr.Pitch);
            out.insert(out.end(), row, row + rowBytes);
        }
        t->UnlockRect(level);
        return out;
    }
    // ARGB of texel i of a 32-bit level.
    static uint32_t Texel(const std::vector<uint8_t>& bytes, size_t i)
    {
        // The bytes lie in memory as blue, green, red, alpha. Putting the first one lowest gives
        // 0xAARRGGBB.
        return uint32_t(bytes[i * 4]) | uint32_t(bytes[i * 4 + 1]) << 8 | uint32_t(bytes[i * 4 + 2]) << 16 |
               uint32_t(bytes[i * 4 + 3]) << 24;
    }
    static void ExpectNear(uint32_t got, uint32_t want, int tolerance, const std::string& what)
    {
        // The channels are compared one by one, so that a small error in one cannot look like a
        // large one in the whole number.
        for (int shift : {0, 8, 16, 24})
            EXPECT_LE(std::abs(int(got >> shift & 255) - int(want >> shift & 255)), tolerance)
                << what << std::hex << ": " << got << " want " << want;
    }

    int32_t Result = 0;
    std::string Why;
};

TEST_F(TextureFiles, BmpPixelsAsWritten)
{
    // No two texels are alike, so a flipped row order, a mirrored row or swapped channels would
    // all show.
    const std::vector<uint32_t> texels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF102030, 0xFFFFFFFF, 0xFF000000};
    auto t = Load(Bmp(3, 2, texels), 3, 2, 1, 0);
    ASSERT_TRUE(t) << Why;
    TSurfaceDesc d;
    t->GetLevelDesc(0, d);
    EXPECT_EQ(d.Format, D3DFMT_X8R8G8B8) << "no alpha in the file";
    EXPECT_EQ(d.Width, 3u);
    const auto bytes = Level(t, 0);
    for (size_t i = 0; i < texels.size(); ++i) EXPECT_EQ(Texel(bytes, i), texels[i]) << i << ": rows top first";

    // A TGA with alpha keeps it.
    auto a = Load(texkit::Tga(2, 1, {0x80FF0000, 0x00000000}), 2, 1, 1, 0);
    ASSERT_TRUE(a) << Why;
    a->GetLevelDesc(0, d);
    EXPECT_EQ(d.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(Texel(Level(a, 0), 0), 0x80FF0000u);
}

// Every kind of file gives its pixels back from the texture's level.
TEST_F(TextureFiles, EveryKindReadsBack)
{
    std::vector<uint8_t> abgrDds = Dds(TDDSKind::A8R8G8B8, 2, 1, 1, -1, 0);
    texkit::Put32(abgrDds, 92, 0xFF);  // red and blue masks swapped
    texkit::Put32(abgrDds, 100, 0xFF0000);
    // Pixels start at 128, after the 4-byte magic and the 124-byte header. With the masks swapped
    // the bytes read red, green, blue, alpha: 11 22 33 80 becomes 0x80112233.
    for (size_t i = 0; i < 8; ++i) abgrDds[128 + i] = std::vector<uint8_t>{0x11, 0x22, 0x33, 0x80, 0, 0, 0xFF, 0xFF}[i];
    // The length is given because the pixel bytes contain zeros, which would cut the literal
    // short.
    const std::string ppm = std::string("P6 2 1 255\n") + std::string("\xFF\x00\x00\x10\x20\x30", 6);
    // The RLE8 data is a run of one pixel of index 1, a run of one of index 0, then 0 1 for the
    // end of the bitmap. The height of -2 marks rows stored top first, and each 3-byte row there
    // is padded to 4 bytes.
    const struct {
        std::string What;
        std::vector<uint8_t> File;
        uint32_t Format;
        std::vector<uint32_t> Texels;
    } cases[] = {
        {"PNG", imgkit::Png(2, 1, 8, 6, {0xFF, 0, 0, 0x80, 0x10, 0x20, 0x30, 0xFF}), D3DFMT_A8R8G8B8,
         {0x80FF0000, 0xFF102030}},
        {"PPM", imgkit::Bytes(ppm), D3DFMT_X8R8G8B8, {0xFFFF0000, 0xFF102030}},
        {"RLE8 BMP", imgkit::Bmp({2, 1, 8, 1, 40, {}, {0x000000, 0x102030}, {1, 1, 1, 0, 0, 1}}), D3DFMT_X8R8G8B8,
         {0xFF102030, 0xFF000000}},
        {"top-down BMP", imgkit::Bmp({1, -2, 24, 0, 40, {}, {}, {0x30, 0x20, 0x10, 0, 0, 0, 0xFF, 0}}),
         D3DFMT_X8R8G8B8, {0xFF102030, 0xFFFF0000}},
        {"A8B8G8R8 DDS", abgrDds, D3DFMT_A8R8G8B8, {0x80112233, 0xFF0000FF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Size 0 is fine here: the sides are 1 or 2, already powers of two, so no texel is
        // resampled.
        auto t = Load(c.File, 0, 0, 1, 0);
        ASSERT_TRUE(t) << Why;
        TSurfaceDesc d;
        t->GetLevelDesc(0, d);
        EXPECT_EQ(d.Format, c.Format);
        const auto bytes = Level(t, 0);
        // Stops the test here on a wrong size, because the loop below indexes by the expected
        // count.
        ASSERT_EQ(bytes.size(), c.Texels.size() * 4);
        for (size_t i = 0; i < c.Texels.size(); ++i) EXPECT_EQ(Texel(bytes, i), c.Texels[i]) << std::hex << i;
    }
}

TEST_F(TextureFiles, SizesAndMipChains)
{
    auto t = Load(Bmp(3, 5, 0xFF808080), 0, 0, 1, D3DFMT_A8R8G8B8);
    ASSERT_TRUE(t) << Why;
    TSurfaceDesc d;
    t->GetLevelDesc(0, d);
    EXPECT_EQ(d.Width, 4u) << "size 0: rounded up to powers of two";
    EXPECT_EQ(d.Height, 8u);

    // Full chain of a 4 x 4 image: 4, 2, 1; the last level is the mean.
    auto m = Load(Bmp(4, 4, {0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF,
                             0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 0xFF000000,
                             0xFFFFFFFF, 0xFFFFFFFF}),
                  4, 4, 0, D3DFMT_A8R8G8B8);
    ASSERT_TRUE(m) << Why;
    ASSERT_EQ(m->GetLevelCount(), 3u);
    // The image is black on the left and white on the right, so each 2 x 2 group has a single
    // colour and level 1 shows both unmixed.
    EXPECT_EQ(Texel(Level(m, 1), 0), 0xFF000000u);
    EXPECT_EQ(Texel(Level(m, 1), 1), 0xFFFFFFFFu);
    // The mean of 0 and 255 is 127.5; the tolerance of 1 accepts rounding either way.
    ExpectNear(Texel(Level(m, 2), 0), 0xFF808080, 1, "level 2");
}

TEST_F(TextureFiles, DdsLevelsAreKept)
{
    // Two levels with their own bytes; asked in the file's format and size.
    std::vector<uint8_t> file = Dds(TDDSKind::A8R8G8B8, 4, 4, 2);
    // Multiples of 7 modulo 256 do not repeat within these 80 bytes, so the two levels differ
    // everywhere. A level 1 made by shrinking level 0 would not match the file.
    for (size_t i = 128; i < file.size(); ++i) file[i] = uint8_t(i * 7);
    auto t = Load(file, 0, 0, 2, 0);
    ASSERT_TRUE(t) << Why;
    // Level 0 takes 4 * 4 * 4 = 64 bytes after the header, and level 1 the remaining 2 * 2 * 4 =
    // 16.
    EXPECT_EQ(Level(t, 0), std::vector<uint8_t>(file.begin() + 128, file.begin() + 128 + 64));
    EXPECT_EQ(Level(t, 1), std::vector<uint8_t>(file.begin() + 128 + 64, file.end()));

    // A DXT1 file keeps its blocks; levels the file lacks are made from the last one.
    auto d = Load(Dds(TDDSKind::DXT1, 8, 8, 1, -1, 0xFF0000FF), 0, 0, 0, 0);
    ASSERT_TRUE(d) << Why;
    // The sides go 8, 4, 2, 1. The file holds only the first level.
    ASSERT_EQ(d->GetLevelCount(), 4u);
    std::vector<uint8_t> bgra;
    const auto last = Level(d, 3);
    // Even the 1 x 1 level is a whole block of 8 bytes, and has to be decoded before its colour
    // can be read.
    ASSERT_TRUE(gfxx::DecodeDXT(D3DFMT_DXT1, last.data(), last.size(), 1, 1, bgra));
    EXPECT_EQ(bgra[0], 255) << "blue";
    EXPECT_EQ(bgra[2], 0);
}

TEST_F(TextureFiles, ConversionToTheAskedFormat)
{
    // Four 4 x 4 blocks of one colour each compress to their colours.
    const uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    std::vector<uint32_t> texels(64);
    // Picks the colour by block: x = 5, y = 2 gives 0 * 2 + 1, the second colour. The edges fall
    // on block borders, so no block has to hold two colours.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) texels[y * 8 + x] = colours[(y / 4) * 2 + x / 4];
    auto t = Load(Bmp(8, 8, texels), 8, 8, 1, D3DFMT_DXT1);
    ASSERT_TRUE(t) << Why;
    const auto blocks = Level(t, 0);
    std::vector<uint8_t> bgra;
    ASSERT_TRUE(gfxx::DecodeDXT(D3DFMT_DXT1, blocks.data(), blocks.size(), 8, 8, bgra));
    for (uint32_t i = 0; i < 64; ++i) ExpectNear(Texel(bgra, i), texels[i], 8, "DXT1 texel " + std::to_string(i));

    // Transparent texels survive as DXT1's transparent entry; DXT5 keeps graded alpha.
    std::vector<uint8_t> alpha = Dds(TDDSKind::A8R8G8B8, 4, 4);
    // Alpha rises by 17 a texel, from 0 at texel 0 to 255 at texel 15, with one colour throughout.
    for (uint32_t i = 0; i < 16; ++i) texkit::Put32(alpha, 128 + i * 4, uint32_t(i * 17) << 24 | 0x00FF8040);
    auto p = Load(alpha, 4, 4, 1, D3DFMT_DXT1);
    ASSERT_TRUE(p) << Why;
    auto pb = Level(p, 0);
    ASSERT_TRUE(gfxx::DecodeDXT(D3DFMT_DXT1, pb.data(), pb.size(), 4, 4, bgra));
    // Byte 3 of a texel is its alpha. DXT1 has only transparent or opaque, so just the two ends
    // are checked.
    EXPECT_EQ(bgra[3], 0) << "alpha 0 below 128";
    EXPECT_EQ(bgra[15 * 4 + 3], 255);
    auto f = Load(alpha, 4, 4, 1, D3DFMT_DXT5);
    ASSERT_TRUE(f) << Why;
    auto fb = Level(f, 0);
    ASSERT_TRUE(gfxx::DecodeDXT(D3DFMT_DXT5, fb.data(), fb.size(), 4, 4, bgra));
    // A DXT5 block has at most 8 alpha values. Spread from 0 to 255 they lie about 36 apart, so
    // the nearest is up to about 18 away, within the 20 allowed.
    for (uint32_t i = 0; i < 16; ++i) EXPECT_NEAR(bgra[i * 4 + 3], int(i * 17), 20) << i;

    // 16-bit formats.
    auto r = Load(Bmp(1, 1, 0xFFFF0000), 1, 1, 1, D3DFMT_R5G6B5);
    ASSERT_TRUE(r) << Why;
    const auto rb = Level(r, 0);
    // Red fills the top 5 of the 16 bits: 31 << 11 is 0xF800.
    EXPECT_EQ(uint32_t(rb[0]) | uint32_t(rb[1]) << 8, 0xF800u);
    auto a = Load(texkit::Tga(1, 1, {0x80FF0000}), 1, 1, 1, D3DFMT_A4R4G4B4);
    ASSERT_TRUE(a) << Why;
    const auto ab = Level(a, 0);
    // Four bits a channel: alpha 0x80 becomes 8 and red 0xFF becomes F.
    EXPECT_EQ(uint32_t(ab[0]) | uint32_t(ab[1]) << 8, 0x8F00u);
}

TEST_F(TextureFiles, JpegLoads)
{
    auto t = Load(texkit::Jpeg(16, 8, 0xFF2080E0), 0, 0, 1, 0);
    ASSERT_TRUE(t) << Why;
    TSurfaceDesc d;
    t->GetLevelDesc(0, d);
    EXPECT_EQ(d.Width, 16u);
    EXPECT_EQ(d.Height, 8u);
    // Texel 37 is column 5 of row 2 in a 16-wide image. The tolerance is there because JPEG is
    // lossy.
    ExpectNear(Texel(Level(t, 0), 37), 0xFF2080E0, 6, "jpeg texel");
    TTextureFileInfo info;
    EXPECT_EQ(RE_GetTextureInfoFromMemory(Str(texkit::Jpeg(16, 8, 0)), info, Why), D3D_OK);
    EXPECT_EQ(info.Width, 16u);
    EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);
}

TEST_F(TextureFiles, DamagedFilesSayWhy)
{
    std::vector<uint8_t> cutBmp = Bmp(8, 8, 0xFF00FF00);
    // Leaves the headers whole and cuts into the pixels, so that the size check on the pixel data
    // is what fails.
    cutBmp.resize(100);
    std::vector<uint8_t> farOffset = Bmp(2, 2, 0xFF00FF00);
    // Bytes 10 to 13 of a BMP hold the offset of its pixels; 5000 lies beyond this small file.
    texkit::Put32(farOffset, 10, 5000);
    std::vector<uint8_t> cutTga = texkit::Tga(4, 4, std::vector<uint32_t>(16, 0xFF000000));
    // Leaves 22 bytes after the 18-byte TGA header, too few for 16 texels.
    cutTga.resize(40);
    // A JPEG whose first Huffman table claims 510 codes, one whose scan names
    // tables that were never defined and one without quantisation tables: a
    // decoder that trusts them writes past its tables or reads memory it
    // never filled. The last two show only when the scan is decoded.
    const std::vector<uint8_t> jpeg = texkit::Jpeg(8, 8, 0xFF336699);
    // Gives the position of the marker's 0xFF byte. The search starts at 2, past the
    // start-of-image marker.
    const auto marker = [&](uint8_t m) {
        for (size_t i = 2; i + 1 < jpeg.size(); ++i)
            if (jpeg[i] == 0xFF && jpeg[i + 1] == m) return i;
        ADD_FAILURE() << "no marker " << int(m);
        return size_t(0);
    };
    std::vector<uint8_t> manyCodes = jpeg;
    // After the marker come 2 length bytes and 1 byte of table class and number, so the 16 code
    // counts begin at + 5. The first two set to 255 give the 510 codes, where a table can hold
    // 256.
    manyCodes[marker(0xC4) + 5] = 255;
    manyCodes[marker(0xC4) + 6] = 255;
    std::vector<uint8_t> undefinedTable = jpeg;
    // At + 4 is the number of components, at + 5 the first one's id, and at + 6 its two table
    // numbers, a half-byte each. 0x33 asks for table 3 for both.
    undefinedTable[marker(0xDA) + 6] = 0x33;
    const std::vector<uint8_t> noQuantTable = imgkit::WithoutSegments(jpeg, 0xDB);
    const struct {
        std::string What;
        std::vector<uint8_t> Bytes;
        std::string Why;
        // Whether the info call turns the file down as well. It is false for the two faults that
        // only decoding the scan brings out.
        bool HeaderShowsIt;
    } cases[] = {
        {"JPEG table of too many codes", manyCodes, "JPEG: Bogus Huffman table definition", true},
        {"JPEG scan of undefined tables", undefinedTable, "JPEG: Huffman table 0x03 was not defined", false},
        {"JPEG without quantisation tables", noQuantTable, "JPEG: Quantization table 0x00 was not defined", false},
        {"empty", {}, "empty file", true},
        {"cut BMP", cutBmp, "truncated BMP pixel data", true},
        {"BMP offset past the end", farOffset, "outside the file", true},
        {"cut BMP header", std::vector<uint8_t>{'B', 'M', 0, 0}, "truncated BMP header", true},
        {"cut TGA", cutTga, "truncated TGA pixel data", true},
        {"cut DDS", Dds(TDDSKind::DXT1, 16, 16, 1, 20), "truncated at level 0", true},
        {"noise", std::vector<uint8_t>(64, 0x33), "unknown image type", true},
    };
    for (const auto& c : cases) {
        auto t = Load(c.Bytes, 0, 0, 1, 0);
        EXPECT_FALSE(t) << c.What;
        // Every kind of damage gives this one code, so only the text in Why tells them apart.
        EXPECT_EQ(Result, dxerr::D3DXERR_INVALIDDATA) << c.What;
        EXPECT_FALSE(Why.empty()) << c.What;
        if (!c.Why.empty()) {
            EXPECT_NE(Why.find(c.Why), std::string::npos) << c.What << ": " << Why;
        }
        TTextureFileInfo info;
        std::string why;
        // The info call gets its own string, so that the reason from Load is not overwritten.
        EXPECT_EQ(RE_GetTextureInfoFromMemory(Str(c.Bytes), info, why) != D3D_OK, c.HeaderShowsIt) << c.What;
    }
    // A format the device cannot make.
    EXPECT_FALSE(Load(Bmp(2, 2, 0xFF000000), 2, 2, 1, 12345));
    // The file itself is good here, so the code is that of a bad call and not of bad data.
    EXPECT_EQ(Result, dxerr::D3DERR_INVALIDCALL);
}

}  // namespace
