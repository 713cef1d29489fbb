#include "interface/IE_iTools.h"

#include <cmath>
#include <limits>
#include <variant>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "interface/IE_desktop.h"
#include "platform/rtl.h"

// The program carries no version resource on this platform; the build may
// give its own text.
#ifndef YORV_FILE_VERSION
#define YORV_FILE_VERSION "1.0.0.0"
#endif

TiTools* iTools = nullptr;

void TiTools::FrameTiming(float& dt)
{
    ++FramesInSecond;
    MsInSecond += dt;
    if (MsInSecond > 1000.0f) {
        FramesPerSecond = static_cast<uint32_t>(FramesInSecond);
        LostMsLastSecond = static_cast<uint32_t>(LostMsInSecond);
        FramesInSecond = 0;
        MsInSecond = 0;
        LostMsInSecond = 0;
    }
    if (FrameTimeCapOn && dt > static_cast<float>(MaxFrameTime)) {
        LostMsInSecond += static_cast<int32_t>(rtl::Round(static_cast<double>(dt) - MaxFrameTime));
        dt = static_cast<float>(MaxFrameTime);
    }
}

void TiTools::RunLua(const std::string& text)
{
    if (LuaMachine) LuaMachine->RunCommand(text);
}

void TiTools::RunHandler(const std::string& nodeName, const std::string& text)
{
    CurrentNodeName = nodeName;
    RunLua("slf = " + LuaQuote(nodeName));
    RunLua(text);
}

void TiTools::ReportFault(const std::string& message, int severity)
{
    TreeDumpFilter = 0;
    // The interface tree dump comes with the node tree.
    ReportError(message, severity == 2 ? "mh" : "m");
}

void TiTools::OnSoundLog(const std::string& text)
{
    ReportError(text, "");
}

bool TiTools::IsDoubleClick() const
{
    return DeskTop && DeskTop->DoubleClick;
}

uint8_t TiTools::GetShiftState() const
{
    return DeskTop ? DeskTop->ModifierFlags : 0;
}

void TiTools::ReadFileVersion()
{
    VersionText = YORV_FILE_VERSION;
}

std::string BoolToText(bool b)
{
    return b ? "1" : "0";
}

std::string ZeroPad2(const std::string& s)
{
    return s.size() == 1 ? "0" + s : s;
}

// --- Script functions -----------------------------------------------------------

namespace {

// Wrong argument counts end the program, as every interface utility does.
bool CheckCount(lua_State* L, const char* name, int expected)
{
    if (LuaArgCount(L) == expected) return true;
    ReportError(std::string(name) + ": NumElements<>" + rtl::IntToStr(expected), "mhl");
    return false;
}

// A variable's value as an integer, as a variant conversion gives it.
int32_t VariantToInt(const TVariant& v)
{
    if (const auto* i = std::get_if<int32_t>(&v)) return *i;
    double d = 0;
    if (const auto* f = std::get_if<float>(&v)) {
        d = *f;
    } else if (const auto* s = std::get_if<std::string>(&v)) {
        if (auto n = rtl::ParseInt(*s)) return *n;
        auto x = rtl::ParseFloat(*s);
        if (!x) throw std::runtime_error("not a number: " + *s);
        d = *x;
    } else {
        return 0;
    }
    if (!std::isfinite(d) || d < std::numeric_limits<int32_t>::min() - 0.5 ||
        d > std::numeric_limits<int32_t>::max() + 0.5)
        throw std::overflow_error("integer overflow");
    return static_cast<int32_t>(rtl::Round(d));
}

}  // namespace

int engine_GetIniParam(lua_State* L)
{
    if (!CheckCount(L, "engine_GetIniParam", 1)) return 0;
    int32_t value = 0;
    try {
        value = VariantToInt(iniVars.Get(LuaArgStr(L, 1)));
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError("function engine_GetIniParam", "mhl");
        return 0;
    }
    lua_pushnumber(L, value);
    return 1;
}

int engine_SetIniParam(lua_State* L)
{
    if (!CheckCount(L, "engine_SetIniParam", 2)) return 0;
    try {
        // Rounded halves to even, then wrapped into 32 bits like the
        // original's integer store.
        const auto value = static_cast<int32_t>(rtl::Round(LuaArgNum(L, 2)));
        iniVars.Put(LuaArgStr(L, 1), value);
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError("function engine_SetIniParam", "mhl");
        return 0;
    }
    // No push: Lua takes the last argument as the result.
    return 1;
}
