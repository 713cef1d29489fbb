// The Lua mesh adapter over a counting mesh table: look-ups once per model,
// the record's file name and folder, the scripts' sub-object lists (names
// quoted, whatever bytes they hold) and the show-spheres setting.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "render/RE_MeshTable.h"
#include "scene/RE_LuaAdapter.h"
#include "support/TestSupport.h"

namespace {

// A node of the fake mesh table: a name, a text and its children. Kids holds plain pointers; the
// nodes belong to the table that made them.
class TNode : public TEngineObject {
public:
    std::string Name, Text;
    std::vector<TNode*> Kids;
};

// Records of "name"/"path" children; counts its look-ups.
class TCountingTable : public IGameMeshTable {
public:
    ~TCountingTable()
    {
        // Frees from the flat Owned list and not by walking Kids, so each node is freed once.
        for (TNode* n : Owned) n->Free();
    }
    // A record is a node with two children, "name" for the file and "path" for the folder. Adding
    // a model again replaces its map entry; the old node stays in Owned until the table goes.
    void Add(const std::string& model, const std::string& file, const std::string& path)
    {
        TNode* r = New(model, "");
        r->Kids = {New("name", file), New("path", path)};
        Records[model] = r;
    }
    TEngineObject* GetMesh(const std::string& model) override
    {
        // Counted before the search, so a failed look-up counts as well.
        ++Lookups;
        auto it = Records.find(model);
        if (it == Records.end()) {
            ReportError("no record " + model, "mhl");
            return nullptr;
        }
        return it->second;
    }
    TEngineObject* GetChild(TEngineObject* node, const std::string& name) override
    {
        for (TNode* k : static_cast<TNode*>(node)->Kids)
            if (k->Name == name) return k;
        return nullptr;
    }
    std::vector<TEngineObject*> GetChildren(TEngineObject* node) override
    {
        auto& kids = static_cast<TNode*>(node)->Kids;
        return {kids.begin(), kids.end()};
    }
    std::string GetNodeName(TEngineObject* node) override { return static_cast<TNode*>(node)->Name; }
    std::string GetNodeClass(TEngineObject*) override { return "TNode"; }
    std::string GetText(TEngineObject* node) override { return static_cast<TNode*>(node)->Text; }
    float GetFloat(TEngineObject*) override { return 0; }
    void SetText(TEngineObject* node, const std::string& text) override { static_cast<TNode*>(node)->Text = text; }
    TEngineObject* GetBSContainer(TEngineObject*) override { return nullptr; }
    void SetBSContainer(TEngineObject*, TEngineObject*) override {}
    // Reading an unknown key adds it with an empty text, so a setting that was not given reads as
    // "".
    std::string GetSetting(const std::string& key) override { return Settings[key]; }

