// Bursts: the whole burst at once, released the tick after its last particle
// (with the "!attached" helper), following or staying, one colour, the keys
// and the "poorfx" release.
#include <gtest/gtest.h>

#include "fx/EmitterKit.h"

namespace {

// Spawns bursts from small Lua templates and follows them from the first particle to the release
// of the burst and its helper. SetUp loads one particle and three bursts: a short attached one, a
// longer one that is not attached, and one without particles. Tests spawn them at the ship's "h1"
// helper and then advance time through root ticks, frames or single particle steps. A burst can be
// freed during such a loop, so the loops hold its handle and ask whether it is alive before
// touching the pointer.
class FxBurst : public emitterkit::TEmitterTest {
protected:
    void SetUp() override
    {
        TEmitterTest::SetUp();
        // Lower and upper limits are equal in these templates, so speed, size and lifetime have
        // exact expected values whatever is drawn between them. Only 'b' sets color2 and only 'n'
        // sets notattached.
        Load("fx.p = {id = 'p', type = 'particle'} "
             "fx.b = {id = 'b', type = 'burst', numParticles = '3', vmin = '10', vmax = '10', MinSize = '2', "
             "MaxSize = '2', MinLifeTime = '0.09', MaxLifeTime = '0.09', particleID = 'p', color = 'FF804020', "
             "color2 = '00000000', friction = '0'} "
             "fx.n = {id = 'n', type = 'burst', numParticles = '3', vmin = '0', vmax = '0', MinSize = '1', "
             "MaxSize = '1', MinLifeTime = '1', MaxLifeTime = '1', particleID = 'p', color = 'FFFFFFFF', "
             "friction = '5', notattached = '1'} "
             "fx.z = {id = 'z', type = 'burst', numParticles = '0', vmin = '0', vmax = '0', MinSize = '1', "
             "MaxSize = '1', MinLifeTime = '1', MaxLifeTime = '1', particleID = 'p', color = 'FFFFFFFF', "
             "friction = '0'}",
             {"p", "b", "n", "z"});
    }
    static std::vector<FXParticleClass*> Particles(TBaseRenderUnit* u)
    {
        std::vector<FXParticleClass*> list;
        // Looks at direct children only and skips those of another class, so the count is one of
        // particles, not of all children.
        for (TBaseRenderUnit* c : u->ChildsBRU)
            if (auto* p = dynamic_cast<FXParticleClass*>(c)) list.push_back(p);
        return list;
    }
};

TEST_F(FxBurst, ThreeParticlesThenReleasedTheTickAfterTheLast)
{
    auto* b = dynamic_cast<FXBurstClass*>(Spawn("b", {ShipH(), "h1"}));
    ASSERT_NE(b, nullptr);
    const std::vector<FXParticleClass*> ps = Particles(b);
    ASSERT_EQ(ps.size(), 3u);
    for (FXParticleClass* p : ps) {
        // The direction is left open; only the length of the velocity is fixed, by vmin = vmax =
        // 10.
        EXPECT_NEAR(std::sqrt(p->GetVelocity().x * p->GetVelocity().x + p->GetVelocity().y * p->GetVelocity().y +
                              p->GetVelocity().z * p->GetVelocity().z),
                    10, 1e-4);
        EXPECT_EQ(p->GetColor(), 0xFF804020u);
        EXPECT_EQ(p->GetSize(), 2);
        EXPECT_FLOAT_EQ(p->GetParticleLifeTime(), 0.09f);
        EXPECT_EQ(p->GetParticlePosition().x, 0) << "at the burst's own point";
    }
    const float order = b->GetRenderOrder();
    EXPECT_GE(order, 1.01f);
    EXPECT_LT(order, 2.0f);
    EXPECT_TRUE(b->_Is(BRU_FX) && b->_Is(BRU_BLENDED));
    const uint32_t id = b->Handle();
    int lastDied = -1;
    for (int i = 0; i < 10 && brutest::Alive(id); ++i) {
        // Read before the tick, so the branch below can tell a burst that dies in this tick from
        // one already dead.
        const bool wasDead = b->_Is(BRU_DEAD);
        Root->MakeTicks(20);
        // Ticks of 20 ms give 80 ms after i = 3 and 100 ms after i = 4, the first total past 90
        // ms. The particles therefore go at i = 4 and the burst is marked dead at i = 5.
        if (lastDied < 0 && FXLiveChildCount(b) == 0) {
            lastDied = i;
            EXPECT_FALSE(b->_Is(BRU_DEAD)) << "not in the tick its last particle dies";
        } else if (lastDied >= 0 && !wasDead) {
            EXPECT_TRUE(b->_Is(BRU_DEAD)) << "the tick after";
            EXPECT_EQ(i, lastDied + 1);
        }
        // Takes the dead burst out of the root and destroys it, which ends the loop through the
        // Alive test.
        Root->CleanAndRemoveZeroElementsFromChildsBRUList();
        EODestroyManager().Process();
    }
    EXPECT_EQ(lastDied, 4) << "0.09 s in 20 ms steps";
    EXPECT_FALSE(brutest::Alive(id));
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(FxBurst, AttachedFollowsNotAttachedStaysWithItsHelper)
{
    auto* a = dynamic_cast<FXBurstClass*>(Spawn("b", {ShipH(), "h1"}));
    auto* n = dynamic_cast<FXBurstClass*>(Spawn("n", {ShipH(), "h1"}));
    ASSERT_TRUE(a && n);
    EXPECT_FALSE(a->IsNotAttached());
    ASSERT_TRUE(n->IsNotAttached());
    TBaseRenderUnit* helper = nullptr;
    ASSERT_TRUE(n->GetPositionSource()->GetHelperBRU(helper));
    EXPECT_EQ(helper->GetName().rfind("!attached", 0), 0u) << helper->GetName();
    EXPECT_EQ(helper->GetParent(), Root->GetHelpersContainer());
    // The ship moves from 100 to 200 before both bursts follow. The attached one must move with
    // it; the other keeps the place where it was spawned.
    Place(Ship, 200);
    a->Follow();
    n->Follow();
    EXPECT_FLOAT_EQ(a->GetWorldMatrix()._41, 200) << "rides on the ship's helper";
    EXPECT_FLOAT_EQ(n->GetWorldMatrix()._41, 100) << "stays where the ship was";
    // Both handles are taken while burst and helper still exist, since neither pointer may be read
    // once the loop has freed them.
    const uint32_t nid = n->Handle(), hid = helper->Handle();
    for (int i = 0; i < 60 && brutest::Alive(nid); ++i) Frame();
    EXPECT_FALSE(brutest::Alive(nid));
    // The helper is released by the end of its burst, so it gets one more frame to be cleared away
    // itself.
    Frame();
    EXPECT_FALSE(brutest::Alive(hid)) << "the helper goes with its burst";
}

TEST_F(FxBurst, WithoutColor2TheParticlesKeepOneColour)
{
    auto* n = Spawn("n", {ShipH(), "h1"});
    ASSERT_NE(n, nullptr);
    for (FXParticleClass* p : Particles(n)) {
        // Half of the 1 s life: blue falls from 255 to about 128 while alpha stays at 255, so the
        // fade works on the colour and not on the alpha.
        p->Step(500);
        EXPECT_EQ(p->GetColor() >> 24, 0xFFu);
        EXPECT_NEAR(int(p->GetColor() & 0xFF), 0x80, 1) << "one colour, fading by half at half the life";
    }
}

TEST_F(FxBurst, NoParticlesLivesUntilItsParentGoesAndPoorEffectsReleaseAtOnce)
{
    TBaseRenderUnit* z = Spawn("z", {ShipH(), "h1"});
    ASSERT_NE(z, nullptr);
    // An empty burst has no last particle whose death could start the release, so having no
    // children must not count as finished.
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_FALSE(z->_Is(BRU_DEAD)) << "kept: never had a particle";
    Settings.Values["poorfx"] = "1";
    // Under poor effects even 'b', which has three particles in its template, comes back without
    // children and already marked dead. Spawn still returns a unit, not null.
    for (const char* key : {"b", "z"}) {
        TBaseRenderUnit* u = Spawn(key, {ShipH(), "h1"});
        ASSERT_NE(u, nullptr);
        EXPECT_TRUE(u->_Is(BRU_DEAD)) << key << ": no particles, no sounds, gone";
        EXPECT_TRUE(u->ChildsBRU.empty());
    }
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(FxBurst, MissingKeysAndMissingTemplatesAreFatal)
{
    struct TCase {
        std::string Lua;
        std::string Report;
    };
    // A missing key and one that is no number give the same report. The third case lacks several
    // keys and names vmax, so loading stops at the first one it fails to read.
    const TCase cases[] = {
        {"fx.q = {id = 'q', type = 'burst', vmin = '1'}", "FXBurstClass.CreateFromLua: q: numParticles"},
        {"fx.q = {id = 'q', type = 'burst', numParticles = 'x'}", "FXBurstClass.CreateFromLua: q: numParticles"},
        {"fx.q = {id = 'q', type = 'burst', numParticles = '1'}", "FXBurstClass.CreateFromLua: q: vmax"},
        {"fx.q = {id = 'q', type = 'smoke_blend', vmax = '1', vmin = '1', MaxSize = '1', MinSize = '1', "
         "MaxLifeTime = '1', MinLifeTime = '1', color = '1', friction = '1'}",
         "FXSmokeClass.CreateFromLua: q: frequency"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Report);
        yorv_test::Reports().clear();
        Run(c.Lua + " fxorder = {'q'}");
        EXPECT_THROW(LoadFxTemplates(), EShutdownRequested);
        EXPECT_TRUE(yorv_test::Reported(c.Report)) << roottest::ReportsText();
    }
    yorv_test::Reports().clear();
    // Lua assigns the table by reference, so fx.b2 and fx.b are one table and both now carry the
    // id 'b2'. An unknown particleID passes loading and is fatal only when the burst is spawned.
    Run("fx.b.particleID = 'none' fx.b2 = fx.b fx.b2.id = 'b2' fxorder = {'b2'}");
    LoadFxTemplates();
    EXPECT_THROW(Spawn("b2", {ShipH(), "h1"}), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("someone try spawn unregistered fx: \"none\""));
}

}  // namespace
