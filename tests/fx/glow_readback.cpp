// Glows drawn by the OpenGL device and read back: the lamp sprite lit in the
// glow's colour times its source's intensity where its unit is, following
// the unit, and dark at intensity 0.
#include <gtest/gtest.h>

#include "fx/ColorSourceKit.h"
#include "fx/FX_Glow.h"
#include "fx/ReadbackKit.h"
#include "render/RE_UnitLoad.h"
#include "scene/RE_Lamp.h"

extern "C" const char* __asan_default_options()
{
    // Mesa's drivers keep allocations past exit.
    return "detect_leaks=0";
}

namespace {

using colorkit::TColorSource;

class GlowReadback : public readbackkit::TFxReadback {
protected:
    void SetUp() override
    {
        TFxReadback::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        RE_InstallLampClass();
        Source = new TColorSource(0.5f);
        Load("fx.fx_simple_lamp = {id = 'fx_simple_lamp', type = 'particle', texture = 'fx/white'} "
             "fx.g = {id = 'g', type = 'glow', size = '10', color = 'FF8040', texture = 'fx/white'}",
             {"fx_simple_lamp", "g"});
    }
    void TearDown() override
    {
        if (Source) Source->Free();
        TFxReadback::TearDown();
        RE_LampClass = nullptr;
    }
    FXGlowClass* Spawn()
    {
        FXDescrStruct d;
        d.GlowBRU = Ship;
        d.GlowColorObj = Source;
        return dynamic_cast<FXGlowClass*>(Root->SpawnEffect(Template("g"), &d));
    }
    TColorSource* Source = nullptr;
};

TEST_F(GlowReadback, LitInItsColourTimesTheIntensityAtItsUnit)
{
    Frame();  // the root sees its environment
    ASSERT_NE(Spawn(), nullptr);
    Frame();  // the glow takes its place and intensity while drawn
    const std::vector<uint32_t> img = Frame();
    const int c = W / 2;
    EXPECT_NEAR(R(img, c, c), 0xFF / 2, 4) << "the colour times the intensity";
    EXPECT_NEAR(G(img, c, c), 0x80 / 2, 4);
    EXPECT_NEAR(B(img, c, c), 0x40 / 2, 4);
    EXPECT_EQ(img[0] & 0xFFFFFF, 0u) << "a corner keeps the clear colour";
    const int across = LitInRow(img, c);
    EXPECT_GT(across, 2);
    EXPECT_LT(across, W / 2);

    Source->Intensity = 1;
    Frame();
    const std::vector<uint32_t> full = Frame();
    EXPECT_NEAR(R(full, c, c), 0xFF, 4);
    EXPECT_NEAR(G(full, c, c), 0x80, 4);
}

TEST_F(GlowReadback, FollowsItsUnit)
{
    Frame();
    ASSERT_NE(Spawn(), nullptr);
    Frame();
    // 40 units to the right at depth 100: 12.8 pixels.
    Place({100, 40, 0});
    Frame();
    const std::vector<uint32_t> img = Frame();
    const int c = W / 2;
    EXPECT_EQ(img[size_t(c) * W + c] & 0xFFFFFF, 0u) << "gone from the middle";
    EXPECT_GT(R(img, c + 13, c), 100);
}

TEST_F(GlowReadback, DarkAtIntensityZero)
{
    Frame();
    ASSERT_NE(Spawn(), nullptr);
    Source->Intensity = 0;
    Frame();
    const std::vector<uint32_t> img = Frame();
    int lit = 0;
    for (uint32_t px : img) lit += (px & 0xFFFFFF) != 0;
    EXPECT_EQ(lit, 0);
}

}  // namespace
