// The object tree mirrored into Lua: the exact chunks written per class, the
// values read back, names that are no Lua identifiers, failed assignments
// logged, saving and loading through the demo's saveData / loadData, and
// stale handles refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/eClasses.h"
#include "game/ge_BGU.h"
#include "game/ge_events.h"
#include "game/ge_param.h"
#include "game/ge_script.h"
#include "support/TestSupport.h"

namespace {

namespace stdfs = std::filesystem;

// The path starts from a compile-time source directory, so the demo script is found whatever
// directory the tests are run from.
const std::string SaveScript = std::string(YORV_SOURCE_DIR) + "/data/demo/Scripts/savedata.lua";
using yorv_test::ReadText;
using yorv_test::WriteText;

// Gives each test its own Lua machine and a fresh tree of global objects. Nodes normally go under
// Obj, so their Lua paths start with "obj." and the paths in error texts end in "->obj->_G".
class LuaMirror : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Counted before anything is created, so the comparison in TearDown takes in the global
        // objects and lists as well as the nodes a test makes.
        LiveAtStart = LiveObjectCount();
        GE_RegisterScriptFunctions();
        M.Init();
        M.SetErrorEcho(false);
        // The engine reaches Lua through this global pointer, here aimed at a fixture member.
        // TearDown must reset it before M is destroyed.
        LuaMachine = &M;
        CreateGlobalObjects();
        CreateGlobalLists();
        Obj = GetRootList("obj");
        ASSERT_NE(Obj, nullptr);
        // Installed last, so Chunks starts with nothing from the setup. The lambda holds this, so
        // TearDown has to remove it before the fixture goes away.
        MirrorChunkTrace() = [this](const std::string& text) { Chunks.push_back(text); };
    }
    void TearDown() override
    {
        // Cleared first, so that nothing done during teardown can call back into the fixture.
        MirrorChunkTrace() = nullptr;
        FreeGlobalObjects();
        // The live count is compared only after the destroy manager has run, because freeing the
        // globals may leave objects waiting there.
        EODestroyManager().Process();
        LuaMachine = nullptr;
        EXPECT_EQ(LiveObjectCount(), LiveAtStart) << "every node of the tree is freed";
    }

    std::string Lua(const std::string& expr) { return LuaEvalStr(expr); }
    // Frees what waits in "deleted", as the end of a tick does.
    void EndTick() { DeletedObjects->Tick(0); }

    // A null parent means Obj. A node made as Make<T>("hp") is therefore reported as
    // ->hp->obj->_G, which the expected messages below rely on.
    template <class T>
    T* Make(const std::string& name, TBaseGameObject* parent = nullptr)
    {
        return NewGameNode<T>(name, parent ? parent : Obj);
    }

    size_t LiveAtStart = 0;
    TLuaMachine M;
    TBaseGameObject* Obj = nullptr;
    // Chunk texts in the order they were traced. They add up over the whole test, so a test that
    // checks a second step clears the list in between.
    std::vector<std::string> Chunks;
};

// --- One value per class: the exact chunks, and the value read back -------------------

struct TValueCase {
    // Also becomes the suffix of the generated test name, so two cases must still differ once
    // their punctuation has turned into underscores.
    const char* Name;
    // Makes the node under parent, holding the value under test.
    std::function<TBaseGameObject*(TBaseGameObject* parent)> Make;
    std::vector<std::string> Chunks;  // written for the Lua path "t"
    const char* LuaType;              // type(t) afterwards
    // Must differ from the value under test, or a read that does nothing would pass. For numeric
    // nodes it must also parse as a number, which is why they use "0" or "1" and not an empty
    // text.
    std::string Other;                // set through stringUpdate before reading back
};

// The case's name in test listings (gtest would print the record's bytes).
void PrintTo(const TValueCase& c, std::ostream* os)
{
    *os << c.Name;
}

// The three helpers name their node "v", so under a table t it is written at t["v"], and directly
// under Obj it is reported as ->v->obj->_G.
TBaseGameObject* IntNode(TBaseGameObject* parent, int32_t v)
{
    auto* n = NewGameNode<TGameObjectIntParam>("v", parent);
    n->SetValue(v);
    return n;
}

TBaseGameObject* FloatNode(TBaseGameObject* parent, float v)
{
    auto* n = NewGameNode<TGameObjectSubParam>("v", parent);
    n->SetValue(v);
    return n;
}

TBaseGameObject* StringNode(TBaseGameObject* parent, const std::string& v)
{
    auto* n = NewGameNode<TGameObjectStringParam>("v", parent);
    n->SetValue(v);
    return n;
}

