// The mesh table: records made in their order with their defaults, loading a
// model from the scripts once, the seam the code below the game reads
// through, destruction effects, and the space-object patterns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "game/ge_BGU.h"
#include "game/ge_damage.h"
#include "game/ge_events.h"
#include "game/ge_mesh.h"
#include "game/ge_param.h"
#include "game/ge_pools.h"
#include "game/ge_script.h"
#include "game/ge_settings.h"
#include "render/RE_MeshTable.h"
#include "support/TestSupport.h"

namespace {

// Reads the children through the FirstChild/NextChild cursor, so the names come out in list order.
// Tests that compare the result with a whole vector therefore check order as well as presence: an
// added, missing or moved child fails them.
std::vector<std::string> ChildNames(TBaseGameObject* node)
{
    std::vector<std::string> out;
    int32_t it;
    // The cursor has no value of its own until FirstChild sets it, so this call must come before
    // the first NextChild.
    node->FirstChild(it);
    TBaseGameObject* c;
    while (node->NextChild(it, c)) out.push_back(c->Name());
    return out;
}

// A game object with a mesh of its own.
class TMeshedObject : public TBaseGameObjectList, public IGameMeshedObject {
    YORV_GAME_CLASS(TMeshedObject)
public:
    // Answers for the mesh interface here and passes each other id to the base class, so the
    // object still offers what a plain list offers.
    bool QueryInterface(const TGUID& iid, void** out) override
    {
        // The cast to the interface must happen before the pointer becomes void*. With two base
        // classes the IGameMeshedObject part can lie at another address than the object itself,
        // and the caller casts the void* straight back to the interface.
        if (iid == IID_IGameMeshedObject) {
            *out = static_cast<IGameMeshedObject*>(this);
            return true;
        }
        return TBaseGameObjectList::QueryInterface(iid, out);
    }
    TEngineObject* GetGameMesh() override { return Mesh; }
    // Set by the test and not owned here. It stays null until then.
    TEngineObject* Mesh = nullptr;
};

// Fixture for all tests of the table. GoogleTest builds a fresh one per test, so each starts with
// its own script machine, an empty call log and a table without "fighter".
class MeshTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Counted before any node is made, so that TearDown can compare against it.
        LiveAtStart = LiveObjectCount();
        GE_RegisterScriptFunctions();
        GE_InstallMeshTable();
        M.Init();
        M.SetErrorEcho(false);
        // The global points at a member of this fixture, so TearDown has to clear it before the
        // fixture dies.
        LuaMachine = &M;
        CreateObjManagers();
        CreateGlobalObjects();
        CreateGlobalLists();
        Table = GetRootList("mesh");
        // An ASSERT that fails in SetUp keeps the test body from running, so the tests may use
        // Table without a check. The cast proves that the root list "mesh" is the special table
        // and not a plain list.
        ASSERT_NE(dynamic_cast<TGameMeshTable*>(Table), nullptr);
        // The scripts' loader: logs its argument, mirrors known entries.
        M.RunCommand(R"lua(
calls = {}
mesh = { fighter = { name = "fighter_hull", path = "models/ships" } }
function updateMeshToEngine(name)
  calls[table.getn(calls) + 1] = name
  check_inside = engine_IsVar("mesh." .. name)
  local m = mesh[name]
  if m == nil then return end
  engine_AddVar("mesh", name, "TGameMesh")
  engine_SetVar("mesh." .. name .. ".name", m.name)
  engine_SetVar("mesh." .. name .. ".path", m.path)
end
)lua");
    }
    // The objects go first, then their managers, then the destroy queue is processed. The live
    // count is compared only after all three, since a node still waiting in the queue would
    // otherwise look like a leak.
    void TearDown() override
    {
        FreeGlobalObjects();
        FreeObjManagers();
        EODestroyManager().Process();
        LuaMachine = nullptr;
        EXPECT_EQ(LiveObjectCount(), LiveAtStart) << "every node of the tree is freed";
    }
    // One pass over the three lists of pending events, in this fixed order. Tests that set a
    // node's fields first and then call Tick rely on its onCreated work running here and not at
    // creation.
    void Tick()
    {
        for (const char* name : {"created", "linked", "created2"}) GetRootList(name)->Tick(10);
    }
    // Joins the loader's log with commas. One ask reads "fighter", a repeated one would read
    // "fighter,fighter", and no ask gives an empty string, so one comparison checks both the names
    // and their number.
    std::string Calls() { return LuaEvalStr("table.concat(calls, ',')"); }

    size_t LiveAtStart = 0;
    TLuaMachine M;
    TBaseGameObject* Table = nullptr;
};