    int Lookups = 0;
    std::map<std::string, TNode*> Records;
    std::map<std::string, std::string> Settings;

private:
    TNode* New(const std::string& name, const std::string& text)
    {
        auto* n = new TNode();
        n->Name = name;
        n->Text = text;
        Owned.push_back(n);
        return n;
    }
    std::vector<TNode*> Owned;
};

// Points the globals LuaMachine and GameMeshTable at its own members, so the adapter under test
// runs against the counting table and a fresh Lua state.
class LuaAdapter_ : public ::testing::Test {
protected:
    void SetUp() override
    {
        M.Init();
        M.SetErrorEcho(false);
        LuaMachine = &M;
        GameMeshTable = &Table;
        Table.Add("fighter", "fighter_hull", "models/ships");
        Table.Add("station", "station_core", "models/stations");
        // The adapter measures a sub-object list by calling the script function length and finds
        // it in the global table mesh; both have to exist before any list is read.
        M.RunCommand("function length(t) return table.getn(t) end mesh = {}");
    }
    void TearDown() override
    {
        // The globals are cleared while the members still live, so nothing is left pointing at a
        // destroyed table or machine.
        GameMeshTable = nullptr;
        LuaMachine = nullptr;
    }
    // A fresh adapter per test: the global one belongs to the program.
    LuaAdapterClass A;
    TCountingTable Table;
    TLuaMachine M;
};

TEST_F(LuaAdapter_, SameModelTwiceIsLookedUpOnce)
{
    A.SelectMesh("fighter");
    A.SelectMesh("fighter");
    EXPECT_EQ(Table.Lookups, 1);
    std::string name, path;
    A.GetMeshPath("fighter", path);
    A.GetMeshName("ignored", name);
    EXPECT_EQ(path, "models/ships");
    EXPECT_EQ(name, "fighter_hull");
    A.SelectMesh("station");
    A.SelectMesh("fighter");
    // One model is remembered at a time: fighter counts 1, station 2, and going back to fighter 3.
    // The getters in between add nothing; they answer for the selected model and ignore the name
    // passed in, as "ignored" shows.
    EXPECT_EQ(Table.Lookups, 3);
    A.GetMeshName("fighter", name);
    EXPECT_EQ(name, "fighter_hull");
}

TEST_F(LuaAdapter_, UnknownModelIsTheTablesFatalError)
{
    EXPECT_THROW(A.SelectMesh("nobody"), EShutdownRequested);
    EXPECT_EQ(yorv_test::Reports().back().Message, "no record nobody");
}

TEST_F(LuaAdapter_, NameOrPathBeforeAnySelectIsAClearFatalReport)
{
    std::string text = "x";
    EXPECT_THROW(A.GetMeshName("fighter", text), EShutdownRequested);
    EXPECT_EQ(yorv_test::Reports().back().Message, "LuaAdapterClass.GetMeshName: no mesh selected");
    EXPECT_THROW(A.GetMeshPath("fighter", text), EShutdownRequested);
    EXPECT_EQ(yorv_test::Reports().back().Message, "LuaAdapterClass.GetMeshPath: no mesh selected");
    // The text went in as "x": a failed getter must not leave the old value behind.
    EXPECT_EQ(text, "");
}

TEST_F(LuaAdapter_, NoListGivesFalseAtOnce)
{
    M.RunCommand("mesh.fighter = {}");
    A.SelectMesh("fighter");
    int32_t i = 0;
    A.BeginSubObjects(i);
    // Lua lists start at 1, and so does the index. A call that finds nothing leaves it where it
    // was.
    EXPECT_EQ(i, 1);
    std::string name;
    EXPECT_FALSE(A.NextSubObject(i, name));
    EXPECT_EQ(i, 1);
    // No script entry at all: the same.
    A.SelectMesh("station");
    EXPECT_FALSE(A.NextSubObject(i, name));
}

TEST_F(LuaAdapter_, ListedNamesInOrderThenFalse)
{
    M.RunCommand("mesh.fighter = {adsubobjects = {'wing_l', 'wing_r', 'tail'}}");
    A.SelectMesh("fighter");
    int32_t i = 0;
    A.BeginSubObjects(i);
    std::vector<std::string> got;
    std::string name;
    while (A.NextSubObject(i, name)) got.push_back(name);
    EXPECT_EQ(got, (std::vector<std::string>{"wing_l", "wing_r", "tail"}));
    // The index has moved past the third name, so it stands at 4 when the list ends.
    EXPECT_EQ(i, 4);
}

TEST_F(LuaAdapter_, ModelNamesReachLuaAsLiteralsAndRunNothing)
{
    // The names hold quotes, closing brackets, comment marks, a backslash and a newline. Pasted
    // raw into a quoted or bracketed string, they would end it early and run the rest as script.
    const std::vector<std::string> names = {"a\"b]]c", "x\"] hacked=1 --", "x]] hacked=1 --[[", "back\\slash\n"};
    for (const std::string& model : names) {
        // The key reaches the script as an argument and not as source text, so the test does no
        // quoting of its own and checks the adapter's alone.
        Table.Add(model, "f", "p");
        // The script table holds the same bytes as its key.
        M.DoStringWithArgs("local k = ... mesh[k] = {adsubobjects = {'only'}}", {model});
        A.SelectMesh(model);
        int32_t i = 0;
        A.BeginSubObjects(i);
        std::string name;
        EXPECT_TRUE(A.NextSubObject(i, name)) << model;
        EXPECT_EQ(name, "only") << model;
        EXPECT_FALSE(A.NextSubObject(i, name)) << model;
    }
    // If any of the names had run as code, hacked would be 1.
    EXPECT_EQ(LuaEvalStr("tostring(hacked)"), "nil");
}

TEST_F(LuaAdapter_, ALengthThatIsNoNumberIsReported)
{
    // Replaces the fixture's length with one that returns a word, so the adapter gets an answer it
    // cannot use as a count. The report quotes the whole expression it evaluated.
    M.RunCommand("mesh.fighter = {adsubobjects = {}} function length(t) return 'many' end");
    A.SelectMesh("fighter");
    int32_t i = 1;
    std::string name;
    EXPECT_THROW(A.NextSubObject(i, name), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("length(mesh[\"fighter\"].adsubobjects)"));
}

// The setting is compared as text, so "true" and even "1 " with a trailing space mean off.
TEST_F(LuaAdapter_, ShowBSpheresOnlyForExactlyOne)
{
    struct Case {
        const char* Value;
        bool Shown;
    };
    for (const Case& c : {Case{"1", true}, Case{"0", false}, Case{"true", false}, Case{"", false}, Case{"1 ", false}}) {
        Table.Settings["showBSpheres"] = c.Value;
        EXPECT_EQ(A.IsShowBSpheres(), c.Shown) << '"' << c.Value << '"';
    }
    // Without a mesh table the answer is false and not a failure.
    GameMeshTable = nullptr;
    EXPECT_FALSE(A.IsShowBSpheres());
}

}  // namespace
