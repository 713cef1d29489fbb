// One slice of N flight units (their step, matrix and the copy into the
// render unit) against the bare physics units of the same flights, per unit.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_NPCPhysicComponent.h"
#include "render/RE_BaseRenderUnit.h"
#include "scene/RE_PhysicOps.h"
#include "tests/physics/PhysicsKit.h"

namespace {

// Sends n flights towards distant points and times one step of all of them, with and without
// render units. Target spreads the goals on a circle of radius 1,000,000, 0.37 radians apart. The
// last of 10,000 flights starts at x = 399,960, so each begins about 600,000 or more from its goal
// and keeps flying. Both benchmarks use the same positions, speeds and goals, so the difference
// between them is the cost of the flight unit and its copy.
TD3DXVector3 Target(int i)
{
    const float a = float(i) * 0.37f;
    return {1e6f * std::cos(a), 1e6f * std::sin(a), 1e4f};
}

void BM_FlightUnitSlice(benchmark::State& state)
{
    RE_InstallPhysicOpsMakers();
    const int n = int(state.range(0));
    auto* config = new PhConfigObjClass();
    config->Data = phystest::DefaultParams();
    std::vector<TBaseRenderUnit*> units;
    std::vector<BaseAIUnitClass*> flights;
    for (int i = 0; i < n; ++i) {
        auto* u = static_cast<TBaseRenderUnit*>(TBaseRenderUnit::Class().Init(nullptr));
        auto* f = new BaseAIUnitClass();
        f->Init(u, config);
        f->Position = {i * 40.0, (i % 7) * 25.0, (i % 3) * 10.0};
        f->SetVelocityVector({50, 0, 0});
        f->NPCComponent->MovePoint->SetPoint(Target(i));
        f->NPCComponent->SetState(DOMOVETOPOINT);
        units.push_back(u);
        flights.push_back(f);
    }
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            // The step comes first, so that the copy takes this slice's result and not the
            // previous one.
            flights[size_t(i)]->Tick(30);
            units[size_t(i)]->SyncFromBPU();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Flights are freed before the units they were set up with, and the config they share goes
    // after both.
    for (BaseAIUnitClass* f : flights) f->Free();
    for (TBaseRenderUnit* u : units)
        if (u->DiscardBRU()) u->Free();
    config->Free();
    EODestroyManager().Process();
}
BENCHMARK(BM_FlightUnitSlice)->Arg(100)->Arg(1000)->Arg(10000);

void BM_BarePhysicUnitSlice(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<std::unique_ptr<phystest::TFlight>> fleet;
    for (int i = 0; i < n; ++i) {
        auto f = std::make_unique<phystest::TFlight>();
        f->Owner->Position = {i * 40.0, (i % 7) * 25.0, (i % 3) * 10.0};
        f->Owner->Vel->SetValue({50, 0, 0});
        f->Unit->MovePoint->SetPoint(Target(i));
        f->Unit->SetState(DOMOVETOPOINT);
        fleet.push_back(std::move(f));
    }
    for (auto _ : state) {
        for (auto& f : fleet) f->Unit->Tick(30);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Cleared by hand because the vector would otherwise live until the function returns, after
    // the destroy manager has run.
    fleet.clear();
    EODestroyManager().Process();
}
BENCHMARK(BM_BarePhysicUnitSlice)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
