// engine_PhRange and engine_PhCommand("stop") called from Lua once for each
// of N ships (AI scripts do this per ship and tick), against the same loop
// calling an empty engine function; items are calls.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/LuaMachine.h"
#include "game/ge_BGU.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "game/ge_pools.h"
#include "game/ge_script.h"
#include "tests/physics/NPCKit.h"

namespace {

int engine_Nothing(lua_State*) { return 0; }

// N ships under "obj" named s1 .. sN, each with its flight unit as "ph",
// and their handles in the Lua table hex.
struct TFleet {
    explicit TFleet(int n)
    {
        GE_RegisterScriptFunctions();
        M.Init();
        // Not a row of the engine table: registered on this state only.
        lua_register(M.State(), "engine_Nothing", LuaSafe<engine_Nothing>);
        M.SetErrorEcho(false);
        LuaMachine = &M;
        CreateObjManagers();
        CreateGlobalObjects();
        CreateGlobalLists();
        TBaseGameObject* obj = GetRootList("obj");
        std::string code = "hex = {}";
        for (int i = 1; i <= n; ++i) {
            const std::string name = "s" + std::to_string(i);
            BaseAIUnitClass* f = World.Ship(name, {float(i) * 50, 0, 0});
            auto* o = NewGameNode<TGameObject>(name, obj);
            dynamic_cast<TGameObjectFreeLink*>(o->Find("ph"))->SetValue(f);
            code += " hex[" + std::to_string(i) + "] = '" + std::to_string(f->GetOwnerBRU()->Handle()) + "'";
        }
        M.RunCommand(code);
        // A chunk that fails stops at its first call: check that all ran.
        M.RunCommand("ran = 0 for i = 1, " + std::to_string(n) +
                     " do engine_PhRange(hex[i], hex[1]) engine_PhCommand('s' .. i, 'stop') engine_Nothing() "
                     "ran = ran + 1 end");
        if (LuaEvalStr("ran") != std::to_string(n)) std::abort();
    }
    ~TFleet()
    {
        FreeGlobalObjects();
        FreeObjManagers();
        LuaMachine = nullptr;
    }
    npckit::TNPCWorld World;
    TLuaMachine M;
};

void Run(benchmark::State& state, const std::string& body)
{
    const int n = int(state.range(0));
    TFleet fleet(n);
    const std::string code = "for i = 1, " + std::to_string(n) + " do " + body + " end";
    for (auto _ : state) fleet.M.RunCommand(code);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_PhRange(benchmark::State& state) { Run(state, "engine_PhRange(hex[i], hex[1])"); }
void BM_PhCommandStop(benchmark::State& state) { Run(state, "engine_PhCommand('s' .. i, 'stop')"); }
void BM_EmptyFunction(benchmark::State& state) { Run(state, "engine_Nothing(hex[i], hex[1])"); }

BENCHMARK(BM_PhRange)->Arg(1000);
BENCHMARK(BM_PhCommandStop)->Arg(1000);
BENCHMARK(BM_EmptyFunction)->Arg(1000);

}  // namespace
