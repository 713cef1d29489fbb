// A bullet's hit: the shooter's own ship lets it pass, a ship takes its
// damage, a hull mark shows when the shield is down to 5 % on large bodies,
// other scene objects take nothing; the damage is scaled at the shot, and a
// bullet whose body goes ends and returns to its pool.
#include "GunsKit.h"

using yorv_test::Reported;
using yorv_test::Reports;

namespace {

// Fires bullets from a test gun, ends them in different ways, and checks what that leaves on the
// struck object, on the shooter and in the bullet pool. Most tests take a flying bullet from
// Launched and pass it to Hit together with the object it strikes, then read stats, recorded
// spawns or counters. The spawn record is shared and keeps growing, so a test that counts marks
// over several rounds has to clear it before each launch. The last tests replace named children of
// a bullet, a gun and a ship, and check that look-ups follow the child that carries the name now.
class ShotHits : public guntest::GunsKit {
protected:
    // A bullet launched (no delay) at the target; its body is the last
    // recorded spawn.
    TGameObjectBullet* Launched()
    {
        // The reload value is set by hand, so a test can launch several times without waiting
        // between shots.
        static_cast<TGameObjectParam*>(GunItem->Find("reloading"))->Cur()->SetValue(2);
        Pull(GunItem, Target);
        Release(GunItem);
        // Pull only makes a waiting bullet; it takes a tick to launch it and give it the body that
        // FlyingBullet looks for.
        Tick();
        return FlyingBullet();
    }
    // Each comparison adds 1 or 0. The count covers everything recorded since the list was last
    // cleared, not just the latest hit.
    int32_t HullMarks()
    {
        int32_t n = 0;
        for (const std::string& s : guntest::Spawned()) n += s == "FXConfigDefectClass";
        return n;
    }
};

TEST_F(ShotHits, HullMarkOnlyOnceTheShieldIsDownToFivePercent)
{
    struct Case {
        float Shield;
        int32_t Marks;
    };
    // The limit itself counts as down: 5 of 100 gives a mark, 6 does not. The shield is judged
    // before the damage, since the hit takes 6 down to 0 and still leaves no mark.
    for (const Case& c : {Case{5, 1}, Case{6, 0}, Case{0, 1}}) {
        SCOPED_TRACE(c.Shield);
        guntest::Spawned().clear();
        SetStat(Target, "shield", c.Shield, 100);
        // The armour is filled again each round, so that the round without a shield can expect 100
        // - 30 = 70.
        SetStat(Target, "armor", 100, 100);
        TGameObjectBullet* bullet = Launched();
        ASSERT_NE(bullet, nullptr);
        Hit(bullet, Target);
        EXPECT_EQ(HullMarks(), c.Marks);
        EXPECT_TRUE(bullet->IsDeleted());
        // 20 off the shield while there is one, else 30 off the armour.
        if (c.Shield > 0)
            EXPECT_FLOAT_EQ(Cur(Target, "shield"), 0);
        else
            EXPECT_FLOAT_EQ(Cur(Target, "armor"), 70);
        Tick();
    }
    EXPECT_EQ(LiveBullets(), 0);
    EXPECT_TRUE(Reports().empty());
}

// A bullet that ends while flying takes its collision event off its body,
// whether it is deleted or hits.
TEST_F(ShotHits, AnEndedBulletsBodyHoldsNoCollisionEvent)
{
    for (bool hit : {false, true}) {
        SCOPED_TRACE(hit);
        TGameObjectBullet* bullet = Launched();
        ASSERT_NE(bullet, nullptr);
        // Both pointers are read while the bullet flies, so the later checks look at the body it
        // flew with, whatever the ended bullet links to by then.
        tOnCollision* collision = bullet->OnCollision();
        TBaseRenderUnit* body = bullet->GetBRU();
        ASSERT_TRUE(collision && body);
        ASSERT_EQ(body->GetCollisionEvent(), static_cast<IGameCollisionEvent*>(collision));
        if (hit)
            Hit(bullet, Target);
        else
            bullet->Delete();
        // These checks stand before the tick: the event has to leave the body at the bullet's end,
        // not in some later clean-up.
        EXPECT_TRUE(bullet->IsDeleted());
        EXPECT_FALSE(collision->IsActive());
        EXPECT_EQ(body->GetCollisionEvent(), nullptr);
        Tick();
    }
    EXPECT_EQ(LiveBullets(), 0);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(ShotHits, SmallBodiesNeverGetHullMarks)
{
    // The limit lies just above 100: a radius of 100 gets no mark and 101 gets one. The shield is
    // 0 both times, so only the size can decide.
    for (float r : {100.0f, 101.0f}) {
        SCOPED_TRACE(r);
        guntest::Spawned().clear();
        TGameObject* small = ArmedShip("small" + std::to_string(static_cast<int>(r)), "blue", {500, 0, 0}, r);
        SetStat(small, "shield", 0, 100);
        TGameObjectBullet* bullet = Launched();
        ASSERT_NE(bullet, nullptr);
        // The bullet was aimed at Target, but Hit is told what is struck, so the aim plays no part
        // here.
        Hit(bullet, small);
        EXPECT_EQ(HullMarks(), r > 100 ? 1 : 0);
    }
}

TEST_F(ShotHits, TheShootersOwnShipLetsTheBulletPass)
{
    TGameObjectBullet* bullet = Launched();
    ASSERT_NE(bullet, nullptr);
    Hit(bullet, Shooter);
    EXPECT_FALSE(bullet->IsDeleted());
    EXPECT_FLOAT_EQ(Cur(Shooter, "shield"), 100);
    EXPECT_EQ(bullet->Effects()->Count(), 1) << "the damage stays with the bullet";
    Hit(bullet, Target);
    EXPECT_TRUE(bullet->IsDeleted());
    // The full 20 comes off the shield, 100 - 20 = 80, so passing through the shooter cost the
    // bullet none of its damage.
    EXPECT_FLOAT_EQ(Cur(Target, "shield"), 80);
}

TEST_F(ShotHits, AnotherSceneClassTakesNoDamageButMayShowTheMark)
{
    TGameObject* rock = ArmedShip("rock", "", {500, 0, 0}, 300);
    // Made as an armed ship and then given another scene class, so it still has a shield and an
    // effects list that can be checked for being left alone.
    rock->SetSOClass(5);
    SetStat(rock, "shield", 100, 100);
    TGameObjectBullet* bullet = Launched();
    ASSERT_NE(bullet, nullptr);
    Hit(bullet, rock);
    EXPECT_TRUE(bullet->IsDeleted());
    EXPECT_FLOAT_EQ(Cur(rock, "shield"), 100);
    EXPECT_EQ(rock->Effects()->Count(), 0);
    EXPECT_EQ(HullMarks(), 1) << "large enough for a mark, whatever its shield";
}

TEST_F(ShotHits, DamageIsScaledByTheShootersFactorAndHeatsTheShooter)
{
    // 50 of 100 is a factor of one half, so the description's 10, 20 and 30 become 5, 10 and 15 in
    // the bullet's copy.
    SetStat(Shooter, "damagefactor", 50, 100);
    TGameObjectShotEffect* shot = ShotOf(GunItem);
    // The delay keeps the bullet waiting, so its damage copy can be read before any launch or hit.
    shot->Find("shotMinDelay")->stringUpdate("10");
    shot->Find("shotMaxDelay")->stringUpdate("10");
    Pull(GunItem, Target);
    std::vector<TGameObjectBullet*> bullets = WaitingBullets();
    ASSERT_EQ(bullets.size(), 1u);
    TGameObjectEffectList* effects = bullets[0]->Effects();
    ASSERT_EQ(effects->Count(), 1);
    int32_t it;
    effects->FirstChild(it);
    TBaseGameObject* child = nullptr;
    effects->NextChild(it, child);
    auto* dmg = dynamic_cast<TDamageEffect*>(child);
    ASSERT_NE(dmg, nullptr);
    // rfind from position 0 can match only at the start, which makes this a test for the prefix.
    EXPECT_EQ(dmg->Name().rfind("dmg_", 0), 0u) << dmg->Name();
    EXPECT_NE(dmg->Name(), "dmg_") << "its handle is in its name";
    EXPECT_FLOAT_EQ(dmg->GetDamage(), 5);
    EXPECT_FLOAT_EQ(dmg->GetShieldDamage(), 10);
    EXPECT_FLOAT_EQ(dmg->GetArmorDamage(), 15);
    EXPECT_FLOAT_EQ(dmg->GetTemperatureSelf(), 4) << "heat is not scaled";
    EXPECT_EQ(dmg->InitiatorLink()->GetValue(), Shooter);
    EXPECT_EQ(dmg->Initiator()->GetValue(), "shooter");
    // The bullet is still waiting here, so the shooter is heated by the shot itself and not by the
    // launch or the hit.
    EXPECT_FLOAT_EQ(Cur(Shooter, "temperature"), 4);
    auto* original = static_cast<TDamageEffect*>(shot->DamageEffects()->Find("hit"));
    // The scaling has to work on a copy. Done in place it would add up over the shots: 10, then 5,
    // then 2.5.
    EXPECT_FLOAT_EQ(original->GetDamage(), 10) << "the description keeps its numbers";
}

TEST_F(ShotHits, ABulletWhoseBodyGoesEndsAndReturnsToItsPool)
{
    TGameObjectBullet* bullet = Launched();
    ASSERT_NE(bullet, nullptr);
    EXPECT_EQ(LiveBullets(), 1);
    bullet->GetBRU()->ReleaseSelf();
    // The frame's clean-up frees the dead body.
    Scope->Root->CleanAndRemoveZeroElementsFromChildsBRUList();
    // No tick has run since the body was released, so the bullet's end follows from the loss of
    // its body and not from its own tick.
    EODestroyManager().Process();
    EXPECT_TRUE(bullet->IsDeleted());
    EXPECT_EQ(bullet->GetBRU(), nullptr);
    EXPECT_EQ(LiveBullets(), 0);
    // The bullet stops counting as live at once, but it is only after this tick that it is checked
    // to have left its parent.
    Tick();
    EXPECT_EQ(bullet->Parent(), nullptr);
    TGameObjectBullet* next = Launched();
    EXPECT_EQ(next, bullet) << "the next shot takes it from the pool again";
    // A count of 2 would mean that the earlier shot's damage effect had survived the return to the
    // pool.
    EXPECT_EQ(next->Effects()->Count(), 1);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(ShotHits, AnAimPointFollowsTheTargetAndAMissingBodyLeavesIt)
{
    TGameObjectShotEffect* shot = ShotOf(GunItem);
    TBaseRenderUnit* helper = shot->TargetHelper()->GetBRU();
    ASSERT_NE(helper, nullptr) << "made with the description";
    Launched();
    TD3DXVector3 at{};
    helper->GetPosition(at);
    EXPECT_NEAR(at.x, 1000, 1) << "at the target (still: no lead)";
    TGameObject* ghost = Ship("ghost", "blue");
    // Launched aims at Target only, so the shot at the ghost repeats the reload and the pull by
    // hand.
    static_cast<TGameObjectParam*>(GunItem->Find("reloading"))->Cur()->SetValue(2);
    Pull(GunItem, ghost);
    helper->GetPosition(at);
    EXPECT_NEAR(at.x, 1000, 1) << "a target without a body leaves the helper where it was";
    EXPECT_TRUE(Reports().empty());
}

TEST_F(ShotHits, ThePlayersShotsAndHitsAreCounted)
{
    MakePlayerShip(Shooter);
    struct Case {
        int32_t BulletType;
        const char* ShotCounter;
    };
    // Type 2 counts as a primary shot and type 1 as a secondary one.
    for (const Case& c : {Case{2, "primaryShotCounter"}, Case{1, "secondaryShotCounter"}}) {
        SCOPED_TRACE(c.BulletType);
        // The gun's bulletType is a number, unlike the child of the same name in a shot
        // description, which holds a class name.
        GunItem->Find("bulletType")->stringUpdate(std::to_string(c.BulletType));
        // The counters run on from one round to the next, so each round compares with the values
        // read just before its shot.
        const int32_t shots = Counter("shotCounter"), kind = Counter(c.ShotCounter);
        const int32_t hits = Counter("primaryDamageCounter"), enemy = Counter("primaryDamageEnemyCounter");
        TGameObjectBullet* bullet = Launched();
        ASSERT_NE(bullet, nullptr);
        EXPECT_EQ(Counter("shotCounter"), shots + 1);
        EXPECT_EQ(Counter(c.ShotCounter), kind + 1);
        Hit(bullet, Target);
        // Hits of both bullet types go to this counter, the secondary ones too, although their
        // shots are counted apart.
        EXPECT_EQ(Counter("primaryDamageCounter"), hits + 1);
        EXPECT_EQ(Counter("primaryDamageEnemyCounter"), enemy + 1) << "red sees blue at 20";
        Tick();
    }
    EXPECT_EQ(Counter("primaryDamageFriendCounter"), 0);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(ShotHits, APooledBulletUsesAndResetsTheFixedChildrenThereNow)
{
    TGameObjectBullet* bullet = Launched();
    ASSERT_NE(bullet, nullptr);
    ASSERT_NE(bullet->PoolSlot(), nullptr);
    // Compares each look-up with a fresh Find by name. A missing child counts as well:
    // dynamic_cast of null gives null, so the look-up must then answer null and not the child it
    // knew before.
    auto expectSame = [&](const std::string& step) {
        EXPECT_EQ(bullet->HexLink(), dynamic_cast<TGameObjectFreeLink*>(bullet->Find("hex"))) << step;
        EXPECT_EQ(bullet->SpawnerLink(), dynamic_cast<TGameObjectFreeLink*>(bullet->Find("spawner"))) << step;
        EXPECT_EQ(bullet->Effects(), dynamic_cast<TGameObjectEffectList*>(bullet->Find("effects"))) << step;
        TBaseGameObject* events = bullet->Find("events");
        EXPECT_EQ(bullet->OnTick(), events ? dynamic_cast<TonTick*>(events->Find("onTick")) : nullptr) << step;
    };
    expectSame("flying");
    EXPECT_EQ(bullet->Spawner(), Shooter);
    TBaseGameObject* oldSpawner = bullet->Find("spawner");
    // Renaming hides the child without freeing it, so a look-up that held on to the old pointer
    // would still seem to work and be caught here.
    oldSpawner->SetName("spawnerWas");
    expectSame("the spawner renamed");
    EXPECT_EQ(bullet->Spawner(), nullptr);
    auto* spawner = NewGameNode<TGameObjectFreeLink>("spawner", bullet);
    spawner->SetValue(Target);
    expectSame("a spawner anew");
    EXPECT_EQ(bullet->Spawner(), Target);
    auto* oldEffects = static_cast<TBaseGameObjectList*>(bullet->Find("effects"));
    oldEffects->SetName("effectsWas");
    expectSame("the effects renamed");
    auto* effects = NewGameNode<TGameObjectEffectList>("effects", bullet);
    // Gives the new list something to lose, so that its count of 0 after the delete shows it was
    // really emptied.
    NewGameNode<TGameObjectEffect>("fx", effects);
    expectSame("effects anew");
    TBaseGameObject* events = bullet->Find("events");
    // The tick is found in two steps, events and then onTick, so a change at either level has to
    // be noticed. This changes the inner one, and the end of the test the outer one.
    events->Find("onTick")->SetName("onTickWas");
    expectSame("the tick renamed");
    NewGameNode<TonTick>("onTick", events);
    expectSame("a tick anew");
    // A pooled bullet is reset and not freed by the delete, which is why it and its children can
    // still be read below.
    bullet->Delete();
    expectSame("deleted");
    EXPECT_EQ(spawner->GetValue(), nullptr) << "the pooled delete clears the link there now";
    EXPECT_EQ(static_cast<TGameObjectFreeLink*>(oldSpawner)->GetValue(), Shooter);
    EXPECT_EQ(effects->Count(), 0);
    EXPECT_EQ(oldEffects->Count(), 1) << "the damage effect stays in the list renamed away";
    // Another events list in the place of the first: its tick.
    events->SetName("eventsWas");
    expectSame("the events renamed");
    auto* again = NewGameNode<TGameEventList>("events", bullet);
    expectSame("another events list");
    NewGameNode<TonTick>("onTick", again);
    expectSame("a tick in it");
}

TEST_F(ShotHits, TheGunFiresTheShotEventThereNow)
{
    TGameObjectGunEffect* gun = GunOf(GunItem);
    TBaseGameObject* events = gun->Find("events");
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(gun->OnShot(), events->Find("onShot"));
    events->Find("onShot")->SetName("onShotWas");
    EXPECT_EQ(gun->OnShot(), nullptr);
    auto* shot = NewGameNode<TGameEvent>("onShot", events);
    EXPECT_EQ(gun->OnShot(), shot);
    events->SetName("eventsWas");
    auto* again = NewGameNode<TGameEventList>("events", gun);
    // The old list still holds an onShot, but it is no longer named events, so the gun must find
    // nothing until the new list has one.
    EXPECT_EQ(gun->OnShot(), nullptr);
    auto* other = NewGameNode<TGameEvent>("onShot", again);
    EXPECT_EQ(gun->OnShot(), other);
}

TEST_F(ShotHits, ACollisionEventRegistersWithTheBodyThereNow)
{
    TGameObject* obj = Ship("probe", "red");
    TBaseRenderUnit* first = RootBody(obj, 5, {0, 0, 500});
    tOnCollision* ev = obj->OnCollision();
    ASSERT_NE(ev, nullptr);
    auto* asEvent = static_cast<IGameCollisionEvent*>(ev);
    ev->Activate();
    EXPECT_EQ(first->GetCollisionEvent(), asEvent);
    // Taken off before the hex link is replaced, because the event works on the body linked at the
    // time of the call. The first body must be clear before the second takes over.
    ev->Deactivate();
    EXPECT_EQ(first->GetCollisionEvent(), nullptr);
    obj->Find("hex")->SetName("hexWas");
    auto* hex = NewGameNode<TGameObjectFreeLink>("hex", obj);
    // Made without an owner, so it becomes the probe's body only through the new hex link set
    // below.
    TBaseRenderUnit* second = RootBody(nullptr, 5, {0, 0, 600});
    hex->SetValue(second);
    ev->Activate();
    EXPECT_EQ(second->GetCollisionEvent(), asEvent);
    EXPECT_EQ(first->GetCollisionEvent(), nullptr);
    ev->Deactivate();
    EXPECT_EQ(second->GetCollisionEvent(), nullptr);
}

}  // namespace
