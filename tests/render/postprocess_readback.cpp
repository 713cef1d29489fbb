// The post-process chain on the OpenGL device, read back: a white square on
// black through no effect, "blur", "bloom" and both, and the controller's
// grey-scale shader. Runs headless on Mesa (SDL_VIDEODRIVER=offscreen);
// skips when no context can be made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx_consts.h"
#include "render/RE_D3D.h"
#include "render/RE_PostProcess.h"
#include "render/RE_Shader.h"
#include "tests/render/DeviceKit.h"
#include "tests/render/PostKit.h"
#include "tests/render/RootTestKit.h"

// Mesa's drivers keep allocations past exit, which the leak checker would
// report against this program.
extern "C" const char* __asan_default_options()
{
    // The AddressSanitizer runtime finds this function by its name and reads the returned string
    // as default options, so it needs C linkage and this exact spelling.
    return "detect_leaks=0";
}

namespace {

using namespace gfx;

// Bounds are half-open and in pixels: {12, 12, 20, 20} lights columns and rows 12 to 19, an 8 x 8
// block, and leaves 11 and 20 dark.
struct TSquare {
    float X0, Y0, X1, Y1;  // pixels covered: X0 .. X1 - 1
    // Packed as 0xAARRGGBB, the layout of a D3DFVF_DIFFUSE vertex colour; DrawScene copies it into
    // the vertices unchanged.
    uint32_t Colour;
};

// Tests build a reference frame with Straight and a second one with Processed, then compare
// pixels. The coordinates in the scenes are written for a 32 x 32 target.
class PostReadback : public devkit::TGLTest {
protected:
    void SetUp() override
    {
        TGLTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here before anything below relies on a device.
        if (IsSkipped() || HasFatalFailure()) return;
        Folder = std::make_unique<postkit::TPostFolder>();
        ResetTextureCache();
    }
    void TearDown() override
    {
        // Runs after a skipped SetUp as well, when Folder is still null. The manager and the
        // texture cache are reset before the base tears down, while the device they worked with
        // still exists.
        PostProcessManager().Init();
        ResetTextureCache();
        Folder.reset();
        TGLTest::TearDown();
    }

    // Plain states: the diffuse colour or the stage 0 texture, nothing else.
    static void PlainStates(bool textured)
    {
        // A bound pixel shader would override the texture stage states set below. A test that
        // wants a shader must therefore bind it after this call, as the grey-scale test does.
        d3dd->SetPixelShader(nullptr);
        d3dd->SetRenderState(D3DRS_LIGHTING, 0);
        // Without a depth test the squares, all at depth 0.5, cover each other in drawing order: a
        // later one wins.
        d3dd->SetRenderState(D3DRS_ZENABLE, 0);
        d3dd->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // SELECTARG1 passes its argument on untouched, so a texel or vertex colour reaches the
        // target without being modulated by anything.
        d3dd->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d3dd->SetTextureStageState(0, D3DTSS_COLORARG1, textured ? D3DTA_TEXTURE : D3DTA_DIFFUSE);
        d3dd->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d3dd->SetTextureStageState(0, D3DTSS_ALPHAARG1, textured ? D3DTA_TEXTURE : D3DTA_DIFFUSE);
        d3dd->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        // Point sampling takes one texel per pixel; linear filtering could mix neighbours and
        // spoil the exact comparisons.
        d3dd->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        d3dd->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    }

