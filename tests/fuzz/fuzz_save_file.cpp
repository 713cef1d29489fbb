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

#include <stdlib.h>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "game/ge_BGU.h"
#include "game/ge_pools.h"
#include "game/ge_saves.h"
#include "game/ge_script.h"

namespace {

std::vector<TReportRecord> Reports;
std::string Dir;

TLuaMachine& Machine()
{
    static TLuaMachine* m = [] {
        SetReportRecorder(&Reports);
        char dir[] = "/tmp/yorv-fuzz-save-XXXXXX";
        if (mkdtemp(dir)) Dir = std::string(dir) + "/";
        LogDir = Dir;
        GE_RegisterScriptFunctions();
        auto* x = new TLuaMachine();
        x->Init();
        x->SetErrorEcho(false);
        x->SetQuitCheck(nullptr);
        x->SetMemoryCap(size_t(256) << 20);
        LuaMachine = x;
        CreateObjManagers();
        CreateGlobalObjects();
        CreateGlobalLists();
        x->RunCommand("dofile(" + LuaQuote(std::string(YORV_SOURCE_DIR) + "/data/demo/Scripts/savedata.lua") + ")");
        return x;
    }();
    return *m;
}

void FreeDeleted()
{
    for (int i = 0; i < 2; ++i)
        if (DeletedObjects) DeletedObjects->Tick(0);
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
        FreeDeleted();
        m.RunCommand("exec_table = nil collectgarbage()");
    }
    if (lua_gettop(m.State()) != top) std::abort();
    Reports.clear();
    return 0;
}
