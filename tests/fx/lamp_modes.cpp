// Lamps: the sprite colour each mode gives over time, the colour waiting for
// the next intensity change, what is listed for drawing, the pause, random
// sizes only on whole turns, bright channels kept bright above factor 1,
// long ticks and negative frequencies wrapping into one turn, following.
#include <gtest/gtest.h>

#include <cmath>

#include "fx/FX_Particles.h"
#include "fx/SpriteKit.h"
#include "platform/rtl.h"
#include "render/RE_Scene.h"
#include "render/RE_UnitLoad.h"
#include "scene/RE_DynamicPosition.h"
#include "scene/RE_Lamp.h"

namespace {

// Phases are in radians. The tests hold them to 0 up to, but not including, this value.
constexpr float TwoPi = 6.2831853071795864769f;

// Each test starts with one unit at x = 100, which the drawing tests rely on being in front of the
// camera, and adds its own lamps to it.
class Lamps : public spritekit::TSpriteTest {
protected:
    // The lamp class and the particle template are set up before a test asks the unit for its
    // first lamp.
    void SetUp() override
    {
        TSpriteTest::SetUp();
        RE_InstallLampClass();
        Run("fx.fx_simple_lamp = {id = 'fx_simple_lamp', type = 'particle'} fxorder = {'fx_simple_lamp'}");
        LoadFxTemplates();
        Unit = brutest::Make(Root, "unit");
        Place(Unit, 100);
    }
    // The pause flag and the lamp class are globals that outlive the fixture, so they are reset
    // here even when a test ended early at a failed ASSERT.
    void TearDown() override
    {
        DesktopPauseFlag = nullptr;
        TSpriteTest::TearDown();
        RE_LampClass = nullptr;
    }
    // Replaces the whole local matrix with a plain shift, then transforms from the root so that
    // the world matrices follow before anything is read.
    void Place(TBaseRenderUnit* u, float x, float y = 0)
    {
        TD3DXMatrix m = IdentityMatrix;
        m._41 = x;
        m._42 = y;
        u->SetLocalMatrix(m);
        Root->SmartTransform(nullptr);
    }
    TLampClass* NewLamp()
    {
        // A check that returns early needs a void function, so this one only records the failure.
        // Callers test the pointer again before they use it.
        auto* lamp = dynamic_cast<TLampClass*>(Unit->AddLamp("l", {}, 10));
        EXPECT_NE(lamp, nullptr);
        Root->SmartTransform(nullptr);
        return lamp;
    }
    // Gives the first particle among the lamp's children, so with a second glow made later this is
    // still the older one.
    static FXParticleClass* Particle(TLampClass* lamp)
    {
        for (TBaseRenderUnit* c : lamp->ChildsBRU)
            if (auto* p = dynamic_cast<FXParticleClass*>(c)) return p;
        return nullptr;
    }
    // No particle gives 0, which differs from a dark lamp, whose sprite is 0xFF000000 with full
    // alpha.
    static uint32_t Colour(TLampClass* lamp)
    {
        FXParticleClass* p = Particle(lamp);
        return p ? p->GetColor() : 0;
    }
    // The lamp listed for the blended pass: the sprites the sorter took.
    int32_t Listed(TLampClass* lamp)
    {
        // -1 keeps a missing sorter apart from a lamp that was not listed.
        auto* sorter = dynamic_cast<SpritesRendererDRClass*>(Ops()->GetSpritesRenderer());
        if (!sorter) return -1;
        // Emptied first so that the count is this lamp's alone. Both passes are asked, so a lamp
        // listed in each would count 2 instead of 1.
        sorter->Clear();
        lamp->RenderInList(lamp->GetLayer(), 1);
        lamp->RenderInList(lamp->GetLayer(), 2);
        const int32_t n = sorter->GetClientCount();
        sorter->Clear();
        return n;
    }
    // Runs the time in small steps. A time that is no multiple of the step overshoots to the next
    // one; the table below uses multiples of 5, and 0 ms gives no tick.
    static void Ticks(TLampClass* lamp, int ms, int step = 5)
    {
        for (int t = 0; t < ms; t += step) lamp->Tick(float(step));
    }

