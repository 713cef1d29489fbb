// Ship assembly over a generated model: what each build flag makes, the
// fatal combinations and texts, the ship's flag bits, the ray-string rule and
// the extra sub-objects the scripts list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/gfx_consts.h"
#include "render/BRUTestKit.h"
#include "render/DeviceKit.h"
#include "render/RE_Counters.h"
#include "render/RE_LOD.h"
#include "render/RE_MultiroleBRU.h"
#include "render/RE_ObjManager.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Shader.h"
#include "render/RE_TEngine.h"
#include "render/RE_UnitLoad.h"
#include "render/RootTestKit.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Helper.h"
#include "scene/RE_Ship.h"
#include "scene/ShipTestKit.h"

using namespace shiptest;

namespace {

// Holds one ship at a time. NewShip must come before Build, and it overwrites the pointer without
// freeing the old ship, so a test that makes a second one frees the first itself.
class ShipBuild : public TShipTest {
protected:
    void TearDown() override
    {
        if (Ship) brutest::FreeTree(Ship);
        TShipTest::TearDown();
    }
    ShipClass* NewShip()
    {
        Ship = static_cast<ShipClass*>(ShipClass::Class().Init(nullptr));
        return Ship;
    }
    void Build(uint32_t flags, const std::string& model = "hc") { BuildUnit(Ship, flags, "unit1", model); }
    ShipClass* Ship = nullptr;
};

TEST_F(ShipBuild, InitSetsTheShipsBits)
{
    NewShip();
    // Comparing with the whole mask requires both bits; a plain non-zero test would pass with just
    // one of them.
    EXPECT_EQ(Ship->GetFlags() & 0x80004u, 0x80004u);
    EXPECT_TRUE(Ship->_Is2(0x10));
    EXPECT_TRUE(Ship->_Is2(0x1000000));
    EXPECT_EQ(Ship->GetLightingMode(), 2u);
    EXPECT_FLOAT_EQ(Ship->GetRenderOrder(), 1.0f);
    EXPECT_NE(dynamic_cast<GameOpsClass*>(Ship->FindGameOps()), nullptr);
}

TEST_F(ShipBuild, HelpersSpheresAndLevelsOfDetail)
{
    NewShip();
    Build(0x0003 | 0x0008);
    EXPECT_EQ(Ship->GetName(), "unit1");
    ASSERT_NE(Ship->GetHelpersContainer(), nullptr);
    TBaseRenderUnit* h = nullptr;
    // The capitals are deliberate: a helper is found whatever the letter case of the name asked
    // for.
    EXPECT_TRUE(Ship->GetHelper("NOSE", h));
    EXPECT_TRUE(Ship->GetHelper("tail", h));

    TBRULOD* lod = Ship->GetLOD();
    ASSERT_EQ(lod->Records().size(), 2u);
    ASSERT_NE(Ship->GetROList(), nullptr);
    ASSERT_EQ(Ship->GetROList()->size(), 2u);
    // In the list's own order: the object itself, then its variant.
    EXPECT_EQ((*Ship->GetROList())[0]->GetName(), "base");
    EXPECT_EQ((*Ship->GetROList())[1]->GetName(), "base_lod_50");
    for (TRenderObject* ro : *Ship->GetROList()) {
        SCOPED_TRACE(ro->GetName());
        // Each render object, the variant included, must carry the pair itself: value 0 among the
        // states set before drawing and value 2 among those restored afterwards.
        const auto& set = ro->GetRenderStates()->GetSetStates();
        const auto& restore = ro->GetRenderStates()->GetRestoreStates();
        EXPECT_NE(std::find(set.begin(), set.end(), TRSType{146, 0, ""}), set.end());
        EXPECT_NE(std::find(restore.begin(), restore.end(), TRSType{146, 2, ""}), restore.end());
    }
    // The tree's sphere record is the ship's one extra sphere.
    auto* spheres = Ship->GetBoundingSpheres();
    ASSERT_NE(spheres, nullptr);
    ASSERT_EQ(spheres->size(), 1u);
    EXPECT_FLOAT_EQ((*spheres)[0]->Radius, 1.5f);
    // The tree is the game operations' tree.
    std::string file;
    Ship->FindGameOps()->GetFileName(file);
    EXPECT_EQ(file, Dir + "/hc_hull.cm");
}

TEST_F(ShipBuild, WithoutSphereRecordsTheShipsOwnSphereIsTheExtraOne)
{
    NewShip();
    // Called directly on an unbuilt ship with a tree that has no records. The list must still get
    // one entry, with the radius of the ship's own sphere.
    Ship->AddBoundingSpheres(std::make_shared<CMTreeClass>("empty.cm"));
    auto* spheres = Ship->GetBoundingSpheres();
    ASSERT_NE(spheres, nullptr);
    ASSERT_EQ(spheres->size(), 1u);
    BoundingSphereStruct* own = nullptr;
    Ship->GetBoundingSphere(own);
    EXPECT_FLOAT_EQ((*spheres)[0]->Radius, own->Radius);
}

TEST_F(ShipBuild, EmissiveColourOfTheEnvironment)
{
    // Set before the build, which carries the colour into the materials. The channels all differ,
    // so the 0.5 checked below can only be green.
    TestEnvSet().EmissiveColor = {0.25f, 0.5f, 0.75f, 1};
    NewShip();
    Build(0x0008);
    gfx::TMaterial m;
    for (TRenderObject* ro : *Ship->GetROList()) {
        if (!ro->GetMaterial(0)) continue;
        ro->GetMaterial(0)->GetD3DMaterial(m);
        EXPECT_FLOAT_EQ(m.Emissive.g, 0.5f);
    }
}

TEST_F(ShipBuild, FatalReports)
{
    struct Case {
        const char* what;
        uint32_t flags;
        std::function<void()> prepare;
        std::string message;
    };
    // Each case gives the build flags, a change to make before the ship exists, and the exact text
    // of the last report. The two ray cases use flags 0, which shows that rays are handled without
    // any flag.
    const Case cases[] = {
        {"base with levels of detail", 0x1000 | 0x0008, [] {},
         "IsFlagSet(BRUB_CREATE_BASE)and (IsFlagSet(BRUB_CREATE_LODS): unit1"},
        {"no environment settings", 0x0008, [] { RE_GetEnvironmentSetHook = nullptr; },
         "BRUBuilderClass.Build: RE_GetEnvironmentSet(pEnvSet)"},
        {"no environment", 0x0008, [] { RE_GetEnvironmentHook = nullptr; },
         "BRUBuilderClass.Build: RE_GetEnvironment(envir)"},
        {"ray string without the prefix", 0, [this] { Table.AddRays("hc", "main", {"slot01"}); },
         "ShipClass.CreateRays: invalid ray mesh name: slot01"},
        {"missing slot object", 0, [this] { Table.AddRays("hc", "main", {"mesh:none1"}); },
         "GameOpsClass.AttachSlot2: pgeomobj=nil; there is not  slot \"mesh:none1\" in [ShipClass]\"unit1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets a fresh fixture, so a hook set to null or a ray added by one case does
        // not decide the next. The change has to come after SetUp. On the first pass this takes
        // down the fixture that the test framework has just set up.
        TearDown();
        SetUp();
        c.prepare();
        NewShip();
        EXPECT_THROW(Build(c.flags), EShutdownRequested);
        ASSERT_FALSE(yorv_test::Reports().empty());
        EXPECT_EQ(yorv_test::Reports().back().Message, c.message);
    }
}

TEST_F(ShipBuild, RayStringRule)
{
    struct Case {
        const char* ray;
        const char* mesh;  // nullptr: fatal
    };
    // The prefix "mesh:" must stand at the very start, in any letter case. Digits at the end are
    // cut off, so "beam02" gives "beam", while the 9 inside "x9y" stays, and so does the case of
    // "Gun". If nothing is left, as with "mesh:" or "mesh:42", the name is fatal.
    const Case cases[] = {
        {"mesh:beam02", "beam"}, {"Mesh:laser7", "laser"}, {"mesh:x9y", "x9y"}, {"MESH:Gun", "Gun"},
        {"beam02", nullptr},     {"xmesh:beam", nullptr},  {"mesh:", nullptr}, {"mesh:42", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ray);
        std::string mesh;
        if (c.mesh) {
            EXPECT_TRUE(RayMeshName(c.ray, mesh));
            EXPECT_EQ(mesh, c.mesh);
        } else {
            EXPECT_THROW(RayMeshName(c.ray, mesh), EShutdownRequested);
            EXPECT_EQ(yorv_test::Reports().back().Message,
                      std::string("ShipClass.CreateRays: invalid ray mesh name: ") + c.ray);
        }
    }
}

TEST_F(ShipBuild, RaysMakeSlotsAndGroupsThroughTheCannonHook)
{
    Table.AddRays("hc", "front", {"mesh:beam02", "Mesh:laser7"});
    struct TSeen {
        std::string Ray, Mesh;
    };
    // Being static, the list can be used by the hook without a capture. It also outlives the test,
    // so it is cleared first in case the test is run again.
    static std::vector<TSeen> seen;
    seen.clear();
    // The hook hangs a cannon under the slot and a part under the cannon, then returns the cannon.
    // That returned unit is what the group later lists as its ray.
    ShipBuildHooks().RayCannon = [](const TShipBuildContext&, TBaseRenderUnit* slot, const std::string& ray,
                                    const std::string& mesh) -> TBaseRenderUnit* {
        seen.push_back({ray, mesh});
        auto* cannon = TBaseRenderUnit::Class().Init(slot);
        slot->AddChild(cannon);
        auto* part = MultiroleBRUClass::Class().Init(cannon);
        cannon->AddChild(part);
        return cannon;
    };
    NewShip();
    Build(0);
    // The hooks are global, so this one is removed before the first ASSERT, which could leave the
    // test early.
    ShipBuildHooks().RayCannon = nullptr;
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Mesh, "beam");
    EXPECT_EQ(seen[1].Mesh, "laser");
    void* p = nullptr;
    ASSERT_TRUE(Ship->QueryInterface(IID_IGameRaysController, &p));
    // The void pointer is turned back into the interface first and only then into the class. A
    // direct cast to RayOpsClass would skip the address adjustment that a base interface may need.
    RayGroupClass* group = static_cast<RayOpsClass*>(static_cast<IGameRaysController*>(p))->GetGroup("front");
    ASSERT_NE(group, nullptr);
    auto rays = group->GetRays();
    ASSERT_EQ(rays.size(), 2u);
    auto* slot = rays[0]->GetParent();
    // The slot keeps the full ray string with its digits, although the mesh name passed to the
    // hook was cut to "beam".
    EXPECT_EQ(slot->GetStrID(), "mesh:beam02");
    EXPECT_EQ(slot->GetParent(), Ship);
    EXPECT_FLOAT_EQ(slot->GetLocalMatrix()._42, 3);
    // The part is the cannon's child, two levels below the slot. The hook does not ask for fog to
    // be disabled.
    auto* part = dynamic_cast<MultiroleBRUClass*>(rays[0]->ChildsBRU[0]);
    ASSERT_NE(part, nullptr);
    EXPECT_TRUE(part->IsFogDisabled()) << "ray models are drawn without fog";
}

TEST_F(ShipBuild, DefectTemplateOnlyWhenTheModelNamesOne)
{
    NewShip();
    Build(0);
    void* p = nullptr;
    EXPECT_FALSE(Ship->QueryInterface(IID_IDefectTemplate, &p));
    EXPECT_EQ(p, nullptr);
}

TEST_F(ShipBuild, CopyIsNeverASilentSuccess)
{
    NewShip();
    EXPECT_THROW(Ship->CreateCopy(ShipClass::Class(), nullptr), EShutdownRequested);
    EXPECT_EQ(yorv_test::Reports().back().Message, "ShipClass.CreateCopy: NOT SUPPORTED");
}

TEST_F(ShipBuild, VelocityIsZeroAndFalseWithoutFlightUnit)
{
    NewShip();
    void* p = nullptr;
    ASSERT_TRUE(Ship->QueryInterface(IID_IMovingUnit, &p));
    // Non-zero values at the start make it visible that the call clears the vector even though it
    // returns false.
    TD3DXVector3 v = {7, 8, 9};
    EXPECT_FALSE(static_cast<IMovingUnit*>(p)->GetVelocity(v));
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.y, 0);
    EXPECT_EQ(v.z, 0);
}

