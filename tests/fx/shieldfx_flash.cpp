// Shield flashes: the opacity curve of the keys, the shells and how long
// they keep the flash alive, the hit interval, where each kind of spawner's
// line puts the flash, and lines that miss the ellipsoid.
#include <cmath>

#include "ShieldKit.h"
#include "fx/FX_Bullet.h"
#include "scene/RE_AnimatedObj.h"
#include "scene/RE_Helper.h"

namespace {

using shieldkit::TShieldTest;

// Spawns shield flashes on a ship and reads back their opacity, hit vector and dead or visible
// flags. Load builds a template from a snippet of script keys, Spawn puts a flash on the ship for
// a bullet, laser or other spawner, and ticking the flash moves it along its opacity curve. The
// spawner's line decides where the flash faces and whether it shows at all. The kit's clock stands
// apart from those ticks: it spaces hits in time, so tests set it by hand. Failures surface as
// EShutdownRequested, with the wording left in the report text.
const char* const kThreeKeys =
    "intensity_keys = {{percents = '0', intensity = '0'}, {percents = '50', intensity = '1'}, "
    "{percents = '100', intensity = '0.5'}}";

class ShieldFx : public TShieldTest {
protected:
    // The ship is both the flash's parent and its ShieldBRU. The cast gives null when nothing was
    // spawned or when the effect is of another class, so tests check the pointer before reading
    // from it.
    FXShieldClass* Spawn(FXShieldClass* templ, ShipClass* ship, TBaseRenderUnit* spawner)
    {
        FXDescrStruct d;
        d.ShieldBRU = ship;
        d.ShieldBRUSpawner = spawner;
        return dynamic_cast<FXShieldClass*>(ship->SpawnEffect(templ, &d));
    }
    FXBulletClass* Bullet(TD3DXVector3 at, TD3DXVector3 velocity)
    {
        auto* b = static_cast<FXBulletClass*>(FXBulletClass::Class().Init(Root));
        Root->AddChild(b);
        b->Particle().Position = at;
        b->Particle().Velocity = velocity;
        return b;
    }
    // The shells' axis is the basis's first row.
    static TD3DXVector3 Axis(const TD3DXMatrix& m) { return {m._11, m._12, m._13}; }
};

TEST_F(ShieldFx, KeysGiveTheCurveOverTheAnimation)
{
    FXShieldClass* t = Load(kThreeKeys);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->GetKeys()->size(), 3u);
    // Phases run from 0 to 1 while the keys are in percent. Between keys the value is linear: 0.25
    // lies halfway from 0% to 50% and gives 0.5, and 0.75 lies halfway from 1 down to 0.5 and
    // gives 0.75.
    const struct {
        float Phase, Want;
    } rows[] = {{0, 0}, {0.25f, 0.5f}, {0.5f, 1}, {0.75f, 0.75f}, {1, 0.5f}};
    for (const auto& r : rows) {
        // Starting at -1, which is outside the curve, keeps an output that was never written from
        // passing as the 0 expected at phase 0.
        float x = -1;
        EXPECT_TRUE(t->IntensityAt(r.Phase, x)) << r.Phase;
        EXPECT_FLOAT_EQ(x, r.Want) << r.Phase;
    }
}

TEST_F(ShieldFx, EqualPercentsAreSkippedNotDividedByZero)
{
    FXShieldClass* t = Load("intensity_keys = {{percents = '0', intensity = '0'}, {percents = '50', intensity = '1'}, "
                            "{percents = '50', intensity = '0.2'}, {percents = '100', intensity = '0.2'}}");
    ASSERT_TRUE(t);
    float x = -1;
    // Two keys share 50%, so the span between them has zero width. At exactly 0.5 the first of
    // them wins with 1; past it the span from the second key to 100% is flat at 0.2.
    ASSERT_TRUE(t->IntensityAt(0.5f, x));
    EXPECT_FLOAT_EQ(x, 1);
    ASSERT_TRUE(t->IntensityAt(0.75f, x));
    EXPECT_FLOAT_EQ(x, 0.2f);
}

TEST_F(ShieldFx, APercentThatIsNoNumberIsReported)
{
    EXPECT_THROW(Load("intensity_keys = {{percents = 'half', intensity = '1'}}"), EShutdownRequested);
    EXPECT_NE(roottest::ReportsText().find("LoadShieldsTable: percents: sh"), std::string::npos)
        << roottest::ReportsText();
}

