// A particle's life in fixed 20 ms steps: colours, frames, size, friction,
// the static bit and the pause; and what the render pass hands on.
#include <gtest/gtest.h>

#include "fx/FX_Particles.h"
#include "fx/SpriteKit.h"
#include "render/RE_Scene.h"

namespace {

// Drives single particles through their life in 20 ms steps and then looks at what their render
// call passes to the sorter. Make takes a unit from the pool and hangs it under Root or a given
// parent; Steps calls Step directly, while the pause and idle tests go through Tick or MakeTicks.
// The idle tests depend on a walk having run first, since it is the walk that marks a static
// particle as having nothing to tick. Tests that change DesktopPauseFlag put the saved value back,
// because it is shared by the whole program.
class ParticleStep : public spritekit::TSpriteTest {
protected:
    FXParticleClass* Make(TBaseRenderUnit* parent = nullptr)
    {
        auto* p = static_cast<FXParticleClass*>(BRUMan->CreateUnit(FXParticleClass::Class(), parent ? parent : Root));
        (parent ? parent : Root)->AddChild(p);
        return p;
    }
    static void Steps(FXParticleClass* p, int n)
    {
        // Fifty of these steps make one second, so a two second life is half over after 50 and
        // used up after 100.
        for (int i = 0; i < n; ++i) p->Step(20);
    }
    static int Channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }
};

TEST_F(ParticleStep, EqualColoursFadeToBlackOverTheLifeAndDoNotCompound)
{
    FXParticleClass* p = Make();
    p->SetColors(0xFF808080);
    p->SetEndColor(0xFF808080);
    p->SetLifeTime(2);
    EXPECT_EQ(p->GetColor(), 0xFF808080u) << "full at birth";
    Steps(p, 50);
    // Half of 0x80 is 0x40: the fade is worked out from the birth colour and the life left.
    // Applied to the last result instead, the factors 0.99, 0.98 and so on would multiply up and
    // leave almost nothing by step 50.
    for (int shift : {0, 8, 16}) EXPECT_NEAR(Channel(p->GetColor(), shift), 0x40, 1) << "half after a second";
    EXPECT_EQ(p->GetColor() >> 24, 0xFFu);
    Steps(p, 50);
    EXPECT_EQ(p->GetColor() & 0xFFFFFF, 0u) << "black at two seconds";
    // The hundredth step uses up the life and shows black; the release is looked for one step
    // later.
    Steps(p, 1);
    EXPECT_TRUE(p->_Is(BRU_DEAD)) << "then released";
    EXPECT_EQ(p->GetColor(), 0u);
}

TEST_F(ParticleStep, UnequalColoursBlendTowardsTheEnd)
{
    FXParticleClass* p = Make();
    p->SetColors(0xFFFF0000);
    p->SetEndColor(0x000000FF);
    p->SetLifeTime(2);
    Steps(p, 50);
    const uint32_t c = p->GetColor();
    // With unequal colours the alpha blends too, here from 0xFF to 0, whereas the fade between
    // equal colours left it at 0xFF.
    EXPECT_NEAR(Channel(c, 24), 0x80, 1);
    EXPECT_NEAR(Channel(c, 16), 0x80, 1);
    EXPECT_EQ(Channel(c, 8), 0);
    EXPECT_NEAR(Channel(c, 0), 0x80, 1);
}

TEST_F(ParticleStep, SizeChangesOnlyBetweenUnequalSizes)
{
    FXParticleClass* same = Make();
    same->SetSize(3);
    same->SetLifeTime(2);
    Steps(same, 50);
    EXPECT_EQ(same->GetSize(), 3) << "no StartSize and EndSize: the spawner's size stays";
    FXParticleClass* grows = Make();
    grows->SetSizes(1, 5);
    grows->SetSize(2);
    grows->SetLifeTime(2);
    Steps(grows, 50);
    // The size runs from 1 to 5 and is 3 at half life. SetSize(2) acts as a factor on that, which
    // gives 6.
    EXPECT_NEAR(grows->GetSize(), (1 + 4 * 0.5f) * 2, 1e-4);
}

TEST_F(ParticleStep, Friction50LeavesAbout0605OfTheSpeedAfterASecond)
{
    FXParticleClass* p = Make();
    p->SetVelocity({100, 0, 0});
    p->SetFriction(50);
    Steps(p, 50);
    // Friction 50 takes 50 * 0.02 / 100 = 1% of the speed in a 20 ms step, so 0.99 to the power of
    // 50 remains. The way covered comes to about 79, between the final speed of 60.5 and the 100
    // of an unbraked particle.
    EXPECT_NEAR(p->GetVelocity().x, 100 * std::pow(0.99, 50), 1e-3);
    EXPECT_GT(p->GetParticlePosition().x, 60);
    EXPECT_LT(p->GetParticlePosition().x, 100);
}

