// engine_AttackActuality against fixture Lua functions that log their calls:
// the reputation cut-off, the sensor reach, the final formula, quoted ids.
#include <gtest/gtest.h>

#include <string>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "game/ai_roles.h"
#include "support/TestSupport.h"

namespace {

class AttackActuality : public ::testing::Test {
protected:
    void SetUp() override
    {
        GE_RegisterAiFunctions();
        M.Init();
        M.SetErrorEcho(false);
        LuaMachine = &M;
        // The answer of getRoundShipParamVar depends on id and p; k is merely logged. An id
        // missing from ships raises a Lua error there, while getAlParam gives nil for an id
        // missing from al.
        M.RunCommand(
            "calls = '' al = {} rep = 0 ships = {} "
            "function getAlParam(id, key) calls = calls .. 'al:' .. id .. ':' .. key .. ' ' "
            "  return (al[id] or {})[key] end "
            "function getShipFraction(id) calls = calls .. 'fr:' .. id .. ' ' return 'f_' .. id end "
            "function getShipFractRep(id, f) calls = calls .. 'rep:' .. id .. ':' .. f .. ' ' return rep end "
            "function getRoundShipParamVar(id, p, k) calls = calls .. 'par:' .. id .. ':' .. p .. ':' .. k .. ' ' "
            "  return ships[id][p] end");
    }
    // M dies with the fixture after this, so the global pointer must be cleared first.
    void TearDown() override { LuaMachine = nullptr; }
    // The attack value of target for attacker at distance, as Lua's text.
    std::string Value(const std::string& attacker, const std::string& target, const std::string& distance)
    {
        M.RunCommand("calls = '' r = engine_AttackActuality(" + LuaQuote(attacker) + ", " + LuaQuote(target) + ", " +
                     LuaQuote(distance) + ")");
        return LuaEvalStr("r");
    }
    std::string Calls() { return LuaEvalStr("calls"); }

    TLuaMachine M;
};

TEST_F(AttackActuality, Table)
{
    // The row with 77 in full: C = -50 because the loyalty is at least 50, C + R = -10, E = 80 -
    // 10 - 1000 / 500 = 68, and the result is 68 + 10 - 1000 / 1000. At distance 750, E would be
    // 68.5 but counts as 68, hence 68 + 10 - 0.75 = 77.25.
    const struct {
        const char* Case;
        int Loyalty;
        int Rep;
        const char* Alt;
        int Sensibility;  // of the attacker, or of Alt when set
        int Invisibility;
        const char* Distance;
        const char* Result;
    } rows[] = {
        {"loyal and well liked: C + R = 10", 60, 60, "", 80, 10, "1000", "0"},
        {"C + R exactly 0", 60, 50, "", 80, 10, "1000", "0"},
        {"reputation 40 goes on: 68 + 10 - 1", 60, 40, "", 80, 10, "1000", "77"},
        {"E exactly 0", 60, 40, "", 12, 10, "1000", "0"},
        {"E below 0", 60, 40, "", 10, 10, "500", "0"},
        {"E capped at 100; disloyal C = L - 150", 10, 30, "", 500, 0, "2500", "207.5"},
        {"a fraction of the distance is cut from E", 60, 40, "", 80, 10, "750", "77.25"},
        {"the sensor of the other object", 60, 40, "eye", 30, 10, "1000", "27"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        // With Alt set, the attacker keeps a sensibility of 1, and 1 - 10 - 2 would give a result
        // of 0. The expected 27 therefore shows that the 30 of eye was read.
        M.RunCommand("al.att = { loyalty = " + std::to_string(row.Loyalty) + ", altObj = " + LuaQuote(row.Alt) +
                     " } rep = " + std::to_string(row.Rep) + " ships = { att = { sensibility = 1 }, eye = { sensibility = " +
                     std::to_string(row.Sensibility) + " }, tgt = { invisibility = " +
                     std::to_string(row.Invisibility) + " } } " + (std::string(row.Alt).empty()
                                                                     ? "ships.att.sensibility = " +
                                                                           std::to_string(row.Sensibility)
                                                                     : std::string()));
        EXPECT_EQ(Value("att", "tgt", row.Distance), row.Result);
        // A result of 0 has two causes. Where E is what stops at 0, C + R is -10 and the sensors
        // have been asked, so the short log is expected just where C + R is at least 0.
        if (std::string(row.Result) == "0" && row.Rep + (row.Loyalty >= 50 ? -50 : row.Loyalty - 150) >= 0) {
            EXPECT_EQ(Calls(), "al:att:loyalty fr:tgt rep:att:f_tgt ") << "steps 5 to 7 are not reckoned";
        }
    }
}

TEST_F(AttackActuality, ReputationFortyReadsTheSensorsInOrder)
{
    M.RunCommand("al.att = { loyalty = 60, altObj = '' } rep = 40 "
                 "ships = { att = { sensibility = 80 }, tgt = { invisibility = 10 } }");
    Value("att", "tgt", "1000");
    EXPECT_EQ(Calls(), "al:att:loyalty fr:tgt rep:att:f_tgt al:att:altObj par:att:sensibility:cur "
                       "par:tgt:invisibility:cur ");
}

TEST_F(AttackActuality, IdsHoldingQuotesAreDataNotCode)
{
    // The quotes and the ]] could end a Lua string early; the assignment behind them would then
    // run and leave x at 1.
    const std::string odd = "a\"b]]') x = 1 --";
    M.RunCommand("x = 0 al[" + LuaQuote(odd) + "] = { loyalty = 60, altObj = '' } rep = 40 ships = { [" +
                 LuaQuote(odd) + "] = { sensibility = 80 }, [" + LuaQuote(odd + "t") + "] = { invisibility = 10 } }");
    EXPECT_EQ(Value(odd, odd + "t", "1000"), "77");
    EXPECT_EQ(LuaEvalStr("x"), "0");
    EXPECT_NE(Calls().find("rep:" + odd + ":f_" + odd + "t "), std::string::npos) << Calls();
}

TEST_F(AttackActuality, FewerThanThreeArgumentsIsALuaError)
{
    // pcall keeps the error inside Lua, where ok and err can be read. Value is not used here, so
    // calls is still the empty string from SetUp.
    M.RunCommand("ok, err = pcall(engine_AttackActuality, 'att', 'tgt')");
    EXPECT_EQ(LuaEvalStr("tostring(ok)"), "false");
    EXPECT_NE(LuaEvalStr("err").find("engine_AttackActuality"), std::string::npos);
    EXPECT_EQ(Calls(), "") << "nothing was asked";
}

TEST_F(AttackActuality, ABadDistanceIsFatalWithItsContext)
{
    M.RunCommand("al.att = { loyalty = 60, altObj = '' } rep = 40 "
                 "ships = { att = { sensibility = 80 }, tgt = { invisibility = 10 } }");
    // Unlike a missing argument, this failure leaves Lua as a C++ exception that passes out of
    // Value.
    EXPECT_THROW(Value("att", "tgt", "far"), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("Exception ads2f: _str=far: 2354"));
}

}  // namespace
