// The Lua mirror over a subtree of 10,000 nodes: 1,000 lists of nine values
// (three integers, three floats, three texts) under one list. Writing runs
// one chunk per assignment; reading evaluates each value with two chunks.
#include <benchmark/benchmark.h>

#include <string>

#include "core/LuaMachine.h"
#include "core/eClasses.h"
#include "game/ge_BGU.h"
#include "game/ge_param.h"
#include "game/ge_script.h"

namespace {

constexpr int ListCount = 1000;
// The root, plus ten nodes for each list: the list itself and its nine values. That makes 10,001.
constexpr int NodeCount = 1 + ListCount * 10;

// Holds the machine and the tree together. Copying is barred because the global LuaMachine keeps
// the address of this object's own Machine.
class MirrorWorld {
public:
    MirrorWorld()
    {
        GE_RegisterScriptFunctions();
        Machine.Init();
        LuaMachine = &Machine;
        CreateGlobalObjects();
        CreateGlobalLists();
        Root = NewGameNode<TBaseGameObjectList>("bench", GetRootList("obj"));
        for (int i = 0; i < ListCount; ++i) {
            TBaseGameObject* list = NewGameNode<TBaseGameObjectList>("n" + std::to_string(i), Root);
            for (int k = 0; k < 3; ++k) {
                // List 2, for example, gets the integers 6, 7 and 8, the floats 0.5, 0.75 and 1.0,
                // and "text 2" three times.
                NewGameNode<TGameObjectIntParam>("i" + std::to_string(k), list)->SetValue(i * 3 + k);
                NewGameNode<TGameObjectSubParam>("f" + std::to_string(k), list)->SetValue(0.25f * static_cast<float>(i + k));
                NewGameNode<TGameObjectStringParam>("s" + std::to_string(k), list)->SetValue("text " + std::to_string(i));
            }
        }
    }
    // The tree and the destroy queue are dealt with while LuaMachine is still set; Machine itself
    // is destroyed after this body, being a member.
    ~MirrorWorld()
    {
        FreeGlobalObjects();
        EODestroyManager().Process();
        LuaMachine = nullptr;
    }
    MirrorWorld(const MirrorWorld&) = delete;
    MirrorWorld& operator=(const MirrorWorld&) = delete;

    TLuaMachine Machine;
    TBaseGameObject* Root = nullptr;
};

// Call it after the loop, when the iteration count is final. The inverted rate is seconds per
// node: 10 passes in 0.2 s are 100,010 nodes, about 2 microseconds each.
void PerNode(benchmark::State& state)
{
    state.counters["per_node"] = benchmark::Counter(static_cast<double>(state.iterations()) * NodeCount,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_UpdateToScript(benchmark::State& state)
{
    MirrorWorld world;
    for (auto _ : state) world.Root->UpdateToScript("t");
    PerNode(state);
}
BENCHMARK(BM_UpdateToScript)->Unit(benchmark::kMillisecond);

void BM_UpdateToEngine(benchmark::State& state)
{
    MirrorWorld world;
    // One untimed write puts the values under "t", so that the timed reads have something to find.
    world.Root->UpdateToScript("t");
    for (auto _ : state) world.Root->UpdateToEngine("t");
    PerNode(state);
}
BENCHMARK(BM_UpdateToEngine)->Unit(benchmark::kMillisecond);

}  // namespace
