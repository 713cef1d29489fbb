// The live-ship check of every ship once a frame: through the root's cached
// ship list (rebuilt once a frame) against a walk of the root's tree per
// call. N ships of 6 units each (a turret, a wing, three plain parts).
#include <benchmark/benchmark.h>

#include <vector>

#include "core/eClasses.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_TEngine.h"
#include "scene/RE_GameOps.h"

namespace {

struct TScene {
    TEngineClass* Root = nullptr;
    std::vector<TBaseRenderUnit*> Ships;
};

TScene Build(int n)
{
    RE_InstallGameOpsMaker();
    TScene s;
    s.Root = static_cast<TEngineClass*>(TEngineClass::Class().Init(nullptr));
    TEngine = s.Root;
    auto add = [](TBaseRenderUnit* parent, uint64_t flags) {
        TBaseRenderUnit* u = TBaseRenderUnit::Class().Init(parent);
        u->_Set(flags);
        parent->AddChild(u);
        return u;
    };
    for (int i = 0; i < n; ++i) {
        TBaseRenderUnit* ship = add(s.Root, BRU_SHIP);
        add(ship, BRU_TURRET);
        add(ship, 0x40000);
        for (int k = 0; k < 3; ++k) add(ship, 0);
        s.Ships.push_back(ship);
    }
    return s;
}

void Free(TScene& s)
{
    if (s.Root->DiscardBRU()) s.Root->Free();
    EODestroyManager().Process();
    TEngine = nullptr;
}

// The check without a list: is the unit anywhere under the root, ship-like
// and alive?
bool WalkFind(TBaseRenderUnit* root, TBaseRenderUnit* unit)
{
    struct TData {
        TBaseRenderUnit* Unit;
        bool Found;
    } data{unit, false};
    root->ForEach(
        [](TBaseRenderUnit* u, void* p) {
            auto* d = static_cast<TData*>(p);
            if (u != d->Unit) return true;
            d->Found = u->_Is(BRU_SHIPLIKE) && !u->_Is(BRU_DEAD | BRU_UNDEFINED);
            return false;
        },
        &data);
    return data.Found;
}

void BM_FindShipCached(benchmark::State& state)
{
    TScene s = Build(static_cast<int>(state.range(0)));
    IShipsOps* ops = s.Root->GetShipsOps();
    for (auto _ : state) {
        // One frame: the root clears the cache, every ship is checked once.
        ops->ClearShipsCache();
        int found = 0;
        for (TBaseRenderUnit* ship : s.Ships) {
            TBaseRenderUnit* u = ship;
            found += s.Root->FindShipBRU(u) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Free(s);
}

void BM_FindShipTreeWalk(benchmark::State& state)
{
    TScene s = Build(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int found = 0;
        for (TBaseRenderUnit* ship : s.Ships) found += WalkFind(s.Root, ship) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Free(s);
}

}  // namespace

BENCHMARK(BM_FindShipCached)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindShipTreeWalk)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
