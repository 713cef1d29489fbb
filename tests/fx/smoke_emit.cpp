// Smoke: one particle a period at the carrier on the updater's 20 ms steps,
// stopping on ReleaseSelf or when the carrier goes, released after its last
// particle.
#include <gtest/gtest.h>

#include "fx/EmitterKit.h"
#include "render/RE_Scene.h"
#include "render/RE_Updater.h"

namespace {

// Drives smoke emitters step by step and watches their child lists. SetUp loads one template at
// frequency 10 and one at 200, both with particles that live 0.1 s, or about five steps, so runs
// can stay short. Run alternates a 20 ms emitter step with a frame of the tree, calling the
// emitter directly, while the lost-carrier test lets the updater's queue do the ticking. A test
// that ends with its emitter still alive takes it out of the updater itself.
class FxSmoke : public emitterkit::TEmitterTest {
protected:
    void SetUp() override
    {
        TEmitterTest::SetUp();
        const std::string keys =
            "vmin = '0', vmax = '0', MinSize = '1', MaxSize = '1', MinLifeTime = '0.1', MaxLifeTime = '0.1', "
            "particleID = 'p', color = 'FFFFFFFF', friction = '0'";
        Load("fx.p = {id = 'p', type = 'particle'} fx.s10 = {id = 's10', type = 'smoke_alpha', frequency = '10', " +
                 keys + "} fx.s200 = {id = 's200', type = 'smoke_blend', frequency = '200', " + keys + "}",
             {"p", "s10", "s200"});
    }
    // n updater steps of the emitter and frames of the tree; answers the steps that emitted.
    std::vector<int> Run(FXSmokeClass* s, int n)
    {
        std::vector<int> emitted;
        const uint32_t id = s->Handle();
        // Frame can release the emitter, so its handle is checked before s is touched again.
        for (int i = 0; i < n && brutest::Alive(id); ++i) {
            const size_t before = s->ChildsBRU.size();
            s->_Tick(20);
            // The list is compared before Frame runs, since faded particles leaving it would hide
            // a new one.
            if (s->ChildsBRU.size() > before) emitted.push_back(i);
            Frame();
        }
        return emitted;
    }
};

TEST_F(FxSmoke, FrequencyTenEmitsEveryTenthOfASecondAndTwoHundredEveryStep)
{
    auto* s10 = dynamic_cast<FXSmokeClass*>(Spawn("s10", {ShipH(), "h1"}));
    auto* s200 = dynamic_cast<FXSmokeClass*>(Spawn("s200", {ShipH(), "h1"}));
    ASSERT_TRUE(s10 && s200);
    EXPECT_EQ(s10->GetName(), "smoke_" + s10->GetHex());
    EXPECT_EQ(s10->GetMaterialType(), 4);
    EXPECT_GE(s10->GetRenderOrder(), 2.01f);
    EXPECT_LT(s10->GetRenderOrder(), 3.0f);
    EXPECT_TRUE(IUpdaterTicks->Contains(s10));
    Run(s10, 1);
    FXParticleClass* p = nullptr;
    for (TBaseRenderUnit* c : s10->ChildsBRU)
        if (c && !c->_Is(BRU_DEAD)) p = dynamic_cast<FXParticleClass*>(c);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->GetParticlePosition().x, 100) << "starts at the carrier, in world space";
    EXPECT_EQ(p->GetMaterialType(), 4);
    std::vector<int> e10 = Run(s10, 49);
    // Run counts from 0 again, so these indices shift by one to make room for the single step run
    // earlier, whose emission is put in front as 0.
    for (int& i : e10) ++i;
    e10.insert(e10.begin(), 0);
    ASSERT_GE(e10.size(), 9u);
    EXPECT_EQ(e10[0], 0) << "the first at once";
    // A tenth of a second is five 20 ms steps; 5.5 give or take 0.5 accepts gaps of 5 or 6. Even
    // at 6, fifty steps hold nine emissions: 0, 6, up to 48.
    for (size_t i = 1; i < e10.size(); ++i) EXPECT_NEAR(e10[i] - e10[i - 1], 5.5, 0.5) << i;
    // A frequency of 200 means a 5 ms period, shorter than a step, so each of the 20 steps emits.
    EXPECT_EQ(Run(s200, 20).size(), 20u) << "at most one a step";
    IUpdaterTicks->Remove(s10);
    IUpdaterTicks->Remove(s200);
}

TEST_F(FxSmoke, ReleaseSelfStopsAndTheLastParticleReleases)
{
    auto* s = dynamic_cast<FXSmokeClass*>(Spawn("s200", {ShipH(), "h1"}));
    ASSERT_NE(s, nullptr);
    Run(s, 3);
    s->ReleaseSelf();
    EXPECT_FALSE(s->_Is(BRU_DEAD)) << "drawn until its last particle has faded";
    const uint32_t id = s->Handle();
    // Ten steps are 200 ms, twice a particle's lifetime, which leaves time for the last one to
    // fade.
    EXPECT_TRUE(Run(s, 10).empty());
    EXPECT_FALSE(brutest::Alive(id)) << "released after its last particle";
}

TEST_F(FxSmoke, LosingTheCarrierStopsItAndItIsReleased)
{
    auto* s = dynamic_cast<FXSmokeClass*>(Spawn("s200", {ShipH(), "h1"}));
    ASSERT_NE(s, nullptr);
    const uint32_t id = s->Handle();
    Run(s, 3);
    ASSERT_TRUE(Root->DropChild(Ship));
    brutest::FreeTree(Ship);
    Ship = nullptr;
    EODestroyManager().Process();
    EXPECT_TRUE(s->IsStopping()) << "no carrier: no more particles, ever";
    std::vector<int> emitted;
    for (int i = 0; i < 10 && brutest::Alive(id); ++i) {
        const size_t before = s->ChildsBRU.size();
        int32_t steps = 0;
        IUpdaterTicks->GetGeneralQueue()->TickOnce(steps, 20);
        // The queue's step can itself release the emitter, so the handle is checked again before s
        // is read.
        if (brutest::Alive(id) && s->ChildsBRU.size() > before) emitted.push_back(i);
        Frame();
    }
    EXPECT_TRUE(emitted.empty());
    EXPECT_FALSE(brutest::Alive(id)) << "released after its last particle, and out of the updater";
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(FxSmoke, NothingWhilePaused)
{
    auto* s = dynamic_cast<FXSmokeClass*>(Spawn("s200", {ShipH(), "h1"}));
    ASSERT_NE(s, nullptr);
    auto* saved = DesktopPauseFlag;
    DesktopPauseFlag = [] { return true; };
    EXPECT_TRUE(Run(s, 5).empty());
    // The flag is a global function pointer and is put back before the last run, which shows that
    // emission resumes on the next step.
    DesktopPauseFlag = saved;
    EXPECT_EQ(Run(s, 1).size(), 1u);
    IUpdaterTicks->Remove(s);
}

}  // namespace
