// The ship controller on a player ship of parameter nodes: the throttle
// steps, the regime cycle, match speed, the mouse sampling and what reaches
// the flight unit.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "game/PilotKit.h"
#include "game/ge_cockpit.h"
#include "interface/IE_ShipController.h"
#include "interface/IE_desktop.h"
#include "physics/PE_Vectors.h"
#include "support/TestSupport.h"

namespace {

// Calls a TShipController directly and checks its throttle, regimes, speed matching and mouse
// turns. Results are read in three places: the ship's p_engine parameter, the controller's
// getters, and the pairs that ApplyToShip passes on. This recorder catches those pairs, in order,
// because the fixture sets it as the pilot link. Time passes only through the millisecond values
// given to the tick methods, so the sums in the tests are exact.
class TInputRecorder : public pilottest::TRecorder {
public:
    void SetInput(float h, float v) override { Inputs.push_back({h, v}); }
    std::vector<std::pair<float, float>> Inputs;
};

class ShipCtlTest : public pilottest::PilotKit {
protected:
    void SetUp() override
    {
        PilotKit::SetUp();
        SetPilotLinks(&Input);
        // Kept for TearDown, as the global must not go on pointing at the Ctl member after the
        // test.
        Saved = ShipController;
        ShipController = &Ctl;
        GiveFlightUnit(100);
    }
    void TearDown() override
    {
        ShipController = Saved;
        PilotKit::TearDown();
    }
    void SetEngine(float cur, float max)
    {
        TGameObjectParam* p = Stat(PShip, "p_engine");
        p->Max()->SetValue(max);
        p->Cur()->SetValue(cur);
    }
    float Engine() { return Cur("p_engine"); }
    // The unit's speed along its nose.
    static void SetSpeed(BaseAIUnitClass* ph, float speed)
    {
        // A unit may have no velocity vector yet, so one is made before the speed is written into
        // its third component.
        if (!ph->VelocityVector) ph->VelocityVector = new TPhVector();
        ph->SetVelocityVector({0, 0, speed});
    }
    // Carries out a line of words such as "SET50 MIN UP", each looked up in the table and run in
    // turn. The words must be parted by a single space: an unknown or empty word makes table.at
    // throw std::out_of_range.
    void Run(const std::string& ops)
    {
        const std::map<std::string, std::function<void()>> table = {
            {"UP", [&] { Ctl.SpeedUp(); }},          {"DOWN", [&] { Ctl.SpeedDown(); }},
            {"MIN", [&] { Ctl.SpeedMin(); }},        {"MAX", [&] { Ctl.SpeedMax(); }},
            {"NORM", [&] { Ctl.SpeedNorm(); }},      {"SET50", [&] { Ctl.SetSpeed(50); }},
            {"SET100", [&] { Ctl.SetSpeed(100); }},  {"SET150", [&] { Ctl.SetSpeed(150); }},
            {"SET-1", [&] { Ctl.SetSpeed(-1); }},
        };
        size_t at = 0;
        while (at < ops.size()) {
            // At the last word find returns npos, which min cuts down to the length. For "SET50
            // MIN" the words are 0 to 5 and 6 to 9; the position then becomes 10, past the length
            // of 9, and the loop ends.
            const size_t end = std::min(ops.find(' ', at), ops.size());
            table.at(ops.substr(at, end - at))();
            at = end + 1;
        }
    }

