// A ship viewport of the preview list drawn over a finished frame on the
// OpenGL device and read back: the model shows inside the rectangle, no
// pixel outside it changes, and as a ship preview keeps the frame's colour
// (no clear) the frame's pixels stay inside where the model is not. Runs
// headless on Mesa (SDL_VIDEODRIVER=offscreen); skips without a context.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/LuaMachine.h"
#include "interface/IE_ViewPortList.h"
#include "render/RE_MultiroleBRU.h"
#include "render/RE_TEngine.h"
#include "support/TestSupport.h"
#include "tests/interface/PreviewReadbackKit.h"
#include "tests/render/DeviceKit.h"
#include "tests/render/RootTestKit.h"
#include "tests/render/TextureKit.h"
#include "tests/scene/ShipTestKit.h"

// Mesa's drivers keep allocations past exit, which the leak checker would
// report against this program.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace {

using previewkit::FrameColour;

// A diamond of half size 2 x 1 x 1 along x, each face wound both ways, in
// one group of the "checker" material: the shape the demo's ships have.
std::string DiamondShipBytes()
{
    using cmkit::F;
    using cmkit::MatrixWords;
    struct TV {
        float x, y, z;
    };
    const TV tips[2] = {{2, 0, 0}, {-2, 0, 0}};
    const TV ring[4] = {{0, 1, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, -1}};
    std::vector<cmkit::TVertex> verts;
    for (const TV& tip : tips)
        for (int i = 0; i < 4; ++i) {
            const TV& a = ring[i];
            const TV& b = ring[(i + 1) % 4];
            TV n{(tip.x + a.x + b.x) / 3, (tip.y + a.y + b.y) / 3, (tip.z + a.z + b.z) / 3};
            const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            n = {n.x / len, n.y / len, n.z / len};
            const TV* faces[2][3] = {{&tip, &a, &b}, {&tip, &b, &a}};
            for (const auto& face : faces)
                for (const TV* v : face) verts.push_back({v->x, v->y, v->z, n.x, n.y, n.z, 0.5f, 0.5f});
        }
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < verts.size(); ++i) indices.push_back(i);
    cmkit::TCMFile f;
    f.Scene("ship");
    for (const char* name : {"base", "base_lod_50"}) {
        f.ObjectBegin(name, "", MatrixWords(), {0, 0, 0, F(-2), F(-1), F(-1), F(2), F(1), F(1)});
        f.VertexList(verts);
        f.IndexList(indices);
        std::vector<uint32_t> group(45, 0);
        group[0] = f.S("checker");
        f.Chunk(0x1, group);
        f.IndexList(indices);
        f.End(0x2);
        f.End(0x8);
    }
    f.Chunk(0x8000);
    f.Chunk(0x10000);
    f.StringTable().Eof();
    return f.Bytes();
}

