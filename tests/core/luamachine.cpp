// The Lua host: quoting, the value readers, the registration table, the
// stack balance, faults inside engine functions and resolved file names.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "platform/fs.h"
#include "support/TestSupport.h"

namespace {

class LuaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        M.Init();
        M.SetErrorEcho(false);
        LuaMachine = &M;
    }
    void TearDown() override { LuaMachine = nullptr; }
    lua_State* L() { return M.State(); }
    // The global name as text ("" when it is no string or number).
    std::string Global(const char* name)
    {
        lua_getglobal(L(), name);
        std::string s = LuaArgStr(L(), -1);
        lua_pop(L(), 1);
        return s;
    }
    TLuaMachine M;
};

// What Lua makes of a quoted literal.
std::string ReadBack(lua_State* L, const std::string& literal)
{
    const std::string code = "return " + literal;
    EXPECT_EQ(luaL_loadbuffer(L, code.data(), code.size(), "quote"), 0) << literal;
    EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0) << literal;
    std::string s = LuaArgStr(L, -1);
    lua_pop(L, 1);
    return s;
}

TEST_F(LuaTest, QuoteReadsBackAsTheSameBytes)
{
    const std::string cases[] = {
        "",
        "plain",
        "say \"hi\"",
        "back\\slash\\",
        "line\nbreak\r\n",
        "]] end of long string [[",
        "]=]",
        std::string("nul\0byte", 8),
        std::string("\x01" "1\x7f" "9", 4),  // a control byte before a digit
        "\t\v\f\a\b",
        "\xc0\xff\x80 high bytes",
        "'single' \"double\"",
        "x\") os.exit(1) --",
    };
    for (const auto& s : cases) EXPECT_EQ(ReadBack(L(), LuaQuote(s)), s);
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    EXPECT_EQ(ReadBack(L(), LuaQuote(all)), all);
    std::mt19937 rng(42);
    for (int i = 0; i < 200; ++i) {
        std::string s(rng() % 40, '\0');
        for (char& c : s) c = static_cast<char>(rng() & 0xFF);
        EXPECT_EQ(ReadBack(L(), LuaQuote(s)), s);
    }
    // A quoted literal is one line: nothing in it can end the statement.
    EXPECT_EQ(LuaQuote("a\nb").find('\n'), std::string::npos);
}

