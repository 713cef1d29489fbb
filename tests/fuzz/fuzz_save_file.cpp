// Bytes as a saved file: the load check, then the demo's loadData into a
// scratch save record and an items list, as a load brings "info.lua" and
// "items.lua" back. No crash, no hang (the load budget), memory bounded
// (every node a file made is freed before the next input), and a fault is a
// report or a shut-down request.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "GameLuaKit.h"
#include "game/ge_BGU.h"
#include "game/ge_pools.h"
#include "game/ge_saves.h"

namespace {

std::vector<TReportRecord> Reports;
std::string Dir;

TLuaMachine& Machine()
{
    static TLuaMachine* m = [] {
        TLuaMachine* x = fuzzkit::MakeGameMachine("save", Reports, Dir);
        CreateObjManagers();
        CreateGlobalObjects();
        CreateGlobalLists();
        return x;
    }();
    return *m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TLuaMachine& m = Machine();
    const std::string file = Dir + "items.lua";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const int top = lua_gettop(m.State());
    const std::string why = SaveFileCheck(file);
    // The check refuses what loadData could not take as source.
    if (size == 0 && why.empty()) std::abort();
    if (size > 0 && data[0] == 27 && why.empty()) std::abort();
    if (why.empty()) {
        auto* record = NewGameNode<TSavedGame>("scratch", GlobalObjects);
        auto* items = NewGameNode<TBaseGameObjectList>("tmpItems", GlobalObjects);
        try {
            record->LoadFromFile(file);
            items->LoadFromFile(file);
        } catch (const EShutdownRequested&) {
            // A fatal report (the memory cap): recorded.
        }
        record->Delete();
        items->Delete();
        fuzzkit::FreeDeleted();
        m.RunCommand("exec_table = nil collectgarbage()");
    }
    if (lua_gettop(m.State()) != top) std::abort();
    Reports.clear();
    return 0;
}
