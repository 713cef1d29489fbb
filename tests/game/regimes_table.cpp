// The player-ship regimes: what each changes while it is on and what is left
// after it is gone, the hooks on shots and damage, the afterburner's flight
// control and shake, and the player's regime places. 125 ms ticks; every
// "bal" constant used is set here, away from its default.
#include "PilotKit.h"
#include "game/ge_player.h"

using pilottest::TCall;
using yorv_test::Reports;

namespace {

// The defence regime telling what damage it was handed.
class TSeeingDefence : public TPlayerShipDefenceRegime {
    YORV_GAME_CLASS(TSeeingDefence)
public:
    // The amount is noted before the base class lessens it, so Seen holds what was left when the
    // regime's turn came.
    void OnDamage(TEngineObject* damage) override
    {
        Seen = static_cast<TDamageEffect*>(damage)->GetDamage();
        TPlayerShipDefenceRegime::OnDamage(damage);
    }
    // Stays at -1 until damage arrives, so a hook that was not called cannot pass for damage of 0.
    float Seen = -1;

protected:
    // Protected, so the regime cannot live on the stack or be deleted directly. The tests end it
    // through Delete.
    ~TSeeingDefence() override = default;
};

class Regimes : public pilottest::PilotKit {
public:
    // The values the regimes change.
    struct TState {
        // The order of the fields matters: State() and the rows of the table below fill them by
        // position.
        float ShieldSpeed, TempSpeed, TempCur, DamageCur, DamageMax, WeaponSpeed, PowerCur, PowerMax;
        int32_t Invisible;
        // Compares the floats exactly, without a tolerance, so a regime has to give back precisely
        // what it took.
        bool operator==(const TState&) const = default;
    };

protected:
    void SetUp() override
    {
        PilotKit::SetUp();
        // Percentages are given as whole numbers, so 200 means twice the value, while the t_ and
        // forsage factors are used as they are.
        for (const auto& [name, v] : std::vector<std::pair<const char*, float>>{
                 {"defenceRegimeRegenKoeff", 200},   {"defenceRegimeOverheatCoeff", 50},
                 {"defenceRegimeStartOverheat", 10}, {"defenceRegimeWeaponOverheatCoeff", 300},
                 {"defenceRegimeDamageCoeff", 50},   {"playerShipDamagedProcent", 50},
                 {"t_force", 4},                     {"t_normalize", 3},
                 {"t_freeze", 6},                    {"t_stealth_speed", 0.25f},
                 {"t_stealth_reload", 0.5f},         {"t_berserker_attack", 3},
                 {"t_berserker_damage", 8},          {"t_berserker_reload", 1.5f},
                 {"forsageMaxSpeedCoefficient", 1.5f}, {"forsageAccselerationTime", 2},
                 {"forsageDecelerationTime", 3},     {"forsageQuakeTime", 1.25f},
                 {"forsageQuakeAmplitude", 0.5f},    {"forsageQuakeFrequency", 40}})
            SetBal(name, v);
        // The afterburner's own heat is a parameter of the player and not a "bal" constant. With
        // the starting speed of -4 it gives -4 + 12 = 8 in the tests below.
        static_cast<TGameObjectSubParam*>(Player->Find("playerShipForsageOverheat"))->SetValue(12);
        // The numbers are the cur, the max and, where given, the speed.
        SetStat("shield", 40, 100, 2);
        SetStat("temperature", 10, 100, -4);
        SetStat("p_engine", 60, 80);
        SetStat("damagefactor", 100, 100);
    }

