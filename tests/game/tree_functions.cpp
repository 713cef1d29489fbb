// The seventeen tree functions as scripts call them: a Lua fixture over all of
// them, then each refusal (its message, and that the call changed nothing).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/eClasses.h"
#include "game/ge_BGU.h"
#include "game/ge_events.h"
#include "game/ge_param.h"
#include "game/ge_pools.h"
#include "game/ge_script.h"
#include "support/TestSupport.h"

namespace {

// Drives the script-facing tree functions through a real Lua machine and a real object tree, both
// built afresh for each test. Fixture tests hand a Lua chunk to RunFixture, where check() collects
// failure labels in a Lua table that C++ reads back once the chunk has ended. The refusal tests
// run one bad call per table row and expect a single fatal report, thrown as EShutdownRequested,
// and then evaluate a Lua condition on the tree. TearDown takes the tree apart and compares the
// live object count with the one from before SetUp, so a leaked node fails the test that leaked
// it.
const char* const TreeFunctionNames[] = {
    "engine_SetVar",        "engine_GetVar",         "engine_AddVar",     "engine_AddCashedVar", "engine_SpawnVar",
    "engine_UpdateToScript", "engine_UpdateToEngine", "engine_SaveToFile", "engine_LoadFromFile", "engine_DelVar",
    "engine_IsVar",         "engine_Execute",        "engine_SetParent",  "engine_GetHex",       "engine_GetPath",
    "engine_GetId",         "engine_GetTable",
};

// A template that spawns a plain list of the name asked for.
class TSpawningPattern : public TBaseGameObjectList, public IGameObjectSpawner {
    YORV_GAME_CLASS(TSpawningPattern)
public:
    // Answers for the spawner interface itself and leaves other ids to the list base, so the node
    // still works as an ordinary list.
    bool QueryInterface(const TGUID& iid, void** out) override
    {
        // The cast matters because the class has two bases: out is a void pointer, so it must
        // receive the address of the IGameObjectSpawner part, not that of the whole object.
        if (iid == IID_IGameObjectSpawner) {
            *out = static_cast<IGameObjectSpawner*>(this);
            return true;
        }
        return TBaseGameObjectList::QueryInterface(iid, out);
    }
    void Spawn(const std::string& name, TBaseGameObject* parent) override
    {
        // The new node goes straight under the parent that was passed in, so the tests can tell
        // from its path which parent engine_SpawnVar resolved.
        NewGameNode<TBaseGameObjectList>(name, parent);
    }
};

// A value whose update fails inside the engine.
class TThrowingParam : public TGameObjectStringParam {
    YORV_GAME_CLASS(TThrowingParam)
public:
    // Throws a plain C++ exception from inside a node, which the FaultInsideIsTheFunctions row
    // expects to come back as a fatal report carrying the name of the calling engine function.
    void stringUpdate(const std::string&) override { throw std::runtime_error("boom"); }
};

// The Lua side of the fixture: check() journals failures, saveData and
// loadData keep the tables in memory.
const char* const FixtureLua = R"lua(
failures = {}
checks = 0
function check(cond, what)
  checks = checks + 1
  if not cond then failures[#failures + 1] = what end
end
saved = {}
function saveData(path, file) saved[file] = { path = path, t = exec_table } end
function loadData(path, file)
  exec_table = saved[file].t
  engine_UpdateToEngine(path, "exec_table")
end
function names(t)
  local f = assert(loadstring("return " .. t))
  return table.concat(f(), ",")
end
)lua";

// Owns the Lua machine and builds the whole object tree around it for one test. gtest constructs a
// new fixture object per test, so Lua globals such as failures, checks and saved never carry over.
class TreeFunctions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken before anything is created, since TearDown expects to return to exactly this
        // count.
        LiveAtStart = LiveObjectCount();
        GE_RegisterScriptFunctions();
        M.Init();
        M.SetErrorEcho(false);
        // The global points at a member of this fixture, so TearDown must reset it before the
        // fixture is destroyed, or it would dangle between tests.
        LuaMachine = &M;
        CreateObjManagers();
        CreateGlobalObjects();
        CreateGlobalLists();
        Obj = GetRootList("obj");
        // A fatal failure here makes gtest skip the test body, which would otherwise use a null
        // Obj; TearDown still runs.
        ASSERT_NE(Obj, nullptr);
        // This is the node that scripts reach as "spaceobj.pattern" in the SpawnVar test.
        NewGameNode<TSpawningPattern>("pattern", GetRootList("spaceobj"));
        M.RunCommand(FixtureLua);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the tree goes before the object managers, and the live count is
        // read only after the destroy manager has run.
        FreeGlobalObjects();
        FreeObjManagers();
        EODestroyManager().Process();
        LuaMachine = nullptr;
        EXPECT_EQ(LiveObjectCount(), LiveAtStart) << "every node of the tree is freed";
    }

    // Runs a Lua fixture: no check may fail, and it must have checked something.
    void RunFixture(const std::string& lua)
    {
        try {
            // The flag is cleared and set inside the same chunk, so a script that stops half way
            // leaves it false even if nothing is thrown to C++. The prefix shares the first line
            // with the fixture, so Lua line numbers do not shift.
            M.RunCommand("fixture_done = false " + lua + "\nfixture_done = true");
        } catch (const EShutdownRequested&) {
            ADD_FAILURE() << "fatal report: " << yorv_test::Reports().back().Message;
            return;
        }
        // Checked first because an empty failure list means little if the script stopped before
        // reaching its later checks.
        EXPECT_EQ(LuaEvalStr("tostring(fixture_done)"), "true") << "the fixture ran to its end";
        // The failed labels are joined into one string, so a mismatch prints each of them by name.
        // The doubled backslash leaves the newline escape for Lua to read.
        EXPECT_EQ(LuaEvalStr("table.concat(failures, '\\n')"), "");
        // A fixture that never calls check() would also have an empty failure list; this keeps it
        // from passing.
        EXPECT_NE(LuaEvalStr("checks"), "0");
        // Reports that did not throw count as failures too, so a fixture has to run without a
        // single report.
        for (const TReportRecord& r : yorv_test::Reports()) ADD_FAILURE() << "report: " << r.Message;
    }
    // Runs only the pass of the deleted list, which is the part of a tick that frees nodes marked
    // by engine_DelVar.
    void EndTick() { DeletedObjects->Tick(0); }

    size_t LiveAtStart = 0;
    TLuaMachine M;
    // The "obj" root list, under which most tests build their nodes. The tree owns it, so the
    // pointer is good only until FreeGlobalObjects.
    TBaseGameObject* Obj = nullptr;
};

