// Effect links: damage effects following a parameter, stealth lists, a link
// started twice, the effect object's own spawn and its end.
#include "ObjFxKit.h"

using yorv_test::Reported;
using yorv_test::Reports;

namespace {

// The ship starts with full armour, so a damage link is off until a test lowers it. Effects are
// counted twice: as "fx_" children of their link and as calls recorded by the kit.
class FxLinks : public objfxtest::ObjFxKit {
protected:
    void SetUp() override
    {
        ObjFxKit::SetUp();
        Ship1 = Ship("ship1");
        Hull = Body(Ship1, 10);
        Ship1->SetSOClass(2);
        // Damage links are switched from the ship's tick, so its event has to be active for them
        // to follow the armour.
        Ship1->Event("onTick")->Activate();
        Armor(100, 100);
    }
    // The maximum is written first because a cur is clamped when it is set. After Armor(0, 0),
    // writing a cur of 30 before the new maximum would cut it to 0.
    void Armor(float cur, float max)
    {
        Stat(Ship1, "armor")->Max()->SetValue(max);
        Stat(Ship1, "armor")->Cur()->SetValue(cur);
    }
    TGameObjectDamageFxLink* DamageLink(float procent, const char* helper = "eng1")
    {
        auto* link = NewGameNode<TGameObjectDamageFxLink>("smoke", Ship1->Find("damageFx"));
        link->Find("fx")->stringUpdate("smoke");
        link->Find("helperId")->stringUpdate(helper);
        link->Find("procent")->stringUpdate(std::to_string(procent));
        return link;
    }
    TGameObject* Ship1 = nullptr;
    ShipClass* Hull = nullptr;
};

// With a share of 30 and a maximum of 100, armour of 31 leaves the link off and exactly 30 turns
// it on, so the border belongs to the damaged side.
TEST_F(FxLinks, ADamageLinkShowsItsEffectAtOrBelowItsShareOfTheMaximum)
{
    TGameObjectDamageFxLink* link = DamageLink(30);
    struct Step {
        float armor;
        bool on;
        int32_t count;
    };
    // Recorded calls add up over the steps and are not cleared, so the last step, where the effect
    // is off again, still expects the one call made at 30.
    size_t spawns = 0;
    for (const Step& s : {Step{31, false, 0}, Step{30, true, 1}, Step{31, false, 0}}) {
        SCOPED_TRACE(testing::Message() << "armor " << s.armor);
        Armor(s.armor, 100);
        Tick();  // the tick switches, the next pass of "created" spawns
        Tick();
        EXPECT_EQ(link->Shown(), s.on);
        EXPECT_EQ(Ship1->DamageFxOn(), s.count);
        EXPECT_EQ(Named(link, "fx_").size(), s.on ? 1u : 0u);
        if (s.on) ++spawns;
        EXPECT_EQ(objfxtest::Record().Calls.size(), spawns);
    }
    ASSERT_EQ(objfxtest::Record().Calls.size(), 1u);
    EXPECT_EQ(objfxtest::Record().Calls[0], "|" + Handle(Smoke) + "|" + Handle(Hull) + "|eng1");
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
}

TEST_F(FxLinks, AParameterWithoutMaximumChangesNothing)
{
    TGameObjectDamageFxLink* link = DamageLink(30);
    Armor(0, 0);
    Tick();
    Tick();
    EXPECT_FALSE(link->Shown()) << "0 / 0 is no fill at all";
    EXPECT_EQ(Ship1->DamageFxOn(), 0);
    EXPECT_TRUE(objfxtest::Record().Calls.empty());
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
}

TEST_F(FxLinks, PoorFxShowsNoDamageOrStealthEffects)
{
    TGameObjectDamageFxLink* link = DamageLink(30);
    auto* stealth = NewGameNode<TGameObjectFxLink>("shimmer", Ship1->Find("halfStealthFx"));
    stealth->Find("fx")->stringUpdate("smoke");
    SetPoorFx(1);
    Armor(10, 100);
    // The stealth list is switched on explicitly, so its link stays dark because of the
    // poor-effects setting and not for want of a start.
    Ship1->FxList("halfStealthFx")->enableAllFx();
    Tick();
    Tick();
    EXPECT_FALSE(link->Shown());
    EXPECT_FALSE(stealth->Shown());
    EXPECT_TRUE(objfxtest::Record().Calls.empty());
}

TEST_F(FxLinks, ALinkStartedTwiceShowsOneEffect)
{
    auto* link = NewGameNode<TGameObjectFxLink>("flash", Ship1->Find("halfStealthFx"));
    link->Find("fx")->stringUpdate("boom");
    link->SetObject(Ship1);
    link->startFx();
    link->startFx();
    Tick();
    EXPECT_EQ(Named(link, "fx_").size(), 1u);
    ASSERT_EQ(objfxtest::Record().Calls.size(), 1u);
    // No helper was given, so the last field of the recorded call is empty.
    EXPECT_EQ(objfxtest::Record().Calls[0], "|" + Handle(Boom) + "|" + Handle(Hull) + "|");
    // Stopping takes the effect object off the link at once: no tick lies between this call and
    // the check below.
    link->stopFx();
    EXPECT_FALSE(link->Shown());
    EXPECT_TRUE(Named(link, "fx_").empty());
}

// The test never gives the link an object. The list itself writes its ship into "objId" when it
// switches the link on, and the second call must not start a second effect.
TEST_F(FxLinks, StealthListsSwitchTheirLinksForTheirShip)
{
    auto* link = NewGameNode<TGameObjectFxLink>("shimmer", Ship1->Find("fullStealthFx"));
    link->Find("fx")->stringUpdate("smoke");
    TGameObjectFxLinkList* list = Ship1->FxList("fullStealthFx");
    list->enableAllFx();
    list->enableAllFx();
    EXPECT_EQ(static_cast<TGameObjectLinkParam*>(link->Find("objId"))->GetValue(), Ship1);
    Tick();
    EXPECT_TRUE(link->Shown());
    EXPECT_EQ(objfxtest::Record().Calls.size(), 1u) << "a link that is on is left alone";
    list->DisableAllFx();
    EXPECT_FALSE(link->Shown());
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
}

// Both directions check the class of each link they meet. The odd link is deleted at the end of a
// round so that the next operation meets just its own, and the reports are cleared so that an old
// message cannot satisfy the check.
TEST_F(FxLinks, AnotherClassInAStealthListIsFatal)
{
    for (const char* op : {"enableAllFx", "DisableAllFx"}) {
        SCOPED_TRACE(op);
        Reports().clear();
        auto* odd = NewGameNode<TGameObjectDamageFxLink>("odd", Ship1->Find("halfStealthFx"));
        TGameObjectFxLinkList* list = Ship1->FxList("halfStealthFx");
        if (std::string(op) == "enableAllFx")
            EXPECT_THROW(list->enableAllFx(), EShutdownRequested);
        else
            EXPECT_THROW(list->DisableAllFx(), EShutdownRequested);
        EXPECT_TRUE(Reported(std::string("TGameObjectFxLinkList.") + op + " error: в таблице \"halfStealthFx\" корабля " +
                             list->GetDebugPath() + " найден обьект типа TGameObjectDamageFxLink , это ОШИБКА"));
        odd->Delete();
    }
}

TEST_F(FxLinks, AnEffectThatEndsRemovesItsObject)
{
    auto* link = NewGameNode<TGameObjectFxLink>("flash", Ship1->Find("halfStealthFx"));
    link->Find("fx")->stringUpdate("boom");
    link->SetObject(Ship1);
    link->startFx();
    Tick();
    auto* fx = dynamic_cast<TGameObjectFx*>(Named(link, "fx_").at(0));
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->GetBRU(), SpawnedUnit(0));
    // The kit ends the first spawned unit. The effect object is marked deleted immediately and
    // leaves its link's children on the next tick.
    EndEffect(0);
    EXPECT_TRUE(fx->IsDeleted());
    Tick();
    EXPECT_TRUE(Named(link, "fx_").empty());
}