    TState State()
    {
        return {Speed("shield"), Speed("temperature"), Cur("temperature"), Cur("damagefactor"), Max("damagefactor"),
                WeaponSpeed(),   Cur("p_engine"),      Max("p_engine"),    PShip->Invisible()->getValue()};
    }
    // Gives the hook interface of a regime, so tests can call OnShot directly. EXPECT is used
    // because ASSERT needs a function returning void. A failed query adds a failure and returns
    // the null that p started with.
    IPlayerShipRegime* Hooks(TBaseGameObject* regime)
    {
        void* p = nullptr;
        EXPECT_TRUE(regime->QueryInterface(IID_IPlayerShipRegime, &p));
        return static_cast<IPlayerShipRegime*>(p);
    }
};

// Lets gtest print both states by field when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Regimes::TState& s)
{
    return os << "shield speed " << s.ShieldSpeed << ", temperature speed " << s.TempSpeed << " cur " << s.TempCur
              << ", damage factor " << s.DamageCur << "/" << s.DamageMax << ", weapon speed " << s.WeaponSpeed
              << ", power " << s.PowerCur << "/" << s.PowerMax << ", invisible " << s.Invisible;
}

TEST_F(Regimes, OnAndAfterTable)
{
    const TState start{2, -4, 10, 100, 100, 100, 60, 80, 0};
    struct Case {
        const TClassRef& Class;
        TState On, After;
    };
    // Heat and freeze move the temperature speed by 4 either way, the value t_force has here: -4 +
    // 4 = 0 and -4 - 4 = -8. Berserk replaces the shield speed instead of adding to it, as 2
    // becomes -8 and not -6. The base and attack regimes change none of these values, since attack
    // acts on shots alone.
    const Case cases[] = {
        {TPlayerShipBaseRegime::StaticClass(), start, start},
        {TPlayerShipAttackRegime::StaticClass(), start, start},
        // Shield at 200 % of its speed, the heat speed up by 50 % of its
        // magnitude, a jump of 10 % of the max that stays.
        {TPlayerShipDefenceRegime::StaticClass(), {4, -2, 20, 100, 100, 100, 60, 80, 0},
         {2, -4, 20, 100, 100, 100, 60, 80, 0}},
        {TPlayerShipHeatRegime::StaticClass(), {2, 0, 10, 100, 100, 100, 60, 80, 0}, start},
        {TPlayerShipFreezeRegime::StaticClass(), {2, -8, 10, 100, 100, 100, 60, 80, 0}, start},
        // A quarter of the power, half the fire rate.
        {TPlayerShipStealthRegime::StaticClass(), {2, -4, 10, 100, 100, 50, 15, 20, 1}, start},
        // Three times the damage, the shield draining at 8 per second, 1.5
        // times the fire rate.
        {TPlayerShipBerserkRegime::StaticClass(), {-8, -4, 10, 300, 300, 150, 60, 80, 0}, start},
        {TPlayerShipForsageRegime::StaticClass(), {2, 8, 10, 100, 100, 100, 60, 80, 0}, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Class.Name);
        // Fatal, since a value left over from the row before would make the rest of the table
        // meaningless.
        ASSERT_EQ(State(), start);
        // The regime works on the ship it hangs under, through the ship's list of effects.
        // Creating it changes nothing yet; the changes come with the tick below.
        TBaseGameObject* regime = CreateGameNode(c.Class, "pshipRegime", PShip->Effects());
        EXPECT_EQ(State(), start) << "nothing before the creation tick";
        Tick();
        EXPECT_EQ(State(), c.On);
        regime->Delete();
        // The values are back right after Delete, with no tick in between.
        EXPECT_EQ(State(), c.After);
        // The defence regime leaves its jump behind, 20 instead of 10, so the temperature is put
        // back by hand for the next row.
        Stat(PShip, "temperature")->Cur()->SetValue(10);
        Tick();
    }
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Regimes, ASecondEnableAddsNothingMore)
{
    auto* heat = Regime<TPlayerShipHeatRegime>();
    Tick();
    // Fires the enabling event again. Adding the 4 twice would give a speed of 4 here, and giving
    // it back twice would leave -8 after Delete. The regime keeps both to once.
    heat->OnEnable()->Event();
    EXPECT_EQ(Speed("temperature"), 0);
    heat->Delete();
    EXPECT_EQ(Speed("temperature"), -4);
}

TEST_F(Regimes, LeavingStealthRestoresThePowerTakenWhateverItDidMeanwhile)
{
    struct Case {
        float CurMeanwhile, MaxMeanwhile;
        float CurAfter, MaxAfter;
    };
    // Taken: 45 of the cur, 60 of the max.
    const Case cases[] = {
        {15, 20, 60, 80},
        {10, 20, 55, 80},  // not cut at the lowered max of 20
        {20, 30, 65, 90},
        {0, 20, 45, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cur " << c.CurMeanwhile << " max " << c.MaxMeanwhile);
        SetStat("p_engine", 60, 80);
        auto* stealth = Regime<TPlayerShipStealthRegime>();
        Tick();
        ASSERT_EQ(Cur("p_engine"), 15);
        Stat(PShip, "p_engine")->Max()->SetValue(c.MaxMeanwhile);
        Stat(PShip, "p_engine")->Cur()->SetValue(c.CurMeanwhile);
        stealth->Delete();
        EXPECT_EQ(Cur("p_engine"), c.CurAfter);
        EXPECT_EQ(Max("p_engine"), c.MaxAfter);
        Tick();
    }
}

TEST_F(Regimes, TheAfterburnerStartsStopsAndShakes)
{
    GiveFlightUnit(200);
    auto* forsage = Regime<TPlayerShipForsageRegime>("pshipRegimeForsage");
    Tick();
    // The max power of 80 counts, not the cur of 60: 80 % of the unit's 200, times 1.5, makes 240.
    // The 2 and 3 in the call are the acceleration and deceleration times.
    const float top = 80.0f / 100 * 200.0f * 1.5f;
    EXPECT_EQ(Rec.Calls, (std::vector<TCall>{{"forsage", {top, 2, 3}}, {"quake", {1.25f, 0.5f, 40}}}));
    EXPECT_EQ(Speed("temperature"), 8);
    // The speed is changed while the afterburner runs. It must take off its own 12, giving 88, and
    // not write back the -4 it found.
    Stat(PShip, "temperature")->Speed()->SetValue(100);
    forsage->Delete();
    EXPECT_EQ(Speed("temperature"), 88) << "exactly its own heat given back";
    EXPECT_EQ(Rec.Calls.back(), (TCall{"stop", {}}));
}

TEST_F(Regimes, TheAfterburnerWithoutFlightUnitOrControllerKeepsOnlyItsHeatAndShake)
{
    // The first round has a controller but no flight unit, the second a flight unit but no
    // controller. Either one missing is enough to drop the flight control.
    for (bool flightUnit : {false, true}) {
        SCOPED_TRACE(flightUnit ? "flight unit without a player controller" : "no flight unit");
        if (flightUnit) GiveFlightUnit(200);
        Rec.HasController = !flightUnit;
        Rec.Calls.clear();
        auto* forsage = Regime<TPlayerShipForsageRegime>("pshipRegimeForsage");
        Tick();
        EXPECT_EQ(Speed("temperature"), 8);
        // The controller is back before the regime ends, so a stop call would be recorded if one
        // were made. Its absence shows that the regime remembers it never started the flight
        // control.
        Rec.HasController = true;
        forsage->Delete();
        EXPECT_EQ(Speed("temperature"), -4);
        EXPECT_EQ(Rec.Calls, (std::vector<TCall>{{"quake", {1.25f, 0.5f, 40}}})) << "no start, so no stop";
        Tick();
    }
}

TEST_F(Regimes, TheAfterburnerWithoutShakeTimeDoesNotShake)
{
    // The other quake settings stay set, so the time alone decides that no call is made.
    SetBal("forsageQuakeTime", 0);
    Regime<TPlayerShipForsageRegime>("pshipRegimeForsage");
    Tick();
    EXPECT_EQ(Rec.Calls, std::vector<TCall>{}) << "no flight unit here, and a shake of 0 s is none";
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Regimes, LSFreezeCoolsByThePowerShareAndNotAtAllWithoutPower)
{
    struct Case {
        float PowerCur, PowerMax;
        float PerTick;
    };
    // The power share from 0 to 1 works against the 6 of t_freeze. At 60 of 80 a tick gives (0.75
    // - 6) * 0.125 = -0.65625, and full power cools a little less, -0.625. A max of 0 is caught
    // before the division, and the temperature stays put.
    const Case cases[] = {
        {60, 80, (60.0f / 80 - 6) * 125 / 1000},
        {80, 80, (1.0f - 6) * 125 / 1000},
        {0, 0, 0},  // no max: no share to take
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.PowerCur << "/" << c.PowerMax);
        SetStat("p_engine", c.PowerCur, c.PowerMax);
        // With its own speed at 0 the temperature moves through the regime alone.
        SetStat("temperature", 10, 100, 0);
        auto* freeze = Regime<TPlayerShipLSFreezeRegime>("pshipRegime2");
        Tick();
        // Measured from the end of the first tick, so whatever the creation tick does is not part
        // of the difference.
        const float first = Cur("temperature");
        Tick();
        EXPECT_EQ(Cur("temperature"), first + c.PerTick);
        freeze->Delete();
        const float left = Cur("temperature");
        Tick();
        EXPECT_EQ(Cur("temperature"), left) << "the tick stops with the regime";
    }
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Regimes, StabilizationPushesTowardZeroAndUpFromZero)
{
    struct Case {
        float Temperature, SpeedOn;
    };
    // The push is 3, the value of t_normalize, added to the starting speed of -4: -7 above zero
    // and -1 otherwise.
    const Case cases[] = {
        {10, -4 - 3.0f},
        {0, -4 + 3.0f},  // exactly 0 counts as not above
        {-20, -4 + 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Temperature);
        SetStat("temperature", c.Temperature, 100, -4);
        auto* stab = Regime<TPlayerShipStabilizationRegime>("pshipRegime2");
        Tick();
        EXPECT_EQ(Speed("temperature"), c.SpeedOn);
        stab->Delete();
        // The starting speed is back exactly, whichever way the push went.
        EXPECT_EQ(Speed("temperature"), -4);
        Tick();
    }
}

TEST_F(Regimes, StabilizationTurnsWhenTheTemperatureCrossesZero)
{
    auto* stab = Regime<TPlayerShipStabilizationRegime>("pshipRegime2");
    Tick();
    EXPECT_EQ(Speed("temperature"), -7);
    // Crossing zero turns the push around. The -3 held so far is given back and +3 is added, so
    // the speed goes from -7 to -1 and not to -4.
    Stat(PShip, "temperature")->Cur()->SetValue(0);
    Tick();
    EXPECT_EQ(Speed("temperature"), -1);
    Tick();
    EXPECT_EQ(Speed("temperature"), -1) << "held amount unchanged: nothing given back";
    // Only the push held last is given back: -1 - 3 = -4.
    stab->Delete();
    EXPECT_EQ(Speed("temperature"), -4);
}

TEST_F(Regimes, DefenceHeatsShotsAndLessensDeliveredDamage)
{
    auto* defence = Regime<TSeeingDefence>();
    Tick();
    // Read after the first tick, so the jump in heat at the start of the regime is already in it.
    const float heat = Cur("temperature");
    TDamageEffect* shot = Damage(10, 10, 10, 1.5f);
    // The shot's own heat is the last argument of Damage, 1.5. The regime adds 1.5 * 2 = 3, the
    // part of the 300 % that goes beyond the shot's own 100 %.
    Hooks(defence)->OnShot(shot);
    EXPECT_EQ(Cur("temperature"), heat + 1.5f * 2) << "200 % more than the shot's own heat";
    EXPECT_EQ(shot->GetDamage(), 10) << "shots themselves unchanged";

    // Delivered to the player's ship: 50 % of the player's share, then 50 %.
    SetStat("shield", 100, 100);
    TDamageEffect* hit = Damage(40, 20, 8);
    TGameEvent* damaged = PShip->Event("onDamaged");
    // The target and the damage have to be set on the event before it is fired, because the
    // handlers read them from there. The damage object is changed in place, which is why the
    // results can be read from it afterwards.
    damaged->SetEventObj(PShip);
    damaged->SetEventData(hit);
    damaged->Event();
    EXPECT_EQ(defence->Seen, 40 * 0.5f) << "the player's share taken first";
    // Halved twice, the damage goes 40, 20, 10, the shield damage 20, 10, 5 and the armor damage
    // 8, 4, 2. The shield loses the final 5 and ends at 95.
    EXPECT_EQ(hit->GetDamage(), 40 * 0.5f * 0.5f);
    EXPECT_EQ(hit->GetShieldDamage(), 20 * 0.5f * 0.5f);
    EXPECT_EQ(hit->GetArmorDamage(), 8 * 0.5f * 0.5f);
    EXPECT_EQ(Cur("shield"), 100 - 5.0f) << "applied after both";
}

TEST_F(Regimes, AttackPaysForItsBonusWithShield)
{
    struct Case {
        float Shield;
        float ShieldAfter;
        bool Stays;
    };
    // The shot costs 10 of the shield. From 40 that leaves 30, from 5 it stops at the min of 0,
    // and from 10 it lands exactly on 0, which ends the regime just as a shortage does.
    const Case cases[] = {
        {40, 30, true},
        {5, 0, false},  // the shield spent: the regime ends
        {10, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Shield);
        SetStat("shield", c.Shield, 100);
        // The lower bound is set here because the rows with too little shield depend on stopping
        // at 0.
        Stat(PShip, "shield")->Min()->SetValue(0);
        auto* attack = Regime<TPlayerShipAttackRegime>();
        Tick();
        TDamageEffect* shot = Damage(10, 20, 0);
        Hooks(attack)->OnShot(shot);
        // Each kind of damage grows by half: 10 to 15, 20 to 30, and 0 stays 0. The bonus is given
        // in full even when the shield cannot pay for all of it.
        EXPECT_EQ(shot->GetDamage(), 15);
        EXPECT_EQ(shot->GetShieldDamage(), 30);
        EXPECT_EQ(shot->GetArmorDamage(), 0);
        EXPECT_EQ(Cur("shield"), c.ShieldAfter);
        EXPECT_EQ(!attack->IsDeleted(), c.Stays);
        if (c.Stays) attack->Delete();
        Tick();
        // The main place holds a base regime again, whether the attack regime ended by itself or
        // was deleted.
        EXPECT_EQ(Player->getPShipRegime()->getRegimeClass().Name, std::string("TPlayerShipBaseRegime"));
        // Clears the place, so the next row can put its own attack regime there.
        Player->getPShipRegime()->Delete();
        Tick();
    }
}

TEST_F(Regimes, ThePlayersPlaces)
{
    // The getters make the regime of a place when it is first asked for: base for the main and the
    // auto place, stabilization for the second.
    TPlayerShipBaseRegime* main = Player->getPShipRegime();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->Name(), "pshipRegime");
    EXPECT_EQ(main->Parent(), PShip->Effects());
    EXPECT_EQ(Player->getPShipRegime(), main) << "made once";
    EXPECT_STREQ(Player->getPShipRegime2()->ClassName(), "TPlayerShipStabilizationRegime");
    EXPECT_STREQ(Player->getPShipRegimeAuto()->ClassName(), "TPlayerShipBaseRegime");
    // The afterburner's getter has not been called yet, so there is nothing to replace. The setter
    // gives null and leaves the effects list without the regime.
    EXPECT_EQ(Player->setPShipRegimeForsage(TPlayerShipForsageRegime::StaticClass()), nullptr)
        << "a setter never makes its place";
    EXPECT_EQ(PShip->Effects()->Find("pshipRegimeForsage"), nullptr);

