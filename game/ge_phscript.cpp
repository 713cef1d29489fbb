/*
 * Lets Lua scripts measure distances between render units, test a gun's aim, read or change a
 * ship's flight settings and give it movement orders. Handles become render units mainly through
 * UnitOf, and object ids become flight units through FlightOf. Bad input ends in a console
 * message, a ReportError call or a thrown ELuaScriptError, depending on the check that fails. No
 * state is kept here between calls, and a handler's return value tells Lua how many results it
 * pushed. GE_RegisterPhysicsFunctions binds the handlers to the names scripts use.
 */
#include "game/ge_phscript.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/ObjStreamSaver.h"
#include "core/misc.h"
#include "game/ge_env.h"
#include "game/ge_objects.h"
#include "game/ge_player.h"
#include "physics/CA_GameCamera.h"
#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_NPCPhysicComponent.h"
#include "physics/PE_PlayerPhysicComponentUnit.h"
#include "platform/rtl.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_TEngine.h"
#include "scene/WE_PlanetSystem.h"

namespace {

// "Too few parameters for <f>()": written here in UTF-8, sent in the
// console's own code page.
void TooFew(const char* f)
{
    // Without a camera or a console link the message is dropped. This only prints; what goes back
    // to Lua is up to the caller.
    if (GameCamera && GameCamera->Links.ConsoleMessage)
        GameCamera->Links.ConsoleMessage(rtl::Utf8ToCp1251(std::string("Achtung!!! Мало параметров для ") + f + "()"));
}

[[noreturn]] void ScriptError(const std::string& text) { throw ELuaScriptError(text); }

// A render unit by handle id; one unknown or gone is a script error of f
// (the handle is never taken as memory).
TBaseRenderUnit* UnitOf(int64_t handle, const char* f)
{
    // The range is checked before the cast because narrowing would wrap: 4294967297 would become 1
    // and could name a different unit. Zero and negative values are refused as well.
    TBaseRenderUnit* unit =
        handle > 0 && handle <= UINT32_MAX ? FindObjectByHandleAs<TBaseRenderUnit>(static_cast<uint32_t>(handle))
                                           : nullptr;
    if (!unit) ScriptError(std::string(f) + ": no render unit with the handle " + std::to_string(handle));
    return unit;
}

// The plain string-to-integer conversion: decimal only; anything else is a
// fault of f.
int64_t PlainInt(const std::string& text, const char* f)
{
    int64_t v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    // Both tests are needed. An empty text or a value beyond 64 bits sets ec, while "12a" converts
    // to 12 and is caught only because p stops before the end. Leading spaces and a plus sign are
    // refused too; "-5" passes here and is turned down later by UnitOf.
    if (ec != std::errc() || p != end) ScriptError(std::string(f) + ": '" + text + "' is not an integer");
    return v;
}

// A number in the C locale ("." as the decimal point) whatever the system's
// locale: a script's "300.5" must read the same on every machine.
float Number(const std::string& text, const std::string& context)
{
    return static_cast<float>(ads2f(text, context));
}

TD3DXVector3 PositionOf(TBaseRenderUnit* unit)
{
    TD3DXVector3 p;
    unit->GetPosition(p);
    return p;
}

float Distance(const TD3DXVector3& a, const TD3DXVector3& b)
{
    // Widening to double before subtracting keeps the squares from overflowing, which float
    // squares would do for very large coordinates.
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// The game object named id in "obj" (the tree reports a missing name) and
// its flight unit; nullptr when it has none.
BaseAIUnitClass* FlightOf(const std::string& id, TBaseGameSceneObject** object = nullptr)
{
    TBaseGameObject* list = GetRootList("obj");
    if (!list) ScriptError("no game object list \"obj\"");
    auto* obj = CachedCast<TBaseGameSceneObject>(list->Get(id));
    // Written before the flight unit is fetched, so a caller can tell an entry that is not a scene
    // object (null here) from a scene object without flight.
    if (object) *object = obj;
    return obj ? obj->GetPh() : nullptr;
}

void PushRange(lua_State* L, TBaseRenderUnit* a, TBaseRenderUnit* b)
{
    lua_pushnumber(L, static_cast<lua_Number>(rtl::Round(Distance(PositionOf(a), PositionOf(b)))));
}

}  // namespace

// engine_PhRange (handle 1, handle 2): the distance rounded, halves to even.
int engine_PhRange(lua_State* L)
{
    if (LuaArgCount(L) < 2) {
        TooFew("engine_PhRange");
        // Too few arguments give the script -1, which no real distance can equal.
        lua_pushnumber(L, -1);
        return 1;
    }
    const std::string h1 = LuaArgStr(L, 1), h2 = LuaArgStr(L, 2);
    if (h1.empty() || h2.empty()) {
        ReportError("function engine_PhRange(L: lua_State): Integer; cdecl; id1=\"" + h1 + "\" or id2=\"" + h2 +
                        "\"",
                    "mhl");
        // No result is pushed on this path, so a script reading the value gets nil and not the -1
        // of a short argument list.
        return 0;
    }
    PushRange(L, UnitOf(PlainInt(h1, "engine_PhRange"), "engine_PhRange"),
              UnitOf(PlainInt(h2, "engine_PhRange"), "engine_PhRange"));
    return 1;
}

// Differs from engine_PhRange in how it reads its input: the handles are converted by ads2i
// instead of PlainInt, and exactly two arguments are required, where the other one ignores extras.
// Measuring and rounding are shared through PushRange.
int engine_PhDotRangeHex(lua_State* L)
{
    if (LuaArgCount(L) != 2) {
        ReportError("engine_PhDotRangeHex: n <> 2", "mhl");
        return 0;
    }
    TBaseRenderUnit* a = UnitOf(ads2i(LuaArgStr(L, 1), "engine_PhDotRangeHex: ads2i 1"), "engine_PhDotRangeHex");
    TBaseRenderUnit* b = UnitOf(ads2i(LuaArgStr(L, 2), "engine_PhDotRangeHex: ads2i 2"), "engine_PhDotRangeHex");
    PushRange(L, a, b);
    return 1;
}

// engine_PhDotRange (helper name, id): from the object's body to the
// universal helper of that name of the current planet system, not rounded.
int engine_PhDotRange(lua_State* L)
{
    const std::string name = LuaArgStr(L, 1), id = LuaArgStr(L, 2);
    BaseAIUnitClass* flight = FlightOf(id);
    if (!flight) {
        ReportError("engine_PhDotRange: AIU=nil, obj= " + id, "mhl");
        return 0;
    }
    TBaseRenderUnit* body = flight->GetOwnerBRU();
    if (!body) ScriptError("engine_PhDotRange: the object " + id + " has no body");
    WEPlanetSystemClass* psys = nullptr;
    if (!Env.GetPlanetSystem(psys) || !psys) ScriptError("engine_PhDotRange: no planet system");
    TBaseRenderUnit* helper = nullptr;
    if (!psys->GetUHelper(name, helper) || !helper)
        ScriptError("engine_PhDotRange: the planet system has no universal helper \"" + name + "\"");
    // The fourth row of a Direct3D world matrix holds the translation, so these three elements are
    // the helper's world position.
    const TD3DXMatrix& m = helper->GetWorldMatrix();
    lua_pushnumber(L, static_cast<lua_Number>(Distance(PositionOf(body), {m._41, m._42, m._43})));
    return 1;
}

// engine_PhGunGetting (gun, helper 1, helper 2, angle, target, helper 3):
// 1 when the target lies strictly inside the cone about the gun's axis.
int engine_PhGunGetting(lua_State* L)
{
    if (LuaArgCount(L) < 6) {
        TooFew("engine_PhGunGetting");
        lua_pushnumber(L, -1);
        return 1;
    }
    TBaseRenderUnit* gun = UnitOf(ads2i(LuaArgStr(L, 1), ""), "engine_PhGunGetting");
    const float angle = static_cast<float>(LuaArgNum(L, 4));
    TBaseRenderUnit* target = UnitOf(ads2i(LuaArgStr(L, 5), ""), "engine_PhGunGetting");
    const std::string h3 = LuaArgStr(L, 6);
    TD3DXVector3 p1, p2, p3;
    gun->GetWHelper(LuaArgStr(L, 2), p1);
    gun->GetWHelper(LuaArgStr(L, 3), p2);
    // The sixth argument must be present but may be empty; the aim point is then the centre of the
    // target's bounds instead of a named helper.
    if (h3.empty())
        p3 = target->GetBoundingCenter();
    else
        target->GetWHelper(h3, p3);
    // u runs from helper 1 to helper 2 and gives the gun's axis; w runs from helper 1 to the aim
    // point. Swapping the two helper names turns the cone round.
    const TD3DXVector3 u = {p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    const TD3DXVector3 w = {p3.x - p1.x, p3.y - p1.y, p3.z - p1.z};
    const float lu = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    const float lw = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
    int inside = 0;
    // A zero length has no direction and would divide by zero, so coinciding points count as not
    // inside.
    if (lu != 0 && lw != 0) {
        const float cosine = (u.x * w.x + u.y * w.y + u.z * w.z) / (lu * lw);
        // The angle is in degrees, with 57.3 as the approximate number of degrees in a radian, and
        // is measured from the axis to the cone's edge, so 30 gives a cone 60 degrees wide. Cosine
        // falls as the angle grows: the limit for 30 is about 0.866, a target 20 degrees off axis
        // gives 0.940 and passes, and one 45 degrees off gives 0.707 and fails.
        inside = cosine > std::cos(angle / 57.3f) ? 1 : 0;
    }
    lua_pushnumber(L, inside);
    return 1;
}

// Changes one flight setting by reading the whole parameter set, replacing the named field and
// writing the set back, so the other fields keep their values. The id is checked before FlightOf
// so that an empty one gets its own report and never reaches the object tree.
int engine_PhSetObjParam(lua_State* L)
{
    if (LuaArgCount(L) < 3) {
        TooFew("engine_PhSetObjParam");
        return 0;
    }
    const std::string id = LuaArgStr(L, 1), name = LuaArgStr(L, 2), value = LuaArgStr(L, 3);
    if (id.empty()) {
        ReportError("engine_PhSetObjParam: id=\"\"", "mhl");
        return 0;
    }
    BaseAIUnitClass* flight = FlightOf(id);
    if (!flight) {
        ReportError("engine_PhSetObjParam: AIU=nil, id=" + id, "mhl");
        return 0;
    }
    if (value.empty()) {
        ReportError("engine_PhSetObjParam: p2=', id=" + id, "mhl");
        return 0;
    }
    const float v = Number(value, "engine_PhSetObjParam: p2=" + value + ", id=" + id);
    TShipPhysicParams p;
    flight->GetPhysicParams(p);
    // Names match without regard to case, by the full name or the short alias. The two settings
    // given nullptr have no alias.
    auto is = [&name](const char* full, const char* alias) {
        return StrSameNoCase(name, full) || (alias && StrSameNoCase(name, alias));
    };
    // The current limit is set along with the maximum, so both hold the same value after the call.
    if (is("ph_MaxVelocity", "p1")) {
        p.MaxVelocity = v;
        p.CurMaxVelocity = v;
    } else if (is("ph_AccelerateTime", "p2")) {
        p.AccelerateTime = v;
    } else if (is("ph_MaxPitchAngle", nullptr)) {
        // Scripts give angles in degrees and the parameters hold radians: 90 is stored as about
        // 1.571. The rotate velocity and roll angle below are converted the same way.
        p.MaxPitchAngle = v / 57.3f;
    } else if (is("ph_StartMoveAngle", nullptr)) {
        // Stored as a cosine, not an angle: 60 becomes about 0.5, and a larger angle gives a
        // smaller stored value.
        p.StartMoveCos = std::cos(v / 57.3f);
    } else if (is("ph_RotateForceMultiply", "p3")) {
        p.RotateForceMultiply = v;
    } else if (is("ph_RotateFading", "p4")) {
        p.RotateFading = v;
    } else if (is("ph_MaxRotateVelocity", "p5")) {
        p.MaxRotateVelocity = v / 57.3f;
    } else if (is("ph_RollForceMultiply", "p6")) {
        p.RollForceMultiply = v;
    } else if (is("ph_RollFading", "p7")) {
        p.RollFading = v;
    } else if (is("ph_MaxRollAngle", "p8")) {
        p.MaxRollAngle = v / 57.3f;
    }
    // A name that matched nothing also gets here, and the set is written back as it was read, with
    // no report.
    flight->SetPhysicParams(p);
    return 0;
}

// Returns a ship's saved data as one string, found by the handle in the first argument. The planet
// system is only a precondition: without one the call reports and returns nothing, before the
// handle is even looked at.
int engine_GetStringPhParams(lua_State* L)
{
    std::vector<std::string> texts;
    for (int i = 1; i <= LuaArgCount(L); ++i) texts.push_back(LuaArgStr(L, i));
    WEPlanetSystemClass* psys = nullptr;
    if (!Env.GetPlanetSystem(psys)) {
        ReportError("engine_GetStringPhParams: Env.GetPlanetSystem(psys)=false", "mhl");
        return 0;
    }
    if (texts.empty() || texts[0].empty()) {
        ReportError("engine_GetStringPhParams: str[0]='", "mhl");
        return 0;
    }
    // Inside this block a script error, such as PlainInt refusing the text, ends as a report with
    // no result instead of leaving the function.
    try {
        const int64_t handle = PlainInt(texts[0], "engine_GetStringPhParams");
        TBaseRenderUnit* unit = nullptr;
        // By handle: a number that once named a ship is looked up, never
        // taken as the unit's address.
        if (!TEngine || handle <= 0 || handle > UINT32_MAX ||
            !TEngine->FindShipBRUByHandle(static_cast<uint32_t>(handle), unit) || !unit) {
            ReportError("engine_GetStringPhParams: not TEngine.FindShipBRU(bru)", "mhl");
            return 0;
        }
        TEngineObject* bpu = nullptr;
        auto* saver = unit->GetBPU(bpu) ? CachedCast<TSaveDataClass>(bpu) : nullptr;
        if (!saver) {
            ReportError("engine_GetStringPhParams: not bru.GetBPU(bru)", "mhl");
            return 0;
        }
        TStringStream stream;
        saver->SaveToString(stream);
        LuaPushStr(L, stream.DataString());
        return 1;
    } catch (const EShutdownRequested&) {
        // A shutdown request has to pass through; the catch-all below would otherwise swallow it
        // and the program would carry on.
        throw;
    } catch (...) {
        ReportError("engine_GetStringPhParams: fault", "mhl");
        return 0;
    }
}

// engine_PhCommand (id, command, text, ...): orders to the object's flight.
int engine_PhCommand(lua_State* L)
{
    // Entry n is argument n; reading past the last gives empty texts.
    const int count = LuaArgCount(L);
    // Index 0 stays unused so that indexes match Lua's argument numbers. The 11 extra entries keep
    // fixed indexes valid for short calls: with 3 arguments there are 14 entries, and e[4] to
    // e[13] are empty.
    std::vector<std::string> e(static_cast<size_t>(count) + 11);
    for (int i = 1; i <= count; ++i) e[static_cast<size_t>(i)] = LuaArgStr(L, i);
    const std::string& id = e[1];
    if (id.empty()) {
        ReportError("engine_PhCommand: id=\"\"", "mhl");
        return 0;
    }
    BaseAIUnitClass* flight = FlightOf(id);
    if (!flight) {
        ReportError("PhCommand: bpu=nil, id=" + id, "mhl");
        return 0;
    }
    // All commands need the NPC controller, even goToPoint on the player's ship, which is then
    // steered through the player controller.
    INPCController* npc = nullptr;
    if (!flight->GetNPCControllerInterface(npc) || !npc) {
        ReportError("engine_PhCommand: bpu.GetNPCControllerInterface( AIU) = nil, id=" + id, "mhl");
        return 0;
    }
    const std::string& command = e[2];
    const std::string& text = e[3];
    if (command == "goToPoint") {
        const TD3DXVector3 point = {Number(e[4], "engine_PhCommand: goToPoint x"),
                                    Number(e[5], "engine_PhCommand: goToPoint y"),
                                    Number(e[6], "engine_PhCommand: goToPoint z")};
        TBaseRenderUnit* body = flight->GetOwnerBRU();
        TPlayer* player = GamePlayer();
        // The player's own ship takes the point as pilot input only while SelfShipControl is 1,
        // and z is then not passed on. In any other case the NPC controller flies to the full
        // point.
        if (body && body->GetName() == "playership1" && player && player->SelfShipControl() == 1) {
            IPlayerController* pilot = nullptr;
            if (!flight->GetPlayerControllerInterface(pilot) || !pilot)
                ScriptError("engine_PhCommand: goToPoint: the player's ship " + id + " has no player component");
            pilot->SetInput(point.x, point.y);
        } else {
            npc->MoveToPoint(point, nullptr, 0, 0, "");
        }
    } else if (command == "maneur") {
        if (e[4] == "follow") {
            // The distance may be left out and is then 300. A "maneur" other than "follow" does
            // nothing and is not reported.
            const float distance = e[6].empty() ? 300.0f : Number(e[6], "engine_PhCommand: maneur distance");
            npc->FollowByName(e[5], text, distance, false, 0);
        }
    } else if (command == "followToObj") {
        if (e[5].empty()) {
            ReportError("phCommand: \"followToObj\" sa[1]=\"\"", "mhl");
            return 0;
        }
        BoundingSphereStruct sphere;
        flight->GetBoundingSphere(sphere);
        // The ordered ship's own radius is added, so larger ships keep further off: a distance of
        // 50 with a radius of 20 gives 70.
        const float distance = Number(e[5], "engine_PhCommand: followToObj distance") + sphere.WorldRadius;
        npc->FollowByName(e[4], text, distance, e[7] == "1", FOLLOW_IN_FORMATION);
    } else if (command == "stop") {
        // With no fourth argument the velocity is set to zero; with one, the ship is given that
        // speed instead.
        npc->SetVelocity(e[4].empty() ? 0.0f : Number(e[4], "engine_PhCommand: stop speed"));
    } else if (command == "goToHelperHex") {
        TBaseRenderUnit* helper = UnitOf(ads2i(e[4], "puhelper - goToHelperHex for " + id), "engine_PhCommand");
        npc->MoveToPoint(PositionOf(helper), nullptr, 0, 0, "");
    } else if (command == "teleport") {
        TBaseRenderUnit* helper = UnitOf(ads2i(e[4], "puhelper - teleport" + id), "engine_PhCommand");
        // Takes the helper's whole world matrix, so orientation is handed over with position,
        // unlike goToHelperHex, which passes the position alone.
        npc->AITeleportToPoint(helper->GetWorldMatrix());
    } else if (command == "approachToObj") {
        npc->ApproachToObjectByName(e[4], text, "");
    }
    // Commands push no results, and an unknown command name also ends here without a report.
    return 0;
}

// Scripts call the handlers by these exact strings, so changing one breaks the scripts that use
// it. The handlers can throw, which is why they are registered wrapped in LuaSafe; a new handler
// belongs in this list in the same form.
void GE_RegisterPhysicsFunctions()
{
    SetEngineFunction("engine_PhCommand", LuaSafe<engine_PhCommand>);
    SetEngineFunction("engine_PhRange", LuaSafe<engine_PhRange>);
    SetEngineFunction("engine_PhDotRange", LuaSafe<engine_PhDotRange>);
    SetEngineFunction("engine_PhGunGetting", LuaSafe<engine_PhGunGetting>);
    SetEngineFunction("engine_PhSetObjParam", LuaSafe<engine_PhSetObjParam>);
    SetEngineFunction("engine_GetStringPhParams", LuaSafe<engine_GetStringPhParams>);
    SetEngineFunction("engine_PhDotRangeHex", LuaSafe<engine_PhDotRangeHex>);
}