TEST_F(TreeFunctions, AllSeventeenAreRegistered)
{
    for (const char* name : TreeFunctionNames) {
        EXPECT_EQ(LuaEvalStr("type(" + std::string(name) + ")"), "function") << name;
        bool filled = false;
        // The scan does not stop at a match, so if a name had two rows, the last one would decide
        // the result.
        for (const TEngineFunctionEntry& row : EngineFunctionTable())
            if (std::string(row.Name) == name) filled = row.Func != nullptr;
        EXPECT_TRUE(filled) << name;
    }
}

// Covers both ways of passing a value, as text ("12") and as a number (0.5). The text "a]]b"
// contains the token that closes a Lua long string, so it would break any code that pasted it
// between plain double brackets.
TEST_F(TreeFunctions, AddSetGetAndIsVar)
{
    RunFixture(R"lua(
engine_AddVar("", "top")
check(engine_IsVar("top") == 1, "a node straight under _G")
engine_AddVar("obj", "box", "TBaseGameObjectList")
engine_AddVar("obj.box", "hp", "TGameObjectIntParam")
engine_SetVar("obj.box.hp", "12")
check(engine_GetVar("obj.box.hp") == "12", "an integer set and read")
engine_AddVar("obj.box", "speed", "tgameobjectsubparam")
engine_SetVar("obj.box.speed", 0.5)
check(tonumber(engine_GetVar("obj.box.speed")) == 0.5, "a float, class named in any case")
engine_AddVar("obj.box", "note", "TGameObjectStringParam")
engine_SetVar("obj.box.note", "a]]b")
check(engine_GetVar("obj.box.note") == "a]]b", "a text")
check(engine_IsVar("obj.box.nope") == 0, "a missing child")
check(engine_IsVar("obj.nope.hp") == 0, "a path through a missing part")
engine_DelVar("obj.box.note")
check(engine_IsVar("obj.box.note") == 0, "IsVar after DelVar")
check(engine_IsVar("obj.box") == 1, "the parent stays")
)lua");
    // Looks at the node from C++ to confirm that an empty parent path means GlobalObjects, and
    // that with no class named the node is a plain TBaseGameObject.
    TBaseGameObject* top = GlobalObjects->Find("top");
    ASSERT_NE(top, nullptr);
    EXPECT_STREQ(top->ClassName(), "TBaseGameObject");
}

