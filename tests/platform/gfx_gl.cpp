// The OpenGL device read back: conventions (depth 0..1, rows top first, the
// half-pixel offset, winding) and the fixed-function emulation. Runs headless
// on Mesa (SDL_VIDEODRIVER=offscreen); skips when no context can be made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/dxerr.h"
#include "platform/gfx.h"
#include "platform/gfx_device_base.h"
#include "platform/gfxx_shader.h"

// Mesa's drivers keep allocations past exit (plain SDL + EGL shows the same),
// which the leak checker would report against this program.
extern "C" const char* __asan_default_options()
{
    // AddressSanitizer looks this function up by its C name at start and reads the options from
    // the text. The rest of its checks stay on; in a build without it nothing calls the function.
    return "detect_leaks=0";
}

namespace {

using namespace gfx;

// The size of the back buffer and of the texture targets. Many tests below write 63, 63.5 or 64
// outright, so another size means changing those numbers as well.
constexpr uint32_t W = 64, H = 64;

// The members follow the order in which an FVF lays out a vertex: position with rhw, diffuse,
// texture coordinates, 28 bytes in all. sizeof is passed as the stride, so a member added here
// must be matched in FVF_RHW.
struct TVertexRHW {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
// XYZRHW marks the positions as already in pixels, so the transforms and lighting are skipped.
// TEX1 is one coordinate set of two floats, its default size.
constexpr uint32_t FVF_RHW = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct TVertexN {
    float x, y, z;
    float nx, ny, nz;
};
// There is no diffuse in this format, so lighting takes its colours from the material.
constexpr uint32_t FVF_N = D3DFVF_XYZ | D3DFVF_NORMAL;

struct TVertexC {
    float x, y, z;
    uint32_t diffuse;
};
constexpr uint32_t FVF_C = D3DFVF_XYZ | D3DFVF_DIFFUSE;

struct TPixel {
    int r, g, b, a;
};

// Identity world and view; an orthographic left-handed projection of the
// box x, y in -1..1 and z in 0..10 onto clip x, y in -1..1 and depth 0..1.
const float Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Laid out for row vectors, the translation in the last four numbers. Depth is z * 0.1 with w left
// at 1: z = 5 gives depth 0.5.
const float Ortho[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 1};

// Each test gets a device of its own, so it starts from the default render, stage and sampler
// states and needs to set only what differs.
class GLDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        driver = CreateGLDriver();
        TPresentParams p;
        p.Windowed = 1;
        p.BackBufferWidth = W;
        p.BackBufferHeight = H;
        // The X format has no alpha to read back, so the tests that check alpha have to turn it
        // into a colour first.
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.EnableAutoDepthStencil = 1;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        // A machine without the needed OpenGL skips the test instead of failing it; a skip in
        // SetUp also keeps the test body from running with an empty dev.
        if (driver->GetAdapterCount() == 0 ||
            driver->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, p, dev) != D3D_OK || !dev)
            GTEST_SKIP() << "no OpenGL 3.3 context can be made here (run with SDL_VIDEODRIVER=offscreen)";
        // A known start: black, and depth 1, so that a first draw at a smaller depth passes the
        // depth test.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    }
    void TearDown() override
    {
        // The device goes before the driver that made it.
        dev.reset();
        driver.reset();
    }

    // Reads one pixel of the back buffer, row 0 at the top. The bytes lie as B, G, R, A, hence the
    // swapped indices, and rows are Pitch bytes apart. Each call locks the whole surface, so All
    // suits a test that needs many pixels.
    TPixel Pixel(int x, int y)
    {
        std::shared_ptr<ISurface> bb;
        dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, bb);
        TLockedRect lr;
        EXPECT_EQ(bb->LockRect(lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        const uint8_t* p = static_cast<const uint8_t*>(lr.Bits) + y * lr.Pitch + x * 4;
        TPixel px{p[2], p[1], p[0], p[3]};
        bb->UnlockRect();
        return px;
    }
    std::vector<uint32_t> All()
    {
        std::shared_ptr<ISurface> bb;
        dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, bb);
        TLockedRect lr;
        EXPECT_EQ(bb->LockRect(lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Packs the rows without their pitch, so pixel (x, y) is out[y * W + x]. On a
        // little-endian machine each entry reads as 0xAARRGGBB.
        std::vector<uint32_t> out(W * H);
        for (uint32_t y = 0; y < H; ++y)
            std::memcpy(&out[y * W], static_cast<const uint8_t*>(lr.Bits) + y * lr.Pitch, W * 4);
        bb->UnlockRect();
        return out;
    }
    // A rectangle of pre-transformed pixels from (l, t) to (r, b).
    void Rect(float l, float t, float r, float b, uint32_t colour, float z = 0.5f, float u0 = 0, float v0 = 0,
              float u1 = 1, float v1 = 1)
    {
        // Strip order: top left, top right, bottom left, bottom right. The first triangle is
        // clockwise on screen, so the default culling keeps the rectangle.
        const TVertexRHW v[4] = {{l, t, z, 1, colour, u0, v0}, {r, t, z, 1, colour, u1, v0},
                                 {l, b, z, 1, colour, u0, v1}, {r, b, z, 1, colour, u1, v1}};
        dev->SetFVF(FVF_RHW);
        // A failed ASSERT leaves only this helper; the calling test runs on, already marked as
        // failed.
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TVertexRHW)), D3D_OK);
    }
    // The vertex's colour and alpha go straight to the pixel, and either winding is drawn. The
    // depth test is left as it was, so the z of a draw still counts.
    void Unlit()
    {
        dev->SetRenderState(D3DRS_LIGHTING, 0);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    }
    // With identity world and view, the vertices' x and y are clip coordinates: -1..1 spans the
    // viewport, and z in 0..10 becomes depth 0..1.
    void OrthoCamera()
    {
        dev->SetTransform(D3DTS_WORLD, Identity);
        dev->SetTransform(D3DTS_VIEW, Identity);
        dev->SetTransform(D3DTS_PROJECTION, Ortho);
    }
    // Makes a texture of one level from packed 0xAARRGGBB texels, top row first; argb must hold at
    // least w * h of them. The copy goes row by row because the locked pitch can be wider than w *
    // 4.
    std::shared_ptr<ITexture> Texture(uint32_t w, uint32_t h, const std::vector<uint32_t>& argb)
    {
        std::shared_ptr<ITexture> t;
        EXPECT_EQ(dev->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, t), D3D_OK);
        TLockedRect lr;
        EXPECT_EQ(t->LockRect(0, lr, nullptr, 0), D3D_OK);
        for (uint32_t y = 0; y < h; ++y) std::memcpy(static_cast<uint8_t*>(lr.Bits) + y * lr.Pitch, &argb[y * w], w * 4);
        t->UnlockRect(0);
        return t;
    }

    // A W x H render-target texture made the target; back: the one before.
    void DrawIntoTexture(std::shared_ptr<ITexture>& target, std::shared_ptr<ISurface>& surface,
                         std::shared_ptr<ISurface>& back)
    {
        // The ASSERTs here end only the helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE. The
        // caller also has to keep back, which is how it returns to drawing on the back buffer.
        ASSERT_EQ(dev->CreateTexture(W, H, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, target), D3D_OK);
        target->GetSurfaceLevel(0, surface);
        dev->GetRenderTarget(0, back);
        ASSERT_EQ(dev->SetRenderTarget(0, surface), D3D_OK);
    }

    // Declared before dev, so it is destroyed after it even if TearDown has not reset the two.
    std::shared_ptr<IDriver> driver;
    std::shared_ptr<IDevice> dev;
};

// Alpha is left out. The default tolerance of 1 allows for the rounding of a blend or product to 8
// bits; clears are compared with 0.
void ExpectNear(const TPixel& p, int r, int g, int b, int tolerance = 1)
{
    EXPECT_NEAR(p.r, r, tolerance);
    EXPECT_NEAR(p.g, g, tolerance);
    EXPECT_NEAR(p.b, b, tolerance);
}

TEST_F(GLDevice, ClearFillsTheViewportOnly)
{
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0);
    ExpectNear(Pixel(0, 0), 0x33, 0x66, 0x99, 0);
    ExpectNear(Pixel(63, 63), 0x33, 0x66, 0x99, 0);
    // Covers columns 16..31 and rows 8..11. The checks below take two opposite corners inside it
    // and a pixel just beyond each of its four sides.
    dev->SetViewport(TViewport{16, 8, 16, 4, 0, 1});
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    ExpectNear(Pixel(16, 8), 255, 0, 0, 0);
    ExpectNear(Pixel(31, 11), 255, 0, 0, 0);
    ExpectNear(Pixel(15, 8), 0x33, 0x66, 0x99, 0);
    ExpectNear(Pixel(32, 8), 0x33, 0x66, 0x99, 0);
    ExpectNear(Pixel(16, 12), 0x33, 0x66, 0x99, 0);
    ExpectNear(Pixel(16, 7), 0x33, 0x66, 0x99, 0);
    // Rectangles are cut to the viewport too.
    const TRect r{0, 0, 20, 10};
    dev->Clear(1, &r, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    // The rectangle's right and bottom edges are exclusive. Cut to the viewport, columns 0..19 and
    // rows 0..9 leave 16..19 and 8..9, so (19, 9) is the last green pixel and (20, 9) keeps the
    // red.
    ExpectNear(Pixel(19, 9), 0, 255, 0, 0);
    ExpectNear(Pixel(20, 9), 255, 0, 0, 0);
    ExpectNear(Pixel(15, 9), 0x33, 0x66, 0x99, 0);
}

