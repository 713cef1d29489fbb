// A model object built by the generic factory, drawn by the OpenGL device
// and read back: its script material (texture only) shows a BMP written by
// the test, upright (the builder negates v), culled as the engine culls.
// Runs headless on Mesa; skips when no context can be made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/LuaMachine.h"
#include "platform/gfx_consts.h"
#include "render/RE_CMTree.h"
#include "render/RE_Materials.h"
#include "render/RE_ROBuilders.h"
#include "render/RE_RenderObject.h"
#include "support/TestSupport.h"
#include "tests/render/DeviceKit.h"
#include "tests/render/TextureKit.h"

// Mesa's drivers keep allocations past exit, which the leak checker would
// report against this program.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace {

using namespace gfx;

class BuilderReadback : public devkit::TGLTest {
protected:
    void SetUp() override
    {
        TGLTest::SetUp();
        if (IsSkipped()) return;
        Data.Make();
        Lua.Init();
        Lua.SetErrorEcho(false);
        LuaMachine = &Lua;
    }
    void TearDown() override
    {
        LuaMachine = nullptr;
        Data.Drop();
        TGLTest::TearDown();
    }
    texkit::TDataFolder Data;
    TLuaMachine Lua;
};

TEST_F(BuilderReadback, AScriptMaterialShowsItsBmp)
{
    const uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, white = 0xFFFFFFFF;
    Data.Write("textures/ships/paint.bmp", texkit::Bmp(2, 2, {red, green, blue, white}));
    Lua.RunCommand(R"lua(
materials = {
  checker = { id = "1", texture_technique = 10, diffuse_color = "FFFFFF", specular_color = "000000",
              ambient_color = "000000", emissive_color = "000000", power = 0,
              diffuse_map = { name = "general/checker", mipbias = 0, minfilter = 1, magfilter = 1, mipfilter = 0 } },
  paint = { id = "2", texture_technique = 20, diffuse_map = { name = "ships/paint" } },
}
)lua");

    // The top-left quarter of the screen; file v runs up from the bottom edge.
    GeomObjStruct g;
    g.Name = "panel";
    g.Vertices = {{{-1, 0, 0.5f}, {0, 0, -1}, 0, 0},
                  {{-1, 1, 0.5f}, {0, 0, -1}, 0, 1},
                  {{0, 1, 0.5f}, {0, 0, -1}, 1, 1},
                  {{0, 0, 0.5f}, {0, 0, -1}, 1, 0}};
    g.VertexCount = 4;
    CMMaterialStruct m;
    m.Name = "paint";
    m.DiffuseMap = DiffuseMapStruct{"paint", ""};
    m.Indices = {0, 2, 1, 0, 3, 2};  // counter-clockwise on screen: kept under CULL_CW
    m.IndexCount = 6;
    g.Materials = std::vector<CMMaterialStruct>{m};

    TRenderObject* ro = TRenderObject::CreateByFlags(D3DPOOL_MANAGED, 0, 0x10015, 0, 0, 0, 0);
    ro->SourceFileName = "models/panel.cm";
    ro->PrimitiveType = D3DPT_TRIANGLELIST;
    ROBuilderBase* b = RE_MakeROBuilder(false, g);
    b->BuildVertexBuffer(ro, g, D3DPOOL_MANAGED, 0);
    b->SetMaterialProperties(ro, g, nullptr, 0);
    b->Free();
    ASSERT_TRUE(yorv_test::Reports().empty()) << yorv_test::Reports()[0].Message;

    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    d3dd->SetTransform(D3DTS_WORLD, identity);
    d3dd->SetTransform(D3DTS_VIEW, identity);
    d3dd->SetTransform(D3DTS_PROJECTION, identity);
    ro->Render();
    const std::vector<uint32_t> got = ReadBack();

    // Texel interiors only: which side of a texel edge a pixel centre falls
    // on is the device's business, not the builder's.
    int wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool edge = x == 0 || x == 7 || x == 8 || x == 15 || x == 16 || y == 0 || y == 7 || y == 8 ||
                              y == 15 || y == 16;
            if (edge) continue;
            uint32_t want = 0xFF000000;
            if (x < 16 && y < 16) want = (y < 8) ? (x < 8 ? red : green) : (x < 8 ? blue : white);
            const uint32_t px = got[size_t(y) * W + size_t(x)] | 0xFF000000;
            if (px != want && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << px << " want " << want;
        }
    EXPECT_EQ(wrong, 0);
    ro->Free();
    EODestroyManager().Process();
}

}  // namespace
