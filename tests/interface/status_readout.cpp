// The status engine on a player ship of parameter nodes: the layer lamps
// over tick sequences, the falls and the flash, the critical alarm, empty
// maxima, the gauges, the temperature bar, the energy read-out and the Lua
// calls of the tick.
#include <gtest/gtest.h>

#include <cmath>

#include "StatusKit.h"
#include "support/TestSupport.h"

using yorv_test::Reports;

namespace {

// Writes ship parameters, steps the status engine and reads back what the HUD shows: lamps, icon
// brightness, labels, clips, and the script calls it made. The engine compares each tick with the
// one before, so the order of SetCur and Step matters throughout. Tests whose rows depend on that
// memory call Bind again at the start of a row. Calls are counted from the last ClearCalls, which
// therefore stands just before the steps being measured.
class StatusReadout : public status_test::StatusKit {
protected:
    void SetUp() override
    {
        StatusKit::SetUp();
        // Cleared between the kit's setup and Bind, so the list holds only what binding itself
        // reports, which is what the first test looks at.
        Reports().clear();
        Bind();
    }
};

TEST_F(StatusReadout, TheHudBindsWithoutReports)
{
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
    EXPECT_EQ(Alpha("p_back_icon"), 70);
    EXPECT_EQ(ControlAs<TActiveHelperBar>("sp_bar")->BarValue, 1.0f);
    EXPECT_NE(Status().MovingMarker(), nullptr);
}

// The permanent lamp is lit while the shield is below 10 of 100: 9.9 keeps it on, exactly 10 puts
// it out. The one-shot lamp lights only on the tick that goes below, and a first tick already
// below counts as such. It can light again after the shield has recovered.
TEST_F(StatusReadout, ShieldLampsOverTicks)
{
    // Each tick's shield (of 100); the one-shot lamp is put out after each
    // tick, so a second lighting would show.
    const struct {
        const char* What;
        std::vector<float> Shield;
        std::vector<int> Off, Permanent;
    } cases[] = {
        {"15 to 5 lights once", {15, 5, 5, 5}, {0, 1, 0, 0}, {0, 1, 1, 1}},
        {"back at 10 puts the permanent out", {5, 9.9f, 10, 12}, {1, 0, 0, 0}, {1, 1, 0, 0}},
        {"a second crossing lights again", {5, 12, 5}, {1, 0, 1}, {1, 0, 1}},
        {"never below", {100, 50, 10}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Bind();
        for (size_t i = 0; i < c.Shield.size(); ++i) {
            SetCur("shield", c.Shield[i]);
            Step();
            EXPECT_EQ(Lit(itShieldOff), c.Off[i] != 0) << "tick " << i;
            EXPECT_EQ(Lit(itShieldOffPermanent), c.Permanent[i] != 0) << "tick " << i;
            EXPECT_FALSE(Lit(itShieldDismount));
            Lamps->TurnOff(itShieldOff);
        }
    }
}

// Armour has no margin like the shield's 10: the lamps come at 0, and 0.5 is already enough to put
// the permanent one out and make the next 0 a new crossing.
TEST_F(StatusReadout, ArmourLampsAtExactlyZero)
{
    const std::vector<float> armour = {50, 0, 0, 0.5f, 0};
    const std::vector<int> off = {0, 1, 0, 0, 1}, permanent = {0, 1, 1, 0, 1};
    for (size_t i = 0; i < armour.size(); ++i) {
        SetCur("armor", armour[i]);
        Step();
        EXPECT_EQ(Lit(itArmorOff), off[i] != 0) << i;
        EXPECT_EQ(Lit(itArmorOffPermanent), permanent[i] != 0) << i;
        Lamps->TurnOff(itArmorOff);
    }
}

// With a maximum of 0.5 the layer counts as not fitted. The dismount lamp then replaces the two
// "off" lamps, which stay dark although the value is 0, and the bar is empty. A maximum of 100
// puts the lamp out again.
TEST_F(StatusReadout, AMaximumBelowOneDismountsTheLayer)
{
    const struct {
        const char* Layer;
        int32_t Dismount, Off, Permanent;
        const char* Bar;
    } cases[] = {
        {"shield", itShieldDismount, itShieldOff, itShieldOffPermanent, "sp_bar"},
        {"armor", itArmorDismount, itArmorOff, itArmorOffPermanent, "ap_bar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Layer);
        Bind();
        SetStat(c.Layer, 0, 0.5f);
        Step();
        EXPECT_TRUE(Lit(c.Dismount));
        EXPECT_FALSE(Lit(c.Off));
        EXPECT_FALSE(Lit(c.Permanent));
        EXPECT_EQ(ControlAs<TActiveHelperBar>(c.Bar)->BarValue, 0.0f);
        SetStat(c.Layer, 50, 100);
        Step();
        EXPECT_FALSE(Lit(c.Dismount));
    }
}

TEST_F(StatusReadout, AFallBrightensItsIconAndFlashesTheBackground)
{
    const struct {
        const char* Layer;
        const char* Icon;
        int32_t Computed;  // the icon's brightness at 50 of 100
    } cases[] = {{"shield", "sp_icon", 42}, {"armor", "ap_icon", 52}, {"durability", "dp_icon", 52}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Layer);
        Bind();
        // A first tick at full value gives the engine something to compare with; only then does 50
        // count as a fall.
        Step();
        EXPECT_EQ(Alpha("p_back_icon"), 70);
        SetCur(c.Layer, 50);
        Step(20);
        EXPECT_EQ(Alpha(c.Icon), 100) << Text("sp_label");
        EXPECT_EQ(Alpha("p_back_icon"), 100);
        // The timer still holds its full 50 after the 20 ms tick that started it, so that tick
        // does not count. The next ones leave 30 and 10, and the third ends the flash.
        EXPECT_EQ(Status().FlashTimer, 50.0f);
        Step(20);  // no fall: the icon is back, the flash runs on
        EXPECT_EQ(Alpha(c.Icon), c.Computed);
        EXPECT_EQ(Alpha("p_back_icon"), 100);
        Step(20);
        EXPECT_EQ(Alpha("p_back_icon"), 100);
        Step(20);  // 50 ms are over
        EXPECT_EQ(Alpha("p_back_icon"), 70);
        EXPECT_EQ(Status().FlashTimer, 0.0f);
        // Filled up again so that this layer does not affect the next row.
        SetCur(c.Layer, 100);
    }
}

TEST_F(StatusReadout, TheCriticalAlarmActsOnChangesOnly)
{
    // i_sound.event_critical_damage is read once per switch of the alarm.
    const std::vector<float> durability = {29.9f, 29.9f, 30, 30, 29.9f, 0};
    const std::vector<int> state = {1, 1, 0, 0, 1, 1}, reads = {1, 1, 2, 2, 3, 3};
    for (size_t i = 0; i < durability.size(); ++i) {
        SetCur("durability", durability[i]);
        Step();
        EXPECT_EQ(Status().CriticalState, state[i] != 0) << i;
        EXPECT_EQ(Reads("event_critical_damage"), reads[i]) << i;
    }
}

// A division by these maxima would give NaN. Instead the total reads 100%, the bars are 0 and the
// icons keep a brightness of 5. The second tick covers the comparison of an empty layer with
// itself.
TEST_F(StatusReadout, AllMaximaZeroShowAWholeShipAndNoNaN)
{
    for (const char* layer : {"shield", "armor", "durability"}) SetStat(layer, 0, 0);
    Step();
    Step();
    EXPECT_EQ(Text("itCriticalDamageValue"), "100%");
    for (const char* bar : {"sp_bar", "ap_bar", "dp_bar"}) {
        const float v = ControlAs<TActiveHelperBar>(bar)->BarValue;
        EXPECT_FALSE(std::isnan(v)) << bar;
        EXPECT_EQ(v, 0.0f) << bar;
    }
    EXPECT_EQ(Alpha("sp_icon"), 5);
    EXPECT_EQ(Alpha("ap_icon"), 5);
    EXPECT_EQ(Alpha("dp_icon"), 5);
    EXPECT_EQ(Text("sp_label"), "0");
    EXPECT_TRUE(Lit(itShieldDismount));
    EXPECT_TRUE(Lit(itArmorDismount));
}

// Labels drop the fraction, show a negative value as 0 and give the value itself, not a
// percentage: 150 of 200 reads "150". The total takes the armour as 0 too: 200.7 of 400 is 50%,
// whereas counting the -3 would give 49.
TEST_F(StatusReadout, LabelsAndTheTotal)
{
    SetStat("shield", 50.7f, 100);
    SetStat("armor", -3, 100);
    SetStat("durability", 150, 200);
    Step();
    EXPECT_EQ(Text("sp_label"), "50");
    EXPECT_EQ(Text("ap_label"), "0");
    EXPECT_EQ(Text("dp_label"), "150");
    EXPECT_EQ(Text("itCriticalDamageValue"), "50%");
}

// A clip is the height minus the filled part, at 2 pixels per unit: throttle 50 gives 200 - 100 =
// 100, speed 25 gives 150. The speed text moves with its bar, at 300 plus the clip. Its left edge
// follows a curve, 60 + trunc(50 x (f - 0.5)²), where f is the share of the top speed: 0.25 gives
// 63, 0.5 gives 60 and 1 gives 72.
TEST_F(StatusReadout, TheSpeedGauge)
{
    // H = 200, bar_Speed's top 300, max velocity 100.
    const struct {
        float Throttle, Limit, Speed;
        int32_t Band, LimitBand, SpeedClip;
        const char* SpeedText;
        int32_t SpeedLeft, SpeedTop;
    } cases[] = {
        {50, 100, 25, 100, 0, 150, "25", 63, 450},
        {75, 75, 100, 50, 50, 0, "100", 72, 300},
        {0, 100, 150, 200, 0, 0, "150", 72, 300},   // past the top speed the gauge stays full
        {25, 50, 50, 150, 100, 100, "50", 60, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Throttle);
        SetStat("p_engine", c.Throttle, c.Limit);
        SetSpeed(Flight, c.Speed);
        Step();
        EXPECT_EQ(ClipPixels("point_Speed", &TImageNode::ClipTop), c.Band);
        // The throttle marker is a band 4 pixels high; at throttle 0 it starts at 200 and the
        // lower edge is held there.
        EXPECT_EQ(ClipPixels("point_Speed", &TImageNode::ClipBottom), std::min(c.Band + 4, 200));
        EXPECT_EQ(ClipPixels("point_MaxSpeed", &TImageNode::ClipTop), c.LimitBand);
        EXPECT_EQ(ClipPixels("bar_Speed", &TImageNode::ClipTop), c.SpeedClip);
        EXPECT_EQ(Text("P_SpeedValue"), c.SpeedText);
        EXPECT_EQ(Control("P_SpeedValue")->Left, c.SpeedLeft);
        EXPECT_EQ(Control("P_SpeedValue")->Top, c.SpeedTop);
    }
    // The fixed read-outs: top speed, the minimum (2 % of it), the limit.
    SetStat("p_engine", 50, 75);
    Step();
    EXPECT_EQ(Text("MaxSpeed"), "100");
    EXPECT_EQ(Text("MinSpeed"), "2");
    EXPECT_EQ(Text("cur_MaxSpeed"), "75");
    EXPECT_EQ(Control("MaxSpeed")->Left, 72);
    EXPECT_EQ(Control("MaxSpeed")->Top, 300);
    EXPECT_EQ(Control("MinSpeed")->Left, 71);  // f = 0.02: 60 + trunc(0.2304 x 50)
    EXPECT_EQ(Control("MinSpeed")->Top, 496);
    EXPECT_EQ(Control("cur_MaxSpeed")->Left, 63);  // f = 0.75
    EXPECT_EQ(Control("cur_MaxSpeed")->Top, 350);
}

// The power is 5 times the share of the top speed, with the share held at 1, so speed 400 gives
// the same 5 as speed 100. Two steps must give two calls even though the speed has not changed.
TEST_F(StatusReadout, TheBlurRunsEveryTick)
{
    const struct {
        float Speed;
        const char* Text;
    } cases[] = {{100, " 5.00000000000000E+0000"}, {50, " 2.50000000000000E+0000"}, {0, " 0.00000000000000E+0000"},
                 {400, " 5.00000000000000E+0000"}};
    for (const auto& c : cases) {
        SetSpeed(Flight, c.Speed);
        ClearCalls();
        Step();
        Step();
        EXPECT_EQ(CallsOf("pp").size(), 2u) << c.Speed;
        EXPECT_EQ(TStatusEngine::BlurPowerText(std::min(c.Speed / 100, 1.0f)), c.Text);
    }
    // The calls left over are those of the last row, speed 400, which shows the limit in the real
    // call as well.
    EXPECT_EQ(CallsOf("pp").front(), "pp radian_blur radian_blur_power 5");
    // Without a top speed the blur is off rather than NaN.
    TShipPhysicParams p{};
    Flight->SetPhysicParams(p);
    ClearCalls();
    Step();
    EXPECT_EQ(CallsOf("pp"), std::vector<std::string>{"pp radian_blur radian_blur_power 0"});
}

// One edge stays at the middle, 50, and the other moves half a pixel per degree: at -50 the right
// edge is 50 - 25 = 25, at 50 the left edge is 75. The colour goes from grey 80 towards blue for
// cold and red for heat; halfway the channel is 0x80 + 63 = 0xBF.
TEST_F(StatusReadout, TheTemperatureBar)
{
    // W = 100; min -100, max 100.
    const struct {
        float T;
        int32_t Left, Right;
        uint32_t Colour;
    } cases[] = {
        {-50, 50, 25, 0xFF8080BF},
        {-100, 50, 0, 0xFF8080FF},
        {0, 50, 50, 0xFF808080},
        {50, 75, 50, 0xFFBF8080},
        {100, 100, 50, 0xFFFF8080},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.T);
        // Called directly rather than through Step, so the result depends on this temperature
        // alone.
        Status().UpdateTemperatureBar(c.T);
        EXPECT_EQ(ClipPixels("bar_Temperature", &TImageNode::ClipLeft), c.Left);
        EXPECT_EQ(ClipPixels("bar_Temperature", &TImageNode::ClipRight), c.Right);
        EXPECT_EQ(Control("bar_Temperature")->ImageColor, c.Colour);
    }
}

TEST_F(StatusReadout, TheEnergyReadout)
{
    // temperature max 100: g = 100 - cur.
    const struct {
        float Cur;
        const char* Text;
        int32_t Clip;  // bar_Energy's top clip of 200
    } cases[] = {
        {30, "70", 60},          // g below the maximum
        {-20, "100", 0},         // g above: the maximum
        {-0.5f, "unchanged", 0},  // trunc(g) = trunc(max): left alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Cur);
        // A marker text put in before each step. It is the only way to see that the last row
        // writes nothing: there g is 100.5, which has the same whole part as the maximum.
        Control("P_PowerValue")->SetText("unchanged");
        SetCur("temperature", c.Cur);
        Step();
        EXPECT_EQ(Text("P_PowerValue"), c.Text);
        // 2 pixels per unit again: 70 of 100 leaves 200 - 140 = 60 clipped, and a g of 120 is held
        // at the maximum, so nothing is clipped.
        EXPECT_EQ(ClipPixels("bar_Energy", &TImageNode::ClipTop), c.Clip);
        EXPECT_EQ(Text("MaxEnergy"), "100");
    }
    SetCur("temperature", 50);
    Step();
    // e = 0.5: the mirrored curve.
    EXPECT_EQ(Control("P_PowerValue")->Left, 95);
    EXPECT_EQ(Control("P_PowerValue")->Top, 400);
    EXPECT_EQ(Control("MinEnergy")->Left, 83);
    EXPECT_EQ(Control("MinEnergy")->Top, 500);
    EXPECT_EQ(Control("MaxEnergy")->Left, 83);
    EXPECT_EQ(Control("MaxEnergy")->Top, 300);
}

// The energy bar takes the panel's image colour while the regime is free, and the Overheat label's
// toggle-on text colour while it is locked. Both are set to distinct values here so that the
// source of the colour can be told.
TEST_F(StatusReadout, TheRegimeLockShowsOverheatInItsColour)
{
    Control("panel_Energy")->SetProperty("IMAGECOLOR", "FF102030");
    Control("Overheat")->SetProperty("TOGGLEONTEXTCOLOR", "FFFF0000");
    Step();
    EXPECT_FALSE(Control("Overheat")->Visible);
    EXPECT_EQ(Control("bar_Energy")->ImageColor, 0xFF102030u);
    EXPECT_FALSE(Lit(itNormalizeMode));
    // The lock node is added to the player only now, so the first step also covers a player
    // without one.
    NewGameNode<TGameObjectIntParam>("regimeLock", Player)->SetValue(1);
    Step();
    EXPECT_TRUE(Control("Overheat")->Visible);
    EXPECT_EQ(Control("bar_Energy")->ImageColor, 0xFFFF0000u);
    EXPECT_TRUE(Lit(itNormalizeMode));
}

// The lamps show a state and stay lit while their counter is above 0. The mine sound is repeated
// on each tick, hence two plays for two steps. Counters are not reset between rows, only at the
// end, where one step must put out all three lamps.
TEST_F(StatusReadout, WarningCountersAndTheirSounds)
{
    const struct {
        const char* What;
        std::function<void()> Set;
        int32_t Lamp;
        const char* Sound;  // played every tick while it holds
    } cases[] = {
        {"mines", [&] { PShip->IntChild("targetedMines")->SetValue(1); }, itMineField, "play event_mine_field"},
        {"repair", [&] { PShip->IntChild("repairedCount")->SetValue(2); }, itRepair, nullptr},
        {"cooling", [&] { PShip->IntChild("coolingCount")->SetValue(1); }, itFreez, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        c.Set();
        // Clears the calls made by earlier steps, so that the count below covers exactly the two
        // that follow.
        ClearCalls();
        Step();
        Step();
        EXPECT_TRUE(Lit(c.Lamp));
        if (c.Sound) {
            EXPECT_EQ(CallsOf(c.Sound).size(), 2u);
        }
    }
    for (const char* name : {"targetedMines", "repairedCount", "coolingCount"}) PShip->IntChild(name)->SetValue(0);
    Step();
    EXPECT_FALSE(Lit(itMineField));
    EXPECT_FALSE(Lit(itRepair));
    EXPECT_FALSE(Lit(itFreez));
}

// The tick uses the counter up: three bullets light the lamp once and the value is back at 0, so
// only new hits can light it on a later tick.
TEST_F(StatusReadout, BulletsLightTheGunningLampOnce)
{
    auto* bullets = static_cast<TGameObjectIntParam*>(Player->Find("targetedBullets"));
    bullets->SetValue(3);
    Step();
    EXPECT_TRUE(Lit(itOnGunning));
    EXPECT_EQ(bullets->GetValue(), 0);
}

TEST_F(StatusReadout, TheFireLampComesWithTheFirstDamageEffectOnly)
{
    Status().SetFireState(true);
    EXPECT_TRUE(Lit(itFire));
    // Put out by hand, so that a second lighting by the repeated call would be seen.
    Lamps->TurnOff(itFire);
    Status().SetFireState(true);
    EXPECT_FALSE(Lit(itFire));
    Status().SetFireState(false);
    EXPECT_FALSE(Lit(itFire));
    EXPECT_FALSE(Status().FireState);
}

// Only one layer decides: the shield if it is fitted, otherwise the armour, otherwise the hull. It
// is critical below half, so 49 of 100 is and 50 is not. In the second row armour and durability
// are at 10, yet nothing lights because the fitted shield is at 50.
TEST_F(StatusReadout, TheCriticalLayerIsTheFirstFittedOne)
{
    const struct {
        float ShieldMax, Shield, ArmourMax, Armour, Durability;
        bool Critical;
    } cases[] = {
        {100, 49, 100, 100, 100, true}, {100, 50, 100, 10, 10, false}, {0, 0, 100, 49, 100, true},
        {0, 0, 100, 60, 10, false},     {0, 0, 0, 0, 49, true},         {0, 0, 0, 0, 50, false},
    };
    for (const auto& c : cases) {
        SetStat("shield", c.Shield, c.ShieldMax);
        SetStat("armor", c.Armour, c.ArmourMax);
        SetStat("durability", c.Durability, 100);
        ClearCalls();
        Step();
        EXPECT_EQ(Lit(itCriticalDamage), c.Critical) << c.Shield << " " << c.Armour << " " << c.Durability;
        EXPECT_EQ(CallsOf("play event_critical_damage").size(), c.Critical ? 1u : 0u);
    }
}

TEST_F(StatusReadout, TheRocketDistanceText)
{
    const struct {
        int64_t Units;
        const char* Text;
    } cases[] = {
        {1234, "1.23"},           {0, "0.00"},          {999999, "1000.00"},
        {9999000, "9999.00"},     {10000000, "10000.00"}, {2147483647, "2147483.65"},
    };
    for (const auto& c : cases) EXPECT_EQ(TStatusEngine::RocketDistanceText(c.Units), c.Text) << c.Units;
}

// The counter says one rocket but the list is empty, so the search for the nearest keeps its start
// value, 2147483647, and this is shown as 2147483.65. The lamp and the sound depend on the counter
// alone.
TEST_F(StatusReadout, ARocketCounterWithoutRocketsShowsTheStartValue)
{
    PShip->IntChild("targetedRocket")->SetValue(1);
    Step();
    EXPECT_TRUE(Lit(itMissileApproach));
    EXPECT_EQ(CallsOf("rocket"), std::vector<std::string>{"rocket 2147483.65"});
    EXPECT_EQ(CallsOf("play event_incoming_missile").size(), 1u);
    PShip->IntChild("targetedRocket")->SetValue(0);
    Step();
    EXPECT_FALSE(Lit(itMissileApproach));
}

TEST_F(StatusReadout, ANearRocketShowsItsRange)
{
    auto* rocket = Ship("rocket");
    Body(rocket, 1, {1240, 0, 0});  // hull to hull 1240 - 5 - 1
    // Both are needed: the list supplies the rocket whose range is measured, the counter switches
    // the warning on. The range of 1234 is shown as 1.23.
    static_cast<TSmartList*>(PShip->Find("targetedRocketList"))->AddObject(rocket);
    PShip->IntChild("targetedRocket")->SetValue(1);
    Step();
    EXPECT_EQ(CallsOf("rocket"), std::vector<std::string>{"rocket 1.23"});
}

// The tick takes the event and clears it, so Fired is false afterwards and one collision gives one
// lamp and one sound.
TEST_F(StatusReadout, ACollisionLightsTheImpactLampOnce)
{
    NewGameNode<TGameObjectSubParam>("collisionQuakeAmplitude", GetObjectByPath("bal"));
    tOnCollision* collision = PShip->OnCollision();
    collision->Event();
    Step();
    EXPECT_TRUE(Lit(itImpact));
    EXPECT_EQ(CallsOf("play event_collision").size(), 1u);
    EXPECT_FALSE(collision->Fired());
}

// The elapsed time is stored before the ship is looked for, and without a ship the tick ends there
// with no script call made.
TEST_F(StatusReadout, WithoutAShipOnlyTheDtIsKept)
{
    Player->Find("ship")->stringUpdate("");
    ClearCalls();
    Step(33);
    EXPECT_EQ(Status().LastDt, 33.0f);
    EXPECT_TRUE(Calls().empty());
}

}  // namespace