// A rectangle's clear that the device draws as a quad against the driver's
// own scissored clear (YORV_GFX_CLEAR=scissor): every level of every
// channel, depth 0 and 1 (and a depth that the driver always clears), and
// the draws after each clear as they would be without it.
class GLDeviceQuadClear : public GLDevice {
protected:
    // Returns seven images of W * H pixels one after another, so an index divides into image and
    // pixel. It leaves a viewport, a clip plane and changed render states behind, so each run
    // needs a fresh device.
    std::vector<uint32_t> Scene()
    {
        std::vector<uint32_t> out;
        auto keep = [&] {
            const std::vector<uint32_t> all = All();
            out.insert(out.end(), all.begin(), all.end());
        };
        // Depth 0.5 instead of 1, so that the sloping quad drawn next is hidden in part and the
        // stored depth shows in the picture.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080, 0.5f, 0);
        // A vertex buffer drawn before the first clear: its arrays stay set.
        std::shared_ptr<IVertexBuffer> vb;
        EXPECT_EQ(dev->CreateVertexBuffer(4 * sizeof(TVertexRHW), D3DUSAGE_WRITEONLY, FVF_RHW, D3DPOOL_MANAGED, vb),
                  D3D_OK);
        void* p;
        EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
        // Depth runs from 0.3 at the top to 0.7 at the bottom and crosses the cleared 0.5 at y =
        // 31.5, so rows 0..31 are drawn. The corners start at -0.5 because pixel centres lie on
        // whole coordinates.
        const TVertexRHW quad[4] = {{-0.5f, -0.5f, 0.3f, 1, 0x80FF4020, 0, 0},
                                    {63.5f, -0.5f, 0.3f, 1, 0x80FF4020, 1, 0},
                                    {-0.5f, 63.5f, 0.7f, 1, 0x8020FF40, 0, 1},
                                    {63.5f, 63.5f, 0.7f, 1, 0x8020FF40, 1, 1}};
        std::memcpy(p, quad, sizeof quad);
        vb->Unlock();
        dev->SetStreamSource(0, vb, 0, sizeof(TVertexRHW));
        dev->SetFVF(FVF_RHW);
        Unlit();
        EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        const TRect corner{0, 0, 8, 8};
        dev->Clear(1, &corner, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0);
        // Drawn again with nothing set in between: a clear that left its own program, arrays or
        // states bound would spoil this draw.
        EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        keep();
        // 256 rectangles of 4 x 4, each a level of every channel.
        for (uint32_t k = 0; k < 256; ++k) {
            // The cells run along the rows, 16 to a row: k = 17 is the second cell of the second
            // row, at (4, 4).
            const int32_t x = int32_t(k % 16) * 4, y = int32_t(k / 16) * 4;
            // Red is k and green 255 - k. Alpha and blue multiply k by an odd number modulo 256,
            // which gives every level once in another order: k = 3 has alpha 111, red 3, green 252
            // and blue 47.
            const uint32_t colour = (((k * 37u) & 0xFFu) << 24) | (k << 16) | ((255u - k) << 8) | ((k * 101u) & 0xFFu);
            const TRect r{x, y, x + 4, y + 4};
            dev->Clear(1, &r, D3DCLEAR_TARGET, colour, 1.0f, 0);
        }
        keep();
        // Depths: 1 on the left, 0 on the right, 0.52 at the bottom; a quad at
        // 0.51 drawn where it is nearer.
        const TRect left{0, 0, 32, 64}, right{32, 0, 64, 64}, bottom{0, 48, 64, 64};
        dev->Clear(1, &left, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        dev->Clear(1, &right, D3DCLEAR_ZBUFFER, 0, 0.0f, 0);
        // Lies over both halves and clears colour and depth in one call, so rows 48..63 hold 0.52
        // whatever the half above them holds.
        dev->Clear(1, &bottom, D3DCLEAR_ZBUFFER | D3DCLEAR_TARGET, 0xFF102030, 0.52f, 0);
        Unlit();
        dev->SetRenderState(D3DRS_ZENABLE, 1);
        dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
        // With LESS, 0.51 passes against 1 on the left and against 0.52 along the bottom, and
        // fails against 0 on the upper right.
        Rect(-0.5f, -0.5f, 63.5f, 63.5f, 0xFF00FF00, 0.51f);
        keep();
        // The draws' own state after a clear: blending, depth, a clip plane,
        // the viewport, the vertex arrays and the program drawn before.
        dev->SetStreamSource(0, vb, 0, sizeof(TVertexRHW));
        dev->SetFVF(FVF_RHW);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        // Draws may write red and green only. A clear that changed the mask for itself and did not
        // put it back would let blue through in the second draw.
        dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0x3);
        dev->SetViewport(TViewport{8, 4, 48, 40, 0, 1});
        const TRect inner{16, 16, 40, 30};
        for (int pass = 0; pass < 3; ++pass) {
            EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
            // The shift moves 0x40 through the channels, blue, then green, then red, so the passes
            // differ. Depth goes back to 1 inside the rectangle, and the draw after it passes
            // there over its whole slope.
            dev->Clear(1, &inner, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u | (0x40u << pass * 8), 1.0f, 0);
            EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
            keep();
        }
        OrthoCamera();
        const float plane[4] = {1, 0, 0, 0};
        dev->SetClipPlane(0, plane);
        // The viewport's centre column is 8 + 24 = 32, so the plane x = 0 cuts through the inner
        // rectangle (columns 16..39). The clear must fill both sides of it, the draws only the
        // right one.
        dev->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
        dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
        dev->SetRenderState(D3DRS_ZENABLE, 0);
        // Culling is on for this last part; the strip goes bottom left, top left, bottom right,
        // which is clockwise on screen and is kept.
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        const TVertexC v[4] = {{-1, -1, 5, 0xFF0000FF}, {-1, 1, 5, 0xFF0000FF}, {1, -1, 5, 0xFFFF00FF},
                               {1, 1, 5, 0xFFFF00FF}};
        dev->SetFVF(FVF_C);
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TVertexC));
        dev->Clear(1, &inner, D3DCLEAR_TARGET, 0xFF00FFFF, 1.0f, 0);
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TVertexC));
        keep();
        return out;
    }
};

TEST_F(GLDeviceQuadClear, ARectanglesClearIsTheDriversOwnAndLeavesTheDrawsAsTheyWere)
{
    const std::vector<uint32_t> quad = Scene();
    TearDown();
    // The variable is set before the second device is made and taken away right after, so this
    // device alone clears the other way.
    setenv("YORV_GFX_CLEAR", "scissor", 1);
    SetUp();
    unsetenv("YORV_GFX_CLEAR");
    // SetUp may have skipped for want of a context, which does not stop this function; the test
    // must not go on without a device.
    ASSERT_TRUE(dev);
    const std::vector<uint32_t> plain = Scene();
    ASSERT_EQ(quad.size(), plain.size());
    size_t differ = 0, first = 0;
    // differ counts the pixels that are not the same, and its old value of 0 singles out the first
    // of them, so first is set once. Index 5000 is reported as image 1, pixel 904.
    for (size_t i = 0; i < quad.size(); ++i)
        if (quad[i] != plain[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << "first at image " << first / (W * H) << " pixel " << first % (W * H) << std::hex << ": "
                          << quad[first] << " against " << plain[first];
}

TEST_F(GLDevice, OnePretransformedPixelCoversExactlyOnePixel)
{
    Unlit();
    // Pixel centres lie on whole coordinates: a square around (5, 7) and one
    // from (5, 7) to (6, 8) both cover the pixel (5, 7) and nothing else.
    const float corners[][2] = {{5, 7}, {4.5f, 6.5f}};
    for (const auto& c : corners) {
        SCOPED_TRACE(testing::Message() << "from " << c[0] << "," << c[1]);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        // The square from (5, 7) to (6, 8) has pixel centres on all four corners. The fill rule
        // takes those on the left and top edges and drops those on the right and bottom, which
        // leaves one pixel.
        Rect(c[0], c[1], c[0] + 1, c[1] + 1, 0xFFFFFFFF);
        // A 5 x 5 block around the pixel, so a draw shifted or widened by one in any direction is
        // caught.
        for (int y = 5; y <= 9; ++y)
            for (int x = 3; x <= 7; ++x) {
                SCOPED_TRACE(testing::Message() << x << "," << y);
                EXPECT_EQ(Pixel(x, y).r, (x == 5 && y == 7) ? 255 : 0);
            }
    }
}

TEST_F(GLDevice, CullModesAgainstScreenWinding)
{
    Unlit();
    // On screen (y down): clockwise, and the same triangle counter-clockwise.
    const TVertexRHW cw[3] = {{8, 8, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {40, 8, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                              {8, 40, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    // Swapping the last two corners turns the winding and keeps the covered area.
    const TVertexRHW ccw[3] = {cw[0], cw[2], cw[1]};
    struct Row {
        uint32_t cull;
        bool cwDrawn, ccwDrawn;
    };
    // The mode names the winding that is thrown away: CW drops clockwise triangles and keeps the
    // others.
    const Row rows[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}};
    dev->SetFVF(FVF_RHW);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cull);
        dev->SetRenderState(D3DRS_CULLMODE, row.cull);
        for (int pass = 0; pass < 2; ++pass) {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
            dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, pass == 0 ? cw : ccw, sizeof(TVertexRHW));
            // (12, 12) lies inside for both windings: the long side is x + y = 48, and 12 + 12 is
            // well short of it.
            EXPECT_EQ(Pixel(12, 12).r == 255, pass == 0 ? row.cwDrawn : row.ccwDrawn) << "pass " << pass;
        }
    }
}

// The engine's projection: left-handed, looking along +z, clockwise front faces.
TEST_F(GLDevice, DefaultCullKeepsClockwiseFacesUnderLeftHandedPerspective)
{
    // Unlit is not used here because it turns culling off, and the default cull mode is what is
    // tested.
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // f is the cotangent of half the field of view, about 1.83.
    const float zn = 1, zf = 100, f = 1.0f / std::tan(0.5f);  // fov 1 radian, aspect 1
    // The 1 in the third row copies z into w. Depth is then (z - zn) * zf / (zf - zn) / z: 0 at z
    // = 1 and 1 at z = 100.
    const float proj[16] = {f, 0, 0, 0, 0, f, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0};
    dev->SetTransform(D3DTS_WORLD, Identity);
    dev->SetTransform(D3DTS_VIEW, Identity);
    dev->SetTransform(D3DTS_PROJECTION, proj);
    // At z = 10, x right and y up: top-left, top-right, bottom-left is
    // clockwise as seen by the camera.
    const TVertexC front[3] = {{-3, 3, 10, 0xFFFF0000}, {3, 3, 10, 0xFFFF0000}, {-3, -3, 10, 0xFFFF0000}};
    const TVertexC back[3] = {front[0], front[2], front[1]};
    dev->SetFVF(FVF_C);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, front, sizeof(TVertexC));
    // The corner (-3, 3, 10) lands at -3 * 1.83 / 10 = -0.55 in clip x, about pixel 14, and the
    // other two reach about pixel 50. (20, 20) is inside, and (50, 50) is beyond the long side.
    EXPECT_EQ(Pixel(20, 20).r, 255);  // the upper left of the screen
    EXPECT_EQ(Pixel(50, 50).r, 0);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
    // The same place and depth with the winding turned; only culling can keep it off the cleared
    // screen.
    dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, back, sizeof(TVertexC));
    EXPECT_EQ(Pixel(20, 20).r, 0);
}

