// The fighting ship model: target choice, attack distances and their latch,
// weapon choice, durability and strength tests, calls from allies, the
// hand-over of attacks, and the sequences each situation starts.
#include <functional>
#include <tuple>

#include "AiModelKit.h"

namespace {

using aitest::AiModelKit;

// Drives a fighter's model by firing named events at it and reading back what it did: the links it
// set, the Lua log and the task sequence it started. SetUp gives the red ship an anchor at the
// origin with a range of 1000 and makes green hostile to it, so the targets that tests place
// nearby can be chosen. Mark adds Lua code that logs an event, which shows the events the model
// fires in turn. Weapons builds on the same ship and adds an enemy and mounted items.
class ShipModel : public AiModelKit {
protected:
    void SetUp() override
    {
        AiModelKit::SetUp();
        Fraction("green");
        SetAttitude("red", "green", 20);
        Self = Fighter("self", "red", {0, 0, 0});
        Post = Anchor("post", {0, 0, 0});
        Ai(Self)->Link("curAnchor")->SetValue(Post);
        Ai(Self)->Float("maxAnchorRange")->SetValue(1000);
    }
    TGameObject* Self = nullptr;
    TBaseGameSceneObject* Post = nullptr;
};

TEST_F(ShipModel, IsTheModelOfTheEntryAndCountsWhileItLives)
{
    TStatisticCounter* counter = Statistics->Counter("gameAiCounter");
    // The fighter from SetUp is already counted, so the test compares with this value instead of
    // fixed numbers.
    const int32_t before = counter->Value();
    ASSERT_NE(Model(Self), nullptr);
    TGameObject* other = Fighter("other", "red", {50, 0, 0});
    EXPECT_EQ(counter->Value(), before + 1);
    // Writing the entry swaps the model at once: "dummy" leaves the ship without a fighting model
    // and lowers the counter, and "heavy" raises it again.
    other->Find("ai_model")->stringUpdate("dummy");
    EXPECT_EQ(Model(other), nullptr);
    EXPECT_EQ(counter->Value(), before);
    other->Find("ai_model")->stringUpdate("heavy");
    EXPECT_EQ(counter->Value(), before + 1) << "the derived models count too";
}

// The player at 500 is preferred to the nearer foe at 300 as long as there is room among its
// attackers, it lies within the anchor range, the attitude is below 50 and it is visible. If one
// of these fails, the choice falls to the enemy list. The rows change one condition at a time,
// starting from the state the loop restores.
TEST_F(ShipModel, TargetChoiceTable)
{
    // The foe first: among equals the best enemy is the earlier.
    TGameObject* foe = Target("foe", "green", {300, 0, 0});
    TGameObject* player = Target("player", "blue", {500, 0, 0});
    TGameObject* other = Fighter("other", "red", {-50, 0, 0});
    const struct {
        const char* Case;
        std::function<void()> Prepare;
        const char* Enemy;
    } rows[] = {
        {"no player ship", [&] { Player->Find("ship")->stringUpdate(""); }, "foe"},
        {"player free and near", [] {}, "player"},
        {"owner already among the attackers changes nothing",
         [&] {
             // helpEnemy is set to show that no other source is consulted in this case: it would
             // have given "foe", yet curEnemy stays empty.
             AddAttacker(player, Self);
             Ai(Self)->Link("helpEnemy")->SetValue(foe);
         },
         "nil"},
        {"another attacker at the limit", [&] { AddAttacker(player, other); }, "foe"},
        {"attackers below a limit of two",
         [&] {
             // One attacker against a limit of two leaves room for the owner, while the same
             // attacker fills the limit of one in the row before.
             AddAttacker(player, other);
             GetObjectByPath("bal.playerShipMaxAttackers")->stringUpdate("2");
         },
         "player"},
        {"an attacker that died does not count",
         [&] {
             // The deleted ship had taken the single place, so the player can be chosen only if
             // dead attackers are left out of the count.
             TGameObject* dead = Fighter("dead", "red", {-80, 0, 0});
             AddAttacker(player, dead);
             dead->Delete();
         },
         "player"},
        {"anchor without a body: no choice", [&] { Ai(Self)->Link("curAnchor")->SetValue(Ship("ghost", "red")); },
         "nil"},
        {"no anchor: the other sources", [&] { Ai(Self)->Link("curAnchor")->SetValue(nullptr); }, "nil"},
        {"player beyond the anchor range", [&] { Ai(Self)->Float("maxAnchorRange")->SetValue(499); }, "foe"},
        {"player exactly at the anchor range", [&] { Ai(Self)->Float("maxAnchorRange")->SetValue(500); }, "player"},
        {"attitude 49", [&] { SetAttitude("red", "blue", 49); }, "player"},
        {"attitude 50", [&] { SetAttitude("red", "blue", 50); }, "foe"},
        {"invisible player", [&] { dynamic_cast<TGameObjectIntParam*>(player->Invisible()->Find("active"))->SetValue(1); }, "foe"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        // Undoes what earlier rows changed, so it must come before Prepare, which would otherwise
        // be overwritten.
        MakePlayerShip(player);
        GetObjectByPath("bal.playerShipMaxAttackers")->stringUpdate("1");
        SetAttitude("red", "blue", 20);
        dynamic_cast<TGameObjectIntParam*>(player->Invisible()->Find("active"))->SetValue(0);
        Ai(Self)->Link("curAnchor")->SetValue(Post);
        Ai(Self)->Float("maxAnchorRange")->SetValue(1000);
        Ai(Self)->Link("curEnemy")->SetValue(nullptr);
        Ai(Self)->Link("curAttackTarget")->SetValue(nullptr);
        auto* list = dynamic_cast<TBaseGameObjectList*>(player->Find("targeted"));
        // Attackers left from the previous row would use up the player's limit of one.
        list->DeleteAll();
        list->PackChildren();
        row.Prepare();
        // The scan hands the anchor to the enemy list first.
        FireAi(Self, "onScan");
        EXPECT_EQ(NameOf(LinkOf(Self, "curEnemy")), row.Enemy);
        // The attack target has to follow the chosen enemy in all rows, including those where both
        // are empty.
        EXPECT_EQ(LinkOf(Self, "curAttackTarget"), LinkOf(Self, "curEnemy"));
        // The row with the owner among the attackers leaves this link unused, and a later row
        // could pick it up in place of the best enemy.
        Ai(Self)->Link("helpEnemy")->SetValue(nullptr);
    }
}

// The linked ships stand at 2000 and 5000, far outside the range of 1000, and are still taken
// before foe at 300. So the links are not bound by the anchor range. Each firing uses up one link,
// and the fourth finds them spent.
TEST_F(ShipModel, HelpBeforeAssistBeforeAttackBeforeTheBestEnemy)
{
    Target("foe", "green", {300, 0, 0});
    TGameObject* h = Target("h", "green", {2000, 0, 0});
    TGameObject* a = Target("a", "green", {2000, 0, 0});
    TGameObject* p = Target("p", "blue", {5000, 0, 0});
    // The event is fired without a scan, so the enemy list has to be given its anchor by hand.
    Ai(Self)->Enemies()->setMainAnchor(Post, 1000);
    Ai(Self)->Link("helpEnemy")->SetValue(h);
    Ai(Self)->Link("assistEnemy")->SetValue(a);
    Ai(Self)->Link("attackEnemy")->SetValue(p);
    std::vector<std::string> picked;
    for (int i = 0; i < 4; ++i) {
        FireAi(Self, "searshBestEnemy");
        picked.push_back(NameOf(LinkOf(Self, "curEnemy")));
    }
    EXPECT_EQ(picked, (std::vector<std::string>{"h", "a", "p", "foe"}));
    EXPECT_EQ(LinkOf(Self, "helpEnemy"), nullptr) << "each link is used once";
}

// At 1000 or less the model counts as near and keeps firing the small distance event up to 2500;
// beyond that the latch is released. So 1500 gives "normal " at first but "small " after 1000 was
// reached, and 2500 gives "small " before 2501 and "normal " after it. The order of the rows is
// part of the test.
TEST_F(ShipModel, AttackDistancesAndTheLatch)
{
    TGameObject* foe = Target("foe", "green", {0, 0, 0});
    Ai(Self)->Link("curAttackTarget")->SetValue(foe);
    Mark(Self, "onSmallAttackDistance", "small ");
    Mark(Self, "onNormalAttackDistance", "normal ");
    Mark(Self, "onLargeAttackDistance", "large ");
    const struct {
        float Range;
        const char* Fired;
        int Near;
    } rows[] = {{1500, "normal ", 0}, {1000, "small ", 1}, {1500, "small ", 1}, {2500, "small ", 1},
                {2501, "large ", 0},  {2500, "normal ", 0}, {1001, "normal ", 0}};
    for (const auto& row : rows) {
        foe->SetBRUHex(nullptr);
        // The centres lie 20 further apart than the wanted range, because getRangeToObj leaves out
        // the hulls; the assertion below confirms it.
        Body(foe, 10, {row.Range + 20, 0, 0});
        ASSERT_FLOAT_EQ(Ai(Self)->getRangeToObj(foe), row.Range);
        FireAi(Self, "werifyAttackDistance");
        EXPECT_EQ(Log(), row.Fired) << row.Range;
        EXPECT_EQ(Ai(Self)->Int("nearAttackedObj")->GetValue(), row.Near) << row.Range;
    }
}

// No attack target is set, so the distance check fires onLostTarget. Its native handler fires
// onScan before the Lua code of onLostTarget runs, which puts "scan " first in the log.
TEST_F(ShipModel, ALostTargetFlushesAndScansAgain)
{
    Mark(Self, "onLostTarget", "lost ");
    Mark(Self, "onScan", "scan ");
    StartTaskSequence(Self, "old_", "old");
    FireAi(Self, "werifyAttackDistance");
    EXPECT_EQ(Log(), "scan lost ") << "native handlers run before the Lua code";
    EXPECT_EQ(Started(Self), "nt_|nothing");
}

// The rows share one ship and depend on their order: the scan first finds foe, then nothing once
// foe is deleted, then the new patrol point, which the last row still has. A scan starts its
// sequence with the prefix "nt_", even when the sequence is newAttackManeur.
TEST_F(ShipModel, EachSequenceStartsWithItsPrefix)
{
    TGameObject* foe = Target("foe", "green", {300, 0, 0});
    const struct {
        const char* Event;
        std::function<void()> Prepare;
        const char* Started;
    } rows[] = {
        {"onOutFromCurAnchor", [] {}, "goToCurAnchor_|goToCurAnchor"},
        {"onInToCurAnchor", [] {}, "onInToCurAnchor_|onInToCurAnchor"},
        {"onLargeAttackDistance", [] {}, "newAttackManeur_|newAttackManeur"},
        {"onNormalAttackDistance", [] {}, "continueAttackManeur_|continueAttackManeur"},
        {"onSmallAttackDistance", [] {}, "leaveFromObj_|leaveFromObj"},
        {"onShutdown", [] {}, "onShutdown_|onShutdown"},
        {"onScan", [] {}, "nt_|newAttackManeur"},
        {"onScan", [&] { foe->Delete(); }, "nt_|nothing"},
        {"onScan", [&] { Anchor("patrol1", {100, 0, 0}); }, "nt_|patrolProcess"},
        {"onScan", [] {}, "nt_|patrolProcess"},
    };
    for (const auto& row : rows) {
        row.Prepare();
        // Gives the handler a queue to flush. If it only appended, the size below would be 2.
        StartTaskSequence(Self, "old_", "old");
        FireAi(Self, row.Event);
        EXPECT_EQ(Started(Self), row.Started) << row.Event;
        EXPECT_EQ(Tasks(Self)->Queue().size(), 1u) << "the old queue was flushed";
    }
    EXPECT_EQ(NameOf(LinkOf(Self, "curPatrolPoint")), "patrol1");
    // inAnchorRange works as a flag: leaving the anchor sets it to 0 and coming back sets it to 1.
    FireAi(Self, "onOutFromCurAnchor");
    EXPECT_FLOAT_EQ(Ai(Self)->Float("inAnchorRange")->GetValue(), 0);
    FireAi(Self, "onInToCurAnchor");
    EXPECT_FLOAT_EQ(Ai(Self)->Float("inAnchorRange")->GetValue(), 1);
}

TEST_F(ShipModel, TheScanHandsTheAnchorToBothLists)
{
    FireAi(Self, "onScan");
    // The casts give both lists one common type, without which the braces could not be looped
    // over.
    for (TGameAiAnchorList* list : {static_cast<TGameAiAnchorList*>(Ai(Self)->Patrols()),
                                    static_cast<TGameAiAnchorList*>(Ai(Self)->Enemies())}) {
        EXPECT_EQ(list->MainAnchor()->GetValue(), Post);
        EXPECT_FLOAT_EQ(list->MaxRange()->GetValue(), 1000);
    }
}

TEST_F(ShipModel, PatrolEventsMoveToTheNextPointAndScan)
{
    Anchor("patrol1", {100, 0, 0});
    Anchor("patrol2", {200, 0, 0});
    FireAi(Self, "onScan");
    EXPECT_EQ(NameOf(LinkOf(Self, "curPatrolPoint")), "patrol1");
    // Marked after the first scan, so the log counts just the two scans that the patrol events
    // cause.
    Mark(Self, "onScan", "scan ");
    FireAi(Self, "onPatrolInProcess");
    EXPECT_EQ(NameOf(LinkOf(Self, "curPatrolPoint")), "patrol1");
    // Only the ending of a patrol advances the point; the event for a patrol in process scans but
    // keeps patrol1.
    FireAi(Self, "onPatrolEnding");
    EXPECT_EQ(NameOf(LinkOf(Self, "curPatrolPoint")), "patrol2");
    EXPECT_EQ(Log(), "scan scan ");
    EXPECT_EQ(Started(Self), "nt_|patrolProcess");
}

// helpEnemy is filled with the others but must survive, so a call for help that came before onInit
// is not lost. foe must also be left without live attackers.
TEST_F(ShipModel, OnInitClearsTheLinks)
{
    TGameObject* foe = Target("foe", "green", {300, 0, 0});
    for (const char* name : {"curManeurPoint", "curAttackTarget", "curPatrolPoint", "curEnemy", "helpEnemy"})
        Ai(Self)->Link(name)->SetValue(foe);
    FireAi(Self, "onInit");
    for (const char* name : {"curManeurPoint", "curAttackTarget", "curPatrolPoint", "curEnemy"})
        EXPECT_EQ(LinkOf(Self, name), nullptr) << name;
    EXPECT_EQ(LinkOf(Self, "helpEnemy"), foe);
    EXPECT_EQ(LiveAttackers(foe), 0);
}

// The limit belongs to the small side: 25 of 100 fires and 25.01 does not. Reading the log also
// empties it, as the second row expects "" directly after "small".
TEST_F(ShipModel, DurabilityAtAQuarterIsSmall)
{
    Mark(Self, "onSmallDP", "small");
    for (const auto& [cur, fired] : std::vector<std::pair<float, std::string>>{{25, "small"}, {25.01f, ""}, {3, "small"}}) {
        SetStat(Self, "durability", 100, cur);
        FireAi(Self, "werifyDP");
        EXPECT_EQ(Log(), fired) << cur;
    }
}

TEST_F(ShipModel, CompareParamWithSinglePrecisionSums)
{
    TGameObject* other = Target("other", "green", {300, 0, 0});
    Mark(Self, "onImLooser", "looser");
    FireAi(Self, "compareParam");
    EXPECT_EQ(Log(), "") << "no default object";
    Ai(Self)->DefCurObj()->SetValue(other);
    // The last row tells the precisions apart. In single precision 16777216 + 1 rounds back to
    // 16777216, so the own sum stays below 16777218, half of 33554436, and the event fires. An
    // exact sum would be 16777218, exactly half, and stay silent.
    const struct {
        float Own[3];  // armor, durability, shield
        float Theirs[3];
        const char* Fired;
    } rows[] = {
        {{20, 20, 10}, {50, 30, 20}, ""},              // exactly half
        {{20, 20, 9.99f}, {50, 30, 20}, "looser"},     // just below
        {{16777216, 1, 1}, {33554436, 0, 0}, "looser"},  // the two ones vanish in single precision
    };
    for (const auto& row : rows) {
        // The order must match that of the Own and Theirs arrays.
        const char* names[] = {"armor", "durability", "shield"};
        for (int i = 0; i < 3; ++i) {
            SetStat(Self, names[i], 1e9f, row.Own[i]);
            SetStat(other, names[i], 1e9f, row.Theirs[i]);
        }
        FireAi(Self, "compareParam");
        EXPECT_EQ(Log(), row.Fired) << row.Own[0];
    }
}

TEST_F(ShipModel, HelpAssistAndRocketLock)
{
    TGameObject* foe = Target("foe", "green", {300, 0, 0});
    // The third argument is empty here and the fourth is the ship that gets linked, whereas
    // onAttack below passes its ship as the third.
    FireAi(Self, "help", nullptr, foe);
    EXPECT_EQ(LinkOf(Self, "helpEnemy"), foe);
    FireAi(Self, "assist", nullptr, foe);
    EXPECT_EQ(LinkOf(Self, "assistEnemy"), foe);
    Ai(Self)->Link("curAttackRocket")->SetValue(foe);
    FireAi(Self, "onRocketLock", nullptr, foe);
    EXPECT_EQ(LinkOf(Self, "curAttackRocket"), nullptr);
}

// onAttack is passed on to the model of curEnemy as onAttacked. Both calls reach enemy, but
// attackEnemy is set only when the ship handed over is the player's, which is why MakePlayerShip
// comes first.
TEST_F(ShipModel, TheAttackIsHandedToTheEnemysModel)
{
    TGameObject* player = Target("player", "blue", {300, 0, 0});
    MakePlayerShip(player);
    TGameObject* enemy = Fighter("enemy", "green", {600, 0, 0});
    TGameObject* bare = Target("bare", "green", {600, 0, 0});
    Mark(enemy, "onAttacked", "attacked");
    Ai(Self)->Link("curEnemy")->SetValue(bare);
    FireAi(Self, "onAttack", player);
    EXPECT_EQ(Log(), "") << "an enemy without ai_model is not told";
    Ai(Self)->Link("curEnemy")->SetValue(enemy);
    FireAi(Self, "onAttack", Self);
    EXPECT_EQ(Log(), "attacked");
    EXPECT_EQ(LinkOf(enemy, "attackEnemy"), nullptr) << "only the player's ship is remembered";
    FireAi(Self, "onAttack", player);
    EXPECT_EQ(LinkOf(enemy, "attackEnemy"), player);
}

// Tests weapon choice through the enable and disable events of mounted items. The enemy stands at
// a hull range of 1000, the distance the rocket limits are measured against, and is linked
// directly, so no scan is needed.
class Weapons : public ShipModel {
protected:
    void SetUp() override
    {
        ShipModel::SetUp();
        Foe = Target("foe", "green", {1020, 0, 0});  // hull range 1000
        Ai(Self)->Link("curEnemy")->SetValue(Foe);
    }
    // An item of class 1 mounted in a new slot of the ship; its enable and
    // disable events log "+name" / "-name".
    TGameItem* Gun(const std::string& name, const std::string& group, int32_t bulletType = 0, int32_t weaponType = 0,
                   int32_t cls = 1)
    {
        auto* item = NewGameNode<TGameItem>(name, GetRootList("items"));
        item->Find("class")->stringUpdate(std::to_string(cls));
        item->Find("group")->stringUpdate(group);
        item->Find("bulletType")->stringUpdate(std::to_string(bulletType));
        item->Find("weaponType")->stringUpdate(std::to_string(weaponType));
        Body(item, 1);
        auto* slot = NewGameNode<TGameSlot>("slot_" + name, Self->Find("slots"));
        slot->Find("weaponType")->stringUpdate(std::to_string(weaponType));
        // A mount unit of its own: the ship's body has no model to bind to.
        static_cast<TGameObjectFreeLink*>(slot->Find("helperHex"))->SetValue(Body(nullptr, 1));
        // The item goes in last, when the slot already has its weapon type and a mount unit to
        // bind to.
        static_cast<TGameItemLink*>(slot->Find("item"))->SetValue(item);
        item->ItemEvent("onEnable")->SetCode("log = log .. " + LuaQuote("+" + name + " "));
        item->ItemEvent("onDisable")->SetCode("log = log .. " + LuaQuote("-" + name + " "));
        return item;
    }
    std::string Choose()
    {
        // Drops what was logged earlier, so the result holds just the switches of this choice.
        M.RunCommand("log = ''");
        FireAi(Self, "activateBestWeapon");
        return Log();
    }
    TGameObject* Foe = nullptr;
};

// A shield of 0 calls for kinetic guns and a shield of 1 already calls for energy. The events
// appear in the order in which the guns were mounted.
TEST_F(Weapons, AgainstAShieldOfZero)
{
    Gun("k", "kinetic");
    Gun("e", "energy");
    SetStat(Foe, "shield", 100, 0);
    EXPECT_EQ(Choose(), "+k -e ");
    SetStat(Foe, "shield", 100, 1);
    EXPECT_EQ(Choose(), "-k +e ");
}

// The empty log at shield 0 proves two things: the lone energy gun is not switched off, and the
// kinetic tool of class 2 does not count as a replacement. Had it counted, "-e " would appear.
TEST_F(Weapons, EnergyGunsStayWithoutKineticOnes)
{
    Gun("e", "energy");
    Gun("tractor", "energy", 0, 3);  // weapon type 3 is no gun here
    Gun("tool", "kinetic", 0, 0, 2);  // nor is class 2
    SetStat(Foe, "shield", 100, 0);
    EXPECT_EQ(Choose(), "");
    SetStat(Foe, "shield", 100, 5);
    EXPECT_EQ(Choose(), "+e ");
}

TEST_F(Weapons, RocketsByRange)
{
    TGameItem* r = Gun("r", "kinetic", 1);
    // Both limits are inclusive at the range of 1000: a minimum of 1000 and a maximum of 1000
    // still enable the rocket, while 1001 and 999 disable it.
    for (const auto& [lo, hi, fired] : std::vector<std::tuple<float, float, std::string>>{
             {1000, 2000, "+r "}, {800, 1000, "+r "}, {1001, 2000, "-r "}, {100, 999, "-r "}}) {
        r->FloatChild("minRange")->SetValue(lo);
        r->FloatChild("range")->SetValue(hi);
        EXPECT_EQ(Choose(), fired) << lo << ".." << hi;
    }
}

// Leaving the guns means that neither event is fired, so they stay as they were instead of being
// switched off.
TEST_F(Weapons, NoEnemyOrABodilessOneLeavesTheGuns)
{
    Gun("k", "kinetic");
    Ai(Self)->Link("curEnemy")->SetValue(nullptr);
    EXPECT_EQ(Choose(), "");
    Foe->SetBRUHex(nullptr);
    Ai(Self)->Link("curEnemy")->SetValue(Foe);
    EXPECT_EQ(Choose(), "");
}

TEST_F(Weapons, AdvancedModelPicksBySize)
{
    Self->Find("ai_model")->stringUpdate("advanced");
    // The link is set again because the new entry has replaced the model that held it.
    Ai(Self)->Link("curEnemy")->SetValue(Foe);
    TGameItem* r = Gun("r", "kinetic", 1);
    r->FloatChild("minRange")->SetValue(500);
    r->FloatChild("range")->SetValue(2000);
    TGameItem* far = Gun("far", "kinetic", 1);
    far->FloatChild("minRange")->SetValue(1500);
    far->FloatChild("range")->SetValue(2000);
    Gun("k", "kinetic");
    Gun("tool", "kinetic", 0, 0, 2);
    Foe->IntChild("size")->SetValue(2);
    // Against size 2 the rocket in range is used and the gun is switched off; against size 1 it is
    // the other way round. far stays off because its minimum of 1500 exceeds the range of 1000.
    // Unlike the plain model, this one also switches off the class 2 tool.
    EXPECT_EQ(Choose(), "+r -far -k -tool ");
    Foe->IntChild("size")->SetValue(1);
    EXPECT_EQ(Choose(), "-r -far +k -tool ");
}

// The heavy model keeps the prefixes of the plain one but starts its own sequences for the three
// distances. The follower starts none for them, and its onLostTarget does not lead to a scan.
TEST_F(ShipModel, HeavyAndFollowerSequences)
{
    Self->Find("ai_model")->stringUpdate("heavy");
    const std::pair<const char*, const char*> heavy[] = {
        {"onLargeAttackDistance", "newAttackManeur_|newAttackManeur_heavy"},
        {"onNormalAttackDistance", "continueAttackManeur_|continueAttackManeur_heavy"},
        {"onSmallAttackDistance", "leaveFromObj_|leaveFromObj_heavy"},
    };
    for (const auto& [event, started] : heavy) {
        FireAi(Self, event);
        EXPECT_EQ(Started(Self), started);
    }
    Target("foe", "green", {300, 0, 0});
    FireAi(Self, "onScan");
    EXPECT_EQ(Started(Self), "nt_|newAttackManeur") << "the heavy scan starts the plain attack";

    Self->Find("ai_model")->stringUpdate("follower");
    // Removes the sequence left by the heavy model; otherwise Started would still report it after
    // the follower's events.
    Tasks(Self)->Flush();
    Mark(Self, "onScan", "scan");
    for (const char* event : {"onLargeAttackDistance", "onNormalAttackDistance", "onSmallAttackDistance", "onLostTarget"})
        FireAi(Self, event);
    EXPECT_EQ(Started(Self), "");
    EXPECT_EQ(Log(), "") << "a follower's lost target does not scan";
}

}  // namespace
