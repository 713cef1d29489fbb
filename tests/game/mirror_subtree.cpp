// Items mirrored in one go against the mirror one assignment at a time: the
// same tables, keys in the same order of Lua's own walk, children of a
// class with a mirror of its own through it, a value the direct way
// refuses left to Lua; and the remembered path look-up of engine_IsVar
// following renames, deletions and new nodes.
#include <cmath>
#include <limits>
#include <vector>

#include "SavesKit.h"

namespace {

// A text whose mirror is its own: the one-go mirror must not take it for a
// plain text.
class TShoutingText : public TGameObjectStringParam {
public:
    void UpdateToScript(const std::string& luaPath) override
    {
        MirrorAssignText(*this, luaPath, GetValue() + "!");
        ++Calls;
    }
    static inline int Calls = 0;
};

class MirrorSubtreeTest : public savetest::SavesKit {
protected:
    void SetUp() override
    {
        SavesKit::SetUp();
        // Every table as Lua's next walks it: keys in its order, nested.
        M.RunCommand(R"lua(
            function walkOrder(v)
              if type(v) ~= 'table' then return type(v) .. ':' .. tostring(v) end
              local out, k = '{', nil
              repeat
                k = next(v, k)
                if k ~= nil then out = out .. tostring(k) .. '=' .. walkOrder(v[k]) .. ';' end
              until k == nil
              return out .. '}'
            end
        )lua");
    }
    // The list at path at once, and at path .. "_one" one assignment at a
    // time (a traced mirror runs each assignment on its own). Not "a": the
    // value readers use that global.
    void MirrorBothWays(TBaseGameObject* node, const std::string& path)
    {
        node->UpdateToScript(path);
        MirrorChunkTrace() = [](const std::string&) {};
        node->UpdateToScript(path + "_one");
        MirrorChunkTrace() = nullptr;
    }
    std::string Order(const std::string& path) { return LuaEvalStr("walkOrder(" + path + ")"); }
};

TEST_F(MirrorSubtreeTest, ItemsAtOnceAreTheTablesOfOneAssignmentAtATime)
{
    for (int i = 0; i < 30; ++i) {
        TGameItem* item = Item("item" + std::to_string(i), nullptr);
        item->Find("name")->stringUpdate(std::string("odd \"name\"\\\n\r\t\0\x7f\xe9 ", 16) + std::to_string(i));
        TBaseGameObject* extra = NewGameNode<TBaseGameObjectList>("extra", item);
        NewGameNode<TGameObjectIntParam>("n", extra)->SetValue(-2147483647 + i);
        NewGameNode<TGameObjectSubParam>("f", extra)->SetValue(1.0f / static_cast<float>(i + 3));
        NewGameNode<TGameObjectStringParam>("a b", extra)->SetValue("");
        NewGameNode<TGameObjectStringParam>("c_-5", extra)->SetValue("x");
    }
    MirrorBothWays(Items, "mir");
    const std::string once = Order("mir");
    EXPECT_NE(once.find("odd"), std::string::npos);
    EXPECT_NE(once.find("engineType=string:TGameItem"), std::string::npos);
    EXPECT_EQ(once, Order("mir_one"));
    EXPECT_EQ(LuaEvalStr("savedTableText(mir)"), LuaEvalStr("savedTableText(mir_one)"));
}

// The walk asks for children and their lists some places ahead: lists of
// every length around those distances, with holes where children went,
// nested in lists of such lengths, read nothing past their ends and mirror
// as one assignment at a time does.
TEST_F(MirrorSubtreeTest, ListsOfEveryLengthWithHolesAtOnce)
{
    TGameItem* item = Item("lists", nullptr);
    std::vector<TBaseGameObject*> gone;
    for (int n = 0; n <= 40; ++n) {
        TBaseGameObject* list = NewGameNode<TBaseGameObjectList>("l" + std::to_string(n), item);
        for (int i = 0; i < n; ++i) {
            const std::string name = "c" + std::to_string(i);
            if (i % 3 == 1) {
                TBaseGameObject* inner = NewGameNode<TBaseGameObjectList>(name, list);
                for (int k = 0; k < (n + i) % 11; ++k)
                    NewGameNode<TGameObjectIntParam>("v" + std::to_string(k), inner)->SetValue(n * 100 + k);
                if ((n + i) % 4 == 0) gone.push_back(inner->Find("v0"));
            } else {
                NewGameNode<TGameObjectStringParam>(name, list)->SetValue(std::to_string(n) + "/" + std::to_string(i));
            }
            if ((n * 7 + i) % 5 == 0) gone.push_back(list->Find(name));
        }
    }
    for (TBaseGameObject* node : gone)
        if (node) node->Delete();
    MirrorBothWays(Items, "ls");
    EXPECT_EQ(LuaEvalStr("ls.lists.l40.c39"), "40/39");
    EXPECT_EQ(LuaEvalStr("type(ls.lists.l0)"), "table");
    EXPECT_EQ(Order("ls"), Order("ls_one"));
    EXPECT_EQ(LuaEvalStr("savedTableText(ls)"), LuaEvalStr("savedTableText(ls_one)"));
}

TEST_F(MirrorSubtreeTest, WholeFloatsAtOnceAreTheNumbersTheirTextsReadBackAs)
{
    const float values[] = {0.0f,   -0.0f,  1.0f,     -7.0f,  800.0f,     16777217.0f, 123456789.0f, 1e14f,
                            -1e14f, 1e15f,  -3e15f,   0.5f,   -2.5f,      1e38f,       1e-30f,       999999999999999.0f};
    TGameItem* item = Item("floats", nullptr);
    int i = 0;
    for (float v : values) NewGameNode<TGameObjectSubParam>("f" + std::to_string(i++), item)->SetValue(v);
    MirrorBothWays(Items, "w");
    EXPECT_EQ(LuaEvalStr("savedTableText(w)"), LuaEvalStr("savedTableText(w_one)"));
    EXPECT_EQ(Order("w"), Order("w_one"));
    // The float writer keeps no sign of a zero.
    EXPECT_EQ(LuaEvalStr("tostring(1 / w.floats.f1)"), "inf");
}

TEST_F(MirrorSubtreeTest, SlotsWithAndWithoutTheirItemAtOnce)
{
    TGameItem* gun = Item("gun", nullptr);
    TGameItem* rack = Item("rack", nullptr);
    TBaseGameObject* slots = rack->Find("slots");
    ASSERT_NE(slots, nullptr);
    for (const char* name : {"s1", "s2", "s3"}) {
        auto* slot = NewGameNode<TGameSlot>(name, slots);
        slot->Find("helper")->stringUpdate(std::string("h_") + name);
    }
    auto* link = dynamic_cast<TGameItemLink*>(slots->Find("s2")->Find("item"));
    ASSERT_NE(link, nullptr);
    // Without the slot's reaction (binding the rack's model): only the link
    // is of interest here.
    link->TGameObjectLinkParam::SetValue(gun);
    ASSERT_EQ(link->GetValue(), gun);
    MirrorBothWays(Items, "sl");
    EXPECT_EQ(LuaEvalStr("sl.rack.slots.s2.item"), "gun");
    EXPECT_EQ(LuaEvalStr("type(sl.rack.slots.s1.item)"), "nil");
    EXPECT_EQ(LuaEvalStr("sl.rack.slots.s3.helper"), "h_s3");
    EXPECT_EQ(Order("sl"), Order("sl_one"));
    EXPECT_EQ(LuaEvalStr("savedTableText(sl)"), LuaEvalStr("savedTableText(sl_one)"));
}

TEST_F(MirrorSubtreeTest, AChildWithAMirrorOfItsOwnAndAValueLeftToLua)
{
    TGameItem* own = Item("own", nullptr);
    NewGameNode<TShoutingText>("shout", own)->SetValue("hey");
    TGameItem* odd = Item("odd", nullptr);
    NewGameNode<TGameObjectSubParam>("nan", odd)->SetValue(std::numeric_limits<float>::quiet_NaN());
    NewGameNode<TGameObjectSubParam>("inf", odd)->SetValue(std::numeric_limits<float>::infinity());
    M.RunCommand("NAN = 'the global NAN' INF = 'the global INF'");
    TShoutingText::Calls = 0;
    MirrorBothWays(Items, "b");
    EXPECT_EQ(TShoutingText::Calls, 2);
    EXPECT_EQ(LuaEvalStr("b.own.shout"), "hey!");
    // " NAN" and " INF" are Lua expressions: the globals of those names.
    EXPECT_EQ(LuaEvalStr("b.odd.nan"), "the global NAN");
    EXPECT_EQ(LuaEvalStr("b.odd.inf"), "the global INF");
    EXPECT_EQ(Order("b"), Order("b_one"));
}

TEST_F(MirrorSubtreeTest, AnItemInAListWithAMetatableGoesThroughLua)
{
    Item("gun", nullptr)->Find("name")->stringUpdate("gun");
    // The item's own table is made by Lua's run of "c.items.gun={}", which
    // reaches it through the metatable; nothing is made directly there.
    M.RunCommand("c = setmetatable({}, {__index = function(t, k) local v = {} rawset(t, k, v) return v end})");
    Items->Find("gun")->UpdateToScript("c.items[\"gun\"]");
    EXPECT_EQ(LuaEvalStr("c.items.gun.name"), "gun");
    EXPECT_EQ(LuaEvalStr("c.items.gun.engineType"), "TGameItem");
}

TEST_F(MirrorSubtreeTest, TheRememberedPathFollowsTheTree)
{
    TBaseGameObject* a = NewGameNode<TBaseGameObjectList>("a", Obj);
    TBaseGameObject* b = NewGameNode<TGameObjectStringParam>("b", a);
    EXPECT_EQ(FindObjectByPathRemembered("obj.a.b"), b);
    EXPECT_EQ(FindObjectByPathRemembered("obj.a.b"), b);
    EXPECT_EQ(FindObjectByPathRemembered("obj.a.c"), nullptr);
    // Renamed, then a new node takes the old name.
    b->SetName("c");
    EXPECT_EQ(FindObjectByPathRemembered("obj.a.b"), nullptr);
    EXPECT_EQ(FindObjectByPathRemembered("obj.a.c"), b);
    TBaseGameObject* b2 = NewGameNode<TGameObjectStringParam>("b", a);
    EXPECT_EQ(FindObjectByPathRemembered("obj.a.b"), b2);
    // A missing child asked for again once it is there.
    EXPECT_EQ(FindObjectByPathRemembered("obj.a.d"), nullptr);
    TBaseGameObject* d = NewGameNode<TGameObjectStringParam>("d", a);
    EXPECT_EQ(FindObjectByPathRemembered("obj.a.d"), d);
    // The parent deleted and freed, another made under its name: its own
    // children are found, not those remembered.
    a->Delete();
    for (int i = 0; i < 2; ++i) DeletedObjects->Tick(0);
    EXPECT_EQ(FindObjectByPathRemembered("obj.a.c"), nullptr);
    TBaseGameObject* a2 = NewGameNode<TBaseGameObjectList>("a", Obj);
    TBaseGameObject* c2 = NewGameNode<TGameObjectStringParam>("c", a2);
    EXPECT_EQ(FindObjectByPathRemembered("obj.a.c"), c2);
    EXPECT_EQ(FindObjectByPathRemembered("obj.a.b"), nullptr);
    // Moved to another parent.
    TBaseGameObject* e = NewGameNode<TBaseGameObjectList>("e", Obj);
    c2->SetParent(e);
    EXPECT_EQ(FindObjectByPathRemembered("obj.a.c"), nullptr);
    EXPECT_EQ(FindObjectByPathRemembered("obj.e.c"), c2);
    // As FindObjectByPath in every case.
    for (const char* path : {"", "obj", "obj.", "obj..c", "obj.e.c.x", "nothere.a", "obj.e"})
        EXPECT_EQ(FindObjectByPathRemembered(path), FindObjectByPath(path)) << path;
    M.RunCommand("isvar = engine_IsVar('obj.e.c') .. engine_IsVar('obj.a.c')");
    EXPECT_EQ(LuaEvalStr("isvar"), "10");
}

}  // namespace