TEST_F(GLDevice, ClipDepthRunsFromZeroToOne)
{
    Unlit();
    OrthoCamera();
    dev->SetFVF(FVF_C);
    // Covers the whole viewport at depth z / 10, so the colour at the centre tells whether the
    // last quad passed.
    auto quad = [&](float z, uint32_t c) {
        const TVertexC v[4] = {{-1, 1, z, c}, {1, 1, z, c}, {-1, -1, z, c}, {1, -1, z, c}};
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TVertexC));
    };
    quad(-0.5f, 0xFFFF0000);  // depth -0.05: in front of the near plane, clipped
    EXPECT_EQ(Pixel(32, 32).r, 0);
    quad(0.5f, 0xFF00FF00);  // depth 0.05: drawn
    EXPECT_EQ(Pixel(32, 32).g, 255);
    // Depth values as the original stored them: a clear to 0.5 hides 0.6, not 0.4.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.5f, 0);
    quad(6, 0xFFFF0000);
    EXPECT_EQ(Pixel(32, 32).r, 0);
    quad(4, 0xFF0000FF);
    EXPECT_EQ(Pixel(32, 32).b, 255);
    // Pre-transformed z is the stored depth itself.
    Rect(0, 0, 64, 64, 0xFFFFFFFF, 0.45f);
    // The blue quad at z = 4 left 0.4 in the depth buffer. 0.45 fails and 0.35 passes only if the
    // rectangle's z is compared as it stands, without another mapping.
    EXPECT_EQ(Pixel(32, 32).r, 0);
    Rect(0, 0, 64, 64, 0xFFFFFFFF, 0.35f);
    EXPECT_EQ(Pixel(32, 32).r, 255);
}

TEST_F(GLDevice, BlendFactors)
{
    Unlit();
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    struct Row {
        uint32_t src, dst, clear, colour;
        int r, g, b;
    };
    // The first row adds: 0x40 + 0x20 = 0x60. The second mixes with alpha 0x80, 128/255 of red
    // over 127/255 of blue. The third multiplies what is there by the colour: 0x80 * 0x80 / 255 is
    // 64.
    const Row rows[] = {
        {D3DBLEND_ONE, D3DBLEND_ONE, 0xFF404040, 0xFF203040, 0x60, 0x70, 0x80},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0xFF0000FF, 0x80FF0000, 128, 0, 127},
        {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 0xFF808080, 0xFF80FF00, 64, 128, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.src << "/" << row.dst);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, row.clear, 1, 0);
        dev->SetRenderState(D3DRS_SRCBLEND, row.src);
        dev->SetRenderState(D3DRS_DESTBLEND, row.dst);
        // Only the colour was cleared. The rows share one depth, and the default LESSEQUAL lets an
        // equal depth pass, so each rectangle is drawn over the last.
        Rect(0, 0, 64, 64, row.colour);
        ExpectNear(Pixel(10, 10), row.r, row.g, row.b);
    }
}

TEST_F(GLDevice, LitQuadUnderAPointLightWithAttenuation)
{
    OrthoCamera();
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    TMaterial m;
    m.Diffuse = {1, 1, 1, 1};
    // Takes effect only through the global ambient state, which is 0 in every row but the last.
    m.Ambient = {1, 1, 1, 1};
    dev->SetMaterial(m);
    // Quad at z = 5 facing the camera; the light 2 in front of its centre, so
    // every corner is at distance sqrt(6) with N.L = 2 / sqrt(6).
    const TVertexN quad[4] = {{-1, 1, 5, 0, 0, -1}, {1, 1, 5, 0, 0, -1}, {-1, -1, 5, 0, 0, -1}, {1, -1, 5, 0, 0, -1}};
    TLight l;
    l.Type = D3DLIGHT_POINT;
    l.Diffuse = {1, 1, 1, 1};
    l.Position = {0, 0, 3};
    l.Range = 100;
    dev->LightEnable(0, true);
    dev->SetFVF(FVF_N);
    // From (1, 1, 5) to the light at (0, 0, 3) is (-1, -1, -2), of length sqrt(6). Against the
    // normal (0, 0, -1) the cosine is 2 / sqrt(6), about 0.816, or 208 of 255.
    const float nl = 2.0f / std::sqrt(6.0f);
    struct Row {
        float a0, a1, a2, range;
        uint32_t ambient;
        float expect;
    };
    // With a2 = 0.25 the divisor is 1 + 0.25 * 6 = 2.5, which takes 208 down to 83. A range of 2
    // is shorter than the corner's distance of 2.45, so the light adds nothing at all there.
    const Row rows[] = {
        {1, 0, 0, 100, 0, nl},                        // no fall-off
        {1, 0, 0.25f, 100, 0, nl / (1 + 0.25f * 6)},  // 1 / (a0 + a2 d^2)
        {0, 0.5f, 0, 100, 0, nl / (0.5f * std::sqrt(6.0f))},
        {1, 0, 0, 2, 0, 0},                           // out of range: dark
        {1, 0, 0, 2, 0xFF404040, 0x40 / 255.0f},      // only the global ambient
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.a0 << " " << row.a1 << " " << row.a2 << " range " << row.range);
        l.Attenuation0 = row.a0;
        l.Attenuation1 = row.a1;
        l.Attenuation2 = row.a2;
        l.Range = row.range;
        dev->SetLight(0, l);
        dev->SetRenderState(D3DRS_AMBIENT, row.ambient);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TVertexN));
        const int v = int(std::lround(row.expect * 255));
        // Light is worked out at the corners and spread between them. The four are equal, so the
        // centre has the corner's value; lit by itself it would face the light squarely and be
        // full white.
        ExpectNear(Pixel(32, 32), v, v, v, 2);
        ExpectNear(Pixel(3, 60), v, v, v, 2);
    }
}

TEST_F(GLDevice, DirectionalLightAndMaterialSources)
{
    OrthoCamera();
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    TMaterial m;
    m.Diffuse = {0, 0, 1, 1};  // blue, unless the vertex colour replaces it
    dev->SetMaterial(m);
    TLight l;
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {1, 1, 1, 1};
    // The cosine is taken against the reversed direction, which is the quad's normal, so the light
    // has its full strength.
    l.Direction = {0, 0, 1};  // shining away from the camera onto the quad
    dev->SetLight(0, l);
    dev->LightEnable(0, true);
    // Position, normal and then colour, as the FVF below orders them; sizeof gives the stride of
    // 28 bytes.
    struct TV {
        float x, y, z, nx, ny, nz;
        uint32_t c;
    };
    const TV quad[4] = {{-1, 1, 5, 0, 0, -1, 0xFFFF0000}, {1, 1, 5, 0, 0, -1, 0xFFFF0000},
                        {-1, -1, 5, 0, 0, -1, 0xFFFF0000}, {1, -1, 5, 0, 0, -1, 0xFFFF0000}};
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TV));
    ExpectNear(Pixel(32, 32), 255, 0, 0);  // COLORVERTEX with DIFFUSE = COLOR1: the vertex's red
    dev->SetRenderState(D3DRS_COLORVERTEX, 0);
    // Drawn over the first quad without a clear: the depth is equal, which the default LESSEQUAL
    // accepts.
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TV));
    ExpectNear(Pixel(32, 32), 0, 0, 255);  // the material's blue
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TV));
    ExpectNear(Pixel(32, 32), 255, 0, 0);  // unlit: the vertex colour passes through
}

TEST_F(GLDevice, VertexFogAtKnownDepths)
{
    Unlit();
    OrthoCamera();
    dev->SetRenderState(D3DRS_FOGENABLE, 1);
    dev->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    dev->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
    // Render states are 32-bit integers, so a float goes in as its bit pattern; a plain conversion
    // would turn 0.1 into 0.
    dev->SetRenderState(D3DRS_FOGSTART, FloatBits(0.0f));
    dev->SetRenderState(D3DRS_FOGEND, FloatBits(10.0f));
    dev->SetRenderState(D3DRS_FOGDENSITY, FloatBits(0.1f));
    dev->SetFVF(FVF_C);
    struct Row {
        uint32_t mode;
        float z;
        int r, b;
    };
    // The distance is z in view space, not the 0..1 depth. Linear gives f = (10 - z) / 10: at 2.5
    // it is 0.75, so 191 of the red stays and 64 of the blue fog comes in. The other modes use
    // density * z = 0.5, squared for EXP2.
    const Row rows[] = {{D3DFOG_LINEAR, 2.5f, 191, 64}, {D3DFOG_LINEAR, 7.5f, 64, 191}, {D3DFOG_LINEAR, 9.99f, 0, 255},
                        {D3DFOG_EXP, 5, 155, 100},  // f = e^-0.5
                        {D3DFOG_EXP2, 5, 199, 56}};  // f = e^-0.25
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << " z " << row.z);
        // The start, end and density set above stay for all rows; the mode picks which of them
        // count.
        dev->SetRenderState(D3DRS_FOGVERTEXMODE, row.mode);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
        const TVertexC v[4] = {{-1, 1, row.z, 0xFFFF0000}, {1, 1, row.z, 0xFFFF0000}, {-1, -1, row.z, 0xFFFF0000},
                               {1, -1, row.z, 0xFFFF0000}};
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TVertexC));
        ExpectNear(Pixel(32, 32), row.r, 0, row.b, 2);
    }
}