TEST_F(TreeFunctions, AddVarTakesTheDefaultChildClassAndCopiesTemplates)
{
    // Set from C++ before the script runs, because engine_AddVar consults the parent's default
    // class when the script names none.
    NewGameNode<TBaseGameObjectList>("typed", Obj)->SetDefaultChildClass(&TGameObjectIntParam::StaticClass());
    RunFixture(R"lua(
engine_AddVar("obj.typed", "n")
engine_SetVar("obj.typed.n", "3")
check(engine_GetVar("obj.typed.n") == "3", "the parent's default class")
engine_AddVar("obj.typed", "m", nil, "obj.typed.n")
check(engine_GetVar("obj.typed.m") == "3", "nil names no class; the template's value")
engine_AddVar("obj", "tmpl", "TGameObjectParam")
engine_SetVar("obj.tmpl.max", "40")
engine_SetVar("obj.tmpl", "30")
engine_AddVar("obj.tmpl", "extra", "TGameObjectIntParam")
engine_SetVar("obj.tmpl.extra", "5")
engine_AddVar("obj", "copy", "TGameObjectParam", "obj.tmpl")
check(engine_GetVar("obj.copy") + 0 == 30, "the template's value")
check(engine_GetVar("obj.copy.max") + 0 == 40, "a fixed child's value")
check(engine_GetVar("obj.copy.extra") == "5", "a child the class does not make")
)lua");
    // Both nodes got their class without the script naming it for them: m from its parent's
    // default, and extra from the template's child. The "+ 0" in the script turns the returned
    // text into a number, so the way a float is written does not matter.
    EXPECT_STREQ(Obj->Find("typed")->Find("m")->ClassName(), "TGameObjectIntParam");
    EXPECT_STREQ(Obj->Find("copy")->Find("extra")->ClassName(), "TGameObjectIntParam");
}

TEST_F(TreeFunctions, AddCashedVarTakesAPooledNode)
{
    // The pool exists before the script asks for a node, and its address is kept to show
    // afterwards that engine_AddCashedVar used this pool and did not replace it.
    TDynamicObjManager* pool = goman->GetOrCreate(TGameObjectParam::StaticClass(), 4);
    RunFixture(R"lua(
engine_AddCashedVar("obj", "p1", "TGameObjectParam")
check(engine_IsVar("obj.p1.cur") == 1, "pooled with its fixed children")
engine_SetVar("obj.p1", "7")
check(engine_GetVar("obj.p1") + 0 == 7, "in use like any node")
)lua");
    TBaseGameObject* p1 = Obj->Find("p1");
    ASSERT_NE(p1, nullptr);
    // A non-null slot is what marks the node as taken from a pool; the script checks alone would
    // pass for an ordinary node as well.
    EXPECT_NE(p1->PoolSlot(), nullptr);
    EXPECT_EQ(goman->GetManager(TGameObjectParam::StaticClass()), pool);
}

TEST_F(TreeFunctions, SpawnVarAsksTheTemplate)
{
    // The script names the template, then the parent path, then the new name. Resolving the first
    // two to nodes is the engine function's work, as Spawn receives only the name and the parent
    // node.
    RunFixture(R"lua(
engine_SpawnVar("spaceobj.pattern", "", "spawned")
check(engine_IsVar("spawned") == 1, "under _G for an empty parent path")
engine_SpawnVar("spaceobj.pattern", "obj", "s2")
check(engine_IsVar("obj.s2") == 1, "under the parent")
)lua");
}