    EXPECT_EQ(Player->setPShipRegime(TPlayerShipBaseRegime::StaticClass()), main) << "same class: kept";
    // Another class replaces the regime: the old one is deleted, and the new one is returned and
    // found in the place at once, with no tick needed.
    TPlayerShipBaseRegime* defence = Player->setPShipRegime(TPlayerShipDefenceRegime::StaticClass());
    EXPECT_TRUE(main->IsDeleted());
    EXPECT_STREQ(defence->ClassName(), "TPlayerShipDefenceRegime");
    EXPECT_EQ(Player->getPShipRegime(), defence);
    EXPECT_STREQ(Hooks(defence)->getRegimeClass().Name, "TPlayerShipDefenceRegime");

    // While stealthed the afterburner's place cannot change.
    TPlayerShipBaseRegime* forsage = Player->getPShipRegimeForsage();
    Player->setPShipRegimeAuto(TPlayerShipStealthRegime::StaticClass());
    // Refusal is not an error: the setter returns the base regime that is still there, and nothing
    // is reported.
    EXPECT_EQ(Player->setPShipRegimeForsage(TPlayerShipForsageRegime::StaticClass()), forsage);
    EXPECT_STREQ(Player->getPShipRegimeForsage()->ClassName(), "TPlayerShipBaseRegime");
    // Replacing the stealth regime lifts the block at once, so the same setter call succeeds
    // without a tick.
    Player->setPShipRegimeAuto(TPlayerShipBaseRegime::StaticClass());
    EXPECT_STREQ(Player->setPShipRegimeForsage(TPlayerShipForsageRegime::StaticClass())->ClassName(),
                 "TPlayerShipForsageRegime");
    Tick();
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Regimes, RegisteredInOrder)
{
    // Each class has to be found by its name; one that was not registered would give null here.
    for (const char* name :
         {"TPlayerShipAttackRegime", "TPlayerShipBaseRegime", "TPlayerShipDefenceRegime", "TPlayerShipHeatRegime",
          "TPlayerShipFreezeRegime", "TPlayerShipStabilizationRegime", "TPlayerShipStealthRegime",
          "TPlayerShipBerserkRegime", "TPlayerShipForsageRegime", "TPlayerShipLSFreezeRegime"})
        EXPECT_NE(GameClassManager().FindClass(name), nullptr) << name;
}

}  // namespace