TEST_F(ShipBuild, LoadModelBuildsEverythingButTheBase)
{
    // The list must be in the script before LoadModel reads it. "nothere" is not an object of the
    // model; it is passed over, and the names after it are still loaded in their order.
    M.RunCommand("mesh = {hc = {adsubobjects = {'slot01', 'nothere', 'mesh:beam02'}}}");
    NewShip();
    EXPECT_EQ(Ship->LoadModel("hc", "ship7", nullptr), 1);
    EXPECT_EQ(Ship->GetName(), "ship7");
    EXPECT_EQ(Ship->GetLOD()->Records().size(), 2u);
    std::vector<std::string> parts;
    // The ship has other children too, so only the multirole parts are compared.
    for (TBaseRenderUnit* c : Ship->ChildsBRU)
        if (dynamic_cast<MultiroleBRUClass*>(c)) parts.push_back(c->GetName());
    EXPECT_EQ(parts, (std::vector<std::string>{"slot01", "mesh:beam02"}));
}

// --- Sub-objects listed by the scripts ------------------------------------------------

class SubObjects : public TShipTest {
protected:
    void TearDown() override
    {
        // Load sets Parent before anything can throw, so there is a tree to free even after the
        // fatal case. A test calls Load once, since a second call would replace Parent without
        // freeing it.
        brutest::FreeTree(Parent);
        TShipTest::TearDown();
    }
    std::vector<std::string> Load(const std::string& model)
    {
        Parent = TBaseRenderUnit::Class().Init(nullptr);
        // The tree is always that of the hull file. The model name only chooses the entry of the
        // script's mesh table, so made-up names such as "m" work.
        LoadAdSubObjects(Parent, model, CMTreeManager().GetCMTree(Dir + "/hc_hull.cm"));
        std::vector<std::string> names;
        for (TBaseRenderUnit* c : Parent->ChildsBRU) {
            auto* part = dynamic_cast<MultiroleBRUClass*>(c);
            EXPECT_NE(part, nullptr);
            if (!part) continue;
            names.push_back(c->GetName());
            EXPECT_TRUE(part->_Is(BRU_MR_MESH | BRU_MULTIROLE));
            EXPECT_EQ(part->GetROList()->size(), 1u);
        }
        return names;
    }
    TBaseRenderUnit* Parent = nullptr;
};

