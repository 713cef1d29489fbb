// The services PHYSICS, SHIP, MOUSE and TARGET's speed matching and name on
// a player ship of parameter nodes: the words in any case, every fault text,
// integer and number parameters, and the missing ship.
#include <gtest/gtest.h>

#include "game/PilotKit.h"
#include "interface/IE_ShipController.h"
#include "interface/IE_Start.h"
#include "support/TestSupport.h"

namespace {

// Drives engine_Serv with script text and checks what it leaves in the controller, the ship's
// effects and the report list. SetUp puts the fixture's own controller into the global
// ShipController and sets the engine to 50 of 100, the value the throttle cases count from.
// Working calls go through M.RunCommand and must leave no report. Failing ones go through
// FailingCall, which expects the shutdown exception and hands back the first report for comparison
// by its opening words.
class ServShipTest : public pilottest::PilotKit {
protected:
    void SetUp() override
    {
        IE_RegisterScriptFunctions();
        PilotKit::SetUp();
        // The global has to be put back in TearDown: Ctl is a member, so a pointer to it left in
        // ShipController would dangle once the fixture is destroyed.
        Saved = ShipController;
        ShipController = &Ctl;
        GiveFlightUnit(100);
        TGameObjectParam* p = Stat(PShip, "p_engine");
        p->Max()->SetValue(100);
        p->Cur()->SetValue(50);
    }
    void TearDown() override
    {
        ShipController = Saved;
        PilotKit::TearDown();
    }
    // Empties the report list, runs the call and returns the first message it left, or an empty
    // string if it left none. EXPECT_THROW does not end the function, so a call that fails to
    // throw is marked as a failure and still yields its report. The reports stay in the list
    // afterwards, which lets Faults count them.
    std::string FailingCall(const std::string& call)
    {
        yorv_test::Reports().clear();
        EXPECT_THROW(M.RunCommand(call), EShutdownRequested) << call;
        if (yorv_test::Reports().empty()) return {};
        return yorv_test::Reports().front().Message;
    }
    float Engine() { return Cur("p_engine"); }

