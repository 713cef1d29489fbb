// Render objects drawn by the OpenGL device and read back: a textured
// screen-space quad, and linear fog at known depths. Runs headless on Mesa
// (SDL_VIDEODRIVER=offscreen); skips when no context can be made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/LuaMachine.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_Fog.h"
#include "render/RE_Materials.h"
#include "render/RE_RenderObject.h"
#include "tests/render/DeviceKit.h"

// Mesa's drivers keep allocations past exit, which the leak checker would
// report against this program.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace {

using namespace gfx;

class Readback : public devkit::TGLTest {};

// Builder 4 (one screen-space strip quad), technique 20 (texture only), a
// 2 x 2 texture with point filtering over 16 x 16 pixels: every pixel is the
// texel it covers, and nothing outside the quad is touched.
TEST_F(Readback, TexturedQuadIsPixelExact)
{
    const uint32_t texels[] = {0xFFFF0000, 0xFF00FF00,   // top row: red, green
                               0xFF0000FF, 0xFFFFFFFF};  // bottom row: blue, white
    devkit::TTestTexture* texture = MakeTexture(2, 2, {texels, texels + 4});
    TRenderObject* ro = TRenderObject::CreateByFlags(D3DPOOL_MANAGED, 0x2 | 0x8, 0, RO_TLQUAD, 0, 1, 0);
    ROMaterialClass* m = ro->GetMaterial(0);
    m->SetTexturingTechnique(20);
    m->SetTwoSided();
    m->SetTexture(0, texture);
    m->GetTextureProp(0)->SetFilters(D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE);
    void* data = nullptr;
    ASSERT_EQ(ro->LockVertices(data, 0, 4, 0), D3D_OK);
    auto* v = static_cast<TVertexTL*>(data);
    // Pixel centres lie on whole coordinates: -0.5 .. 15.5 covers pixels 0 .. 15.
    const float l = -0.5f, t = -0.5f, r = 15.5f, b = 15.5f;
    const float corners[4][4] = {{l, t, 0, 0}, {r, t, 1, 0}, {l, b, 0, 1}, {r, b, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        v[i].specular = 0;
        MakeVertexTL(v[i], 0xFFFFFFFF, corners[i][0], corners[i][1], 0.5f, 1.0f, corners[i][2], corners[i][3]);
    }
    ro->UnlockVertices();
    ro->Render();
    const std::vector<uint32_t> got = ReadBack();
    int wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint32_t want = 0xFF000000;
            if (x < 16 && y < 16) want = texels[(y / 8) * 2 + x / 8];
            if ((got[size_t(y) * W + size_t(x)] | 0xFF000000) != want && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got[size_t(y) * W + size_t(x)]
                              << " want " << want;
        }
    EXPECT_EQ(wrong, 0);
    ro->Free();
}

// Four world-space quads at view depths 10, 25, 50 and 90 under linear fog
// from 0 to 100: each shows f x its blue + (1 - f) x the red fog colour with
// f = (100 - depth) / 100. The fog comes from the script table as a model's
// would.
TEST_F(Readback, LinearFogAtKnownDepths)
{
    TLuaMachine lua;
    lua.Init();
    lua.SetErrorEcho(false);
    LuaMachine = &lua;
    lua.RunCommand("function length(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n end "
                   "mesh = {sky = {LocalSkyFog = {fogMode = 'linear', fogDist = 100, fogColor = 'FFFF0000', "
                   "fogDensity = 1}}}");

    const float depths[] = {10, 25, 50, 90};
    TRenderObject* ro = TRenderObject::CreateByFlags(D3DPOOL_MANAGED, 0x2 | 0x8, 0, RO_QUADLIST, 0, 4, 0);
    ROMaterialClass* m = ro->GetMaterial(0);
    m->SetTexturingTechnique(10);
    m->SetTwoSided();
    void* data = nullptr;
    ASSERT_EQ(ro->LockVertices(data, 0, 24, 0), D3D_OK);
    auto* v = static_cast<TVertexDiffuseTex2*>(data);
    for (int q = 0; q < 4; ++q) {
        const float x0 = -1 + 0.5f * float(q), x1 = x0 + 0.5f, z = depths[q];
        const TD3DXVector3 p[6] = {{x0, -1, z}, {x0, 1, z}, {x1, -1, z}, {x1, -1, z}, {x0, 1, z}, {x1, 1, z}};
        for (int i = 0; i < 6; ++i) MakeVertexDiffuseTex2(p[i], 0xFF0000FF, v[q * 6 + i], 0, 0, 0, 0);
    }
    ro->UnlockVertices();
    ro->GetFog()->FogLoadFromLua("sky", "LocalSkyFog");

    // Identity world and view; z 0 .. 100 onto depth 0 .. 1.
    const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 1};
    d3dd->SetTransform(D3DTS_PROJECTION, projection);
    ro->Render();
    const std::vector<uint32_t> got = ReadBack();
    for (int q = 0; q < 4; ++q) {
        const float f = (100 - depths[q]) / 100;
        const devkit::TPixel px = Split(got[size_t(H / 2) * W + size_t(8 * q + 4)]);
        EXPECT_NEAR(px.r, (1 - f) * 255, 2) << "depth " << depths[q];
        EXPECT_EQ(px.g, 0) << "depth " << depths[q];
        EXPECT_NEAR(px.b, f * 255, 2) << "depth " << depths[q];
    }
    uint32_t fog = 0;
    d3dd->GetRenderState(D3DRS_FOGENABLE, fog);
    EXPECT_EQ(fog, 0u) << "switched off after the object drew";
    ro->Free();
    EODestroyManager().Process();
    LuaMachine = nullptr;
}

}  // namespace