TEST_F(SubObjects, QuotedModelNameReadsBackAsItself)
{
    // The name holds a double quote and "]]", either of which would end a Lua string early if the
    // name were pasted into the script text unescaped.
    M.RunCommand("mesh['a\"b]]c'] = {adsubobjects = {'slot01', 'base'}}");
    EXPECT_EQ(Load("a\"b]]c"), (std::vector<std::string>{"slot01", "base"}));
}

TEST_F(SubObjects, StopsAtTheFirstEmptyName)
{
    // "base" is an object of the model and would load, but the empty name before it ends the list.
    // An unknown name, in contrast, is only skipped.
    M.RunCommand("mesh.m = {adsubobjects = {'slot01', '', 'base'}}");
    EXPECT_EQ(Load("m"), (std::vector<std::string>{"slot01"}));
}

TEST_F(SubObjects, ABrokenLengthIsTheFatalConversionReport)
{
    // The loader asks the script for the list's length and converts the answer to a number.
    // Replacing length makes that answer the word "many", which appears in the report as _str.
    M.RunCommand("function length(t) return 'many' end mesh.m = {adsubobjects = {'slot01'}}");
    EXPECT_THROW(Load("m"), EShutdownRequested);
    EXPECT_EQ(yorv_test::Reports().back().Message,
              "Exception ads2i: _str=many: TMorphedAnimatedObjClass.Load: script_GetVar(\"length(mesh[\"m\"]."
              "adsubobjects)\")");
}

