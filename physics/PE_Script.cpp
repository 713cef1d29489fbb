/*
 * Gives Lua scripts their functions for driving the game camera and switching a ship's
 * afterburner. A function takes its arguments from the Lua state as text, checks and converts
 * them, and passes them to the shared GameCamera, the current viewport's camera or a ship's flight
 * unit. Bad input ends in one of two ways: a report and a return without results, or an exception
 * that leaves the function. The int a function returns is the number of Lua results it pushed, so
 * it is 0 except where the eye position is read. PE_RegisterScriptFunctions at the end puts the
 * functions into the engine table, wrapped in LuaSafe.
 */
#include "physics/PE_Script.h"

#include <charconv>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "physics/CA_GameCamera.h"
#include "physics/PE_BaseAIUnit.h"
#include "platform/rtl.h"
#include "render/RE_TEngine.h"
#include "render/RE_Viewport.h"

namespace {

// A wrong argument count ends the program with the function's text.
bool CheckCount(lua_State* L, const std::string& text, int expected)
{
    // Callers return at once on false, so the code after the check can rely on its argument
    // indexes being there.
    if (LuaArgCount(L) == expected) return true;
    ReportError(text, "mhl");
    return false;
}

TGameCamera& Game()
{
    // Throwing here lets callers chain a camera call without a null test of their own.
    if (!GameCamera) throw std::logic_error("no game camera");
    return *GameCamera;
}

// Argument i of function f as a number; an empty text reads as 0 where the
// function allows it. A non-number is a fault whose text names f and i, also
// when Lua cannot name the function (called through pcall).
float ArgFloat(lua_State* L, const char* f, int i, bool emptyIsZero)
{
    const std::string text = LuaArgStr(L, i);
    // Tested before the conversion, so the empty text never reaches TextToFloat when it stands for
    // 0.
    if (emptyIsZero && text.empty()) return 0.0f;
    try {
        return static_cast<float>(TextToFloat(text));
    } catch (const std::invalid_argument& e) {
        // The same exception type goes out again with the place added; exceptions of other types
        // pass through unchanged.
        throw std::invalid_argument(std::string(e.what()) + " (argument " + std::to_string(i) + " of " + f + ")");
    }
}

int engine_SetCameraParams(lua_State* L)
{
    std::string line = "Camera command: ";
    // Each argument is followed by a comma, the last one too: 1 and 2 give "Camera command: 1, 2,
    // ".
    for (int i = 1; i <= LuaArgCount(L); ++i) line += LuaArgStr(L, i) + ", ";
    LogProvider().GetLog()->AddLine(line);
    // The camera is tested here because Game() comes later. In this order the line is logged even
    // when there is no camera and Game() throws. The console hook may be unset, so it is tested as
    // well.
    if (GameCamera && GameCamera->Links.ConsoleMessage) GameCamera->Links.ConsoleMessage(line);
    Game().SetCameraParams();
    return 0;
}

int engine_SetCameraCommand(lua_State* L)
{
    if (!CheckCount(L, "engine_SetCameraCommand: NumElements<>12", 12)) return 0;
    Game().SetCameraCommand();
    return 0;
}

int engine_SetCameraLUAOperateMode(lua_State* L)
{
    if (!CheckCount(L, "engine_SetCameraLUAOperateMode: NumElements<>1", 1)) return 0;
    // An empty argument leaves the mode as it is; any other text, even "0", makes the call.
    if (!LuaArgStr(L, 1).empty()) Game().SetCameraLUAOperateMode();
    return 0;
}

int engine_SetCameraAlign(lua_State* L)
{
    if (!CheckCount(L, "engine_SetCameraAlign: NumElements<>4", 4)) return 0;
    std::vector<std::string> list;
    // The texts go on unconverted and in argument order, so list[0] is argument 1.
    for (int i = 1; i <= 4; ++i) list.push_back(LuaArgStr(L, i));
    Game().SetAlign(list);
    return 0;
}

int engine_SetCameraZoom(lua_State* L)
{
    if (!CheckCount(L, "engine_SetCameraZOOM: NumElements<>1", 1)) return 0;
    const std::string text = LuaArgStr(L, 1);
    // An empty text becomes factor 0 without passing through ads2f.
    const float factor = text.empty() ? 0.0f : static_cast<float>(ads2f(text, "engine_SetCameraZoom"));
    Game().SetZoom(factor);
    return 0;
}

int engine_CameraSetFreeLookMode(lua_State* L)
{
    if (!CheckCount(L, "engine_CameraSetFreeLookMode: NumElements<>0", 0)) return 0;
    Game().SetFreeLookMode();
    return 0;
}

int engine_CameraResetFreeLookMode(lua_State* L)
{
    if (!CheckCount(L, "engine_CameraResetFreeLookMode: NumElements<>0", 0)) return 0;
    Game().ResetFreeLookMode();
    return 0;
}

int engine_CameraSetFreeLookModeVelocity(lua_State* L)
{
    if (!CheckCount(L, "engine_CameraSetFreeLookModeVelocity: NumElements<>3", 3)) return 0;
    const char* f = "engine_CameraSetFreeLookModeVelocity";
    // Braces fix the evaluation order from left to right, so with several bad arguments the first
    // one is named in the fault. Empty components count as 0: "", "" and "5" give (0, 0, 5).
    const TD3DXVector3 v{ArgFloat(L, f, 1, true), ArgFloat(L, f, 2, true), ArgFloat(L, f, 3, true)};
    Game().SetFreeLookModeVelocity(v);
    return 0;
}

int engine_CameraSetFreeLookModeRotVelocity(lua_State* L)
{
    if (!CheckCount(L, "engine_CameraSetFreeLookModeRotVelocity: NumElements<>1", 1)) return 0;
    // Scripts give the rate in degrees and the camera takes radians; the conversion happens here
    // and nowhere else on this path.
    Game().SetFreeLookModeRotVelocity(DegToRad(ArgFloat(L, "engine_CameraSetFreeLookModeRotVelocity", 1, true)));
    return 0;
}

// engine_CameraSetOri as well: both names set the eye.
int engine_CameraSetPos(lua_State* L)
{
    if (!CheckCount(L, "engine_CameraSetPos: NumElements<>3", 3)) return 0;
    const char* f = "engine_CameraSetPos";
    // With false, an empty text has no shortcut to 0 and goes through the conversion like any
    // other text, unlike in the velocity functions.
    const TD3DXVector3 p{ArgFloat(L, f, 1, false), ArgFloat(L, f, 2, false), ArgFloat(L, f, 3, false)};
    Game().SetPosition(p);
    return 0;
}

// engine_CameraGetOri as well: both names read the eye.
int engine_CameraGetPos(lua_State* L)
{
    TD3DXVector3 eye;
    bool read = false;
    GuardedAs("engine_CameraGetPos error: AV", [&] {
        Game().GetPosition(eye);
        // Set after GetPosition has returned, so a failure inside the guard leaves it false. The
        // script then gets no results instead of the zeros eye started with.
        read = true;
    });
    if (!read) return 0;
    // The script receives whole numbers, pushed in the order x, y, z: an x of 12.7 arrives as 13.
    // A position read here and set again can therefore shift by a fraction of a unit.
    lua_pushnumber(L, static_cast<lua_Number>(rtl::Round(eye.x)));
    lua_pushnumber(L, static_cast<lua_Number>(rtl::Round(eye.y)));
    lua_pushnumber(L, static_cast<lua_Number>(rtl::Round(eye.z)));
    return 3;
}

int engine_CameraSetFOV(lua_State* L)
{
    if (!CheckCount(L, "engine_CameraSetFOV: NumElements<>1", 1)) return 0;
    const std::string text = LuaArgStr(L, 1);
    if (text.empty()) {
        ReportError("engine_CameraSetFOV: _fov = 0", "mhl");
        return 0;
    }
    // The conversion runs inside the guard together with the camera call, so a non-number and a
    // missing camera are handled under the same text.
    GuardedAs("engine_CameraSetFOV: AV", [&] { Game().SetFOV(static_cast<float>(TextToFloat(text))); });
    return 0;
}

int engine_CameraSetHelperFromName(lua_State* L)
{
    if (!CheckCount(L, "engine_CameraSetHelperFromName: NumElements<>1", 1)) return 0;
    const std::string name = LuaArgStr(L, 1);
    if (name.empty()) {
        ReportError("engine_CameraSetHelperFromName: helpername = '", "mhl");
        return 0;
    }
    GuardedAs("engine_CameraSetHelperFromName: AV", [&] {
        // This goes to the camera of the engine's viewports, not to GameCamera. A missing engine,
        // missing viewports or a camera of another class all end as a null camera and share the
        // one throw below.
        TViewportClass* viewports = TEngine ? TEngine->GetViewports() : nullptr;
        auto* camera = viewports ? CachedCast<CameraClass>(viewports->GetCamera()) : nullptr;
        if (!camera) throw std::logic_error("no current camera");
        camera->SetHelperFromName(name);
    });
    return 0;
}

// A decimal integer and nothing else; anything more is a fault.
int32_t ArgInt(lua_State* L, const char* f, int i)
{
    const std::string text = LuaArgStr(L, i);
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, value);
    // Three ways to fail: no text, a number from_chars rejects, or characters left over. "12"
    // passes, "12.5" stops at the point with p short of the end, and "3000000000" exceeds int32_t
    // and sets ec.
    if (text.empty() || ec != std::errc() || p != end)
        throw std::invalid_argument(std::string(f) + ": not an integer: " + text + " (argument " + std::to_string(i) +
                                    ")");
    return value;
}

