// The glow: its lamp child with the template's size, colour and texture,
// following its unit, copying its source's intensity, released by message 6,
// and released at once under "poorfx" without touching the lamp it lost.
#include <gtest/gtest.h>

#include "fx/ColorSourceKit.h"
#include "fx/EmitterKit.h"
#include "fx/FX_Glow.h"
#include "render/RE_UnitLoad.h"
#include "scene/RE_Lamp.h"

namespace {

using colorkit::TColorSource;

// Every test shares one Source, starting at intensity 0.25, and the lamp class has to be installed
// before a glow loads. TearDown clears RE_LampClass only after the base tear-down, so the next
// test installs it afresh.
class FxGlow : public emitterkit::TEmitterTest {
protected:
    void SetUp() override
    {
        TEmitterTest::SetUp();
        RE_InstallLampClass();
        Source = new TColorSource(0.25f);
    }
    void TearDown() override
    {
        Source->Free();
        TEmitterTest::TearDown();
        RE_LampClass = nullptr;
    }
    void LoadGlow()
    {
        Load("fx.fx_simple_lamp = {id = 'fx_simple_lamp', type = 'particle'} "
             "fx.g = {id = 'g', type = 'glow', size = '5', color = 'FF8040', texture = ''}",
             {"fx_simple_lamp", "g"});
    }
    FXGlowClass* SpawnGlow()
    {
        // The descriptor carries both inputs of a glow: the unit it follows and the object whose
        // intensity it copies. The result is null if the spawned effect is no glow.
        FXDescrStruct d;
        d.GlowBRU = Ship;
        d.GlowColorObj = Source;
        return dynamic_cast<FXGlowClass*>(Root->SpawnEffect(Template("g"), &d));
    }
    TColorSource* Source = nullptr;
};

TEST_F(FxGlow, FollowsItsUnitAndCopiesTheIntensity)
{
    LoadGlow();
    auto* templ = dynamic_cast<FXGlowClass*>(Template("g"));
    ASSERT_NE(templ, nullptr);
    TLampClass* tl = templ->GetLamp();
    ASSERT_NE(tl, nullptr);
    EXPECT_EQ(tl->GetName(), "glowlamp");
    EXPECT_EQ(tl->GetColor(), 0xFF8040u);
    EXPECT_TRUE(tl->_Is(LAMP_STATIC));
    FXGlowClass* g = SpawnGlow();
    ASSERT_NE(g, nullptr);
    TLampClass* lamp = g->GetLamp();
    ASSERT_NE(lamp, nullptr);
    EXPECT_NE(lamp, tl) << "its own copied lamp";
    ASSERT_NE(lamp->GetParticle(), nullptr);
    // Place and intensity are taken over in RenderExtra, so it runs before each group of reads;
    // moving Ship or setting Source->Intensity shows on the lamp only after the next call.
    g->RenderExtra();
    EXPECT_FLOAT_EQ(lamp->GetWorldMatrix()._41, 100);
    EXPECT_FLOAT_EQ(lamp->GetCurIntensity(), 0.25f);
    Place(Ship, 200);
    Source->Intensity = 0.5f;
    g->RenderExtra();
    EXPECT_FLOAT_EQ(lamp->GetWorldMatrix()._41, 200) << "follows";
    EXPECT_FLOAT_EQ(lamp->GetCurIntensity(), 0.5f);
    FXParticleClass* p = nullptr;
    for (TBaseRenderUnit* c : lamp->ChildsBRU)
        if (auto* q = dynamic_cast<FXParticleClass*>(c)) p = q;
    ASSERT_NE(p, nullptr);
    // At intensity 0.5, FF gives 127.5, cut to 7F, 80 gives 40 and 40 gives 20, while alpha stays
    // FF.
    EXPECT_EQ(p->GetColor(), 0xFF7F4020u) << "the colour times the intensity, opaque";
    EXPECT_EQ(p->GetSize(), 5);
    EXPECT_TRUE(p->_Is(BRU_STATICPARTICLE));
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(FxGlow, LosingItsUnitReleasesIt)
{
    LoadGlow();
    FXGlowClass* g = SpawnGlow();
    ASSERT_NE(g, nullptr);
    // The handle is taken while the glow lives: Process only marks it dead, so g can still be
    // read, but after Frame only the handle may be asked.
    const uint32_t id = g->Handle();
    ASSERT_TRUE(Root->DropChild(Ship));
    brutest::FreeTree(Ship);
    Ship = nullptr;
    EODestroyManager().Process();
    EXPECT_TRUE(g->_Is(BRU_DEAD));
    EXPECT_EQ(g->GetPositionSource(), nullptr);
    Frame();
    EXPECT_FALSE(brutest::Alive(id));
}

TEST_F(FxGlow, PoorEffectsLoseTheLampAndReleaseTheGlowAtOnce)
{
    // Set before LoadGlow, because the template already drops its lamp while loading.
    Settings.Values["poorfx"] = "1";
    LoadGlow();
    auto* templ = dynamic_cast<FXGlowClass*>(Template("g"));
    ASSERT_NE(templ, nullptr);
    EXPECT_EQ(templ->GetLamp(), nullptr) << "released at once";
    FXGlowClass* g = SpawnGlow();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetLamp(), nullptr);
    EXPECT_TRUE(g->_Is(BRU_DEAD)) << "no sources: it would stay lit for ever";
    g->RenderExtra();
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(FxGlow, TheLampPhaseModes)
{
    LoadGlow();
    TBaseRenderUnit* u = Ship->AddLamp("l", {1, 2, 3}, 4);
    auto* lamp = dynamic_cast<TLampClass*>(u);
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->GetParent(), Ship);
    EXPECT_EQ(lamp->GetLocalMatrix()._42, 2);
    // At frequency 1 a turn takes 1000 ms, so 250 ms is a quarter. Counting on from there, 500 ms
    // more makes 0.75 of a turn, lit; the next 500 makes 1.25, which wraps to 0.25, dark.
    lamp->SetFrequency(1);
    lamp->SetModeSinus();
    lamp->Tick(250);
    EXPECT_NEAR(lamp->GetCurIntensity(), 0.5f, 1e-5) << "a quarter turn";
    lamp->SetModeBlink();
    lamp->Tick(500);
    EXPECT_EQ(lamp->GetCurIntensity(), 1) << "past half a turn";
    lamp->Tick(500);
    EXPECT_EQ(lamp->GetCurIntensity(), 0);
    EXPECT_LT(lamp->GetPhase(), 6.2832f);
    // In static mode a tick leaves the set intensity alone.
    lamp->SetModeStatic();
    lamp->SetIntensity(0.3f);
    lamp->Tick(100);
    EXPECT_FLOAT_EQ(lamp->GetCurIntensity(), 0.3f);
}

}  // namespace
