// savedTableRead and the direct reading of saved tables: the same table as
// compiling and running the text, walked by `pairs` in the same order, and
// every other text left to Lua.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/LuaMachine.h"
#include "support/TestSupport.h"

namespace {

class SavedTableRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        M.Init();
        M.SetErrorEcho(false);
        LuaMachine = &M;
    }
    void TearDown() override { LuaMachine = nullptr; }
    lua_State* L() { return M.State(); }

    // The table at index as a walk by lua_next: every key and value with its
    // type and a number's bits, tables nested in place.
    std::string Walk(int index)
    {
        std::string out = "{";
        lua_pushnil(L());
        while (lua_next(L(), index < 0 ? index - 1 : index)) {
            out += Scalar(-2) + "=";
            out += lua_istable(L(), -1) ? Walk(-1) : Scalar(-1);
            out += ";";
            lua_pop(L(), 1);
        }
        return out + "}";
    }
    std::string Scalar(int index)
    {
        char buf[64];
        switch (lua_type(L(), index)) {
        case LUA_TNUMBER: {
            const double v = lua_tonumber(L(), index);
            uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            std::snprintf(buf, sizeof buf, "n%016llx", static_cast<unsigned long long>(bits));
            return buf;
        }
        case LUA_TSTRING: {
            size_t len = 0;
            const char* s = lua_tolstring(L(), index, &len);
            return "s" + std::to_string(len) + ":" + std::string(s, len);
        }
        case LUA_TBOOLEAN:
            return lua_toboolean(L(), index) ? "true" : "false";
        default:
            return std::string("?") + lua_typename(L(), lua_type(L(), index));
        }
    }
    // The walk of the table compiling and running text gives.
    std::string Plain(const std::string& text)
    {
        EXPECT_EQ(luaL_loadbuffer(L(), text.data(), text.size(), "=t"), 0) << text;
        EXPECT_EQ(lua_pcall(L(), 0, 1, 0), 0) << text;
        std::string w = Walk(-1);
        lua_pop(L(), 1);
        return w;
    }
    // The walk of the table read directly, "" when the text is left to Lua.
    std::string Direct(const std::string& text)
    {
        const int top = lua_gettop(L());
        long instructions = 0;
        if (!LuaReadSavedTable(L(), text.data(), text.size(), instructions)) {
            EXPECT_EQ(lua_gettop(L()), top);
            return "";
        }
        EXPECT_EQ(lua_gettop(L()), top + 1);
        std::string w = Walk(-1);
        lua_pop(L(), 1);
        return w;
    }
    TLuaMachine M;
};

TEST_F(SavedTableRead, TheWritersTextsGiveThePlainTables)
{
    // Tables of many sizes (each at Lua's own rounding of its size), keys
    // and values of every kind the writer writes, escapes, nesting.
    M.RunCommand(
        "texts = {} "
        "for n = 0, 70 do "
        "  local t = { engineType = 'TBaseGameObjectList' } "
        "  for i = 1, n do t['k' .. i * 7 % 13 .. '_' .. i] = i % 3 == 0 and i / 7 or ('v' .. i) end "
        "  t.sub = { [1] = 1, [2] = 'two', [3.5] = -1e-300, [-4] = true, x = false, deep = { { {} } } } "
        "  t.odd = 'q\"\\\\\\n\\r\\0\\1\\127\\255 end' "
        "  t.nums = { a = 0/0, b = 1/0, c = -1/0, d = 2^53 + 1, e = 0.1, f = 1e308, g = 5e-324, h = 0 } "
        "  texts[#texts + 1] = savedTableText(t, 'return ', '\\n') "
        "end");
    lua_getglobal(L(), "texts");
    const int n = static_cast<int>(lua_objlen(L(), -1));
    ASSERT_EQ(n, 71);
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L(), -1, i);
        size_t len = 0;
        const char* s = lua_tolstring(L(), -1, &len);
        const std::string text(s, len);
        lua_pop(L(), 1);
        const std::string direct = Direct(text);
        ASSERT_NE(direct, "") << text;
        EXPECT_EQ(direct, Plain(text)) << text;
    }
    lua_pop(L(), 1);
}

