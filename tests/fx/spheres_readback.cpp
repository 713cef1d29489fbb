// Spheres drawn by the OpenGL device and read back: a disc of the colour
// given at spawn, centred on the parent and as wide as the radius given at
// spawn (not the template's), its colour scaled by the opacity.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "fx/FX_Meshes.h"
#include "fx/ReadbackKit.h"
#include "render/CM_Writer.h"

extern "C" const char* __asan_default_options()
{
    // Mesa's drivers keep allocations past exit.
    return "detect_leaks=0";
}

namespace {

constexpr float Pi = 3.14159265f;

// A unit sphere "base" of 32 x 16 quads in the material "ball".
void WriteBall(const std::string& path)
{
    CMSceneClass scene;
    auto* obj = new CMGeomObjClass(scene.GetStrings());
    obj->SetNames("base", "");
    constexpr uint32_t across = 32, up = 16;
    obj->SetVertices((across + 1) * (up + 1));
    for (uint32_t i = 0; i <= across; ++i)
        for (uint32_t j = 0; j <= up; ++j) {
            const float a = 2 * Pi * float(i) / float(across), b = Pi * float(j) / float(up) - Pi / 2;
            const TD3DXVector3 p{std::cos(b) * std::cos(a), std::cos(b) * std::sin(a), std::sin(b)};
            obj->SetVertex(i * (up + 1) + j, p, p, 0, 0);
        }
    CMGeomObjClass::TMaterial m{"ball", "fx/white", {}};
    for (uint32_t i = 0; i < across; ++i)
        for (uint32_t j = 0; j < up; ++j) {
            const uint32_t p = i * (up + 1) + j, q = p + up + 1;
            for (uint32_t k : {p, q, q + 1, p, q + 1, p + 1}) m.Indices.push_back(k);
        }
    obj->SetIndices(uint32_t(m.Indices.size()));
    for (size_t k = 0; k < m.Indices.size(); ++k) obj->SetIndex(uint32_t(k), m.Indices[k]);
    obj->Vectors[1] = {-1, -1, -1};
    obj->Vectors[2] = {1, 1, 1};
    obj->Materials.push_back(m);
    scene.AddGeomObj(obj);
    ASSERT_TRUE(scene.SaveToFile(path));
}

class SphereReadback : public readbackkit::TFxReadback {
protected:
    void SetUp() override
    {
        TFxReadback::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::filesystem::create_directories(Data.Dir + "models");
        WriteBall(Data.Dir + "models/ball.cm");
        Load("materials.ball = {id = '9', texture_technique = 30, diffuse_color = '000000', "
             "specular_color = '000000', ambient_color = '000000', emissive_color = '000000', power = 0, "
             "diffuse_map = {name = 'fx/white', mipbias = 0, minfilter = 2, magfilter = 2, mipfilter = 0}} "
             "mesh.ball = {path = " + LuaQuote(Data.Dir + "models") + ", name = 'ball'} "
             "fx.sp = {id = 'sp', type = 'sphere', mesh = 'ball', r = '1', color = 'FFFFFF', opacity = '1'}",
             {"sp"});
    }
    FXSphereClass* Spawn(float radius, uint32_t color, float opacity)
    {
        FXDescrStruct d;
        d.SphereRadius = radius;
        d.SphereColor = color;
        d.SphereOpacity = opacity;
        return dynamic_cast<FXSphereClass*>(Ship->SpawnEffect(Template("sp"), &d));
    }
};

TEST_F(SphereReadback, ADiscOfTheGivenColourAndRadiusAtItsParent)
{
    Frame();  // the root sees its environment
    FXSphereClass* s = Spawn(10, 0x00FF00, 1);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->ROList && s->ROList->size() == 1);
    const std::vector<uint32_t> img = Frame();
    const int c = W / 2;
    EXPECT_GT(G(img, c, c), 200) << "green at the parent";
    EXPECT_LT(R(img, c, c), 20);
    EXPECT_LT(B(img, c, c), 20);
    EXPECT_EQ(img[0] & 0xFFFFFF, 0u) << "a corner keeps the clear colour";
    // Depth 100, 90 degrees over 64 pixels: radius 10 is 3.2 pixels... times
    // 100 / sqrt(100^2 - 10^2) for a sphere's outline: about 6.4 across.
    const int across = LitInRow(img, c), upward = LitInColumn(img, c);
    EXPECT_NEAR(across, 6.4, 1.5);
    EXPECT_NEAR(upward, across, 1) << "round";

    s->ReleaseSelf();
    FXSphereClass* big = Spawn(30, 0x00FF00, 1);
    ASSERT_NE(big, nullptr);
    const std::vector<uint32_t> wide = Frame();
    // Radius 30: 2 x 32 x 30 / sqrt(100^2 - 30^2) = 20.1 pixels across.
    EXPECT_NEAR(LitInRow(wide, c), 20.1, 1.5);
    EXPECT_NEAR(LitInColumn(wide, c), 20.1, 1.5);
}

TEST_F(SphereReadback, TheOpacityScalesTheColour)
{
    Frame();
    ASSERT_NE(Spawn(20, 0xFF8000, 0.5f), nullptr);
    const std::vector<uint32_t> img = Frame();
    const int c = W / 2;
    EXPECT_NEAR(R(img, c, c), 128, 6);
    EXPECT_NEAR(G(img, c, c), 64, 6);
    EXPECT_LT(B(img, c, c), 6);
}

TEST_F(SphereReadback, MovesWithItsParent)
{
    Frame();
    ASSERT_NE(Spawn(10, 0xFFFFFF, 1), nullptr);
    // 20 units to the side at depth 100: 6.4 pixels to the right.
    Place({100, 20, 0});
    const std::vector<uint32_t> img = Frame();
    const int c = W / 2;
    EXPECT_EQ(img[size_t(c) * W + c] & 0xFFFFFF, 0u) << "gone from the middle";
    EXPECT_GT(G(img, c + 6, c), 200);
}

}  // namespace