TEST_F(LuaTest, EvalStr)
{
    M.RunCommand("t = {name='Vega'}; n = 7");
    const struct {
        const char* Expr;
        const char* Expected;
    } cases[] = {
        {"2+3", "5"},
        {"1/2", "0.5"},
        {"'text'", "text"},
        {"t.name", "Vega"},
        {"n..'x'", "7x"},
        {"nil", ""},
        {"true", ""},
        {"{}", ""},
        {"print", ""},
        {"t.missing.field", ""},  // fails in Lua
        {"(", ""},                // does not compile
    };
    for (const auto& c : cases) {
        M.RunCommand("a = 'stale'");
        EXPECT_EQ(LuaEvalStr(c.Expr), c.Expected) << c.Expr;
        EXPECT_EQ(LuaEvalStr2(c.Expr), c.Expected) << c.Expr;
    }
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// The assignments the game's mirror writes, made without the compiler:
// the same tables as Lua's own run of the text, or nothing at all.
TEST_F(LuaTest, DirectAssignmentsMatchLuaOrAreLeftToIt)
{
    struct Case {
        std::string Text;
        bool Direct;
    };
    const std::string odd = LuaQuote(std::string("a\"b\\c\n\r\td\x01\x7f\xe9]]", 14));
    const Case cases[] = {
        {"t[\"a\"]={}", true},
        {"t[\"a\"][\"x y\"]=\"text\"", true},
        {"t[\"a\"].engineType=\"TGameItem\"", true},
        {"t.b= 1.50000000000000E+0000", true},
        {"t.c=-2.5E-0003", true},
        {"t.d=\"42\"", true},
        {"t[" + odd + "]=" + odd, true},
        {"t.e=nil", true},
        {"t.missing.x=1", false},     // Lua's own error and report
        {"t.f=x", false},             // an expression
        {"t.g=1+1", false},
        {"t.end=1", false},           // a word Lua refuses
        {"mt.x=1", false},            // a table with a metatable
        {"t[1]=1", false},
        {"t.h=\"a\\qb\"", false},       // an escape LuaQuote never writes
        {"t.i=1e", false},
    };
    for (const Case& c : cases) {
        for (int direct = 0; direct < 2; ++direct) {
            M.RunCommand("t = {a = {}} mt = setmetatable({}, {}) x = 7");
            bool done = false;
            if (direct)
                done = LuaAssignDirectly(L(), c.Text);
            else
                M.RunCommand(c.Text);
            EXPECT_EQ(lua_gettop(L()), 0) << c.Text;
            if (direct) {
                EXPECT_EQ(done, c.Direct) << c.Text;
                if (!done) continue;
            }
            // Both runs leave the same table, read back as one text.
            M.RunCommand("local function dump(v) if type(v) ~= 'table' then return type(v) .. ':' .. tostring(v) end "
                         "local keys = {} for k in pairs(v) do keys[#keys + 1] = k end "
                         "table.sort(keys, function(p, q) return tostring(p) < tostring(q) end) "
                         "local out = '{' for _, k in ipairs(keys) do out = out .. tostring(k) .. '=' .. "
                         "dump(v[k]) .. ',' end return out .. '}' end seen" +
                         std::to_string(direct) + " = dump(t)");
        }
        if (c.Direct) EXPECT_EQ(Global("seen1"), Global("seen0")) << c.Text;
    }
}

// The same assignment given in pieces: the path, a field and the value's
// literal, or the text itself.
TEST_F(LuaTest, PiecesAssignAsTheWholeText)
{
    struct Case {
        std::string Path;
        const char* Field;
        std::string Value;
        bool Raw;
    };
    const std::string odd = std::string("a\"b\\c\n\r\td\x01\x7f\xe9]]\0z", 16);
    const Case cases[] = {
        {"t[\"a\"]", "", "{}", false},
        {"t[\"a\"]", ".engineType", "\"TGameItem\"", false},
        {"t.b", "", " 1.50000000000000E+0000", false},
        {"t.c", "", " NAN", false},
        {"t[" + LuaQuote(odd) + "]", "", odd, true},
        {"t.d", "", "", true},
        {"t.missing", ".x", "\"1\"", false},
        {"mt", ".x", "1", false},
        {"t.end", "", "1", false},
    };
    for (const Case& c : cases) {
        std::string seen[2];
        for (int pieces = 0; pieces < 2; ++pieces) {
            M.RunCommand("t = {a = {}} mt = setmetatable({}, {})");
            const std::string text = c.Path + c.Field + "=" + (c.Raw ? LuaQuote(c.Value) : c.Value);
            const bool done =
                pieces ? LuaAssignPieces(L(), c.Path, c.Field, c.Value, c.Raw) : LuaAssignDirectly(L(), text);
            EXPECT_EQ(lua_gettop(L()), 0) << text;
            M.RunCommand("seen = savedTableText(t) .. tostring(rawget(mt, 'x'))");
            seen[pieces] = (done ? "done " : "left ") + Global("seen");
        }
        EXPECT_EQ(seen[1], seen[0]) << c.Path << c.Field;
    }
}

// walkOrder(v): every table as Lua's next walks it, keys in its order, nested.
const char* const WalkOrderLua = R"lua(
        function walkOrder(v)
          if type(v) ~= 'table' then return type(v) .. ':' .. tostring(v) end
          local out, k = {'{'}, nil
          repeat
            k = next(v, k)
            if k ~= nil then out[#out + 1] = tostring(k) .. '=' .. walkOrder(v[k]) .. ';' end
          until k == nil
          return table.concat(out) .. '}'
        end
)lua";

// Tables made in one go (at their final size once their shape is known)
// against the same assignments run by Lua one at a time: pairs walks them
// alike, before and after a script adds keys of its own, for every size
// from one key to past a hundred, with keys repeated, tables inside tables
// and shapes met again and again.
TEST_F(LuaTest, TablesMadeInOneGoWalkAsLuaGrowsThem)
{
    M.RunCommand(WalkOrderLua);
    M.RunCommand(R"lua(
        function addOwn(t, n) for i = 1, n do t['own' .. i] = i end end
    )lua");
    std::mt19937 random(78);
    const char* const names[] = {"a", "engineType", "cur", "min", "max", "speed", "onTick", "event", "name",
                                 "description", "x y", "1", "with \"quote\"", "k", "kk", "kkk", "a much longer key name"};
    for (int round = 0; round < 120; ++round) {
        // One shape a round, made three times: learnt, then at its size.
        const int n = 1 + static_cast<int>(random() % (round < 60 ? 12 : 110));
        std::vector<std::string> keys;
        for (int i = 0; i < n; ++i) {
            if (random() % 3 == 0)
                keys.push_back(names[random() % std::size(names)]);
            else
                keys.push_back("key" + std::to_string(random() % 1000));
        }
        const bool nested = round % 4 == 1;
        for (int copy = 0; copy < 3; ++copy) {
            std::vector<TMirrorOp> ops;
            std::string lua = "ref = {}\n";
            for (int i = 0; i < n; ++i) {
                TMirrorOp op;
                op.Key = keys[static_cast<size_t>(i)].data();
                op.KeyLen = keys[static_cast<size_t>(i)].size();
                const std::string key = "ref[" + LuaQuote(keys[static_cast<size_t>(i)]) + "]";
                if (nested && i % 3 == 0) {
                    op.Kind = TMirrorOp::OpenTable;
                    ops.push_back(op);
                    lua += key + " = {}\n";
                    for (const char* inner : {"cur", "min", "max"}) {
                        TMirrorOp value;
                        value.Kind = TMirrorOp::SetNumber;
                        value.Key = inner;
                        value.KeyLen = std::strlen(inner);
                        value.Number = i + copy;
                        ops.push_back(value);
                        lua += key + "." + inner + " = " + std::to_string(i + copy) + "\n";
                    }
                    ops.push_back(TMirrorOp{});
                    continue;
                }
                op.Kind = TMirrorOp::SetNumber;
                op.Number = i * 10 + copy;
                ops.push_back(op);
                lua += key + " = " + std::to_string(i * 10 + copy) + "\n";
            }
            M.RunCommand(lua);
            M.RunCommand("made = {}");
            ASSERT_TRUE(LuaAssignDirectly(L(), "made[\"x\"]={}"));
            ASSERT_TRUE(LuaMirrorMake(L(), "made[\"t\"]", ops)) << round;
            EXPECT_EQ(lua_gettop(L()), 0);
            M.RunCommand("a1, b1 = walkOrder(ref), walkOrder(made.t) addOwn(ref, 40) addOwn(made.t, 40) "
                         "a2, b2 = walkOrder(ref), walkOrder(made.t)");
            EXPECT_EQ(Global("a1"), Global("b1")) << "round " << round << " copy " << copy << " keys " << n;
            EXPECT_EQ(Global("a2"), Global("b2")) << "round " << round << " copy " << copy << " keys " << n;
        }
    }
}

// The ops of a table of n texts "<tag>_<i>" keyed prefix + "0".."<n-1>"
// (keys and texts held in held).
std::vector<TMirrorOp> TextOps(std::vector<std::string>& held, int n, int tag, const std::string& prefix = "k")
{
    held.clear();
    held.reserve(static_cast<size_t>(2 * n));
    std::vector<TMirrorOp> ops(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        TMirrorOp& op = ops[static_cast<size_t>(i)];
        const std::string& key = held.emplace_back(prefix + std::to_string(i * 7 % n));
        const std::string& text = held.emplace_back(std::to_string(tag) + "_" + std::to_string(i));
        op.Kind = TMirrorOp::SetText;
        op.Key = key.data();
        op.KeyLen = key.size();
        op.Outside = text.data();
        op.TextLen = text.size();
    }
    return ops;
}

bool InOuterMake = false;
int NestedMakes = 0;

// A finalizer's mirror: a table of the outer one's shape and tables of
// shapes not met before.
int MakeFromFinalizer(lua_State* L)
{
    static int calls = 0;
    if (InOuterMake) ++NestedMakes;
    ++calls;
    for (int n : {37, 5, 64}) {
        std::vector<std::string> held;
        const std::vector<TMirrorOp> ops = TextOps(held, n, -calls, n == 37 ? "k" : "q" + std::to_string(calls) + "_");
        LuaMirrorMake(L, "nested", ops);
    }
    return 0;
}

// A finalizer that mirrors while a table is made in one go (a collection
// step runs it) makes its own tables without the shapes the outer one is
// reading: both walk as Lua grows them.
TEST_F(LuaTest, AMirrorMadeByAFinalizerDuringAMakeLeavesItWhole)
{
    lua_register(L(), "makeFromFinalizer", MakeFromFinalizer);
    M.RunCommand(WalkOrderLua);
    M.RunCommand(R"lua(
        collectgarbage('setpause', 100) collectgarbage('setstepmul', 1000)
        function proxies()
          for i = 1, 20 do
            local p = newproxy(true)
            getmetatable(p).__gc = function() makeFromFinalizer() end
          end
        end
    )lua");
    std::vector<std::string> held;
    for (int round = 0; round < 200; ++round) {
        const int n = round % 2 ? 37 : 64;
        const std::vector<TMirrorOp> ops = TextOps(held, n, round);
        std::string lua = "ref = {}";
        for (const TMirrorOp& op : ops)
            lua += " ref[" + LuaQuote(std::string(op.Key, op.KeyLen)) + "] = " + LuaQuote(std::string(op.Outside, op.TextLen));
        M.RunCommand(lua);
        M.RunCommand("proxies() made = {}");
        InOuterMake = true;
        const bool made = LuaMirrorMake(L(), "made[\"t\"]", ops);
        InOuterMake = false;
        ASSERT_TRUE(made);
        M.RunCommand("same = walkOrder(ref) == walkOrder(made.t)");
        ASSERT_EQ(LuaEvalStr("tostring(same)"), "true") << "round " << round;
    }
    M.RunCommand("collectgarbage('collect')");
    EXPECT_GT(NestedMakes, 0) << "no finalizer ran during a make";
}

// A table made in one go is where the next assignments and builds below
// its path go; a path through a table with a metatable is left alone.
TEST_F(LuaTest, ATableMadeInOneGoIsThePathsTable)
{
    std::vector<TMirrorOp> ops(1);
    ops[0].Kind = TMirrorOp::SetNumber;
    ops[0].Key = "n";
    ops[0].KeyLen = 1;
    ops[0].Number = 4;
    M.RunCommand("t = {} mt = setmetatable({}, {__newindex = function(t, k, v) rawset(t, k, 'meta') end})");
    EXPECT_FALSE(LuaMirrorMake(L(), "mt[\"x\"][\"y\"]", ops));
    ASSERT_TRUE(LuaAssignDirectly(L(), "t[\"a\"]={}"));
    ASSERT_TRUE(LuaMirrorMake(L(), "t[\"a\"][\"b\"]", ops));
    EXPECT_EQ(LuaMirrorBuild(L(), "t[\"a\"][\"b\"]", ops), 1);
    ASSERT_TRUE(LuaAssignDirectly(L(), "t[\"a\"][\"b\"][\"s\"]=\"text\""));
    M.RunCommand("seen = savedTableText(t) .. tostring(rawget(mt, 'x'))");
    EXPECT_EQ(Global("seen"), "{\n  [\"a\"] = {\n    [\"b\"] = {\n      [\"n\"] = 4,\n      [\"s\"] = \"text\",\n    "
                              "},\n  },\n}nil");
    // A script that spoils the strings kept for the shapes gets no other table.
    M.RunCommand("for k, v in pairs(debug.getregistry()) do if type(v) == 'table' then "
                 "for i, s in pairs(v) do if type(s) == 'string' then v[i] = 'spoilt' end end end end");
    M.RunCommand("t = {}");
    ASSERT_TRUE(LuaAssignDirectly(L(), "t[\"a\"]={}"));
    ASSERT_TRUE(LuaMirrorMake(L(), "t[\"a\"][\"b\"]", ops));
    M.RunCommand("seen = savedTableText(t)");
    EXPECT_EQ(Global("seen"), "{\n  [\"a\"] = {\n    [\"b\"] = {\n      [\"n\"] = 4,\n    },\n  },\n}");
}

// The strings kept for the shapes' keys and texts, read straight or
// through the C interface, are pushed only while they hold the very bytes:
// a script that put other strings of the same lengths there, or other
// values, gets the table the assignments one by one make.
TEST_F(LuaTest, KeptStringsAreUsedOnlyWhileTheyHoldTheirBytes)
{
    M.RunCommand(WalkOrderLua);
    // Each kept string: its bytes turned about (same length, other bytes)
    // where they differ so, else a number, every third one a table.
    const char* const spoil =
        "local n = 0 for k, v in pairs(debug.getregistry()) do if type(v) == 'table' then "
        "for i, s in pairs(v) do if type(s) == 'string' and #s > 0 then n = n + 1 "
        "if n % 3 == 0 then v[i] = {} elseif s:reverse() ~= s then v[i] = s:reverse() else v[i] = 7 end "
        "end end end end spoilt = n";
    std::vector<std::string> held;
    for (const bool straight : {true, false}) {
        LuaSetMirrorReadsStraight(straight);
        for (int round = 0; round < 6; ++round) {
            // Keys "ab0".."ab36" and texts "<round>_<i>": each round a
            // shape met before, its kept strings spoilt on odd rounds.
            const std::vector<TMirrorOp> ops = TextOps(held, 37, round % 2, "ab");
            std::string lua = "ref = {}";
            for (const TMirrorOp& op : ops)
                lua += " ref[" + LuaQuote(std::string(op.Key, op.KeyLen)) + "] = " +
                       LuaQuote(std::string(op.Outside, op.TextLen));
            M.RunCommand(lua);
            if (round % 2) {
                M.RunCommand(spoil);
                EXPECT_NE(Global("spoilt"), "0");
            }
            M.RunCommand("made = {}");
            ASSERT_TRUE(LuaMirrorMake(L(), "made[\"t\"]", ops)) << round;
            M.RunCommand("same = walkOrder(ref) == walkOrder(made.t)");
            EXPECT_EQ(LuaEvalStr("tostring(same)"), "true") << "straight " << straight << " round " << round;
        }
    }
    LuaSetMirrorReadsStraight(true);
}

// A subtree's ops go into the table the last assignment made, and only
// while no Lua has run since.
TEST_F(LuaTest, ABuildGoesIntoTheTableJustMade)
{
    std::vector<TMirrorOp> ops(6);
    const std::string text = "a \"text\"\n";
    ops[0].Kind = TMirrorOp::OpenTable;
    ops[0].Key = "sub";
    ops[0].KeyLen = 3;
    ops[1].Kind = TMirrorOp::SetNumber;
    ops[1].Key = "n";
    ops[1].KeyLen = 1;
    ops[1].Number = 2.5;
    ops[2].Kind = TMirrorOp::CloseTable;
    ops[3].Kind = TMirrorOp::SetText;
    ops[3].Key = "s";
    ops[3].KeyLen = 1;
    ops[3].Outside = text.data();
    ops[3].TextLen = text.size();
    ops[4].Kind = TMirrorOp::SetText;
    ops[4].Key = "i";
    ops[4].KeyLen = 1;
    ops[4].Inline[0] = '7';
    ops[4].InlineLen = 1;
    ops[4].TextLen = 1;
    ops[5].Kind = TMirrorOp::SetText;
    ops[5].Key = "a\0b";
    ops[5].KeyLen = 3;
    ops[5].Outside = "";
    M.RunCommand("t = {} u = {}");
    ASSERT_TRUE(LuaAssignDirectly(L(), "t[\"x\"]={}"));
    EXPECT_EQ(LuaMirrorBuild(L(), "u", ops), -1) << "u is no table the mirror made or went through";
    EXPECT_EQ(LuaMirrorBuild(L(), "t[\"x\"]", ops), 6);
    EXPECT_EQ(lua_gettop(L()), 0);
    M.RunCommand("seen = savedTableText(t)");
    EXPECT_EQ(Global("seen"), "{\n  [\"x\"] = {\n    [\"a\\000b\"] = \"\",\n    [\"i\"] = \"7\",\n    [\"s\"] = "
                              "\"a \\\"text\\\"\\\n\",\n    [\"sub\"] = {\n      [\"n\"] = 2.5,\n    },\n  },\n}");
    // Lua ran: what it did to the tables is not known.
    M.RunCommand("t.x = nil");
    EXPECT_EQ(LuaMirrorBuild(L(), "t[\"x\"]", ops), -1);
    M.RunCommand("seen = savedTableText(t)");
    EXPECT_EQ(Global("seen"), "{\n}");
}

// The tables the mirror's last path went through are let go once that
// path is forgotten: a read outside the mirror forgets it.
TEST_F(LuaTest, AForgottenPathHoldsNoTable)
{
    M.RunCommand("t = {} held = setmetatable({}, {__mode = 'v'})");
    ASSERT_TRUE(LuaAssignDirectly(L(), "t[\"x\"]={}"));
    ASSERT_TRUE(LuaAssignDirectly(L(), "t[\"x\"][\"y\"]={}"));
    M.RunCommand("held[1], held[2] = t, t.x.y t = nil");
    EXPECT_EQ(LuaEvalStr("1 + 1"), "2");
    M.RunCommand("collectgarbage() collectgarbage() n = #held");
    EXPECT_EQ(Global("n"), "0");
    EXPECT_EQ(lua_gettop(L()), 0);
}

// An engine function that makes its argument's assignment directly.
int AssignDirectly(lua_State* L)
{
    lua_pushboolean(L, LuaAssignDirectly(L, LuaArgStr(L, 1)));
    return 1;
}

// One assignment after another starts from the tables the last one went
// through; whatever Lua did in between, each lands where Lua's own run of
// the text puts it, and a read of the mirror sees what Lua holds.
TEST_F(LuaTest, DirectAssignmentsInARowLandWhereLuaPutsThem)
{
    struct TStep {
        std::string Text;
        bool Lua;  // run as Lua code, not as a mirror assignment
    };
    const TStep steps[] = {
        {"t={}", false},
        {"t[\"a\"]={}", false},
        {"t[\"a\"][\"x\"]=1", false},
        {"t[\"b\"]={}", false},
        {"t[\"b\"][\"y\"]=\"2\"", false},
        {"t[\"a\"][\"z\"]=3", false},
        {"t.a = {fresh = true}", true},
        {"t[\"a\"][\"w\"]=4", false},
        {"t[\"b\"][\"s\"]={}", false},
        {"t[\"b\"][\"s\"][\"deep\"]=5", false},
        {"t[\"b\"]=nil", false},
        {"t[\"b\"][\"s\"][\"deep\"]=6", false},  // fails in Lua too
        {"t[\"c\"]=\"text\"", false},
        {"t[\"c\"][\"q\"]=1", false},  // fails in Lua too
        {"t[\"d\"]={}", false},
        {"direct('t[\"d\"][\"k\"]=1') t.d = {other = 1} direct('t[\"d\"][\"k2\"]=2')", true},
        {"t[\"d\"][\"k3\"]=3", false},
        {"t = {again = {}}", true},
        {"t[\"again\"][\"n\"]=7", false},
        {"t[\"a\"]={}", false},
    };
    lua_register(L(), "direct", LuaSafe<AssignDirectly>);
    const std::string dump =
        "local function dump(v) if type(v) ~= 'table' then return type(v) .. ':' .. tostring(v) end "
        "local keys = {} for k in pairs(v) do keys[#keys + 1] = k end "
        "table.sort(keys, function(p, q) return tostring(p) < tostring(q) end) "
        "local out = '{' for _, k in ipairs(keys) do out = out .. tostring(k) .. '=' .. "
        "dump(v[k]) .. ',' end return out .. '}' end ";
    std::vector<std::string> seen[2];
    for (int direct = 0; direct < 2; ++direct) {
        M.RunCommand("t = nil");
        for (const TStep& step : steps) {
            if (step.Lua || !direct || !LuaAssignDirectly(L(), step.Text)) M.RunCommand(step.Text);
            M.RunCommand(dump + "seen = dump(t)");
            seen[direct].push_back(Global("seen"));
        }
    }
    for (size_t i = 0; i < std::size(steps); ++i) EXPECT_EQ(seen[1][i], seen[0][i]) << steps[i].Text;

    M.RunCommand("t = {b = {y = 'old'}, c = {1}}");
    EXPECT_EQ(LuaMirrorEvalStr("t[\"b\"][\"y\"]"), "old");
    M.RunCommand("t.b = {y = 'new'}");
    EXPECT_EQ(LuaMirrorEvalStr("t[\"b\"][\"y\"]"), "new");
    EXPECT_EQ(LuaMirrorEvalStr("t[\"b\"][\"z\"]"), "");
    EXPECT_EQ(LuaMirrorEvalStr("t[\"c\"][\"1\"]"), "");
    EXPECT_EQ(LuaAssignDirectly(L(), "t[\"b\"][\"y\"]=\"written\""), true);
    EXPECT_EQ(LuaMirrorEvalStr("t[\"b\"][\"y\"]"), "written");
    EXPECT_EQ(LuaEvalStr("t.b.y"), "written");
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(LuaTest, EvalBool)
{
    const struct {
        const char* Expr;
        bool Expected;
    } cases[] = {
        {"nil", false}, {"false", false}, {"1 == 2", false}, {"true", true}, {"0", true}, {"''", true},
        // A failing expression leaves a as the empty text, which Lua holds true.
        {"undefined.x", true},
    };
    for (const auto& c : cases) EXPECT_EQ(LuaEvalBool(c.Expr), c.Expected) << c.Expr;
}

TEST_F(LuaTest, EvalList)
{
    using V = std::vector<std::string>;
    const struct {
        const char* Expr;
        V Expected;
    } cases[] = {
        {"'x^y^z'", {"x", "y"}},
        {"'x^y^'", {"x", "y"}},
        {"'xyz'", {}},
        {"''", {}},
        {"'^^'", {"", ""}},
        {"'a b^^c^'", {"a b", "", "c"}},
        {"12", {}},
        {"nosuch.table", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(LuaEvalList(c.Expr), c.Expected) << c.Expr;
}

TEST_F(LuaTest, GetGameTableQuotesTheName)
{
    M.RunCommand("function GetGameTable(n) return n .. '^second^' end");
    EXPECT_EQ(LuaGetGameTable("ships\"] os.exit(3) --"),
              (std::vector<std::string>{"ships\"] os.exit(3) --", "second"}));
}

TEST_F(LuaTest, ObjTick)
{
    M.RunCommand("function obj_Tick(ms) ticked = ms end");
    ScriptObjTick(120);
    EXPECT_EQ(Global("ticked"), "120");
}

TEST_F(LuaTest, LibrariesAreOpen)
{
    for (const char* lib : {"io", "os", "string", "debug", "table", "math"})
        EXPECT_TRUE(LuaEvalBool("type(" + std::string(lib) + ") == 'table'")) << lib;
    EXPECT_EQ(LuaEvalStr("string.format('%d', 3) .. math.floor(2.5) .. table.concat({1,2})"), "3212");
}

TEST_F(LuaTest, EveryRegisteredNameIsAFunction)
{
    const auto& table = EngineFunctionTable();
    EXPECT_EQ(table.size(), 153u);
    std::set<std::string> names;
    for (const auto& row : table) {
        names.insert(row.Name);
        lua_getglobal(L(), row.Name);
        EXPECT_EQ(lua_type(L(), -1), LUA_TFUNCTION) << row.Name;
        lua_pop(L(), 1);
    }
    EXPECT_EQ(names.size(), 152u);
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(LuaTest, StubsReportAndTheScriptGoesOn)
{
    M.RunCommand("engine_CreateScene(1, 2); after = 'yes'");
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(yorv_test::Reports()[0].Message, "engine_CreateScene: not implemented yet");
    EXPECT_EQ(yorv_test::Reports()[0].Flags, "m");
    EXPECT_EQ(Global("after"), "yes");
    yorv_test::Reports().clear();
    M.RunCommand("set('x')");
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(yorv_test::Reports()[0].Message, "set: not implemented yet");
}

int ReturnsSeven(lua_State* L)
{
    lua_pushnumber(L, 7);
    return 1;
}

TEST_F(LuaTest, FilledInFunctionsAndTheirSharedNames)
{
    auto& table = EngineFunctionTable();
    const auto saved = table;
    ASSERT_TRUE(SetEngineFunction("engine_Desktop", LuaSafe<ReturnsSeven>));
    ASSERT_TRUE(SetEngineFunction("engine_GetPlanetSystemHelpersList", LuaSafe<ReturnsSeven>));
    EXPECT_FALSE(SetEngineFunction("engine_NoSuchFunction", LuaSafe<ReturnsSeven>));
    {
        TLuaMachine other;
        other.Init();
        LuaMachine = &other;
        EXPECT_EQ(LuaEvalStr("engine_Desktop() + run() + set()"), "21");
        EXPECT_EQ(LuaEvalStr("engine_GetPlanetSystemHelpersList()"), "7");
        LuaMachine = &M;
    }
    table = saved;
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(LuaTest, TenThousandFailingCommandsKeepTheStack)
{
    lua_pushnumber(L(), 1);
    lua_pushstring(L(), "keep");
    const int top = lua_gettop(L());
    const char* failing[] = {"x = = 1", "nosuch()", "error('e')", "error({})", "local t = nil; t.x = 1", "(",
                             "return 1, 2, 3"};
    for (int i = 0; i < 10000; ++i) M.RunCommand(failing[i % 7]);
    EXPECT_EQ(lua_gettop(L()), top);
    for (int i = 0; i < 1000; ++i) {
        LuaEvalStr("nosuch.x");
        LuaEvalList("'a^b^'");
        M.RunScript("no/such/file.lua");
    }
    EXPECT_EQ(lua_gettop(L()), top);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

int DestroyedCount = 0;
struct TCounted {
    ~TCounted() { ++DestroyedCount; }
};

int Throws(lua_State*)
{
    TCounted guard;
    std::string text(100, 'x');  // heap memory that must be freed on the way out
    std::vector<int> v(1000, 1);
    throw std::runtime_error("boom " + text.substr(0, 3));
}

int RaisesScriptError(lua_State*)
{
    TCounted guard;
    throw ELuaScriptError("engine_Test: no such ship");
}

int ReportsFatal(lua_State*)
{
    ReportError("engine_Test fault", "mhl");
    return 0;
}

class LuaFaultTest : public LuaTest {
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        RegisterLuaFunction(L(), "engine_Throws", LuaSafe<Throws>);
        RegisterLuaFunction(L(), "engine_Fatal", LuaSafe<ReportsFatal>);
        RegisterLuaFunction(L(), "engine_ScriptError", LuaSafe<RaisesScriptError>);
        DestroyedCount = 0;
    }
};

TEST_F(LuaFaultTest, AThrowingFunctionIsReportedOnce)
{
    EXPECT_THROW(M.RunCommand("engine_Throws(1)"), EShutdownRequested);
    EXPECT_EQ(DestroyedCount, 1);
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    const auto& r = yorv_test::Reports()[0];
    EXPECT_EQ(r.Flags, "mhl");
    EXPECT_EQ(r.Message.rfind("TLuaMachine.RunCommand - error while running script: engine_Throws(1), HOOKCALL:  name: "
                              "engine_Throws, namewhatglobal, what: C",
                              0),
              0u)
        << r.Message;
    EXPECT_NE(r.Message.find(", HOOKLINE: "), std::string::npos);
    EXPECT_NE(r.Message.find("engine_Throws: boom xxx"), std::string::npos);
    EXPECT_EQ(lua_gettop(L()), 0);
    // The state is still good.
    M.RunCommand("fine = 1");
    EXPECT_EQ(Global("fine"), "1");
}

TEST_F(LuaFaultTest, AScriptThatCatchesTheErrorGoesOnAndTheFaultIsStillReported)
{
    EXPECT_THROW(M.RunCommand("ok, msg = pcall(engine_Throws); went_on = 1; engine_Throws()"), EShutdownRequested);
    EXPECT_EQ(Global("went_on"), "1");
    EXPECT_NE(Global("msg").find(": boom xxx"), std::string::npos) << Global("msg");
    EXPECT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(DestroyedCount, 2);
}

TEST_F(LuaFaultTest, AScriptErrorIsAPlainLuaErrorAndNoFault)
{
    // Caught: the chunk goes on; not caught: the chunk stops there and play
    // goes on. Neither is reported.
    M.RunCommand("ok, msg = pcall(engine_ScriptError); ok = tostring(ok); went_on = 1");
    EXPECT_EQ(Global("ok"), "false");
    EXPECT_EQ(Global("msg"), "engine_Test: no such ship");
    EXPECT_EQ(Global("went_on"), "1");
    M.RunCommand("engine_ScriptError(); not_reached = 1");
    EXPECT_EQ(Global("not_reached"), "");
    EXPECT_TRUE(yorv_test::Reports().empty());
    EXPECT_EQ(DestroyedCount, 2);
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(LuaFaultTest, AFatalReportInsideReachesTheCaller)
{
    EXPECT_THROW(M.RunCommand("engine_Fatal(); not_reached = 1"), EShutdownRequested);
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(yorv_test::Reports()[0].Message, "engine_Test fault");
    EXPECT_EQ(Global("not_reached"), "");
    // Through a nested Lua call as well.
    yorv_test::Reports().clear();
    EXPECT_THROW(M.RunCommand("engine_DoString('engine_Fatal()')"), EShutdownRequested);
    EXPECT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(LuaFaultTest, AValueReaderPassesTheFaultOn)
{
    EXPECT_THROW(LuaEvalStr("engine_Throws()"), EShutdownRequested);
    EXPECT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(lua_gettop(L()), 0);
}

class LuaFileTest : public LuaTest {
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        Dir = yorv_test::MakeTempDir();
        std::filesystem::create_directories(Dir + "/Scripts/Sub");
        Write("Scripts/Sub/Lib.lua", "lib_loaded = (lib_loaded or 0) + 1; return 'from lib'");
        Write("Scripts/main.lua", "main_ran = 1");
        Write("Scripts/broken.lua", "this is not lua");
        Write("Scripts/faulty.lua", "engine_Throws()");
        RegisterLuaFunction(L(), "engine_Throws", LuaSafe<Throws>);
        SavedDataPath = DataPath;
        DataPath = Dir + "/";
    }
    void TearDown() override
    {
        DataPath = SavedDataPath;
        LuaTest::TearDown();
    }
    void Write(const std::string& rel, const std::string& text)
    {
        std::ofstream(Dir + "/" + rel, std::ios::binary) << text;
    }
    std::string Dir, SavedDataPath;
};

TEST_F(LuaFileTest, RunScriptResolvesBackslashesAndCase)
{
    M.RunScript("SCRIPTS\\MAIN.LUA");
    EXPECT_EQ(Global("main_ran"), "1");
    script_Init();
    M.RunScript("scripts\\sub\\lib.lua");
    EXPECT_EQ(Global("lib_loaded"), "1");
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(LuaFileTest, MissingAndBrokenScriptsAreNotReported)
{
    M.RunScript("Scripts/none.lua");
    M.RunScript("Scripts/broken.lua");
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(LuaFileTest, AFaultInAScriptIsReportedWithItsPath)
{
    EXPECT_THROW(M.RunScript("Scripts/faulty.lua"), EShutdownRequested);
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(yorv_test::Reports()[0].Message.rfind(
                  "TLuaMachine.RunScript fault - script: " + Dir + "/Scripts/faulty.lua", 0),
              0u);
}

TEST_F(LuaFileTest, DofileLoadfileAndIoOpenResolveNames)
{
    const std::string base = LuaQuote(Dir + "\\scripts\\SUB\\");
    M.RunCommand("r1 = dofile(" + base + " .. 'LIB.lua')");
    EXPECT_EQ(Global("r1"), "from lib");
    M.RunCommand("local f = loadfile(" + base + " .. 'lib.LUA'); r2 = f and f()");
    EXPECT_EQ(Global("r2"), "from lib");
    M.RunCommand("local f = io.open(" + base + " .. 'Lib.lua', 'rb'); r3 = f and f:read('*a'); if f then f:close() end");
    EXPECT_EQ(Global("r3").substr(0, 10), "lib_loaded");
    M.RunCommand("n = 0; for l in io.lines(" + base + " .. 'lib.lua') do n = n + 1 end");
    EXPECT_EQ(Global("n"), "1");
    M.RunCommand("r4, e4 = loadfile('no/such.lua')");
    EXPECT_EQ(LuaEvalStr("type(r4) .. type(e4)"), "nilstring");
    M.RunCommand("local f = io.open(" + LuaQuote(Dir + "\\SCRIPTS\\new.txt") + ", 'w'); f:write('hi'); f:close()");
    EXPECT_TRUE(std::filesystem::exists(Dir + "/Scripts/new.txt"));
    M.RunCommand("r5 = os.rename(" + LuaQuote(Dir + "\\scripts\\NEW.TXT") + ", " +
                 LuaQuote(Dir + "\\SCRIPTS\\moved.txt") + ")");
    EXPECT_EQ(LuaEvalStr("tostring(r5)"), "true");
    EXPECT_TRUE(std::filesystem::exists(Dir + "/Scripts/moved.txt")) << "both names resolved";
    M.RunCommand("r6 = os.remove(" + LuaQuote(Dir + "\\scripts\\MOVED.txt") + ")");
    EXPECT_EQ(LuaEvalStr("tostring(r6)"), "true");
    EXPECT_FALSE(std::filesystem::exists(Dir + "/Scripts/moved.txt"));
}

// Dir is the game folder, the test works in a player's folder: scripts read
// the shipped file and write their own copy, never the shipped one.
TEST_F(LuaFileTest, ScriptsWriteIntoThePlayersFolderOnly)
{
    const std::string player = Dir + "_player";
    std::filesystem::remove_all(player);
    std::filesystem::create_directories(player);
    Write("new.cfg", "shipped");
    Write("Scripts/gone.txt", "keep");
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(player);
    fs::SetGameFolder(Dir);
    M.RunCommand("local f = io.open('NEW.CFG', 'rb'); r1 = f and f:read('*a'); if f then f:close() end");
    M.RunCommand("local f = io.open('new.cfg.tmp', 'wb'); f:write('mine'); f:close()");
    M.RunCommand("r2 = os.rename('new.cfg.tmp', 'New.cfg')");
    M.RunCommand("io.output('out.txt'); io.write('x'); io.close(); io.output(io.stdout)");
    M.RunCommand("local f = io.open('new.cfg', 'a+'); f:write('+'); f:close()");
    M.RunCommand("r3, e3 = os.remove('scripts/gone.txt')");
    M.RunCommand("local f = io.open('new.cfg', 'rb'); r4 = f and f:read('*a'); if f then f:close() end");
    fs::SetGameFolder("");
    std::filesystem::current_path(old);
    EXPECT_EQ(Global("r1"), "shipped");
    EXPECT_EQ(LuaEvalStr("tostring(r2)"), "true");
    EXPECT_EQ(LuaEvalStr("tostring(r3)"), "nil") << "a shipped file is not the player's to remove";
    EXPECT_EQ(Global("r4"), "mine+");
    std::string text;
    std::ifstream(Dir + "/new.cfg") >> text;
    EXPECT_EQ(text, "shipped");
    EXPECT_TRUE(std::filesystem::exists(Dir + "/Scripts/gone.txt"));
    EXPECT_TRUE(std::filesystem::exists(player + "/New.cfg"));
    EXPECT_TRUE(std::filesystem::exists(player + "/out.txt"));
    EXPECT_FALSE(std::filesystem::exists(Dir + "/out.txt"));
}

}  // namespace

namespace {

TEST_F(LuaTest, RepeatedTextsRunEveryTimeWithTodaysGlobals)
{
    M.RunCommand("n = 0; function step() n = n + 1 end");
    for (int i = 0; i < 3; ++i) M.RunCommand("step()");
    EXPECT_EQ(Global("n"), "3") << "a cached chunk still runs each time";
    M.RunCommand("function step() n = n + 10 end");
    M.RunCommand("step()");
    EXPECT_EQ(Global("n"), "13") << "the chunk looks its globals up when it runs";
    const int top = lua_gettop(L());
    for (int i = 0; i < 3; ++i) M.RunCommand("this is not lua");
    EXPECT_EQ(lua_gettop(L()), top);
}

TEST_F(LuaTest, ManyDistinctTextsStillRun)
{
    M.RunCommand("sum = 0");
    for (int i = 0; i < 10000; ++i) M.RunCommand("sum = sum + " + std::to_string(i % 7) + " -- " + std::to_string(i));
    int expected = 0;
    for (int i = 0; i < 10000; ++i) expected += i % 7;
    EXPECT_EQ(Global("sum"), std::to_string(expected));
}

// A quit request ends a script that never returns, wherever it loops; the
// host and the state go on. The check is asked about every million
// instructions, and a script that ends in time never hears of it.
TEST_F(LuaTest, AQuitRequestEndsAnEndlessScript)
{
    int asked = 0;
    bool quit = false;
    M.SetQuitCheck([&] {
        ++asked;
        return quit ? std::string("test quit") : std::string();
    });
    M.RunCommand("for i = 1, 3000000 do end; finished = 1");
    EXPECT_EQ(Global("finished"), "1");
    EXPECT_GE(asked, 2);

    quit = true;
    const char* loops[] = {
        "while true do end",
        "function f() while true do local t = {} end end; f()",
        "engine_DoString('while true do end')",
        "while true do engine_DoString('for i = 1, 100 do end') end",
    };
    for (const char* text : loops) {
        SCOPED_TRACE(text);
        asked = 0;
        M.RunCommand(text);
        EXPECT_GE(asked, 1);
        EXPECT_EQ(lua_gettop(L()), 0);
    }
    // The error names the cause (and where the script was).
    M.RunCommand("ok, msg = pcall(function() while true do end end)");
    EXPECT_NE(Global("msg").find("script stopped: test quit"), std::string::npos) << Global("msg");
    EXPECT_TRUE(yorv_test::Reports().empty());
    quit = false;
    M.RunCommand("fine = 1");
    EXPECT_EQ(Global("fine"), "1");
    M.SetQuitCheck(nullptr);
    M.RunCommand("for i = 1, 2000000 do end; unasked = 1");
    EXPECT_EQ(Global("unasked"), "1");
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(LuaTest, ALongCallNamesItsFileAndLineOnce)
{
    // No wait at all: the second look at the clock inside one call tells.
    M.SetSlowCallLimit(std::chrono::milliseconds(0));
    const std::string dir = yorv_test::MakeTempDir();
    {
        std::ofstream f(dir + "/slow.lua");
        f << "-- spins\nfunction spin(n)\n  for i = 1, n do end\nend\nspin(20000000)\n";
    }
    const std::string told = "Lua: one call has run for ";
    testing::internal::CaptureStderr();
    M.DoFile(dir + "/slow.lua");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountOf(err, told), 1u) << err;
    EXPECT_NE(err.find("slow.lua:3\n"), std::string::npos) << err;

    // Many short calls are no long one, however much they run together.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 100; ++i) M.RunCommand("for i = 1, 50000 do end");
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountOf(err, told), 0u) << err;

    // A quit request still ends an endless call, which was named once.
    int asked = 0;
    M.SetQuitCheck([&] { return ++asked >= 6 ? std::string("test quit") : std::string(); });
    testing::internal::CaptureStderr();
    M.RunCommand("local n = 0\nwhile true do n = n + 1 end");
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountOf(err, told), 1u) << err;
    EXPECT_NE(err.find(":2\n"), std::string::npos) << err;
    EXPECT_GE(asked, 6);
    M.SetQuitCheck(nullptr);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// Past the cap scripts get Lua's own error, and the host reports it as fatal
// once the call is back; the state is still usable for the shut-down.
TEST_F(LuaTest, TheMemoryCapStopsAGrowingString)
{
    M.SetMemoryCap(size_t(8) << 20);
    EXPECT_THROW(M.RunCommand("ok, msg = pcall(function() local s = 'x' while true do s = s .. s end end); "
                              "error(msg, 0)"),
                 EShutdownRequested);
    EXPECT_EQ(Global("msg"), "not enough memory");
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(yorv_test::Reports()[0].Message,
              "TLuaMachine: the scripts passed their memory cap of 8 MB (YORV_LUA_MAX_MB): not enough memory");
    EXPECT_EQ(yorv_test::Reports()[0].Flags, "mh");
    EXPECT_LE(M.MemoryInUse(), size_t(8) << 20);
    yorv_test::Reports().clear();
    M.RunCommand("fine = 1");
    EXPECT_EQ(Global("fine"), "1");
    EXPECT_TRUE(yorv_test::Reports().empty()) << "one report for one refusal";
}

TEST(LuaMemoryCap, FromTheEnvironment)
{
    constexpr size_t MB = size_t(1) << 20;
    const struct {
        const char* Value;
        size_t Bytes;
    } rows[] = {{nullptr, 1024 * MB}, {"64", 64 * MB}, {"4096", 4096 * MB}, {"", 1024 * MB},
                {"0", 1024 * MB},    {"-5", 1024 * MB}, {"lots", 1024 * MB}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Value ? row.Value : "unset");
        if (row.Value)
            setenv("YORV_LUA_MAX_MB", row.Value, 1);
        else
            unsetenv("YORV_LUA_MAX_MB");
        EXPECT_EQ(LuaMemoryCap(), row.Bytes);
    }
    unsetenv("YORV_LUA_MAX_MB");
}

}  // namespace