TEST_F(GLDevice, StageModulatesTextureAndDiffuseRowsTopFirst)
{
    // Texel rows top first: red, green over blue, white.
    auto tex = Texture(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->SetTexture(0, tex);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // Shifted by half a pixel, the quad covers the 64 x 64 pixels exactly, so each of the four
    // texels fills a square of 32 pixels.
    Rect(-0.5f, -0.5f, 63.5f, 63.5f, 0xFF80FF40);
    ExpectNear(Pixel(10, 10), 0x80, 0, 0);
    ExpectNear(Pixel(50, 10), 0, 0xFF, 0);
    ExpectNear(Pixel(10, 50), 0, 0, 0x40);
    ExpectNear(Pixel(50, 50), 0x80, 0xFF, 0x40);
    // MODULATE2X doubles and clamps; ADD adds.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    Rect(-0.5f, -0.5f, 63.5f, 63.5f, 0xFF80FF40);
    // The white texel leaves twice the diffuse: 0x80 becomes 0x100 and is cut to 0xFF, while 0x40
    // becomes 0x80.
    ExpectNear(Pixel(50, 50), 0xFF, 0xFF, 0x80);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
    Rect(-0.5f, -0.5f, 63.5f, 63.5f, 0xFF202020);
    // The blue texel plus 0x20 in each channel: red and green show the added part, and blue is
    // already full and stays at 0xFF.
    ExpectNear(Pixel(10, 50), 0x20, 0x20, 0xFF);
    // A second stage over CURRENT, and a stage without a texture reads white.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    Rect(-0.5f, -0.5f, 63.5f, 63.5f, 0xFF202020);
    // Stage 0 passes on the green texel and stage 1 multiplies it by the missing texture. White
    // leaves it unchanged; black would have wiped it out.
    ExpectNear(Pixel(50, 10), 0, 0xFF, 0);
}

// Without a vertex colour the diffuse is white, alpha too, wherever the
// vertex lies: pre-transformed and textured, or untransformed and untextured.
TEST_F(GLDevice, AVertexWithoutColourIsWhiteWherever)
{
    struct TVertexT {
        float x, y, z, rhw, u, v;
    };
    auto tex = Texture(1, 1, {0xFF804020});
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Blending makes the alpha visible: a default diffuse with less than full alpha would let the
    // black background darken the texture's colour.
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetTexture(0, tex);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    const TVertexT t[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0}, {63.5f, -0.5f, 0.5f, 1, 1, 0},
                           {-0.5f, 63.5f, 0.5f, 1, 0, 1}, {63.5f, 63.5f, 0.5f, 1, 1, 1}};
    dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, t, sizeof(TVertexT)), D3D_OK);
    // The whole screen is compared exactly, without the unused top byte.
    for (uint32_t p : All()) ASSERT_EQ(p & 0xFFFFFF, 0x804020u) << std::hex << p;
    // Untransformed, untextured: the colour is the diffuse alone.
    OrthoCamera();
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    const float q[4][3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
    dev->SetFVF(D3DFVF_XYZ);
    // The stride is that of one corner, three floats. Depth 0.05 is nearer than the 0.5 left by
    // the first quad, so no clear is needed.
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof q[0]), D3D_OK);
    for (uint32_t p : All()) ASSERT_EQ(p & 0xFFFFFF, 0xFFFFFFu) << std::hex << p;
}

TEST_F(GLDevice, SeparateAlphaOperation)
{
    auto tex = Texture(1, 1, {0x40FFFFFF});
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->SetTexture(0, tex);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Colour and alpha come from different sources: red 0xFF from the vertex times the texture's
    // alpha 0x40 / 255 gives 0x40 over black. Had alpha followed the colour's source, the pixel
    // would be full red.
    Rect(0, 0, 64, 64, 0xFFFF0000);  // colour from the vertex, alpha 0x40 from the texture
    ExpectNear(Pixel(5, 5), 0x40, 0, 0);
}

TEST_F(GLDevice, PointFilteredRenderToTextureCopiesBackUnchanged)
{
    std::shared_ptr<ITexture> target;
    std::shared_ptr<ISurface> surface, back;
    ASSERT_NO_FATAL_FAILURE(DrawIntoTexture(target, surface, back));
    // A picture where every pixel differs from its neighbours.
    Unlit();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
    const TVertexRHW tri[3] = {{0, 0, 0.5f, 1, 0xFFFF0000, 0, 0}, {64, 0, 0.5f, 1, 0xFF00FF00, 0, 0},
                               {0, 64, 0.5f, 1, 0xFF0000FF, 0, 0}};
    dev->SetFVF(FVF_RHW);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(TVertexRHW));
    // One pixel wide and two high, so it fills rows 40 and 41 of column 40, outside the triangle.
    // Stored upside down, it would lie in rows 22 and 23 instead.
    Rect(40, 40, 41, 42, 0xFFFFFF00);
    // Rows top first in the target too: the yellow mark is at row 40.
    TLockedRect lr;
    ASSERT_EQ(target->LockRect(0, lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint32_t> picture(W * H);
    // Copied out so that the texture can be unlocked before it is used as a source; the copy is
    // what both later readings are compared with.
    for (uint32_t y = 0; y < H; ++y) std::memcpy(&picture[y * W], static_cast<uint8_t*>(lr.Bits) + y * lr.Pitch, W * 4);
    target->UnlockRect(0);
    EXPECT_EQ(picture[40 * W + 40] & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(picture[42 * W + 40] & 0xFFFFFF, 0u);

    // Back to the back buffer; the post-process quad maps texels onto pixels.
    ASSERT_EQ(dev->SetRenderTarget(0, back), D3D_OK);
    dev->SetTexture(0, target);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    // The half-pixel shift puts each texel's centre on a pixel's centre, so point sampling takes
    // exactly that texel. Without it the samples would fall on the borders between texels.
    Rect(-0.5f, -0.5f, W - 0.5f, H - 0.5f, 0xFFFFFFFF);
    const std::vector<uint32_t> copy = All();
    size_t different = 0;
    // The back buffer has no alpha of its own, so only the three colour bytes are compared.
    for (size_t i = 0; i < copy.size(); ++i)
        if ((copy[i] & 0xFFFFFF) != (picture[i] & 0xFFFFFF)) ++different;
    EXPECT_EQ(different, 0u);

    // GetRenderTargetData gives the same picture.
    std::shared_ptr<ITexture> sys;
    ASSERT_EQ(dev->CreateTexture(W, H, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, sys), D3D_OK);
    std::shared_ptr<ISurface> sysSurface;
    sys->GetSurfaceLevel(0, sysSurface);
    // Copies the target into a system-memory surface of the same size and format. Unlike the
    // comparison above, this one includes the alpha byte.
    ASSERT_EQ(dev->GetRenderTargetData(surface.get(), sysSurface.get()), D3D_OK);
    ASSERT_EQ(sys->LockRect(0, lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(lr.Bits, picture.data(), W * H * 4), 0);
    sys->UnlockRect(0);
}

// The texture targets' depth buffer is made with the first target's
// framebuffer, not with the device; it depth-tests there and is the one
// every target shares.
TEST_F(GLDevice, TextureTargetsShareTheDepthBufferMadeWithTheFirst)
{
    // Reads the middle texel of a target directly, without first drawing it to the back buffer, so
    // the target bound at the time stays bound.
    auto centre = [](const std::shared_ptr<ITexture>& t) {
        TLockedRect lr;
        EXPECT_EQ(t->LockRect(0, lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        uint32_t c = 0;
        std::memcpy(&c, static_cast<const uint8_t*>(lr.Bits) + (H / 2) * lr.Pitch + (W / 2) * 4, 4);
        t->UnlockRect(0);
        return c & 0xFFFFFF;
    };
    std::shared_ptr<ITexture> first, second;
    std::shared_ptr<ISurface> firstSurface, secondSurface, back;
    ASSERT_NO_FATAL_FAILURE(DrawIntoTexture(first, firstSurface, back));
    Unlit();
    dev->SetRenderState(D3DRS_ZENABLE, 1);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
    Rect(0, 0, W, H, 0xFFFF0000, 0.3f);
    Rect(0, 0, W, H, 0xFF0000FF, 0.6f);
    EXPECT_EQ(centre(first), 0xFF0000u) << "the farther quad is hidden";

    ASSERT_EQ(dev->CreateTexture(W, H, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, second), D3D_OK);
    second->GetSurfaceLevel(0, secondSurface);
    ASSERT_EQ(dev->SetRenderTarget(0, secondSurface), D3D_OK);
    // Only the colour is cleared: the 0.3 left by the first target's red quad must still be there
    // for the next check.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    Rect(0, 0, W, H, 0xFF00FF00, 0.5f);
    EXPECT_EQ(centre(second), 0u) << "the first target's depth stands in the second";
    // Nearer than 0.3, so it is drawn, which shows that the quad before was hidden by depth and
    // not lost for another reason.
    Rect(0, 0, W, H, 0xFF00FF00, 0.2f);
    EXPECT_EQ(centre(second), 0x00FF00u);
    ASSERT_EQ(dev->SetRenderTarget(0, back), D3D_OK);
}

TEST_F(GLDevice, DXT1TextureShowsItsColours)
{
    // Two blocks side by side: red/blue with the two mixes, then a 3-colour
    // block (c0 <= c1) with the half mix.
    std::shared_ptr<ITexture> t;
    ASSERT_EQ(dev->CreateTexture(8, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, t), D3D_OK);
    TLockedRect lr;
    ASSERT_EQ(t->LockRect(0, lr, nullptr, 0), D3D_OK);
    // For compressed formats the pitch is that of a row of blocks: two blocks of 8 bytes.
    EXPECT_EQ(lr.Pitch, 16);
    // Columns 0..3 take palette entries 0..3 in every row: 0b11100100 per row.
    const uint8_t blocks[16] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4,
                                0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};
    std::memcpy(lr.Bits, blocks, 16);
    t->UnlockRect(0);
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->SetTexture(0, t);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Eight by four pixels for eight by four texels, so each column on screen shows one palette
    // entry.
    Rect(-0.5f, -0.5f, 7.5f, 3.5f, 0xFFFFFFFF);
    // The first block's mixes are two thirds of one end colour and one third of the other, 170 and
    // 85. The second has one even mix and then black as its last entry.
    const int expect[8][3] = {{255, 0, 0}, {0, 0, 255}, {170, 0, 85}, {85, 0, 170},
                              {0, 0, 255}, {255, 0, 0}, {128, 0, 128}, {0, 0, 0}};
    for (int x = 0; x < 8; ++x) {
        SCOPED_TRACE(x);
        ExpectNear(Pixel(x, 2), expect[x][0], expect[x][1], expect[x][2], 2);
    }
}

TEST_F(GLDevice, IndexedDrawWithBaseVertex)
{
    Unlit();
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    std::shared_ptr<IVertexBuffer> vb;
    std::shared_ptr<IIndexBuffer> ib;
    ASSERT_EQ(dev->CreateVertexBuffer(8 * sizeof(TVertexRHW), D3DUSAGE_WRITEONLY, FVF_RHW, D3DPOOL_MANAGED, vb), D3D_OK);
    ASSERT_EQ(dev->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, ib), D3D_OK);
    void* p;
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    auto* v = static_cast<TVertexRHW*>(p);
    // Quad 0 on the left in red, quad 1 on the right in green.
    for (int q = 0; q < 2; ++q) {
        const float l = q ? 32.0f : 0.0f;
        const uint32_t c = q ? 0xFF00FF00 : 0xFFFF0000;
        // Left and right corners of the top edge, then of the bottom edge: the order a strip
        // needs, so one buffer serves the indexed list and the plain strip.
        v[q * 4 + 0] = {l, 0, 0.5f, 1, c, 0, 0};
        v[q * 4 + 1] = {l + 32, 0, 0.5f, 1, c, 0, 0};
        v[q * 4 + 2] = {l, 64, 0.5f, 1, c, 0, 0};
        v[q * 4 + 3] = {l + 32, 64, 0.5f, 1, c, 0, 0};
    }
    vb->Unlock();
    ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(p, idx, sizeof idx);
    ib->Unlock();
    dev->SetFVF(FVF_RHW);
    dev->SetStreamSource(0, vb, 0, sizeof(TVertexRHW));
    dev->SetIndices(ib);
    // The base of 4 is added to each index, so 0..3 fetch vertices 4..7, the right-hand quad.
    // Ignoring the base would paint the left one red.
    ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(10, 10).r, 0);
    EXPECT_EQ(Pixel(50, 10).g, 255);
    // Without indices the draw starts at vertex 0 and fills the left half, which shows that the
    // buffer's first quad was there all along.
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(10, 10).r, 255);
    // Ranges beyond the buffers are refused, not drawn.
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 6, 0, 4, 0, 2), dxerr::D3DERR_INVALIDCALL);
    // Six indices from the third on would end at 9 in a buffer of 6. The draw before it asks for
    // vertices up to 6 + 3 = 9, and the next for vertices 6..9, where there are 8.
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2), dxerr::D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 6, 2), dxerr::D3DERR_INVALIDCALL);
}

