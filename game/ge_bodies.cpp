/*
 * Gives game objects their bodies in the scene. An object is first added to the environment, which
 * must come before its flight unit is asked for; the flight unit is then placed, and the render
 * body it owns is synced from it and recorded in the object. Ordinary objects are placed from
 * their text parameters, rockets from the barrel of the gun that fires them. Failed steps are
 * reported and end the work, while a shutdown request is passed on to the caller. Scripts can also
 * load another model into a body that already exists.
 */
#include "game/ge_bodies.h"

#include <cmath>
#include <exception>
#include <typeinfo>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/ObjStreamSaver.h"
#include "core/misc.h"
#include "game/ge_env.h"
#include "game/ge_objects.h"
#include "physics/PE_BaseAIUnit.h"
#include "platform/rtl.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Geometry.h"
#include "render/RE_MeshTable.h"
#include "render/RE_Components.h"
#include "render/RE_PhVector.h"
#include "scene/RE_Cannon.h"
#include "scene/RE_Collise.h"
#include "scene/RE_Turret.h"
#include "scene/WE_PlanetSystem.h"
#include "scene/WE_Script.h"

namespace {

// A missing parameter and an empty one both come back as an empty string, so the placement choice
// below treats them alike.
std::string Text(TBaseGameSceneObject* object, const char* name)
{
    TGameObjectStringParam* param = object->StringChild(name);
    return param ? param->GetValue() : std::string();
}

// The body of the object of that name in "obj"; nullptr when none.
TBaseRenderUnit* BodyOfObject(const std::string& name)
{
    // A missing root list, an unknown name and an object of another class all end in nullptr,
    // which the callers report.
    TBaseGameObject* obj = GetRootList("obj");
    auto* other = obj ? CachedCast<TBaseGameSceneObject>(obj->Find(name)) : nullptr;
    return other ? other->GetBRU() : nullptr;
}

// The placement of one object: false after a report.
bool PlaceByTemplate(TBaseGameSceneObject* object, BaseAIUnitClass* flight)
{
    const std::string maxName = Text(object, "max_name");
    const std::string locationHex = Text(object, "location_hex");
    const std::string parentShip = Text(object, "parent_ship_name");
    const std::string helperName = Text(object, "helper_name");
    const std::string position = Text(object, "position");
    const bool m = !maxName.empty(), l = !locationHex.empty(), p = !parentShip.empty(), h = !helperName.empty(),
               s = !position.empty();
    // Zero means that no combination matched. A max_name with a location_hex gives 2, but adding a
    // helper_name to those two matches nothing and is reported. Cases 4 and 5 do not look at
    // location_hex.
    int tmpl = 0;
    if (m && !l && !p && !h && !s)
        tmpl = 1;
    else if (m && l && !p && !h && !s)
        tmpl = 2;
    else if (!m && !l && p && h && !s)
        tmpl = 3;
    else if (!m && p && !h && !s)
        tmpl = 4;
    else if (!m && !p && !h && s)
        tmpl = 5;
    if (tmpl == 0) {
        ReportError("engine_AddObj: Wrong parameters template: " + maxName + ", " + locationHex + ", " + parentShip +
                        ", " + helperName + ", " + position,
                    "mhl");
        return false;
    }
    TD3DXMatrix matrix = IdentityMatrix;
    WEPlanetSystemClass* psys = nullptr;
    TBaseRenderUnit* helper = nullptr;
    // Built ahead because cases 1 and 2 share it.
    const std::string noUHelper = "engine_AddObj: not psys.GetUHelper(\"" + maxName + "\",uhelper)";
    switch (tmpl) {
        case 1:
            if (!Env.GetPlanetSystem(psys)) {
                ReportError("engine_AddObj: not env.GetPlanetSystem(psys)", "mhl");
                return false;
            }
            if (!psys->GetUHelper(maxName, helper) || !helper) {
                ReportError(noUHelper, "mhl");
                return false;
            }
            matrix = helper->GetWorldMatrix();
            break;
        case 2: {
            if (!Env.GetPlanetSystem(psys)) {
                ReportError("engine_AddObj: not env.GetPlanetSystem(psys), psys: 0", "mhl");
                return false;
            }
            const int32_t handle = ads2i(locationHex, "location hex");
            // Looked up, never taken as it stands: a handle of a location that
            // went with an older planet system names nothing live.
            auto* loc = FindObjectByHandleAs<TBaseRenderUnit>(static_cast<uint32_t>(handle));
            // A live handle is not enough: the unit must also be found under the current planet
            // system before its helpers are used.
            if (!loc || !psys->FindInChildsOnly(loc)) {
                ReportError("engine_AddObj: not psys.FindInChildsOnly(loc), loc: " + rtl::IntToStr(handle), "mhl");
                return false;
            }
            loc->SmartTransform(nullptr);
            if (!loc->GetUHelper(maxName, helper) || !helper) {
                ReportError(noUHelper, "mhl");
                return false;
            }
            matrix = helper->GetWorldMatrix();
            break;
        }
        case 3: {
            // The parent is found by its name in "obj", so it must already have a body when this
            // object is added.
            TBaseRenderUnit* parent = BodyOfObject(parentShip);
            if (!parent) {
                ReportError("engine_AddObj: bru=nil (3)", "mhl");
                return false;
            }
            // The report names the new object's body, or the object itself when its flight unit
            // has no body yet.
            if (!parent->GetHelper(helperName, helper) || !helper) {
                TBaseRenderUnit* body = flight->GetOwnerBRU();
                ReportError("engine_AddObj: not bru[" + parent->GetName() + "].GetHelper(\"" + helperName +
                                "\",uhelper) for add \"" + (body ? body->GetName() : object->Name()) + "\"",
                            "mhl");
                return false;
            }
            matrix = helper->GetWorldMatrix();
            break;
        }
        case 4: {
            TBaseRenderUnit* parent = BodyOfObject(parentShip);
            if (!parent) {
                ReportError("engine_AddObj: bru=nil (43)", "mhl");
                return false;
            }
            // Takes the parent's own placement instead of a helper's. The axes are normalised in
            // this local copy, so the parent's matrix stays as it was.
            matrix = parent->GetLocalMatrix();
            MatrixNormalizeAxes(matrix);
            break;
        }
        default: {
            // Reading a position text is not built in the flight unit: it
            // reports, and the placement ends there.
            TStringStream stream(position);
            if (!flight->LoadFromString(stream)) return false;
            return true;
        }
    }
    // Cases 1 to 4 meet here with the matrix they chose; the position case has already returned.
    flight->SetMatrix(matrix);
    return true;
}

}  // namespace