TEST_F(ParticleStep, StaticParticlesAndThePauseKeepTheirState)
{
    FXParticleClass* lamp = Make();
    lamp->_Set(BRU_STATICPARTICLE);
    lamp->SetVelocity({1, 0, 0});
    // This life is shorter than one step, so an ageing particle would be dead long before the ten
    // steps are over.
    lamp->SetLifeTime(0.01f);
    Steps(lamp, 10);
    EXPECT_FALSE(lamp->_Is(BRU_DEAD));
    EXPECT_EQ(lamp->GetParticlePosition().x, 0);

    FXParticleClass* p = Make();
    p->SetVelocity({1, 0, 0});
    p->SetLifeTime(2);
    // The flag is a function pointer. The checks up to its restoring are EXPECTs, which do not
    // leave the test early and so cannot skip that line.
    auto* saved = DesktopPauseFlag;
    DesktopPauseFlag = [] { return true; };
    for (int i = 0; i < 10; ++i) p->Tick(20);
    EXPECT_EQ(p->GetParticleRemaining(), 2);
    DesktopPauseFlag = [] { return false; };
    p->Tick(20);
    EXPECT_NEAR(p->GetParticleRemaining(), 1.98f, 1e-6);
    DesktopPauseFlag = saved;
}

// A static particle is passed over by the tick walk; whatever gives it
// something to tick brings it back, and one made anew from its pool ticks.
TEST_F(ParticleStep, TheTickWalkPassesAStaticParticleOverUntilItHasSomethingToTick)
{
    auto* parent = static_cast<FXParticleClass*>(BRUMan->CreateUnit(FXParticleClass::Class(), Root));
    Root->AddChild(parent);
    FXParticleClass* glow = Make(parent);
    glow->_Set(BRU_STATICPARTICLE);
    glow->SetLifeTime(1e10f);
    parent->MakeTicks(20);
    EXPECT_TRUE(glow->IsTickIdle());
    // A child with a life of its own: ticked through the glow, and dies.
    FXParticleClass* child = Make(glow);
    // Adding the child clears the mark at once, before another walk. Otherwise the walk would pass
    // over the glow and the child below it would not age.
    EXPECT_FALSE(glow->IsTickIdle());
    child->SetLifeTime(0.05f);
    // The 0.05 s run out during the third tick of 20 ms; the fourth leaves room for a release that
    // comes one step after the end.
    for (int i = 0; i < 4; ++i) parent->MakeTicks(20);
    EXPECT_TRUE(child->_Is(BRU_DEAD)) << "ticked through the static particle";
    EXPECT_FALSE(glow->IsTickIdle()) << "it has a child";

    FXParticleClass* other = Make(parent);
    other->_Set(BRU_STATICPARTICLE);
    parent->MakeTicks(20);
    ASSERT_TRUE(other->IsTickIdle());
    other->SetLifeTime(2);
    // The qualified call sets the lifetime of the render unit, which is separate from the
    // particle's own lifetime set on the line above.
    other->TBaseRenderUnit::SetLifeTime(5);
    EXPECT_FALSE(other->IsTickIdle()) << "a unit lifetime marks it";
    // Paused, it is not left out.
    FXParticleClass* paused = Make(parent);
    paused->_Set(BRU_STATICPARTICLE);
    auto* saved = DesktopPauseFlag;
    DesktopPauseFlag = [] { return true; };
    parent->MakeTicks(20);
    EXPECT_FALSE(paused->IsTickIdle());
    DesktopPauseFlag = saved;
}

TEST_F(ParticleStep, AStaticParticleBackFromItsPoolTicks)
{
    FXParticleClass* glow = Make();
    glow->_Set(BRU_STATICPARTICLE);
    Root->MakeTicks(20);
    ASSERT_TRUE(glow->IsTickIdle());
    // Back to its pool and handed out again: a plain particle, which ages.
    glow->ReleaseSelf();
    Root->CleanAndRemoveZeroElementsFromChildsBRUList();
    Root->PackChilds();
    EODestroyManager().Process();
    FXParticleClass* again = Make();
    ASSERT_EQ(again, glow) << "the pool hands the same unit out";
    again->SetLifeTime(2);
    Root->MakeTicks(20);
    // An idle mark left over from the last use would keep the walk away from this unit, and the
    // remaining life would stay at 2.
    EXPECT_NEAR(again->GetParticleRemaining(), 1.98f, 1e-6);
}