// "objId" is left unset. An effect with no carrier is a quiet case: no spawn, no unit and no
// report, even though its template exists.
TEST_F(FxLinks, AnEffectObjectWithoutCarrierSpawnsNothing)
{
    auto* fx = NewGameNode<TGameObjectFx>("lone", Obj);
    fx->Find("fxId")->stringUpdate("smoke");
    Tick();
    EXPECT_TRUE(objfxtest::Record().Calls.empty());
    EXPECT_EQ(fx->GetBRU(), nullptr);
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
}

// Three fatal cases in a row. The effect object looks its template up when the tick creates it,
// not when "fxId" is written. The link checks in its created event, called directly here. A wreck
// link refuses startFx outright.
TEST_F(FxLinks, MissingTemplatesAndStartingAWreckLinkAreFatal)
{
    auto* fx = NewGameNode<TGameObjectFx>("lost", Obj);
    fx->Find("fxId")->stringUpdate("nothing");
    static_cast<TGameObjectLinkParam*>(fx->Find("objId"))->SetValue(Ship1);
    EXPECT_THROW(Tick(), EShutdownRequested);
    EXPECT_TRUE(Reported("TGameObjectFx.CreateBru error:" + fx->GetDebugPath() +
                         " визуального эффекта \"nothing\"] не существует"));
    auto* link = NewGameNode<TGameObjectFxLink>("bad", Ship1->Find("halfStealthFx"));
    link->Find("fx")->stringUpdate("nothing");
    EXPECT_THROW(static_cast<TGameEvent*>(link->Find("onCreated"))->Event(), EShutdownRequested);
    EXPECT_TRUE(Reported("TGameObjectFxLink.onCreatedFunc error: (" + link->GetDebugPath() +
                         ") визуального эффекта \"nothing\" не существует"));
    auto* wreck = NewGameNode<TDestroyFxAbandonedLink>("wreck", Ship1->Find("halfStealthFx"));
    EXPECT_THROW(wreck->startFx(), EShutdownRequested);
    EXPECT_TRUE(Reported("TDestroyFxAbandonedLink.startFx error: not use"));
}

}  // namespace