// --- The two states around every ship render object, as the device sees them ----------

class ShipStates : public devkit::TRecordTest {
protected:
    void SetUp() override
    {
        // The recording device comes up before the ship kit and goes down after it, so the kit's
        // objects never outlive the device.
        devkit::TRecordTest::SetUp();
        Kit.SetUpKit();
    }
    void TearDown() override
    {
        Kit.TearDownKit();
        devkit::TRecordTest::TearDown();
    }
    // The test already derives from the device fixture, so the ship fixture is a member instead.
    // The wrapper opens the protected SetUp and TearDown, and the empty TestBody is needed because
    // the framework's base class is abstract without it.
    struct TKit : TShipTest {
        void SetUpKit() { SetUp(); }
        void TearDownKit() { TearDown(); }
        void TestBody() override {}
        using TShipTest::Dir;
    } Kit;
};

TEST_F(ShipStates, SpecularSourceMaterialBeforeAndSecondColourAfter)
{
    auto* ship = static_cast<ShipClass*>(ShipClass::Class().Init(nullptr));
    auto* b = new BRUBuilderClass();
    b->Init(ship, 0x0008, "u", "hc");
    b->Build();
    b->Free();
    for (TRenderObject* ro : *ship->GetROList()) {
        SCOPED_TRACE(ro->GetName());
        // Clearing the log for each object keeps the calls of the previous one from satisfying the
        // search.
        Log->Clear();
        ro->Render();
        // Taken once into a local, because the two iterators can be compared only within the same
        // vector.
        const auto calls = Calls();
        auto before = std::find(calls.begin(), calls.end(), "SetRenderState(146,0)");
        auto after = std::find(calls.begin(), calls.end(), "SetRenderState(146,2)");
        ASSERT_NE(before, calls.end());
        ASSERT_NE(after, calls.end());
        EXPECT_LT(before - calls.begin(), after - calls.begin());
    }
    brutest::FreeTree(ship);
}

}  // namespace

