// The faults of guns and shots end the program with their texts: two shot
// descriptions (both projectiles are made first), two damage effects, a
// projectile class that is neither bullet nor rocket, a template the effect
// table lacks, a bullet without its main template. A bullet whose shooter or
// gun went before its launch goes quietly. A rocket shot makes its
// rocket under "obj" and does nothing more.
#include "GunsKit.h"

using yorv_test::Reported;
using yorv_test::Reports;

namespace {

class ShotReports : public guntest::GunsKit {};

TEST_F(ShotReports, TwoShotDescriptionsMakeBothBulletsThenEnd)
{
    TGameObjectShotEffect* second = Shot(GunOf(GunItem), "s2");
    Tick();
    ASSERT_TRUE(Reports().empty());
    for (TGameObjectShotEffect* shot : {ShotOf(GunItem), second}) {
        shot->Find("shotMinDelay")->stringUpdate("10");
        shot->Find("shotMaxDelay")->stringUpdate("10");
    }
    EXPECT_THROW(Pull(GunItem, Target), EShutdownRequested);
    EXPECT_EQ(WaitingBullets().size(), 2u);
    EXPECT_TRUE(Reported("TGameObjectGunEffect.onShotFunc error: " + GunItem->GetDebugPath() +
                         " - прописывать больше одной пульки за выстрел НЕЛЬЗЯ!(для справки ,в этой пушке прописано 2 "
                         "пулек за выстрел)"));
}

// Past the few kept in place: every description still makes its bullet, in
// the list's order, and all of them are counted in the report.
TEST_F(ShotReports, SixShotDescriptionsMakeSixBulletsInTheirOrder)
{
    std::vector<TGameObjectShotEffect*> shots{ShotOf(GunItem)};
    for (int i = 2; i <= 6; ++i) shots.push_back(Shot(GunOf(GunItem), "s" + std::to_string(i)));
    Tick();
    ASSERT_TRUE(Reports().empty());
    for (size_t i = 0; i < shots.size(); ++i) {
        const std::string delay = std::to_string(10 + i);
        shots[i]->Find("shotMinDelay")->stringUpdate(delay);
        shots[i]->Find("shotMaxDelay")->stringUpdate(delay);
    }
    EXPECT_THROW(Pull(GunItem, Target), EShutdownRequested);
    const std::vector<TGameObjectBullet*> bullets = WaitingBullets();
    ASSERT_EQ(bullets.size(), shots.size());
    for (size_t i = 0; i < bullets.size(); ++i) EXPECT_FLOAT_EQ(bullets[i]->SpawnDelay(), 10.0f + float(i)) << i;
    EXPECT_TRUE(Reported("TGameObjectGunEffect.onShotFunc error: " + GunItem->GetDebugPath() +
                         " - прописывать больше одной пульки за выстрел НЕЛЬЗЯ!(для справки ,в этой пушке прописано 6 "
                         "пулек за выстрел)"));
}

TEST_F(ShotReports, DescriptionFaults)
{
    struct Case {
        const char* Name;
        const char* Field;
        const char* Value;
        bool SecondDamage;
        const char* Report;  // after the description's path
    };
    const Case cases[] = {
        {"two damage effects", nullptr, nullptr, true,
         " обнаружено два эффекта повреждения ...нахрена такое надо ?! такое делать НЕЛЬЗЯ!"},
        {"missing main template", "mainFx", "nothing", false, ") визуального эффекта nothing не существует"},
        {"missing mark template", "defectFx", "no'mark", false, ") визуального эффекта no'mark не существует"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Reports().clear();
        TGameObjectShotEffect* shot = Shot(GunOf(GunItem), "bad" + std::to_string(++n));
        if (c.Field) shot->Find(c.Field)->stringUpdate(c.Value);
        if (c.SecondDamage) NewGameNode<TDamageEffect>("hit2", shot->DamageEffects());
        EXPECT_THROW(Tick(), EShutdownRequested);
        EXPECT_TRUE(Reported(c.Report)) << roottest::ReportsText();
        EXPECT_TRUE(Reported(shot->GetDebugPath())) << roottest::ReportsText();
        shot->Delete();
        Tick();
    }
}

TEST_F(ShotReports, AProjectileClassThatIsNoBullet)
{
    TGameObjectShotEffect* shot = ShotOf(GunItem);
    shot->Find("bulletType")->stringUpdate("TGameObject");
    shot->OnCreated()->Activate();
    Tick();
    ASSERT_TRUE(Reports().empty()) << "a registered class: only the shot finds it unfit";
    EXPECT_THROW(Pull(GunItem, Target), EShutdownRequested);
    EXPECT_TRUE(Reported("TGameObjectShotEffect.createBullet error: " + shot->GetDebugPath() +
                         " элемент класса TGameObject не может использоваться, как пуля"));
    EXPECT_EQ(LiveBullets(), 0);
}

TEST_F(ShotReports, ABulletWithoutItsMainTemplate)
{
    TGameObjectShotEffect* shot = ShotOf(GunItem);
    shot->Find("mainFxLink")->stringUpdate("0");
    Pull(GunItem, Target);
    std::vector<TGameObjectBullet*> bullets = WaitingBullets();
    ASSERT_EQ(bullets.size(), 1u);
    EXPECT_THROW(Tick(), EShutdownRequested);
    EXPECT_TRUE(Reported("TGameObjectBullet.onCreatedFunc error:" + bullets[0]->GetDebugPath() + " mainFxLink.value=0"));
}

TEST_F(ShotReports, ABulletWithoutItsShooterEndsQuietly)
{
    static_cast<TGameObjectFreeLink*>(GunItem->Find("parentShip"))->SetValue(nullptr);
    Pull(GunItem, Target);
    ASSERT_EQ(WaitingBullets().size(), 1u);
    Tick();
    EXPECT_TRUE(WaitingBullets().empty());
    EXPECT_TRUE(guntest::Spawned().empty());
    EXPECT_EQ(LiveBullets(), 0);
    EXPECT_TRUE(Reports().empty());
}

// A load deletes the items while their bullets wait for their launch: the
// gun's body is gone and the bullet goes without a word.
TEST_F(ShotReports, ABulletWhoseGunWentEndsQuietly)
{
    Pull(GunItem, Target);
    ASSERT_EQ(WaitingBullets().size(), 1u);
    TBaseRenderUnit* body = GunItem->GetBRU();
    GunItem->Delete();
    // The frame's clean-up takes the released body out and frees it.
    Scope->Root->CleanAndPackChilds();
    body->Free();
    ASSERT_EQ(WaitingBullets()[0]->GetGunId(), nullptr);
    Tick();
    EXPECT_TRUE(WaitingBullets().empty());
    EXPECT_TRUE(guntest::Spawned().empty());
    EXPECT_EQ(LiveBullets(), 0);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(ShotReports, ARocketShotMakesItsRocketUnderObj)
{
    TGameObjectShotEffect* shot = ShotOf(GunItem);
    shot->Find("bulletType")->stringUpdate("TGameObjectRocket");
    shot->Find("spacemodel")->stringUpdate("rocket1");
    shot->OnCreated()->Activate();
    Tick();
    static_cast<TGameObjectFreeLink*>(Shooter->Find("rocketTarget"))->SetValue(Target);
    // Its body and flight are the rockets' own business.
    const TRocketBodyMaker maker = RocketBodyMaker();
    static TBaseRenderUnit* body = nullptr;
    body = RootBody(nullptr, 5, {10, 0, 0});
    RocketBodyMaker() = [](TBaseGameSceneObject* r) { r->SetBRUHex(body); };
    M.RunCommand("function engine_PhCommand() end");
    Pull(GunItem, Target);
    RocketBodyMaker() = maker;
    TGameObjectRocket* rocket = nullptr;
    int32_t it;
    Obj->FirstChild(it);
    TBaseGameObject* child;
    while (Obj->NextChild(it, child))
        if (auto* r = dynamic_cast<TGameObjectRocket*>(child)) rocket = r;
    ASSERT_NE(rocket, nullptr);
    EXPECT_EQ(rocket->Name().rfind("bullet_", 0), 0u);
    EXPECT_EQ(rocket->GetCurTarget(), Target) << "the ship's rocket target";
    EXPECT_EQ(rocket->GetGunId(), GunItem->GetBRU());
    EXPECT_EQ(rocket->Find("spacemodel")->stringValue(), "rocket1");
    EXPECT_EQ(rocket->Effects()->Count(), 1);
    EXPECT_TRUE(Reports().empty());
}

}  // namespace