TEST_F(GLDevice, PointSpriteCoordinatesRunDownTheSprite)
{
    // Upper texel row red, lower row blue.
    auto tex = Texture(1, 2, {0xFFFF0000, 0xFF0000FF});
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->SetTexture(0, tex);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetRenderState(D3DRS_POINTSPRITEENABLE, 1);
    dev->SetRenderState(D3DRS_POINTSIZE, FloatBits(16.0f));
    const TVertexRHW point = {32, 32, 0.5f, 1, 0xFFFFFFFF, 0, 0};
    dev->SetFVF(FVF_RHW);
    // One vertex becomes a square of 16 pixels around (32, 32), rows 24 to 40. Row 27 is in its
    // upper half and 37 in the lower; row 45 is past its end.
    dev->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof point);
    ExpectNear(Pixel(32, 27), 255, 0, 0);
    ExpectNear(Pixel(32, 37), 0, 0, 255);
    EXPECT_EQ(Pixel(32, 45).b, 0);
}

TEST_F(GLDevice, ClipPlaneZeroKeepsThePositiveSide)
{
    Unlit();
    OrthoCamera();
    const float plane[4] = {1, 0, 0, 0};  // keeps x >= 0: the right half
    // With identity world and view, the plane's coordinates are those of the vertices. x = 0 falls
    // on column 32, between the two pixels checked.
    dev->SetClipPlane(0, plane);
    dev->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
    const TVertexC v[4] = {{-1, 1, 5, 0xFFFFFFFF}, {1, 1, 5, 0xFFFFFFFF}, {-1, -1, 5, 0xFFFFFFFF}, {1, -1, 5, 0xFFFFFFFF}};
    dev->SetFVF(FVF_C);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TVertexC));
    EXPECT_EQ(Pixel(10, 32).r, 0);
    EXPECT_EQ(Pixel(50, 32).r, 255);
}

TEST_F(GLDevice, AssembledPixelShadersDraw)
{
    auto tex = Texture(1, 1, {0xFF80FF40});
    // One small program in three shader versions, which differ in how a texture is read and where
    // the result goes.
    const char* sources[] = {"ps.1.1\ntex t0\nmul r0, t0, v0\n",
                             "ps_2_0\ndcl t0.xy\ndcl v0\ndcl_2d s0\ntexld r0, t0, s0\nmul oC0, r0, v0\n",
                             "ps.1.4\ndef c0, 0.5, 0.5, 0.5, 1\ntexld r0, t0\nmul r0, r0, c0\n"};
    // The first two multiply the texture by the vertex colour: 0x80 * 0x80 / 255 is 0x40, and blue
    // times 0 is 0. The third halves the texture through a constant and ignores the vertex colour.
    const int expect[3][3] = {{0x40, 0xFF, 0}, {0x40, 0xFF, 0}, {0x40, 0x80, 0x20}};
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->SetTexture(0, tex);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(sources[i]);
        TPixelShaderCode code;
        std::string errors;
        ASSERT_TRUE(gfxx::AssemblePixelShader(sources[i], code, errors)) << errors;
        std::shared_ptr<IPixelShader> ps;
        ASSERT_EQ(dev->CreatePixelShader(code, ps), D3D_OK);
        // The shader takes the place of the texture stages, so no stage operation is set in this
        // test.
        dev->SetPixelShader(ps);
        Rect(0, 0, 64, 64, 0xFF80FF00);
        ExpectNear(Pixel(32, 32), expect[i][0], expect[i][1], expect[i][2]);
    }
    dev->SetPixelShader(nullptr);
}

TEST_F(GLDevice, SpecularWithALocalViewer)
{
    OrthoCamera();
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    TMaterial m;
    // The other light and material colours are not set, so what shows on the quad comes from the
    // highlight alone.
    m.Specular = {1, 1, 1, 1};
    m.Power = 10;
    dev->SetMaterial(m);
    TLight l;
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Specular = {1, 1, 1, 1};
    l.Direction = {0, 0, 1};
    dev->SetLight(0, l);
    dev->LightEnable(0, true);
    const TVertexN quad[4] = {{-1, 1, 5, 0, 0, -1}, {1, 1, 5, 0, 0, -1}, {-1, -1, 5, 0, 0, -1}, {1, -1, 5, 0, 0, -1}};
    dev->SetFVF(FVF_N);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TVertexN));
    EXPECT_EQ(Pixel(32, 32).r, 0);  // specular is off by default
    dev->SetRenderState(D3DRS_SPECULARENABLE, 1);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TVertexN));
    // Every corner sees the viewer along -(1, 1, 5): H = normalise(L + V).
    const float k = 1 / std::sqrt(27.0f);
    const float h[3] = {-k, -k, -1 - 5 * k};
    // The normal is (0, 0, -1), so its product with H is -h.z over the length of H, about 0.9905;
    // to the power 10 that leaves about 232 of 255.
    const float nh = -h[2] / std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    const int v = int(std::lround(std::pow(nh, 10.0f) * 255));
    // The highlight too is worked out at the corners. The centre looks straight along the normal
    // and would come out at 255 if it were lit by itself.
    ExpectNear(Pixel(32, 32), v, v, v, 2);
}

