// Destruction effects: a delayed effect on the destroyed ship, one that finds
// its ship gone, and the wreck: its delay, its drift, its own effects and
// its end.
#include "ObjFxKit.h"

#include "game/ge_env.h"
#include "scene/ShipTestKit.h"

using yorv_test::Reported;
using yorv_test::Reports;

namespace {

// Each test fills a mesh's "destroyFx" list through Burst or Wreck, fires the ship's destroyed
// event with Destroy and then counts ticks. Times are multiples of 0.125 s, the step of one Tick,
// so a delay of 0.25 s ends exactly on the second tick. Spawned effects are found under Obj by the
// name prefix "dFx_".
class DestroyEffects : public objfxtest::ObjFxKit {
protected:
    void SetUp() override
    {
        ObjFxKit::SetUp();
        yorv_test::WriteText(Dir + "/hc_hull.cm", shiptest::ShipModelBytes());
        M.RunCommand("function length(t) if t == nil then return 0 end return table.getn(t) end mesh = { wreck = {}, hull = {} }");
        // The Lua command the game calls is replaced by a recorder that joins its three arguments
        // with commas. An empty third argument therefore leaves a trailing comma in the expected
        // text.
        M.RunCommand("phc = {} function engine_PhCommand(a, b, c) phc[#phc + 1] = a .. ',' .. b .. ',' .. c end");
        ShipMesh = Mesh("hull");
        WreckMesh = Mesh("wreck");
        Ship1 = Ship("ship1");
        Ship1->Find("mesh")->stringUpdate("hull");
        Hull = Body(Ship1, 10, {100, 20, 0});
    }
    TGameMesh* Mesh(const std::string& name)
    {
        auto* m = NewGameNode<TGameMesh>(name, GetRootList("mesh"));
        m->Find("path")->stringUpdate(Dir);
        m->Find("name")->stringUpdate("hc_hull");
        m->Find("physic_params")->Find("ph_Type")->stringUpdate("container");
        m->Find("physic_params")->Find("ph_MaxVelocity")->stringUpdate("20");
        m->Find("physic_params")->Find("ph_AccelerateTime")->stringUpdate("4");
        m->Find("physic_params")->Find("ph_MaxRotateVelocity")->stringUpdate("57.3");
        return m;
    }
    // The text fields are written before onCreatedFunc is called by hand, so that call already
    // finds the effect, its helper and its delay in place.
    void Burst(TGameMesh* m, float time, const char* helper = "core")
    {
        auto* e = NewGameNode<TDestroyFxLink>("burst", m->Find("destroyFx"));
        e->Find("fx")->stringUpdate("boom");
        e->Find("helperId")->stringUpdate(helper);
        e->Find("time")->stringUpdate(std::to_string(time));
        e->onCreatedFunc();
    }
    // The time is the delay until the wreck gets its body, and the lifetime runs from that moment.
    // The mesh is WreckMesh, so whatever Burst puts on WreckMesh becomes the wreck's own closing
    // effect.
    void Wreck(TGameMesh* m, float time, float lifetime)
    {
        auto* e = NewGameNode<TDestroyFxAbandonedLink>("wreck", m->Find("destroyFx"));
        e->Find("time")->stringUpdate(std::to_string(time));
        e->Find("lifetime")->stringUpdate(std::to_string(lifetime));
        e->Find("mesh")->stringUpdate("wreck");
    }
    // Only the event is fired. The ship stays in the tree, so a test chooses when it disappears by
    // calling Delete itself.
    void Destroy(TGameObject* o) { o->OnDestroyed()->Event(); }
    // A wreck is not pooled: freed by the pass of "deleted".
    static bool Gone(uint32_t handle) { return FindObjectByHandle(handle) == nullptr; }
    std::vector<std::string> PhCommands()
    {
        std::vector<std::string> out;
        const int n = static_cast<int>(LuaNumber("#phc"));
        for (int i = 1; i <= n; ++i) out.push_back(LuaEvalStr("phc[" + std::to_string(i) + "]"));
        return out;
    }
    TGameMesh* ShipMesh = nullptr;
    TGameMesh* WreckMesh = nullptr;
    TGameObject* Ship1 = nullptr;
    ShipClass* Hull = nullptr;
};

TEST_F(DestroyEffects, ABurstShowsOnTheDestroyedShipAfterItsDelay)
{
    Burst(ShipMesh, 0.25f);
    Destroy(Ship1);
    std::vector<TBaseGameObject*> fx = Named(Obj, "dFx_");
    ASSERT_EQ(fx.size(), 1u);
    Tick();
    EXPECT_TRUE(objfxtest::Record().Calls.empty()) << "0.125 s of 0.25";
    Tick();
    ASSERT_EQ(objfxtest::Record().Calls.size(), 1u);
    // A recorded call reads as template handle, carrier handle and helper, parted by bars. Here
    // the carrier is the ship's body.
    EXPECT_EQ(objfxtest::Record().Calls[0], "|" + Handle(Boom) + "|" + Handle(Hull) + "|core");
    auto* destroyFx = static_cast<TGameObjectDestroyFx*>(fx[0]);
    EXPECT_EQ(destroyFx->GetBRU(), SpawnedUnit(0));
    EndEffect(0);
    EXPECT_TRUE(destroyFx->IsDeleted()) << "gone with its effect";
    Tick();
    // EndEffect marks the object at once, but it leaves the tree one tick later. The pointer can
    // still be read here because the object is pooled and not freed.
    EXPECT_EQ(destroyFx->Parent(), nullptr) << "back in its pool";
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
}

TEST_F(DestroyEffects, ABurstWhoseShipWentFirstGoesBackToItsPool)
{
    Burst(ShipMesh, 0.25f);
    Destroy(Ship1);
    auto* destroyFx = static_cast<TGameObjectDestroyFx*>(Named(Obj, "dFx_").at(0));
    Tick();
    // One tick of the two has passed, so the ship goes in the middle of the delay.
    Ship1->Delete();
    Tick();
    EXPECT_TRUE(objfxtest::Record().Calls.empty());
    EXPECT_TRUE(destroyFx->IsDeleted()) << "nothing to show its effect on";
    Tick();
    EXPECT_EQ(destroyFx->Parent(), nullptr) << "back in its pool";
    EXPECT_TRUE(Named(Obj, "dFx_").empty());
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
}

// The timeline in ticks of 0.125 s: two until the wreck is built, four of lifetime, then two more
// for the delay of its own burst, after which it is freed.
TEST_F(DestroyEffects, AWreckDriftsForItsLifetimeThenBurstsAndGoes)
{
    Wreck(ShipMesh, 0.25f, 0.5f);
    Burst(WreckMesh, 0.25f, "w1");
    Destroy(Ship1);
    auto* wreck = dynamic_cast<TAbandonedDestroyFx*>(Named(Obj, "dFx_").at(0));
    ASSERT_NE(wreck, nullptr);
    Tick();
    EXPECT_EQ(wreck->GetBRU(), nullptr) << "0.125 s of 0.25";
    Tick();
    ASSERT_TRUE(Reports().empty()) << roottest::ReportsText();
    ASSERT_NE(wreck->GetBRU(), nullptr) << "built at the end of its delay";
    ASSERT_NE(wreck->GetPh(), nullptr);
    EXPECT_EQ(PhCommands(), std::vector<std::string>{wreck->Name() + ",startFluctuation,"});
    TD3DXVector3 p0, p1;
    wreck->GetPh()->GetPosition(p0);
    EXPECT_NEAR(p0.x, 100, 5) << "where the ship was";
    EXPECT_NEAR(p0.y, 20, 5);
    Ship1->Delete();
    // Physics alone is stepped here. No game tick passes, so none of the wreck's lifetime is used
    // up and the count below starts from zero.
    for (int i = 0; i < 10; ++i) Env.TickPhys(30);
    wreck->GetPh()->GetPosition(p1);
    const float dx = p1.x - p0.x, dy = p1.y - p0.y, dz = p1.z - p0.z;
    EXPECT_GT(std::sqrt(dx * dx + dy * dy + dz * dz), 0.5f) << "it drifts";
    for (int i = 0; i < 3; ++i) Tick();
    // The "isDeleted" node and IsDeleted() are different things: the node turns 1 when the
    // lifetime ends, while IsDeleted() stays false until the wreck's own burst has had its turn.
    EXPECT_EQ(wreck->Find("isDeleted")->singleValue(), 0) << "0.375 s of its 0.5";
    Tick();
    EXPECT_EQ(wreck->Find("isDeleted")->singleValue(), 1) << "destroyed at the end of its lifetime";
    std::vector<TBaseGameObject*> own = Named(Obj, "dFx_");
    ASSERT_EQ(own.size(), 2u) << "the wreck and its own burst";
    Tick();
    EXPECT_FALSE(wreck->IsDeleted()) << "waits for its own burst";
    // Both handles are taken now because the next tick frees the wreck, and its pointer must not
    // be used after that.
    const std::string body = Handle(wreck->GetBRU());
    const uint32_t h = wreck->Handle();
    Tick();
    ASSERT_EQ(objfxtest::Record().Calls.size(), 1u);
    EXPECT_EQ(objfxtest::Record().Calls[0], "|" + Handle(Boom) + "|" + body + "|w1");
    EXPECT_TRUE(Gone(h));
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
}

// Unlike a burst in the same position, which goes back silently, a wreck without a ship leaves one
// report. It is freed in the very tick that ends its delay.
TEST_F(DestroyEffects, AWreckWhoseShipWentFirstIsNotBuilt)
{
    Wreck(ShipMesh, 0.25f, 0.5f);
    Destroy(Ship1);
    auto* wreck = dynamic_cast<TAbandonedDestroyFx*>(Named(Obj, "dFx_").at(0));
    const uint32_t h = wreck->Handle();
    Tick();
    Ship1->Delete();
    Tick();
    EXPECT_TRUE(Gone(h));
    EXPECT_TRUE(PhCommands().empty());
    ASSERT_EQ(Reports().size(), 1u) << roottest::ReportsText();
    EXPECT_TRUE(Reported("the destroyed object has no body, no wreck"));
}

TEST_F(DestroyEffects, PoorFxSpawnsNoDestructionEffects)
{
    Burst(ShipMesh, 0.25f);
    Wreck(ShipMesh, 0.5f, 1);
    SetPoorFx(1);
    // Called directly to see the result: 0, although the links hold delays of 0.25 and 0.5.
    EXPECT_EQ(ShipMesh->spawnDestroyFx(Ship1), 0.0f);
    EXPECT_TRUE(Named(Obj, "dFx_").empty());
}

TEST_F(DestroyEffects, AWreckWithoutEffectsGoesTheTickAfterItsLifetime)
{
    Wreck(ShipMesh, 0.125f, 0.25f);
    Destroy(Ship1);
    auto* wreck = dynamic_cast<TAbandonedDestroyFx*>(Named(Obj, "dFx_").at(0));
    Tick();  // built
    ASSERT_NE(wreck->GetBRU(), nullptr) << roottest::ReportsText();
    Tick();
    Tick();  // lifetime over: destroyed, its "deffect" waits 0 s
    EXPECT_EQ(wreck->Find("isDeleted")->singleValue(), 1);
    EXPECT_FALSE(wreck->IsDeleted());
    const uint32_t h = wreck->Handle();
    Tick();
    EXPECT_TRUE(Gone(h));
}

}  // namespace
