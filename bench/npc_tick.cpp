// One tick of N computer-steered ships, half of them following leaders in
// formation among dynamic and static obstacles, against the same ships
// ticked with no orders and no obstacles; per ship.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "physics/PE_NPCPhysicComponent.h"
#include "tests/physics/NPCKit.h"

namespace {

// Ships on a grid 400 apart; with obstacles, one ship in 50 is used in
// finding the way (every other ship takes it as a dynamic obstacle) and
// one big station per 100 ships stands among them.
std::vector<BaseAIUnitClass*> MakeFleet(npckit::TNPCWorld& w, int n, bool orders)
{
    std::vector<BaseAIUnitClass*> fleet;
    const int side = int(std::ceil(std::sqrt(double(n))));
    auto at = [&](int i) { return TD3DXVector3{float(i % side) * 400, float(i / side) * 400, 0}; };
    if (orders)
        for (int i = 0; i < n / 100; ++i)
            w.Ship("station" + std::to_string(i), at(i * 100 + 50), npckit::Params(MT_BIG, true), 150);
    for (int i = 0; i < n; ++i) {
        const bool obstacle = orders && i % 50 == 0;
        BaseAIUnitClass* f = w.Ship("s" + std::to_string(i), at(i), npckit::Params(MT_SMALL, obstacle), 20);
        f->SetVelocityVector({60, 10, 0});
        fleet.push_back(f);
    }
    if (!orders) return fleet;
    // The first half flies off (the first eighth leads); each leader takes
    // four followers in formation from the second half.
    for (int i = 0; i < n / 2; ++i) {
        const float a = float(i) * 0.37f;
        fleet[size_t(i)]->NPCComponent->MoveToPoint({1e5f * std::cos(a), 1e5f * std::sin(a), 2e3f}, nullptr,
                                                     nullptr);
    }
    for (int i = n / 2; i < n; ++i) {
        BaseAIUnitClass* leader = fleet[size_t((i - n / 2) / 4)];
        fleet[size_t(i)]->NPCComponent->DoFollowToObject(leader->GetOwnerBRU(), true, nullptr, FOLLOW_IN_FORMATION,
                                                         0);
    }
    return fleet;
}

void Tick(std::vector<BaseAIUnitClass*>& fleet)
{
    for (BaseAIUnitClass* f : fleet) {
        f->Tick(30);
        npckit::TNPCWorld::Sync(f);
    }
}

void Run(benchmark::State& state, bool orders)
{
    npckit::TNPCWorld w;
    std::vector<BaseAIUnitClass*> fleet = MakeFleet(w, int(state.range(0)), orders);
    // Into formation and past the first gathering before measuring.
    for (int i = 0; i < 20; ++i) Tick(fleet);
    for (auto _ : state) {
        Tick(fleet);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_NPCTickFormations(benchmark::State& state) { Run(state, true); }
void BM_NPCTickPlain(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_NPCTickFormations)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NPCTickPlain)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
