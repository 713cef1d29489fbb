// A damage effect splashing over 1,000 targetable ships, against the same
// effect delivered to each of them directly (one effect a ship, no splash).
// Per ship.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "game/ge_BGU.h"
#include "game/ge_damage.h"
#include "game/ge_events.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "game/ge_pools.h"
#include "render/RE_BaseRenderUnit.h"

namespace {

// Measures what one damage effect costs per ship reached. TCluster sets up a target and a line of
// ships outside the timed loop, and Hit creates an effect on a ship and fires its enable event.
// One benchmark calls Hit once on the target with a large splash, the other once on each ship
// without splash. Both divide by kShips, so their figures compare directly.
constexpr int kShips = 1000;

struct TCluster {
    std::vector<TBaseRenderUnit*> Units;
    std::vector<TGameObject*> Ships;
    TGameObject* Target = nullptr;

    TGameObject* MakeShip(const std::string& name, float x)
    {
        auto* u = static_cast<TBaseRenderUnit*>(TBaseRenderUnit::Class().Init(nullptr));
        TD3DXMatrix m = IdentityMatrix;
        m._41 = x;
        u->SetBaseMatrix(m);
        u->SmartTransform(nullptr);
        Units.push_back(u);
        auto* o = NewGameNode<TGameObject>(name, GetRootList("obj"));
        o->OnCreated()->Deactivate();
        o->SetBRUHex(u);
        o->SetSOClass(2);
        static_cast<TGameEvent*>(o->Find("isTargeted"))->Activate();
        // Damage 0 keeps every ship alive however long the run.
        for (const char* p : {"shield", "armor", "durability", "temperature", "defencefactor"}) {
            TGameObjectParam* param = o->Params()->Param(p);
            param->Max()->SetValue(1e9f);
            param->Cur()->SetValue(100);
        }
        return o;
    }
    void Make()
    {
        CreateObjManagers();
        CreateGlobalObjects();
        CreateGlobalLists();
        // The target stands at x = 0 and is not in Ships, so its own hit is not among the counted
        // items.
        Target = MakeShip("target", 0);
        // All within the splash radius below, one unit apart.
        for (int i = 0; i < kShips; ++i) Ships.push_back(MakeShip("s" + std::to_string(i), float(i + 1)));
    }
    void Free()
    {
        // Game objects go before the render units, because each ship was given its unit through
        // SetBRUHex.
        FreeGlobalObjects();
        FreeObjManagers();
        for (TBaseRenderUnit* u : Units)
            if (u->DiscardBRU()) u->Free();
        EODestroyManager().Process();
    }
};

void Hit(TGameObject* at, float splash)
{
    auto* dmg = NewGameNode<TDamageEffect>("dmg", at->Effects());
    dmg->SetSplash(splash);
    dmg->SetShieldDamage(0);
    TGameEvent* enable = dmg->OnEnable();
    // The event data names the ship to hit, so it has to be set before Event fires.
    enable->SetEventData(at);
    enable->Event();
}

void BM_SplashOverShips(benchmark::State& state)
{
    TCluster c;
    c.Make();
    for (auto _ : state) {
        Hit(c.Target, 1e6f);
        // Ticked inside the timed loop in both benchmarks, so clearing this list is part of both
        // results.
        GetRootList("deleted")->Tick(0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kShips);
    c.Free();
}
BENCHMARK(BM_SplashOverShips)->Unit(benchmark::kMicrosecond);

void BM_DirectToEachShip(benchmark::State& state)
{
    TCluster c;
    c.Make();
    for (auto _ : state) {
        for (TGameObject* s : c.Ships) Hit(s, 0);
        GetRootList("deleted")->Tick(0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kShips);
    c.Free();
}
BENCHMARK(BM_DirectToEachShip)->Unit(benchmark::kMicrosecond);

}  // namespace
