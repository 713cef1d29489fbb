// The scan of the ship AI: 200 ships of the ship model guarding one anchor
// scan among 1,000 targetable hostile ships (all inside the guard radius):
// each scan hands the anchor to the lists, chooses the enemy the fewest
// others attack and starts its attack sequence. Per scan, beside
// BM_PlainChoiceLoop: the same choice over arrays (each target's body, side's
// attitude and number of attackers).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/LuaMachine.h"
#include "game/ai_shipmodel.h"
#include "game/ai_tasks.h"
#include "game/ge_BGU.h"
#include "game/ge_env.h"
#include "game/ge_events.h"
#include "game/ge_objects.h"
#include "game/ge_pools.h"
#include "platform/rtl.h"
#include "scene/RE_Ship.h"

namespace {

constexpr int kGuards = 200;
constexpr int kTargets = 1000;

// Make fills the world and Free must be called by hand on each way out, since no destructor does
// it. Units keeps creation order: the anchor at 0, the targets at 1 to 1000, the guards after
// them; BM_PlainChoiceLoop slices it by those positions.
struct TWorld {
    TLuaMachine Lua;
    std::vector<TGameObject*> Guards;
    std::vector<TBaseRenderUnit*> Units;

    TBaseRenderUnit* Body(TBaseGameSceneObject* obj, float r, float x, float y, float z)
    {
        auto* u = new ShipClass();
        u->InitBRU(nullptr);
        TD3DXMatrix m = IdentityMatrix;
        // Scaling each axis by r / sqrt(3) puts the point (1, 1, 1) at distance r from the centre:
        // for r = 10 the scale is about 5.77, and 5.77 * sqrt(3) = 10.
        m._11 = m._22 = m._33 = r / std::sqrt(3.0f);
        m._41 = x;
        m._42 = y;
        m._43 = z;
        u->SetBaseMatrix(m);
        u->SmartTransform(nullptr);
        Units.push_back(u);
        obj->SetBRUHex(u);
        return u;
    }
    TGameObject* Ship(const std::string& name, const char* fraction)
    {
        auto* o = NewGameNode<TGameObject>(name, GetRootList("obj"));
        o->Find("fraction")->stringUpdate(fraction);
        o->OnCreated()->Deactivate();
        o->SetSOClass(2);
        return o;
    }
    void Make()
    {
        Lua.Init();
        Lua.SetErrorEcho(false);
        LuaMachine = &Lua;
        CreateObjManagers();
        CreateGlobalObjects();
        CreateGlobalLists();
        goman->createStandartManagers();
        for (const char* f : {"red", "blue"}) NewGameNode<TFraction>(f, GetRootList("fractions"));
        // Both fractions must exist before this path is looked up. The 20 is the same attitude the
        // plain loop holds in its array, under its cut-off of 50.
        GetObjectByPath("fractions.red.attitudes.blue")->stringUpdate("20");
        for (const char* id : {"newAttackManeur", "patrolProcess", "nothing"})
            NewGameNode<TGameObjTaskManager>(id, GetRootList("sequences"));
        auto* anchor = NewGameNode<TBaseGameSceneObject>("post", GetRootList("obj"));
        Body(anchor, 5, 0, 0, 0);
        // Reseeding in each Make gives both benchmarks the same draw of coordinates.
        rtl::Randomize(7);
        auto coord = [] { return static_cast<float>(rtl::Random(8000)) - 4000.0f; };
        for (int i = 0; i < kTargets; ++i) {
            TGameObject* t = Ship("t" + std::to_string(i), "blue");
            Body(t, 10, coord(), coord(), coord());
            dynamic_cast<TGameEvent*>(t->Find("isTargeted"))->Activate();
        }
        for (int i = 0; i < kGuards; ++i) {
            TGameObject* g = Ship("g" + std::to_string(i), "red");
            Body(g, 10, coord(), coord(), coord());
            // The ship's own "ai" node goes first, so that the name leads to the model made next;
            // BM_ShipModelScan finds it by that name.
            g->Find("ai")->Delete();
            auto* model = NewGameNode<TGameObjectShipAIModel>("ai", g);
            model->Link("curAnchor")->SetValue(anchor);
            // Coordinates reach about 4000 on each axis, so the farthest corner is some 6928 from
            // the anchor and the range of 20000 excludes no target.
            model->Float("maxAnchorRange")->SetValue(20000);
            Guards.push_back(g);
        }
    }
    void Free()
    {
        // The game objects go before the render units they were given, and the deferred frees run
        // while LuaMachine is still set. It is cleared last because it points into this TWorld.
        FreeGlobalObjects();
        for (TBaseRenderUnit* u : Units)
            if (u->DiscardBRU()) u->Free();
        FreeObjManagers();
        EODestroyManager().Process();
        LuaMachine = nullptr;
    }
};

void BM_ShipModelScan(benchmark::State& state)
{
    TWorld w;
    w.Make();
    // The events are looked up before the timed loop, so only the scans are measured. The world is
    // not rebuilt between iterations: later scans meet the state earlier ones left.
    std::vector<TGameEvent*> scans;
    for (TGameObject* g : w.Guards) {
        auto* model = dynamic_cast<TGameObjectShipAIModel*>(g->Find("ai"));
        if (!model) {
            state.SkipWithError("no ship model");
            w.Free();
            return;
        }
        scans.push_back(model->AiEvent("onScan"));
    }
    for (auto _ : state)
        for (TGameEvent* scan : scans) scan->Event();
    state.SetItemsProcessed(state.iterations() * kGuards);
    w.Free();
}
BENCHMARK(BM_ShipModelScan)->Unit(benchmark::kMillisecond);

void BM_PlainChoiceLoop(benchmark::State& state)
{
    TWorld w;
    w.Make();
    TBaseRenderUnit* anchor = w.Units[0];
    // Skips the anchor at 0 and stops before the guards.
    const std::vector<TBaseRenderUnit*> targets(w.Units.begin() + 1, w.Units.begin() + 1 + kTargets);
    const std::vector<float> attitudes(kTargets, 20.0f);
    const std::vector<int32_t> attackers(kTargets, 0);
    for (auto _ : state)
        for (int g = 0; g < kGuards; ++g) {
            // Built anew for each guard, so its set-up counts in the cost of every choice.
            THexReach reach(anchor, 20000, THexReach::TKind::Centres);
            int best = -1;
            int32_t fewest = 99999;
            for (size_t i = 0; i < targets.size(); ++i) {
                if (reach.Beyond(targets[i]) || attitudes[i] >= 50) continue;
                // Strictly less, so the first of equals wins: with all counts at 0, target 0 is
                // taken and the rest are still visited and compared.
                if (attackers[i] < fewest) {
                    fewest = attackers[i];
                    best = int(i);
                }
            }
            // Keeps the compiler from dropping the search, whose result nothing else reads.
            benchmark::DoNotOptimize(best);
        }
    state.SetItemsProcessed(state.iterations() * kGuards);
    w.Free();
}
BENCHMARK(BM_PlainChoiceLoop)->Unit(benchmark::kMillisecond);

}  // namespace
