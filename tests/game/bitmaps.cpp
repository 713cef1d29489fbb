// The bitmap list and the BMP reader under it: palette, 16, 24 and 32-bit
// files, row order and padding, bit fields; files cut short or of another
// kind refused; the list's messages for a missing file and a bad index.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "game/ge_bitmaps.h"
#include "platform/rtl.h"
#include "support/TestSupport.h"

namespace {

// Builds small BMP images byte by byte and checks what the reader makes of them, pixel by pixel.
// MakeBmp lays out headers, masks, palette and rows through the little-endian writers, which
// overwrite bytes already in the buffer and do not grow it. The reader tests pass that buffer
// straight to ReadBmp. The list tests first write it to a temporary directory, since LoadBitMap
// takes a file name. Fatal errors surface as EShutdownRequested together with a recorded report,
// and the tests check both.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    // The low half goes first, so 0x00112233 is stored as 33 22 11 00. For a palette entry that is
    // blue, green, red and an unused byte.
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// A BMP file with a 40-byte header: palette (B, G, R per entry), masks after
// the header when compression is 3, then the given rows as stored.
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, uint16_t bpp, const std::vector<uint8_t>& rows,
                             const std::vector<uint32_t>& palette = {}, uint32_t compression = 0,
                             const std::vector<uint32_t>& masks = {})
{
    // 54 is the 14-byte file header plus the 40-byte info header. Three masks and no palette put
    // the pixels at 54 + 12 = 66.
    const size_t offset = 54 + masks.size() * 4 + palette.size() * 4;
    std::vector<uint8_t> b(offset, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(offset + rows.size()));
    Put32(b, 10, static_cast<uint32_t>(offset));
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(width));
    // A negative height keeps its two's complement bits: -2 is stored as 0xFFFFFFFE, which a
    // signed read turns back into -2.
    Put32(b, 22, static_cast<uint32_t>(height));
    Put16(b, 26, 1);
    Put16(b, 28, bpp);
    Put32(b, 30, compression);
    Put32(b, 46, static_cast<uint32_t>(palette.size()));
    size_t at = 54;
    // Masks come before the palette, matching the order in which the offset was summed. The comma
    // keeps the write and the step forward in one loop body.
    for (uint32_t m : masks) Put32(b, at, m), at += 4;
    for (uint32_t c : palette) Put32(b, at, c), at += 4;
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

