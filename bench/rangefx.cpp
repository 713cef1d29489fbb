// One tick of a range effect over 100 x 1,000 ranged links, against the
// same distance tests in a plain loop over positions and radii held in
// arrays. Per pair.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/PlacedObjects.h"
#include "game/ge_param.h"
#include "game/ge_rangefx.h"

namespace {

constexpr int kObjs1 = 100;
constexpr int kObjs2 = 1000;

// Both benchmarks build this same world: the effect walks the linked objects, the plain loop walks
// the two position arrays.
struct TField : benchhud::TPlacedObjects {
    std::vector<TD3DXVector3> Positions1, Positions2;
    TGameRangeEffect* Effect = nullptr;

    void Add(TGameObjsLinksList* list, TBaseGameSceneObject* obj, float radius)
    {
        auto* link = NewGameNode<TGameObjectRangedLink>(obj->Name(), list);
        link->Obj()->SetValue(obj);
        link->Radius()->SetValue(radius);
    }
    void Make()
    {
        CreateObjManagers();
        CreateGlobalObjects();
        CreateGlobalLists();
        TBaseGameSceneObject* holder = MakeObject("holder", {});
        Effect = NewGameNode<TGameRangeEffect>("range", holder->Effects());
        // The fixed seed gives both benchmarks identical positions, so their "in" counters
        // describe the same layout.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> at(-2000, 2000);
        for (int i = 0; i < kObjs1 + kObjs2; ++i) {
            const TD3DXVector3 p{at(rng), at(rng), at(rng)};
            const bool first = i < kObjs1;
            // Indices 0 to 99 go to the first list and 100 to 1099 to the second. The radius of
            // 100 must stay equal to the literals in BM_PlainLoop, or the two sides test different
            // ranges.
            Add(first ? Effect->Objs1() : Effect->Objs2(), MakeObject("o" + std::to_string(i), p), 100);
            (first ? Positions1 : Positions2).push_back(p);
        }
    }
    void Free()
    {
        FreeGlobalObjects();
        FreeObjManagers();
        FreeUnits();
        EODestroyManager().Process();
    }
};

void BM_RangeEffectTick(benchmark::State& state)
{
    TField f;
    f.Make();
    for (auto _ : state) {
        // The handler is called directly, so no walk of the node tree is timed.
        f.Effect->onTickFunc(f.Effect, nullptr);
        benchmark::DoNotOptimize(f.Effect->InRadiusAll());
    }
    // One iteration counts as 100 x 1,000 = 100,000 pairs.
    state.SetItemsProcessed(state.iterations() * kObjs1 * kObjs2);
    // Read before Free tears the world down.
    state.counters["in"] = f.Effect->InRadiusAll();
    f.Free();
}
BENCHMARK(BM_RangeEffectTick)->Unit(benchmark::kMicrosecond);

void BM_PlainLoop(benchmark::State& state)
{
    TField f;
    f.Make();
    int32_t in = 0;
    for (auto _ : state) {
        in = 0;
        for (const TD3DXVector3& b : f.Positions2) {
            // Counting touches without leaving the loop early keeps all 100 tests per object. An
            // object touched by three of the first set still adds only one to in.
            int32_t touched = 0;
            for (const TD3DXVector3& a : f.Positions1)
                if (RangedTouch(a, 100, b, 100)) ++touched;
            if (touched) ++in;
        }
        benchmark::DoNotOptimize(in);
    }
    state.SetItemsProcessed(state.iterations() * kObjs1 * kObjs2);
    state.counters["in"] = in;
    f.Free();
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
