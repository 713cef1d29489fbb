// The instruction budget of the Lua host: pcallLimited stops a chunk that
// runs too long, gives pcall's results otherwise, never lets an inner budget
// outgrow the outer one, and keeps the quit check running inside.
#include <gtest/gtest.h>

#include "core/LuaMachine.h"
#include "support/TestSupport.h"

namespace {

class LuaBudget : public ::testing::Test {
protected:
    void SetUp() override
    {
        M.Init();
        M.SetErrorEcho(false);
        M.SetQuitCheck(nullptr);
        LuaMachine = &M;
    }
    void TearDown() override { LuaMachine = nullptr; }
    std::string Eval(const std::string& expr) { return LuaEvalStr(expr); }
    TLuaMachine M;
};

TEST_F(LuaBudget, ResultsAndStops)
{
    struct Case {
        const char* Code;  // sets ok, r, b
        const char* Ok;
        const char* A;
    } cases[] = {
        {"ok, r, b = pcallLimited(1000, function(x, y) return x + y, 'two' end, 2, 3)", "true", "5"},
        {"ok, r = pcallLimited(100000, function() while true do end end)", "false", "instruction budget spent"},
        {"ok, r = pcallLimited(100000, function() error('own', 0) end)", "false", "own"},
        {"ok, r = pcallLimited(1e6, function() local n = 0 for i = 1, 1000 do n = n + i end return n end)", "true",
         "500500"},
        // The inner budget is cut to what the outer one has left.
        {"ok, r = pcallLimited(50000, function() local r = { pcallLimited(1e9, function() while true do end end) } "
         "return r[2] end)",
         "true", "instruction budget spent"},
        {"ok, r = pcall(pcallLimited, 'x', print)", "false", "number expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        M.RunCommand("ok, r, b = nil, nil, nil");
        M.RunCommand(c.Code);
        EXPECT_EQ(Eval("tostring(ok)"), c.Ok);
        EXPECT_NE(Eval("tostring(r)").find(c.A), std::string::npos) << Eval("tostring(r)");
    }
    // Outside a budget nothing is counted against anyone.
    M.RunCommand("for i = 1, 3000000 do end; done = 1");
    EXPECT_EQ(Eval("done"), "1");
}

TEST_F(LuaBudget, TheQuitCheckRunsInsideABudget)
{
    int asked = 0;
    M.SetQuitCheck([&] {
        ++asked;
        return std::string("test quit");
    });
    M.RunCommand("ok, r = pcallLimited(1e9, function() while true do end end)");
    EXPECT_GE(asked, 1);
    EXPECT_EQ(Eval("tostring(ok)"), "false");
    EXPECT_NE(Eval("tostring(r)").find("script stopped: test quit"), std::string::npos);
}

TEST_F(LuaBudget, CompilesChecksWithoutRunning)
{
    std::string error;
    EXPECT_TRUE(M.Compiles("ran = 1 return {}", "=t", error));
    EXPECT_EQ(Eval("tostring(ran)"), "nil");
    EXPECT_FALSE(M.Compiles("return {", "=t", error));
    EXPECT_NE(error.find("t:"), std::string::npos) << error;
    EXPECT_FALSE(M.Compiles(std::string("\033Lua\x51", 5), "=t", error));
    EXPECT_EQ(lua_gettop(M.State()), 0);
}

}  // namespace