// Pixel (x, y) as 0xAARRGGBB, y counted from the top.
uint32_t Pixel(const rtl::TBitmapImage& img, uint32_t x, uint32_t y)
{
    // The decoded image has four bytes per pixel in the order B, G, R, A and no row padding, so
    // pixel (1, 1) of a 2-wide image starts at byte (1 * 2 + 1) * 4 = 12.
    const uint8_t* p = img.Pixels.data() + (static_cast<size_t>(y) * img.Width + x) * 4;
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

rtl::TBitmapImage Read(const std::vector<uint8_t>& bytes)
{
    // EXPECT is used because ASSERT cannot return from a function with a result. A failed read is
    // recorded with the reader's own text and the image is still returned.
    rtl::TBitmapImage img;
    std::string error;
    EXPECT_TRUE(rtl::ReadBmp(bytes.data(), bytes.size(), img, error)) << error;
    return img;
}

TEST(BmpReader, TwentyFourBitRowsArePaddedAndStoredBottomUp)
{
    // 2 x 2: each row 6 bytes of pixels and 2 of padding; the bottom row first.
    const std::vector<uint8_t> rows = {
        0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xEE, 0xEE,  // bottom: (0,1), (1,1)
        0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0xEE, 0xEE,  // top: (0,0), (1,0)
    };
    const auto img = Read(MakeBmp(2, 2, 24, rows));
    ASSERT_EQ(img.Width, 2u);
    ASSERT_EQ(img.Height, 2u);
    // The stored bytes 10 20 30 are blue, green, red, hence 302010. A 24-bit file has no alpha, so
    // the reader fills in FF.
    EXPECT_EQ(Pixel(img, 0, 0), 0xFF302010u);
    EXPECT_EQ(Pixel(img, 1, 0), 0xFF605040u);
    EXPECT_EQ(Pixel(img, 0, 1), 0xFF030201u);
    EXPECT_EQ(Pixel(img, 1, 1), 0xFF060504u);
}

TEST(BmpReader, ANegativeHeightIsTopDown)
{
    // One pixel takes 3 bytes and is padded to 4. With height -2 the first stored row is the top
    // one, so 302010 is expected at y 0.
    const std::vector<uint8_t> rows = {0x10, 0x20, 0x30, 0, 0x01, 0x02, 0x03, 0};
    const auto img = Read(MakeBmp(1, -2, 24, rows));
    EXPECT_EQ(Pixel(img, 0, 0), 0xFF302010u);
    EXPECT_EQ(Pixel(img, 0, 1), 0xFF030201u);
}

TEST(BmpReader, PaletteImages)
{
    // Entry 0 is blue, 1 is green and 2 is red when read as 0x00RRGGBB.
    const std::vector<uint32_t> palette = {0x000000FF, 0x0000FF00, 0x00FF0000};
    // 1 bit: pixels 0, 1, 1 from the high bit down.
    auto one = Read(MakeBmp(3, 1, 1, {0x60, 0, 0, 0}, {0x00112233, 0x00445566}));
    // 0x60 is 0110 0000, so the three leading bits select entries 0, 1 and 1. The high byte of an
    // entry is 0, yet the pixel comes out opaque.
    EXPECT_EQ(Pixel(one, 0, 0), 0xFF112233u);
    EXPECT_EQ(Pixel(one, 1, 0), 0xFF445566u);
    EXPECT_EQ(Pixel(one, 2, 0), 0xFF445566u);
    // 4 bits: 2, 0, 1.
    auto four = Read(MakeBmp(3, 1, 4, {0x20, 0x10, 0, 0}, palette));
    // The high nibble is the left pixel: 0x20 gives 2 and then 0, and the high half of 0x10 gives
    // 1.
    EXPECT_EQ(Pixel(four, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(four, 1, 0), 0xFF0000FFu);
    EXPECT_EQ(Pixel(four, 2, 0), 0xFF00FF00u);
    // 8 bits; an index beyond the palette is black.
    auto eight = Read(MakeBmp(2, 1, 8, {1, 7, 0, 0}, palette));
    EXPECT_EQ(Pixel(eight, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(Pixel(eight, 1, 0), 0xFF000000u);
}

TEST(BmpReader, SixteenAndThirtyTwoBits)
{
    // 5-5-5: pure red and pure blue.
    auto s555 = Read(MakeBmp(2, 1, 16, {0x00, 0x7C, 0x1F, 0x00}));
    // The bytes 00 7C form 0x7C00, five red bits set. The full value 31 has to widen to 255, not
    // to 248 as a plain shift by three would give.
    EXPECT_EQ(Pixel(s555, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(s555, 1, 0), 0xFF0000FFu);
    // 5-6-5 through bit fields: pure green.
    auto s565 = Read(MakeBmp(1, 1, 16, {0xE0, 0x07, 0, 0}, {}, 3, {0xF800, 0x07E0, 0x001F}));
    // The masks give green six bits: 0x07E0 is 63, which also widens to 255.
    EXPECT_EQ(Pixel(s565, 0, 0), 0xFF00FF00u);
    // 32 bits without masks: the fourth byte is not alpha.
    auto x888 = Read(MakeBmp(1, 1, 32, {0x10, 0x20, 0x30, 0x00}));
    EXPECT_EQ(Pixel(x888, 0, 0), 0xFF302010u);
    // With an alpha mask (bit fields with alpha).
    auto argb = Read(MakeBmp(1, 1, 32, {0x10, 0x20, 0x30, 0x80}, {}, 6,
                             {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}));
    // Compression 6 brings a fourth mask. Here the top byte does count, and 0x80 is kept as alpha.
    EXPECT_EQ(Pixel(argb, 0, 0), 0x80302010u);
}

TEST(BmpReader, BadFilesAreRefused)
{
    // 54 bytes of header and 16 of rows make 70 bytes. The cut and patched cases start from this
    // valid file, so a single change accounts for the refusal.
    const auto good = MakeBmp(2, 2, 24, std::vector<uint8_t>(16, 0));
    struct TCase {
        const char* What;
        std::vector<uint8_t> Bytes;
        const char* Error;
    };
    auto withCut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)); };
    // Works on a copy, so the cases do not affect one another. The offsets used are those MakeBmp
    // writes: 10 pixel offset, 18 width, 22 height, 30 compression.
    auto patched = [&](size_t at, uint32_t v) {
        auto b = good;
        Put32(b, at, v);
        return b;
    };
    // The extreme sizes probe the arithmetic: a row of 0x7FFFFFFF pixels at 24 bits exceeds 32
    // bits, and the height 0x80000000 has no positive counterpart in int32_t. Both must end as a
    // size error, not wrap round to a small size that fits.
    const TCase cases[] = {
        {"empty", {}, "not a BMP file"},
        {"another kind", std::vector<uint8_t>(64, 'x'), "not a BMP file"},
        {"header cut", withCut(30), "the header is cut short"},
        {"pixels cut", withCut(good.size() - 1), "the pixel data is cut short"},
        {"offset past the end", patched(10, 0x7FFFFFFF), "the pixel data is cut short"},
        {"huge width", patched(18, 0x7FFFFFFF), "the pixel data is cut short"},
        {"zero width", patched(18, 0), "no pixels"},
        {"most negative height", patched(22, 0x80000000), "the pixel data is cut short"},
        {"run-length", patched(30, 1), "compressed BMP files are not supported"},
        {"odd depth", [&] { auto b = good; Put16(b, 28, 7); return b; }(), "unsupported bits per pixel"},
        {"palette missing",
         [] {
             // The colour count is 0 here, which for 8 bits means the full 256 entries. Cutting at
             // 54 removes both palette and pixels, and the palette is the one that must be
             // reported.
             auto b = MakeBmp(1, 1, 8, {0, 0, 0, 0});
             b.resize(54);
             Put32(b, 10, 54);
             return b;
         }(),
         "the palette is missing"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        rtl::TBitmapImage img;
        std::string error;
        EXPECT_FALSE(rtl::ReadBmp(c.Bytes.data(), c.Bytes.size(), img, error));
        EXPECT_EQ(error, c.Error);
        // A refused file must leave no partly decoded pixels behind.
        EXPECT_TRUE(img.Pixels.empty());
    }
}

// --- The list ---------------------------------------------------------------------------

class Bitmaps : public ::testing::Test {
protected:
    void SetUp() override { Dir = yorv_test::MakeTempDir(); }
    std::string File(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = Dir + "/" + name;
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a test loads it. Binary mode keeps bytes equal to a newline from being
        // translated.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string Dir;
    TBitmapList List;
};

TEST_F(Bitmaps, EntriesFollowTheOrderOfLoading)
{
    const std::string red = File("red.bmp", MakeBmp(1, 1, 24, {0, 0, 0xFF, 0}));
    const std::string blue = File("blue.bmp", MakeBmp(1, 1, 24, {0xFF, 0, 0, 0}));
    EXPECT_TRUE(List.LoadBitMap(red));
    EXPECT_TRUE(List.LoadBitMap(blue));
    // Loading the same name again adds a third entry; the list does not merge duplicates, so
    // indexes stay in step with the calls.
    EXPECT_TRUE(List.LoadBitMap(red));
    ASSERT_EQ(List.Count(), 3);
    EXPECT_EQ(List.GetBMap(0)->FileName, red);
    EXPECT_EQ(List.GetBMap(1)->FileName, blue);
    EXPECT_EQ(List.GetBMap(2)->FileName, red);
    EXPECT_EQ(Pixel(List.GetBMap(1)->Image, 0, 0), 0xFF0000FFu);
    List.Clear();
    EXPECT_EQ(List.Count(), 0);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(Bitmaps, AMissingFileIsFatal)
{
    const std::string name = Dir + "/nothing.bmp";
    EXPECT_THROW(List.LoadBitMap(name), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TBitmapList.LoadBitMap fault - wrong filename: " + name));
    EXPECT_EQ(List.Count(), 0);
}

TEST_F(Bitmaps, AFileThatIsNoBitmapIsFatal)
{
    const std::string name = File("text.bmp", {'h', 'e', 'l', 'l', 'o'});
    EXPECT_THROW(List.LoadBitMap(name), EShutdownRequested);
    // The reader's own error text is appended in brackets after the file name.
    EXPECT_TRUE(yorv_test::Reported("TBitmapList.LoadBitMap fault - wrong bitmap file: " + name + " (not a BMP file)"));
    EXPECT_EQ(List.Count(), 0);
}

TEST_F(Bitmaps, AnIndexOutsideTheListIsFatal)
{
    const std::string red = File("red.bmp", MakeBmp(1, 1, 24, {0, 0, 0xFF, 0}));
    EXPECT_THROW(List.GetBMap(0), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TBitmapList.GetBMap fault - wrong index: 0"));
    List.LoadBitMap(red);
    // With one entry the valid range is 0 to 0, so -1 and 1 are the nearest indexes on either
    // side.
    for (int32_t i : {-1, 1}) {
        // Without clearing, the report for an earlier index would still be on record during this
        // check.
        yorv_test::Reports().clear();
        EXPECT_THROW(List.GetBMap(i), EShutdownRequested);
        EXPECT_TRUE(yorv_test::Reported("TBitmapList.GetBMap fault - wrong index: " + std::to_string(i)));
    }
    EXPECT_NE(List.GetBMap(0), nullptr);
}

TEST_F(Bitmaps, TheProcessWideListExists)
{
    ASSERT_NE(BitmapList, nullptr);
    EXPECT_EQ(BitmapList->Count(), 0);
}

}  // namespace