    TInputRecorder Input;
    TShipController Ctl;
    TShipController* Saved = nullptr;
};

// After is the engine's value, Marker the stored throttle, and the two can part. MAX and MIN move
// only the engine, so after "SET50 MAX" they are 100 and 50, and NORM brings the engine back to
// 50. SET takes a percentage of the maximum and drops the fraction: 50 % of 75 is 37.5, stored as
// 37. A step down from 4 ends at 2. A refused value changes neither.
TEST_F(ShipCtlTest, Throttle)
{
    const struct {
        float Cur, Max;
        const char* Ops;
        float After, Marker;
        const char* Report;
    } cases[] = {
        {50, 100, "UP", 55, 55, nullptr},
        {4, 100, "DOWN", 2, 2, nullptr},
        {50, 100, "SET50 MAX", 100, 50, nullptr},
        {50, 100, "SET50 MAX NORM", 50, 50, nullptr},
        {50, 100, "SET50 MIN", 5, 50, nullptr},
        // In the minimum mode only the stored value moves.
        {50, 100, "SET50 MIN UP", 5, 55, nullptr},
        {50, 100, "SET50 MIN UP NORM", 55, 55, nullptr},
        {100, 100, "UP", 100, 100, nullptr},
        {10, 75, "SET50", 37, 37, nullptr},
        {10, 100, "SET100", 100, 100, nullptr},
        {10, 100, "SET150", 10, 10, "invalid speed value - 150. Valid range is [0..100]"},
        {10, 100, "SET-1", 10, 10, "invalid speed value - -1. Valid range is [0..100]"},
    };
    for (const auto& c : cases) {
        yorv_test::Reports().clear();
        // Assigning in place resets the stored throttle and mode between rows while ShipController
        // keeps pointing at the same object.
        Ctl = TShipController();
        SetEngine(c.Cur, c.Max);
        if (c.Report) EXPECT_THROW(Run(c.Ops), EShutdownRequested) << c.Ops;
        else Run(c.Ops);
        EXPECT_FLOAT_EQ(Engine(), c.After) << c.Ops;
        EXPECT_FLOAT_EQ(Ctl.GetThrottle(), c.Marker) << c.Ops;
        if (c.Report) {
            // An ASSERT, because the following lines index the first report.
            ASSERT_EQ(yorv_test::Reports().size(), 1u) << c.Ops;
            EXPECT_EQ(yorv_test::Reports()[0].Message, std::string("TShipController.SetSpeed fault: ") + c.Report);
            EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
        } else {
            EXPECT_TRUE(yorv_test::Reports().empty()) << c.Ops;
        }
    }
}

// The fourth name repeats the first, which shows that the cycle wraps round after the base regime.
TEST_F(ShipCtlTest, TurnCyclesTheMainRegime)
{
    const char* expected[] = {"TPlayerShipAttackRegime", "TPlayerShipDefenceRegime", "TPlayerShipBaseRegime",
                              "TPlayerShipAttackRegime"};
    for (const char* name : expected) {
        Ctl.ToggleRegime();
        Tick();
        EXPECT_STREQ(Player->getPShipRegime()->ClassName(), name);
    }
}

// Commands given by the player throw when there is no ship, but the methods run from the frame
// tick must return quietly, or each frame without a ship would fail.
TEST_F(ShipCtlTest, WithoutAShipTheCommandsFailAndTheTicksDoNothing)
{
    Player->Find("ship")->stringUpdate("");
    ASSERT_EQ(Player->getShip(), nullptr);
    EXPECT_THROW(Ctl.SpeedUp(), std::runtime_error);
    EXPECT_THROW(Ctl.SpeedMax(), std::runtime_error);
    EXPECT_THROW(Ctl.ToggleRegime(), std::runtime_error);
    Ctl.ApplyToShip();
    Ctl.MatchSpeedTick(10);
    EXPECT_TRUE(Input.Inputs.empty());
}

TEST_F(ShipCtlTest, MatchSpeed)
{
    SetEngine(50, 100);
    Ctl.ToggleMatchSpeed();
    EXPECT_FALSE(Ctl.Matching) << "no target";

    TGameObject* target = Ship("target");
    auto* ph = new BaseAIUnitClass();
    target->LinkChild("ph")->SetValue(ph);
    Flights.push_back(ph);
    Player->Find("selected")->stringUpdate("target");
    ASSERT_EQ(Player->getSelected(), target);
    SetSpeed(ph, 30);
    SetSpeed(PShip->GetPh(), 20);
    Ctl.ToggleMatchSpeed();
    ASSERT_TRUE(Ctl.Matching);
    // The target flies at 30 and the ship at 20, so 100 ms at 0.01 per ms raise the engine by 1,
    // from 50 to 51.
    Ctl.MatchSpeedTick(100);
    EXPECT_FLOAT_EQ(Engine(), 51) << "0.01 per ms toward the faster target";
    SetSpeed(PShip->GetPh(), 40);
    // Now the ship is the faster one, at 40 against 30: 50 ms take off 0.5, giving 50.5.
    Ctl.MatchSpeedTick(50);
    EXPECT_FLOAT_EQ(Engine(), 50.5f);
    SetSpeed(PShip->GetPh(), 30.5f);
    Ctl.MatchSpeedTick(50);
    EXPECT_FLOAT_EQ(Engine(), 50.5f) << "within 1 it stops";

    // A minimum pauses matching for the match time, then it resumes.
    SetSpeed(PShip->GetPh(), 20);
    Ctl.SetMatchTime(100);
    // SpeedMin drops the engine to 5 and leaves matching on but paused. The first 60 ms tick
    // leaves 40 of the 100 ms, the second uses them up without moving the engine, and only the
    // next tick adds its 1, giving 6.
    Ctl.SpeedMin();
    EXPECT_TRUE(Ctl.Matching);
    Ctl.MatchSpeedTick(60);
    Ctl.MatchSpeedTick(60);
    EXPECT_FLOAT_EQ(Engine(), 5);
    Ctl.MatchSpeedTick(100);
    EXPECT_FLOAT_EQ(Engine(), 6);
    // Unlike the minimum, a throttle step by hand ends matching for good.
    Ctl.SpeedUp();
    EXPECT_FALSE(Ctl.Matching);
}

// Motion is turned into a rate once the tick time passes the sample period: 10 counts in 20 ms
// give 0.75. Ten times as much motion is cut off at 1. The vertical sign is reversed, so a
// positive Dy gives a negative turn. With a period of 30 a 20 ms tick is too short and both turns
// stay 0.
TEST_F(ShipCtlTest, MouseSampling)
{
    const struct {
        int32_t Period, Dx, Dy;
        float Dt, H, V;
    } cases[] = {
        {10, 10, 0, 20, 0.75f, 0},
        {10, 0, 10, 20, 0, -0.75f},
        {10, 100, -100, 20, 1, 1},
        {10, -100, 100, 20, -1, -1},
        {30, 10, 0, 20, 0, 0},  // not yet sampled
    };
    for (const auto& c : cases) {
        Ctl = TShipController();
        Ctl.SetSamplePeriod(c.Period);
        Ctl.AddMouseMotion(c.Dx, c.Dy);
        Ctl.MouseTick(c.Dt);
        EXPECT_FLOAT_EQ(Ctl.GetHorizontal(), c.H) << c.Dx << " " << c.Dy;
        EXPECT_FLOAT_EQ(Ctl.GetVertical(), c.V) << c.Dx << " " << c.Dy;
    }
    // A period of -1 with 0 ms ticks: no sample time to divide by.
    Ctl = TShipController();
    Ctl.SetSamplePeriod(-1);
    Ctl.AddMouseMotion(5, 5);
    for (int i = 0; i < 3; ++i) Ctl.MouseTick(0);
    EXPECT_FALSE(std::isnan(Ctl.GetHorizontal()));
    EXPECT_FALSE(std::isnan(Ctl.GetVertical()));
    // The value is checked again on its way to the ship, since a NaN there would reach the flight
    // unit's input.
    Ctl.ApplyToShip();
    ASSERT_EQ(Input.Inputs.size(), 1u);
    EXPECT_FALSE(std::isnan(Input.Inputs[0].first));
}

TEST_F(ShipCtlTest, ApplyToShipHandsBothTurnsInOrder)
{
    Ctl.HorizontalTurn = 0.25f;
    Ctl.VerticalTurn = -0.5f;
    Ctl.ApplyToShip();
    ASSERT_EQ(Input.Inputs.size(), 1u);
    EXPECT_EQ(Input.Inputs[0], std::make_pair(0.25f, -0.5f));
    // Without a controller on the ship's side nothing is handed over, so the count stays at the
    // one pair from before.
    Input.HasController = false;
    Ctl.ApplyToShip();
    EXPECT_EQ(Input.Inputs.size(), 1u);
}

// The look follows the controller's turns times 0.3: 0.5 gives 0.15 and -1 gives -0.3. The motion
// passed to OnMouseMove sets off the update and does not appear in these numbers.
TEST_F(ShipCtlTest, MouseRotateTurnsTheCockpitLook)
{
    auto* desk = new TDeskTop();
    desk->Create();
    DeskTop = desk;
    desk->SetMode(IMSHELL);
    desk->SetMouseRotate(true);
    Ctl.HorizontalTurn = 0.5f;
    Ctl.VerticalTurn = -1.0f;
    desk->OnMouseMove(1, 0);
    auto* cockpit = dynamic_cast<TGameCockpitComponent*>(Player->Find("cockpit"));
    ASSERT_NE(cockpit, nullptr);
    EXPECT_FLOAT_EQ(cockpit->Horizontal(), 0.15f);
    EXPECT_FLOAT_EQ(cockpit->Vertical(), -0.3f);
    // The global is cleared before the desktop is freed, so that it never points at a dead object.
    DeskTop = nullptr;
    desk->Free();
}

}  // namespace
