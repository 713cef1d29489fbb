// A frame of N units (100, 1,000) each playing a 31-key track through the
// updater's key-animation queue, against the same units given a local matrix
// each by plain writes, and against the inverted-key form. Items are units;
// "ns/unit" is the time a frame costs per unit.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "render/RE_BaseRenderUnit.h"
#include "render/RE_CMTree.h"
#include "render/RE_KeyAnimation.h"
#include "render/RE_Updater.h"

namespace {

constexpr int Keys = 31;

// One helper "dish" whose track moves key i to (i, 0, 0).
TCMTreeRef MakeTree()
{
    auto tree = std::make_shared<CMTreeClass>("bench.cm");
    auto helper = std::make_unique<CMHelperStruct>();
    helper->Name = "dish";
    auto track = std::make_unique<CMAnimationTrackStruct>();
    track->Name = "dishtrack";
    track->StartFrame = 0;
    track->EndFrame = Keys - 1;
    track->KeyCount = Keys;
    track->AnimationKeys.resize(Keys);
    for (int i = 0; i < Keys; ++i) {
        TD3DXMatrix m = IdentityMatrix;
        m._41 = static_cast<float>(i);
        m._22 = 1.0f + 0.01f * static_cast<float>(i);
        track->AnimationKeys[static_cast<size_t>(i)].Matrix = m;
    }
    helper->Track = std::move(track);
    tree->Helpers.push_back(std::move(helper));
    return tree;
}

struct TWorld {
    TBaseRenderUnit* Root = nullptr;
    TCMTreeRef Tree;
};

TWorld Build(int units, bool keyed, uint32_t flags)
{
    TWorld w;
    w.Tree = MakeTree();
    w.Root = TBaseRenderUnit::Class().Init(nullptr);
    for (int i = 0; i < units; ++i) {
        TBaseRenderUnit* u = TBaseRenderUnit::Class().Init(w.Root);
        w.Root->AddChild(u);
        if (!keyed) continue;
        u->AttachKeyAnimation(w.Tree, "dish");
        if (IKeyAnimation* a = u->GetKeyAnimation()) a->SetFlags(flags);
    }
    return w;
}

void Free(TWorld& w)
{
    if (w.Root->DiscardBRU()) w.Root->Free();
    EODestroyManager().Process();
    // A tick sweeps the freed components' holes out of the queue, so the next
    // run walks its own units only.
    int32_t steps = 0;
    IUpdaterTicks->Tick(steps, 20.0f);
}

void Report(benchmark::State& state, int units)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * units);
    state.counters["ns/unit"] = benchmark::Counter(static_cast<double>(units) * 1e-9,
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void Keyed(benchmark::State& state, uint32_t flags)
{
    const int units = static_cast<int>(state.range(0));
    TWorld w = Build(units, true, flags);
    UpdaterClass* queue = IUpdaterTicks->GetKeyAnimationQueue();
    if (!queue || queue->EntryCount() != static_cast<size_t>(units))
        state.SkipWithError("the key-animation queue does not hold just the units");
    for (auto _ : state) {
        int32_t steps = 0;
        // One whole 20 ms step: every component ticks once a frame.
        IUpdaterTicks->Tick(steps, 20.0f);
        benchmark::DoNotOptimize(w.Root->ChildsBRU.back()->GetLocalMatrix()._41);
    }
    Report(state, units);
    Free(w);
}

void BM_KeyAnimatedUnits(benchmark::State& state) { Keyed(state, 0); }
void BM_KeyAnimatedUnitsInverted(benchmark::State& state) { Keyed(state, KEYANIM_INVERSE); }

// The same number of local-matrix writes, the matrix picked as cheaply as a
// key (a moving translation), without the clock.
void BM_PlainLocalMatrixWrites(benchmark::State& state)
{
    const int units = static_cast<int>(state.range(0));
    TWorld w = Build(units, false, 0);
    float t = 0;
    for (auto _ : state) {
        t += 1.0f;
        if (t > Keys) t = 0;
        TD3DXMatrix m = IdentityMatrix;
        m._41 = t;
        for (TBaseRenderUnit* u : w.Root->ChildsBRU) u->SetLocalMatrix(m);
        benchmark::DoNotOptimize(w.Root->ChildsBRU.back()->GetLocalMatrix()._41);
    }
    Report(state, units);
    Free(w);
}

}  // namespace

BENCHMARK(BM_KeyAnimatedUnits)->Arg(100)->Arg(1000);
BENCHMARK(BM_KeyAnimatedUnitsInverted)->Arg(100)->Arg(1000);
BENCHMARK(BM_PlainLocalMatrixWrites)->Arg(100)->Arg(1000);