TEST_F(TreeFunctions, MirrorSaveAndLoadThroughTheScripts)
{
    // The value of hp goes from 12 to 40 through the mirror table, is saved as 40, is overwritten
    // with 1 and comes back as 40. Without the step to 1, the last check would pass even if
    // loading did nothing.
    RunFixture(R"lua(
engine_AddVar("obj", "box", "TBaseGameObjectList")
engine_AddVar("obj.box", "hp", "TGameObjectIntParam")
engine_AddVar("obj.box", "a b", "TGameObjectStringParam")
engine_SetVar("obj.box.hp", "12")
engine_UpdateToScript("obj.box", "mirror")
check(mirror.engineType == "TBaseGameObjectList", "engineType")
check(mirror.hp == "12", "an integer as a Lua string")
check(mirror["a b"] == "", "a name that is no identifier")
mirror.hp = "40"
mirror["a b"] = "spaced"
engine_UpdateToEngine("obj.box", "mirror")
check(engine_GetVar("obj.box.hp") == "40", "read back")
check(engine_GetVar("obj.box.a b") == "spaced", "read back by its name")
engine_SaveToFile("obj.box", "box.lua")
check(saved["box.lua"].path == "obj.box", "saveData is given the node's path")
check(saved["box.lua"].t.hp == "40", "and the table in exec_table")
engine_SetVar("obj.box.hp", "1")
engine_LoadFromFile("obj.box", "box.lua")
check(engine_GetVar("obj.box.hp") == "40", "loadData brings it back")
)lua");
}

TEST_F(TreeFunctions, ExecuteReturnsWhatTheNodePushes)
{
    // select("#", ...) counts the returned values, so it tells a call that returns nothing from
    // one that returns nil.
    RunFixture(R"lua(
check(select("#", engine_Execute("emptyObjects")) == 0, "a method returns nothing")
check(type(engine_Execute("gameSystem", "getCurDateTime")) == "string", "one result")
)lua");
}

TEST_F(TreeFunctions, SetParentHexPathIdAndTables)
{
    // The tables follow the child slots. Moving b out of a, b, c empties slot 1, which
    // engine_GetTable leaves out; d then takes that slot, giving a, d, c, and x]]y is appended at
    // the end. names() runs the returned text as Lua, so it must be a valid table constructor for
    // such a name too.
    RunFixture(R"lua(
engine_AddVar("obj", "box", "TBaseGameObjectList")
engine_AddVar("obj", "other", "TBaseGameObjectList")
check(engine_GetTable("obj.box") == "{}", "no children")
for _, n in ipairs({"a", "b", "c"}) do engine_AddVar("obj.box", n, "TGameObjectIntParam") end
engine_SetParent("obj.box.b", "obj.other")
check(engine_IsVar("obj.box.b") == 0 and engine_IsVar("obj.other.b") == 1, "moved")
check(engine_GetTable("obj.box") == '{"a","c",}', "the hole skipped")
check(names(engine_GetTable("obj.box")) == "a,c", "a table constructor")
engine_AddVar("obj.box", "d", "TGameObjectIntParam")
check(names(engine_GetTable("obj.box")) == "a,d,c", "the hole refilled")
engine_AddVar("obj.box", "x]]y", "TGameObjectIntParam")
check(names(engine_GetTable("obj.box")) == "a,d,c,x]]y", "any name comes back as it is")
local h = engine_GetHex("obj.other.b")
check(type(h) == "string" and tonumber(h) ~= nil, "a decimal text")
check(engine_GetPath(h) == "obj.other.b", "GetHex -> GetPath")
check(engine_GetId(h) == "b", "GetHex -> GetId")
check(engine_GetPath(tonumber(h)) == "obj.other.b", "the handle as a number")
check(engine_GetPath(engine_GetHex("obj")) == "obj", "a root child's path is its name")
)lua");
}

