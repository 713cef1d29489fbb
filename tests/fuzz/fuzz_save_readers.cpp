// Bytes as one file of a save or a profile, read by its own reader: the
// first byte picks "player.lua" (loadData into the player), "pship.lua"
// (the demo's loadPlayershipToLua into a ship's gauges) or the profile's
// "settings.lua" (loadData into the player's settings), the rest is the
// file. Whatever the load check lets through is read; a node that reads it
// and saves without a fault saves the same text again after reading its own
// file back. No crash, no hang, nothing leaks, and a fault is a report or a
// shut-down request.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GameLuaKit.h"
#include "core/eClasses.h"
#include "game/ge_BGU.h"
#include "game/ge_param.h"
#include "game/ge_pools.h"
#include "game/ge_saves.h"

namespace {

std::vector<TReportRecord> Reports;
std::string Dir;

TLuaMachine& Machine()
{
    static TLuaMachine* m = [] {
        TLuaMachine* x = fuzzkit::MakeGameMachine("readers", Reports, Dir);
        CreateObjManagers();
        x->RunCommand("dofile(" + LuaQuote(std::string(YORV_SOURCE_DIR) + "/data/demo/Scripts/game/saves.lua") + ")");
        // The ship whose gauges pship.lua fills: a node with the four gauges
        // under "fuzzship" in the global objects, named as the player's ship.
        x->RunCommand(R"lua(
            local realGetVar = engine_GetVar
            function engine_GetVar(path)
              if path == "player.ship" then return "fuzzship" end
              return realGetVar((string.gsub(path, "^obj%.fuzzship", "fuzzship")))
            end
            local realIsVar, realSetVar = engine_IsVar, engine_SetVar
            function engine_IsVar(path) return realIsVar((string.gsub(path, "^obj%.fuzzship", "fuzzship"))) end
            function engine_SetVar(path, v) return realSetVar((string.gsub(path, "^obj%.fuzzship", "fuzzship")), v) end
        )lua");
        return x;
    }();
    return *m;
}

void MakeShip()
{
    auto* ship = NewGameNode<TBaseGameObjectList>("fuzzship", GlobalObjects);
    auto* param = NewGameNode<TBaseGameObjectList>("param", ship);
    for (const char* name : {"shield", "armor", "durability", "temperature"})
        NewGameNode<TGameObjectSubParam>("cur", NewGameNode<TBaseGameObjectList>(name, param));
}

// Reads file into node; when node then saves without a fault, reading that
// save back and saving again gives the same text.
void ReadAndSaveTwice(TBaseGameObject* node, const std::string& file)
{
    node->LoadFromFile(file);
    Reports.clear();
    const std::string first = Dir + "first.lua", second = Dir + "second.lua";
    if (!node->SaveToFile(first) || !Reports.empty()) return;
    if (!node->LoadFromFile(first) || !Reports.empty()) std::abort();
    if (!node->SaveToFile(second) || !Reports.empty()) std::abort();
    if (fuzzkit::ReadAll(first) != fuzzkit::ReadAll(second)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    TLuaMachine& m = Machine();
    const int kind = data[0] % 3;
    const char* const names[] = {"player.lua", "pship.lua", "settings.lua"};
    const std::string file = Dir + names[kind];
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    const size_t live = LiveObjectCount();
    const int top = lua_gettop(m.State());
    CreateGlobalObjects();
    CreateGlobalLists();
    try {
        if (SaveFileCheck(file).empty()) {
            if (kind == 0) {
                ReadAndSaveTwice(GetRootList("player"), file);
            } else if (kind == 1) {
                MakeShip();
                m.RunCommand("loadPlayershipToLua(" + LuaQuote(file) + ")");
            } else {
                ReadAndSaveTwice(GetRootList("playerSettings"), file);
            }
        }
    } catch (const EShutdownRequested&) {
        // A fatal report: recorded.
    }
    FreeGlobalObjects();
    fuzzkit::FreeDeleted();
    EODestroyManager().Process();
    m.RunCommand("exec_table = nil collectgarbage()");
    if (LiveObjectCount() != live) std::abort();
    if (lua_gettop(m.State()) != top) std::abort();
    Reports.clear();
    return 0;
}