TEST_F(GLDevice, PixelShaderInstructions)
{
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    // Set from outside the shaders and read only by the last row; the other rows define their
    // constants in their own text.
    const float c3[4] = {0.25f, 0.5f, 1, 1};
    dev->SetPixelShaderConstantF(3, c3, 1);
    struct Row {
        const char* text;
        int r, g, b;
    };
    // The results are cut to 0..1. _bx2 means 2 * (x - 0.5): 0.75 gives 0.5, or 128, and 0.25
    // gives -0.5, shown as 0. lrp takes a quarter of red and three quarters of blue. cnd picks its
    // first colour because 0.6 is above 0.5, cmp where the source is at least 0. dp3 is 0.5 * 1 +
    // 0.5 * 0.5 = 0.75 in each channel.
    const Row rows[] = {
        {"ps.1.1\ndef c0, 0.25, 0.5, 0.75, 1\nmov r0, 1-c0\n", 191, 128, 64},
        {"ps.1.1\ndef c0, 0.75, 0.5, 0.25, 1\nmov r0, c0_bx2\n", 128, 0, 0},
        {"ps.1.1\ndef c0, 1, 0, 0, 1\ndef c1, 0, 0, 1, 1\ndef c2, 0.25, 0.25, 0.25, 0.25\nlrp r0, c2, c0, c1\n", 64, 0, 191},
        // A co-issued pair reads its sources before either writes.
        {"ps.1.1\ndef c0, 1, 0, 0, 0\ndef c1, 0, 1, 0, 1\nmov r1, c0\nmul r1.rgb, c1, c1\n+mov r1.a, r1.r\nmov r0, r1.a\n", 255, 255, 255},
        {"ps.1.1\ndef c0, 1, 0, 0, 1\ndef c1, 0, 0, 1, 1\ndef c2, 0, 0, 0, 0.6\nmov r0, c2\ncnd r0, r0.a, c0, c1\n", 255, 0, 0},
        {"ps.1.4\ndef c0, -1, 1, -1, 1\ndef c1, 1, 1, 1, 1\ndef c2, 0, 0, 0, 0\ncmp r0, c0, c1, c2\n", 0, 255, 0},
        {"ps_2_0\ndef c0, 4, 0.25, 0, 1\nrcp r0.x, c0.x\nrsq r0.y, c0.x\nmov r0.zw, c0\nmov oC0, r0\n", 64, 128, 0},
        {"ps_2_0\ndef c0, 0.25, 0.5, 0.75, 1\nmov oC0, c0.zyxw\n", 191, 128, 64},
        {"ps.1.1\ndef c0, 0.25, 0.3, 0.6, 1\nmov_x2 r0, c0\n", 128, 153, 255},
        {"ps_2_0\ndef c0, 2, -1, 0.5, 1\nmov_sat oC0, c0\n", 255, 0, 128},
        {"ps.1.1\ndef c0, 0.5, 0.5, 0, 0\ndef c1, 1, 0.5, 1, 0\ndp3 r0, c0, c1\n", 191, 191, 191},
        {"ps.1.1\nmov r0, c3\n", 64, 128, 255},  // from SetPixelShaderConstantF
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        TPixelShaderCode code;
        std::string errors;
        ASSERT_TRUE(gfxx::AssemblePixelShader(row.text, code, errors)) << errors;
        std::shared_ptr<IPixelShader> ps;
        ASSERT_EQ(dev->CreatePixelShader(code, ps), D3D_OK);
        dev->SetPixelShader(ps);
        Rect(0, 0, 64, 64, 0xFFFFFFFF);
        ExpectNear(Pixel(32, 32), row.r, row.g, row.b);
    }
    // texkill drops the pixels whose coordinates go below 0: the left half.
    TPixelShaderCode code;
    std::string errors;
    ASSERT_TRUE(gfxx::AssemblePixelShader("ps.1.1\ntexkill t0\nmov r0, v0\n", code, errors)) << errors;
    std::shared_ptr<IPixelShader> ps;
    ASSERT_EQ(dev->CreatePixelShader(code, ps), D3D_OK);
    dev->SetPixelShader(ps);
    // Black again, so the killed pixels show the background and not the rectangle of the last row.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    // u runs from -1 to 1 over 64 pixels and crosses 0 at the middle: about -0.7 at column 10,
    // which is dropped, and about 0.6 at column 50, which is drawn.
    Rect(0, 0, 64, 64, 0xFF00FF00, 0.5f, -1, 0, 1, 1);
    EXPECT_EQ(Pixel(10, 32).g, 0);
    EXPECT_EQ(Pixel(50, 32).g, 255);
    dev->SetPixelShader(nullptr);
}

// A vertex shader over a declaration: a full-screen quad from stream 0
// (positions) and stream 1 (colours), each row's instructions making the
// colour it passes on in oD0.
TEST_F(GLDevice, VertexShaderInstructions)
{
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // Already in clip space, in strip order: bottom left, top left, bottom right, top right.
    const float corners[4][3] = {{-1, -1, 0.5f}, {-1, 1, 0.5f}, {1, -1, 0.5f}, {1, 1, 0.5f}};
    const uint32_t colours[4] = {0xFF4080C0, 0xFF4080C0, 0xFF4080C0, 0xFF4080C0};
    // Makes a vertex buffer without an FVF, holding a copy of the bytes. Only the declaration and
    // the stream's stride say what they mean.
    auto buffer = [&](const void* data, uint32_t bytes) {
        std::shared_ptr<IVertexBuffer> vb;
        EXPECT_EQ(dev->CreateVertexBuffer(bytes, 0, 0, D3DPOOL_MANAGED, vb), D3D_OK);
        void* p = nullptr;
        EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
        std::memcpy(p, data, bytes);
        vb->Unlock();
        return vb;
    };
    std::shared_ptr<IVertexBuffer> positions = buffer(corners, sizeof corners), tints = buffer(colours, sizeof colours);
    std::shared_ptr<IVertexDeclaration> decl;
    // Each element names its stream, the offset in it, the type, the method, the usage and the
    // usage index. dcl_position and dcl_color in the shaders find their input by the usage.
    ASSERT_EQ(dev->CreateVertexDeclaration({{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                            {1, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0}},
                                           decl),
              D3D_OK);
    ASSERT_EQ(decl->GetElements().size(), 3u) << "the end marker is added";
    // An FVF is set first so that there is something for the declaration to replace.
    dev->SetFVF(FVF_RHW);
    ASSERT_EQ(dev->SetVertexDeclaration(decl), D3D_OK);
    // Starts at 1, so the 0 checked below must have been written by the call.
    uint32_t fvf = 1;
    dev->GetFVF(fvf);
    EXPECT_EQ(fvf, 0u) << "the declaration takes the FVF's place";
    dev->SetStreamSource(0, positions, 0, 12);
    dev->SetStreamSource(1, tints, 0, 4);
    const float c10[4] = {0.25f, 0.5f, 1, 1};
    // Green, in constant 20: the relative-addressing rows can reach it only when the address
    // register holds 10.
    const float c20[4] = {0, 1, 0, 1};
    dev->SetVertexShaderConstantF(10, c10, 1);
    dev->SetVertexShaderConstantF(20, c20, 1);
    // Shared by the vs_1_1 rows. The position goes out as it came in, so no transform state plays
    // a part and only oD0 differs from row to row.
    const std::string head = "vs_1_1\ndcl_position v0\ndcl_color v1\nmov oPos, v0\n";
    struct Row {
        std::string text;
        int r, g, b;
    };
    // The tint 0x4080C0 is 64, 128, 192. In the slt and sge row, 0.2, 0.8, 0.5 against 0.5 give
    // (1, 0, 0) and (0, 1, 1); the second halved plus the first is 1, 0.5, 0.5. A mov to a0 in
    // vs_1_1 rounds down, 10.7 to 10, and mova in vs_2_0 rounds to the nearest, 9.6 to 10, so both
    // reach constant 20.
    const Row rows[] = {
        {head + "mov oD0, v1\n", 64, 128, 192},
        {head + "mov oD0, c10\n", 64, 128, 255},  // from SetVertexShaderConstantF
        {head + "def c0, 0.25, 0.5, 0.75, 1\nmov oD0, c0.zyxw\n", 191, 128, 64},
        {head + "def c0, 1, 0.5, 0.25, 0\nmul oD0, v1, c0\n", 64, 64, 48},
        {head + "def c0, 4, 0, 0, 0\nrcp r0.x, c0.x\nrsq r0.y, c0.x\nmov r0.zw, c0.y\nmov oD0, r0\n", 64, 128, 0},
        {head + "def c0, 0.5, 0.5, 0, 0\ndef c1, 1, 0.5, 1, 0\ndp3 oD0, c0, c1\n", 191, 191, 191},
        {head + "def c0, 0.2, 0.8, 0.5, 0\ndef c1, 0.5, 0.5, 0.5, 0\nslt r0, c0, c1\nsge r1, c0, c1\nmad oD0, r1, c1, r0\n",
         255, 128, 128},
        // lit: (1, N.L, (N.H)^power, 1) with N.L > 0.
        {head + "def c0, 0.5, 0.5, 0, 2\nlit r0, c0\nmov oD0, r0.yzxw\n", 128, 64, 255},
        {head + "def c0, 0, 0.5, 0.25, 0\ndef c1, 0, 0.5, 0, 1\ndst oD0, c0, c1\n", 255, 64, 64},
        {head + "def c0, 2, -1, 0.5, 0\nmin r0, c0, c0.z\nmax oD0, r0, c0.w\n", 128, 0, 128},
        {head + "def c0, 1.25, 2.5, -0.25, 0\nfrc oD0, c0\n", 64, 128, 191},
        {head + "def c0, -2, 0, 0, 0\nexp r0.x, c0.x\nlog r0.y, c0.z\nmov r0.z, c0.y\nmax oD0, r0, c0.y\n", 64, 0, 0},
        // A matrix product, its rows c4 .. c6: swaps red and blue.
        {head + "def c4, 0, 0, 1, 0\ndef c5, 0, 1, 0, 0\ndef c6, 1, 0, 0, 0\nm3x3 r0.xyz, v1, c4\nmov r0.w, v1.w\nmov oD0, r0\n",
         192, 128, 64},
        // Relative addressing reads the constants set: c[a0.x + 10] with a0.x = 10.
        {head + "def c0, 10.7, 0, 0, 0\nmov a0.x, c0.x\nmov oD0, c[a0.x + 10]\n", 0, 255, 0},
        {"vs_2_0\ndcl_position v0\ndcl_color v1\nmov oPos, v0\ndef c0, 9.6, 0, 0, 0\nmova a0.x, c0.x\nmov oD0, c[a0.x + 10]\n",
         0, 255, 0},
        {"vs_2_0\ndcl_position v0\ndcl_color v1\nmov oPos, v0\ndef c0, -0.25, 0.5, -1, 0\nabs oD0, c0\n", 64, 128, 255},
        {"vs_3_0\ndcl_position v0\ndcl_color v1\ndcl_position o0\ndcl_color o1\nmov o0, v0\ndef c0, 2, 0.5, -1, 0\n"
         "mov_sat o1, c0\n",
         255, 128, 0},
    };
    std::shared_ptr<IVertexShader> vs;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        TVertexShaderCode code;
        std::string errors;
        ASSERT_TRUE(gfxx::AssembleVertexShader(row.text, code, errors)) << errors;
        ASSERT_EQ(dev->CreateVertexShader(code, vs), D3D_OK);
        ASSERT_EQ(dev->SetVertexShader(vs), D3D_OK);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
        ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        ExpectNear(Pixel(32, 32), row.r, row.g, row.b);
        // A corner pixel as well, since the colour has to be the same at all four vertices and the
        // quad has to reach the edge.
        ExpectNear(Pixel(1, 1), row.r, row.g, row.b);
    }
    // Clip-space y runs up: the top half of the screen is the top rows.
    const float top[4][3] = {{-1, 0, 0.5f}, {-1, 1, 0.5f}, {1, 0, 0.5f}, {1, 1, 0.5f}};
    std::shared_ptr<IVertexBuffer> upper = buffer(top, sizeof top);
    // The last row's shader stays bound and gives full red, which the checks of the red channel
    // below rely on; a row added after it has to do the same.
    dev->SetStreamSource(0, upper, 0, 12);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(32, 8).r, 255);
    EXPECT_EQ(Pixel(32, 56).r, 0);
    // And in a texture target, whose rows are flipped on the way in.
    std::shared_ptr<ITexture> target;
    std::shared_ptr<ISurface> surface, back;
    // The quad, shader and streams stay as they are and only the target changes, so a difference
    // in the rows can come only from the target's orientation.
    ASSERT_NO_FATAL_FAILURE(DrawIntoTexture(target, surface, back));
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    TLockedRect lr;
    ASSERT_EQ(target->LockRect(0, lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Red of the pixel in column 32 of a row (B, G, R, A bytes).
    const auto red = [&](uint32_t y) { return static_cast<const uint8_t*>(lr.Bits)[y * uint32_t(lr.Pitch) + 32 * 4 + 2]; };
    // The texture must read top row first like the back buffer: the filled half is in the low row
    // numbers.
    EXPECT_EQ(red(8), 255);
    EXPECT_EQ(red(56), 0);
    target->UnlockRect(0);
    ASSERT_EQ(dev->SetRenderTarget(0, back), D3D_OK);
    dev->SetStreamSource(0, positions, 0, 12);
    // Past the end of a stream, or without the declaration, nothing is drawn.
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), dxerr::D3DERR_INVALIDCALL);
    // The declaration still asks for a colour from stream 1, so a draw without that stream is
    // refused.
    dev->SetStreamSource(1, nullptr, 0, 0);
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), dxerr::D3DERR_INVALIDCALL);
    dev->SetStreamSource(1, tints, 0, 4);
    // Sets the FVF with the vertex shader still bound: the shader then has no declaration to take
    // its inputs from, and the draw is refused.
    dev->SetFVF(FVF_RHW);
    std::shared_ptr<IVertexDeclaration> none;
    dev->GetVertexDeclaration(none);
    EXPECT_FALSE(none) << "an FVF takes the declaration's place";
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), dxerr::D3DERR_INVALIDCALL);
    // Back on the fixed path, a pre-transformed rectangle draws as before.
    dev->SetVertexShader(nullptr);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    // Shows that the fixed path does not need the shader's declaration or constants, and that the
    // refused draws left the device usable.
    Rect(0, 0, 64, 64, 0xFF00FF00);
    EXPECT_EQ(Pixel(32, 32).g, 255);
}

