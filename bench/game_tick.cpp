// One game tick over N game objects with bodies (ships, a tenth of them
// detectors): their creation-free passes of "ticked" (statistics, stealth,
// the detection pass) and the physics step, against a plain loop of the same
// flight-unit ticks and hull-to-hull ranges. Per object.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "game/ge_BGU.h"
#include "game/ge_env.h"
#include "game/ge_events.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "game/ge_pools.h"
#include "physics/PE_BaseAIUnit.h"
#include "render/RE_BaseRenderUnit.h"
#include "scene/RE_PhysicOps.h"
#include "tests/physics/PhysicsKit.h"

namespace {

// Ships whose statistics and own tick run ("ticked" has room for so many).
constexpr int kTickedShips = 1000;

struct TFleet {
    std::vector<TBaseRenderUnit*> Units;
    std::vector<BaseAIUnitClass*> Flights;
    std::vector<TGameObject*> Objects;
    PhConfigObjClass* Config = nullptr;

    // n bodies 300 apart in a line: no detector sees anything, so the
    // detection pass measures every target against every detector.
    void Make(int n, bool asObjects)
    {
        RE_InstallPhysicOpsMakers();
        Config = new PhConfigObjClass();
        Config->Data = phystest::DefaultParams();
        if (asObjects) {
            CreateObjManagers();
            CreateGlobalObjects();
            CreateGlobalLists();
            NewGameNode<TFraction>("f", GetRootList("fractions"));
        }
        for (int i = 0; i < n; ++i) {
            auto* u = static_cast<TBaseRenderUnit*>(TBaseRenderUnit::Class().Init(nullptr));
            TD3DXMatrix m = IdentityMatrix;
            m._41 = float(i) * 300.0f;
            u->SetBaseMatrix(m);
            u->SmartTransform(nullptr);
            auto* f = new BaseAIUnitClass();
            f->Init(u, Config);
            f->SetVelocityVector({10, 0, 0});
            Units.push_back(u);
            Flights.push_back(f);
            if (!asObjects) continue;
            auto* o = NewGameNode<TGameObject>("s" + std::to_string(i), GetRootList("obj"));
            o->Find("fraction")->stringUpdate("f");
            o->OnCreated()->Deactivate();
            o->SetBRUHex(u);
            o->LinkChild("ph")->SetValue(f);
            if (n <= kTickedShips) {
                o->SetSOClass(2);
                o->OnCreated()->Event();
            } else {
                // The firing order of "ticked" holds 10000 events, nine for
                // each ticked ship: past about 1100 ships they are only
                // targetable.
                static_cast<TGameEvent*>(o->Find("isTargeted"))->Activate();
            }
            if (i % 10 == 0) {
                o->FloatChild("detectRange")->SetValue(100);
                o->IntChild("isDetector")->SetValue(1);
            }
            Objects.push_back(o);
        }
    }
    void Free()
    {
        if (!Objects.empty()) {
            FreeGlobalObjects();
            FreeObjManagers();
        }
        for (TBaseRenderUnit* u : Units)
            if (u->DiscardBRU()) u->Free();  // frees its flight unit too
        Config->Free();
        EODestroyManager().Process();
    }
};

void GameTick(float dt)
{
    for (const char* name : {"created", "linked", "created2", "ticked"}) GetRootList(name)->Tick(dt);
    Env.TickPhys(dt);
    GetRootList("deleted")->Tick(dt);
}

void BM_GameTick(benchmark::State& state)
{
    TFleet fleet;
    fleet.Make(int(state.range(0)), true);
    state.SetLabel(state.range(0) <= kTickedShips ? "ticked ships" : "targetable, not ticked");
    for (auto _ : state) {
        GameTick(30);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fleet.Free();
}
BENCHMARK(BM_GameTick)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_PlainFlightAndRangeLoop(benchmark::State& state)
{
    const int n = int(state.range(0));
    TFleet fleet;
    fleet.Make(n, false);
    for (auto _ : state) {
        int64_t sum = 0;
        // The detection pass's ranges: every target against every detector.
        for (int t = 0; t < n; ++t)
            for (int d = 0; d < n; d += 10) sum += GetHexRange(fleet.Units[size_t(d)], fleet.Units[size_t(t)]);
        for (int i = 0; i < n; ++i) {
            fleet.Flights[size_t(i)]->Tick(30);
            fleet.Units[size_t(i)]->SyncFromBPU();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fleet.Free();
}
BENCHMARK(BM_PlainFlightAndRangeLoop)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