    static void DrawScene(const std::vector<TSquare>& squares)
    {
        d3dd->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        PlainStates(false);
        struct V {
            float x, y, z, rhw;
            // The member order and the 20-byte stride must match the FVF below: four floats of
            // transformed position, then the packed colour.
            uint32_t c;
        };
        d3dd->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        for (const TSquare& s : squares) {
            // Direct3D 9 puts pixel centres on whole coordinates, hence the half-pixel shift. A
            // square from 12 to 20 becomes 11.5 to 19.5, which encloses the centres 12 to 19 and
            // no others.
            const float l = s.X0 - 0.5f, t = s.Y0 - 0.5f, r = s.X1 - 0.5f, b = s.Y1 - 0.5f;
            const V v[4] = {{l, t, 0.5f, 1, s.Colour}, {r, t, 0.5f, 1, s.Colour}, {l, b, 0.5f, 1, s.Colour},
                            {r, b, 0.5f, 1, s.Colour}};
            d3dd->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V));
        }
    }

    // A full-screen image drawn texel for pixel.
    void DrawImage(const std::vector<uint32_t>& image)
    {
        d3dd->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        devkit::TTestTexture* t = MakeTexture(W, H, image);
        PlainStates(true);
        d3dd->SetTexture(0, t->Texture);
        DrawTexturedQuad();
        d3dd->SetTexture(0, nullptr);
    }

    // The caller must have bound the texture and set the states. The corners run from -0.5 to W -
    // 0.5 while u runs from 0 to 1, so the centre of pixel x samples u = (x + 0.5) / W, the middle
    // of texel x.
    static void DrawTexturedQuad()
    {
        struct V {
            float x, y, z, rhw, u, v;
        };
        const float r = W - 0.5f, b = H - 0.5f;
        const V v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0}, {r, -0.5f, 0.5f, 1, 1, 0}, {-0.5f, b, 0.5f, 1, 0, 1},
                        {r, b, 0.5f, 1, 1, 1}};
        d3dd->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
        d3dd->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V));
    }

    // The frame drawn straight onto the back buffer.
    std::vector<uint32_t> Straight(const std::vector<TSquare>& squares)
    {
        // Gives the reference frame: no effect manager takes part, so a difference from Processed
        // comes from the chain.
        DrawScene(squares);
        return ReadBack();
    }

    // The frame through the chain with these effects active; each param is
    // (name, value text).
    std::vector<uint32_t> Processed(const std::vector<std::string>& effects,
                                    const std::vector<std::pair<std::string, std::string>>& params,
                                    const std::vector<TSquare>& squares, const std::vector<uint32_t>* image = nullptr)
    {
        // The manager is loaded again for each call, before the parameters are set and the effects
        // added, so a test can compare several runs with different settings.
        EXPECT_TRUE(postkit::LoadManager(W, H));
        TPostProcessManager& m = PostProcessManager();
        for (const auto& [name, value] : params) EXPECT_TRUE(m._SetupEffectParam(name, value)) << name;
        for (const std::string& e : effects) m.AddEffect({e, 1, {}});
        ResetTextureCache();
        m.BeginPost();
        // A given image replaces the scene, and squares is then ignored. Either way the drawing
        // must fall between BeginPost and RenderAllEffects to become the chain's input.
        if (image)
            DrawImage(*image);
        else
            DrawScene(squares);
        m.RenderAllEffects();
        m.EndPost();
        return ReadBack();
    }

    // Pixels are stored row by row, so (x, y) is at y * W + x; there is no range check. Red alone
    // is enough for white and grey scenes, whose channels are equal.
    static int Red(const std::vector<uint32_t>& img, int x, int y) { return Split(img[size_t(y) * W + size_t(x)]).r; }

    std::unique_ptr<postkit::TPostFolder> Folder;
};

const std::vector<TSquare> WhiteSquare = {{12, 12, 20, 20, 0xFFFFFFFF}};

TEST_F(PostReadback, NoActiveEffectGivesTheFrameUnchanged)
{
    // The strips touch the left, right and bottom borders, so a copy shifted or scaled by a pixel
    // shows up there. The bottom row is drawn after both side strips and covers their ends.
    const std::vector<TSquare> scene = {{0, 0, 3, 32, 0xFFFFFFFF}, {29, 0, 32, 32, 0xFF806040},
                                        {0, 31, 32, 32, 0xFF20C0FF}, {12, 12, 20, 20, 0xFFFFFFFF}};
    const std::vector<uint32_t> want = Straight(scene);
    const std::vector<uint32_t> got = Processed({}, {}, scene);
    int wrong = 0;
    // Alpha is masked off. The increment sits behind the comparison, so wrong counts every
    // differing pixel while only the first five are printed.
    for (size_t i = 0; i < got.size(); ++i)
        if ((got[i] & 0xFFFFFF) != (want[i] & 0xFFFFFF) && wrong++ < 5)
            ADD_FAILURE() << "pixel " << i % W << "," << i / W << ": " << std::hex << got[i] << " want " << want[i];
    EXPECT_EQ(wrong, 0);
}