// The flight unit of the ship a handle names, or the report that fits.
BaseAIUnitClass* ShipFlightUnit(lua_State* L, const std::string& f)
{
    // The handle is read as a signed number and cast to unsigned for the lookup, which keeps its
    // bits: -1 looks for 4294967295. A null result has always been reported already, so callers
    // need no message of their own.
    const int32_t id = ads2i(LuaArgStr(L, 1), f + ": bru");
    // By handle: a ship freed since the script took its handle is no ship.
    TBaseRenderUnit* ship = nullptr;
    if (!TEngine || !TEngine->FindShipBRUByHandle(static_cast<uint32_t>(id), ship)) {
        ReportError(f + ": TEngine.FindShipBRU( bru)", "mhl");
        return nullptr;
    }
    TEngineObject* bpu = nullptr;
    // A ship without such a unit and a unit of another class both give null here and share one
    // report.
    auto* flight = ship->GetBPU(bpu) ? CachedCast<BaseAIUnitClass>(bpu) : nullptr;
    if (!flight) ReportError(f + ": bru.GetBPU( pointer(bpu)", "mhl");
    return flight;
}

// The camera on the object called name in the object list "obj". The name
// goes into the expression quoted: whatever it holds stays a name, never code.
int engine_CameraOnObj(lua_State* L)
{
    const std::string name = LuaArgStr(L, 1);
    const std::string text = LuaEvalStr("obj[" + LuaQuote(name) + "].hex");
    uint32_t id = 0;
    const char* end = text.data() + text.size();
    // from_chars reads base 10 by default and takes no minus sign for an unsigned value. "1A"
    // stops at the A, fails the p != end test and names no unit.
    const auto [p, ec] = std::from_chars(text.data(), end, id);
    // Looked up every time: no such object, a failed read, or a unit freed
    // since its handle was stored is no unit to look at.
    TBaseRenderUnit* unit = text.empty() || ec != std::errc() || p != end ? nullptr
                                                                          : FindObjectByHandleAs<TBaseRenderUnit>(id);
    // The null test must come first, since _Is is called on the unit. GameCamera is tested
    // directly instead of through Game(), so a missing camera gives this report and not an
    // exception.
    if (!unit || unit->_Is(BRU_DEAD) || !GameCamera) {
        ReportError("engine_CameraOnObj exeption error", "mhl");
        return 0;
    }
    GameCamera->CameraOnObj(unit);
    return 0;
}