class PreviewShipReadback : public previewkit::TPreviewReadback<128, 96> {
protected:
    void SetUp() override
    {
        TPreviewReadback::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        RE_InstallSceneUnits();
        Data.Make();
        // A light hull: lit, no face of it reads as the viewport's black clear.
        Data.Write("textures/general/checker.bmp",
                   texkit::Bmp(2, 2, {0xFFFFFFFF, 0xFFC0C0C0, 0xFFC0C0C0, 0xFFFFFFFF}));
        Lua.Init();
        Lua.SetErrorEcho(false);
        LuaMachine = &Lua;
        Lua.RunCommand(R"lua(
function length(t) if t == nil then return 0 end return table.getn(t) end
mesh = { hc = {} }
materials = {
  checker = { id = "1", texture_technique = 10, diffuse_color = "FFFFFF", specular_color = "000000",
              ambient_color = "000000", emissive_color = "000000", power = 0,
              diffuse_map = { name = "general/checker", mipbias = 0, minfilter = 1, magfilter = 1, mipfilter = 0 } },
}
)lua");
        yorv_test::WriteText(Data.Dir + "hc_hull.cm", DiamondShipBytes());
        Table.Add("hc", "hc_hull", Data.Dir);
        GameMeshTable = &Table;
        RE_GetEnvironmentHook = &shiptest::TestEnv;
        RE_GetEnvironmentSetHook = &shiptest::TestEnvSetHook;
        shiptest::TestEnvSet() = TEnvironmentSet{};
        Lamps = std::make_unique<shiptest::TLampTemplateScope>();
        MakeRootAndList();
        Made = true;
    }
    void TearDown() override
    {
        if (Made) {
            DropRootAndList();
            Lamps.reset();
            RE_GetEnvironmentHook = nullptr;
            RE_GetEnvironmentSetHook = nullptr;
            GameMeshTable = nullptr;
            CMTreeManager().Clear();
            LuaMachine = nullptr;
            Data.Drop();
        }
        TPreviewReadback::TearDown();
    }
    std::vector<uint32_t> Draw(int32_t index) { return TPreviewReadback::Draw(index, Rect); }
    static bool Inside(int x, int y) { return x >= 16 && x < 112 && y >= 12 && y < 84; }
    struct TCount {
        int Outside = 0, Inside = 0, Lit = 0, CornersChanged = 0;
    };
    // Pixels that differ from base, outside and inside the rectangle; lit
    // ones inside (each channel above 0x80); the rectangle's corners changed.
    static TCount Count(const std::vector<uint32_t>& got, uint32_t base)
    {
        TCount n;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint32_t g = got[size_t(y) * W + size_t(x)] | 0xFF000000;
                if (Inside(x, y) && (g >> 16 & 255) > 0x80 && (g >> 8 & 255) > 0x80 && (g & 255) > 0x80) ++n.Lit;
                if (g == base) continue;
                if (!Inside(x, y) && n.Outside++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " outside: " << std::hex << g;
                if (!Inside(x, y)) continue;
                ++n.Inside;
                const bool corner = (x == 16 || x == 111) && (y == 12 || y == 83);
                n.CornersChanged += corner;
            }
        return n;
    }

    bool Made = false;
    texkit::TDataFolder Data;
    TLuaMachine Lua;
    shiptest::TMeshTable Table;
    std::unique_ptr<shiptest::TLampTemplateScope> Lamps;
    roottest::TEnvironmentScope World;
    const TViewPortRect Rect{16, 12, 112, 84};  // interface units; the screen's scale is 1
};

TEST_F(PreviewShipReadback, TheModelShowsInsideTheRectangleOnly)
{
    const int32_t index = List->SetViewPort("hc", Rect, true, TViewPortList::KindShip, 0, true);
    ASSERT_EQ(index, 0);
    ASSERT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
    const TCount n = Count(Draw(index), FrameColour);
    EXPECT_EQ(n.Outside, 0);
    EXPECT_GT(n.Inside, 200) << "the ship's model drew nothing";
    // Its lights reach the hull's front, which the near plane keeps.
    EXPECT_GT(n.Lit, 200);
    // The corners of the rectangle lie beyond the model: no clear there.
    EXPECT_EQ(n.CornersChanged, 0);
    EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
}

// Without the ship-preview bit the viewport clears its colour: the whole
// rectangle changes, the model still drawn in it, nothing outside.
TEST_F(PreviewShipReadback, WithoutTheShipBitTheRectangleIsClearedFirst)
{
    const int32_t index = List->SetViewPort("hc", Rect, true, TViewPortList::KindShip, 0, true);
    MultiroleBRUClass* unit = List->GetViewPort(index);
    ASSERT_NE(unit, nullptr);
    unit->_Clear2(BRU2_SHIPPREVIEW);
    const TCount n = Count(Draw(index), FrameColour);
    EXPECT_EQ(n.Outside, 0);
    EXPECT_EQ(n.Inside, 96 * 72) << "every pixel inside cleared or drawn";
    EXPECT_GT(n.Lit, 200) << "the model over the clear";
}

// Drawn before anything ticked (a preview made while the game is paused
// never ticks): the turning ship still shows, at its start angle.
TEST_F(PreviewShipReadback, AShipThatNeverTickedShows)
{
    const int32_t index = List->SetViewPort("hc", Rect, true, TViewPortList::KindShip, 0, true);
    const std::vector<uint32_t> first = Draw(index);
    EXPECT_EQ(Draw(index), first) << "no tick, no turn";
    EXPECT_GT(Count(first, FrameColour).Lit, 200);
}

}  // namespace
