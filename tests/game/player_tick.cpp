// The player's tick: time, the rocket lock, the afterburner reset and the
// automatic regime following the ship's heat; who steers the ship.
#include "PlayerKit.h"

using yorv_test::Reports;

namespace {

// Steps the game clock and checks what the player's tick does to time, the rocket lock and the
// ship's regimes, mostly by setting the temperature and reading the regime's class name. Two tests
// work without the tick: they check the limits a new ship receives and who gets control of its
// flight unit. The automatic regime has to be created by its getter first, because the tick
// changes an existing one but does not make it.
class PlayerTick : public playertest::PlayerKit {
protected:
    std::string AutoClass() { return Player->getPShipRegimeAuto()->ClassName(); }
    std::string ForsageClass() { return Player->getPShipRegimeForsage()->ClassName(); }
    // The rate is set to 0 first, so that a tick does not move the temperature away from the value
    // under test.
    void Heat(float cur)
    {
        Temperature()->Speed()->SetValue(0);
        Temperature()->Cur()->SetValue(cur);
    }
};

TEST_F(PlayerTick, SetShipTakesTheTemperatureLimitsFromTheConstant)
{
    EXPECT_EQ(Temperature()->Max()->GetValue(), 200);
    EXPECT_EQ(Temperature()->Min()->GetValue(), -200);
    // The constant is read when a ship is set, and the minimum is its negative: 120 gives the
    // range -120 to 120.
    SetBal("t_limit", 120);
    TGameObject* other = Ship("other", "blue");
    Player->setShip(other);
    EXPECT_EQ(Stat(other, "temperature")->Max()->GetValue(), 120);
    EXPECT_EQ(Stat(other, "temperature")->Min()->GetValue(), -120);
    EXPECT_EQ(Calls(), "updatePlayerShip");
}

TEST_F(PlayerTick, SelfShipControlHandsTheFlightUnitOver)
{
    // Orders from the fixture's own set-up are dropped, so the list below holds only the two
    // switches.
    Pilot.Orders.clear();
    Player->Find("selfShipControl")->stringUpdate("1");
    Player->Find("selfShipControl")->stringUpdate("0");
    EXPECT_EQ(Pilot.Orders, (std::vector<std::string>{"pship pship", "npc pship"}));
    Player->Find("selfShipControl")->stringUpdate("1");
    Pilot.Orders.clear();
    Player->setShip(Ship("other", "blue"));
    EXPECT_EQ(Pilot.Orders, std::vector<std::string>{"pship other"}) << "a new ship is steered the same way";
}

TEST_F(PlayerTick, TimeCountsSeconds)
{
    // Nine ticks of 0.125 seconds make 1.125: the eight here and the first one.
    Step(8);
    EXPECT_FLOAT_EQ(Player->Find("time")->singleValue(), 1.125f) << "the first tick counts too";
}

TEST_F(PlayerTick, AutomaticRegimeFollowsTheHeat)
{
    Player->getPShipRegimeAuto();
    struct Case {
        float Cur;
        const char* Auto;
    };
    // The limits are inclusive: -70 is already stealth and 70 already berserk, while 69.5 on
    // either side is still the base regime. The jump from 200 to -200 also checks a change that
    // skips the base regime.
    const Case cases[] = {
        {-70, "TPlayerShipStealthRegime"}, {-69.5f, "TPlayerShipBaseRegime"}, {69.5f, "TPlayerShipBaseRegime"},
        {70, "TPlayerShipBerserkRegime"},  {200, "TPlayerShipBerserkRegime"}, {-200, "TPlayerShipStealthRegime"},
        {0, "TPlayerShipBaseRegime"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Cur);
        Heat(c.Cur);
        Step();
        EXPECT_EQ(AutoClass(), c.Auto);
    }
    EXPECT_TRUE(Reports().empty());
}

TEST_F(PlayerTick, AtTheHeatLimitTheAfterburnerIsResetEveryTick)
{
    Player->getPShipRegimeAuto();
    Player->getPShipRegimeForsage();
    Heat(200);
    // The afterburner is set again in each round and confirmed before the step, so each reset to
    // the base regime is the work of that one tick.
    for (int i = 0; i < 3; ++i) {
        Player->setPShipRegimeForsage(TPlayerShipForsageRegime::StaticClass());
        ASSERT_EQ(ForsageClass(), "TPlayerShipForsageRegime");
        Step();
        EXPECT_EQ(ForsageClass(), "TPlayerShipBaseRegime");
    }
    // 150 is still hot enough for the berserk regime but below the maximum of 200, so heat alone
    // does not reset the afterburner.
    Heat(150);
    Player->setPShipRegimeForsage(TPlayerShipForsageRegime::StaticClass());
    Step();
    EXPECT_EQ(ForsageClass(), "TPlayerShipForsageRegime") << "below the limit it stays " << Temperature()->Cur()->GetValue() << " " << Temperature()->Max()->GetValue()<< " " << Temperature()->Speed()->GetValue();
}

TEST_F(PlayerTick, TheAfterburnerCannotChangeWhileStealthHolds)
{
    Player->getPShipRegimeAuto();
    TPlayerShipBaseRegime* forsage = Player->getPShipRegimeForsage();
    Heat(-100);
    Step();
    ASSERT_EQ(AutoClass(), "TPlayerShipStealthRegime");
    // A refused change returns the regime that is already there, the same object as before, and
    // not null.
    EXPECT_EQ(Player->setPShipRegimeForsage(TPlayerShipForsageRegime::StaticClass()), forsage);
    EXPECT_EQ(ForsageClass(), "TPlayerShipBaseRegime");
    Heat(0);
    Step();
    EXPECT_EQ(Player->setPShipRegimeForsage(TPlayerShipForsageRegime::StaticClass())->ClassName(),
              std::string("TPlayerShipForsageRegime"));
}

TEST_F(PlayerTick, TheAutomaticRegimeIsNeverMadeByTheTick)
{
    Heat(100);
    Step();
    // The effect is looked up by name because getPShipRegimeAuto would create it and hide the
    // answer.
    EXPECT_EQ(PShip->Effects()->Find("pshipRegimeAuto"), nullptr);
}

TEST_F(PlayerTick, TheRocketLockTakesThreeSeconds)
{
    TGameObject* enemy = Ship("enemy", "red");
    static_cast<TGameObjectFreeLink*>(Player->Find("tmpRocketTarget"))->SetValue(enemy);
    auto* timer = static_cast<TGameObjectParam*>(Player->Find("rocketTimer"));
    timer->Cur()->SetValue(0);
    timer->OnTickEvent()->Activate();
    // At 0.125 seconds a step, 23 steps are 2.875 seconds, just short of the lock, and two more
    // make 3.125, just past it.
    Step(23);
    EXPECT_EQ(RocketTarget(), nullptr);
    Step(2);
    EXPECT_EQ(RocketTarget(), enemy);
    // The timer's tick event is switched off by the lock itself, which is why the further second
    // of steps below does not set the target again.
    EXPECT_FALSE(timer->OnTickEvent()->IsActive());
    // A changed selection after the lock is the rocket target again only
    // through the selection.
    PShip->LinkChild("rocketTarget")->SetValue(nullptr);
    Step(8);
    EXPECT_EQ(RocketTarget(), nullptr) << "the lock fires once";
}

}  // namespace