    TBaseRenderUnit* Unit = nullptr;
};

TEST_F(Lamps, ModesOverTimeGiveTheSpriteColour)
{
    // Colour channels are odd so that no product lands on a whole number.
    enum Mode { Sinus, Blink, Static };
    struct Case {
        const char* what;
        Mode mode;
        float frequency;
        int ms;
        uint32_t colour;
    };
    // Sinus follows (1 + cos phase) / 2 with fractions cut off. An eighth in, the factor is 0.854:
    // 201 gives 171 (AB), 101 gives 86 (56), 17 gives 14 (0E). Blink at 2 has turns of 500 ms, so
    // 600 ms is 100 ms into the second turn, in its dark half. Static at 0.3 turns 201 into 60
    // (3C).
    const Case cases[] = {
        {"sinus at the start of its turn", Sinus, 1, 0, 0xFFC96511},
        {"sinus an eighth in", Sinus, 1, 125, 0xFFAB560E},
        {"sinus a quarter in: half", Sinus, 1, 250, 0xFF643208},
        {"sinus half a turn in: dark", Sinus, 1, 500, 0xFF000000},
        {"sinus three quarters in: half", Sinus, 1, 750, 0xFF643208},
        {"sinus at twice the speed", Sinus, 2, 125, 0xFF643208},
        {"blink at 2: dark in its first 250 ms", Blink, 2, 100, 0xFF000000},
        {"blink at 2: lit after", Blink, 2, 300, 0xFFC96511},
        {"blink at 2: dark again in the next turn", Blink, 2, 600, 0xFF000000},
        {"blink at 2: lit again", Blink, 2, 800, 0xFFC96511},
        {"static keeps its intensity", Static, 5, 330, 0xFF3C1E05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new lamp for each case, released at the end of it, so no phase or mode carries over.
        TLampClass* lamp = NewLamp();
        ASSERT_NE(lamp, nullptr);
        lamp->SetColor(0x00C96511);
        lamp->SetFrequency(c.frequency);
        if (c.mode == Sinus) lamp->SetModeSinus();
        if (c.mode == Blink) lamp->SetModeBlink();
        // The mode is chosen before the intensity is set, and the long run of ticks must then
        // leave that 0.3 alone.
        if (c.mode == Static) {
            lamp->SetModeStatic();
            lamp->SetCurIntensity(0.3f);
        }
        // A first tick of nothing sets the mode's intensity at phase 0.
        lamp->Tick(0);
        Ticks(lamp, c.ms);
        EXPECT_EQ(Colour(lamp), c.colour) << std::hex << Colour(lamp);
        lamp->ReleaseSelf();
    }
}

// SetColor only stores the colour. The sprite takes it when the intensity is next written, which a
// static lamp does on its tick.
TEST_F(Lamps, AColourShowsWithTheNextIntensityChange)
{
    TLampClass* lamp = NewLamp();
    ASSERT_NE(lamp, nullptr);
    lamp->SetModeStatic();
    // Writes the sprite once with the colour a new lamp has, so the old white can be told from the
    // new colour below.
    lamp->SetIntensity(1.0f);
    EXPECT_EQ(Colour(lamp), 0xFFFFFFFFu);
    lamp->SetColor(0x00336699);
    EXPECT_EQ(lamp->GetColor(), 0x00336699u);
    EXPECT_EQ(Colour(lamp), 0xFFFFFFFFu) << "not yet";
    lamp->Tick(10);
    // The sprite has alpha FF although the colour was given with alpha 00.
    EXPECT_EQ(Colour(lamp), 0xFF336699u) << "the steady lamp sets its intensity again";
}

TEST_F(Lamps, AFactorAboveOneKeepsBrightChannelsBright)
{
    TLampClass* lamp = NewLamp();
    ASSERT_NE(lamp, nullptr);
    lamp->SetColor(0x00F08010);
    lamp->SetIntensity(0.5f);
    // The factor multiplies the intensity: 0.5 x 1.8 = 0.9.
    lamp->SetIntensityFactor(1.8f);
    EXPECT_FLOAT_EQ(lamp->GetCurIntensity(), 0.9f);
    lamp->SetIntensity(1.0f);
    // Now the product is 1.9. The brightest channel stops at FF, and the lowest gives 16 x 1.9 =
    // 30.4, cut to 30 (1E).
    lamp->SetIntensityFactor(1.9f);
    // 240 x 1.9 = 456 would keep 200 of its low byte, 128 x 1.9 = 243.
    EXPECT_EQ(Colour(lamp), 0xFFFFF31Eu) << std::hex << Colour(lamp);
    lamp->SetCurIntensity(-0.5f);
    EXPECT_EQ(Colour(lamp), 0xFF000000u) << "below 0 is dark, not wrapped bright";
}

TEST_F(Lamps, OnlyALitLampInTheViewIsListed)
{
    TLampClass* lamp = NewLamp();
    ASSERT_NE(lamp, nullptr);
    lamp->SetModeStatic();
    lamp->SetCurIntensity(1.0f);
    EXPECT_EQ(Listed(lamp), 1) << "once, in the blended pass";
    // The limit for listing lies somewhere between this value and the 0.01 below, which is still
    // drawn.
    lamp->SetCurIntensity(0.0005f);
    EXPECT_EQ(Listed(lamp), 0) << "too dim";
    lamp->SetCurIntensity(0.01f);
    EXPECT_EQ(Listed(lamp), 1);
    // The intensity stays at the listed 0.01, so from here on only the position can keep the lamp
    // out.
    Place(Unit, -100);
    EXPECT_EQ(Listed(lamp), 0) << "behind the camera";
    Place(Unit, 100, 1000);
    EXPECT_EQ(Listed(lamp), 0) << "off to the side";
}

// The view test has to use the followed unit's position, not the parent's. The two stand on
// opposite sides of the camera, so a mix-up changes the count.
TEST_F(Lamps, AFollowingLampIsTestedWhereItIsDrawn)
{
    TBaseRenderUnit* other = brutest::Make(Root, "other");
    Place(other, -100);
    TLampClass* lamp = NewLamp();
    ASSERT_NE(lamp, nullptr);
    lamp->FollowUnit(other);
    // Kept as a handle, not a pointer, because the position object is gone by the time it is
    // looked up.
    const uint32_t first = lamp->GetFollow()->Handle();
    EXPECT_EQ(Listed(lamp), 0) << "its unit stands in view, the followed one behind the camera";
    // Read after the listing, which has moved the lamp to the unit it follows.
    EXPECT_FLOAT_EQ(lamp->GetWorldMatrix()._41, -100);
    Place(other, 200);
    EXPECT_EQ(Listed(lamp), 1);
    EXPECT_FLOAT_EQ(lamp->GetWorldMatrix()._41, 200);
    lamp->FollowUnit(Unit);
    // Lets the destroy queue run, so that the replaced position is really gone before its handle
    // is checked.
    EODestroyManager().Process();
    EXPECT_FALSE(brutest::Alive(first)) << "the first position is freed";
    EXPECT_NE(lamp->GetFollow(), nullptr);
}

TEST_F(Lamps, PausedNothingMoves)
{
    TLampClass* lamp = NewLamp();
    ASSERT_NE(lamp, nullptr);
    lamp->SetModeSinus();
    // Moves the lamp off phase 0 first, so that a pause which reset the phase would show as well.
    lamp->Tick(100);
    const float phase = lamp->GetPhase();
    const uint32_t colour = Colour(lamp);
    DesktopPauseFlag = [] { return true; };
    lamp->Tick(250);
    // Compared exactly: a paused tick may not add even a rounding error.
    EXPECT_EQ(lamp->GetPhase(), phase);
    EXPECT_EQ(Colour(lamp), colour);
    // With no flag function set the lamp runs again, which shows that the pause was what held it.
    DesktopPauseFlag = nullptr;
    lamp->Tick(250);
    EXPECT_NE(lamp->GetPhase(), phase);
}

TEST_F(Lamps, RandomSizesOnlyOnWholeTurnsWithinTheirBand)
{
    // A fixed seed makes the drawn sizes the same in each run.
    rtl::Randomize(7);
    TLampClass* lamp = NewLamp();
    ASSERT_NE(lamp, nullptr);
    lamp->SetSize(20);
    lamp->SetModeRandom(0.25f);
    lamp->SetFrequency(1);
    float size = lamp->GetCurSize();
    int draws = 0, turns = 0;
    // 299 ticks of 70 ms are 20930 ms, or 20.93 turns at frequency 1, so the phase wraps 20 times
    // and ends clear of a turn's edge.
    for (int i = 0; i < 299; ++i) {
        const float before = lamp->GetPhase();
        lamp->Tick(70);
        // A tick is 0.07 of a turn, so the phase can only come out smaller than before by
        // wrapping.
        const bool turned = lamp->GetPhase() < before;
        turns += turned;
        // A draw is seen only by its changed size, so the count below also needs each draw to
        // differ from the one before.
        if (lamp->GetCurSize() != size) {
            ++draws;
            size = lamp->GetCurSize();
            EXPECT_TRUE(turned) << "drawn in tick " << i << ", between turns";
            EXPECT_GE(size, 20 * 0.75f);
            EXPECT_LT(size, 20 * 1.25f);
        }
        ASSERT_NE(Particle(lamp), nullptr);
        // The sprite has to carry the drawn size in every tick, not just in the one that drew it.
        EXPECT_EQ(Particle(lamp)->GetSize(), size);
    }
    EXPECT_EQ(turns, 20);
    EXPECT_EQ(draws, turns) << "one draw each turn";
    // Draws change the current size only. The base they are measured from stays 20, so the band
    // cannot drift.
    EXPECT_EQ(lamp->GetBaseSize(), 20);
}

TEST_F(Lamps, LongTicksAndNegativeFrequenciesEndInOneTurn)
{
    struct Case {
        const char* what;
        float frequency;
        float dt;
        bool lit;
    };
    // 7.3 turns: phase 0.3 of a turn, dark; 7.6: lit; backwards 2.3 turns
    // is 0.7 of a turn forwards, lit; 2.8 backwards is 0.2, dark.
    const Case cases[] = {
        {"a 1000 ms tick at 7.3 turns a second", 7.3f, 1000, false},
        {"a 1000 ms tick at 7.6 turns a second", 7.6f, 1000, true},
        {"a negative frequency", -2.3f, 1000, true},
        {"a further negative frequency", -2.8f, 1000, false},
        {"a large frequency", 12345.3f, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLampClass* lamp = NewLamp();
        ASSERT_NE(lamp, nullptr);
        lamp->SetColor(0x00FFFFFF);
        lamp->SetModeBlink();
        lamp->SetFrequency(c.frequency);
        // One tick covers all the turns at once, so the wrapping is tested rather than many small
        // steps.
        lamp->Tick(c.dt);
        EXPECT_GE(lamp->GetPhase(), 0.0f);
        EXPECT_LT(lamp->GetPhase(), TwoPi);
        EXPECT_EQ(Colour(lamp), c.lit ? 0xFFFFFFFFu : 0xFF000000u) << lamp->GetPhase();
        // Fifty more ticks start from a phase that is already wrapped, so the range must also hold
        // when remainders add up.
        for (int i = 0; i < 50; ++i) lamp->Tick(c.dt);
        EXPECT_GE(lamp->GetPhase(), 0.0f);
        EXPECT_LT(lamp->GetPhase(), TwoPi);
        lamp->ReleaseSelf();
    }
}

TEST_F(Lamps, CopiesTakeTheSettings)
{
    TLampClass* lamp = NewLamp();
    ASSERT_NE(lamp, nullptr);
    lamp->SetColor(0x00102030);
    lamp->SetSize(7);
    lamp->SetIntensity(0.5f);
    lamp->SetDynamicRange(3);
    lamp->SetModeRandom(0.1f);
    auto* copy = dynamic_cast<TLampClass*>(lamp->CreateCopy(TLampClass::Class(), Unit));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetColor(), 0x00102030u);
    // The base size is compared, because random mode may give the current size another value.
    EXPECT_EQ(copy->GetBaseSize(), 7);
    EXPECT_EQ(copy->GetDynamicRange(), 3);
    ASSERT_NE(copy->GetParticle(), nullptr) << "a sprite of its own";
    EXPECT_NE(Particle(copy), Particle(lamp));
    Unit->AddChild(copy);
    // The copy takes part in one of the two passes only, which fits the single listing that Listed
    // expects.
    EXPECT_TRUE(copy->IsSkippedInPass(2));
    EXPECT_FALSE(copy->IsSkippedInPass(1));
}

}  // namespace

namespace {

// The lamp trusts its particle's handle while the handle table is not
// written: a particle that started a new life (a pooled one handed out
// again) must be let go of at once, and other objects coming and going
// must not make it lose a particle that is still its own.
TEST_F(Lamps, TheParticleIsLetGoOfTheMomentItsHandleChanges)
{
    TLampClass* lamp = NewLamp();
    FXParticleClass* p = Particle(lamp);
    ASSERT_NE(p, nullptr);
    void* face = nullptr;
    // GetParticle hands out the interface, whose address may differ from the object's, so the
    // particle is asked for its own interface pointer to compare with.
    ASSERT_TRUE(p->QueryInterface(IID_ILampParticle, &face));
    ASSERT_EQ(lamp->GetParticle(), static_cast<ILampParticle*>(face));
    lamp->SetModeStatic();
    lamp->SetColor(0xFF804020);
    lamp->SetIntensityFactor(1.0f);
    ASSERT_NE(Colour(lamp), 0u);
    // Objects made and freed meanwhile: still the lamp's.
    for (int i = 0; i < 3; ++i) brutest::Make(Root, "other")->ReleaseSelf();
    Root->CleanAndRemoveZeroElementsFromChildsBRUList();
    EODestroyManager().Process();
    EXPECT_EQ(lamp->GetParticle(), static_cast<ILampParticle*>(face));
    lamp->Tick(5);
    EXPECT_EQ(lamp->GetParticle(), static_cast<ILampParticle*>(face)) << "asked again with nothing written between";
    // A new life under the same pointer: no longer the lamp's.
    p->SetCurrentColor(0);
    p->RenewHandle();
    EXPECT_EQ(lamp->GetParticle(), nullptr);
    // Tries both ways the lamp writes its colour, the factor and the tick. Neither may reach the
    // particle it has let go of.
    lamp->SetIntensityFactor(1.0f);
    lamp->Tick(5);
    EXPECT_EQ(p->GetColor(), 0u) << "a particle that is not the lamp's is left alone";
}

}  // namespace

namespace {

// The lamp writes its glow's colour only when the colour changes: after
// every step the glow shows what it showed when every write went through,
// and a glow made anew takes the colour even when it is the one written last.
TEST_F(Lamps, TheGlowShowsTheIntensityThroughRepeatedWrites)
{
    TLampClass* lamp = NewLamp();
    ASSERT_NE(lamp, nullptr);
    lamp->SetModeStatic();
    lamp->SetColor(0xFFFFB070);
    // Unlike Particle, this takes the last match, so after NewGlow it finds the glow just made.
    auto newest = [](TLampClass* l) {
        FXParticleClass* last = nullptr;
        for (TBaseRenderUnit* c : l->ChildsBRU)
            if (auto* p = dynamic_cast<FXParticleClass*>(c)) last = p;
        return last;
    };
    enum Op { Tick, Factor, Intensity, Color, NewGlow, Copy };
    // X is read by Factor and Intensity, Argb by Color. The other steps use neither.
    struct Step {
        Op What;
        float X;
        uint32_t Argb;
    };
    // Repeats and near repeats are mixed on purpose. Factors 0 and 0.001 both give black, as 0x99
    // x 0.001 is below 1, so the intensity changes while the colour does not. Each NewGlow follows
    // a colour already written, which the new sprite must still receive.
    const Step steps[] = {{Factor, 0.5f, 0},   {Tick, 0, 0},      {Factor, 0.5f, 0},      {Tick, 0, 0},
                          {Factor, 0.51f, 0},  {Intensity, 1, 0}, {Factor, 1, 0},         {Tick, 0, 0},
                          {Color, 0, 0x00336699}, {Tick, 0, 0},   {Factor, 1, 0},         {NewGlow, 0, 0},
                          {Tick, 0, 0},        {Factor, 0, 0},    {Factor, 0.001f, 0},    {NewGlow, 0, 0},
                          {Factor, 2, 0},      {Copy, 0, 0},      {Factor, 2, 0},         {Tick, 0, 0}};
    // Moves to the copy at the Copy step, so the steps after it test a lamp whose settings and
    // glow came from copying.
    TLampClass* checked = lamp;
    uint32_t shown = 0;
    int n = 0;
    for (const Step& s : steps) {
        switch (s.What) {
        case Tick: checked->Tick(5); break;
        case Factor: checked->SetIntensityFactor(s.X); break;
        case Intensity: checked->SetIntensity(s.X); break;
        case Color: checked->SetColor(s.Argb); break;
        case NewGlow: checked->CreateParticle(); break;
        case Copy:
            checked = dynamic_cast<TLampClass*>(checked->CreateCopy(TLampClass::Class(), Unit));
            ASSERT_NE(checked, nullptr);
            Unit->AddChild(checked);
            break;
        }
        // A colour shows with the next write of the intensity.
        if (s.What != Color) shown = ScaleColorRGB(checked->GetColor(), checked->GetCurIntensity());
        // Looked up anew at each step, because NewGlow and Copy change which particle counts.
        FXParticleClass* glow = newest(checked);
        ASSERT_NE(glow, nullptr);
        EXPECT_EQ(glow->GetColor(), shown) << "step " << n;
        ++n;
    }
}

}  // namespace