TEST_F(ShieldFx, TheKeyListEndsWithoutALuaError)
{
    // Each shield loaded printed the failed index of the key after its last.
    Lua.SetErrorEcho(true);
    testing::internal::CaptureStderr();
    FXShieldClass* t = Load(kThreeKeys);
    // The captured text is collected and the echo switched off before the first assertion, because
    // a failing ASSERT leaves the test at once and would otherwise leave both in force.
    const std::string printed = testing::internal::GetCapturedStderr();
    Lua.SetErrorEcho(false);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetKeys()->size(), 3u);
    EXPECT_EQ(printed, "");
}

TEST_F(ShieldFx, WithoutKeysTheFlashEndsAtOnce)
{
    FXShieldClass* t = Load("");
    ASSERT_TRUE(t);
    ShipClass* ship = Ship();
    FXShieldClass* s = Spawn(t, ship, Bullet({5, 0, 0}, {1, 0, 0}));
    ASSERT_TRUE(s);
    // A template without keys still loads and spawns a live flash; it is the first tick that ends
    // it.
    EXPECT_FALSE(s->_Is(BRU_DEAD));
    s->Tick(16);
    EXPECT_TRUE(s->_Is(BRU_DEAD));
}

TEST_F(ShieldFx, ShellsEndWithTheirAnimationUnlessLooped)
{
    for (bool loop : {false, true}) {
        FreeTemplates();
        FXShieldClass* t = Load(std::string(kThreeKeys) + (loop ? ", loopanimation = '1'" : ""));
        ASSERT_TRUE(t);
        ShipClass* ship = Ship();
        FXShieldClass* s = Spawn(t, ship, Bullet({5, 0, 0}, {1, 0, 0}));
        ASSERT_TRUE(s);
        int shells = 0;
        for (TBaseRenderUnit* c : s->ChildsBRU)
            if (auto* a = dynamic_cast<AnimatedObjClass*>(c)) {
                ++shells;
                // Masking both flags and comparing for equality demands exactly one of them:
                // ANIM_LOOP for a looped shell, ANIM_RELEASE for one that ends by itself.
                EXPECT_EQ(a->GetAnimFlags() & (ANIM_LOOP | ANIM_RELEASE), loop ? ANIM_LOOP : ANIM_RELEASE);
            }
        EXPECT_EQ(shells, 2);
        // Half-way through the shells are at the curve's top.
        for (int i = 0; i < 15; ++i) s->MakeTicks(1000.0f / 30);
        s->MakeTicks(0);
        EXPECT_NEAR(s->GetIntensity(), 1.0f, 0.05f);
        // Forty more steps bring the total to about 1830 ms, well past the end of a single run, so
        // only a looped flash can still be alive.
        for (int i = 0; i < 40; ++i) s->MakeTicks(1000.0f / 30);
        EXPECT_EQ(s->_Is(BRU_DEAD), !loop) << "loop " << loop;
    }
}

TEST_F(ShieldFx, TwoHitsWithinAQuarterSecondFlashOnce)
{
    FXShieldClass* t = Load(kThreeKeys);
    ShipClass* ship = Ship();
    FXShieldClass* a = Spawn(t, ship, Bullet({5, 0, 0}, {1, 0, 0}));
    shieldkit::ClockNow() = 100;  // 0.1 s later
    FXShieldClass* b = Spawn(t, ship, Bullet({5, 0, 0}, {1, 0, 0}));
    // The third hit comes 400 ms after the first and 300 ms after the second, beyond the quarter
    // second counted from either.
    shieldkit::ClockNow() = 400;
    FXShieldClass* c = Spawn(t, ship, Bullet({5, 0, 0}, {1, 0, 0}));
    // A suppressed hit still returns an object; it is born dead and invisible rather than null.
    ASSERT_TRUE(a && b && c);
    EXPECT_FALSE(a->_Is(BRU_DEAD));
    EXPECT_TRUE(b->_Is(BRU_DEAD));
    EXPECT_FALSE(b->_Is(BRU_VISIBLE));
    EXPECT_FALSE(c->_Is(BRU_DEAD));
}

