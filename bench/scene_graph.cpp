// World transforms and per-unit ticks over a render-unit tree of 10,000 units.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/eClasses.h"
#include "render/RE_BaseRenderUnit.h"

namespace {

constexpr int TreeSize = 10000;

// A tree of exactly TreeSize units below the root, fanout children per unit,
// breadth first; every unit has a small non-trivial local matrix.
TBaseRenderUnit* BuildTree(int fanout)
{
    TBaseRenderUnit* root = TBaseRenderUnit::Class().Init(nullptr);
    std::vector<TBaseRenderUnit*> level{root};
    int made = 0;
    for (size_t next = 0; made < TreeSize; ++next) {
        TBaseRenderUnit* parent = level[next];
        for (int i = 0; i < fanout && made < TreeSize; ++i) {
            TBaseRenderUnit* u = TBaseRenderUnit::Class().Init(parent);
            TD3DXMatrix m;
            D3DXMatrixRotationZ(m, 0.001f * static_cast<float>(made));
            m._41 = 1.0f;
            m._43 = 0.5f;
            u->SetLocalMatrix(m);
            parent->AddChild(u);
            level.push_back(u);
            ++made;
        }
    }
    return root;
}

void FreeTree(TBaseRenderUnit* root)
{
    if (root->DiscardBRU()) root->Free();
    EODestroyManager().Process();
}

void BM_SmartTransform(benchmark::State& state)
{
    TBaseRenderUnit* root = BuildTree(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        root->SmartTransform(nullptr);
        benchmark::DoNotOptimize(root->ChildsBRU.back()->GetWorldMatrix()._41);
    }
    state.counters["units/s"] = benchmark::Counter(static_cast<double>(TreeSize) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    FreeTree(root);
}

void BM_MakeTicks(benchmark::State& state)
{
    TBaseRenderUnit* root = BuildTree(static_cast<int>(state.range(0)));
    for (auto _ : state) root->MakeTicks(16.0f);
    state.counters["units/s"] = benchmark::Counter(static_cast<double>(TreeSize) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    FreeTree(root);
}

// Both, as the core's tick runs them each frame.
void BM_TransformAndTick(benchmark::State& state)
{
    TBaseRenderUnit* root = BuildTree(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        root->SmartTransform(nullptr);
        root->MakeTicks(16.0f);
    }
    state.counters["units/s"] = benchmark::Counter(static_cast<double>(TreeSize) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    FreeTree(root);
}

// Fanout 100: a flat scene (ships under the root); fanout 4: deep ship parts.
BENCHMARK(BM_SmartTransform)->Arg(100)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MakeTicks)->Arg(100)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransformAndTick)->Arg(100)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