// --- Records ---------------------------------------------------------------------------------

TEST_F(MeshTable, RecordChildrenInOrderWithDefaults)
{
    auto* mesh = NewGameNode<TGameMesh>("m", Table);
    // The whole list is compared at once, because the order in which the record makes its children
    // is part of what is promised.
    EXPECT_EQ(ChildNames(mesh),
              (std::vector<std::string>{"defectSizeMultiplier", "BSPhereSubdivide", "BSContainer", "BRULODList",
                                        "dont_use_mesh", "name", "cylinders", "shield", "icon", "path", "nozzles",
                                        "flares", "destroyFx", "damageFx", "collisionFx", "slots", "physic_params",
                                        "helpersound", "mapMarker", "defect", "rays", "minmax_ph_param"}));
    EXPECT_EQ(mesh->Find("defectSizeMultiplier")->singleValue(), 1.0f);
    EXPECT_EQ(mesh->Find("BSPhereSubdivide")->stringValue(), "2");
    EXPECT_EQ(mesh->Find("dont_use_mesh")->stringValue(), "0");
    EXPECT_EQ(ChildNames(mesh->Find("physic_params")),
              (std::vector<std::string>{"ph_StaticRotate90Time", "ph_StartMoveAngle", "ph_MaxPitchAngle",
                                        "ph_MaxVelocity", "ph_AccelerateTime", "ph_RotateDistance",
                                        "ph_RotateForceMultiply", "ph_RotateFading", "ph_MaxRotateVelocity",
                                        "ph_RollForceMultiply", "ph_RollFading", "ph_MaxRollAngle", "ph_Type",
                                        "ph_UseInFindWay"}));
    // Finding a child by name says nothing of its type, so the class names of a few children are
    // checked apart.
    EXPECT_STREQ(mesh->Find("physic_params")->Find("ph_Type")->ClassName(), "TGameObjectStringParam");
    EXPECT_STREQ(mesh->Find("slots")->ClassName(), "TSlots");
    EXPECT_STREQ(mesh->Find("minmax_ph_param")->ClassName(), "TGameMinMaxPhysicParams");
}

// Each row names a list of the record, the class that list makes by default and the children such
// an entry starts with. The entry is made through the list's own DefaultChildClass, so a list
// wired to the wrong class fails even if the class itself is right.
TEST_F(MeshTable, ListEntriesInOrder)
{
    struct Case {
        const char* List;
        const char* Class;
        std::vector<std::string> Children;
    };
    const Case cases[] = {
        {"cylinders", "TGameMeshCilinder", {"mesh", "name", "frequency", "type", "onship_object"}},
        {"nozzles", "TGameMeshNozzle", {"helper_name", "fx_name", "size", "texture", "color", "percents", "frequency"}},
        {"flares",
         "TGameMeshFlare",
         {"max_point_name", "texture", "texture_interface", "animation", "phase", "dynamic", "frequency", "size"}},
        {"destroyFx", "TDestroyFxLink", {"fx", "objId", "helperId", "fxLink", "onCreated", "fxPointer", "time"}},
        {"damageFx",
         "TGameObjectDamageFxLink",
         {"fx", "objId", "helperId", "fxLink", "onCreated", "fxPointer", "param", "procent"}},
        {"slots",
         "TGameSlot",
         {"events", "helper", "helperHex", "class", "state", "itemType", "weaponType", "item", "mesh"}},
    };
    auto* mesh = NewGameNode<TGameMesh>("m", Table);
    for (const Case& c : cases) {
        TBaseGameObject* list = mesh->Find(c.List);
        // Must be an ASSERT: the next lines dereference the class, and a null one would crash the
        // run instead of failing the test.
        ASSERT_NE(list->DefaultChildClass(), nullptr) << c.List;
        EXPECT_STREQ(list->DefaultChildClass()->Name, c.Class) << c.List;
        // The same name "e" can serve each row, since each entry goes under a different list.
        TBaseGameObject* entry = CreateGameNode(*list->DefaultChildClass(), "e", list);
        EXPECT_EQ(ChildNames(entry), c.Children) << c.List;
    }
    // Reads the entry "e" that the loop left under "damageFx", so this line depends on that row
    // staying in the table above.
    EXPECT_EQ(mesh->Find("damageFx")->Find("e")->Find("param")->stringValue(), "armor");
}