// Nothing is returned, so a caller learns of a failure only through the report. The steps depend
// on each other: add to the environment, place the flight unit, then bring the body in line with
// it.
void engine_AddObj(TBaseGameSceneObject* object)
{
    if (!object) return;
    try {
        if (!Env.AddObjectAdv(object)) return;
        BaseAIUnitClass* flight = object->GetPh();
        if (!flight) {
            ReportError("engine_AddObj: bpu=nil (1)", "mhl");
            return;
        }
        if (!PlaceByTemplate(object, flight)) return;
        TBaseRenderUnit* body = flight->GetOwnerBRU();
        if (!body) {
            ReportError("engine_AddObj: bpu=nil (6)", "mhl");
            return;
        }
        // Must follow the placement, since the body takes its state from the flight unit.
        body->SyncFromBPU();
        void* p = nullptr;
        TEngineObject* mesh = nullptr;
        if (object->QueryInterface(IID_IGameMeshedObject, &p) && p) mesh = static_cast<IGameMeshedObject*>(p)->GetGameMesh();
        // Only a value of exactly 1 sets the flag; an object without the mesh interface or without
        // a mesh skips the test.
        if (mesh && MeshChildFloat(mesh, "dont_use_mesh") == 1.0f) body->FlagROList();
        object->SetBRUHex(body);
        flight->Tick(20.0f);
        body->SmartTransform(&IdentityMatrix);
    } catch (const EShutdownRequested&) {
        // Without this clause the catch-all below would swallow the shutdown request and the
        // program would carry on.
        throw;
    } catch (...) {
        // Flushed before the report is built, so that the log lines leading up to the failure are
        // written out first.
        LogProvider().GetLog()->Flush();
        ReportError("engine_AddObj AV fault: className: " + Text(object, "mainClass") + ", mesh: " +
                        Text(object, "spacemodel") + ", \"" + Text(object, "max_name") + "\" \"" +
                        Text(object, "location_hex") + "\" \"" + Text(object, "parent_ship_name") + "\" \"" +
                        Text(object, "helper_name") + "\" \"" + Text(object, "position"),
                    "mhl");
    }
}

