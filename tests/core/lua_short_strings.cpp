// The kept short strings against lua_pushlstring: the same string (the one
// Lua interned) for every length, for strings apart in any one byte, for
// many more strings than slots, across collections, with a finaliser that
// pushes strings in the middle of a push, and for two states apart.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/LuaShortStrings.h"

namespace {

class LuaShortStringsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
    }
    void TearDown() override { lua_close(L); }

    // Pushed both ways: the same Lua value with the same bytes.
    void ExpectSame(TLuaShortStrings& kept, const std::string& s)
    {
        kept.Push(s.data(), s.size());
        lua_pushlstring(L, s.data(), s.size());
        ASSERT_EQ(lua_type(L, -2), LUA_TSTRING) << s;
        size_t len = 0;
        const char* got = lua_tolstring(L, -2, &len);
        ASSERT_EQ(std::string(got, len), s);
        ASSERT_TRUE(lua_rawequal(L, -1, -2)) << s;
        lua_pop(L, 2);
    }

    lua_State* L = nullptr;
};

// Strings of 0 to 20 bytes, a few bytes apart from each other so most of
// them share their first and last bytes.
std::string RandomString(std::mt19937& rng)
{
    const size_t len = rng() % 21;
    std::string s(len, 'a');
    const int changes = static_cast<int>(rng() % 3);
    for (int c = 0; c < changes && len > 0; ++c) s[rng() % len] = "ab\0\xff"[rng() % 4];
    return s;
}

TEST_F(LuaShortStringsTest, EveryPushIsTheInternedString)
{
    std::mt19937 rng(7);
    std::vector<std::string> pool;
    for (int i = 0; i < 3000; ++i) pool.push_back(RandomString(rng));
    for (int round = 0; round < 4; ++round) {
        const int top = lua_gettop(L);
        TLuaShortStrings kept(L);
        for (int i = 0; i < 20000; ++i) ExpectSame(kept, pool[rng() % pool.size()]);
        lua_settop(L, top);
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
}

TEST_F(LuaShortStringsTest, StringsApartInOneByteAreApart)
{
    const int top = lua_gettop(L);
    TLuaShortStrings kept(L);
    for (size_t len = 1; len <= 20; ++len) {
        const std::string base(len, 'x');
        for (int pass = 0; pass < 2; ++pass)
            for (size_t at = 0; at < len; ++at) {
                std::string s = base;
                s[at] = 'y';
                ExpectSame(kept, s);
                ExpectSame(kept, base);
                ExpectSame(kept, base + 'x');
            }
    }
    lua_settop(L, top);
}

int PushKept(lua_State* L)
{
    size_t len = 0;
    const char* s = luaL_checklstring(L, 1, &len);
    TLuaShortStrings kept(L);
    kept.Push(s, len);
    return 1;
}

TEST_F(LuaShortStringsTest, AFinaliserThatPushesInTheMiddleOfAPush)
{
    lua_register(L, "pushkept", PushKept);
    // Finalisers that push strings of their own, run by the collection
    // steps of the pushes below.
    ASSERT_EQ(luaL_dostring(L, R"lua(
        collectgarbage("setpause", 50)
        collectgarbage("setstepmul", 1000)
        function litter(n)
          for i = 1, n do
            local p = newproxy(true)
            getmetatable(p).__gc = function() pushkept("f" .. (i % 97)) pushkept(string.rep("b", i % 17)) end
          end
        end
    )lua"),
              0);
    std::mt19937 rng(11);
    const int top = lua_gettop(L);
    TLuaShortStrings kept(L);
    for (int i = 0; i < 4000; ++i) {
        if (i % 50 == 0) {
            lua_getglobal(L, "litter");
            lua_pushinteger(L, 40);
            ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0);
        }
        // Fresh strings make garbage, so the pushes' steps run finalisers.
        std::string s = i % 3 == 0 ? "fresh" + std::to_string(i) : RandomString(rng);
        if (i % 5 == 0) s = "f" + std::to_string(i % 97);
        ExpectSame(kept, s);
    }
    lua_settop(L, top);
}

TEST_F(LuaShortStringsTest, EachStateKeepsItsOwn)
{
    lua_State* other = luaL_newstate();
    std::mt19937 rng(3);
    for (int i = 0; i < 2000; ++i) {
        const std::string s = RandomString(rng);
        for (lua_State* state : {L, other}) {
            const int top = lua_gettop(state);
            TLuaShortStrings kept(state);
            kept.Push(s.data(), s.size());
            lua_pushlstring(state, s.data(), s.size());
            EXPECT_TRUE(lua_rawequal(state, -1, -2));
            lua_settop(state, top);
        }
    }
    lua_close(other);
}

}  // namespace
