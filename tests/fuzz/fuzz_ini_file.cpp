// "new.cfg" and the command line from any bytes: the file is the input up to
// its first zero byte, the pairs the lines after it. The file is loaded
// through the scripts' loadData, the pairs applied (their texts read back
// whole through the quoted literals the start pastes into Lua), and the table
// saved as at shut-down. A file the load did not read to its end is left
// byte for byte; a file it read comes back with the values from before the
// pairs and loads again to the same values. No crash, no hang, nothing
// leaks, and a fault is a report or a shut-down request.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GameLuaKit.h"
#include "core/VarManager.h"
#include "core/eClasses.h"
#include "game/ge_BGU.h"
#include "game/ge_param.h"
#include "game/ge_settings.h"

namespace {

std::vector<TReportRecord> Reports;
std::string Dir;

TLuaMachine& Machine()
{
    static TLuaMachine* m = [] {
        TLuaMachine* x = fuzzkit::MakeGameMachine("ini", Reports, Dir);
        if (!iniVars.Exists("autoSaveIni")) iniVars.Declare("autoSaveIni", TVarType::Integer);
        iniVars.Put("autoSaveIni", TVariant(int32_t(1)));
        return x;
    }();
    return *m;
}

// Every key's text, in order.
std::vector<std::string> Values(tGameIniTable& ini)
{
    std::vector<std::string> out;
    int32_t it;
    ini.FirstChild(it);
    TBaseGameObject* child;
    while (ini.NextChild(it, child)) {
        if (auto* v = dynamic_cast<TGameObjectVectorParam*>(child)) {
            const TD3DXVector3 p = v->GetValue();
            out.push_back(child->Name() + "=" + std::to_string(p.x) + " " + std::to_string(p.y) + " " +
                          std::to_string(p.z));
        } else if (dynamic_cast<TGameObjectBaseParam*>(child)) {
            out.push_back(child->Name() + "=" + child->stringValue());
        } else {
            // What the file holds beyond the keys: a node without a text.
            out.push_back(child->Name());
        }
    }
    return out;
}

bool Unread()
{
    for (const TReportRecord& r : Reports)
        if (r.Message.find("cannot be read") != std::string::npos) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TLuaMachine& m = Machine();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t zero = bytes.find('\0');
    const std::string file = bytes.substr(0, zero);
    std::vector<std::string> args;
    if (zero != std::string::npos) {
        std::istringstream lines(bytes.substr(zero + 1));
        for (std::string line; std::getline(lines, line);) args.push_back(line);
    }
    const std::string path = Dir + "new.cfg";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(file.data(), std::streamsize(file.size()));

    const size_t live = LiveObjectCount();
    const int top = lua_gettop(m.State());
    CreateGlobalObjects();
    CreateGlobalLists();
    tGameIniTable* ini = GameIniTable();
    if (!ini) std::abort();
    ini->FileName = path;
    // A fatal report inside the load (the memory cap) leaves the file half
    // read: the shut-down that follows still saves.
    bool unread = false;
    try {
        ini->Load();
        unread = Unread();
    } catch (const EShutdownRequested&) {
        unread = true;
    }
    const std::vector<std::string> loaded = Values(*ini);
    try {
        ini->ApplyCommandLine(args);
        // The start pastes these into Lua as quoted literals: whatever bytes
        // a pair gave, Lua reads back the same text.
        for (const char* key : {"playerProfile", "defaultInterface"}) {
            const std::string text = ini->Text(key);
            if (LuaEvalStr(LuaQuote(text)) != text) std::abort();
        }
    } catch (const EShutdownRequested&) {
        // A bad pair is fatal: the shut-down still saves below.
    }
    try {
        ini->Save();
        if (unread) {
            if (fuzzkit::ReadAll(path) != file) std::abort();
        } else {
            if (Values(*ini) != loaded) std::abort();
            Reports.clear();
            ini->Load();
            if (Unread() || Values(*ini) != loaded) std::abort();
        }
    } catch (const EShutdownRequested&) {
        // A fatal report inside the save or the second load (the memory cap).
    }
    FreeGlobalObjects();
    EODestroyManager().Process();
    m.RunCommand("exec_table = nil collectgarbage()");
    if (LiveObjectCount() != live) std::abort();
    if (lua_gettop(m.State()) != top) std::abort();
    Reports.clear();
    return 0;
}
