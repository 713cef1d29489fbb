/*
 * Connects Lua scripts to the world: an engine_ function reads its arguments as text, usually
 * looks up the planet system, acts on it and pushes a number or a string. Objects reach scripts as
 * numeric handles, and a function that takes a handle looks the object up again in that call.
 * Where a check fails, the function normally reports it and returns no value at all, which is
 * different from returning 0. Risky steps run inside GuardedAs, with the result variable declared
 * outside and already holding a value that can be pushed. WE_RegisterScriptFunctions enters the
 * functions in the engine's table by name, and WE_AddEnvObj does the planet work for its script
 * function and for C++ callers.
 */
#include "scene/WE_Script.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "platform/rtl.h"
#include "render/RE_CMTree.h"
#include "render/RE_Counters.h"
#include "render/RE_TEngine.h"
#include "render/RE_TextureMan.h"
#include "scene/RE_Environment.h"
#include "scene/RE_Helper.h"
#include "scene/RE_Planet.h"
#include "scene/RE_Turret.h"
#include "scene/WE_PlanetSystem.h"

namespace {

// "name: , a, b": the function's name, then a comma and each argument.
std::string ConsoleText(lua_State* L, const std::string& name)
{
    std::string line = name + ": ";
    // Lua argument slots count from 1, so the loop includes LuaArgCount itself. Without arguments
    // the line is just the name and ": ".
    for (int i = 1; i <= LuaArgCount(L); ++i) line += ", " + LuaArgStr(L, i);
    return line;
}

void ConsoleLine(lua_State* L, const std::string& name)
{
    // The hook is optional, and the text is put together only when there is someone to receive it.
    if (WorldLinks().ConsoleMessage) WorldLinks().ConsoleMessage(ConsoleText(L, name));
}

// The planet system, or the report; nullptr after it.
WEPlanetSystemClass* PlanetSystemOr(const std::string& report)
{
    // The report is given here, so callers just return on nullptr and must not report a second
    // time.
    WEPlanetSystemClass* psys = nullptr;
    if (WE_GetPlanetSystem(psys)) return psys;
    ReportError(report, "mhl");
    return nullptr;
}

// The location a handle names when it is the planet system or one of its
// direct child locations; nullptr otherwise. An unknown id is no child, id 0
// is the nil report; a child that is no location (a helper container) is no
// location either.
WELocationClass* LocationOf(WEPlanetSystemClass* psys, int32_t id)
{
    // Stays nullptr for id 0 and goes into FindInChildsOnly that way; a non-zero id that finds no
    // unit ends earlier.
    TBaseRenderUnit* unit = nullptr;
    if (id != 0) {
        unit = FindObjectByHandleAs<TBaseRenderUnit>(static_cast<uint32_t>(id));
        if (!unit) return nullptr;
    }
    if (!psys->FindInChildsOnly(unit)) return nullptr;
    return dynamic_cast<WELocationClass*>(unit);
}

// The unit a handle names; a handle of no unit is a fault of the caller.
TBaseRenderUnit* UnitOf(const std::string& text, const std::string& context)
{
    // Both callers run this inside GuardedAs, so the throw below skips the rest of their guarded
    // block. Keep a new caller inside one as well.
    const int32_t id = ads2i(text, context);
    auto* unit = FindObjectByHandleAs<TBaseRenderUnit>(static_cast<uint32_t>(id));
    if (!unit) throw std::invalid_argument(context + ": no render unit " + text);
    return unit;
}

bool StartsWithFog(const std::string& name)
{
    // A name shorter than four characters compares as different, so "fog" does not match while
    // "fog_" does. The case of the letters counts.
    return name.compare(0, 4, "fog_") == 0;
}

// The names of a unit's universal helpers, "fog_" ones left out, each ended by '#'.
std::string UHelperList(TBaseRenderUnit* unit)
{
    std::string list;
    TBaseRenderUnit* helper = nullptr;
    // The index runs until GetUHelperByIndex returns false, and a skipped fog helper still uses up
    // its index. Helpers "gate", "fog_1" and "dock" give "gate#dock#"; a unit without helpers
    // gives an empty string.
    for (int32_t i = 0; unit->GetUHelperByIndex(i, helper); ++i)
        if (!StartsWithFog(helper->GetName())) list += helper->GetName() + "#";
    return list;
}

void PushHandle(lua_State* L, const TEngineObject* object)
{
    // A missing object goes out as the number 0, not nil. Lua treats 0 as true, so a script has to
    // compare the result with 0.
    lua_pushnumber(L, object ? static_cast<lua_Number>(object->Handle()) : 0);
}

int engine_CreatePlanetSystem(lua_State* L)
{
    // Taken before the hooks run, because the path is needed twice further down: converted for the
    // load hook and unconverted for the environment.
    const std::string path = LuaArgStr(L, 1);
    if (WorldLinks().DeleteGameObjects) WorldLinks().DeleteGameObjects();
    ConsoleLine(L, "engine_CreatePlanetSystem");
    // A helper is named after its point plus its handle: look for the point too.
    TBaseRenderUnit* waypoint = nullptr;
    // Both lookups have to miss before the point is made at the origin, so calling this again does
    // not add a second one.
    if (TEngine && !TEngine->FindChildBRU("WayPoint") && !TEngine->GetHelper("WayPoint", waypoint))
        TEngine->AddHelper("WayPoint", {0, 0, 0});
    // Declared outside the guarded block: if no planet system is found, the handle pushed at the
    // end is 0.
    WEPlanetSystemClass* psys = nullptr;
    GuardedAs("engine_CreatePlanetSystem: exeption", [&] {
        // The old system is unloaded before the new one is loaded, so the lookup that follows
        // cannot pick up the old one once the hook has removed it.
        if (WorldLinks().UnloadPlanetSystem) WorldLinks().UnloadPlanetSystem();
        if (WorldLinks().LoadPlanetSystem) WorldLinks().LoadPlanetSystem(ConvertPathSPTS(path));
        // The load hook's result is not looked at; whether it worked shows in whether a planet
        // system can now be found.
        if (!WE_GetPlanetSystem(psys)) {
            ReportError("engine_CreatePlanetSystem: not env.GetPlanetSystem(psys)", "mhl");
            return;
        }
        psys->CreateEnvironment(path);
    });
    PushHandle(L, psys);
    return 1;
}

int engine_LoadLocation(lua_State* L)
{
    ConsoleLine(L, "engine_LoadLocation");
    WEPlanetSystemClass* psys = PlanetSystemOr("engine_LoadLocation: not Env.GetPlanetSystem(psys)");
    if (!psys) return 0;
    WELocationClass* loc = nullptr;
    GuardedAs("engine_LoadLocation: exeption", [&] {
        // The new location gets the planet system as its parent unit here, but becomes its child
        // through the AddChild call that follows.
        loc = static_cast<WELocationClass*>(WELocationClass::Class().Init(psys));
        // Joined first: should the file fail, the planet system still frees it.
        psys->AddChild(loc);
        loc->LoadFromFile(ConvertPathSPTS(LuaArgStr(L, 1)));
        // Run from the planet system down, after the file is in, so the new location is
        // transformed together with the rest of the tree.
        psys->SmartTransform(nullptr);
    });
    PushHandle(L, loc);
    return 1;
}

int engine_ReloadEnvironment(lua_State* L)
{
    WEPlanetSystemClass* psys = PlanetSystemOr("engine_ReloadEnvironment: not env.GetPlanetSystem(psys)");
    if (!psys) return 0;
    GuardedAs("engine_ReloadEnvironment: AV", [&] {
        (void)LuaArgStr(L, 1);
        // PeekEnvironment just returns the pointer, while GetEnvironment would also change the
        // render layer of an environment that is about to be replaced.
        TEnvironmentClass* env = psys->PeekEnvironment();
        if (!env || env->ChildsBRU.empty()) return;
        std::string file;
        // The name has to be copied now, since CreateEnvironment releases the old environment that
        // knows it.
        env->GetCMFileName(file);
        // The planets outlive the sky: parked on the root, then under the new one.
        std::vector<TBaseRenderUnit*> planets;
        // The planets are collected first and moved afterwards: giving one a new parent during the
        // walk could change ChildsBRU under the loop. IsExactClass leaves units of derived classes
        // where they are, so they go with the old environment.
        for (TBaseRenderUnit* child : env->ChildsBRU)
            if (child && IsExactClass(child, PlanetClass::Class())) planets.push_back(child);
        if (TEngine)
            for (TBaseRenderUnit* planet : planets) TEngine->AdoptChild(planet, nullptr);
        // Dropped before CreateEnvironment asks for the same file; otherwise the rebuild could be
        // served the tree that is already loaded instead of reading the file again.
        CMTreeManager().ReleaseCMTree(file);
        psys->CreateEnvironment(file);
        TEnvironmentClass* fresh = psys->PeekEnvironment();
        // Without a new environment the parked planets stay on the root.
        if (!TEngine || !fresh) return;
        // The root's children are scanned afresh, so a PlanetClass unit that was already on the
        // root moves under the new environment too. The loop walks a copy, which keeps it
        // independent of changes to the real child list.
        for (TBaseRenderUnit* child : std::vector<TBaseRenderUnit*>(TEngine->ChildsBRU))
            if (child && IsExactClass(child, PlanetClass::Class())) child->SetPendingParent(fresh);
        // SetPendingParent only queues the move. Processing the queue here puts the planets under
        // the new environment before the script goes on.
        TEngine->ProcessPendingParents();
    });
    return 0;
}

int engine_GetUniversalHelperHex(lua_State* L)
{
    ConsoleLine(L, "engine_GetUniversalHelperHex");
    WEPlanetSystemClass* psys = PlanetSystemOr("engine_GetUniversalHelperHex: Env.GetPlanetSystem(psys)=false");
    if (!psys) return 0;
    const std::string name = LuaArgStr(L, 1);
    const std::string locText = LuaArgStr(L, 2);
    TBaseRenderUnit* helper = nullptr;
    // With a second argument the helper is looked up in that location, without one in the planet
    // system itself.
    if (!locText.empty()) {
        WELocationClass* loc =
            LocationOf(psys, ads2i(locText, "engine_GetUniversalHelperHex: loc:=WELocationClass(ads2i)"));
        // A handle that names no location here is not reported: helper stays nullptr and 0 is
        // pushed. A location that lacks the helper is reported and nothing is returned.
        if (loc && !loc->GetUHelper(name, helper)) {
            ReportError("engine_GetUniversalHelperHex: loc.GetUHelper({UniHelperName}" + name + ",uhelper)", "mhl");
            return 0;
        }
    } else if (!psys->GetUHelper(name, helper)) {
        ReportError("engine_GetUniversalHelperHex: not psys.GetUHelper(\"" + name + "\",uhelper)", "mhl");
        return 0;
    }
    PushHandle(L, helper);
    return 1;
}

int engine_DelGlobalHelper(lua_State* L)
{
    ConsoleLine(L, "engine_DelGlobalHelper");
    // Called just for the check and its report; the helper itself is found by its handle.
    if (!PlanetSystemOr("engine_DelGlobalHelper: Env.GetPlanetSystem(psys)=false")) return 0;
    const std::string text = LuaArgStr(L, 1);
    const int32_t id = ads2i(text, "engine_DelGlobalHelper: uh");
    // Only a universal helper may be released here: any other handle would
    // take a location or a ship out of the world.
    auto* helper = FindObjectByHandleAs<UniHelperClass>(static_cast<uint32_t>(id));
    if (!helper) {
        ReportError("engine_DelGlobalHelper: not a universal helper: " + text, "mhl");
        return 0;
    }
    GuardedAs("engine_DelGlobalHelper: bru.ReleaseSelf", [&] {
        // Renamed before the release, so a lookup by the old name misses the helper even if the
        // object outlasts this call: "gate" becomes "_deleted_gate".
        helper->SetName("_deleted_" + helper->GetName());
        helper->ReleaseSelf();
    });
    return 0;
}

int engine_GetHelperRange(lua_State* L)
{
    WEPlanetSystemClass* psys = PlanetSystemOr("engine_GetHelperRange: Env.GetPlanetSystem(psys)=false");
    if (!psys) return 0;
    // While the frame counter is below 5 both trees are transformed here, because the positions
    // read below depend on it. From frame 5 on they are taken as they stand.
    if (CurrentRenderFrame() < 5) {
        psys->SmartTransform(nullptr);
        if (TEngine) TEngine->SmartTransform(nullptr);
    }
    const std::string a = LuaArgStr(L, 1);
    const std::string b = LuaArgStr(L, 2);
    if (a.empty() || b.empty()) {
        ReportError("engine_GetHelperRange: (str[0]=\"\")or(str[1]=\"\"), " + a + ", " + b, "mhl");
        return 0;
    }
    // The start value 0 is also the result when the guarded block ends before the distance is
    // worked out.
    double d = 0;
    GuardedAs("engine_GetHelperRange: AV: fault", [&] {
        TD3DXVector3 pa, pb;
        UnitOf(a, "engine_GetHelperRange: str[0]")->GetPosition(pa);
        UnitOf(b, "engine_GetHelperRange: str[1]")->GetPosition(pb);
        // The floats are widened before subtracting, so the squares of large distances neither
        // overflow nor lose digits as they would in float. Positions (0, 0, 0) and (30, 40, 0)
        // give 50.
        const double dx = double(pa.x) - pb.x, dy = double(pa.y) - pb.y, dz = double(pa.z) - pb.z;
        d = std::sqrt(dx * dx + dy * dy + dz * dz);
    });
    // The script gets a whole number. In the default rounding mode halves go to the even
    // neighbour: 2.5 gives 2 and 3.5 gives 4.
    lua_pushnumber(L, static_cast<lua_Number>(std::nearbyint(d)));
    return 1;
}

int engine_AddEncounterHelper(lua_State* L)
{
    // The arguments are checked before anything else, even before the console line. The reported
    // index counts from 0, so an empty first argument is reported as index 0.
    for (int i = 1; i <= 3; ++i) {
        if (LuaArgStr(L, i).empty()) {
            ReportError("engine_AddEncounterHelper: wrong parameter: \"\"; index: " + std::to_string(i - 1), "mhl");
            return 0;
        }
    }
    ConsoleLine(L, "engine_AddEncounterHelper");
    WEPlanetSystemClass* psys = PlanetSystemOr("engine_AddEncounterHelper: Env.GetPlanetSystem(psys)=false");
    if (!psys) return 0;
    const int32_t id = ads2i(LuaArgStr(L, 1), "engine_AddEncounterHelper: bru");
    const std::string name = LuaArgStr(L, 2);
    const float d = static_cast<float>(ads2f(LuaArgStr(L, 3), "engine_AddEncounterHelper: distance"));
    TBaseRenderUnit* existing = nullptr;
    // Helpers are looked up by name, so a second one with the same name would make the lookup
    // ambiguous. This must come before AddUHelper.
    if (psys->GetUHelper(name, existing)) {
        ReportError("engine_AddEncounterHelper: psys.GetUWHelper(\"" + name + "\"): Helper already exists", "mhl");
        return 0;
    }
    // By handle: a ship freed since the script took its handle is no ship.
    TBaseRenderUnit* ship = nullptr;
    if (!TEngine || !TEngine->FindShipBRUByHandle(static_cast<uint32_t>(id), ship)) {
        ReportError("engine_AddEncounterHelper: not TEngine.FindShipBRU(bru)", "mhl");
        return 0;
    }
    // Along the ship's x axis with its scale: a bigger ship meets further out.
    TD3DXVector3 position;
    ship->GetPosition(position);
    // The first row of the world matrix is the ship's x axis in world space, with the scale in its
    // length. For a ship at (100, 0, 0) with the row (1, 0, 0), a distance of 500 gives (600, 0,
    // 0); at scale 2 it gives (1100, 0, 0).
    const TD3DXMatrix& m = ship->GetWorldMatrix();
    position = {position.x + m._11 * d, position.y + m._12 * d, position.z + m._13 * d};
    PushHandle(L, psys->AddUHelper(name, position, d));
    return 1;
}

// The checks both location placements share; the location or nullptr.
WELocationClass* PlacedLocation(lua_State* L, const std::string& name)
{
    // The name is both the console line and the prefix of the reports, so one routine can speak
    // for either caller.
    ConsoleLine(L, name);
    WEPlanetSystemClass* psys = PlanetSystemOr(name + ": Env.GetPlanetSystem(psys)=false");
    if (!psys) return nullptr;
    if (LuaArgCount(L) < 1) {
        ReportError(name + ": NumElements<1", "mhl");
        return nullptr;
    }
    // The planet system's own handle passes this check as well, not just those of its child
    // locations.
    WELocationClass* loc = LocationOf(psys, ads2i(LuaArgStr(L, 1), name + ": loc"));
    if (!loc) ReportError(name + ": not psys.FindInChildsOnly(loc)", "mhl");
    return loc;
}

int engine_AssignLocationToUHelper(lua_State* L)
{
    WELocationClass* loc = PlacedLocation(L, "engine_AssignLocationToUHelper");
    if (!loc) return 0;
    WEPlanetSystemClass* psys = nullptr;
    // The result needs no check: PlacedLocation has just found the planet system, or this line
    // would not be reached.
    WE_GetPlanetSystem(psys);
    const std::string name = LuaArgStr(L, 2);
    TBaseRenderUnit* helper = nullptr;
    if (!psys->GetUHelper(name, helper)) {
        ReportError("engine_AssignLocationToUHelper: not psys.GetUHelper(" + name + ",uhelper)", "mhl");
        return 0;
    }
    // A world matrix is stored as a local one, which puts the location exactly on the helper as
    // long as its parent adds no transform of its own.
    loc->SetLocalMatrix(helper->GetWorldMatrix());
    // Built after the matrix is set and before the transform. engine_AssignLocationToBru places a
    // location without this step.
    loc->CreateFog();
    loc->SmartTransform(nullptr);
    return 0;
}

int engine_AssignLocationToBru(lua_State* L)
{
    WELocationClass* loc = PlacedLocation(L, "engine_AssignLocationToBru");
    if (!loc) return 0;
    const std::string text = LuaArgStr(L, 2);
    auto* unit = FindObjectByHandleAs<TBaseRenderUnit>(
        static_cast<uint32_t>(ads2i(text, "engine_AssignLocationToBru: bru")));
    if (!unit) {
        ReportError("engine_AssignLocationToBru: no render unit: " + text, "mhl");
        return 0;
    }
    // The unit's matrix is taken as it is at this moment. Nothing here ties the two together, so
    // the location does not follow a unit that moves later.
    loc->SetLocalMatrix(unit->GetWorldMatrix());
    loc->SmartTransform(nullptr);
    return 0;
}

int engine_GetObjRadius(lua_State* L)
{
    // Pushed as it is, unlike the rounded result of engine_GetHelperRange.
    double radius = 0;
    GuardedAs("engine_GetObjRadius: AV fault", [&] {
        radius = static_cast<double>(UnitOf(LuaArgStr(L, 1), "engine_GetObjRadius: str[0]")->GetRadius());
    });
    lua_pushnumber(L, static_cast<lua_Number>(radius));
    return 1;
}

int engine_GetLocationsBSphereList(lua_State* L)
{
    ConsoleLine(L, "engine_GetLocationsBSPhereList");
    WEPlanetSystemClass* psys = PlanetSystemOr("engine_GetLocationsBSPhereList: Env.GetPlanetSystem(psys)=false");
    if (!psys) return 0;
    std::string list;
    GuardedAs("engine_GetLocationsBSPhereList: fault", [&] {
        // There may be no sphere list, and single entries may be empty; both are skipped. Each
        // remaining sphere adds two fields, its name and its radius, so a script must read the '#'
        // fields in pairs. A radius of 1249.6 becomes 1250 before it is formatted.
        if (TBaseRenderUnit::TSphereList* spheres = psys->GetBoundingSpheres())
            for (const auto& s : *spheres)
                if (s && !StartsWithFog(s->Name))
                    list += s->Name + "#" + FloatToStrSci(std::nearbyint(double(s->Radius))) + "#";
    });
    LuaPushStr(L, list);
    return 1;
}

int engine_GetPlanetSystemHelpersList(lua_State* L)
{
    ConsoleLine(L, "engine_GetPlanetSystemHelpersList");
    WEPlanetSystemClass* psys =
        PlanetSystemOr("engine_GetPlanetSystemHelpersList: Env.GetPlanetSystem(psys)=false");
    if (!psys) return 0;
    std::string list;
    // The list is assigned in one go after UHelperList returns, so an exception inside leaves it
    // empty, never half filled.
    GuardedAs("engine_GetPlanetSystemHelpersList: AV 0x0", [&] { list = UHelperList(psys); });
    LuaPushStr(L, list);
    return 1;
}

int engine_GetLocationHelpersList(lua_State* L)
{
    ConsoleLine(L, "engine_GetLocationHelpersList");
    WEPlanetSystemClass* psys = PlanetSystemOr("engine_GetLocationHelpersList: Env.GetPlanetSystem(psys)=false");
    if (!psys) return 0;
    if (LuaArgCount(L) < 1) {
        ReportError("engine_GetLocationHelpersList: NumElements<1", "mhl");
        return 0;
    }
    WELocationClass* loc = LocationOf(psys, ads2i(LuaArgStr(L, 1), "engine_GetLocationHelpersList: loc"));
    if (!loc) {
        ReportError("engine_GetLocationHelpersList: not psys.FindInChildsOnly(loc)", "mhl");
        return 0;
    }
    std::string list;
    GuardedAs("engine_GetLocationHelpersList: AV 0x0", [&] {
        // The whole planet system is transformed, not just the chosen location, before the names
        // are read.
        psys->SmartTransform(nullptr);
        list = UHelperList(loc);
    });
    LuaPushStr(L, list);
    return 1;
}

int engine_ReloadTexture(lua_State* L)
{
    std::vector<std::string> names;
    GuardedAs("engine_ReloadTexture: AV", [&] {
        // The names are copied out first and the reloads run afterwards in argument order. A name
        // given twice is reloaded twice, and no arguments means no work.
        for (int i = 1; i <= LuaArgCount(L); ++i) names.push_back(LuaArgStr(L, i));
    });
    for (const std::string& name : names) TextureManager()->RE_ReloadTexture(name);
    return 0;
}

int engine_DelObj(lua_State*)
{
    ReportError("engine_DelObj ne rabotaet", "mhl");
    return 0;
}

int engine_AddEnvObj(lua_State* L)
{
    ConsoleLine(L, "engine_AddEnvObj");
    const std::string name = LuaArgStr(L, 1);
    TBaseRenderUnit* planet = WE_AddEnvObj(name);
    // WE_AddEnvObj has already reported the reason.
    if (!planet) return 0;
    // The name goes in quoted: a name with a blank, a quote or "]]" names
    // its own entry and runs nothing.
    if (LuaMachine) LuaMachine->RunCommand("obj[" + LuaQuote(name) + "].hex=" + rtl::IntToStr(planet->Handle()));
    // The handle goes out twice: into the script's obj table when LuaMachine exists, and here as
    // the result.
    PushHandle(L, planet);
    return 1;
}

int engine_DeleteEnvObj(lua_State* L)
{
    for (int i = 1; i <= LuaArgCount(L); ++i) (void)LuaArgStr(L, i);
    return 0;
}

int engine_Dump(lua_State*)
{
    WEPlanetSystemClass* psys = PlanetSystemOr("engine_Dump: Env.GetPlanetSystem(psys)=false");
    if (!psys) return 0;
    FastLogClass* log = LogProvider().GetLog();
    // The marker lines enclose what each of the two tree walks writes, so the parts can be told
    // apart in the log.
    log->AddLine("PLANET SYSTEM{");
    psys->CheckTree();
    log->AddLine("}PLANET SYSTEM");
    log->AddLine("ENGINE{");
    if (TEngine) TEngine->CheckTree();
    log->AddLine("}ENGINE");
    log->Flush();
    return 0;
}

int engine_IsHelper(lua_State* L)
{
    const int n = LuaArgCount(L);
    // Any other count has nothing to answer about: the result is 0.
    if (n != 1 && n != 2) {
        lua_pushnumber(L, 0);
        return 1;
    }
    // Looked up directly, because the arguments are counted first and a wrong count is answered
    // with 0 even without a planet system.
    WEPlanetSystemClass* psys = nullptr;
    if (!WE_GetPlanetSystem(psys)) {
        ReportError("engine_IsHelper: not env.GetPlanetSystem(psys), psys: " + rtl::IntToHex(0, 8), "mhl");
        return 0;
    }
    int result = 0;
    GuardedAs("engine_IsHelper: AV", [&] {
        const std::string name = LuaArgStr(L, 1);
        // One argument asks the planet system about the helper; a second one replaces the owner
        // with that location.
        TBaseRenderUnit* owner = psys;
        if (n == 2) {
            const std::string text = LuaArgStr(L, 2);
            const int32_t id = ads2i(text, "engine_IsHelper: loc=" + text);
            owner = LocationOf(psys, id);
            if (!owner) {
                ReportError("engine_IsHelper: not psys.FindInChildsOnly(loc), loc: " +
                                rtl::IntToHex(static_cast<uint32_t>(id), 8),
                            "mhl");
                // Leaves the block with result still 0, so the script sees the same answer as for
                // a helper that does not exist. The report tells the two cases apart.
                return;
            }
        }
        TBaseRenderUnit* helper = nullptr;
        result = owner->GetUHelper(name, helper) ? 1 : 0;
    });
    lua_pushnumber(L, result);
    return 1;
}

}  // namespace

