// World transforms and per-unit ticks over a render-unit tree of 10,000 units.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "render/RE_BaseRenderUnit.h"
#include "scene/RE_Helper.h"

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

// A battle's scene: ships under the root, each with a helper container of
// 20 helpers, four parts and a part below a part; some units of the scene
// stand still (an anchor container of 800 helpers).
constexpr int Ships = 800;

TBaseRenderUnit* BuildShips(std::vector<TBaseRenderUnit*>& ships)
{
    RE_InstallHelperMakers();
    TBaseRenderUnit* root = TBaseRenderUnit::Class().Init(nullptr);
    for (int i = 0; i < Ships; ++i) {
        TBaseRenderUnit* ship = TBaseRenderUnit::Class().Init(root);
        root->AddChild(ship);
        TD3DXMatrix m = IdentityMatrix;
        m._41 = static_cast<float>(i);
        ship->SetLocalMatrix(m);
        for (int h = 0; h < 20; ++h) ship->AddHelper("h" + std::to_string(h), {float(h), 1, 0});
        for (int p = 0; p < 4; ++p) {
            TBaseRenderUnit* part = TBaseRenderUnit::Class().Init(ship);
            ship->AddChild(part);
            if (p == 0) part->AddChild(TBaseRenderUnit::Class().Init(part));
        }
        ships.push_back(ship);
    }
    for (int h = 0; h < Ships; ++h) root->AddHelper("anchor" + std::to_string(h), {float(h), 0, 0});
    return root;
}

// Both walks after moving the given percentage of the ships (0: the scene
// stands still, 100: every ship moves, as in a battle).
void BM_ShipsTransformAndTick(benchmark::State& state)
{
    std::vector<TBaseRenderUnit*> ships;
    TBaseRenderUnit* root = BuildShips(ships);
    const auto moved = static_cast<size_t>(state.range(0)) * ships.size() / 100;
    float step = 0;
    for (auto _ : state) {
        step += 0.5f;
        for (size_t i = 0; i < moved; ++i) {
            TD3DXMatrix m = ships[i]->GetLocalMatrix();
            m._42 = step;
            ships[i]->SetLocalMatrix(m);
        }
        root->SmartTransform(nullptr);
        root->MakeTicks(16.0f);
        benchmark::DoNotOptimize(ships.back()->GetWorldMatrix()._42);
    }
    FreeTree(root);
}

// Fanout 100: a flat scene (ships under the root); fanout 4: deep ship parts.
BENCHMARK(BM_SmartTransform)->Arg(100)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MakeTicks)->Arg(100)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransformAndTick)->Arg(100)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShipsTransformAndTick)->Arg(0)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