TEST_F(ShieldFx, EachSpawnerKindsLineFacesTheFlash)
{
    FXShieldClass* t = Load(kThreeKeys);
    ShipClass* ship = Ship();
    auto* laser = static_cast<FXLaserClass*>(FXLaserClass::Class().Init(Root));
    Root->AddChild(laser);
    laser->SetPoints({0, 5, 0}, {0, 0, 0});
    const struct {
        TBaseRenderUnit* Spawner;
        // The hit vector points back to where the shot came from: a bullet at x = 5 flying along
        // -x gives +x, and a laser from y = 5 to the origin gives +y.
        TD3DXVector3 Hit;
    } rows[] = {{Bullet({5, 0, 0}, {-2, 0, 0}), {1, 0, 0}}, {laser, {0, 1, 0}}};
    for (const auto& r : rows) {
        // Moving the clock on by a full second keeps the hit interval from suppressing the second
        // row's flash.
        shieldkit::ClockNow() += 1000;
        FXShieldClass* s = Spawn(t, ship, r.Spawner);
        ASSERT_TRUE(s);
        EXPECT_NEAR(s->GetHitVector().x, r.Hit.x, 1e-4f);
        EXPECT_NEAR(s->GetHitVector().y, r.Hit.y, 1e-4f);
        EXPECT_NEAR(s->GetHitVector().z, r.Hit.z, 1e-4f);
        const TD3DXVector3 z = Axis(s->GetLocalMatrix());
        EXPECT_NEAR(z.x, r.Hit.x, 1e-4f);
        EXPECT_NEAR(z.y, r.Hit.y, 1e-4f);
        TBaseRenderUnit* helper = nullptr;
        EXPECT_TRUE(s->GetHelper("glow_helper", helper) && helper);
    }
}

TEST_F(ShieldFx, ALineMissingTheEllipsoidShowsNoFlash)
{
    FXShieldClass* t = Load(kThreeKeys);
    ShipClass* ship = Ship();
    // This bullet flies along y and its line stays at x = 5, passing beside the ship, whereas the
    // other bullets' lines run through it.
    FXShieldClass* s = Spawn(t, ship, Bullet({5, 5, 0}, {0, 1, 0}));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->_Is(BRU_DEAD));
    EXPECT_FALSE(s->_Is(BRU_VISIBLE));
    // A miss is an ordinary outcome, so it must leave no report.
    EXPECT_TRUE(roottest::ReportsText().empty()) << roottest::ReportsText();
}

TEST_F(ShieldFx, AnUnknownSpawnerIsReported)
{
    FXShieldClass* t = Load(kThreeKeys);
    ShipClass* ship = Ship();
    // A plain helper is neither a bullet nor a laser; the report quotes its name, which is why it
    // is called "odd".
    TBaseRenderUnit* h = Root->AddHelper("odd", {5, 0, 0});
    EXPECT_THROW(Spawn(t, ship, h), EShutdownRequested);
    EXPECT_NE(roottest::ReportsText().find("Undefined type of ShieldBRUSpawner: odd"), std::string::npos);
}

TEST_F(ShieldFx, OnlyTheIntensityIsReadable)
{
    FXShieldClass* t = Load(kThreeKeys);
    // The calls go through the base interface, as code that knows only IColorInterface would make
    // them.
    IColorInterface* c = t;
    EXPECT_THROW(c->SetIntensity(1), EShutdownRequested);
    EXPECT_THROW(c->GetColorDWORD(), EShutdownRequested);
    const std::string r = roottest::ReportsText();
    EXPECT_NE(r.find("FXShieldClass.SetIntensity"), std::string::npos);
    EXPECT_NE(r.find("FXShieldClass.GetColorDWORD"), std::string::npos);
    EXPECT_EQ(c->GetIntensity(), 0);
}

}  // namespace

namespace {

TEST_F(ShieldFx, TheSpawnRowPutsTheFlashUnderTheShip)
{
    Load(kThreeKeys);
    ShipClass* ship = Ship();
    auto* b = static_cast<FXBulletClass*>(FXBulletClass::Class().Init(Root));
    Root->AddChild(b);
    b->Particle().Position = {0, 0, 5};
    b->Particle().Velocity = {0, 0, -1};
    // FXSpawn takes its arguments as text: the template's handle is read from the hex field of its
    // table entry, and the ship and the bullet are passed as handle text. Load's result is
    // therefore not needed.
    TBaseRenderUnit* u = FXSpawn({"", Eval(FxEntryExpr("sh") + ".hex"), HandleText(ship), HandleText(b)});
    ASSERT_NE(u, nullptr) << roottest::ReportsText();
    EXPECT_EQ(u->GetParent(), ship);
    EXPECT_FALSE(u->_Is(BRU_DEAD));
    EXPECT_NEAR(static_cast<FXShieldClass*>(u)->GetHitVector().z, 1, 1e-4f);
}

}  // namespace