TEST_F(SavedTableRead, OtherBlanksSeparatorsAndRepeatsToo)
{
    for (const char* text : {
             "return{}",
             "return {};",
             " \t\r\n return\n{ [\"a\"]=1 ; [\"b\"] = {[1]=2} }\n ;\n",
             "return {[\"a\"] = 1, [\"a\"] = 2, [1] = 3, [1.0] = 4, [\"a\"] = 5}",
             "return {[\"s\"] = \"a\\\nb\\\r\nc\\q\\'\\65\\0658\"}",
             "return {[3] = 1, [2] = 1, [1] = 1, [4] = 1, [5] = 1, [6] = 1, [7] = 1, [8] = 1, [9] = 1}",
             "return {[\"x\"] = 1e5, [\"y\"] = 1.5E-3, [\"z\"] = 12., [\"w\"] = -0.5, [-7] = 1e999}",
             // Whole numbers on both sides of 15 digits, leading zeros.
             "return {[1] = 999999999999999, [2] = -999999999999999, [3] = 1000000000000000, [4] = 007,"
             " [5] = -000000000000001, [6] = 12345678901234567890, [7] = 9007199254740993, [8] = 0}",
             // Indentation runs of every length, tabs among them.
             "return {\n [1] = 1,\n  [2] = 2,\n       [3] = 3,\n        [4] = 4,\n         [5] = 5,\n"
             "                 [6] = {\n\t        [7] = 7,\n        \t[8] = 8,\n                },\n}\n",
         }) {
        const std::string direct = Direct(text);
        ASSERT_NE(direct, "") << text;
        EXPECT_EQ(direct, Plain(text)) << text;
    }
}

TEST_F(SavedTableRead, AnythingElseIsLeftToLua)
{
    std::string deep = "return ";
    for (int i = 0; i < 70; ++i) deep += "{[1] = ";
    deep += "1";
    for (int i = 0; i < 70; ++i) deep += "}";
    for (const std::string& text : {
             std::string("return {[\"a\"] = -0}"),  // one constant for both zeros
             std::string("return {[\"a\"] = 0, [\"b\"] = -0}"),
             std::string("return {a = 1}"),
             std::string("return {1, 2}"),
             std::string("return {[\"a\"] = 1} -- done"),
             std::string("return {[\"a\"] = 1 .. 2}"),
             std::string("return {[\"a\"] = 1..2}"),
             std::string("return {[\"a\"] = 0x10}"),
             std::string("return {[\"a\"] = 'x'}"),
             std::string("return {[\"a\"] = [[x]]}"),
             std::string("return {[\"a\"] = \"\\400\"}"),
             std::string("return {[\"a\"] = \"x\ny\"}"),
             std::string("return {[\"a\"] = nil}"),
             std::string("return {[\"a\"] = 2/0}"),
             std::string("return {[\"a\"] = 1/0.0}"),
             std::string("return {[\"a\"] = 1} x = 1"),
             std::string("return {[\"a\"] == 1}"),
             std::string("return {[\"a\"] = 1"),
             std::string("returns {}"),
             std::string("x = 1 return {}"),
             std::string("return {[\"a\"] = truex}"),
             std::string("\033Lua"),
             deep,
         })
        EXPECT_EQ(Direct(text), "") << text;
}