// --- The ship cache and its script functions -----------------------------------------------

namespace {

class ShipCache : public TShipTest {};

TEST_F(ShipCache, AddMeshLeavesOnlyTheCachedTree)
{
    auto* root = TBaseRenderUnit::Class().Init(nullptr);
    // Counted after the root is made, so the root is part of the number that has to be reached
    // again.
    const int32_t live = LiveBRUCount;
    BRUCacheManClass cache(ShipClass::Class(), root);
    // An exception becomes a test failure that carries the report texts, and the checks and the
    // clean-up below still run.
    try {
        cache.AddMesh("hc");
    } catch (...) {
        ADD_FAILURE() << roottest::ReportsText();
    }
    EXPECT_EQ(CMTreeManager().Count(), 1u);
    EXPECT_TRUE(root->ChildsBRU.empty());
    // Freed units can wait in this manager for their destruction, so it has to run before the live
    // units are counted.
    EODestroyManager().Process();
    EXPECT_EQ(LiveBRUCount, live);
    brutest::FreeTree(root);
}

TEST_F(ShipCache, ScriptFunctions)
{
    auto* root = TBaseRenderUnit::Class().Init(nullptr);
    BRUCacheManClass cache(ShipClass::Class(), root);
    // This global and LuaMachine below point at locals of the test. Both are set back at the end,
    // before those locals go out of scope.
    BRUCacheMan = &cache;
    RE_RegisterScriptFunctions();
    TLuaMachine lua;
    lua.Init();
    lua.SetErrorEcho(false);
    LuaMachine = &lua;
    // A length of 0 means that no extra sub-objects are loaded. The tree is loaded by its full
    // path, and the builder must arrive at the same path, or the count below would become 2.
    lua.RunCommand("function length(t) return 0 end mesh = {hc = {}} engine_PreCacheCM(" +
                   LuaQuote(Dir + "/hc_hull.cm") + ")");
    EXPECT_EQ(CMTreeManager().Count(), 1u);
    lua.RunCommand("engine_AddMeshToCache('hc', 'ShipClass') engine_clearCache()");
    EXPECT_EQ(CMTreeManager().Count(), 1u) << "the builder found the preloaded tree";
    EXPECT_TRUE(root->ChildsBRU.empty());
    // The second call differs from the valid class name only in letter case, so class names are
    // matched exactly.
    const std::pair<const char*, const char*> bad[] = {
        {"engine_AddMeshToCache('hc')", "engine_AddMeshToCache(): hc, object class is missing"},
        {"engine_AddMeshToCache('hc', 'shipclass')", "engine_AddMeshToCache(): hc, unknown class name: shipclass"},
    };
    for (auto [call, message] : bad) {
        SCOPED_TRACE(call);
        EXPECT_THROW(lua.RunCommand(call), EShutdownRequested);
        ASSERT_FALSE(yorv_test::Reports().empty());
        EXPECT_EQ(yorv_test::Reports().back().Message, message);
    }
    BRUCacheMan = nullptr;
    LuaMachine = &M;
    brutest::FreeTree(root);
}

}  // namespace

// --- Steps that belong to other parts of the scene ---------------------------------------------