TEST_F(ParticleStep, ThreeFramesPlayOverTheLifeFadingInFromBlack)
{
    for (int i = 0; i < 3; ++i) Data.Write("textures/fx/spark000" + std::to_string(i) + ".bmp", texkit::Bmp(1, 1, 0xFFFFFFFFu));
    FXParticleClass* p = Make();
    p->LoadFrames("fx/spark0000.bmp");
    ASSERT_NE(p->GetFrames(), nullptr);
    ASSERT_EQ(p->GetFrames()->size(), 3u);
    p->SetColors(0xFFFFFFFF);
    p->SetLifeTime(2);
    struct TRow {
        int Steps;
        int Frame;
        int Grey;
    };
    int done = 0;
    // Steps are totals since birth, so the loop runs just the difference. With 50 of 100 steps
    // done, 3 * 0.5 gives frame 1 and 255 * 0.5 gives about 0x80; with 99, 2.97 gives frame 2 and
    // the grey is about 0xFC.
    for (const TRow& r : {TRow{1, 0, 2}, TRow{50, 1, 0x80}, TRow{99, 2, 0xFC}}) {
        Steps(p, r.Steps - done);
        done = r.Steps;
        EXPECT_EQ(p->GetFrameIndex(), r.Frame) << r.Steps;
        EXPECT_EQ(p->GetTexture(), (*p->GetFrames())[size_t(r.Frame)]) << r.Steps;
        EXPECT_NEAR(Channel(p->GetColor(), 0), r.Grey, 1) << r.Steps;
    }
}

// --- The render pass ---------------------------------------------------------------------------

TEST_F(ParticleStep, WhatIsHandedToTheSorter)
{
    struct TRow {
        const char* Case;
        int32_t Type;
        uint32_t Color;
        uint16_t Pass;
        int16_t Layer;
        TD3DXVector3 At;
        bool Added;
    };
    // Type 1 is judged by its colour channels and type 4 by its alpha, so black with alpha is
    // dropped for the one and kept for the other. The later rows are lit, so that pass, layer or
    // place alone decides.
    const TRow rows[] = {
        {"plain, lit", 1, 0xFF808080, PASS_BLENDED, 0, {50, 0, 0}, true},
        {"plain, black with alpha", 1, 0xFF000000, PASS_BLENDED, 0, {50, 0, 0}, false},
        {"plain, colour without alpha", 1, 0x00100000, PASS_BLENDED, 0, {50, 0, 0}, true},
        {"alpha, colour without alpha", 4, 0x00FFFFFF, PASS_BLENDED, 0, {50, 0, 0}, false},
        {"alpha, black with alpha", 4, 0x01000000, PASS_BLENDED, 0, {50, 0, 0}, true},
        {"the solid pass", 1, 0xFFFFFFFF, PASS_SOLID, 0, {50, 0, 0}, false},
        {"another layer", 1, 0xFFFFFFFF, PASS_BLENDED, 1, {50, 0, 0}, false},
        {"behind the camera", 1, 0xFFFFFFFF, PASS_BLENDED, 0, {-50, 0, 0}, false},
        {"beside the view", 1, 0xFFFFFFFF, PASS_BLENDED, 0, {10, 200, 0}, false},
    };
    IRendererOps* ops = Root->GetRenderOps()->GetSpritesRenderer();
    auto* sorter = dynamic_cast<SpritesRendererDRClass*>(ops);
    ASSERT_NE(sorter, nullptr);
    for (const TRow& r : rows) {
        FXParticleClass* p = Make();
        p->SetMaterialType(r.Type);
        p->SetColors(r.Color);
        p->SetPosition(r.At);
        p->RenderInList(r.Layer, r.Pass);
        EXPECT_EQ(sorter->GetClientCount(), r.Added ? 1 : 0) << r.Case;
        // Emptied here so that the count after the release speaks for the dead particle alone.
        sorter->Clear();
        p->ReleaseSelf();
        p->RenderInList(0, PASS_BLENDED);
        EXPECT_EQ(sorter->GetClientCount(), 0) << r.Case << ": dead";
    }
}

TEST_F(ParticleStep, TheSpriteSitsAtItsPositionInTheParentsUnscaledFrame)
{
    auto* parent = roottest::MakeUnit<TBaseRenderUnit>(Root, "carrier");
    TD3DXMatrix m = IdentityMatrix;
    m._11 = m._22 = m._33 = 4;  // scaled: the sprite is not
    m._41 = 10;
    parent->SetLocalMatrix(m);
    parent->SmartTransform(nullptr);
    FXParticleClass* p = Make(parent);
    p->SetPosition({5, 1, 0});
    p->SetColors(0xFFFFFFFF);
    p->RenderInList(0, PASS_BLENDED);
    TD3DXVector3 at;
    p->GetSprite()->GetPosition(at);
    // The parent's shift of 10 plus 5 makes 15. Had the scale of 4 been applied, x would be 30 and
    // y would be 4.
    EXPECT_FLOAT_EQ(at.x, 15);
    EXPECT_FLOAT_EQ(at.y, 1);
    // The sort value is the depth along x: the straight distance from the origin to (15, 1, 0)
    // would be about 15.03.
    EXPECT_FLOAT_EQ(p->GetSprite()->GetSortValue(), 15);
}

}  // namespace
