// Dialog files from any bytes: the same bytes are the dialog, its text and
// answers files and its script files; the dialog is loaded and walked
// through up to 50 answers. No crash, no hang, the Lua stack balanced, and a
// fault is a report or a shut-down request.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <stdlib.h>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "game/ge_dialog.h"
#include "game/ge_script.h"

namespace {

std::vector<TReportRecord> Reports;
std::string Dir;

// The dialog's scripts run as Lua by design: here that Lua has no way out of
// the process, no file access and no time to loop; the Lua side the dialog
// asks is fixed.
const char* const Sandbox = R"(
os = nil; io = nil; dofile = nil; loadfile = nil; require = nil; package = nil; load = nil; loadstring = nil
string.rep = nil
)";
const char* const Fixed = R"(
function getPersFace(group, person) return "Name^head.tga^Duty^" end
function DialogVar(name) return "v" end
)";

void CountHook(lua_State* L, lua_Debug*)
{
    luaL_error(L, "too long");
}

TLuaMachine& Machine()
{
    static TLuaMachine* m = [] {
        SetReportRecorder(&Reports);
        char dir[] = "/tmp/yorv-fuzz-dialog-XXXXXX";
        if (mkdtemp(dir)) Dir = std::string(dir) + "/";
        LogDir = Dir;
        GE_RegisterScriptFunctions();
        auto* x = new TLuaMachine();
        x->Init();
        x->SetErrorEcho(false);
        x->RunCommand(Sandbox);
        // Engine functions other than the dialog's are not this target's.
        for (const TEngineFunctionEntry& row : EngineFunctionTable()) {
            const std::string name = row.Name;
            if (name != "engine_LoadDialog" && name != "engine_GetDialog") x->RunCommand(name + " = nil");
        }
        lua_sethook(x->State(), CountHook, LUA_MASKCOUNT, 100000);
        LuaMachine = x;
        GameDialog = new TGameDialog();
        GameDialog->SetDialogDir(Dir);
        return x;
    }();
    return *m;
}

void WriteFile(const std::string& name, const std::string& bytes)
{
    std::ofstream(Dir + name, std::ios::binary) << bytes;
}

// The names the file gives as DEFAULT or SRC.
void CollectNames(const TDialogElement& root, std::set<std::string>& names)
{
    std::vector<const TDialogElement*> todo{&root};
    while (!todo.empty() && names.size() < 16) {
        const TDialogElement* e = todo.back();
        todo.pop_back();
        auto add = [&](const std::string& n) {
            if (!n.empty()) names.insert(n);
        };
        add(e->Default);
        for (const TDialogScript& s : e->Scripts) add(s.Src);
        for (const TDialogElement* c : e->Children) todo.push_back(c);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TLuaMachine& m = Machine();
    lua_State* L = m.State();
    TGameDialog& d = *GameDialog;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    m.RunCommand(Fixed);

    WriteFile("d.txt", bytes);
    try {
        // The first load finds the companion names; the files then hold the
        // same bytes and the second load walks them.
        d.LoadDialog("d.txt", "group", "person");
        std::set<std::string> names;
        CollectNames(d.DialogTree(), names);
        CollectNames(d.ReplyTree(), names);
        for (const TDialogScript& s : d.Library()) names.insert(s.Src);
        for (const std::string& n : names)
            if (n.size() < 64 && n.find_first_of("/\\:") == std::string::npos && n != "." && n != "..")
                WriteFile(n, bytes);
        d.LoadDialog("d.txt", "group", "person");
        for (int step = 0; step < 50; ++step) {
            const TDialogData& data = d.Data();
            if (data.AnswerCount < 0 || data.AnswerCount > DialogMaxAnswers) std::abort();
            if (data.AnswerCount == 0) break;
            (void)d.DataText();
            if (!d.ChooseAnswer(step % data.AnswerCount)) break;
        }
        if (d.ChooseAnswer(DialogMaxAnswers) || d.ChooseAnswer(-1)) std::abort();
    } catch (const EShutdownRequested&) {
    }
    if (lua_gettop(L) != 0) std::abort();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(Dir, ec)) std::filesystem::remove(entry.path(), ec);
    Reports.clear();
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