TEST_F(PostReadback, BlurSpreadsLightToTheNeighbours)
{
    // The two assertions on the plain frame pin the square's edge: column 11 is black and 15 is
    // white before any effect, so light found at 11 later must come from the blur.
    const std::vector<uint32_t> plain = Straight(WhiteSquare);
    ASSERT_EQ(Red(plain, 11, 15), 0);
    ASSERT_EQ(Red(plain, 15, 15), 255);
    const std::vector<uint32_t> got = Processed({"blur"}, {}, WhiteSquare);
    // One pixel just outside the middle of each side, so a blur that works along one axis only
    // would fail.
    for (auto [x, y] : {std::pair{11, 15}, {20, 15}, {15, 11}, {15, 20}}) {
        EXPECT_GT(Red(got, x, y), 10) << x << "," << y;
        EXPECT_LT(Red(got, x, y), 255) << x << "," << y;
    }
    EXPECT_LT(Red(got, 12, 12), 255);  // the corner gives light away
    EXPECT_EQ(Red(got, 0, 0), 0);      // far away stays dark
    // A wider spread through the script parameter reaches further.
    const std::vector<uint32_t> wide = Processed({"blur"}, {{"fBlurSpread", "3"}, {"fBlurAmount", "1"}}, WhiteSquare);
    // Column 5 is seven pixels left of the square's edge at 12. Both frames are read at the same
    // place, so only the two parameters can make the difference.
    EXPECT_GT(Red(wide, 5, 15), Red(got, 5, 15));
}

TEST_F(PostReadback, BloomBrightensOnlyAroundBrightPixels)
{
    // White (above the bright pass) on the left, grey (below it) on the right.
    // Both cover whole texels of the quarter-size targets, so the bright pass
    // sees the white one at full strength.
    const std::vector<TSquare> scene = {{0, 8, 8, 24, 0xFFFFFFFF}, {24, 8, 32, 24, 0xFF808080}};
    const std::vector<uint32_t> plain = Straight(scene);
    const std::vector<uint32_t> got = Processed({"bloom"}, {{"fBloomSpread", "0.25"}}, scene);
    // Both probes are two pixels outside the white square, one to its right and one above it,
    // where the plain frame is black.
    EXPECT_GT(Red(got, 9, 15), Red(plain, 9, 15) + 10);
    EXPECT_GT(Red(got, 4, 6), Red(plain, 4, 6) + 10);
    // The region holds the grey square with two columns to its left and four rows above and below.
    // It must stay identical, so grey adds no glow and the white square's glow has ended by column
    // 22.
    for (int y = 4; y < 28; ++y)
        for (int x = 22; x < 32; ++x)
            EXPECT_EQ(got[size_t(y) * W + size_t(x)] & 0xFFFFFF, plain[size_t(y) * W + size_t(x)] & 0xFFFFFF)
                << x << "," << y;
}

TEST_F(PostReadback, BloomWithBlurIsBloomThenBlur)
{
    // The effects are added with blur first, yet the result must equal bloom followed by blur: the
    // order of AddEffect calls does not decide the order in which they run.
    const std::vector<uint32_t> both = Processed({"blur", "bloom"}, {}, WhiteSquare);
    const std::vector<uint32_t> bloomed = Processed({"bloom"}, {}, WhiteSquare);
    std::vector<uint32_t> opaque = bloomed;
    // Gives the image the alpha a drawn scene has, where the clear colour and the square are both
    // opaque.
    for (uint32_t& p : opaque) p |= 0xFF000000;
    const std::vector<uint32_t> then = Processed({"blur"}, {}, {}, &opaque);
    int wrong = 0;
    for (size_t i = 0; i < both.size(); ++i) {
        const devkit::TPixel a = Split(both[i]), b = Split(then[i]);
        // One step per channel is allowed because the two-run route is rounded to 8 bits when the
        // bloomed frame is read back in between.
        if ((std::abs(a.r - b.r) > 1 || std::abs(a.g - b.g) > 1 || std::abs(a.b - b.b) > 1) && wrong++ < 5)
            ADD_FAILURE() << "pixel " << i % W << "," << i / W << ": " << std::hex << both[i] << " want " << then[i];
    }
    EXPECT_EQ(wrong, 0);
    // Without this the test would also pass if blur did nothing when combined with bloom.
    EXPECT_NE(both, bloomed);
}

