/*
 * Builds a fresh object world for each test and takes it down again in a fixed order. ObjectsKit
 * starts the Lua machine, then the object managers, the global objects and the root lists, and its
 * helpers add nodes to those lists. Time moves only when a test calls Tick. BodiesKit wraps that
 * with a render root, environment hooks and a temporary folder, which it releases before the base
 * takes down the rest. Both share the global LuaMachine pointer and the Units list of bodies to
 * free.
 */
#pragma once
// The game object tree with fractions, a player ship and bodies made by hand
// (ship units of a given bounding radius at a given place), ticked the way
// the core ticks its lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "game/ge_BGU.h"
#include "game/ge_damage.h"
#include "game/ge_effects.h"
#include "game/ge_env.h"
#include "game/ge_events.h"
#include "game/ge_mesh.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "game/ge_player.h"
#include "game/ge_pools.h"
#include "game/ge_script.h"
#include "game/ge_settings.h"
#include "game/ge_stat.h"
#include "physics/PE_BaseAIUnit.h"
#include "render/RE_TEngine.h"
#include "render/RootTestKit.h"
#include "scene/RE_Ship.h"
#include "scene/ShipTestKit.h"
#include "support/TestSupport.h"

namespace objtest {

class ObjectsKit : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Counted before anything is made, so it is the baseline for a leak check.
        LiveAtStart = LiveObjectCount();
        GE_InstallMeshTable();
        RE_InstallSceneUnits();
        M.Init();
        M.SetErrorEcho(false);
        LuaMachine = &M;
        // MissionFailed adds its argument to failed, so a test can read the sum with
        // LuaNumber("failed"); the other functions do nothing.
        M.RunCommand("J = {} function setHook(p, c) end function emptyHook() end function saveData(p, f) end "
                     "failed = 0 ingame = { MissionFailed = function(n) failed = failed + n end }");
        CreateObjManagers();
        CreateGlobalObjects();
        CreateGlobalLists();
        Obj = GetRootList("obj");
        Player = GamePlayer();
        ASSERT_NE(Obj, nullptr);
        ASSERT_NE(Player, nullptr);
    }
    void TearDown() override
    {
        // Game objects go before the bodies they are bound to. Derived kits may already have made
        // this call, so it can run twice in one teardown.
        FreeGlobalObjects();
        for (TBaseRenderUnit* u : Units)
            if (u->DiscardBRU()) u->Free();
        FreeObjManagers();
        // Carries out the deferred destruction while the Lua machine is still reachable through
        // the global pointer.
        EODestroyManager().Process();
        LuaMachine = nullptr;
    }

    TFraction* Fraction(const std::string& name)
    {
        return NewGameNode<TFraction>(name, GetRootList("fractions"));
    }
    // from's attitude toward to.
    void SetAttitude(const std::string& from, const std::string& to, float value)
    {
        // Sets one direction only, so mutual hostility takes two calls. For "red" and "blue" the
        // path is "fractions.red.attitudes.blue".
        GetObjectByPath("fractions." + from + ".attitudes." + to)->stringUpdate(std::to_string(value));
    }
    // The ship has no body until Body or a derived kit binds one; an empty fraction leaves that
    // field untouched.
    TGameObject* Ship(const std::string& name, const std::string& fraction = "")
    {
        auto* ship = NewGameNode<TGameObject>(name, Obj);
        if (!fraction.empty()) ship->Find("fraction")->stringUpdate(fraction);
        return ship;
    }
    // The link is made by name, not by pointer.
    void MakePlayerShip(TGameObject* ship) { Player->Find("ship")->stringUpdate(ship->Name()); }
    // A ship unit of bounding radius r at p, bound as obj's body.
    ShipClass* Body(TBaseGameSceneObject* obj, float r, const TD3DXVector3& p = {0, 0, 0})
    {
        auto* u = new ShipClass();
        u->InitBRU(nullptr);
        TD3DXMatrix m = IdentityMatrix;
        // The scale s is r / √3, so that (s, s, s) has length r: r = 10 gives s of about 5.77.
        m._11 = m._22 = m._33 = r / std::sqrt(3.0f);
        m._41 = p.x;
        m._42 = p.y;
        m._43 = p.z;
        u->SetBaseMatrix(m);
        u->SmartTransform(nullptr);
        // TearDown frees the unit, whether or not it was bound to an object; with a null obj it is
        // just a loose unit.
        Units.push_back(u);
        if (obj) obj->SetBRUHex(u);
        return u;
    }
    // One tick of the core's lists, dt ms.
    void Tick(float dt = 125)
    {
        // The lists run in this order, and one that does not exist is skipped. Deferred
        // destruction is not processed here.
        for (const char* name : {"created", "linked", "created2", "ticked", "deleted"})
            if (TBaseGameObject* list = GetRootList(name)) list->Tick(dt);
    }
    TGameObjectParam* Stat(TGameObject* obj, const char* name) { return obj->Params()->Param(name); }
    int32_t Counter(const char* name) { return Player->Statistics()->Counter(name)->GetValue(); }
    // The result passes through text, and std::stof throws if that does not start with a number.
    float LuaNumber(const std::string& expr) { return std::stof(LuaEvalStr(expr)); }

    TLuaMachine M;
    TBaseGameObject* Obj = nullptr;
    TPlayer* Player = nullptr;
    std::vector<TBaseRenderUnit*> Units;
    size_t LiveAtStart = 0;
};

// Objects whose bodies the root builds: a root, the scene's environment
// hooks, the engine functions and a folder for the models.
class BodiesKit : public ObjectsKit {
protected:
    void SetUp() override
    {
        // Done before the base SetUp, which is where the Lua machine is initialised.
        GE_RegisterScriptFunctions();
        ObjectsKit::SetUp();
        Scope = std::make_unique<roottest::TRootScope>();
        RE_GetEnvironmentHook = &shiptest::TestEnv;
        RE_GetEnvironmentSetHook = &shiptest::TestEnvSetHook;
        Dir = yorv_test::MakeTempDir();
        Lamps = std::make_unique<shiptest::TLampTemplateScope>();
    }
    void TearDown() override
    {
        if (HasFailure()) std::fprintf(stderr, "reports:\n%s", roottest::ReportsText().c_str());
        // Bodies can hang under the root, so the objects bound to them are freed while Scope still
        // holds it.
        FreeGlobalObjects();
        Lamps.reset();
        Scope.reset();
        TEngine = nullptr;
        // The hooks are globals and would otherwise outlast the test.
        RE_GetEnvironmentHook = nullptr;
        RE_GetEnvironmentSetHook = nullptr;
        CMTreeManager().Clear();
        ObjectsKit::TearDown();
    }

    std::unique_ptr<roottest::TRootScope> Scope;
    std::string Dir;
    std::unique_ptr<shiptest::TLampTemplateScope> Lamps;
};

}  // namespace objtest