// Integers are written as quoted text, so type(t) is "string", while floats are bare numbers with
// a sign column, 15 digits and a four-digit exponent: 50 becomes " 5.00000000000000E+0001".
// Strings go between double quotes with quote, backslash, line break and zero byte escaped, so
// long brackets in the data need no treatment and cannot end the literal.
const TValueCase ValueCases[] = {
    {"int", [](TBaseGameObject* p) { return IntNode(p, 7); }, {"t=\"7\""}, "string", "0"},
    {"negative int", [](TBaseGameObject* p) { return IntNode(p, INT32_MIN); }, {"t=\"-2147483648\""}, "string", "1"},
    {"float 0.5", [](TBaseGameObject* p) { return FloatNode(p, 0.5f); }, {"t= 5.00000000000000E-0001"}, "number", "1"},
    {"float 50", [](TBaseGameObject* p) { return FloatNode(p, 50.0f); }, {"t= 5.00000000000000E+0001"}, "number", "1"},
    {"float -2.5", [](TBaseGameObject* p) { return FloatNode(p, -2.5f); }, {"t=-2.50000000000000E+0000"}, "number", "1"},
    // The digits past single precision are those of the widened float.
    {"float 0.7", [](TBaseGameObject* p) { return FloatNode(p, 0.7f); }, {"t= 6.99999988079071E-0001"}, "number", "1"},
    {"string with closing brackets", [](TBaseGameObject* p) { return StringNode(p, "a]]b"); }, {"t=\"a]]b\""}, "string", ""},
    {"string with opening brackets", [](TBaseGameObject* p) { return StringNode(p, "x[[y"); }, {"t=\"x[[y\""}, "string", ""},
    {"string with a leading line break", [](TBaseGameObject* p) { return StringNode(p, "\nfirst"); },
     {"t=\"\\nfirst\""}, "string", ""},
    {"string that would close the chunk",
     [](TBaseGameObject* p) { return StringNode(p, "\"]] os.exit(3) --[[\\"); },
     {"t=\"\\\"]] os.exit(3) --[[\\\\\""}, "string", ""},
    {"string with a zero byte", [](TBaseGameObject* p) { return StringNode(p, std::string("a\0b", 3)); },
     {"t=\"a\\000b\""}, "string", ""},
    {"empty string", [](TBaseGameObject* p) { return StringNode(p, ""); }, {"t=\"\""}, "string", "x"},
};

// LuaMirror already derives from ::testing::Test, so only the parameter interface is added.
// Deriving from TestWithParam would bring in a second Test base.
class MirrorValue : public LuaMirror, public ::testing::WithParamInterface<TValueCase> {};