// Each pixel gathers light from the way toward the centre: a corner square
// streaks outward, away from the centre, and nothing spreads inward.
TEST_F(PostReadback, RadialBlurStreaksAwayFromTheCentre)
{
    // The square covers 6 to 11 on both axes, up and left of the centre at 16. Pixel (3, 3) lies
    // beyond it on the outward side, (14, 14) between it and the centre, and (28, 28) across the
    // centre.
    const std::vector<TSquare> scene = {{6, 6, 12, 12, 0xFFFFFFFF}};
    const std::vector<uint32_t> plain = Straight(scene);
    ASSERT_EQ(Red(plain, 3, 3), 0);
    const std::vector<uint32_t> got = Processed({"radian_blur"}, {{"fRadialStrength", "0.6"}}, scene);
    EXPECT_GT(Red(got, 3, 3), 10);
    EXPECT_EQ(Red(got, 14, 14), 0);
    EXPECT_EQ(Red(got, 28, 28), 0);
}

TEST_F(PostReadback, GreyScaleModeGivesEqualChannels)
{
    ShadersManager = new ShadersManagerClass(d3dd, PixelShaderClass::Make);
    {
        // The root lives in an inner block so that it and the controller are gone before
        // ShadersManager, which supplies the shaders, is deleted.
        roottest::TRootScope root;
        PostEffectControllerClass* c = PostEffectControllerClass::Create(root.Root);
        std::vector<uint32_t> image(size_t(W) * H);
        // The three multipliers give the channels different values, so a swapped or wrongly
        // weighted channel is noticed. Pixel 10, for example, has red 114, green 110 and blue 30.
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = 0xFF000000u | uint32_t((i * 37) % 256) << 16 | uint32_t((i * 11) % 256) << 8 | uint32_t((i * 3) % 256);
        for (const char* mode : {"grayscale", "simple"}) {
            SCOPED_TRACE(mode);
            c->SetMode(mode);
            ASSERT_TRUE(c->GetShader() && c->GetShader()->GetD3DShader());
            devkit::TTestTexture* t = MakeTexture(W, H, image);
            d3dd->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            PlainStates(true);
            d3dd->SetTexture(0, t->Texture);
            // Bound after PlainStates, which clears the pixel shader, and unbound again right
            // after the quad.
            d3dd->SetPixelShader(c->GetShader()->GetD3DShader());
            DrawTexturedQuad();
            d3dd->SetPixelShader(nullptr);
            d3dd->SetTexture(0, nullptr);
            const std::vector<uint32_t> got = ReadBack();
            int wrong = 0;
            for (size_t i = 0; i < got.size(); ++i) {
                const auto p = Split(got[i]), q = Split(image[i]);
                // Grey must match the 299/587/114 weighting within 2. For 114, 110, 30 the sum is
                // 102076, which gives 102 after the division, so 100 to 104 pass. The other mode
                // must return the input colours exactly.
                const bool ok = std::string(mode) == "grayscale"
                                    ? p.r == p.g && p.g == p.b && std::abs(p.r - (q.r * 299 + q.g * 587 + q.b * 114) / 1000) <= 2
                                    : p.r == q.r && p.g == q.g && p.b == q.b;
                if (!ok && wrong++ < 5) ADD_FAILURE() << "pixel " << i << ": " << std::hex << got[i] << " from " << image[i];
            }
            EXPECT_EQ(wrong, 0);
        }
        c->Free();
    }
    delete ShadersManager;
    ShadersManager = nullptr;
}

}  // namespace