// --- Loading from the scripts -------------------------------------------------------------------

TEST_F(MeshTable, FirstFindAsksTheScriptsOnceThenNotAgain)
{
    // Nothing has made "fighter" yet. The miss calls updateMeshToEngine, which adds the node and
    // fills its name and path, and the same Find then returns the finished node.
    TBaseGameObject* m = Table->Find("fighter");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->ClassName(), "TGameMesh");
    EXPECT_EQ(m->Find("name")->stringValue(), "fighter_hull");
    EXPECT_EQ(Calls(), "fighter");
    // The second Find and the Get must return the same node, and the log must still hold one name.
    EXPECT_EQ(Table->Find("fighter"), m);
    EXPECT_EQ(Table->Get("fighter"), m);
    EXPECT_EQ(Calls(), "fighter");
    // The loader's own look-up of the name did not ask again.
    EXPECT_EQ(LuaEvalStr("check_inside"), "0");
}

TEST_F(MeshTable, UnknownNameIsNilAfterOneAskAndGetIsFatal)
{
    // The script table has no "ghost", so the loader logs the name and returns without adding a
    // node. Find reports that as null, not as an error.
    EXPECT_EQ(Table->Find("ghost"), nullptr);
    // Read before the Get below, so the log covers the Find alone.
    EXPECT_EQ(Calls(), "ghost");
    EXPECT_THROW(Table->Get("ghost"), EShutdownRequested);
    // The message gives the path from the node up to the root _G, then the name that was not
    // found.
    EXPECT_EQ(yorv_test::Reports().back().Message, "TBaseGameObject.Get error: в элементе ->mesh->_G не найден элемент ghost");
}