TEST_P(MirrorValue, WritesOneAssignmentAndReadsTheValueBack)
{
    const TValueCase& c = GetParam();
    TBaseGameObject* node = c.Make(Obj);
    // The value as text, taken before the write. It is the reference after the node has been
    // overwritten and read back.
    const std::string saved = node->stringValue();
    node->UpdateToScript("t");
    EXPECT_EQ(Chunks, c.Chunks);
    EXPECT_EQ(Lua("type(t)"), c.LuaType);
    // Overwrites the node so that the saved value can only return through the Lua variable t.
    node->stringUpdate(c.Other);
    node->UpdateToEngine("t");
    EXPECT_EQ(node->stringValue(), saved);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

INSTANTIATE_TEST_SUITE_P(Classes, MirrorValue, ::testing::ValuesIn(ValueCases), [](const auto& p) {
    std::string name = p.param.Name;
    // gtest accepts only letters, digits and underscores here, so "float -2.5" becomes
    // "float__2_5". The cast to unsigned char is needed because isalnum is undefined for negative
    // char values.
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

TEST_F(LuaMirror, LinkWritesItsTargetsNameAndFindsItAgain)
{
    // The brackets in the name would end a long-bracket literal, so this also shows that link
    // names are quoted like strings.
    TBaseGameObject* ship = Make<TBaseGameObjectList>("ship]]1");
    auto* link = Make<TGameObjectLink>("target");
    link->SetValue(ship);
    link->UpdateToScript("t");
    EXPECT_EQ(Chunks, std::vector<std::string>{"t=\"ship]]1\""});
    // Dropped first, so the target seen afterwards must have been looked up again from the name
    // held in t.
    link->SetValue(nullptr);
    link->UpdateToEngine("t");
    EXPECT_EQ(link->GetValue(), ship);
}

TEST_F(LuaMirror, LinkWithoutTargetWritesNothingAndReadsBackAsNoTarget)
{
    TBaseGameObject* ship = Make<TBaseGameObjectList>("ship1");
    auto* link = Make<TGameObjectLink>("target");
    link->UpdateToScript("t");
    EXPECT_TRUE(Chunks.empty());
    // The link gets a target before the read, so the null found afterwards is the work of
    // UpdateToEngine and not the initial state.
    link->SetValue(ship);
    link->UpdateToEngine("t");  // t is nil: the empty name
    EXPECT_EQ(link->GetValue(), nullptr);
}

TEST_F(LuaMirror, FreeLinksAndUnsavedIntegersWriteAndReadNothing)
{
    TBaseGameObject* ship = Make<TBaseGameObjectList>("ship1");
    auto* free = Make<TGameObjectFreeLink>("free");
    free->SetValue(ship);
    auto* unsaved = Make<TGameObjectIntNonSavedParam>("unsaved");
    unsaved->SetValue(4);
    free->UpdateToScript("t");
    unsaved->UpdateToScript("u");
    EXPECT_TRUE(Chunks.empty());
    // Both variables hold values that differ from the nodes' own. Had either node read its
    // variable, the free link would lose ship or the integer would change from 4 to 9.
    M.RunCommand("t='0' u='9'");
    free->UpdateToEngine("t");
    unsaved->UpdateToEngine("u");
    EXPECT_EQ(free->GetValue(), ship);
    EXPECT_EQ(unsaved->GetValue(), 4);
}

TEST_F(LuaMirror, EventWritesItsCodeOnlyAndKeepsItsActivity)
{
    TBaseGameObject* ship = Make<TBaseGameObjectList>("ship1");
    TBaseGameObject* events = NewGameNode<TGameEventList>("events", ship);
    auto* ev = NewGameNode<TonTick>("onTick", events);
    ev->SetHandler([](TEngineObject*, TEngineObject*) {});
    // The code mixes long brackets and double quotes. Only the quotes are escaped in the chunk
    // expected below.
    ev->SetCode("x = [[a]] .. \"b\"");
    ev->Activate();
    ev->UpdateToScript("t");
    // An event is written as a table with its class name and its code under "event". Nothing about
    // its handler, activity or objects appears.
    EXPECT_EQ(Chunks, (std::vector<std::string>{"t={}", "t.engineType=\"TonTick\"",
                                                "t[\"event\"]=\"x = [[a]] .. \\\"b\\\"\""}));
    // Code and activity are both changed before the read. The code must return, while the event
    // must stay inactive although it was active when written.
    ev->SetCode("");
    ev->Deactivate();
    ev->UpdateToEngine("t");
    EXPECT_EQ(ev->Code(), "x = [[a]] .. \"b\"");
    EXPECT_FALSE(ev->IsActive()) << "activity is never mirrored";
    // The event sits in the "events" list and that list in ship, so its event object is the owner
    // two levels up.
    EXPECT_EQ(ev->GetEventObj(), ship) << "the object links are never mirrored";
}

TEST_F(LuaMirror, RateParameterIsATableOfItsChildrenInOrder)
{
    auto* p = Make<TGameObjectParam>("shield");
    // The bound is set before the value, so 2.5 already lies within 0 to 10 when it is stored.
    p->Max()->SetValue(10);
    p->Cur()->SetValue(2.5f);
    p->UpdateToScript("t");
    // The order is that of the child list: cur, speed, onTick, min, max. Each table is created
    // before its fields, since assigning into a missing table fails in Lua. The class name goes to
    // the plain field engineType, while children use quoted keys.
    EXPECT_EQ(Chunks, (std::vector<std::string>{
                          "t={}",
                          "t.engineType=\"TGameObjectParam\"",
                          "t[\"cur\"]= 2.50000000000000E+0000",
                          "t[\"speed\"]= 0.00000000000000E+0000",
                          "t[\"onTick\"]={}",
                          "t[\"onTick\"].engineType=\"TGameObjectParamTick\"",
                          "t[\"onTick\"][\"event\"]=\"\"",
                          "t[\"min\"]= 0.00000000000000E+0000",
                          "t[\"max\"]= 1.00000000000000E+0001",
                      }));
    EXPECT_EQ(Lua("t.engineType"), "TGameObjectParam");
}

// "cur" is read before "min" and "max", so the bounds in force at the read
// must not clamp the saved value.
TEST_F(LuaMirror, RateParameterReadsCurAsSaved)
{
    struct TCase {
        const char* What;
        float Min, Max, Cur;   // saved; Max 0 for a "max" never set
        float LoadMax;         // "max" of the parameter loaded into (0: fresh)
    };
    // Each row is a saved value that clamping during the read would change: -3 would rise to 0
    // under a fresh minimum, 150 would drop to 100 under the old maximum, and 50 would drop to 0
    // if an unset maximum counted as a bound.
    const TCase cases[] = {
        {"below 0 with a negative min", -5, 100, -3, 0},
        {"above the max in force at the read", 0, 200, 150, 100},
        {"max never set", 0, 0, 50, 0},
    };
    for (const TCase& c : cases) {
        auto* source = Make<TGameObjectParam>("a");
        // Bounds go in before the value, so that -3, for example, is stored when the minimum is
        // already -5.
        source->Min()->SetValue(c.Min);
        // A 0 in the table leaves "max" untouched, since the third case is about a maximum that
        // was never set and not one set to 0.
        if (c.Max != 0) source->Max()->SetValue(c.Max);
        source->Cur()->SetValue(c.Cur);
        source->UpdateToScript("t");
        auto* loaded = Make<TGameObjectParam>("b");
        // Gives the target an older, lower bound of 100, still in force when the saved 150
        // arrives, because "max" is read after "cur".
        if (c.LoadMax != 0) loaded->Max()->SetValue(c.LoadMax);
        loaded->UpdateToEngine("t");
        EXPECT_FLOAT_EQ(loaded->Cur()->GetValue(), c.Cur) << c.What;
        EXPECT_FLOAT_EQ(loaded->Min()->GetValue(), c.Min) << c.What;
        // The clamps of "cur" must follow the bounds just loaded, so later changes are limited by
        // the saved range and not by the range in force before.
        EXPECT_FLOAT_EQ(loaded->Cur()->LowClamp(), c.Min) << c.What;
        EXPECT_FLOAT_EQ(loaded->Cur()->HighClamp(), c.Max) << c.What;
        // Both nodes are dropped, so the next round starts from new parameters without leftover
        // bounds.
        source->Delete();
        loaded->Delete();
    }
}

TEST_F(LuaMirror, SubtreeIsWrittenDepthFirstAndSkipsHoles)
{
    TBaseGameObject* box = Make<TBaseGameObjectList>("box");
    // A list inside a list with one integer. Its "v" must be written before the sibling "s", which
    // shows that the walk goes down first and then sideways.
    IntNode(NewGameNode<TBaseGameObjectList>("inner", box), 1);
    TBaseGameObject* gone = NewGameNode<TGameObjectIntParam>("gone", box);
    NewGameNode<TGameObjectStringParam>("s", box);
    // Moving the node away leaves an empty slot between "inner" and "s". The walk must step over
    // it without a chunk for "gone" and without stopping early.
    gone->SetParent(Obj);  // leaves a hole in box
    box->UpdateToScript("t");
    EXPECT_EQ(Chunks, (std::vector<std::string>{"t={}", "t.engineType=\"TBaseGameObjectList\"", "t[\"inner\"]={}",
                                                "t[\"inner\"].engineType=\"TBaseGameObjectList\"",
                                                "t[\"inner\"][\"v\"]=\"1\"", "t[\"s\"]=\"\""}));
}

// The child is read at P["name"], where UpdateToScript wrote it.
TEST_F(LuaMirror, NamesThatAreNoLuaIdentifiersReadBack)
{
    TBaseGameObject* box = Make<TBaseGameObjectList>("box");
    // Each name breaks dot notation in its own way: an operator, a space, a dot, a leading digit,
    // a reserved word and a quote. They work only as quoted keys, and the last one only if the
    // quote is escaped.
    const std::vector<std::string> names = {"c_-5", "a b", "x.y", "1st", "end", "q\"uote"};
    // The values are 10 to 15, all different, so a child that read a neighbour's field would be
    // noticed.
    for (size_t i = 0; i < names.size(); ++i)
        NewGameNode<TGameObjectIntParam>(names[i], box)->SetValue(static_cast<int32_t>(i + 10));
    box->UpdateToScript("t");
    // Resets the children to 0, which is none of the saved values, so a child that fails to read
    // back is seen.
    for (const std::string& n : names) box->Find(n)->stringUpdate("0");
    box->UpdateToEngine("t");
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(box->Find(names[i])->stringValue(), std::to_string(i + 10));
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(LuaMirror, MissingFieldsReadAsTheEmptyText)
{
    TBaseGameObject* box = Make<TBaseGameObjectList>("box");
    StringNode(box, "keep");
    TBaseGameObject* ship = Make<TBaseGameObjectList>("ship1");
    auto* link = NewGameNode<TGameObjectLink>("target", box);
    link->SetValue(ship);
    // The table exists but is empty, so t["v"] and t["target"] are nil rather than failing
    // lookups.
    M.RunCommand("t = {}");
    box->UpdateToEngine("t");
    EXPECT_EQ(box->Find("v")->stringValue(), "");
    EXPECT_EQ(link->GetValue(), nullptr);
    // A missing number is a fatal conversion error naming the node.
    auto* hp = Make<TGameObjectIntParam>("hp");
    // The nil field reads as an empty text. A string can hold that and a link takes it as no
    // target, but an integer cannot be converted from it, so the read stops with an exception.
    EXPECT_THROW(hp->UpdateToEngine("t.hp"), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TGameObjectIntParam.stringUpdate error ->hp->obj->_G"));
}

// --- Failed assignments are logged, not silent ---------------------------------------

TEST_F(LuaMirror, FailedTableAssignmentIsLoggedOnceWithItsPath)
{
    TBaseGameObject* box = Make<TBaseGameObjectList>("box");
    IntNode(box, 3);
    // The global nosuch is nil, so the very first assignment fails. The child "v" must then not be
    // tried, which leaves one chunk and one report instead of one for each node below.
    box->UpdateToScript("nosuch.t");
    EXPECT_EQ(Chunks, std::vector<std::string>{"nosuch.t={}"}) << "nothing below a table that was not made";
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(yorv_test::Reports()[0].Message,
              "TBaseGameObjectList.UpdateToScript error: ->box->obj->_G: the Lua assignment to nosuch.t failed");
    EXPECT_EQ(yorv_test::Reports()[0].Flags, "") << "a log line: the run goes on";
}

TEST_F(LuaMirror, FailedValueAssignmentsAreLoggedWithTheirPaths)
{
    struct TCase {
        std::function<TBaseGameObject*(TBaseGameObject*)> Make;
        const char* Path;
        const char* Message;
    };
    // Three ways for an assignment to fail: indexing a nil global, a path that does not even
    // compile, and a field assignment on a string value. Each must name the node's class, its
    // place in the tree and the Lua path.
    const TCase cases[] = {
        {[](TBaseGameObject* p) { return IntNode(p, 1); }, "nosuch[\"v\"]",
         "TGameObjectIntParam.UpdateToScript error: ->v->obj->_G: the Lua assignment to nosuch[\"v\"] failed"},
        {[](TBaseGameObject* p) { return FloatNode(p, 1); }, "1bad",
         "TGameObjectSubParam.UpdateToScript error: ->v->obj->_G: the Lua assignment to 1bad failed"},
        {[](TBaseGameObject* p) { return StringNode(p, "s"); }, "str.x",
         "TGameObjectStringParam.UpdateToScript error: ->v->obj->_G: the Lua assignment to str.x failed"},
    };
    // Strings can be read through their metatable in Lua but have no handler for new fields, so
    // assigning to str.x raises an error.
    M.RunCommand("str = 'a string cannot be indexed'");
    for (const TCase& c : cases) {
        // Cleared in each round so that the size check counts only this case's report.
        yorv_test::Reports().clear();
        TBaseGameObject* node = c.Make(Obj);
        node->UpdateToScript(c.Path);
        ASSERT_EQ(yorv_test::Reports().size(), 1u) << c.Path;
        EXPECT_EQ(yorv_test::Reports()[0].Message, c.Message);
        node->Delete();
    }
}

TEST_F(LuaMirror, ScriptsOwnDebugHookSurvivesTheMirror)
{
    // Sets a line hook from the script. The mirror uses a hook of its own while a chunk runs, so
    // it has to put this one back afterwards.
    M.RunCommand("lines = 0 function counter() lines = lines + 1 end debug.sethook(counter, 'l')");
    TBaseGameObject* box = Make<TBaseGameObjectList>("box");
    IntNode(box, 3);
    box->UpdateToScript("t");
    // A failing chunk leaves by the error path, and the script's hook must be restored there too.
    box->UpdateToScript("nosuch.t");
    EXPECT_EQ(Lua("tostring(debug.gethook() == counter)"), "true");
    M.RunCommand("debug.sethook()");
}

// The mirror's own hook passes the host's count hook on: a chunk that never
// returns still hears a quit request, nested or not.
TEST_F(LuaMirror, AnEndlessChunkStillHearsAQuitRequest)
{
    // A non-empty text is the request to quit. From here on, long-running chunks are to be
    // stopped.
    M.SetQuitCheck([] { return std::string("test quit"); });
    TBaseGameObject* box = Make<TBaseGameObjectList>("box");
    EXPECT_FALSE(RunMirrorChunk(*box, "LoadFromFile", "while true do end", "the endless chunk"));
    // Runs a second mirror chunk from inside a running one. Its result is ignored and the function
    // returns normally, so a stopped inner chunk does not by itself end the outer one.
    RegisterLuaFunction(M.State(), "engine_Mirror", [](lua_State*) -> int {
        RunMirrorChunk(*GetRootList("obj"), "LoadFromFile", "while true do end", "the inner chunk");
        return 0;
    });
    // After engine_Mirror the outer chunk has an endless loop of its own. It ends only if the hook
    // still works once the nested run has finished with it.
    EXPECT_FALSE(RunMirrorChunk(*box, "LoadFromFile", "engine_Mirror(); while true do end", "the outer chunk"));
    M.SetQuitCheck(nullptr);
    // With the quit check removed, an ordinary chunk succeeds again, so the interrupted runs left
    // nothing behind that blocks later ones.
    EXPECT_TRUE(RunMirrorChunk(*box, "LoadFromFile", "ran = 1", "a plain chunk"));
    EXPECT_EQ(Lua("ran"), "1");
    yorv_test::Reports().clear();
}

// --- Saving and loading through the demo's saveData / loadData -------------------------

class SaveLoad : public LuaMirror {
protected:
    void SetUp() override
    {
        LuaMirror::SetUp();
        // A null result means the script ran without an error. saveData and loadData must then
        // exist as globals, because the mirror calls them by name.
        ASSERT_EQ(M.DoFile(SaveScript), nullptr);
        ASSERT_EQ(Lua("type(saveData) .. type(loadData)"), "functionfunction");
        Dir = yorv_test::MakeTempDir();
        // The ship lies beside Box and not below it, so the saved link refers to a node outside
        // the file and is found again only by name.
        Ship = Make<TBaseGameObjectList>("ship1");
        Box = Make<TBaseGameObjectList>("box");
        Hp = NewGameNode<TGameObjectIntParam>("hp", Box);
        Speed = NewGameNode<TGameObjectSubParam>("speed", Box);
        Note = NewGameNode<TGameObjectStringParam>("note", Box);
        Target = NewGameNode<TGameObjectLink>("target", Box);
        Free = NewGameNode<TGameObjectFreeLink>("free", Box);
        TBaseGameObject* events = NewGameNode<TGameEventList>("events", Box);
        OnTick = NewGameNode<TonTick>("onTick", events);
        OnTick->SetHandler([](TEngineObject*, TEngineObject*) {});
        // Neither "a b" nor "c_-5" is a Lua identifier, so each save and load of Box also takes a
        // nested path through quoted keys.
        Inner = NewGameNode<TBaseGameObjectList>("a b", Box);
        Odd = NewGameNode<TGameObjectIntParam>("c_-5", Inner);
        Shield = NewGameNode<TGameObjectParam>("shield", Box);
        Fill();
    }
    void Fill()
    {
        Hp->SetValue(7);
        Speed->SetValue(0.5f);
        // One text with closing and opening brackets, a line break, a quote and a backslash, so it
        // has to survive quoting both in the chunk and in the saved file.
        Note->SetValue("a]]b\n[[c\"\\");
        Target->SetValue(Ship);
        Free->SetValue(Ship);
        OnTick->SetCode("hit = (hit or 0) + 1");
        OnTick->Activate();
        Odd->SetValue(-5);
        // The minimum is lowered first, because -3 lies below the default minimum of 0.
        Shield->Min()->SetValue(-5);
        Shield->Cur()->SetValue(-3);
    }
    // Gives each field that Fill sets a different value, so ExpectFilled passes after a load only
    // if the load really wrote the fields back.
    void Scramble()
    {
        Hp->SetValue(1);
        Speed->SetValue(9);
        Note->SetValue("");
        Target->SetValue(nullptr);
        Free->SetValue(nullptr);
        OnTick->SetCode("");
        OnTick->Deactivate();
        Odd->SetValue(0);
        Shield->Min()->SetValue(0);
        Shield->Cur()->SetValue(0);
    }
    // Leaves out the free link and the event's activity. A load does not restore them, so the
    // tests that care check them separately.
    void ExpectFilled()
    {
        EXPECT_EQ(Hp->GetValue(), 7);
        EXPECT_FLOAT_EQ(Speed->GetValue(), 0.5f);
        EXPECT_EQ(Note->GetValue(), "a]]b\n[[c\"\\");
        EXPECT_EQ(Target->GetValue(), Ship);
        EXPECT_EQ(OnTick->Code(), "hit = (hit or 0) + 1");
        EXPECT_EQ(Odd->GetValue(), -5);
        EXPECT_FLOAT_EQ(Shield->Min()->GetValue(), -5.0f);
        EXPECT_FLOAT_EQ(Shield->Cur()->GetValue(), -3.0f);
    }

    std::string Dir;
    TBaseGameObject* Ship = nullptr;
    TBaseGameObject* Box = nullptr;
    TGameObjectIntParam* Hp = nullptr;
    TGameObjectSubParam* Speed = nullptr;
    TGameObjectStringParam* Note = nullptr;
    TGameObjectLink* Target = nullptr;
    TGameObjectFreeLink* Free = nullptr;
    TonTick* OnTick = nullptr;
    TBaseGameObject* Inner = nullptr;
    TGameObjectIntParam* Odd = nullptr;
    TGameObjectParam* Shield = nullptr;
};

// Every node below node in list order, with its class: what a load made.
std::string ListOrder(const TBaseGameObject* node, const std::string& prefix = "")
{
    std::string out;
    // Children may return null for a node without a child list. Such a node adds nothing below
    // itself.
    if (const TGameChildList* list = node->Children())
        for (const TBaseGameObject* c : *list) {
            // Slots left by nodes that moved away are null and are skipped, as in the mirror's own
            // walk.
            if (!c) continue;
            // Gives one line per node with its path below the start, such as "a b
            // TBaseGameObjectList" followed by "a b.c_-5 TGameObjectIntParam". Values are not
            // included.
            out += prefix + c->Name() + " " + c->ClassName() + "\n";
            out += ListOrder(c, prefix + c->Name() + ".");
        }
    return out;
}

// A Lua hook is a plain C function that cannot capture anything, so the count is kept outside it.
// The test resets it before each load.
int IsVarCallsSeen = 0;
// Compares the function being called with the current global engine_IsVar by identity. lua_getinfo
// with "f" pushes the called function, lua_getglobal pushes the other, and both are popped again
// so the hook leaves the stack as it found it.
void CountIsVarCalls(lua_State* L, lua_Debug* ar)
{
    if (ar->event != LUA_HOOKCALL || !lua_getinfo(L, "f", ar)) return;
    lua_getglobal(L, "engine_IsVar");
    // lua_rawequal gives 1 for the same function and 0 otherwise, so its result can be added
    // directly.
    IsVarCallsSeen += lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
}

// The host's walk asks the host's engine_IsVar without a Lua call; the
// nodes it makes are those the calls make (a wrapper of the function, which
// sees every call, and the script's own walk), and a call hook sees them.
TEST_F(SaveLoad, TheHostsWalkAnswersAsTheCallsOfEngineIsVar)
{
    // Adds x0, x1 and x2, each with a number and a nested list. They are in the file but are
    // deleted before each load, so the load has to make them again.
    for (int i = 0; i < 3; ++i) {
        TBaseGameObject* x = Make<TBaseGameObjectList>("x" + std::to_string(i), Box);
        NewGameNode<TGameObjectIntParam>("n", x)->SetValue(i);
        NewGameNode<TGameObjectStringParam>("s", NewGameNode<TBaseGameObjectList>("deep", x))->SetValue("v");
    }
    NewGameNode<TGameObjectIntParam>("extra", Inner)->SetValue(4);
    const std::string file = Dir + "/box.lua", again = Dir + "/again.lua";
    Box->SaveToFile(file);
    const std::string saved = ReadText(file);
    // Takes the tree back to the state without the added nodes. EndTick frees them for good, so
    // each mode starts with the same nodes missing.
    auto strip = [&] {
        for (int i = 0; i < 3; ++i) Box->Find("x" + std::to_string(i))->Delete();
        Inner->Find("extra")->Delete();
        EndTick();
    };
    // Keeps the real function and the script's walk under other names. The wrapper needs the
    // first, and the end of each round restores both.
    M.RunCommand("hostIsVar = engine_IsVar keptWalk = savedTableAddMissing "
                 "function loggedIsVar(p) log[#log + 1] = p return hostIsVar(p) end");
    std::string logs[2], orders[4], texts[4];
    // Mode 0 is the plain host walk, mode 1 the same load with the logging wrapper as
    // engine_IsVar, mode 2 the script's own walk, chosen by removing savedTableAddMissing, and
    // mode 3 a load started by a script under a call hook.
    for (int mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        strip();
        M.RunCommand("log = {}");
        if (mode == 1 || mode == 2) M.RunCommand("engine_IsVar = loggedIsVar");
        if (mode == 2) M.RunCommand("savedTableAddMissing = nil");
        IsVarCallsSeen = 0;
        if (mode == 3) {
            // A script's own call hook sees the calls a load from a script makes.
            lua_sethook(M.State(), CountIsVarCalls, LUA_MASKCALL, 0);
            M.RunCommand("loadData('obj.box', " + LuaQuote(file) + ")");
            lua_sethook(M.State(), nullptr, 0, 0);
            // The log is joined with line breaks and ends in one, so its number of line breaks is
            // the number of logged calls. The hook must have seen just as many.
            EXPECT_EQ(IsVarCallsSeen, static_cast<int>(std::count(logs[0].begin(), logs[0].end(), '\n')));
        } else {
            Box->LoadFromFile(file);
        }
        // Only modes 1 and 2 use the wrapper, so their logs land at indexes 0 and 1.
        if (mode == 1 || mode == 2) logs[mode - 1] = Lua("table.concat(log, '\\n') .. '\\n'");
        M.RunCommand("engine_IsVar = hostIsVar savedTableAddMissing = keptWalk");
        orders[mode] = ListOrder(Box);
        // Saved once more because ListOrder holds only names and classes. The text shows whether
        // the values match as well.
        Box->SaveToFile(again);
        texts[mode] = ReadText(again);
    }
    // The nodes, their order and values as the script's own walk leaves them.
    for (int mode : {0, 1, 3}) {
        // Mode 2 is the reference, as it leaves the work to the script's own walk.
        EXPECT_EQ(orders[mode], orders[2]) << mode;
        EXPECT_EQ(texts[mode], texts[2]) << mode;
    }
    EXPECT_NE(texts[2].find("[\"x2\"]"), std::string::npos);
    // A tree with rebuilt nodes does not save to the first file's text, so the modes are compared
    // with one another and not with that file.
    EXPECT_NE(saved, texts[2]);
    // Both walks must ask for the same paths in the same order, not just end with the same nodes.
    EXPECT_EQ(logs[0], logs[1]);
    // The line break pins the whole path, so a longer one such as obj.box.x2.deep.s does not
    // satisfy the search.
    EXPECT_NE(logs[0].find("obj.box.x2.deep\n"), std::string::npos);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(SaveLoad, SaveWritesExecTableAndCallsSaveDataWithPathAndFile)
{
    const std::string file = Dir + "/box.lua";
    Box->SaveToFile(file);
    ASSERT_GE(Chunks.size(), 3u);
    // The old table is dropped before a new one is made, so nothing from an earlier save can end
    // up in the file. The subtree is written next, and the saveData call comes last, when the
    // table is complete.
    EXPECT_EQ(Chunks[0], "exec_table=nil");
    EXPECT_EQ(Chunks[1], "exec_table={}");
    EXPECT_EQ(Chunks.back(), "saveData(\"obj.box\"," + LuaQuote(file) + ")");
    EXPECT_TRUE(yorv_test::Reports().empty());
    // rfind with start position 0 can only match at the beginning, so this checks how the file
    // starts. The class name comes before the other fields.
    EXPECT_EQ(ReadText(file).rfind("return {\n  [\"engineType\"] = \"TBaseGameObjectList\",\n", 0), 0u);
    EXPECT_FALSE(stdfs::exists(file + ".tmp"));
    Chunks.clear();
    Box->LoadFromFile(file);
    // A load is traced as a single chunk. The values then flow from Lua back into the nodes, which
    // writes no assignments.
    EXPECT_EQ(Chunks, std::vector<std::string>{"loadData(\"obj.box\"," + LuaQuote(file) + ")"});
}

TEST_F(SaveLoad, LoadBringsBackEverySavedValueButNotActivityOrFreeLinks)
{
    const std::string file = Dir + "/box.lua";
    Box->SaveToFile(file);
    Scramble();
    // Scramble switched the event off. It is switched on again so that a load which touched
    // activity would show up, and the second load below checks the opposite state.
    OnTick->Activate();
    Box->LoadFromFile(file);
    ExpectFilled();
    EXPECT_TRUE(OnTick->IsActive()) << "activity is the engine's, not the file's";
    EXPECT_EQ(Free->GetValue(), nullptr) << "free links are not saved";
    EXPECT_TRUE(yorv_test::Reports().empty());
    // Once more with the event inactive at load time.
    OnTick->Deactivate();
    Box->LoadFromFile(file);
    EXPECT_FALSE(OnTick->IsActive());
}

TEST_F(SaveLoad, SameSubtreeSavesTheSameText)
{
    Box->SaveToFile(Dir + "/a.lua");
    Box->SaveToFile(Dir + "/b.lua");
    // The order in which Lua's pairs visits keys is not defined, so equal texts require a save
    // order that does not depend on it.
    EXPECT_EQ(ReadText(Dir + "/a.lua"), ReadText(Dir + "/b.lua"));
}

TEST_F(SaveLoad, SaveReplacesTheOldFileWhole)
{
    const std::string file = Dir + "/box.lua";
    WriteText(file, "old");
    Box->SaveToFile(file);
    EXPECT_NE(ReadText(file), "old");
    EXPECT_FALSE(stdfs::exists(file + ".tmp"));
}

TEST_F(SaveLoad, FailedWriteKeepsTheOldFileAndIsLogged)
{
    const std::string file = Dir + "/box.lua";
    WriteText(file, "return {}");
    // A directory under the temporary name makes opening that file fail, so the save stops before
    // the old file is replaced.
    stdfs::create_directory(file + ".tmp");  // the temporary file cannot be made
    Box->SaveToFile(file);
    EXPECT_EQ(ReadText(file), "return {}");
    // The expected text ends before the file name, so the check does not depend on the temporary
    // directory.
    EXPECT_TRUE(yorv_test::Reported("SaveToFile error: ->box->obj->_G: the Lua call saveData(\"obj.box\","));
}

TEST_F(SaveLoad, FileNameIsPassedAsDataWhateverItHolds)
{
    const std::string file = Dir + "/we\"ird name]]..lua";
    Box->SaveToFile(file);
    EXPECT_TRUE(stdfs::exists(file));
    Scramble();
    Box->LoadFromFile(file);
    ExpectFilled();
}

TEST_F(SaveLoad, BackslashesSeparateFolders)
{
    stdfs::create_directory(Dir + "/sub");
    // Only the part after Dir uses backslashes. The file must appear in the real folder "sub", not
    // as one file with backslashes in its name.
    const std::string file = Dir + "\\sub\\box.lua";
    Box->SaveToFile(file);
    EXPECT_TRUE(stdfs::exists(Dir + "/sub/box.lua"));
    EXPECT_FALSE(stdfs::exists(Dir + "/sub/box.lua.tmp"));
    Scramble();
    Box->LoadFromFile(file);
    ExpectFilled();
}

TEST_F(SaveLoad, MissingFileLoadsNothingWithoutAReport)
{
    Scramble();
    Box->LoadFromFile(Dir + "/never-saved.lua");
    // The 1 is Scramble's value. A file that does not exist is an ordinary case and leaves the
    // tree alone, unlike the unreadable files in the next test, which are logged.
    EXPECT_EQ(Hp->GetValue(), 1);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(SaveLoad, BadFilesChangeNothingAndAreLogged)
{
    const std::string victim = Dir + "/victim.txt";
    WriteText(victim, "keep me");
    // The third text would delete the victim file if it could reach the os library, so the file's
    // survival shows that the call never ran. The last one is given with its length of 6, since
    // building it from the literal alone would drop the final zero byte.
    const std::string cases[] = {
        "return {",                                               // broken
        "return 5",                                               // no table
        "return { [\"hp\"] = os.remove(" + LuaQuote(victim) + ") }",  // calls out
        std::string("\x1bLua\x51\x00", 6),                        // precompiled
    };
    for (const std::string& text : cases) {
        yorv_test::Reports().clear();
        const std::string file = Dir + "/bad.lua";
        WriteText(file, text);
        Scramble();
        Box->LoadFromFile(file);
        // Scramble sets 1 in each round, so any value taken from a bad file would be seen here.
        EXPECT_EQ(Hp->GetValue(), 1) << text;
        EXPECT_TRUE(yorv_test::Reported("LoadFromFile error: ->box->obj->_G: the Lua call loadData(")) << text;
    }
    EXPECT_EQ(ReadText(victim), "keep me");
}

TEST_F(SaveLoad, FileRunsInAnEmptyEnvironment)
{
    const std::string file = Dir + "/box.lua";
    Box->SaveToFile(file);
    // Puts a global assignment before the returned table. The file still loads, but the variable
    // must stay in the file's own environment and not appear among the script's globals.
    WriteText(file, "marker = 1\n" + ReadText(file));
    Box->LoadFromFile(file);
    EXPECT_EQ(Lua("tostring(marker)"), "nil");
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(SaveLoad, FileLackingANumberIsFatalAsAMissingField)
{
    const std::string file = Dir + "/box.lua";
    // The table is valid and has a "note" but no "hp", so the load gets as far as the nodes and
    // fails on the first number it cannot convert.
    WriteText(file, "return { note = 'only a text' }");
    EXPECT_THROW(Box->LoadFromFile(file), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TGameObjectIntParam.stringUpdate error ->hp->box->obj->_G"));
}

TEST_F(SaveLoad, WithoutSaveDataTheFailureIsLogged)
{
    M.RunCommand("saveData = nil");
    Box->SaveToFile(Dir + "/box.lua");
    EXPECT_TRUE(yorv_test::Reported("the Lua call saveData(\"obj.box\","));
    // The file is written by the script's saveData alone, so without that function nothing appears
    // on disk.
    EXPECT_FALSE(stdfs::exists(Dir + "/box.lua"));
}

// --- Stale handles ----------------------------------------------------------------------

// Each call is given the handle of a node that has been freed: under
// AddressSanitizer any use of the node itself would fail the test.
TEST_F(LuaMirror, FreedNodesHandleIsRefusedEverywhere)
{
    TBaseGameObject* events = NewGameNode<TGameEventList>("events", Make<TBaseGameObjectList>("owner"));
    auto* ev = NewGameNode<TGameEvent>("onHit", events);
    ev->SetHandler([](TEngineObject*, TEngineObject*) {});
    auto* free = Make<TGameObjectFreeLink>("free");
    TBaseGameObject* victim = Make<TBaseGameObjectList>("victim");
    // Scripts see handles as signed 32-bit numbers. One with the top bit set prints as negative,
    // and the cast back to uint32_t below recovers it: "-1" becomes 4294967295.
    const std::string h = std::to_string(static_cast<int32_t>(victim->Handle()));
    victim->Delete();
    // Delete only moves the node to the waiting list. The end of the tick frees it, and from then
    // on its handle must find nothing.
    EndTick();
    ASSERT_EQ(FindObjectByHandle(static_cast<uint32_t>(std::stoll(h))), nullptr);
    struct TCase {
        std::string Call;
        std::string Message;
    };
    // The handle is tried as a number and as text, as the node asked about, as an argument of an
    // event and as the new target of a free link. Each use has its own message.
    const TCase cases[] = {
        {"engine_GetPath(" + h + ")", "engine_GetPath error: no live node of the object tree has the handle " + h},
        {"engine_GetPath('" + h + "')", "engine_GetPath error: no live node of the object tree has the handle " + h},
        {"engine_GetId(" + h + ")", "engine_GetId error: no live node of the object tree has the handle " + h},
        {"engine_Execute('obj.owner.events.onHit', '" + h + "')", "TGameEvent.Execute error ->onHit->events->owner"},
        {"engine_SetVar('obj.free', '" + h + "')", "TGameObjectFreeLink.stringUpdate error->free->obj->_G"},
    };
    for (const TCase& c : cases) {
        yorv_test::Reports().clear();
        EXPECT_THROW(M.RunCommand(c.Call), EShutdownRequested) << c.Call;
        EXPECT_TRUE(yorv_test::Reported(c.Message)) << c.Call;
    }
    EXPECT_EQ(free->GetValue(), nullptr);
    // The refused argument must stop the call before the event runs, so the event does not count
    // as fired.
    EXPECT_FALSE(ev->Fired());
}

TEST_F(LuaMirror, HandlesThatNameNoNodeAreRefused)
{
    // A live engine object with a valid handle that is no node of the tree. Finding an object for
    // a handle is therefore not enough, it has to be a game node too.
    TEngineObject* other = new TEngineObject();
    const std::string foreign = std::to_string(static_cast<int32_t>(other->Handle()));
    // Zero, a negative number, the largest signed 32-bit value and the foreign object's handle are
    // refused with the same message.
    const std::string cases[] = {"0", "-1", "2147483647", foreign};
    for (const std::string& h : cases) {
        yorv_test::Reports().clear();
        EXPECT_THROW(M.RunCommand("engine_GetId('" + h + "')"), EShutdownRequested) << h;
        EXPECT_TRUE(yorv_test::Reported("engine_GetId error: no live node of the object tree has the handle " + h));
    }
    yorv_test::Reports().clear();
    // Text that is no number at all fails earlier, in the conversion, and so gets a different
    // message that quotes the text.
    EXPECT_THROW(M.RunCommand("engine_GetPath('ship')"), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("Exception ads2i: _str=ship: engine_GetPath error:"));
    // The object has no parent in the tree, so TearDown would not free it and it is released by
    // hand.
    other->Free();
}

}  // namespace