TEST_F(TreeFunctions, DeletedNodeIsNoVarBeforeItIsFreed)
{
    // h is deliberately a global: the command after EndTick is a separate chunk and could not see
    // a local. In the expected text, "_->" stands before hp and before box, the two nodes that
    // were deleted.
    RunFixture(R"lua(
engine_AddVar("obj", "box", "TBaseGameObjectList")
engine_AddVar("obj.box", "hp", "TGameObjectIntParam")
h = engine_GetHex("obj.box.hp")
engine_DelVar("obj.box")
check(engine_IsVar("obj.box") == 0 and engine_IsVar("obj.box.hp") == 0, "gone with its subtree")
check(engine_GetId(h) == "_->hp->_->box->obj->_G", "a deleted node still lives until the tick ends")
)lua");
    EndTick();
    // The same handle that worked inside the fixture must now be refused, because the deleted pass
    // has freed the node it belonged to.
    EXPECT_THROW(M.RunCommand("engine_GetId(h)"), EShutdownRequested) << "freed: refused";
    EXPECT_TRUE(yorv_test::Reported("engine_GetId error: no live node of the object tree has the handle"));
}

// --- Refusals ----------------------------------------------------------------------------

struct TRefusal {
    // Used as the gtest parameter name, so it must be unique and made of letters, digits or
    // underscores only.
    const char* Name;
    const char* Call;
    // Matched as a substring of the report, so the start of a message is enough, as in "cannot
    // move under". Node paths in these messages read from the node up to the root.
    const char* Message;
    // Must evaluate to a real boolean, as the test compares its text with "true". Rows with no
    // condition to check use the constant true.
    const char* Unchanged;  // a Lua condition that must still hold
};

// The case's name in test listings (gtest would print the record's bytes).
void PrintTo(const TRefusal& c, std::ostream* os)
{
    *os << c.Name;
}

// Gives the rows their common ground: a list, a value of 12 that a refused SetVar must leave
// alone, and a nested list for the move into its own subtree.
const char* const RefusalSetup = R"lua(
engine_AddVar("obj", "box", "TBaseGameObjectList")
engine_AddVar("obj.box", "hp", "TGameObjectIntParam")
engine_SetVar("obj.box.hp", "12")
engine_AddVar("obj.box", "inner", "TBaseGameObjectList")
)lua";

