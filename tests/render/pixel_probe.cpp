// The integration runs' pixel probe (tests/integration/common/pixel_probe.sh)
// on bitmaps written by the capture's own writer: every pixel of known
// images, row padding, and the refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render/RE_Capture.h"
#include "support/TestSupport.h"

namespace {

// The probe's output and exit status.
std::pair<std::string, int> Probe(const std::string& file, int x, int y)
{
    // Standard error is thrown away, so a refusal reaches the test only through the exit status.
    const std::string cmd = "bash " + std::string(YORV_SOURCE_DIR) + "/tests/integration/common/pixel_probe.sh '" +
                            file + "' " + std::to_string(x) + " " + std::to_string(y) + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    // pclose gives a wait status, which WEXITSTATUS reduces to the exit code. A failed popen
    // leaves -1, which reads as 255 and so matches neither the 0 nor the 1 expected below.
    const int status = p ? pclose(p) : -1;
    return {out, WEXITSTATUS(status)};
}

TEST(PixelProbe, EveryPixelOfKnownBitmaps)
{
    const std::string dir = yorv_test::MakeTempDir();
    // Rows of a 24-bit bitmap are padded to four bytes: widths 3, 5 and 4 take 9, 15 and 12 bytes
    // and need 3, 1 and 0 more.
    for (uint32_t w : {3u, 5u, 4u}) {
        const uint32_t h = 3;
        std::vector<uint8_t> pixels(size_t(w) * h * 4);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint8_t* p = &pixels[(size_t(y) * w + x) * 4];
                // The colour tells the position, so a swapped row or column shows: x 2, y 1 gives
                // blue 21, green 102, red 201.
                p[0] = uint8_t(10 * x + y);        // blue
                p[1] = uint8_t(100 + x);           // green
                p[2] = uint8_t(200 + y);           // red
                p[3] = 77;
            }
        const std::vector<uint8_t> bmp = MakeBitmap24(pixels.data(), w * 4, w, h);
        const std::string file = dir + "/probe" + std::to_string(w) + ".bmp";
        yorv_test::WriteText(file, std::string(bmp.begin(), bmp.end()));
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const auto [out, status] = Probe(file, int(x), int(y));
                EXPECT_EQ(status, 0);
                // The probe prints red first, the reverse of the order in memory.
                EXPECT_EQ(out, std::to_string(200 + y) + " " + std::to_string(100 + x) + " " +
                                   std::to_string(10 * x + y) + "\n")
                    << w << ": " << x << "," << y;
            }
        // The nearest columns and rows outside the image must be refused, not clamped.
        EXPECT_EQ(Probe(file, int(w), 0).second, 1);
        EXPECT_EQ(Probe(file, 0, int(h)).second, 1);
        EXPECT_EQ(Probe(file, -1, 0).second, 1);
    }
    yorv_test::WriteText(dir + "/text.bmp", "not a bitmap");
    EXPECT_EQ(Probe(dir + "/text.bmp", 0, 0).second, 1);
    EXPECT_EQ(Probe(dir + "/none.bmp", 0, 0).second, 1);
}

}  // namespace