namespace {

std::vector<std::string>& HookCalls()
{
    // One list shared by all hooks, so the order across different steps can be compared and not
    // only the calls of each one.
    static std::vector<std::string> calls;
    return calls;
}

class BuildHooks : public ShipBuild {
protected:
    void SetUp() override
    {
        ShipBuild::SetUp();
        HookCalls().clear();
        TShipBuildHooks& h = ShipBuildHooks();
        h.Nozzles = [](const TShipBuildContext&) { HookCalls().push_back("nozzles"); };
        h.HelperSounds = [](const TShipBuildContext&) { HookCalls().push_back("sounds"); };
        h.Shield = [](const TShipBuildContext&) { HookCalls().push_back("shield"); };
        h.LocalFog = [](const TShipBuildContext&) { HookCalls().push_back("fog"); };
        h.LowPoly = [](const TShipBuildContext&) { HookCalls().push_back("lowpoly"); };
        h.SphereTree = [](const TShipBuildContext&) { HookCalls().push_back("tree"); };
        h.Lamps = [](const TShipBuildContext& c) {
            // Only the two lamp bits are recorded. BRUB_CREATE_CMLAMPS alone gives 512, and a full
            // ship gives 512 + 256 = 768.
            HookCalls().push_back("lamps " + std::to_string(c.Flags & (BRUB_CREATE_MESHLAMPS | BRUB_CREATE_CMLAMPS)));
        };
        h.Rings = [](const TShipBuildContext&) { HookCalls().push_back("rings"); };
    }
    void TearDown() override
    {
        // A default-made set replaces all the hooks at once, so none of them reaches a later test.
        ShipBuildHooks() = TShipBuildHooks{};
        ShipBuild::TearDown();
    }
};

TEST_F(BuildHooks, EachFlagRunsItsStepInOrder)
{
    struct Case {
        uint32_t flags;
        bool config, sounds;
        std::vector<std::string> calls;
    };
    // The rings step runs even with flags 0. Helper sounds need their flag and, if a ship config
    // is given, its consent as well; without a config the flag is enough. Both lamp bits together
    // still make one lamps call.
    const Case cases[] = {
        {0, false, true, {"rings"}},
        {BRUB_SHIP, false, true,
         {"nozzles", "sounds", "shield", "fog", "lowpoly", "tree", "lamps 768", "rings"}},
        {BRUB_CREATE_HELPERSOUNDS, true, true, {"sounds", "rings"}},
        {BRUB_CREATE_HELPERSOUNDS, true, false, {"rings"}},
        {BRUB_CREATE_CMLAMPS, false, true, {"lamps 512", "rings"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        HookCalls().clear();
        // The ship of the previous case goes here, and the last one is left to TearDown. On the
        // first pass there is none yet.
        if (Ship) brutest::FreeTree(Ship);
        NewShip();
        auto* b = new BRUBuilderClass();
        b->Init(Ship, c.flags, "u", "hc");
        if (c.config) {
            ShipConfigClass* config = ShipConfigClass::Create();
            config->SetFlag(c.sounds);
            // The config must reach the builder before Build, which is where the sounds step is
            // decided.
            b->SetShipConfig(config);
        }
        b->Build();
        b->Free();
        EXPECT_EQ(HookCalls(), c.calls);
    }
}

// A type of its own, so the cast in the test below proves that the container was made from the
// class installed there.
class TSphereBox : public TBaseRenderUnit {
    YORV_BRU_CLASS(TSphereBox)
};

TEST_F(BuildHooks, ShipsMakeTheirSphereContainerOnceAClassIsSet)
{
    const TBRUClass* installed = BRUSphereContainerClass;
    BRUSphereContainerClass = nullptr;
    NewShip();
    EXPECT_EQ(Ship->GetBSphereOps(), nullptr);
    brutest::FreeTree(Ship);
    BRUSphereContainerClass = &TSphereBox::Class();
    NewShip();
    // Put back before the checks, so a failing ASSERT cannot leave the test's class installed. The
    // container must therefore already have been made in the ship's Init; one made on first
    // request would come from the restored setting.
    BRUSphereContainerClass = installed;
    ASSERT_NE(dynamic_cast<TSphereBox*>(Ship->GetBSphereOps()), nullptr);
    EXPECT_EQ(Ship->GetBSphereOps()->GetParent(), Ship);
}

}  // namespace