// UTF-8, as every text of ours that the message box shows: in Windows-1251
// the box showed it unreadable.
const std::string& WrongCountText()
{
    // Built on the first call and kept, so the returned reference stays valid. It is appended to a
    // function name, hence the leading brackets.
    static const std::string text = "() : не верное число параметров";
    return text;
}

int engine_onObjForsage(lua_State* L)
{
    if (!CheckCount(L, "engine_onObjForsage" + WrongCountText(), 2)) return 0;
    // Converted before the ship is looked up, so a bad velocity is a fault even when the handle is
    // bad too. It must be a whole number, and the later cast to float is exact up to 16777216.
    const int32_t velocity = ArgInt(L, "engine_onObjForsage", 2);
    if (BaseAIUnitClass* flight = ShipFlightUnit(L, "engine_onObjForsage")) flight->OnForsage(float(velocity));
    return 0;
}

int engine_offObjForsage(lua_State* L)
{
    if (!CheckCount(L, "engine_offObjForsage" + WrongCountText(), 1)) return 0;
    if (BaseAIUnitClass* flight = ShipFlightUnit(L, "engine_offObjForsage")) flight->OffForsage(0);
    return 0;
}

}  // namespace

// The functions above are local to this source, so a new one can be reached by scripts only
// through a row here. LuaSafe takes the function as a template argument, which gives each row its
// own plain wrapper without stored state. The text in the row is the name scripts call,
// independent of the C++ name.
void PE_RegisterScriptFunctions()
{
    SetEngineFunction("engine_SetCameraParams", LuaSafe<engine_SetCameraParams>);
    SetEngineFunction("engine_SetCameraCommand", LuaSafe<engine_SetCameraCommand>);
    SetEngineFunction("engine_SetCameraLUAOperateMode", LuaSafe<engine_SetCameraLUAOperateMode>);
    SetEngineFunction("engine_SetCameraAlign", LuaSafe<engine_SetCameraAlign>);
    SetEngineFunction("engine_SetCameraZoom", LuaSafe<engine_SetCameraZoom>);
    SetEngineFunction("engine_CameraSetFreeLookMode", LuaSafe<engine_CameraSetFreeLookMode>);
    SetEngineFunction("engine_CameraResetFreeLookMode", LuaSafe<engine_CameraResetFreeLookMode>);
    SetEngineFunction("engine_CameraSetFreeLookModeVelocity", LuaSafe<engine_CameraSetFreeLookModeVelocity>);
    SetEngineFunction("engine_CameraSetFreeLookModeRotVelocity", LuaSafe<engine_CameraSetFreeLookModeRotVelocity>);
    SetEngineFunction("engine_CameraSetPos", LuaSafe<engine_CameraSetPos>);
    SetEngineFunction("engine_CameraGetPos", LuaSafe<engine_CameraGetPos>);
    SetEngineFunction("engine_CameraSetFOV", LuaSafe<engine_CameraSetFOV>);
    SetEngineFunction("engine_CameraSetHelperFromName", LuaSafe<engine_CameraSetHelperFromName>);
    SetEngineFunction("engine_CameraOnObj", LuaSafe<engine_CameraOnObj>);
    SetEngineFunction("engine_onObjForsage", LuaSafe<engine_onObjForsage>);
    SetEngineFunction("engine_offObjForsage", LuaSafe<engine_offObjForsage>);
}