void AddEnvObjForGameObject(TBaseGameSceneObject* object)
{
    if (!object) return;
    // When no unit comes back for the name, the object's body handle is left as it was.
    if (TBaseRenderUnit* planet = WE_AddEnvObj(object->Name())) object->SetBRUHex(planet);
}

namespace {

// A zero vector stays zero instead of dividing by zero. For example (3, 0, 4) has length 5 and
// gives (0.6, 0, 0.8).
TD3DXVector3 Normalised(const TD3DXVector3& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0 ? TD3DXVector3{v.x / l, v.y / l, v.z / l} : TD3DXVector3{0, 0, 0};
}

// Steps 1 to 6 of a rocket's body; false after a report.
bool BuildRocketBody(TBaseGameSceneObject* rocket)
{
    TGameObjectFreeLink* gunLink = rocket->LinkChild("gunId");
    // A missing link or a value of another class leaves gun null; that is reported only further
    // down, where the parent ship is asked for.
    auto* gun = CachedCast<TBaseRenderUnit>(gunLink ? gunLink->GetValue() : nullptr);
    if (!Env.AddObjectAdv(rocket)) return false;
    BaseAIUnitClass* flight = rocket->GetPh();
    if (!flight) {
        ReportError("engine_AddRocketAdv: bpu=nil (1)", "mhl");
        return false;
    }
    TD3DXMatrix matrix = IdentityMatrix;
    IGameInterface* gunOps = gun ? gun->GetGameOps() : nullptr;
    TBaseRenderUnit* ship = nullptr;
    // The order of the tests matters: the ship is asked for only through a valid interface, and
    // past this point both gun and ship are non-null.
    if (!gunOps || !gunOps->GetParentShip(ship) || !ship) {
        ReportError("engine_AddRocketAdv: not fgo.GetParentShip(TObject(shipBRU))", "mhl");
        return false;
    }
    // Only the two classes themselves: a subclass may place its barrel
    // elsewhere.
    const bool turret = typeid(*gun) == typeid(TurretClass);
    if (!turret && typeid(*gun) != typeid(CannonClass)) {
        ReportError("engine_AddRocketAdv: unknown obj type", "mhl");
        return false;
    }
    TEngineObject* shipFlightObj = nullptr;
    auto* shipFlight = ship->GetBPU(shipFlightObj) ? CachedCast<BaseAIUnitClass>(shipFlightObj) : nullptr;
    if (!shipFlight) {
        ReportError("engine_AddRocketAdv: not bru.GetBPU(shipBPU)", "mhl");
        return false;
    }
    // A turret's helpers are looked up on its child "burel", a cannon's on the cannon itself.
    TBaseRenderUnit* holder = turret ? gun->FindChildBRU("burel") : gun;
    if (!holder) {
        ReportError("engine_AddRocketAdv: bruWithHelper", "mhl");
        return false;
    }
    TGameObjectStringParam* helperParam = rocket->StringChild("helperId");
    const std::string helper = helperParam ? helperParam->GetValue() : std::string();
    TD3DXVector3 a{}, b{};
    // Two helpers define the shot: the one named by helperId and the one with "_out" added, so
    // "h1" is paired with "h1_out". The line from the first to the second is the firing direction.
    holder->GetWHelper(helper, a);
    holder->GetWHelper(helper + "_out", b);
    TD3DXVector3 v{};
    // Without a velocity vector v stays zero, and the rocket starts as if from a ship at rest.
    if (IPhVector* shipV = shipFlight->GetVelocityVector()) shipV->GetValue(v);
    const TD3DXVector3 dir = Normalised({b.x - a.x, b.y - a.y, b.z - a.z});
    const float top = flight->GetMaxVelocity();
    // The ship's velocity is added to the rocket's top speed along the barrel. With the ship at
    // (10, 0, 0), the direction (0, 0, 1) and a top speed of 50, the rocket starts at (10, 0, 50).
    // If both helpers coincide, only the ship's velocity remains.
    flight->SetVelocityVector({v.x + dir.x * top, v.y + dir.y * top, v.z + dir.z * top});
    // Only the translation row is filled in, with the "_out" point; the rotation stays identity.
    matrix._41 = b.x;
    matrix._42 = b.y;
    matrix._43 = b.z;
    flight->SetMatrix(matrix);
    TBaseRenderUnit* body = flight->GetOwnerBRU();
    if (!body) {
        ReportError("engine_AddRocketAdv: bpu=nil (6)", "mhl");
        return false;
    }
    body->SyncFromBPU();
    body->_Set(1ull << 8);
    rocket->SetBRUHex(body);
    TD3DXVector3 at{};
    // The position is read back from the flight unit after the sync, and the same point is written
    // as the body's local and world position.
    flight->GetPosition(at);
    body->SetPosition(at);
    body->SetWorldPosition(at);
    TEngineObject* detectorObj = nullptr;
    if (IGameInterface* ops = body->GetGameOps()) ops->GetCollisionDetector(detectorObj);
    // The rocket starts at the barrel, close to the ship that fires it, so the ship's whole tree
    // is ignored along with the rocket's own. A body without a detector skips this.
    if (auto* detector = CachedCast<IColliseDetect>(detectorObj)) {
        detector->IncludeStaticUnits();
        detector->IgnoreUnitTree(body);
        detector->IgnoreUnitTree(ship);
    }
    return true;
}

}  // namespace