    TShipController Ctl;
    TShipController* Saved = nullptr;
};

// The rows share one engine and run in order, so each starts where the one before ended: 50 goes
// up to 55, down to 50, and MAX gives 100. NORM then returns to 50 because MAX left the stored
// throttle alone. Moving a row changes the expected numbers. The last two rows pass the value once
// as a number and once as text.
TEST_F(ServShipTest, ThrottleWordsInAnyCase)
{
    const struct {
        const char* Call;
        float Engine;
    } cases[] = {
        {"engine_Serv('ship', 'speed', 'up')", 55},      {"engine_Serv('SHIP', 'SPEED', 'Down')", 50},
        {"engine_Serv('SHIP', 'SPEED', 'MAX')", 100},    {"engine_Serv('SHIP', 'SPEED', 'NORM')", 50},
        {"engine_Serv('SHIP', 'SPEED', 'MIN')", 5},      {"engine_Serv('SHIP', 'SPEED', 'SET', 30)", 30},
        {"engine_Serv('SHIP', 'SPEED', 'SET', '100')", 100},
    };
    for (const auto& c : cases) {
        M.RunCommand(c.Call);
        EXPECT_FLOAT_EQ(Engine(), c.Engine) << c.Call;
    }
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// The TURN rows depend on the row before them: attack is set first, so one TURN gives the defence
// regime and the next the base regime. The last three rows fill the second place, pshipRegime2,
// which is separate from the first.
TEST_F(ServShipTest, Regimes)
{
    const struct {
        const char* Call;
        const char* Place;
        const char* Class;
    } cases[] = {
        {"engine_Serv('SHIP', 'MODE', 'attack')", "pshipRegime", "TPlayerShipAttackRegime"},
        {"engine_Serv('SHIP', 'MODE', 'TURN')", "pshipRegime", "TPlayerShipDefenceRegime"},
        {"engine_Serv('SHIP', 'MODE', 'TURN')", "pshipRegime", "TPlayerShipBaseRegime"},
        {"engine_Serv('SHIP', 'MODE', 'DEFEND')", "pshipRegime", "TPlayerShipDefenceRegime"},
        {"engine_Serv('SHIP', 'MODE', 'NORMAL')", "pshipRegime", "TPlayerShipBaseRegime"},
        {"engine_Serv('SHIP', 'MODE', 'HEAT')", "pshipRegime2", "TPlayerShipHeatRegime"},
        {"engine_Serv('SHIP', 'MODE', 'FREEZE')", "pshipRegime2", "TPlayerShipFreezeRegime"},
        {"engine_Serv('SHIP', 'MODE', 'NOHEATNOFREEZE')", "pshipRegime2", "TPlayerShipStabilizationRegime"},
    };
    // The setters fill places that exist.
    Player->getPShipRegime();
    Player->getPShipRegime2();
    for (const auto& c : cases) {
        M.RunCommand(c.Call);
        Tick();
        TBaseGameObject* regime = PShip->Effects()->Find(c.Place);
        // An ASSERT, since the next line calls a method on the pointer.
        ASSERT_NE(regime, nullptr) << c.Call;
        EXPECT_STREQ(regime->ClassName(), c.Class) << c.Call;
    }
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// The text '2.5' is accepted as a number and '2500' as an integer, while the number 7.9 loses its
// fraction and is stored as 7.
TEST_F(ServShipTest, MouseAndMatchParameters)
{
    M.RunCommand("engine_Serv('mouse', 'setsensparam', '2.5')");
    M.RunCommand("engine_Serv('MOUSE', 'SETTIMEPARAM', 7.9)");
    M.RunCommand("engine_Serv('TARGET', 'MATCHTIME', '2500')");
    EXPECT_FLOAT_EQ(Ctl.Sensitivity, 2.5f);
    EXPECT_EQ(Ctl.SamplePeriod, 7);
    EXPECT_EQ(Ctl.MatchTime, 2500);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// MATCHSPEED is a toggle that needs a selected target: with none it leaves Matching false, with
// one it switches on and then off again. GETID gives an empty string until something is selected.
TEST_F(ServShipTest, TargetNameAndMatchSpeed)
{
    EXPECT_EQ(LuaEvalStr("engine_Serv('TARGET', 'GETID')"), "");
    M.RunCommand("engine_Serv('TARGET', 'MATCHSPEED')");
    EXPECT_FALSE(Ctl.Matching);
    Ship("enemy1");
    // A target is selected by writing its object name into the player's "selected" node; the ship
    // of that name has been created just before.
    Player->Find("selected")->stringUpdate("enemy1");
    EXPECT_EQ(LuaEvalStr("engine_Serv('target', 'getid')"), "enemy1");
    M.RunCommand("engine_Serv('TARGET', 'MATCHSPEED')");
    EXPECT_TRUE(Ctl.Matching);
    M.RunCommand("engine_Serv('TARGET', 'MATCHSPEED')");
    EXPECT_FALSE(Ctl.Matching);
    // The selection commands need the HUD's marker layer.
    EXPECT_EQ(FailingCall("engine_Serv('TARGET', 'NEXTENEMY')").rfind("engine_Serv fault - critical error", 0), 0u);
}

// Most rows give the engine_Serv report, but an out-of-range number is reported in the words of
// TShipController.SetSpeed. Text that is no number ends in the critical error instead. Words are
// quoted back in upper case, so 'calm' appears as CALM.
TEST_F(ServShipTest, Faults)
{
    const struct {
        const char* Call;
        const char* Report;
    } cases[] = {
        {"engine_Serv('SHIP', 'SPEED', 'SET', 150)",
         "TShipController.SetSpeed fault: invalid speed value - 150. Valid range is [0..100]"},
        {"engine_Serv('SHIP', 'SPEED', 'SET', -1)",
         "TShipController.SetSpeed fault: invalid speed value - -1. Valid range is [0..100]"},
        {"engine_Serv('SHIP', 'SPEED', 'SET', 'x')", "engine_Serv fault - critical error; Service: SHIP, Command: SPEED"},
        {"engine_Serv('SHIP', 'SPEED', 'FAST')", "engine_Serv fault - incorrect parameter (FAST); Service: SHIP"},
        {"engine_Serv('SHIP', 'FORCING', 'maybe')", "engine_Serv fault - incorrect parameter; Service: SHIP"},
        {"engine_Serv('SHIP', 'MODE', 'calm')", "engine_Serv fault - incorrect param (CALM); Service: SHIP"},
        {"engine_Serv('SHIP', 'FLY')", "engine_Serv fault - incorrect command (FLY)"},
        {"engine_Serv('PHYSICS', 'SHIP', 'roll')", "engine_Serv fault - incorrect method (ROLL); Service: PHYSICS"},
        {"engine_Serv('PHYSICS', 'COCKPITCAMERA', 'spin')", "engine_Serv fault - incorrect method (SPIN)"},
        {"engine_Serv('PHYSICS', 'WING', 'ROTATELEFT')", "engine_Serv fault - incorrect command (WING)"},
        {"engine_Serv('MOUSE', 'SETSENSPARAM', 'soft')", "engine_Serv fault - critical error; Service: MOUSE"},
        {"engine_Serv('MOUSE', 'WIGGLE')", "engine_Serv fault - incorrect command (WIGGLE)"},
        {"engine_Serv('TARGET', 'MATCHTIME', 'long')", "engine_Serv fault - critical error; Service: TARGET"},
    };
    for (const auto& c : cases) {
        const std::string report = FailingCall(c.Call);
        // rfind with position 0 can match only at the start, so this compares the opening words
        // and leaves the rest of the message free.
        EXPECT_EQ(report.rfind(c.Report, 0), 0u) << c.Call << "\n" << report;
        // One fault must give one report; a second one from an outer handler would fail here.
        EXPECT_EQ(yorv_test::Reports().size(), 1u) << c.Call;
    }
}

TEST_F(ServShipTest, WithoutAPlayerShipACriticalError)
{
    // With an empty name in the "ship" node the player has no ship, so the four commands below
    // have nothing to act on.
    Player->Find("ship")->stringUpdate("");
    for (const char* call : {"engine_Serv('SHIP', 'SPEED', 'UP')", "engine_Serv('SHIP', 'MODE', 'TURN')",
                             "engine_Serv('PHYSICS', 'SHIP', 'ROTATELEFT')",
                             "engine_Serv('PHYSICS', 'COCKPITCAMERA', 'STRAFESTOP')"}) {
        const std::string report = FailingCall(call);
        EXPECT_EQ(report.rfind("engine_Serv fault - critical error", 0), 0u) << call << "\n" << report;
    }
}

// The recorder keeps the calls in order with their arguments: both rotations arrive with 1, the
// reset with no argument. The first command is in lower case to cover that path too.
TEST_F(ServShipTest, CockpitCameraTurnsTheHead)
{
    M.RunCommand("engine_Serv('PHYSICS', 'COCKPITCAMERA', 'rotateleft')");
    M.RunCommand("engine_Serv('PHYSICS', 'COCKPITCAMERA', 'ROTATEUP')");
    M.RunCommand("engine_Serv('PHYSICS', 'COCKPITCAMERA', 'ROTATERESET')");
    EXPECT_EQ(Rec.Calls, (std::vector<pilottest::TCall>{{"left", {1}}, {"up", {1}}, {"reset", {}}}));
}

}  // namespace