TBaseRenderUnit* WE_AddEnvObj(const std::string& name)
{
    WEPlanetSystemClass* psys = PlanetSystemOr("engine_AddEnvObj: not env.GetPlanetSystem(psys), psys: 0");
    if (!psys) return nullptr;
    TEnvironmentClass* env = nullptr;
    if (!psys->GetEnvironment(env)) {
        ReportError("engine_AddEnvObj: not psys.GetEnvironment(envBRU)", "mhl");
        return nullptr;
    }
    TCMTreeRef tree;
    // The tree is fetched as a test that the environment has one before a planet is added; nothing
    // below reads it.
    if (!env->GetCM(tree)) {
        ReportError("engine_AddEnvObj: not envBRU.GetCM(envCM)", "mhl");
        return nullptr;
    }
    TBaseRenderUnit* planet = nullptr;
    if (!env->AddPlanet(name, planet) || !planet) {
        ReportError("engine_AddEnvObj: not envBRU.AddPlanet(str[0],planet)", "mhl");
        return nullptr;
    }
    // The tick comes before the bounds, so they are computed from a planet that has been updated
    // once, and a script can ask for its radius straight away. GetBounds gets no outputs because
    // it is called for what it computes in the planet.
    planet->Tick(1.0f);
    planet->GetBounds(nullptr, nullptr, nullptr);
    return planet;
}

