// Text on the OpenGL device, read back (SDL_VIDEODRIVER=offscreen): glyph
// points land on the pixels their cells say, in the colours of the markup;
// the splash label stays in its own rows.
#include <dlfcn.h>

#include <vector>

#include "TextTestKit.h"
#include "platform/splash.h"

namespace {

using text_test::Widths;

// The GL driver is unloaded at the end of this program before the leak
// check runs, which then cannot tell the driver's own allocations from ours:
// keep it loaded.
[[maybe_unused]] const bool KeepDriver = [] {
    for (const char* lib : {"libEGL.so.1", "libEGL_mesa.so.0", "libGL.so.1", "libdbus-1.so.3",
                            "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(lib, RTLD_LAZY | RTLD_NODELETE);
    return true;
}();

class TextReadback : public text_test::TTextFixture<devkit::TGLTest> {};

TEST_F(TextReadback, TwoLettersInTwoTableColoursStayInTheirCells)
{
    SysColorTable->SetColor(1, 0xFFFF0000);
    SysColorTable->SetColor(3, 0xFF0000FF);
    Widths()[u'a'] = 4;
    Widths()[u'b'] = 4;
    TextLayer = new TTextLayer();
    TextLayer->Create(1);
    TextLayer->SetFont(0xFFFFFFFF, 12);
    TextLayer->AddLine(2, 3, 0, false, std::string("#1a#3b"));
    TextLayer->Flush();
    const std::vector<uint32_t> got = ReadBack();

    // 'a' at x 2 lights columns 3..6, 'b' follows at 2 + 5: columns 8..11;
    // rows 4..15 for both.
    int red = 0, blue = 0, wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const devkit::TPixel p = Split(got[size_t(y) * W + x]);
            const bool inRows = y >= 4 && y <= 15;
            const bool inA = inRows && x >= 3 && x <= 6, inB = inRows && x >= 8 && x <= 11;
            if (p.r > 200 && p.g < 20 && p.b < 20 && inA) {
                ++red;
            } else if (p.b > 200 && p.r < 20 && p.g < 20 && inB) {
                ++blue;
            } else if (p.r || p.g || p.b) {
                ++wrong;
            }
        }
    EXPECT_EQ(red, 4 * 12);
    EXPECT_EQ(blue, 4 * 12);
    EXPECT_EQ(wrong, 0);
}

TEST(SplashLabel, LightsSilverOnlyInItsLastSixteenRows)
{
    glyph::SetSource(nullptr);
    if (glyph::Source().FallbackFace().empty()) GTEST_SKIP() << "no DejaVu Sans here";
    const int w = 344, h = 91;
    std::vector<uint8_t> pixels(size_t(w) * h * 4, 0);
    splash::DrawLabel(pixels.data(), w, h, w * 4, "Loading: render engine");
    int lit = 0, outside = 0, notSilver = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &pixels[(size_t(y) * w + x) * 4];
            if (!p[0] && !p[1] && !p[2]) continue;
            ++lit;
            if (y < h - splash::LabelHeight) ++outside;
            // Grey on black: all three channels alike.
            if (p[0] != p[1] || p[1] != p[2]) ++notSilver;
        }
    EXPECT_GT(lit, 50);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(notSilver, 0);
    // Full coverage reaches silver itself.
    int silver = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) silver += pixels[i] == 0xC0;
    EXPECT_GT(silver, 0);
}

}  // namespace
