// Localisation files from any bytes: the parser, the Lua table it fills and
// the hex text decoder must neither crash nor run anything.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/Localization.h"
#include "core/LuaMachine.h"

namespace {

std::vector<TReportRecord> Reports;

TLuaMachine& Machine()
{
    static TLuaMachine* m = [] {
        SetReportRecorder(&Reports);
        auto* x = new TLuaMachine();
        x->Init();
        x->SetErrorEcho(false);
        return x;
    }();
    return *m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TLuaMachine& m = Machine();
    lua_State* L = m.State();
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::vector<TRefEntry> entries = ParseRefText(bytes);
    for (const auto& e : entries)
        if (HexStr2WideString(WideStr2HexString(e.Text)) != e.Text) std::abort();

    m.RunCommand("strings = {}; ran = nil");
    SetRefEntries(m, entries);
    if (lua_gettop(L) != 0) std::abort();
    // The keys are data: nothing in a file may have set a global.
    lua_getglobal(L, "ran");
    if (!lua_isnil(L, -1)) std::abort();
    lua_pop(L, 1);

    // The decoder on raw text: bad hex is a report, never a crash.
    try {
        HexStr2WideString(bytes);
    } catch (const EShutdownRequested&) {
    }
    Reports.clear();
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
