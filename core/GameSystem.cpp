/*
 * Gives Lua scripts their basic engine calls: running files and strings, reading the clock,
 * printing, and a dispatcher that picks an action by its text. Script faults come back from the
 * machine as exception pointers and are rethrown here, so one catch turns them into a fatal report
 * while a shut-down request passes through untouched.
 */
#include "core/GameSystem.h"

#include <stdexcept>
#include <string>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "platform/rtl.h"
#include "platform/sys.h"

// While this is null, setDustMode is accepted and does nothing.
void (*RE_SetDustVisibleHook)(bool visible) = nullptr;

namespace {

TLuaMachine& MachineOf(lua_State* L)
{
    TLuaMachine* m = TLuaMachine::FromState(L);
    if (!m) throw std::runtime_error("no Lua host for this state");
    return *m;
}

}  // namespace

int TGameSystem::Execute(lua_State* L)
{
    // The action is argument 2 and its value argument 3; argument 1 is not read.
    const std::string action = LuaArgStr(L, 2);
    if (action == "setDustMode") {
        if (RE_SetDustVisibleHook) RE_SetDustVisibleHook(LuaArgStr(L, 3) == "1");
        return 0;
    }
    if (action == "errLogAdd") {
        WriteErrLog(LuaArgStr(L, 3));
        return 0;
    }
    if (action == "getCurDateTime") {
        LuaPushStr(L, rtl::DateTimeText());
        return 1;
    }
    // On the main thread this report does not return. On another thread it is only queued, and the
    // script goes on with no results.
    ReportError("TGameSystem.Execute error: action " + action + " не поддерживается ", "mhl");
    return 0;
}

int engine_Include(lua_State* L)
{
    TLuaMachine& m = MachineOf(L);
    // Declared outside the try so that the report can name the file that was being run.
    std::string path;
    try {
        const int n = lua_gettop(L);
        for (int i = 1; i <= n; ++i) {
            path = LuaArgStr(L, i);
            // Set before the file runs, so the script can read its own path; LuaQuote makes the
            // path a string literal.
            m.RunCommand("lastInclude=" + LuaQuote(path));
            // lua_isstring also accepts numbers. Any other argument has already changed
            // lastInclude but runs no file.
            if (!lua_isstring(L, i)) continue;
            if (std::exception_ptr fault = m.DoFile(path)) std::rethrow_exception(fault);
        }
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError("engine_Include fault on " + path, "mhl");
    }
    // No results, whatever the files did: the Lua status of the last file is
    // not a result of ours.
    return 0;
}

int engine_DoString(lua_State* L)
{
    TLuaMachine& m = MachineOf(L);
    try {
        const int n = lua_gettop(L);
        for (int i = 1; i <= n; ++i) {
            if (!lua_isstring(L, i)) continue;
            // The first fault ends the loop, so later strings do not run.
            if (std::exception_ptr fault = m.DoString(LuaArgStr(L, i))) std::rethrow_exception(fault);
        }
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError("engine_DoString fault", "mhl");
    }
    return 0;
}

int engine_GetTickCount(lua_State* L)
{
    // The raw counter value, with no conversion to milliseconds here.
    lua_pushnumber(L, static_cast<lua_Number>(sys::PerformanceCounter()));
    return 1;
}

// The print functions take their arguments and show nothing: scripts have no
// output channel but the console.
int engine_Print(lua_State*)
{
    return 0;
}

int engine_PrintC(lua_State*)
{
    return 0;
}

int engine_PrintPhysis(lua_State*)
{
    return 0;
}

int engine_PrintPredicates(lua_State*)
{
    ReportError("function engine_PrintPredicates not supported", "mhl");
    return 0;
}

int engine_PrintLog(lua_State* L)
{
    WriteLog(LuaArgStr(L, 1));
    return 0;
}

int engine_PrintFastLog(lua_State* L)
{
    LogProvider().GetLog()->AddLine(LuaArgStr(L, 1));
    return 0;
}
