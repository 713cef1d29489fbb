// Console lines from any bytes: no crash, the console never holds more than
// its 10,000 lines, the Lua stack stays balanced, and a fault is a report or
// a shut-down request, never a lost process.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <stdlib.h>

#include "core/CoreServices.h"
#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "interface/IE_Console.h"

namespace {

std::vector<TReportRecord> Reports;

// The "lua" console command runs its line as Lua by design: here that Lua
// has no way out of the process and no time to loop.
const char* const Sandbox = R"(
os = nil; io = nil; dofile = nil; loadfile = nil; require = nil; package = nil; load = nil; loadstring = nil
iConsole = { AddLine = function(s) end, Clear = function() end }
iDebug = { SetVisible = function() end }
function log() end
)";

void CountHook(lua_State* L, lua_Debug*)
{
    luaL_error(L, "too long");
}

TLuaMachine& Machine()
{
    static TLuaMachine* m = [] {
        SetReportRecorder(&Reports);
        SetCoreShutdownHandler([](int) { throw EShutdownRequested(); });
        char dir[] = "/tmp/yorv-fuzz-console-XXXXXX";
        if (mkdtemp(dir)) LogDir = dir;
        auto* x = new TLuaMachine();
        x->Init();
        x->SetErrorEcho(false);
        x->RunCommand(Sandbox);
        lua_sethook(x->State(), CountHook, LUA_MASKCOUNT, 100000);
        LuaMachine = x;
        Console.SetLineWrapper([](const std::string& t, int32_t) {
            return t.empty() ? std::vector<std::string>{} : std::vector<std::string>{t};
        });
        return x;
    }();
    return *m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TLuaMachine& m = Machine();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    size_t pos = 0;
    while (pos <= bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        try {
            Console.Execute(bytes.substr(pos, end - pos));
        } catch (const EShutdownRequested&) {
            // quit, exit, or a fatal report: the process would end here.
        } catch (const std::exception&) {
            // clearlog's file failure goes to the caller.
        }
        pos = end + 1;
    }
    if (Console.LineCount() > TConsole::MaxLines) std::abort();
    if (lua_gettop(m.State()) != 0) std::abort();
    Reports.clear();
    return 0;
}