// Every branch of the generated programs must compile: each state that
// changes the program is drawn once in each of its values (compiling is slow
// on a software rasteriser, so this is a walk, not every combination).
TEST_F(GLDevice, EveryProgramVariantCompiles)
{
    OrthoCamera();
    // Every optional part of the FVF below in its fixed order: position, normal, point size,
    // diffuse, specular, two coordinates and then three, 56 bytes in all.
    struct TV {
        float x, y, z, nx, ny, nz, size;
        uint32_t diffuse, specular;
        float u, v, s, t, q;
    };
    // TEX2 gives two coordinate sets, and TEXCOORDSIZE3(1) makes the second three floats wide
    // instead of two.
    const uint32_t fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2 |
                         D3DFVF_TEXCOORDSIZE3(1);
    const TV tri[3] = {{-1, 1, 5, 0, 0, -1, 4, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0},
                       {1, 1, 5, 0, 0, -1, 4, 0xFFFFFFFF, 0, 1, 0, 0, 0, 0},
                       {-1, -1, 5, 0, 0, -1, 4, 0xFFFFFFFF, 0, 0, 1, 0, 0, 0}};
    dev->SetFVF(fvf);
    TLight point, dir;
    point.Type = D3DLIGHT_POINT;
    point.Range = 10;
    point.Attenuation0 = 1;
    dir.Type = D3DLIGHT_DIRECTIONAL;
    dir.Direction = {0, 0, 1};
    dev->SetLight(0, point);
    // Slots 0 and 5, with a gap between them, so a program must not take the enabled lights to be
    // the first ones.
    dev->SetLight(5, dir);
    dev->LightEnable(0, true);
    dev->LightEnable(5, true);
    int draws = 0;
    // Checks that the draw succeeds, not what it shows. The count guards the walk against rows
    // that are lost or added unnoticed.
    auto draw = [&] {
        ++draws;
        EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(TV)), D3D_OK);
    };
    struct Row {
        uint32_t state, value;
    };
    // The states pile up, each draw keeping those before it. Lighting goes off last because the
    // material sources, specular and normal states matter only to lit programs.
    const Row walk[] = {
        {D3DRS_SPECULARENABLE, 1}, {D3DRS_LOCALVIEWER, 0}, {D3DRS_NORMALIZENORMALS, 1},
        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR2}, {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR1},
        {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1}, {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR2},
        {D3DRS_COLORVERTEX, 0}, {D3DRS_FOGENABLE, 1}, {D3DRS_FOGVERTEXMODE, D3DFOG_EXP},
        {D3DRS_FOGVERTEXMODE, D3DFOG_EXP2}, {D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR}, {D3DRS_RANGEFOGENABLE, 1},
        {D3DRS_POINTSCALEENABLE, 1}, {D3DRS_POINTSPRITEENABLE, 1}, {D3DRS_CLIPPLANEENABLE, 1},
        {D3DRS_LIGHTING, 0},
    };
    draw();
    for (const Row& r : walk) {
        SCOPED_TRACE(testing::Message() << "state " << r.state << " = " << r.value);
        dev->SetRenderState(r.state, r.value);
        draw();
    }
    struct Stage {
        uint32_t stage, colorOp, arg1, arg2, alphaOp, coords;
    };
    // These pile up too, now without lighting. The coords value picks a coordinate set for the
    // stage, and the vertex has sets 0 and 1 only.
    const Stage stages[] = {
        {0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_MODULATE, 1},
        {0, D3DTOP_MODULATE2X, D3DTA_SPECULAR, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTOP_ADD, 2},  // set 2 missing
        {1, D3DTOP_MODULATE4X, D3DTA_CURRENT, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE, D3DTOP_SELECTARG2, 0},
        {1, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, 1},
        {2, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE4X, 0},
    };
    for (const Stage& st : stages) {
        SCOPED_TRACE(testing::Message() << "stage " << st.stage << " op " << st.colorOp);
        dev->SetTextureStageState(st.stage, D3DTSS_COLOROP, st.colorOp);
        dev->SetTextureStageState(st.stage, D3DTSS_COLORARG1, st.arg1);
        dev->SetTextureStageState(st.stage, D3DTSS_COLORARG2, st.arg2);
        dev->SetTextureStageState(st.stage, D3DTSS_ALPHAOP, st.alphaOp);
        // Alpha takes the two arguments the other way round, so colour and alpha read different
        // sources in one stage.
        dev->SetTextureStageState(st.stage, D3DTSS_ALPHAARG1, st.arg2);
        dev->SetTextureStageState(st.stage, D3DTSS_ALPHAARG2, st.arg1);
        dev->SetTextureStageState(st.stage, D3DTSS_TEXCOORDINDEX, st.coords);
        draw();
    }
    // One draw before the walk, 17 in it and 5 for the stages.
    EXPECT_EQ(draws, 23);
}

TEST_F(GLDevice, TextureFormatsInMemoryOrder)
{
    struct Row {
        const char* name;
        uint32_t format;
        std::vector<uint8_t> texel;  // one texel as it lies in memory (a 4 x 4 block for DXT)
        int r, g, b, a;
    };
    std::vector<uint8_t> dxt3(16, 0), dxt5(16, 0);
    for (int i = 0; i < 8; ++i) dxt3[i] = 0x99;  // every alpha 0x99
    dxt3[8] = 0x00; dxt3[9] = 0xF8; dxt3[10] = 0x00; dxt3[11] = 0xF8;  // red
    dxt5[0] = 0x66; dxt5[1] = 0x66;  // every alpha 0x66
    dxt5[8] = 0xE0; dxt5[9] = 0x07; dxt5[10] = 0xE0; dxt5[11] = 0x07;  // green
    // Multi-byte texels lie low byte first, so A8R8G8B8 is B, G, R, A. Short channels are widened
    // to the full range: the 4-bit alpha 8 becomes 0x88. Formats without alpha must read as
    // opaque, and A8, without colour, as black.
    const Row rows[] = {
        {"A8R8G8B8", D3DFMT_A8R8G8B8, {0x30, 0x20, 0x10, 0x80}, 0x10, 0x20, 0x30, 0x80},
        {"X8R8G8B8", D3DFMT_X8R8G8B8, {0x30, 0x20, 0x10, 0x00}, 0x10, 0x20, 0x30, 0xFF},
        {"R8G8B8", D3DFMT_R8G8B8, {0x30, 0x20, 0x10}, 0x10, 0x20, 0x30, 0xFF},
        {"R5G6B5", D3DFMT_R5G6B5, {0x1F, 0xF8}, 0xFF, 0, 0xFF, 0xFF},
        {"X1R5G5B5", D3DFMT_X1R5G5B5, {0x00, 0x7C}, 0xFF, 0, 0, 0xFF},
        {"A1R5G5B5", D3DFMT_A1R5G5B5, {0xE0, 0x03}, 0, 0xFF, 0, 0},
        {"A4R4G4B4", D3DFMT_A4R4G4B4, {0x0F, 0x8F}, 0xFF, 0, 0xFF, 0x88},
        {"A8", D3DFMT_A8, {0x40}, 0, 0, 0, 0x40},
        {"L8", D3DFMT_L8, {0x40}, 0x40, 0x40, 0x40, 0xFF},
        {"A8L8", D3DFMT_A8L8, {0x40, 0x80}, 0x40, 0x40, 0x40, 0x80},
        {"DXT3", D3DFMT_DXT3, dxt3, 0xFF, 0, 0, 0x99},
        {"DXT5", D3DFMT_DXT5, dxt5, 0, 0xFF, 0, 0x66},
    };
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    // ONE and ZERO make the blend a plain copy, so the texture's own alpha cannot weaken the
    // colour being checked.
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A texel of 16 bytes is a whole DXT block and needs a 4 x 4 texture; the other formats
        // use a single texel.
        const uint32_t size = row.texel.size() == 16 ? 4 : 1;
        std::shared_ptr<ITexture> t;
        ASSERT_EQ(dev->CreateTexture(size, size, 1, 0, row.format, D3DPOOL_MANAGED, t), D3D_OK);
        TLockedRect lr;
        ASSERT_EQ(t->LockRect(0, lr, nullptr, 0), D3D_OK);
        std::memcpy(lr.Bits, row.texel.data(), row.texel.size());
        t->UnlockRect(0);
        dev->SetTexture(0, t);
        // Colour from the texture; its alpha shown as the red of a second pass.
        Rect(0, 0, 32, 64, 0xFFFFFFFF);
        ExpectNear(Pixel(8, 8), row.r, row.g, row.b, 2);
        // The back buffer keeps no alpha, so the texture's alpha is spread over the colour
        // channels and read as red.
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
        Rect(0, 0, 32, 64, 0xFFFFFFFF);
        EXPECT_NEAR(Pixel(8, 8).r, row.a, 2) << "alpha";
        // Put back for the next row, whose first pass shows colour.
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    }
}

