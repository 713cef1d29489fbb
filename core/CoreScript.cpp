#include "core/CoreScript.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "platform/fs.h"
#include "platform/rtl.h"

namespace {

TLuaMachine& MachineOf(lua_State* L)
{
    TLuaMachine* m = TLuaMachine::FromState(L);
    if (!m) throw std::runtime_error("no Lua host for this state");
    return *m;
}

// The folder that dir + "/*" names: an empty dir is the root.
std::string ListedFolder(const std::string& dir)
{
    return dir.empty() ? std::string("/") : dir;
}

// The plain *.lua files of dir, in listing order: lastInclude names each one
// before it runs. A file's own Lua status is not ours to act on; a fault an
// engine function raised inside it is.
void IncludeFiles(TLuaMachine& m, const std::string& dir)
{
    for (const fs::TDirEntry& e : fs::ListDir(ListedFolder(dir), "*.lua")) {
        // A file stopped for a quit request ends the walk: the files after
        // it would otherwise run while the program is quitting.
        if (TLuaMachine::QuitStopPending(m.State())) return;
        if (e.IsDir) continue;
        const std::string path = dir + "/" + e.Name;
        if (std::exception_ptr fault = m.DoStringWithArgs("lastInclude = ...", {path})) std::rethrow_exception(fault);
        if (std::exception_ptr fault = m.DoFile(path)) std::rethrow_exception(fault);
    }
}

void IncludeTree(TLuaMachine& m, const std::string& dir)
{
    for (const fs::TDirEntry& e : fs::ListDir(ListedFolder(dir), "*")) {
        // A linked folder is not entered: a link back up the tree would
        // recurse until the stack ran out.
        if (!e.IsDir || e.IsLink || TLuaMachine::QuitStopPending(m.State())) continue;
        IncludeTree(m, dir + "/" + e.Name);
    }
    IncludeFiles(m, dir);
}

// Runs body; a fault of its own is reported with report, a shut-down
// request goes on to the host.
template <class Body>
void Guarded(const char* report, Body body)
{
    try {
        body();
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError(report, "mhl");
    }
}

template <size_t I>
int engine_Retired(lua_State*)
{
    ReportError(RetiredFunctions[I].Report, "mhl");
    return 0;
}

template <size_t... I>
void RegisterRetired(std::index_sequence<I...>)
{
    (SetEngineFunction(RetiredFunctions[I].Name, LuaSafe<engine_Retired<I>>), ...);
}

}  // namespace

int engine_IncludeDir(lua_State* L)
{
    const std::string dir = LuaArgStr(L, 1);
    Guarded("engine_IncludeDir fault", [&] { IncludeFiles(MachineOf(L), dir); });
    return 0;
}

int engine_IncludeTree(lua_State* L)
{
    const std::string dir = LuaArgStr(L, 1);
    Guarded("engine_IncludeTree fault", [&] { IncludeTree(MachineOf(L), dir); });
    return 0;
}

int engine_GetSPTS(lua_State* L)
{
    LuaPushStr(L, VarToText(spVars.Get("spts")));
    return 1;
}

int engine_RegistryTexture(lua_State* L)
{
    lua_pushnumber(L, 0);
    return 1;
}

int engine_SetStatus(lua_State* L)
{
    constexpr int Needed = 5;
    const int count = LuaArgCount(L);
    if (count != Needed) {
        ReportError("engine_SetStatus fault - wrong param count: " + rtl::IntToStr(count) + ". ( " +
                        rtl::IntToStr(Needed) + " need )",
                    "mhl");
        return 0;
    }
    for (int i = 2; i <= Needed; ++i) {
        if (!rtl::ParseInt(LuaArgStr(L, i))) {
            ReportError("engine_SetStatus fault - wrong param value, check script.", "mhl");
            return 0;
        }
    }
    return 0;
}

int engine_ChangeInterface(lua_State*)
{
    return 0;
}

void CORE_RegisterScriptFunctions()
{
    SetEngineFunction("engine_IncludeDir", LuaSafe<engine_IncludeDir>);
    SetEngineFunction("engine_IncludeTree", LuaSafe<engine_IncludeTree>);
    SetEngineFunction("engine_GetSPTS", LuaSafe<engine_GetSPTS>);
    SetEngineFunction("engine_RegistryTexture", LuaSafe<engine_RegistryTexture>);
    SetEngineFunction("engine_SetStatus", LuaSafe<engine_SetStatus>);
    SetEngineFunction("engine_ChangeInterface", LuaSafe<engine_ChangeInterface>);
    RegisterRetired(std::make_index_sequence<std::size(RetiredFunctions)>());
}