void WE_RegisterScriptFunctions()
{
    WE_InstallEnvironmentHooks();
    // The strings are the names scripts call, so changing one breaks the scripts that use it. The
    // functions go in through LuaSafe, which is the outermost layer around the work they do
    // outside GuardedAs.
    SetEngineFunction("engine_CreatePlanetSystem", LuaSafe<engine_CreatePlanetSystem>);
    SetEngineFunction("engine_LoadLocation", LuaSafe<engine_LoadLocation>);
    SetEngineFunction("engine_ReloadEnvironment", LuaSafe<engine_ReloadEnvironment>);
    SetEngineFunction("engine_GetUniversalHelperHex", LuaSafe<engine_GetUniversalHelperHex>);
    SetEngineFunction("engine_AddEncounterHelper", LuaSafe<engine_AddEncounterHelper>);
    SetEngineFunction("engine_DelGlobalHelper", LuaSafe<engine_DelGlobalHelper>);
    SetEngineFunction("engine_GetHelperRange", LuaSafe<engine_GetHelperRange>);
    SetEngineFunction("engine_AssignLocationToUHelper", LuaSafe<engine_AssignLocationToUHelper>);
    SetEngineFunction("engine_AssignLocationToBru", LuaSafe<engine_AssignLocationToBru>);
    SetEngineFunction("engine_GetObjRadius", LuaSafe<engine_GetObjRadius>);
    SetEngineFunction("engine_GetLocationsBSphereList", LuaSafe<engine_GetLocationsBSphereList>);
    SetEngineFunction("engine_GetPlanetSystemHelpersList", LuaSafe<engine_GetPlanetSystemHelpersList>);
    SetEngineFunction("engine_GetLocationHelpersList", LuaSafe<engine_GetLocationHelpersList>);
    SetEngineFunction("engine_ReloadTexture", LuaSafe<engine_ReloadTexture>);
    SetEngineFunction("engine_DelObj", LuaSafe<engine_DelObj>);
    SetEngineFunction("engine_AddEnvObj", LuaSafe<engine_AddEnvObj>);
    SetEngineFunction("engine_DeleteEnvObj", LuaSafe<engine_DeleteEnvObj>);
    SetEngineFunction("engine_Dump", LuaSafe<engine_Dump>);
    SetEngineFunction("engine_IsHelper", LuaSafe<engine_IsHelper>);
    RE_RegisterTurretScriptFunctions();
}
