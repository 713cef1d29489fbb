// A morphing face drawn by the OpenGL device and read back: at its first
// frame the face is its base shape; at its last the target has lifted a
// corner into the upper half of the screen; under "poorfx" 1 it keeps its
// base shape while its clock runs. Runs headless on Mesa; skips when no
// context can be made.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/LuaMachine.h"
#include "render/RE_CMTree.h"
#include "render/RE_RenderObject.h"
#include "scene/RE_MorphedAnimatedObj.h"
#include "support/SettingsTable.h"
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

// The base covers the lower left quarter's triangle (-1,-1) (0,-1) (-1,0)
// in clip space; the target "smile" moves its third corner to (-1, 1).
std::shared_ptr<CMTreeClass> FaceTree()
{
    auto tree = std::make_shared<CMTreeClass>("face.cm");
    CMMaterialStruct m;
    m.Name = "paint";
    m.DiffuseMap = DiffuseMapStruct{"paint", ""};
    m.Indices = {0, 1, 2, 0, 2, 1};  // both windings: culling is not the claim
    m.IndexCount = 6;
    const auto object = [&](const std::string& name, float topY) {
        auto g = std::make_unique<GeomObjStruct>();
        g->Name = name;
        g->Vertices = {{{-1, -1, 0.5f}, {0, 0, -1}, 0, 0}, {{0, -1, 0.5f}, {0, 0, -1}, 1, 0},
                       {{-1, topY, 0.5f}, {0, 0, -1}, 0, 1}};
        g->VertexCount = 3;
        g->Vector2 = {-1, -1, 0};
        g->Vector3 = {0, 1, 1};
        g->Materials = std::vector<CMMaterialStruct>{m};
        tree->Objects.push_back(std::move(g));
    };
    object("base", 0);
    object("smile", 1);
    tree->SceneAnimationRoot = std::make_unique<CMAnimationRootStruct>();
    tree->SceneAnimationRoot->EndFrame = 30;
    auto track = std::make_unique<CMAnimationTrackStruct>();
    track->Name = "smile";
    track->EndFrame = 30;
    track->KeyCount = 31;
    for (int i = 0; i <= 30; ++i) {
        CMAnimationKEY k;
        for (float& w : k.Weight) w = float(i) / 30.0f;
        track->AnimationKeys.push_back(k);
    }
    tree->SceneTracks.push_back(std::move(track));
    return tree;
}

class FigureReadback : public devkit::TGLTest {
protected:
    void SetUp() override
    {
        TGLTest::SetUp();
        if (IsSkipped()) return;
        Data.Make();
        Data.Write("textures/ships/paint.bmp", texkit::Bmp(2, 2, 0xFFFF0000));
        Lua.Init();
        Lua.SetErrorEcho(false);
        LuaMachine = &Lua;
        Lua.RunCommand(R"lua(
materials = {
  checker = { id = "1", texture_technique = 10, diffuse_color = "FFFFFF", specular_color = "000000",
              ambient_color = "000000", emissive_color = "000000", power = 0,
              diffuse_map = { name = "general/checker", mipbias = 0, minfilter = 1, magfilter = 1, mipfilter = 0 } },
  paint = { id = "2", texture_technique = 20, diffuse_map = { name = "ships/paint" } },
}
)lua");
        GameMeshTable = &Settings;
    }
    void TearDown() override
    {
        GameMeshTable = nullptr;
        LuaMachine = nullptr;
        Data.Drop();
        TGLTest::TearDown();
    }
    // The face drawn at time t (seconds) of its one-second clip.
    std::vector<uint32_t> Draw(float t, const char* poorfx)
    {
        Settings.Values["poorfx"] = poorfx;
        const auto tree = FaceTree();
        auto* fig = static_cast<TMorphedAnimatedObjClass*>(TMorphedAnimatedObjClass::Class().Init(nullptr));
        fig->AddRO(tree->CreateMorphRO("base", 0, CMRO_MORPH_FIXED));
        fig->SetCMTree(tree);
        EXPECT_TRUE(fig->BindAnimation(tree, "base"));
        fig->SetVisible(true);
        fig->Play(t);
        fig->Tick(0);
        fig->SmartTransform(nullptr);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        d3dd->SetTransform(gfx::D3DTS_VIEW, identity);
        d3dd->SetTransform(gfx::D3DTS_PROJECTION, identity);
        d3dd->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        fig->RenderSelf();
        std::vector<uint32_t> got = ReadBack();
        EXPECT_TRUE(yorv_test::Reports().empty()) << yorv_test::Reports()[0].Message;
        if (fig->DiscardBRU()) fig->Free();
        return got;
    }
    static bool Red(uint32_t px) { return Split(px).r > 200 && Split(px).g < 60 && Split(px).b < 60; }

    texkit::TDataFolder Data;
    TLuaMachine Lua;
    yorv_test::TSettingsTable Settings;
};

TEST_F(FigureReadback, TheTargetMovesThePixelsOnlyWhenBlended)
{
    // (1, 8): inside the lifted face only; (4, 28): inside both shapes.
    const size_t lifted = 8 * W + 1, both = 28 * W + 4;
    const struct {
        const char* Name;
        float Time;
        const char* PoorFx;
        bool Lifted;
    } cases[] = {
        {"frame 0", 0, "0", false},
        {"last frame", 1.0f, "0", true},
        {"last frame, poorfx", 1.0f, "1", false},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> px;
        try {
            px = Draw(c.Time, c.PoorFx);
        } catch (const EShutdownRequested&) {
            FAIL() << c.Name << ": " << yorv_test::Reports().back().Message;
        }
        EXPECT_TRUE(Red(px[both])) << c.Name << std::hex << " " << px[both];
        EXPECT_EQ(Red(px[lifted]), c.Lifted) << c.Name << std::hex << " " << px[lifted];
    }
}

}  // namespace