TEST_F(GLDevice, SamplerAddressModesAndFilters)
{
    auto tex = Texture(2, 1, {0xFFFF0000, 0xFF0000FF});  // red, blue
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->SetTexture(0, tex);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // u from 0 to 2 over the width: four texels across.
    Rect(-0.5f, -0.5f, 63.5f, 63.5f, 0xFFFFFFFF, 0.5f, 0, 0, 2, 1);
    // Column 40 has u of about 1.27. Wrapping keeps the fraction 0.27, in the red half; column 56,
    // at about 1.77, comes out blue.
    EXPECT_EQ(Pixel(40, 5).r, 255);  // wrapped: red again (the default)
    EXPECT_EQ(Pixel(56, 5).b, 255);
    dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    Rect(-0.5f, -0.5f, 63.5f, 63.5f, 0xFFFFFFFF, 0.5f, 0, 0, 2, 1);
    EXPECT_EQ(Pixel(40, 5).b, 255);  // clamped: the last texel
    dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    Rect(-0.5f, -0.5f, 63.5f, 63.5f, 0xFFFFFFFF, 0.5f, 0, 0, 2, 1);
    // Past 1 a mirrored u runs backwards: 1.27 reads at 0.73, blue, and 1.77 at 0.23, red, the
    // reverse of wrapping.
    EXPECT_EQ(Pixel(40, 5).b, 255);  // mirrored: blue, red
    EXPECT_EQ(Pixel(56, 5).r, 255);
    // Linear filtering between the two texels at u = 0.5.
    dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    Rect(0, 0, 64, 64, 0xFFFFFFFF, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
    // The corners share u = 0.5, halfway between the texel centres at 0.25 and 0.75, so every
    // pixel is an even mix of red and blue.
    ExpectNear(Pixel(20, 20), 128, 0, 128, 2);
}

TEST_F(GLDevice, MipLevelsAndLodBias)
{
    // 4 x 4 red with a 2 x 2 green and a 1 x 1 blue level.
    std::shared_ptr<ITexture> t;
    ASSERT_EQ(dev->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, t), D3D_OK);
    // Asking for 0 levels makes the whole chain, 4 x 4, 2 x 2 and 1 x 1.
    ASSERT_EQ(t->GetLevelCount(), 3u);
    const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (uint32_t level = 0; level < 3; ++level) {
        TLockedRect lr;
        ASSERT_EQ(t->LockRect(level, lr, nullptr, 0), D3D_OK);
        // Each level has half the side of the one before: 4, 2, 1.
        const uint32_t n = 4 >> level;
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x)
                std::memcpy(static_cast<uint8_t*>(lr.Bits) + y * lr.Pitch + x * 4, &colours[level], 4);
        t->UnlockRect(level);
    }
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->SetTexture(0, t);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Levels below the first are used only with a mip filter; POINT takes a single level, so the
    // colour names the level exactly.
    dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    Rect(0, 0, 4, 4, 0xFFFFFFFF);  // one texel a pixel: level 0
    EXPECT_EQ(Pixel(1, 1).r, 255);
    Rect(0, 0, 1, 1, 0xFFFFFFFF);  // four texels a pixel: level 2
    EXPECT_EQ(Pixel(0, 0).b, 255);
    // Passed as float bits. The 4 x 4 quad alone would use level 0, and the bias of 1 moves it to
    // level 1.
    dev->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, FloatBits(1.0f));
    Rect(0, 0, 4, 4, 0xFFFFFFFF);  // biased one level down: green
    EXPECT_EQ(Pixel(1, 1).g, 255);
    dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    Rect(0, 0, 1, 1, 0xFFFFFFFF);  // no mip-mapping: level 0 only
    EXPECT_EQ(Pixel(0, 0).r, 255);
}

TEST_F(GLDevice, RasterStates)
{
    Unlit();
    // Wireframe leaves the inside of a quad empty.
    dev->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    Rect(8, 8, 56, 56, 0xFFFFFFFF);
    // The quad's diagonal is drawn as well, along x + y = 64. (20, 40) lies off it and away from
    // the outer edges.
    EXPECT_EQ(Pixel(20, 40).r, 0);
    dev->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    // The colour write mask.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0x2);  // green only
    Rect(0, 0, 64, 64, 0xFFFFFFFF);
    ExpectNear(Pixel(32, 32), 0, 255, 0, 0);
    dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // Depth writes off: a second, farther quad still lands.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
    dev->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    // Both quads are nearer than the cleared depth of 1. With writes off the red one leaves no
    // depth behind, so the green one passes.
    Rect(0, 0, 64, 64, 0xFFFF0000, 0.2f);
    Rect(0, 0, 64, 64, 0xFF00FF00, 0.8f);
    EXPECT_EQ(Pixel(32, 32).g, 255);
    dev->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    Rect(0, 0, 64, 64, 0xFFFF0000, 0.2f);
    Rect(0, 0, 64, 64, 0xFF00FF00, 0.8f);
    // The same two draws with writes on: red stores 0.2 and the green quad at 0.8 fails.
    EXPECT_EQ(Pixel(32, 32).r, 255);
    // ZFUNC GREATER lets the farther one through; ZENABLE 0 lets everything.
    dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    Rect(0, 0, 64, 64, 0xFF0000FF, 0.8f);
    // 0.8 is greater than the stored 0.2, so blue passes and leaves 0.8 in the buffer.
    EXPECT_EQ(Pixel(32, 32).b, 255);
    dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    dev->SetRenderState(D3DRS_ZENABLE, 0);
    // 0.99 would fail LESSEQUAL against the stored 0.8, so the white shows that the test itself is
    // off.
    Rect(0, 0, 64, 64, 0xFFFFFFFF, 0.99f);
    EXPECT_EQ(Pixel(32, 32).r, 255);
}

TEST_F(GLDevice, ViewportDepthRange)
{
    Unlit();
    OrthoCamera();
    const TVertexC v[4] = {{-1, 1, 0.5f, 0xFFFFFFFF}, {1, 1, 0.5f, 0xFFFFFFFF}, {-1, -1, 0.5f, 0xFFFFFFFF},
                           {1, -1, 0.5f, 0xFFFFFFFF}};  // clip depth 0.05
    dev->SetFVF(FVF_C);
    struct Row {
        float minZ, maxZ;
        bool drawn;  // against a depth buffer cleared to 0.52
    };
    // The stored depth is minZ + 0.05 * (maxZ - minZ): 0.05 for the full range, 0.525 for 0.5..1
    // and 0.5 for the empty range. Only 0.525 lies behind 0.52.
    const Row rows[] = {{0, 1, true}, {0.5f, 1, false}, {0.5f, 0.5f, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.minZ << ".." << row.maxZ);
        dev->SetViewport(TViewport{0, 0, W, H, row.minZ, row.maxZ});
        // The clear value is stored as given and not squeezed into the viewport's depth range, or
        // the three rows would not share one reference depth.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.52f, 0);
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TVertexC));
        EXPECT_EQ(Pixel(32, 32).r == 255, row.drawn);
    }
}

// Makes its own device, since the fixture's back buffer has no multisampling. driver is declared
// before dev, so the device is destroyed first.
TEST(GLDeviceCreation, MultisampledBackBufferResolvesForReading)
{
    auto driver = CreateGLDriver();
    if (driver->GetAdapterCount() == 0 ||
        driver->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, true, 4, nullptr) != D3D_OK)
        GTEST_SKIP() << "no 4-sample multisampling here";
    TPresentParams p;
    p.Windowed = 1;
    p.BackBufferWidth = W;
    p.BackBufferHeight = H;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.MultiSampleType = 4;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    std::shared_ptr<IDevice> dev;
    ASSERT_EQ(driver->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, p, dev), D3D_OK);
    std::shared_ptr<ISurface> bb;
    dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, bb);
    TSurfaceDesc d;
    bb->GetDesc(d);
    // The surface still describes itself as multisampled, although locking it below gives one
    // resolved value per pixel.
    EXPECT_EQ(d.MultiSampleType, 4u);
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
    // A diagonal edge: the pixels it crosses come out between black and white.
    const TVertexRHW tri[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {64, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                               {0, 64, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    dev->SetFVF(FVF_RHW);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(TVertexRHW));
    TLockedRect lr;
    ASSERT_EQ(bb->LockRect(lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    int partial = 0;
    for (int x = 1; x < int(W); ++x) {  // pixel centres on the edge x + y = 64
        // Pixel (x, 64 - x) has its centre on the triangle's long side, so the edge passes through
        // its samples. The byte read is blue, which stands for any channel of a white triangle.
        const int v = static_cast<const uint8_t*>(lr.Bits)[(64 - x) * lr.Pitch + x * 4];
        // The margins leave out pixels that are as good as black or white. Without samples to
        // average, a pixel would be one or the other and none would count.
        if (v > 10 && v < 245) ++partial;
    }
    EXPECT_EQ(static_cast<const uint8_t*>(lr.Bits)[10 * lr.Pitch + 10 * 4], 255);
    bb->UnlockRect();
    // The loop looks at 63 pixels, so more than half of them must be in between.
    EXPECT_GT(partial, 32);
}

}  // namespace
