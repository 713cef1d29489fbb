// One physics step of N units flying to points over fake flight units, and a
// plain loop integrating the same velocities and positions, per unit-step.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "physics/PE_BasePhysicUnit.h"
#include "render/RE_Geometry.h"
#include "tests/physics/PhysicsKit.h"

namespace {

// Spreads the units over a loose grid and sends each off at its own angle, 0.37 rad further round
// than the last. Unit 10, for one, starts at {400, 75, 10} and heads along 3.7 rad. The points lie
// a million units out, so the starting offsets hardly change the headings.
std::vector<std::unique_ptr<phystest::TFlight>> MakeFleet(int n)
{
    std::vector<std::unique_ptr<phystest::TFlight>> fleet;
    for (int i = 0; i < n; ++i) {
        auto f = std::make_unique<phystest::TFlight>();
        const float a = float(i) * 0.37f;
        f->Owner->Position = {i * 40.0, (i % 7) * 25.0, (i % 3) * 10.0};
        f->Owner->Vel->SetValue({50, 0, 0});
        f->Unit->MovePoint->SetPoint({1e6f * std::cos(a), 1e6f * std::sin(a), 1e4f});
        f->Unit->SetState(DOMOVETOPOINT);
        fleet.push_back(std::move(f));
    }
    return fleet;
}

void BM_PhysicUnitStep(benchmark::State& state)
{
    auto fleet = MakeFleet(int(state.range(0)));
    for (auto _ : state) {
        for (auto& f : fleet) f->Unit->Tick(30);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Freed after the timed loop, and the destroy queue emptied, so that the next size does not
    // start with leftovers of this one.
    fleet.clear();
    EODestroyManager().Process();
}
BENCHMARK(BM_PhysicUnitStep)->Arg(100)->Arg(1000)->Arg(10000);

// The same thrust, cap and position update without the flight model.
void BM_PlainIntegration(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    std::vector<TD3DXVector3> velocity(n, {50, 0, 0}), thrust(n);
    std::vector<TVector3d> position(n);
    for (size_t i = 0; i < n; ++i) {
        const float a = float(i) * 0.37f;
        thrust[i] = {100 * std::cos(a), 100 * std::sin(a), 0};
    }
    // Thrust adds 100 * 0.03 = 3 to the speed each step. Unit 0 starts at 50 along its thrust and
    // reaches the cap of 200 after 50 steps; from then on the scaling branch runs in about every
    // step.
    const float dt = 0.03f, cap = 200;
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i) {
            TD3DXVector3& v = velocity[i];
            v.x += thrust[i].x * dt;
            v.y += thrust[i].y * dt;
            v.z += thrust[i].z * dt;
            const float len = VecLength(v);
            if (len > cap) VecScale(v, v, cap / len);
            position[i].x += double(v.x) * dt;
            position[i].y += double(v.y) * dt;
            position[i].z += double(v.z) * dt;
        }
        // Nothing reads the positions afterwards; these two calls keep the compiler from dropping
        // the stores.
        benchmark::DoNotOptimize(position.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainIntegration)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