void engine_AddRocketAdv(TBaseGameSceneObject* rocket)
{
    if (!rocket) return;
    try {
        // The result can be dropped, because the failure paths inside either report themselves or
        // follow a refused AddObjectAdv.
        BuildRocketBody(rocket);
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError("engine_AddRocketAdv AV...", "mhl");
    }
}

namespace {

// engine_ChangeObjMesh (object name, model name): the body of the object
// named in "obj" loads the model.
int engine_ChangeObjMesh(lua_State* L)
{
    const std::string name = LuaArgStr(L, 1);
    const std::string model = LuaArgStr(L, 2);
    try {
        TBaseGameObject* obj = GetRootList("obj");
        auto* object = obj ? CachedCast<TBaseGameSceneObject>(obj->Find(name)) : nullptr;
        TBaseRenderUnit* body = object ? object->GetBRU() : nullptr;
        // No object, or one without a body: the load would go through nothing.
        if (!body) {
            ReportError("engine_ChangeObjMesh fault... " + name + " has no body", "mhl");
            return 0;
        }
        // The object's name goes along with the model name; the existing body is kept and loads
        // the model in place.
        body->LoadModel(model, name, nullptr);
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError("engine_ChangeObjMesh fault...", "mhl");
    }
    // Nothing is pushed for Lua on success or failure, so a script cannot tell them apart by a
    // return value.
    return 0;
}

}  // namespace

void GE_RegisterBodyFunctions()
{
    // The function is local to this unit, so this registration is what makes it reachable from
    // scripts; it has to run before a script calls it.
    SetEngineFunction("engine_ChangeObjMesh", LuaSafe<engine_ChangeObjMesh>);
}