// Covers two ways a loader can fail: raising a Lua error and not being there at all. Both must
// look like an unknown name to the caller of Find, with no report filed and no loaded node lost.
TEST_F(MeshTable, ABrokenOrMissingLoaderLeavesTheTableAsItWas)
{
    ASSERT_NE(Table->Find("fighter"), nullptr);
    M.RunCommand("function updateMeshToEngine(name) error('broken loader') end");
    EXPECT_EQ(Table->Find("station"), nullptr);
    M.RunCommand("updateMeshToEngine = nil");
    EXPECT_EQ(Table->Find("station"), nullptr);
    EXPECT_NE(Table->Find("fighter"), nullptr) << "what was loaded stays";
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// Unlike a plain Lua error, a fatal report raised by an engine function must not be swallowed by
// the script call. EShutdownRequested has to come out of Find.
TEST_F(MeshTable, AFatalReportInsideTheLoaderEndsTheLookUp)
{
    // Keeps the working loader in "saved" before replacing it with one that asks for a class that
    // does not exist.
    M.RunCommand("saved = updateMeshToEngine function updateMeshToEngine(name) engine_AddVar('mesh', name, 'NoSuch') end");
    EXPECT_THROW(Table->Find("fighter"), EShutdownRequested);
    // The name is not left marked as loading: the next look-up asks again.
    M.RunCommand("updateMeshToEngine = saved");
    // Succeeds only if the mark that stops nested look-ups was cleared while the exception passed
    // through. A mark left behind would make this Find return null.
    EXPECT_NE(Table->Find("fighter"), nullptr);
}

TEST_F(MeshTable, NamesReachTheLoaderByteForByte)
{
    // The name holds a double quote, a closing long bracket, a single quote and a comment sign.
    // Pasted into Lua source, it could end the string early and run the rest as code.
    const std::string name = "a\"b]]c') hacked = 1 --";
    M.DoStringWithArgs("local k = ... mesh[k] = { name = 'odd', path = 'p' }", {name});
    ASSERT_NE(Table->Find(name), nullptr);
    // The comparison is done inside Lua with the name passed as an argument, so the check itself
    // does not depend on quoting.
    M.DoStringWithArgs("got = (calls[1] == ...) and 'same' or 'different'", {name});
    EXPECT_EQ(LuaEvalStr("got"), "same");
    // Still nil, so no part of the name ran as a statement.
    EXPECT_EQ(LuaEvalStr("tostring(hacked)"), "nil");
}

TEST_F(MeshTable, LinksResolveThroughTheLoader)
{
    // The link lives outside the mesh table, and "fighter" has not been looked up before, so
    // GetValue has to go through the loader to find it.
    auto* link = NewGameNode<TGameMeshLink>("mesh", GetRootList("obj"));
    link->stringUpdate("fighter");
    ASSERT_NE(link->GetValue(), nullptr);
    EXPECT_EQ(link->stringValue(), "fighter");
}

// --- The seam ------------------------------------------------------------------------------------

TEST_F(MeshTable, SeamReadsRecordsChildrenLinksAndSettings)
{
    ASSERT_EQ(GameMeshTable != nullptr, true);
    // The seam hands out TEngineObject pointers, and asking for a mesh by name loads it just as
    // Find does on the table.
    TEngineObject* rec = GameMeshTable->GetMesh("fighter");
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(MeshChildText(rec, "path"), "models/ships");
    EXPECT_EQ(MeshChildFloat(rec, "defectSizeMultiplier"), 1.0f);
    // A child that does not exist reads as empty text, not as an error.
    EXPECT_EQ(MeshChildText(rec, "nothing"), "");
    std::vector<std::string> names;
    for (TEngineObject* c : GameMeshTable->GetChildren(rec)) names.push_back(GameMeshTable->GetNodeName(c));
    EXPECT_EQ(names.front(), "defectSizeMultiplier");
    EXPECT_EQ(names.back(), "minmax_ph_param");

    // Null until set; the setter then has to give back the very same object.
    EXPECT_EQ(GameMeshTable->GetBSContainer(rec), nullptr);
    auto* holder = NewGameNode<TBaseGameObjectList>("spheres", GetRootList("obj"));
    GameMeshTable->SetBSContainer(rec, holder);
    EXPECT_EQ(GameMeshTable->GetBSContainer(rec), holder);

    TEngineObject* flare = CreateGameNode(TGameMeshFlare::StaticClass(), "f", static_cast<TBaseGameObject*>(
                                                                                 GameMeshTable->GetChild(rec, "flares")));
    // Text written through the seam must be read back through it, on an entry added after the
    // record was loaded.
    GameMeshTable->SetText(GameMeshTable->GetChild(flare, "texture_interface"), "1234");
    EXPECT_EQ(MeshChildText(flare, "texture_interface"), "1234");
    EXPECT_EQ(GameMeshTable->GetNodeClass(flare), "TGameMeshFlare");

    GameIniTable()->SetSetting("showBSpheres", "1");
    EXPECT_EQ(GameMeshTable->GetSetting("showBSpheres"), "1");
    // An unknown setting gives empty text, whereas an unknown mesh, below, is fatal.
    EXPECT_EQ(GameMeshTable->GetSetting("no such key"), "");

    EXPECT_THROW(GameMeshTable->GetMesh("ghost"), EShutdownRequested);
}

// --- Destruction effects ------------------------------------------------------------------------

class DestroyFx : public MeshTable {
protected:
    // The base SetUp must run first, as it makes Table and the root lists used here. The ship then
    // gets "wreckable" as its mesh, and "tpl" serves as the effect template.
    void SetUp() override
    {
        MeshTable::SetUp();
        Mesh = NewGameNode<TGameMesh>("wreckable", Table);
        Obj = NewGameNode<TMeshedObject>("ship1", GetRootList("obj"));
        Obj->Mesh = Mesh;
        Template = NewGameNode<TBaseGameObjectList>("tpl", GetRootList("obj"));
    }
    // Adds an entry to the ship's destroyFx list and returns it. All entries share the name "e",
    // so a test should keep the returned pointer instead of finding an entry by name.
    TBaseGameObject* AddEntry(const TClassRef& cls, float time, const std::string& helper = "")
    {
        TBaseGameObject* e = CreateGameNode(cls, "e", Mesh->Find("destroyFx"));
        e->Find("time")->stringUpdate(std::to_string(time));
        // An empty helper leaves the child at its default.
        if (!helper.empty()) e->Find("helperId")->stringUpdate(helper);
        // Sets the template directly, so these tests need no effect table in the scripts and no
        // Tick to resolve it.
        if (auto* p = dynamic_cast<TGameObjectFreeLink*>(e->Find("fxPointer"))) p->SetValue(Template);
        return e;
    }
    // Picks the effects out of "obj", which also holds the ship and the template. The prefix must
    // stand at position 0 of the name, and list order is kept, so the result shows the order of
    // spawning.
    std::vector<TBaseGameObject*> Spawned()
    {
        std::vector<TBaseGameObject*> out;
        TBaseGameObject* obj = GetRootList("obj");
        int32_t it;
        obj->FirstChild(it);
        TBaseGameObject* c;
        while (obj->NextChild(it, c))
            if (c->Name().rfind("dFx_", 0) == 0) out.push_back(c);
        return out;
    }
    TGameMesh* Mesh = nullptr;
    TMeshedObject* Obj = nullptr;
    TBaseGameObject* Template = nullptr;
};

TEST_F(DestroyFx, NoEntriesGiveZero)
{
    EXPECT_EQ(Mesh->spawnDestroyFx(Obj), 0.0f);
    EXPECT_TRUE(Spawned().empty());
}

TEST_F(DestroyFx, EntriesSpawnInOrderAndTheLongestTimeWins)
{
    // The times are 2, 5 and 1. The longest stands in the middle, so returning the first or the
    // last time would not give the expected 5.
    AddEntry(TDestroyFxLink::StaticClass(), 2, "engine");
    TBaseGameObject* wreck = AddEntry(TDestroyFxAbandonedLink::StaticClass(), 5);
    wreck->Find("lifetime")->stringUpdate("30");
    wreck->Find("mesh")->stringUpdate("fighter");
    AddEntry(TDestroyFxLink::StaticClass(), 1, "tail");
    // The object's own mesh is read, not the record asked.
    auto* other = NewGameNode<TGameMesh>("other", Table);
    // The list of "other" is empty, so reading it would give 0. The 5 can only come from the mesh
    // that the ship itself reports.
    EXPECT_EQ(other->spawnDestroyFx(Obj), 5.0f);

    std::vector<TBaseGameObject*> fx = Spawned();
    ASSERT_EQ(fx.size(), 3u);
    EXPECT_STREQ(fx[0]->ClassName(), "TGameObjectDestroyFx");
    // The name is built from the new node's own handle: handle 77 would give "dFx_77".
    EXPECT_EQ(fx[0]->Name(), "dFx_" + std::to_string(static_cast<int32_t>(fx[0]->Handle())));
    EXPECT_NE(fx[0]->PoolSlot(), nullptr) << "taken from its pool";
    EXPECT_EQ(fx[0]->Find("helperId")->stringValue(), "engine");
    EXPECT_EQ(fx[0]->Find("time")->singleValue(), 2.0f);
    // The template in the entry's fxPointer arrives in the effect's fxLink, and objId points back
    // at the ship.
    EXPECT_EQ(dynamic_cast<TGameObjectFreeLink*>(fx[0]->Find("fxLink"))->GetValue(), Template);
    EXPECT_EQ(dynamic_cast<TGameObjectLinkParam*>(fx[0]->Find("objId"))->GetValue(), Obj);
    EXPECT_TRUE(dynamic_cast<TGameObjectFx*>(fx[0])->OnCreated()->Fired());

    EXPECT_STREQ(fx[1]->ClassName(), "TAbandonedDestroyFx");
    // The abandoned kind has no pool slot, unlike the plain effect above.
    EXPECT_EQ(fx[1]->PoolSlot(), nullptr);
    EXPECT_EQ(fx[1]->Find("lifetime")->singleValue(), 30.0f);
    EXPECT_EQ(fx[1]->Find("mesh")->stringValue(), "fighter");
    EXPECT_EQ(fx[1]->Find("time")->singleValue(), 5.0f);
    auto* wreckFx = dynamic_cast<TAbandonedDestroyFx*>(fx[1]);
    // Its mesh child was copied as the text "fighter". GetGameMesh must turn that into the same
    // node the table returns.
    EXPECT_EQ(wreckFx->GetGameMesh(), Table->Find("fighter"));
    EXPECT_TRUE(wreckFx->OnCreated()->Fired());
    EXPECT_FALSE(wreckFx->OnCreated()->IsActive()) << "fired at once, not again with the next pass";

    EXPECT_EQ(fx[2]->Find("helperId")->stringValue(), "tail");
}

TEST_F(DestroyFx, PoorFxSpawnsNothing)
{
    // The entry's time of 4 must not show up in the result either: with poorfx on, the answer is
    // 0, as for an empty list.
    AddEntry(TDestroyFxLink::StaticClass(), 4);
    GameIniTable()->SetSetting("poorfx", "1");
    EXPECT_EQ(Mesh->spawnDestroyFx(Obj), 0.0f);
    EXPECT_TRUE(Spawned().empty());
}

TEST_F(DestroyFx, AnotherClassInTheListIsFatal)
{
    // A string parameter is a valid node but no destroy link. The spawn must stop with a report
    // that names the mesh's path and the class found.
    NewGameNode<TGameObjectStringParam>("odd", Mesh->Find("destroyFx"));
    EXPECT_THROW(Mesh->spawnDestroyFx(Obj), EShutdownRequested);
    EXPECT_EQ(yorv_test::Reports().back().Message,
              "TGameMesh.spawnDestroyFx error: в таблице \"destroyFx\" корабля ->wreckable->mesh->_G найден обьект "
              "класса TGameObjectStringParam , это ОШИБКА .Этот класс не может обрабатываться как ФХ!!! ");
}

TEST_F(DestroyFx, LinkResolvesItsTemplateThroughTheEffectTable)
{
    // Builds a script table fx whose entry holds the template's handle as text. The apostrophe in
    // the key checks that the effect name survives the look-up unchanged.
    M.DoStringWithArgs("local h = ... fx = { [\"a'b\"] = { hex = h } }", {std::to_string(Template->Handle())});
    auto* link = NewGameNode<TDestroyFxLink>("l", Mesh->Find("destroyFx"));
    link->Find("fx")->stringUpdate("a'b");
    Tick();  // its onCreated
    EXPECT_EQ(dynamic_cast<TGameObjectFreeLink*>(link->Find("fxPointer"))->GetValue(), Template);

    auto* missing = NewGameNode<TDestroyFxLink>("m", Mesh->Find("destroyFx"));
    missing->Find("fx")->stringUpdate("none");
    // A name that is not in fx is fatal during the pass, not when the text is set.
    EXPECT_THROW(Tick(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("визуального эффекта \"none\" не существует"));
}

// --- Space-object patterns -------------------------------------------------------------------------

TEST_F(MeshTable, PatternsCopyTheirParentAndBindTheirMesh)
{
    TBaseGameObject* spaceobj = GetRootList("spaceobj");
    auto* base = NewGameNode<TGameSpaceObjectPattern>("base", spaceobj);
    // The parent "default" is accepted, while "nosuch" and an empty name are fatal, as the last
    // pattern test shows.
    base->Find("parent")->stringUpdate("default");
    base->Find("spacemodel")->stringUpdate("fighter");
    // This extra child is not among a pattern's defaults, so finding it in "child" later proves
    // that it was copied from the parent.
    NewGameNode<TGameObjectIntParam>("armor", base)->SetValue(40);
    auto* child = NewGameNode<TGameSpaceObjectPattern>("child", spaceobj);
    child->Find("parent")->stringUpdate("base");
    // Taken before the Tick, when "child" still has only its four defaults and no armor.
    EXPECT_EQ(ChildNames(child), (std::vector<std::string>{"parent", "mesh", "spacemodel", "onCreatedSO"}));
    Tick();
    EXPECT_EQ(base->Find("mesh")->stringValue(), "fighter");
    EXPECT_EQ(child->Find("mesh")->stringValue(), "fighter");
    ASSERT_NE(child->Find("armor"), nullptr);
    EXPECT_EQ(child->Find("armor")->stringValue(), "40");
    // Two patterns use the model, yet the loader was asked once.
    EXPECT_EQ(Calls(), "fighter");
    // A second pass must leave the bound mesh alone.
    Tick();
    EXPECT_EQ(child->Find("mesh")->stringValue(), "fighter");
}

TEST_F(MeshTable, PatternWithTheMeshAlreadyLinkedChangesNothing)
{
    auto* p = NewGameNode<TGameSpaceObjectPattern>("p", GetRootList("spaceobj"));
    p->Find("parent")->stringUpdate("default");
    p->Find("spacemodel")->stringUpdate("fighter");
    p->Find("mesh")->stringUpdate("fighter");
    // The node is remembered so that the check after the Tick compares identity and not just the
    // name.
    TEngineObject* before = dynamic_cast<TGameMeshLink*>(p->Find("mesh"))->GetValue();
    Tick();
    EXPECT_EQ(dynamic_cast<TGameMeshLink*>(p->Find("mesh"))->GetValue(), before);
}

TEST_F(MeshTable, PatternSpawnsNothing)
{
    auto* p = NewGameNode<TGameSpaceObjectPattern>("p", GetRootList("spaceobj"));
    void* spawner = nullptr;
    // The pattern does offer the spawner interface, but its Spawn must add nothing to the target
    // list, so only the count is compared.
    ASSERT_TRUE(p->QueryInterface(IID_IGameObjectSpawner, &spawner));
    TBaseGameObject* obj = GetRootList("obj");
    const int32_t before = dynamic_cast<TBaseGameObjectList*>(obj)->Count();
    static_cast<IGameObjectSpawner*>(spawner)->Spawn("copy", obj);
    EXPECT_EQ(dynamic_cast<TBaseGameObjectList*>(obj)->Count(), before);
}

TEST_F(MeshTable, PatternWithAnUnknownParentIsFatal)
{
    // The empty name takes the same path as an unknown one; its message simply ends after the
    // space.
    for (const char* parent : {"nosuch", ""}) {
        auto* p = NewGameNode<TGameSpaceObjectPattern>("p", GetRootList("spaceobj"));
        p->Find("parent")->stringUpdate(parent);
        EXPECT_THROW(Tick(), EShutdownRequested) << parent;
        EXPECT_EQ(yorv_test::Reports().back().Message,
                  std::string("TBaseGameObject.Get error: в элементе ->spaceobj->_G не найден элемент ") + parent);
        // Removes the broken pattern before the next round makes another one called "p", so that
        // the next Tick meets only the new one.
        p->Delete();
    }
}

}  // namespace
