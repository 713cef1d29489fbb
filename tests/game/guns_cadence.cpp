// The gun's cadence: shots come when the reload has run full and charge is
// left, the reload speed follows the ship's weapon speed, each barrel makes
// its own projectile with its own delay.
#include "GunsKit.h"

using yorv_test::Reports;

namespace {

class GunCadence : public guntest::GunsKit {
protected:
    // The seconds (from the pull) at which the gun fired during ticks of
    // 125 ms up to the given time.
    std::vector<float> ShotTimes(float seconds)
    {
        std::vector<float> times;
        // Counting starts from zero, so a caller that runs this more than once sets the Lua
        // counter "shots" back to 0 first.
        int32_t seen = 0;
        // A full reload fires inside the pull itself, before any tick, and is recorded as time 0.
        // The trigger is still held on return; callers release it before the next run.
        Pull(GunItem, Target);
        for (int tick = 0;; ++tick) {
            // Looking before the tick keeps shot and time together. Several shots within one tick
            // give a single entry.
            if (ShotsFired() != seen) {
                seen = ShotsFired();
                times.push_back(static_cast<float>(tick) * 0.125f);
            }
            // The test comes after the look, so a shot at exactly the last second is still
            // recorded.
            if (static_cast<float>(tick) * 0.125f >= seconds) break;
            Tick();
        }
        return times;
    }
    void DelayShots(float min, float max)
    {
        // Equal bounds leave no random part, which makes the delay exact.
        ShotOf(GunItem)->Find("shotMinDelay")->stringUpdate(std::to_string(min));
        ShotOf(GunItem)->Find("shotMaxDelay")->stringUpdate(std::to_string(max));
    }
};

TEST_F(GunCadence, ReloadFollowsTheWeaponSpeed)
{
    // Bullets that never launch: the cadence is the point.
    DelayShots(1000, 1000);
    struct Case {
        float Factor;
        std::vector<float> Times;
    };
    // Speed is the factor divided by 100 and a full reload is 2: at 100 it takes 2 s, at 50 it
    // takes 4 s. The charge is not refilled between the cases; their 5 and 3 shots fit into the 10
    // available.
    for (const Case& c : {Case{100, {0, 2, 4, 6, 8}}, Case{50, {0, 4, 8}}}) {
        SCOPED_TRACE(c.Factor);
        M.RunCommand("shots = 0");
        Release(GunItem);
        auto* reloading = static_cast<TGameObjectParam*>(GunItem->Find("reloading"));
        // Starts the case with a full reload, so that its first shot falls at 0.
        reloading->Cur()->SetValue(2);
        Shooter->Find("weapon_speed_factor")->stringUpdate(std::to_string(c.Factor));
        EXPECT_EQ(ShotTimes(8), c.Times);
        EXPECT_FLOAT_EQ(reloading->Speed()->GetValue(), c.Factor / 100);
    }
    EXPECT_TRUE(Reports().empty());
}

TEST_F(GunCadence, ChargeRoundsHalvesToEven)
{
    DelayShots(1000, 1000);
    struct Case {
        float Charge, Step;
        int32_t Shots;
        float Left;
    };
    // The charge is rounded after a shot, halves to the even number. 1.5 - 1 = 0.5 goes to 0 after
    // one shot; 2.5 - 1 = 1.5 goes to 2, then 1, then 0, which makes three. 0.5 itself counts as 0
    // and fires nothing, and is left as it was. With a step of 0 the charge never drops, and ten
    // seconds of 2 s reloads give shots at 0, 2, 4, 6, 8 and 10.
    const Case cases[] = {
        {0.4f, -1, 0, 0.4f}, {0.5f, -1, 0, 0.5f}, {1, -1, 1, 0}, {1.5f, -1, 1, 0},
        {2.5f, -1, 3, 0},    {3, 0, 6, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Charge << " by " << c.Step);
        M.RunCommand("shots = 0");
        Release(GunItem);
        auto* charge = static_cast<TGameObjectParam*>(GunItem->Find("charge"));
        charge->Cur()->SetValue(c.Charge);
        // For the charge, Speed is what one shot adds, hence the negative steps.
        charge->Speed()->SetValue(c.Step);
        static_cast<TGameObjectParam*>(GunItem->Find("reloading"))->Cur()->SetValue(2);
        ShotTimes(10);
        EXPECT_EQ(ShotsFired(), c.Shots);
        EXPECT_FLOAT_EQ(charge->Cur()->GetValue(), c.Left);
    }
}

TEST_F(GunCadence, LettingGoStopsTheGunAndForgetsTheTarget)
{
    DelayShots(1000, 1000);
    Pull(GunItem, Target);
    EXPECT_EQ(ShotsFired(), 1);
    EXPECT_EQ(GunOf(GunItem)->CurTarget()->GetValue(), Target);
    Release(GunItem);
    EXPECT_EQ(GunOf(GunItem)->CurTarget()->GetValue(), nullptr);
    // Forty ticks are 5 s, enough for two more reloads if the trigger were still held.
    for (int i = 0; i < 40; ++i) Tick();
    EXPECT_EQ(ShotsFired(), 1);
}

TEST_F(GunCadence, EachBarrelMakesABulletWithItsOwnDelay)
{
    GunOf(GunItem)->Find("oneBarrelDelay")->stringUpdate("0.1");
    GunOf(GunItem)->Find("twoBarrelDelay")->stringUpdate("0.3");
    // The link named hex2 is what gives the gun its second barrel; no other setting is needed.
    auto* hex2 = NewGameNode<TGameObjectFreeLink>("hex2", GunItem);
    ShipClass* second = RootBody(nullptr, 1, {0, 5, 0});
    hex2->SetValue(second);
    DelayShots(0.5f, 0.5f);
    Pull(GunItem, Target);
    EXPECT_EQ(ShotsFired(), 2);
    std::vector<TGameObjectBullet*> bullets = WaitingBullets();
    ASSERT_EQ(bullets.size(), 2u);
    // The barrel's own delay is added to the shot's: 0.5 + 0.1 for the first and 0.5 + 0.3 for the
    // second.
    EXPECT_FLOAT_EQ(bullets[0]->SpawnDelay(), 0.6f) << "min = max: no random part";
    EXPECT_FLOAT_EQ(bullets[1]->SpawnDelay(), 0.8f);
    EXPECT_EQ(bullets[0]->GetGunId(), GunItem->GetBRU());
    EXPECT_EQ(bullets[1]->GetGunId(), second);
    EXPECT_EQ(LiveBullets(), 2);
    for (TGameObjectBullet* b : bullets) {
        EXPECT_EQ(b->LinkChild("spawner")->GetValue(), Shooter);
        EXPECT_EQ(b->GetCurTarget(), ShotOf(GunItem)->TargetHelper());
        EXPECT_EQ(b->Parent(), nullptr) << "bullets live outside the tree";
    }
    EXPECT_FLOAT_EQ(static_cast<TGameObjectParam*>(GunItem->Find("charge"))->Cur()->GetValue(), 9)
        << "one charge a reload, whatever the barrels";
}

TEST_F(GunCadence, RandomDelayStaysWithinItsBounds)
{
    DelayShots(0.2f, 0.4f);
    // The barrel delay would be added to the random one and shift the bounds checked below.
    GunOf(GunItem)->Find("oneBarrelDelay")->stringUpdate("0");
    for (int i = 0; i < 20; ++i) {
        // Refilled by hand, since no tick runs in this loop. The pulls therefore stop firing when
        // the charge is used up, after ten of the twenty.
        static_cast<TGameObjectParam*>(GunItem->Find("reloading"))->Cur()->SetValue(2);
        Pull(GunItem, Target);
        Release(GunItem);
    }
    std::vector<TGameObjectBullet*> bullets = WaitingBullets();
    ASSERT_EQ(bullets.size(), 10u) << "charge 10";
    for (TGameObjectBullet* b : bullets) {
        EXPECT_GE(b->SpawnDelay(), 0.2f);
        EXPECT_LT(b->SpawnDelay(), 0.4f);
    }
}

TEST_F(GunCadence, TheBulletLaunchesAfterItsDelayFromTheBarrel)
{
    DelayShots(0.25f, 0.25f);
    Pull(GunItem, Target);
    // A bullet already waiting is not called back when the trigger is let go; it launches on its
    // own ticks.
    Release(GunItem);
    ASSERT_EQ(WaitingBullets().size(), 1u);
    Tick();
    EXPECT_TRUE(guntest::Spawned().empty()) << "0.125 s of 0.25";
    Tick();
    ASSERT_EQ(guntest::Spawned(), std::vector<std::string>{"FXConfigBulletClass"});
    EXPECT_TRUE(WaitingBullets().empty()) << "the delay tick is off";
    TGameObjectBullet* bullet = FlyingBullet();
    ASSERT_NE(bullet, nullptr) << "the collision event sits on the bullet's body";
    EXPECT_EQ(bullet->GetBRU(), guntest::SpawnedUnits().back());
    // The effect gets the gun's body as its initiator, not the ship's.
    EXPECT_EQ(static_cast<guntest::TRecordingFx*>(bullet->GetBRU())->Initiator, GunItem->GetBRU());
    EXPECT_TRUE(Reports().empty());
}

TEST_F(GunCadence, ChildrenAddedOrReplacedAfterAShotAreReadByTheNext)
{
    // The first shot has looked for the second barrel and read the delays.
    DelayShots(0.5f, 0.5f);
    Pull(GunItem, Target);
    Release(GunItem);
    ASSERT_EQ(WaitingBullets().size(), 1u);
    auto* hex2 = NewGameNode<TGameObjectFreeLink>("hex2", GunItem);
    ShipClass* second = RootBody(nullptr, 1, {0, 5, 0});
    hex2->SetValue(second);
    TGameObjectShotEffect* shot = ShotOf(GunItem);
    for (const char* name : {"shotMinDelay", "shotMaxDelay"}) {
        // The old node stays alive under another name. A pointer kept from the first shot would go
        // on reading 0.5 from it, so the new delay proves a fresh lookup by name.
        shot->Find(name)->SetName("old");
        NewGameNode<TGameObjectSubParam>(name, shot)->SetValue(0.75f);
    }
    static_cast<TGameObjectParam*>(GunItem->Find("reloading"))->Cur()->SetValue(2);
    Pull(GunItem, Target);
    // One shot from the first pull and two from the second, now that there are two barrels. No
    // tick has run, so all three bullets are still waiting.
    EXPECT_EQ(ShotsFired(), 3);
    std::vector<TGameObjectBullet*> bullets = WaitingBullets();
    ASSERT_EQ(bullets.size(), 3u);
    int32_t fromSecond = 0, late = 0;
    for (TGameObjectBullet* b : bullets) {
        if (b->GetGunId() == second) ++fromSecond;
        // An exact comparison works because 0.75 has an exact float form.
        if (b->SpawnDelay() == 0.75f) ++late;
    }
    EXPECT_EQ(fromSecond, 1);
    EXPECT_EQ(late, 2) << "both new bullets take the new delays";
    EXPECT_TRUE(Reports().empty());
}

TEST_F(GunCadence, TheWeaponSpeedIsTheShipsChildThereNow)
{
    DelayShots(1000, 1000);
    auto* reloading = static_cast<TGameObjectParam*>(GunItem->Find("reloading"));
    Shooter->Find("weapon_speed_factor")->stringUpdate("100");
    // Leaves the trigger held, so the single ticks below keep updating the reload speed.
    ShotTimes(1);
    EXPECT_FLOAT_EQ(reloading->Speed()->GetValue(), 1);
    // The renamed node keeps its value of 100 and comes back at the end, where it must give a
    // speed of 1 again. In between, the new node's 25 gives 0.25, and with neither under the name
    // the speed falls to 0.
    Shooter->Find("weapon_speed_factor")->SetName("was");
    NewGameNode<TGameObjectSubParam>("weapon_speed_factor", Shooter)->SetValue(25);
    Tick();
    EXPECT_FLOAT_EQ(reloading->Speed()->GetValue(), 0.25f) << "the factor made anew";
    Shooter->Find("weapon_speed_factor")->Delete();
    Tick();
    EXPECT_FLOAT_EQ(reloading->Speed()->GetValue(), 0) << "no factor reads as 0";
    Shooter->Find("was")->SetName("weapon_speed_factor");
    Tick();
    EXPECT_FLOAT_EQ(reloading->Speed()->GetValue(), 1) << "the old one named again";
    EXPECT_TRUE(Reports().empty());
}

}  // namespace
