// A location load with 2,000 helpers (groups of ten in each of the four
// helper lists), the script side being Lua stand-ins that count the calls;
// against the same number of prepared calls of one chunk with its data as
// arguments. Per helper.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "core/LuaMachine.h"
#include "game/ge_BGU.h"
#include "game/ge_param.h"
#include "game/ge_pools.h"
#include "game/ge_scene.h"
#include "game/ge_script.h"

namespace {

constexpr int kHelpers = 2000;
constexpr int kGroup = 10;

// Owns the Lua machine and the game tree for one benchmark. Make must run before the location is
// used, and Free before the world goes out of scope, because the global LuaMachine points at the
// member M.
struct TWorld {
    TLuaMachine M;
    TGameLocation* Loc = nullptr;

    void Make()
    {
        M.Init();
        M.SetErrorEcho(false);
        LuaMachine = &M;
        // CreateObj and addTrigger add one to n for each call, which BM_LocationLoad reads
        // afterwards; the other functions do nothing, so little script work is timed.
        M.RunCommand("n = 0 function CreateObj(t) n = n + 1 end function addTrigger(t) n = n + 1 end "
                     "function engine_LoadLocation(m) return \"0\" end function loadLocationFiles() end "
                     "function engine_AssignLocationToUHelper() end function updateLocalHelpers() end");
        CreateObjManagers();
        CreateGlobalObjects();
        CreateGlobalLists();
        auto* sub = NewGameNode<TGameSubsystem>("sys", GetRootList("scene"));
        Loc = NewGameNode<TGameLocation>("field", sub->Locations());
        const char* kinds[] = {"mesh", "gen", "trigger", "anchor"};
        for (int g = 0; g < kHelpers / kGroup; ++g) {
            // Groups go round the four lists in turn: group 0 to mesh, 1 to gen, 2 to trigger, 3
            // to anchor, 4 to mesh again. The 200 groups leave 50 groups, or 500 helpers, in each
            // list.
            TBaseGameObject* list = Loc->Find("helpers")->Find(kinds[g % 4]);
            auto* group = NewGameNode<TBaseGameObjectList>("g" + std::to_string(g), list);
            for (int c = 0; c < kGroup; ++c) NewGameNode<TGameObjectIntParam>(std::to_string(c), group);
        }
    }
    void Free()
    {
        FreeGlobalObjects();
        FreeObjManagers();
        EODestroyManager().Process();
        LuaMachine = nullptr;
    }
};

void BM_LocationLoad(benchmark::State& state)
{
    TWorld w;
    w.Make();
    for (auto _ : state) {
        // Sets the value back before each Load, so every iteration starts with the same "0" there.
        w.Loc->Find("loaded")->stringUpdate("0");
        w.Loc->Load();
    }
    // n adds up over all iterations, so "0" means that not one call came through.
    if (LuaEvalStr("n") == "0") state.SkipWithError("no helper reached Lua");
    state.SetItemsProcessed(state.iterations() * kHelpers);
    w.Free();
}
BENCHMARK(BM_LocationLoad)->Unit(benchmark::kMillisecond);

void BM_PreparedCalls(benchmark::State& state)
{
    TWorld w;
    w.Make();
    // The text stays the same for every helper; only the arguments change.
    const std::string chunk = "local id, m, mx, l = ... CreateObj({id = id, class = \"scenic\", spacemodel = m, "
                              "max_name = mx, location = l, selectable = 0, fract_cost = 0, indestructable = 3})";
    std::vector<std::vector<std::optional<std::string>>> args;
    for (int i = 0; i < kHelpers; ++i) {
        // Helper 137 is item 7 of group 13, giving the id "g137", the group "g13" and the model
        // "mesh:g137". The strings are made before the loop, so building them is not timed.
        const std::string id = "g" + std::to_string(i / kGroup) + std::to_string(i % kGroup);
        args.push_back({id, "g" + std::to_string(i / kGroup), "mesh:" + id, std::string("field")});
    }
    for (auto _ : state)
        for (const auto& a : args) GameLuaCall(chunk, a, "bench");
    state.SetItemsProcessed(state.iterations() * kHelpers);
    w.Free();
}
BENCHMARK(BM_PreparedCalls)->Unit(benchmark::kMillisecond);

}  // namespace