const TRefusal Refusals[] = {
    {"SetVarWithThreeArguments", R"(engine_SetVar("obj.box.hp", "5", "x"))", "engine_SetVar error: lua_gettop(L)<>2",
     R"(engine_GetVar("obj.box.hp") == "12")"},
    {"SetVarWithOneArgument", R"(engine_SetVar("obj.box.hp"))", "engine_SetVar error: lua_gettop(L)<>2",
     R"(engine_GetVar("obj.box.hp") == "12")"},
    {"SetVarOnAMissingNode", R"(engine_SetVar("obj.box.nope", "5"))",
     "TBaseGameObject.Get error: в элементе ->box->obj->_G не найден элемент nope", "true"},
    {"SetVarOnANodeWithoutValue", R"(engine_SetVar("obj.box", "5"))",
     "TBaseGameObject.stringUpdate error: попытка инициализации обьекта ->box->obj->_G", "true"},
    {"GetVarOfAMissingNode", R"(engine_GetVar("obj.nope"))", "engine_GetVar error: элемента obj.nope не существует",
     "true"},
    {"AddVarOfAnUnknownClass", R"(engine_AddVar("obj.box", "x", "TNoSuchClass"))",
     "Класс TNoSuchClass не зарегистрирован", R"(engine_IsVar("obj.box.x") == 0)"},
    {"AddVarUnderAMissingParent", R"(engine_AddVar("obj.nope", "x"))",
     "TBaseGameObject.Get error: в элементе ->obj->_G не найден элемент nope", "true"},
    {"AddVarUnderAValue", R"(engine_AddVar("obj.box.hp", "x", "TGameObjectIntParam"))",
     "engine_AddVar error: ->hp->box->obj->_G has no child list for x", R"(engine_GetTable("obj.box.hp") == "{}")"},
    {"AddVarWithAMissingTemplate", R"(engine_AddVar("obj.box", "x", "TBaseGameObjectList", "obj.nope"))",
     "TBaseGameObject.Get error: в элементе ->obj->_G не найден элемент nope", R"(engine_IsVar("obj.box.x") == 0)"},
    {"AddCashedVarOfAnUnknownClass", R"(engine_AddCashedVar("obj.box", "x", "TNoSuchClass"))",
     "Класс TNoSuchClass не зарегистрирован", R"(engine_IsVar("obj.box.x") == 0)"},
    {"SpawnVarFromANodeThatCannotSpawn", R"(engine_SpawnVar("obj.box", "", "x"))",
     "engine_SpawnVar error: ->box->obj->_G cannot spawn objects", R"(engine_IsVar("x") == 0)"},
    {"DelVarOfAnEngineList", R"(engine_DelVar("ticked"))", "the engine list ->ticked->_G cannot be deleted",
     R"(engine_IsVar("ticked") == 1)"},
    {"DelVarOfAMissingNode", R"(engine_DelVar("obj.nope"))",
     "TBaseGameObject.Get error: в элементе ->obj->_G не найден элемент nope", "true"},
    {"ExecuteOfAMissingNode", R"(engine_Execute("obj.nope", "x"))",
     "engine_Execute error: элемента obj.nope не существует", "true"},
    {"ExecuteOfANodeWithoutActions", R"(engine_Execute("obj.box"))",
     "TBaseGameObject.Execute error: ->box->obj->_G ,класс TBaseGameObjectList", "true"},
    {"SetParentIntoItsOwnSubtree", R"(engine_SetParent("obj.box", "obj.box.inner"))",
     "TBaseGameObject.SetParent error: ->box->obj->_G cannot move under", R"(engine_IsVar("obj.box.inner") == 1)"},
    {"SetParentUnderAMissingNode", R"(engine_SetParent("obj.box", "obj.nope"))",
     "TBaseGameObject.Get error: в элементе ->obj->_G не найден элемент nope", R"(engine_IsVar("obj.box") == 1)"},
    {"GetHexOfAMissingNode", R"(engine_GetHex("obj.nope"))",
     "TBaseGameObject.Get error: в элементе ->obj->_G не найден элемент nope", "true"},
    {"GetPathOfAnEmptyHandle", R"(engine_GetPath(""))", "ads2i: _str=\"\": engine_GetPath error:", "true"},
    {"GetIdOfAFractionalHandle", R"(engine_GetId(1.5))", "Exception ads2i: _str=1.5: engine_GetId error:", "true"},
    {"GetTableOfAMissingNode", R"(engine_GetTable("obj.nope"))",
     "TBaseGameObject.Get error: в элементе ->obj->_G не найден элемент nope", "true"},
    {"UpdateToScriptOfAMissingNode", R"(engine_UpdateToScript("obj.nope", "t"))",
     "TBaseGameObject.Get error: в элементе ->obj->_G не найден элемент nope", "t == nil"},
    {"FaultInsideIsTheFunctions", R"(engine_SetVar("obj.box.boom", "1"))", "engine_SetVar error: AV: boom", "true"},
};

class TreeFunctionRefusal : public TreeFunctions, public ::testing::WithParamInterface<TRefusal> {};

TEST_P(TreeFunctionRefusal, IsFatalAndChangesNothing)
{
    const TRefusal& r = GetParam();
    M.RunCommand(RefusalSetup);
    // Added from C++ after the setup script has created box, so that the row about a fault inside
    // a node has its target.
    NewGameNode<TThrowingParam>("boom", Obj->Find("box"));
    // The setup must be silent, since the count of one report below has to belong to the refused
    // call alone.
    ASSERT_TRUE(yorv_test::Reports().empty());
    EXPECT_THROW(M.RunCommand(r.Call), EShutdownRequested);
    // Fatal on mismatch because the next lines index the first report.
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_NE(yorv_test::Reports()[0].Message.find(r.Message), std::string::npos) << yorv_test::Reports()[0].Message;
    EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
    yorv_test::Reports().clear();
    EXPECT_EQ(LuaEvalStr("tostring(" + std::string(r.Unchanged) + ")"), "true");
}

// Each row becomes its own test, listed under the row's Name, so a new refusal needs only a new
// row.
INSTANTIATE_TEST_SUITE_P(Functions, TreeFunctionRefusal, ::testing::ValuesIn(Refusals),
                         [](const auto& p) { return std::string(p.param.Name); });

}  // namespace
