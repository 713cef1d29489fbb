// 1,000 parameter bars, each bound to the durability of a ship of its own,
// ticking through the node tree (the value read, both parts laid out and
// coloured) against the bare computation of the same splits and levels.
// The values change every tick, so every bar moves. "per_node" is the time
// a bar takes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/LuaMachine.h"
#include "game/ge_mesh.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "game/ge_player.h"
#include "game/ge_pools.h"
#include "interface/IE_Bars.h"
#include "interface/IE_LabelNode.h"
#include "scene/RE_Ship.h"
#include "tests/interface/NodeAdd.h"

namespace {

constexpr int kBars = 1000;

// Make must run before Move, and Free before the struct goes away, because the global LuaMachine
// points at the member M in between. Params keeps one entry per bar, in creation order, so index i
// means ship "s" + i and bar "bar" + i.
struct TBars {
    TLuaMachine M;
    TMegaButton* Root = nullptr;
    std::vector<TGameObjectParam*> Params;

    // The machine and the managers are set up before the first node or ship is created. Each ship
    // gets a maximum of 100, so the values Move writes are also percentages.
    void Make()
    {
        GE_InstallMeshTable();
        RE_InstallSceneUnits();
        M.Init();
        M.SetErrorEcho(false);
        LuaMachine = &M;
        CreateObjManagers();
        CreateGlobalObjects();
        CreateGlobalLists();
        Root = new TMegaButton();
        Root->Name = "root";
        for (int i = 0; i < kBars; ++i) {
            auto* ship = NewGameNode<TGameObject>("s" + std::to_string(i), GetRootList("obj"));
            TGameObjectParam* p = ship->Params()->Param("durability");
            p->Max()->SetValue(100);
            Params.push_back(p);
            auto* bar = Add<TAHObjParamBar>(Root, "bar" + std::to_string(i));
            Add<TMegaButton>(bar, "Bar_1");
            Add<TMegaButton>(bar, "Bar_2");
            bar->SetProperty("WIDTH", "100");
            bar->SetProperty("HEIGHT", "8");
            bar->SetProperty("DCOLOR1_100", "FF00FF00");
            bar->SetProperty("DCOLOR1_50", "FFFFFF00");
            bar->SetProperty("DCOLOR1_25", "FFFF0000");
            bar->SetProperty("PARAMID", "durability");
            // The bar gets its ship as text: the handle, cast to a signed 32-bit integer and
            // printed in decimal.
            bar->SetProperty("OBJPOINTER", std::to_string(static_cast<int32_t>(ship->Handle())));
        }
    }
    template <class T>
    static T* Add(TSimpleNode* parent, const std::string& name)
    {
        return ui_test::AddNode<T>(parent, name);
    }
    void Move(int64_t tick)
    {
        // The remainder keeps values within 0 to 100, the parameter's maximum. At tick 1, bar 99
        // gets 100 and bar 100 wraps to 0.
        for (size_t i = 0; i < Params.size(); ++i)
            Params[i]->Cur()->SetValue(static_cast<float>((static_cast<int64_t>(i) + tick) % 101));
    }
    void Free()
    {
        // The node tree goes first, then the objects and their managers. The destroy manager is
        // processed while LuaMachine is still set.
        Root->Free();
        FreeGlobalObjects();
        FreeObjManagers();
        EODestroyManager().Process();
        LuaMachine = nullptr;
    }
};

void PerNode(benchmark::State& state)
{
    // The rate is bars per second and kInvert turns it into seconds per bar: 10 iterations in 0.02
    // s are 10,000 bars, so 2 microseconds each.
    state.counters["per_node"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBars, benchmark::Counter::kIsRate |
                                                                              benchmark::Counter::kInvert);
}

void BM_BarsTick(benchmark::State& state)
{
    TBars b;
    b.Make();
    int64_t tick = 0;
    for (auto _ : state) {
        // Move is inside the timed loop here and in the bare benchmark, so both figures include
        // the cost of writing the values.
        b.Move(++tick);
        b.Root->TickTree(10);
    }
    PerNode(state);
    b.Free();
}
BENCHMARK(BM_BarsTick)->Unit(benchmark::kMicrosecond);

// The same values read, split and levelled into plain arrays.
void BM_BareBarComputation(benchmark::State& state)
{
    TBars b;
    // The full node tree is built here too but never ticked; the loop uses only Params.
    b.Make();
    std::vector<int32_t> split(kBars), level(kBars);
    int64_t tick = 0;
    for (auto _ : state) {
        b.Move(++tick);
        for (int i = 0; i < kBars; ++i) {
            TGameObjectParam* p = b.Params[static_cast<size_t>(i)];
            const float max = p->Max()->GetValue();
            // A zero maximum gives 0 instead of a division by zero. A value of 50 out of 100 gives
            // 0.5, hence a split of 50.
            const float v = max != 0 ? p->Cur()->GetValue() / max : 0.0f;
            split[static_cast<size_t>(i)] = static_cast<int32_t>(std::trunc(100.0f * v));
            level[static_cast<size_t>(i)] = TActiveHelperBar::Level(v);
        }
        // Nothing else reads the arrays, so this keeps the compiler from dropping the work that
        // fills them.
        benchmark::DoNotOptimize(split.data());
        benchmark::DoNotOptimize(level.data());
    }
    PerNode(state);
    b.Free();
}
BENCHMARK(BM_BareBarComputation)->Unit(benchmark::kMicrosecond);

}  // namespace