TEST_F(SavedTableRead, TheKeptTableGoesOutOnceAndOnlyForItsText)
{
    const std::string text = "return {[\"a\"] = {[\"b\"] = 1}}\n";
    std::string error;
    ASSERT_TRUE(M.Compiles(text, "=f", error));
    lua_pushstring(L(), text.c_str());
    lua_setglobal(L(), "text");
    M.RunCommand("first = savedTableRead(text, 1e6) second = savedTableRead(text, 1e6) "
                 "other = savedTableRead(text .. ' ', 1e6) "
                 "same = rawequal(first, second) ok = first.a.b == 1 and second.a.b == 1 and other.a.b == 1");
    lua_getglobal(L(), "same");
    EXPECT_FALSE(lua_toboolean(L(), -1));
    lua_getglobal(L(), "ok");
    EXPECT_TRUE(lua_toboolean(L(), -1));
    lua_pop(L(), 2);
    // A kept table is no chunk: loadstring compiles the text as before.
    ASSERT_TRUE(M.Compiles(text, "=f", error));
    M.RunCommand("f = loadstring(text, '=f') kind = type(f) v = f().a.b "
                 "after = savedTableRead(text, 1e6).a.b");
    lua_getglobal(L(), "kind");
    EXPECT_STREQ(lua_tostring(L(), -1), "function");
    lua_getglobal(L(), "v");
    EXPECT_EQ(lua_tonumber(L(), -1), 1);
    lua_getglobal(L(), "after");
    EXPECT_EQ(lua_tonumber(L(), -1), 1);
    lua_pop(L(), 3);
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(SavedTableRead, NotWhereTheBudgetMightRunOut)
{
    std::string text = "return {";
    for (int i = 0; i < 1000; ++i) text += "[" + std::to_string(i) + "] = {},";
    text += "}";
    lua_pushstring(L(), text.c_str());
    lua_setglobal(L(), "text");
    M.RunCommand("small = savedTableRead(text, 3000) big = savedTableRead(text, 1e6) "
                 "ok, inner = pcallLimited(1e7, function() return savedTableRead(text, 1e6) end)");
    lua_getglobal(L(), "small");
    EXPECT_TRUE(lua_isnil(L(), -1));
    lua_getglobal(L(), "big");
    EXPECT_TRUE(lua_istable(L(), -1));
    // Inside a budget, the chunk's run would count against it.
    lua_getglobal(L(), "inner");
    EXPECT_TRUE(lua_isnil(L(), -1));
    lua_pop(L(), 3);
    // And the kept table too.
    std::string error;
    ASSERT_TRUE(M.Compiles(text, "=f", error));
    M.RunCommand("small = savedTableRead(text, 3000)");
    lua_getglobal(L(), "small");
    EXPECT_TRUE(lua_isnil(L(), -1));
    lua_pop(L(), 1);
}

// The calls loadData makes of the tree's functions, which setup defines
// (gathering them in log), with the script's own walk (0), the host's
// through lua_next (1) or the host's taking entries straight from the
// table (2).
std::string WalkCalls(TLuaMachine& m, const std::string& file, int walk, const std::string& setup)
{
    m.RunCommand("dofile(" + LuaQuote(std::string(YORV_SOURCE_DIR) + "/data/demo/Scripts/savedata.lua") + ")");
    if (walk == 0) m.RunCommand("keptWalk = savedTableAddMissing savedTableAddMissing = nil");
    LuaSetSavedTableRawMissingWalk(walk == 2);
    m.RunCommand("log = {}\n" + setup);
    m.RunCommand("ok = tostring(loadData('root', " + LuaQuote(file) + ")) log = table.concat(log, string.char(10))");
    lua_getglobal(m.State(), "ok");
    std::string out = std::string(lua_tostring(m.State(), -1)) + "\n";
    lua_getglobal(m.State(), "log");
    out += lua_tostring(m.State(), -1);
    lua_pop(m.State(), 2);
    if (walk == 0) m.RunCommand("savedTableAddMissing = keptWalk");
    LuaSetSavedTableRawMissingWalk(true);
    return out;
}

// A tree of paths in Lua that engine_AddVar grows.
std::string LoadCalls(TLuaMachine& m, const std::string& file, bool host)
{
    return WalkCalls(m, file, host ? 2 : 0, R"lua(
        local tree = { root = true, ["root.old"] = true, ["root.old.sub"] = true, ["root.fixed"] = true }
        function engine_IsVar(p) log[#log + 1] = "is " .. p return tree[p] and 1 or 0 end
        function engine_AddVar(p, k, c)
          log[#log + 1] = "add " .. p .. " " .. k .. " " .. tostring(c)
          tree[p .. "." .. k] = true
          -- A class makes its fixed children, as the engine's do.
          if c == "TFixed" then tree[p .. "." .. k .. ".fixed"] = true end
          if c == "TNone" then tree[p .. "." .. k] = nil end
        end
        function engine_UpdateToEngine(p, name) log[#log + 1] = "update " .. p .. " " .. name end
    )lua");
}

TEST_F(SavedTableRead, TheHostsWalkMakesTheScriptsCalls)
{
    const std::string file = yorv_test::MakeTempDir() + "/walk.lua";
    {
        std::ofstream f(file, std::ios::binary);
        f << "return {\n"
             "  [\"engineType\"] = \"TList\",\n"
             "  [\"a\"] = 1, [\"b\"] = \"x\", [\"c.d\"] = 2, [3] = 4, [\"t\"] = true,\n"
             "  [\"old\"] = { [\"v\"] = 1, [\"sub\"] = { [\"w\"] = 2, [\"new\"] = { [\"engineType\"] = \"TFixed\", [\"q\"] = 1 } } },\n"
             "  [\"made\"] = { [\"engineType\"] = \"TFixed\", [\"x\"] = 1, [\"fixed\"] = { [\"y\"] = 2, [\"z\"] = {} },"
             " [\"other\"] = { [\"engineType\"] = \"TFixed\" } },\n"
             "  [\"none\"] = { [\"engineType\"] = \"TNone\", [\"x\"] = {} },\n"
             "  [\"untyped\"] = { [\"x\"] = {} },\n"
             "  [\"fixed\"] = { [\"deep\"] = { [\"engineType\"] = \"TFixed\", [\"fixed\"] = { [\"more\"] = 1 } } },\n"
             "}\n";
    }
    const std::string plain = LoadCalls(M, file, false);
    EXPECT_NE(plain.find("add root.made other TFixed"), std::string::npos) << plain;
    EXPECT_EQ(LoadCalls(M, file, true), plain);
    M.RunCommand("walked = savedTableAddMissing('root', {})");
    lua_getglobal(L(), "walked");
    EXPECT_TRUE(lua_toboolean(L(), -1));
    lua_pop(L(), 1);
    // With type replaced the host leaves the walk to the script.
    M.RunCommand("local t = type type = function(v) return t(v) end "
                 "walked = savedTableAddMissing('root', {}) type = t");
    lua_getglobal(L(), "walked");
    EXPECT_FALSE(lua_toboolean(L(), -1));
    lua_pop(L(), 1);
}

// The calls of a walk whose engine_AddVar changes the table it walks
// (change runs after each add with p, k and w, the walked table).
std::string ChangedWalkCalls(TLuaMachine& m, const std::string& file, int walk, const std::string& change)
{
    return WalkCalls(m, file, walk,
                     "local plainRead = readData\n"
                     "function readData(f) walked = plainRead(f) return walked end\n"
                     "local tree = { root = true }\n"
                     "function engine_IsVar(p) log[#log + 1] = 'is ' .. p return tree[p] and 1 or 0 end\n"
                     "function engine_UpdateToEngine(p, name) end\n"
                     "function engine_AddVar(p, k, c)\n"
                     "  log[#log + 1] = 'add ' .. p .. ' ' .. k .. ' ' .. tostring(c)\n"
                     "  tree[p .. '.' .. k] = true\n"
                     "  local w = walked\n" +
                         change + "\nend");
}

TEST_F(SavedTableRead, AWalkTakingEntriesStraightMakesTheScriptsCallsWhateverTheCallsChange)
{
    ASSERT_TRUE(LuaSavedTableDirectWalkWorks());
    const std::string file = yorv_test::MakeTempDir() + "/changed.lua";
    {
        std::ofstream f(file, std::ios::binary);
        f << "return {\n  [\"engineType\"] = \"TList\",\n  [1] = 5, [2.5] = {}, [\"v\"] = 1, [\"s\"] = \"x\",\n";
        for (int i = 1; i <= 12; ++i) {
            const std::string key = i % 4 == 0 ? "a_key_longer_than_sixteen_" + std::to_string(i) : "m" + std::to_string(i);
            f << "  [\"" << key << "\"] = { [\"engineType\"] = \"TList\", [\"x\"] = " << i
              << ", [\"s1\"] = { [\"engineType\"] = \"TList\", [\"y\"] = {} }, [\"s2\"] = { [\"engineType\"] = \"TList\" },"
              << " [\"s3\"] = {}, [\"n\"] = \"t\" },\n";
        }
        f << "}\n";
    }
    std::vector<std::string> changes = {
        "",
        // Fields after the one walked go, and the collector marks their keys.
        "if k == 'm2' then for key in pairs(w) do if type(key) == 'string' and #key % 2 == 0 and key ~= k then "
        "w[key] = nil end end collectgarbage() end",
        // A field goes, its key dies, and the field comes back elsewhere.
        "if k == 'm3' then w.m5 = nil w.m6 = nil collectgarbage() w.m6 = { engineType = 'TList', z = {} } "
        "w.q1 = {} w.q2 = { engineType = 'TList' } end",
        // The walked table is cleared entirely.
        "if k == 'm9' then for key in pairs(w) do w[key] = nil end collectgarbage() end",
    };
    // The walked table, or a fresh child's own while it is walked, takes
    // new keys at an add: a few move the keys they collide with, more make
    // Lua build the table anew.
    for (const char* at : {"m1", "m3", "m6", "m10", "m11"})
        for (int n : {1, 2, 3, 9, 40}) {
            const std::string grow = "for i = 1, " + std::to_string(n) + " do t['g' .. i] = { engineType = 'TList' } end";
            changes.push_back("if k == '" + std::string(at) + "' then local t = w " + grow + " end");
            changes.push_back("if p == 'root." + std::string(at) + "' and k == 's1' then local t = w['" + at + "'] " +
                              grow + " end");
        }
    for (const std::string& change : changes) {
        const std::string plain = ChangedWalkCalls(M, file, 0, change);
        EXPECT_NE(plain.find("add root "), std::string::npos) << change;
        EXPECT_EQ(ChangedWalkCalls(M, file, 1, change), plain) << change;
        EXPECT_EQ(ChangedWalkCalls(M, file, 2, change), plain) << change;
    }
}

// savedFileRead(f) against f:read("*a") on a second handle of the same
// file: the same text, from where the file stands, and the file left at
// its end; every file or state it cannot vouch for left to f:read.
TEST_F(SavedTableRead, AFileReadInOneGoIsWhatItsReadGives)
{
    const std::string dir = yorv_test::MakeTempDir();
    std::mt19937 rng(5);
    for (size_t size : {size_t(0), size_t(1), size_t(8191), size_t(8192), size_t(8193), size_t(65536),
                        size_t(300001)}) {
        const std::string file = dir + "/f" + std::to_string(size);
        {
            std::ofstream f(file, std::ios::binary);
            for (size_t i = 0; i < size; ++i) f.put(static_cast<char>(rng()));
        }
        M.RunCommand("file = " + LuaQuote(file));
        for (const char* skip : {"0", "5", "9000"}) {
            M.RunCommand(std::string("local skip = ") + skip + R"lua(
                local a, b = io.open(file, "rb"), io.open(file, "rb")
                if skip > 0 then a:read(skip) b:read(skip) end
                local done, text, more = savedFileRead(a)
                local plain = b:read("*a")
                same = done == true and text == plain and more == nil and a:read(1) == b:read(1) and
                       a:seek("cur") == b:seek("cur")
                a:close() b:close()
            )lua");
            lua_getglobal(L(), "same");
            EXPECT_TRUE(lua_toboolean(L(), -1)) << size << " " << skip;
            lua_pop(L(), 1);
        }
    }
    // A file read to its end that grew since: the end is forgotten first.
    M.RunCommand("file = " + LuaQuote(dir + "/growing"));
    M.RunCommand(R"lua(
        local w = io.open(file, "wb") w:write("first") w:flush()
        local a, b = io.open(file, "rb"), io.open(file, "rb")
        a:read("*a") b:read("*a")
        w:write("second part") w:close()
        local done, text = savedFileRead(a)
        grown = done == true and text == "second part" and text == b:read("*a")
        a:close() b:close()
    )lua");
    lua_getglobal(L(), "grown");
    EXPECT_TRUE(lua_toboolean(L(), -1));
    lua_pop(L(), 1);
    // Without a size to go by (a pipe), read on until its end.
    M.RunCommand("file = " + LuaQuote(dir + "/f300001"));
    M.RunCommand(R"lua(
        local a, b = io.popen("cat '" .. file .. "'", "r"), io.open(file, "rb")
        local done, text = savedFileRead(a)
        piped = done == true and text == b:read("*a") and #text == 300001
        a:close() b:close()
    )lua");
    lua_getglobal(L(), "piped");
    EXPECT_TRUE(lua_toboolean(L(), -1));
    lua_pop(L(), 1);
    // Left to f:read: no file, a closed one, a read method or an __index of
    // a script's, a call hook.
    M.RunCommand(R"lua(
        local results = {}
        local function try(f) results[#results + 1] = savedFileRead(f) == false end
        try(nil) try({}) try(newproxy(true))
        local f = io.open(file, "rb") f:close() try(f)
        f = io.open(file, "rb")
        local mt = getmetatable(f)
        local read = mt.read
        mt.read = function(...) return read(...) end try(f) mt.read = read
        local index = mt.__index
        mt.__index = {read = read} try(f) mt.__index = index
        debug.sethook(function() end, "c") try(f) debug.sethook()
        results[#results + 1] = savedFileRead(f) == true
        f:close()
        refused = table.concat((function() local t = {} for i, r in ipairs(results) do t[i] = tostring(r) end return t end)(), " ")
    )lua");
    lua_getglobal(L(), "refused");
    EXPECT_STREQ(lua_tostring(L(), -1), "true true true true true true true true");
    lua_pop(L(), 1);
}

}  // namespace
