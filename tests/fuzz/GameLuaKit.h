#pragma once
// What the fuzz targets of saved files share: a Lua machine with the game's
// script functions and the demo's save script, whose reports are recorded
// and whose fatal reports throw, working in a fresh temporary folder; and a
// whole file read back.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>

#include "core/CoreServices.h"
#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "game/ge_pools.h"
#include "game/ge_script.h"

namespace fuzzkit {

// Made once: reports go to reports, dir gets the folder (with a slash).
inline TLuaMachine* MakeGameMachine(const char* name, std::vector<TReportRecord>& reports, std::string& dir)
{
    SetReportRecorder(&reports);
    SetCoreShutdownHandler([](int) { throw EShutdownRequested(); });
    std::string pattern = std::string("/tmp/yorv-fuzz-") + name + "-XXXXXX";
    if (mkdtemp(pattern.data())) dir = pattern + "/";
    LogDir = dir;
    GE_RegisterScriptFunctions();
    auto* x = new TLuaMachine();
    x->Init();
    x->SetErrorEcho(false);
    x->SetQuitCheck(nullptr);
    x->SetMemoryCap(size_t(256) << 20);
    LuaMachine = x;
    x->RunCommand("dofile(" + LuaQuote(std::string(YORV_SOURCE_DIR) + "/data/demo/Scripts/savedata.lua") + ")");
    return x;
}

// Frees the nodes the game has queued for deletion.
inline void FreeDeleted()
{
    for (int i = 0; i < 2; ++i)
        if (DeletedObjects) DeletedObjects->Tick(0);
}

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace fuzzkit
