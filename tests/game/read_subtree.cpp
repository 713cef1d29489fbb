// Subtrees read back from Lua in one go against the reads one node at a
// time (a traced mirror reads each on its own): the same values, the same
// bounds of rate parameters, the same change handler calls and the same
// global a left behind; a table on the way with a metatable, a value a
// setter refuses and a list too large for one read go the other way.
#include "SavesKit.h"

#include <cstring>
#include <iterator>

#include "game/ge_param.h"

namespace {

class ReadSubtreeTest : public savetest::SavesKit {
protected:
    // Every node below node as "path=value" lines, depth-first.
    static std::string Values(TBaseGameObject* node, const std::string& path = "")
    {
        std::string out;
        int32_t it;
        node->FirstChild(it);
        TBaseGameObject* child = nullptr;
        while (node->NextChild(it, child)) {
            const std::string at = path + "/" + child->Name();
            int32_t first;
            child->FirstChild(first);
            TBaseGameObject* grandchild = nullptr;
            if (!child->NextChild(first, grandchild)) {
                if (dynamic_cast<TGameObjectBaseParam*>(child)) out += at + "=" + child->stringValue() + "\n";
            } else {
                if (auto* p = dynamic_cast<TGameObjectParam*>(child); p && p->Cur())
                    out += at + " bounds " + std::to_string(p->Cur()->LowClamp()) + " " +
                           std::to_string(p->Cur()->HighClamp()) + "\n";
                out += Values(child, at);
            }
        }
        return out;
    }
    // Two lists of count items each, "once" and "traced", and their
    // mirror in the global src, which tests then change.
    void MakeLists(int count)
    {
        for (const char* name : {"once", "traced"}) {
            TBaseGameObject* list = NewGameNode<TBaseGameObjectList>(name, Obj);
            for (int i = 0; i < count; ++i) {
                auto* item = NewGameNode<TGameItem>("item" + std::to_string(i), list);
                NewGameNode<TGameObjectIntParam>("watched", item);
            }
        }
        Obj->Find("once")->UpdateToScript("src");
    }
    // The list name read from the Lua table at path; traced, one node at a
    // time.
    void Read(const char* name, const std::string& path, bool traced)
    {
        if (traced) MirrorChunkTrace() = [](const std::string&) {};
        Obj->Find(name)->UpdateToEngine(path);
        MirrorChunkTrace() = nullptr;
    }
    // Read straight from the state: the value readers set a themselves.
    std::string GlobalA()
    {
        lua_State* L = M.State();
        lua_getglobal(L, "a");
        std::string out = lua_typename(L, lua_type(L, -1));
        if (lua_type(L, -1) == LUA_TSTRING) out += std::string(":") + lua_tostring(L, -1);
        if (lua_type(L, -1) == LUA_TNUMBER) out += ":" + std::to_string(lua_tonumber(L, -1));
        lua_pop(L, 1);
        return out;
    }
};

TEST_F(ReadSubtreeTest, ValuesBoundsAndTheGlobalAAsReadOneByOne)
{
    MakeLists(12);
    M.RunCommand(R"lua(
        local floats = {0.1, -0.0, 1e20, -3.5, 2^24 + 1, 1e-40, 123456789012345, 1e14, 7}
        for i = 0, 11 do
          local t = src["item" .. i]
          t.name = (i % 3 == 0) and ("odd \"\\\n\r\t\0\127\233 " .. i) or i * 1.25
          t.description = nil
          t.mass = floats[i % #floats + 1]
          t.cost = tostring(i * 1000 - 5)
          t.watched = "-" .. i
          t.minRange = i
          -- cur outside the bounds it had before the read and those the
          -- file gives
          t.charge.cur, t.charge.speed = -3 - i, i / 7
          if i % 2 == 0 then t.charge.max, t.charge.min = 2, -50 end
          t.charge.onTick.event = "ev" .. i
          t.reloading.cur = 1e9 + i
          t.events.onUse.event = "use" .. i
        end
    )lua");
    std::vector<int32_t> seenOnce, seenTraced;
    for (int i = 1; i < 12; i += 4) {
        // A handler only on some: those items go one node at a time.
        const std::string item = "item" + std::to_string(i);
        dynamic_cast<TGameObjectIntParam*>(Obj->Find("once")->Find(item)->Find("watched"))
            ->SetChangeHandler([&seenOnce](int32_t v) { seenOnce.push_back(v); });
        dynamic_cast<TGameObjectIntParam*>(Obj->Find("traced")->Find(item)->Find("watched"))
            ->SetChangeHandler([&seenTraced](int32_t v) { seenTraced.push_back(v); });
    }
    Read("once", "src", false);
    const std::string aOnce = GlobalA();
    Read("traced", "src", true);
    EXPECT_EQ(aOnce, GlobalA());
    const std::string once = Values(Obj->Find("once"));
    EXPECT_EQ(once, Values(Obj->Find("traced")));
    EXPECT_EQ(seenOnce, seenTraced);
    EXPECT_EQ(seenOnce, (std::vector<int32_t>{-1, -5, -9}));
    EXPECT_NE(once.find(std::string("/item0/name=odd \"\\\n\r\t\0\x7f\xe9 0", 17)), std::string::npos) << once;
    EXPECT_NE(once.find("/item1/name=1.25\n"), std::string::npos);
    EXPECT_NE(once.find("/item3/charge/cur=-6"), std::string::npos);
}

TEST_F(ReadSubtreeTest, FloatsGivenAsDigitsSetTheBitsTheirTextsGive)
{
    // Whole numbers on both sides of 14 digits, both zeros, and numbers a
    // float rounds.
    const char* values[] = {"0", "-0.0", "7", "-7", "2^24 + 1", "-(2^24 + 1)", "99999999999999", "-99999999999999",
                            "1e14", "-1e14", "123456789012345", "2^53", "0.5", "2^47 + 2^23", "-(2^47 + 2^23)", "2^31", "16777215",
                            "3e13 + 1", "1e13 - 3"};
    const int count = static_cast<int>(std::size(values));
    MakeLists(count);
    std::string chunk;
    for (int i = 0; i < count; ++i)
        chunk += "src.item" + std::to_string(i) + ".mass = " + values[i] + " src.item" + std::to_string(i) +
                 ".charge.cur = " + values[i] + "\n";
    M.RunCommand(chunk);
    Read("once", "src", false);
    Read("traced", "src", true);
    for (int i = 0; i < count; ++i) {
        const std::string item = "item" + std::to_string(i);
        for (const char* name : {"mass", "charge"}) {
            TBaseGameObject* once = Obj->Find("once")->Find(item)->Find(name);
            TBaseGameObject* traced = Obj->Find("traced")->Find(item)->Find(name);
            if (std::string(name) == "charge") {
                once = once->Find("cur");
                traced = traced->Find("cur");
            }
            auto* a = dynamic_cast<TGameObjectSubParam*>(once);
            auto* b = dynamic_cast<TGameObjectSubParam*>(traced);
            ASSERT_TRUE(a && b) << item << " " << name;
            const float fa = a->GetValue(), fb = b->GetValue();
            EXPECT_EQ(std::memcmp(&fa, &fb, sizeof fa), 0) << values[i] << " " << name << ": " << fa << " " << fb;
        }
    }
}

TEST_F(ReadSubtreeTest, TheLastValueReadIsTheGlobalA)
{
    MakeLists(1);
    // "watched" is the last node read.
    for (const char* last : {"'9'", "12"}) {
        M.RunCommand(std::string("src.item0.watched = ") + last + " a = 'before'");
        Read("once", "src", false);
        const std::string aOnce = GlobalA();
        M.RunCommand("a = 'before'");
        Read("traced", "src", true);
        EXPECT_EQ(aOnce, GlobalA()) << last;
        EXPECT_EQ(Values(Obj->Find("once")), Values(Obj->Find("traced")));
    }
    EXPECT_EQ(GlobalA(), "number:12.000000");
}

TEST_F(ReadSubtreeTest, AMetatableOnTheWayIsReadThroughLua)
{
    MakeLists(2);
    M.RunCommand(R"lua(
        src.item1.charge.cur = nil
        setmetatable(src.item1.charge, {__index = function(t, k) return k == "cur" and 77 or nil end})
    )lua");
    Read("once", "src", false);
    Read("traced", "src", true);
    EXPECT_EQ(Obj->Find("once")->Find("item1")->Find("charge")->Find("cur")->singleValue(), 77.0f);
    EXPECT_EQ(Values(Obj->Find("once")), Values(Obj->Find("traced")));
}

TEST_F(ReadSubtreeTest, AListTooLargeForOneReadIsReadChildByChild)
{
    // Some 60 values an item: 100 items are more than one read takes.
    MakeLists(100);
    M.RunCommand(R"lua(
        for i = 0, 99 do local t = src["item" .. i] t.cost, t.name, t.charge.cur = i, "n" .. i, i / 3 end
    )lua");
    Read("once", "src", false);
    Read("traced", "src", true);
    EXPECT_EQ(Obj->Find("once")->Find("item99")->Find("name")->stringValue(), "n99");
    EXPECT_EQ(Values(Obj->Find("once")), Values(Obj->Find("traced")));
}

}  // namespace
