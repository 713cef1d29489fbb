// Desktop commands from any bytes (one command a line, tokens split by '|'):
// screen scripts are outside data. No crash, the Lua stack stays balanced,
// nothing leaks once the tree is released, and a fault is a report or a
// shut-down request.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <stdlib.h>

#include "core/CoreServices.h"
#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/eClasses.h"
#include "interface/IE_Counters.h"
#include "interface/IE_Start.h"
#include "interface/IE_desktop.h"
#include "interface/IE_iTools.h"
#include "render/RE_TextureMan.h"

namespace {

std::vector<TReportRecord> Reports;

// Handler texts run as Lua: here that Lua has no way out of the process and
// no time to loop.
const char* const Sandbox = R"(
os = nil; io = nil; dofile = nil; loadfile = nil; require = nil; package = nil; load = nil; loadstring = nil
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
        // Fault reports write tree dumps into the current folder.
        char dir[] = "/tmp/yorv-fuzz-ui-XXXXXX";
        if (mkdtemp(dir) && chdir(dir) == 0) LogDir = dir;
        IE_RegisterScriptFunctions();
        InitInterfaceEngine();
        auto* x = new TLuaMachine();
        x->Init();
        x->SetErrorEcho(false);
        x->RunCommand(Sandbox);
        lua_sethook(x->State(), CountHook, LUA_MASKCOUNT, 100000);
        LuaMachine = x;
        DeskTop = new TDeskTop();
        DeskTop->Create();
        return x;
    }();
    return *m;
}

std::vector<std::string> Tokens(const std::string& line)
{
    std::vector<std::string> out;
    size_t pos = 0;
    for (;;) {
        const size_t bar = line.find('|', pos);
        out.push_back(line.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos));
        if (bar == std::string::npos) return out;
        pos = bar + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TLuaMachine& m = Machine();
    const size_t live = LiveObjectCount();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    size_t pos = 0;
    while (pos <= bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        try {
            bool notFound = false;
            iTools->RunScript(notFound, Tokens(bytes.substr(pos, end - pos)));
            DeskTop->Tick(16);
        } catch (const EShutdownRequested&) {
            // A fatal report: the process would end here.
        }
        pos = end + 1;
    }
    if (lua_gettop(m.State()) != 0) std::abort();
    DeskTop->ReleaseChildren();
    DeskTop->Name = "desktop";  // a command may rename the root
    EODestroyManager().Process();
    // Textures are shared by name and stay with the manager for the run, so
    // an image name is not a node's leak; a fresh manager each input keeps
    // memory flat and the count below about the tree alone. The desktop and
    // its own command panel are image nodes that outlive the tree: they let
    // go of their textures first.
    DeskTop->SetImage("");
    if (TCommandPanel* panel = DeskTop->CommandPanel()) panel->SetImage("");
    RE_ResetTextureManager();
    if (LiveObjectCount() != live) std::abort();
    Reports.clear();
    iTools->CurrentNodeName.clear();
    return 0;
}
