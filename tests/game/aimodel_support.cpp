// Support and core ships: the ally they serve, the lone ship's suicide,
// rocket locks, the final explosion, and the core ship's boost and heal.
#include <functional>

#include "AiModelKit.h"

namespace {

using aitest::AiModelKit;

// Fixture: Self is a red ship run by the "support" model, with its anchor Post at the origin and a
// range of 1000. Tests fire AI events by name at it, then read the chosen links with LinkOf, the
// running sequence with Started and the suicide flag with Regen()->Suicide().
class Support : public AiModelKit {
protected:
    void SetUp() override
    {
        AiModelKit::SetUp();
        Fraction("green");
        // At 20 green ships are hostile to red, so they do not count as allies until a test raises
        // the attitude.
        SetAttitude("red", "green", 20);
        Self = Crew("medic", {0, 0, 0}, "support");
        Post = Anchor("post", {0, 0, 0});
        Ai(Self)->Link("curAnchor")->SetValue(Post);
        Ai(Self)->Float("maxAnchorRange")->SetValue(1000);
        FireAi(Self, "onInit");
    }
    // A red ship that takes damage at its face value and does not die of it.
    TGameObject* Crew(const std::string& name, const TD3DXVector3& p, const std::string& model = "fighter",
                      const std::string& fraction = "red")
    {
        TGameObject* ship = Fighter(name, fraction, p, model);
        SetStat(ship, "defencefactor", 100, 100);
        SetStat(ship, "damagefactor", 100, 100);
        // SetStat takes the maximum first and the current value second. A million points let a
        // ship outlast the blasts and still show exact differences.
        SetStat(ship, "durability", 1e6f, 1e6f);
        return ship;
    }
    TGameObjectRegenAIModel* Regen() { return Model<TGameObjectRegenAIModel>(Self); }
    TGameObject* Self = nullptr;
    TBaseGameSceneObject* Post = nullptr;
};

// Self scans with only its twin around, then the twin scans with a fighter present. An ally must
// run another model, however needy a ship of the same model is.
TEST_F(Support, TwoShipsOfOneModelNeverChooseEachOther)
{
    TGameObject* twin = Crew("twin", {100, 0, 0}, "support");
    FireAi(twin, "onInit");
    SetStat(twin, "armor", 100, 0);  // the neediest by far
    FireAi(Self, "searshBestAlly");
    EXPECT_EQ(LinkOf(Self, "curAlly"), nullptr);
    EXPECT_TRUE(Regen()->Suicide()) << "a twin is no company";
    Crew("wing", {200, 0, 0});
    FireAi(twin, "onInit");
    Ai(twin)->Link("curAnchor")->SetValue(Post);
    Ai(twin)->Float("maxAnchorRange")->SetValue(1000);
    FireAi(twin, "searshBestAlly");
    EXPECT_EQ(NameOf(LinkOf(twin, "curAlly")), "wing");
}

// Need is multiplied by priority, and the first ship wins a tie. With priority 0, hurt scores 0
// like full and loses by order; with priority 1 its missing 50 shield and 20 armor count.
TEST_F(Support, TheNeediestAllyTimesItsPriorityWins)
{
    TGameObject* full = Crew("full", {100, 0, 0});
    FireAi(Self, "searshBestAlly");
    EXPECT_EQ(LinkOf(Self, "curAlly"), full) << "need 0 is still chosen when alone";
    TGameObject* hurt = Crew("hurt", {200, 0, 0});
    SetStat(hurt, "shield", 100, 50);
    SetStat(hurt, "armor", 100, 80);
    FireAi(Self, "searshBestAlly");
    EXPECT_EQ(LinkOf(Self, "curAlly"), full) << "priority 0 makes every need 0: the first wins";
    hurt->IntChild("priority")->SetValue(1);
    FireAi(Self, "searshBestAlly");
    EXPECT_EQ(LinkOf(Self, "curAlly"), hurt);
    // Its need of 1000 times priority 5 would beat all the others, so its absence from the result
    // comes from the range alone.
    TGameObject* far = Crew("far", {1000, 0, 0});  // exactly at the range: out
    SetStat(far, "armor", 1000, 0);
    far->IntChild("priority")->SetValue(5);
    TGameObject* friendOfAll = Crew("friend", {300, 0, 0}, "fighter", "green");
    SetAttitude("red", "green", 100);
    // 200 points missing out of a million beat hurt's 50 and 20 out of 100: need goes by points
    // lost, not by the share of the maximum.
    SetStat(friendOfAll, "durability", 1e6f, 1e6f - 200);
    friendOfAll->IntChild("priority")->SetValue(1);
    FireAi(Self, "searshBestAlly");
    EXPECT_EQ(LinkOf(Self, "curAlly"), friendOfAll) << "attitude 100 makes a friend of another fraction";
    FireAi(Self, "onScan");
    EXPECT_EQ(Started(Self), "nt_|newSupportMove");
}

// Two distances matter: an ally to serve must be nearer than maxAnchorRange (1000), while a ship
// nearer than 10000 is enough to prevent suicide. At 9999 the medic therefore has nobody to serve
// and starts "nothing"; at exactly 10000 it counts as alone.
TEST_F(Support, NoAllyWithinTenThousandStartsSuicideAtEveryLaterScan)
{
    Crew("near", {9999, 0, 0});
    FireAi(Self, "onScan");
    EXPECT_FALSE(Regen()->Suicide()) << "an ally just under 10000 away keeps it going";
    EXPECT_EQ(Started(Self), "nt_|nothing");
    GetObjectByPath("obj.near")->Delete();
    Crew("away", {10000, 0, 0});
    FireAi(Self, "onScan");
    EXPECT_TRUE(Regen()->Suicide());
    EXPECT_EQ(Started(Self), "nt_|supportSuicide") << "the scan that found it alone leaves the sequence running";
    Crew("late", {100, 0, 0});
    for (int i = 0; i < 2; ++i) {
        // Overwrites the running sequence, so that finding supportSuicide afterwards proves this
        // scan started it anew.
        StartTaskSequence(Self, "old_", "old");
        FireAi(Self, "onScan");
        EXPECT_EQ(Started(Self), "nt_|supportSuicide") << "the flag stays set";
    }
    // onInit clears the suicide flag; the next scan then finds "late" at 100 and serves it.
    FireAi(Self, "onInit");
    FireAi(Self, "onScan");
    EXPECT_EQ(Started(Self), "nt_|newSupportMove");
}

// The player is taken when hostile, free of live attackers and nearer to Self than the anchor is:
// 500 against 600 here. Otherwise the choice falls to the enemies list, which gives foe.
TEST_F(Support, TargetChoiceTakesThePlayerOnlyWhenNobodyElseDoes)
{
    TGameObject* foe = Target("foe", "green", {300, 0, 0});
    TGameObject* player = Target("player", "blue", {0, 500, 0});
    MakePlayerShip(player);
    Post->SetBRUHex(nullptr);
    Body(Post, 1, {0, 600, 0});
    // foe is about 671 from Post (300 and 600 at right angles), well inside 2000, so the list has
    // an answer whenever the player is passed over.
    Ai(Self)->Enemies()->setMainAnchor(Post, 2000);
    const struct {
        const char* Case;
        std::function<void()> Prepare;
        const char* Enemy;
    } rows[] = {
        {"nearer than the anchor", [] {}, "player"},
        {"invisible does not matter",
         [&] { dynamic_cast<TGameObjectIntParam*>(player->Invisible()->Find("active"))->SetValue(1); }, "player"},
        {"someone attacks the player", [&] { AddAttacker(player, foe); }, "foe"},
        {"an attacker that died does not count",
         [&] {
             TGameObject* dead = Crew("dead", {0, -900, 0});
             AddAttacker(player, dead);
             dead->Delete();
         },
         "player"},
        {"farther than the anchor",
         [&] {
             // 700 is beyond the anchor's 600. The new body stays for the rows after this one, as
             // does the invisibility set earlier, so the order of rows matters.
             player->SetBRUHex(nullptr);
             Body(player, 10, {0, 700, 0});
         },
         "foe"},
        {"attitude 50", [&] { SetAttitude("red", "blue", 50); }, "foe"},
        {"anchor without a body", [&] { Ai(Self)->Link("curAnchor")->SetValue(Ship("ghost")); }, "nil"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        Ai(Self)->Link("curEnemy")->SetValue(nullptr);
        Ai(Self)->Link("curAttackTarget")->SetValue(nullptr);
        Ai(Self)->Link("curAnchor")->SetValue(Post);
        // Puts back the hostile attitude before Prepare runs, since a row may change it to 50.
        SetAttitude("red", "blue", 20);
        row.Prepare();
        FireAi(Self, "searshBestEnemy");
        EXPECT_EQ(NameOf(LinkOf(Self, "curEnemy")), row.Enemy);
        // Empties the player's attackers. Without this, foe from the third row would still count
        // in the fourth, which expects the player.
        auto* list = dynamic_cast<TBaseGameObjectList*>(player->Find("targeted"));
        list->DeleteAll();
        list->PackChildren();
    }
}

TEST_F(Support, WithoutItsOwnBodyItDoesNotJudgeItselfAlone)
{
    Self->SetBRUHex(nullptr);
    FireAi(Self, "searshBestAlly");
    EXPECT_FALSE(Regen()->Suicide());
    EXPECT_EQ(Started(Self), "");
}

TEST_F(Support, RocketLockDropsAnAntirocketAndRuns)
{
    // A Lua global counts how often the drop event runs, since the event's code is replaced by a
    // script below.
    M.RunCommand("drops = 0");
    Self->Event("onShipDropAntirocket")->SetCode("drops = drops + 1");
    TGameObject* rocket = Target("rocket", "green", {300, 0, 0});
    Mark(Self, "onRocketLock", "lock");
    FireAi(Self, "onRocketLock", nullptr, rocket);
    EXPECT_EQ(LuaEvalStr("drops"), "1");
    EXPECT_EQ(Started(Self), "runR_|supportRunFromRocket");
    EXPECT_EQ(LinkOf(Self, "curAttackRocket"), nullptr);
    // The first lock made it run; now suicide is set, so the second lock still drops an antirocket
    // but leaves the suicide sequence in place.
    FireAi(Self, "searshBestAlly");  // alone: suicide
    ASSERT_TRUE(Regen()->Suicide());
    FireAi(Self, "onRocketLock", nullptr, rocket);
    EXPECT_EQ(LuaEvalStr("drops"), "2");
    EXPECT_EQ(Started(Self), "nt_|supportSuicide") << "a ship bent on suicide does not run";
}

TEST_F(Support, DamageStartsTheDrift)
{
    FireAi(Self, "onDamaged");
    ASSERT_EQ(Pilot.Orders.size(), 1u);
    EXPECT_EQ(Pilot.Orders[0], "drift medic 1.2 30 40 200");
}

// Replacing the model ends the old one, which sets off the explosion. Shields of 5000 absorb all
// three blasts without reaching zero, so the remainder gives their number: 5000 - 3 * 1000 = 2000.
TEST_F(Support, AModelSwitchBlowsItUpThreeTimes)
{
    SetStat(Self, "shield", 5000, 5000);
    TGameObject* near = Crew("near", {500, 0, 0});
    SetStat(near, "shield", 5000, 5000);
    dynamic_cast<TGameEvent*>(near->Find("isTargeted"))->Activate();
    Self->Find("ai_model")->stringUpdate("dummy");
    EXPECT_FLOAT_EQ(Cur(Self, "shield"), 2000) << "three blasts of 1000 shield damage";
    EXPECT_LT(Cur(near, "shield"), 5000) << "the splash reaches 2000 round";
}

// Reuses the Support setup, then switches Self to the "core" model. The new model needs its own
// onInit, as the earlier one went to the model it replaced.
class Core : public Support {
protected:
    void SetUp() override
    {
        Support::SetUp();
        Self->Find("ai_model")->stringUpdate("core");
        FireAi(Self, "onInit");
    }
    void Heal() { Ai(Self)->AiEvent("healingSession")->Event(); }
    TGameObjectCoreAIModel* CoreModel() { return Model<TGameObjectCoreAIModel>(Self); }
};

// The first session raises both factors by 20, maximum and current, and only then heals: 100
// scaled by defence 120 gives 120 points, so 1000 becomes 1120. The second session only heals, to
// 1240; a repeated boost would show as a factor above 120.
TEST_F(Core, TwoSessionsRaiseTheFactorsOnceAndHealTwice)
{
    TGameObject* a = Crew("a", {3000, 0, 0});
    SetStat(a, "durability", 1e6f, 1000);
    Heal();
    EXPECT_NEAR(Cur(a, "damagefactor"), 120, 1e-3);
    EXPECT_NEAR(Max(a, "defencefactor"), 120, 1e-3);
    const float once = Cur(a, "durability");
    EXPECT_NEAR(once, 1000 + 120, 1e-2) << "the heal is scaled by the raised defence";
    Heal();
    EXPECT_NEAR(Cur(a, "damagefactor"), 120, 1e-3);
    EXPECT_NEAR(Cur(a, "defencefactor"), 120, 1e-3);
    EXPECT_NEAR(Cur(a, "durability"), once + 120, 1e-2);
    EXPECT_NEAR(Cur(Self, "damagefactor"), 100, 1e-3) << "not itself";
}

// late arrives after the boost was given and leaves is far away when the model ends. Taking 20
// from every ship in reach would drop late below 100 and miss leaves, so the model must go by the
// ships it boosted.
TEST_F(Core, ShutdownGivesBackExactlyTheBoostsItGave)
{
    TGameObject* stays = Crew("stays", {3000, 0, 0});
    TGameObject* leaves = Crew("leaves", {4000, 0, 0});
    Heal();
    TGameObject* late = Crew("late", {5000, 0, 0});
    leaves->SetBRUHex(nullptr);
    Body(leaves, 10, {50000, 0, 0});
    Heal();
    EXPECT_NEAR(Cur(late, "damagefactor"), 100, 1e-3) << "the boost is given once per model";
    Self->Find("ai_model")->stringUpdate("dummy");
    for (TGameObject* ship : {stays, leaves, late}) {
        SCOPED_TRACE(ship->Name());
        for (const char* name : {"damagefactor", "defencefactor"}) {
            EXPECT_NEAR(Cur(ship, name), 100, 1e-3) << name;
            EXPECT_NEAR(Max(ship, name), 100, 1e-3) << name;
        }
    }
}

// Unlike the support model, whose later scans start the suicide again, a core ship's second lonely
// scan replaces it with "nothing". An ally at 300 then brings its own move sequence.
TEST_F(Core, ScanServesAnAllyAndALoneCoreShipDoesNotKeepItsSuicide)
{
    FireAi(Self, "onScan");
    EXPECT_TRUE(CoreModel()->Suicide());
    EXPECT_EQ(Started(Self), "nt_|supportSuicide");
    FireAi(Self, "onScan");
    EXPECT_EQ(Started(Self), "nt_|nothing") << "its own scan does not restart the suicide";
    Crew("a", {300, 0, 0});
    FireAi(Self, "onScan");
    EXPECT_EQ(Started(Self), "nt_|newCoreSupportMove");
}

}  // namespace
