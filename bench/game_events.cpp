// One pass of the list "ticked" over 9,000 objects, each with a tick event
// whose Lua code runs between the script hooks; and the same pass with
// native handlers only, for contrast.
#include <benchmark/benchmark.h>

#include <string>

#include "core/LuaMachine.h"
#include "core/eClasses.h"
#include "game/ge_BGU.h"
#include "game/ge_events.h"

namespace {

// The firing order holds 10,000 entries at most and the game's own lists
// take some: a full table ends the program.
constexpr int ObjectCount = 9000;

class TickedWorld {
public:
    explicit TickedWorld(const std::string& code)
    {
        Machine.Init();
        LuaMachine = &Machine;
        Machine.RunCommand("n = 0 function setHook(p, c) end function emptyHook() end");
        CreateGlobalObjects();
        CreateGlobalLists();
        TBaseGameObject* obj = GetRootList("obj");
        for (int i = 0; i < ObjectCount; ++i) {
            TBaseGameObject* ship = NewGameNode<TBaseGameObjectList>("ship" + std::to_string(i), obj);
            TBaseGameObject* events = NewGameNode<TGameEventList>("events", ship);
            auto* tick = NewGameNode<TonTick>("onTick", events);
            tick->SetHandler([](TEngineObject*, TEngineObject*) {});
            tick->SetCode(code);
            tick->Activate();
        }
        Ticked = GetRootList("ticked");
    }
    ~TickedWorld()
    {
        FreeGlobalObjects();
        EODestroyManager().Process();
        LuaMachine = nullptr;
    }
    TickedWorld(const TickedWorld&) = delete;
    TickedWorld& operator=(const TickedWorld&) = delete;

    TLuaMachine Machine;
    TBaseGameObject* Ticked = nullptr;
};

void RunTicks(benchmark::State& state, const std::string& code)
{
    TickedWorld world(code);
    for (auto _ : state) world.Ticked->Tick(16.0f);
    // Seconds per object (shown scaled, e.g. us).
    state.counters["per_object"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * ObjectCount,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TickedLuaEvents(benchmark::State& state)
{
    RunTicks(state, "n = n + 1");
}
BENCHMARK(BM_TickedLuaEvents)->Unit(benchmark::kMillisecond);

void BM_TickedNativeEvents(benchmark::State& state)
{
    RunTicks(state, "");
}
BENCHMARK(BM_TickedNativeEvents)->Unit(benchmark::kMillisecond);

}  // namespace
