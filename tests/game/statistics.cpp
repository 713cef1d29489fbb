// Statistics: the player's combat counters and destroyed-enemy names, the
// engine's object counters with their windows and weights, and the summary
// of counters that never changed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/eClasses.h"
#include "game/ge_BGU.h"
#include "game/ge_param.h"
#include "game/ge_stat.h"
#include "support/GameChildren.h"
#include "support/TestSupport.h"

namespace {

// Checks two separate sets of counters, with a tree built afresh for the test in both fixtures.
// The first creates the global objects and lists, hangs a TGameStatistics node under the "obj"
// root and keeps its "destroyedEnemyes" list at hand. The second makes a TStatictics without a
// parent and so has to free it node by node. Both note the live object count before building and
// compare it once the destroy manager has run, so a leaked node fails the test that made it. The
// engine tests drive Inc, Dec and Tick by hand and compare sums, averages and estimates worked out
// from those steps.
class GameStatistics : public ::testing::Test {
protected:
    void SetUp() override
    {
        LiveAtStart = LiveObjectCount();
        CreateGlobalObjects();
        CreateGlobalLists();
        Stats = NewGameNode<TGameStatistics>("statistics", GetRootList("obj"));
        Enemies = Stats->Find("destroyedEnemyes");
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use Enemies
        // without a null check; TearDown still runs.
        ASSERT_NE(Enemies, nullptr);
    }
    void TearDown() override
    {
        FreeGlobalObjects();
        // Comes before the count is read, since objects handed to the destroy manager would
        // otherwise still count as live.
        EODestroyManager().Process();
        EXPECT_EQ(LiveObjectCount(), LiveAtStart);
    }
    std::vector<TBaseGameObject*> Entries() const { return yorv_test::ChildrenOf(Enemies); }
    // Reads a child as text, so numbers compare as strings such as "2". The child must exist,
    // because the result of Find is used unchecked.
    static std::string Of(TBaseGameObject* entry, const char* child) { return entry->Find(child)->stringValue(); }

    size_t LiveAtStart = 0;
    TGameStatistics* Stats = nullptr;
    TBaseGameObject* Enemies = nullptr;
};

TEST_F(GameStatistics, ChildrenInOrder)
{
    const std::vector<std::string> names = {
        "primaryShotCounter",         "secondaryShotCounter",        "primaryDamageCounter",
        "secondaryDamageCounter",     "primaryDamageEnemyCounter",   "primaryDamageFriendCounter",
        "secondaryDamageEnemyCounter", "secondaryDamageFriendCounter", "shotCounter",
        "damageEnemyCounter",         "damageFriendCounter",         "destroyedEnemyCounter",
        "destroyedEnemyes"};
    std::vector<std::string> got;
    int32_t it;
    // FirstChild only sets the cursor. NextChild delivers the child, so c has no value until it
    // has returned true.
    Stats->FirstChild(it);
    TBaseGameObject* c;
    while (Stats->NextChild(it, c)) got.push_back(c->Name());
    EXPECT_EQ(got, names);
    EXPECT_STREQ(Stats->Find("shotCounter")->ClassName(), "TGameObjectIntParam");
    EXPECT_NE(GameClassManager().FindClass("TGameStatistics"), nullptr);
    EXPECT_NE(GameClassManager().FindClass("TGameStastisticEnemyCounter"), nullptr);
}

TEST_F(GameStatistics, IncrementsGoThroughTheChangeHandler)
{
    // Pairs a method with the counter it must move; the member pointer lets one loop run the same
    // steps for the four of them.
    struct TCase {
        void (TGameStatistics::*Inc)();
        const char* Counter;
    };
    const TCase cases[] = {{&TGameStatistics::IncDamageEnemy, "damageEnemyCounter"},
                           {&TGameStatistics::IncDamageFriend, "damageFriendCounter"},
                           {&TGameStatistics::IncDestroyedEnemy, "destroyedEnemyCounter"},
                           {&TGameStatistics::IncShot, "shotCounter"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Counter);
        std::vector<int32_t> seen;
        // The handler holds seen by reference, and seen lives for one pass of the loop, so a
        // counter must not change after its own pass.
        Stats->Counter(c.Counter)->SetChangeHandler([&seen](int32_t v) { seen.push_back(v); });
        (Stats->*c.Inc)();
        (Stats->*c.Inc)();
        EXPECT_EQ(Stats->Counter(c.Counter)->GetValue(), 2);
        // Two calls give two notices with the new value. A counter written past its handler would
        // still read 2 but leave this list empty.
        EXPECT_EQ(seen, (std::vector<int32_t>{1, 2}));
        EXPECT_EQ(Stats->Counter("primaryShotCounter")->GetValue(), 0) << "no other counter moves";
    }
}

TEST_F(GameStatistics, DestroyedEnemiesCountPerName)
{
    Stats->CountDestroyedEnemy("pirate");
    Stats->CountDestroyedEnemy("pirate");
    Stats->CountDestroyedEnemy("Pirate");
    auto entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(Of(entries[0], "name"), "pirate");
    EXPECT_EQ(Of(entries[0], "counter"), "2");
    EXPECT_EQ(Of(entries[1], "name"), "Pirate") << "names compare with their case";
    EXPECT_EQ(Of(entries[1], "counter"), "1");
    // The node's own name comes from its handle and so differs between entries; the enemy's name
    // is kept in the child "name".
    EXPECT_EQ(entries[0]->Name(), "c_" + std::to_string(static_cast<int32_t>(entries[0]->Handle())));
    EXPECT_NE(entries[0]->Name(), entries[1]->Name());
    EXPECT_STREQ(entries[0]->ClassName(), "TGameStastisticEnemyCounter");
}

TEST_F(GameStatistics, ANameHeldTwiceCountsOnTheLaterNode)
{
    // Built by hand, because CountDestroyedEnemy would reuse the entry already there and never
    // make a second one for the same name.
    for (const char* n : {"a", "b"}) {
        auto* e = NewGameNode<TGameStastisticEnemyCounter>(n, Enemies);
        e->Find("name")->stringUpdate("drone");
        e->Find("counter")->stringUpdate("5");
    }
    Stats->CountDestroyedEnemy("drone");
    auto entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(Of(entries[0], "counter"), "5");
    EXPECT_EQ(Of(entries[1], "counter"), "6");
}

// --- The engine's counters --------------------------------------------------------------

class EngineCounters : public ::testing::Test {
protected:
    void SetUp() override
    {
        LiveAtStart = LiveObjectCount();
        S = NewGameNode<TStatictics>("statistics", nullptr);
    }
    // The tree has no root "_G" to free it with.
    static void FreeTree(TBaseGameObject* node)
    {
        int32_t it;
        node->FirstChild(it);
        TBaseGameObject* c;
        // The children are collected before one is freed, so the cursor is not used on a list that
        // is changing. They go before their parent, depth first.
        std::vector<TBaseGameObject*> children;
        while (node->NextChild(it, c)) children.push_back(c);
        for (TBaseGameObject* child : children) FreeTree(child);
        node->Free();
    }
    void TearDown() override
    {
        FreeTree(S);
        EODestroyManager().Process();
        EXPECT_EQ(LiveObjectCount(), LiveAtStart);
    }
    size_t LiveAtStart = 0;
    TStatictics* S = nullptr;
};

TEST_F(EngineCounters, FiveCountersWithTheirWeights)
{
    // PerRate weighs the rate of change and PerAverage the average value; the estimates in the
    // later tests are built from these two.
    struct TRow {
        const char* Name;
        float PerRate, PerAverage;
    };
    const TRow rows[] = {{"gameAiCounter", 150, 700},
                         {"gameSpaceObjCounter", 0, 100},
                         {"gameBulletCounter", 100, 0},
                         {"gameRocketCounter", 1000, 500},
                         {"gameTaskCounter", 5, 0}};
    TBaseGameObject* counters = S->Find("counters");
    ASSERT_NE(counters, nullptr);
    EXPECT_EQ(static_cast<TBaseGameObjectList*>(counters)->Count(), 5);
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Name);
        TStatisticCounter* c = S->Counter(r.Name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->RateWeight(), r.PerRate);
        EXPECT_EQ(c->AverageWeight(), r.PerAverage);
        ASSERT_NE(c->Timer("changes1s"), nullptr);
        // Windows are in the unit that Tick takes: 1000 for the one-second timer and 10000 for the
        // ten-second one.
        EXPECT_EQ(c->Timer("changes1s")->Window(), 1000.0f);
        EXPECT_EQ(c->Timer("changes10s")->Window(), 10000.0f);
    }
    EXPECT_EQ(S->Parent(), nullptr);
    ASSERT_NE(Statistics, nullptr);
    EXPECT_NE(Statistics->Counter("gameTaskCounter"), nullptr) << "the process-wide one exists from the start";
}

TEST_F(EngineCounters, ZeroCountersSummariseToZero)
{
    // Both quotients have a zero divisor here: no changes for the average, no closed window for
    // the rate. The result must be 0 and not NaN.
    S->Summarize();
    EXPECT_EQ(S->Total(), 0.0f);
    for (const char* n : {"gameAiCounter", "gameRocketCounter"}) {
        EXPECT_EQ(S->Counter(n)->Average(), 0);
        EXPECT_EQ(S->Counter(n)->Estimate(), 0.0f);
    }
    S->Calculate();
    EXPECT_FALSE(std::isnan(S->Total()));
}

TEST_F(EngineCounters, ChangesWithoutCompleteWindows)
{
    TStatisticCounter* ai = S->Counter("gameAiCounter");
    ai->Inc();  // 1
    ai->Inc();  // 2
    ai->Inc();  // 3
    ai->Dec();  // 2
    EXPECT_EQ(ai->Value(), 2);
    EXPECT_EQ(ai->Increments(), 3);
    EXPECT_EQ(ai->Decrements(), 1);
    EXPECT_EQ(ai->ChangesCount(), 4);
    // The sum adds the value after each change: 1 + 2 + 3 + 2 = 8. The maximum stays at 3 when the
    // value falls back to 2.
    EXPECT_EQ(ai->Sum(), 8.0f);
    EXPECT_EQ(ai->Max(), 3);
    EXPECT_EQ(ai->Timer("changes1s")->Changes(), 4);
    EXPECT_EQ(ai->Timer("changes10s")->Changes(), 4);
    S->Summarize();
    // average 8 / 4 = 2, no complete window: rate 0.
    EXPECT_EQ(ai->Average(), 2);
    // The average of 2 times its weight of 700; the rate part is 0 times 150. The other counters
    // are untouched, so the total is the same.
    EXPECT_EQ(ai->Estimate(), 1400.0f);
    EXPECT_EQ(S->Total(), 1400.0f);
}

TEST_F(EngineCounters, TicksCloseWindowsAndFeedTheRate)
{
    TStatisticCounter* rockets = S->Counter("gameRocketCounter");
    rockets->Inc();
    rockets->Inc();
    rockets->Tick(999.0f);
    EXPECT_EQ(rockets->Timer("changes1s")->Windows(), 0);
    rockets->Tick(1.0f);  // the first second is complete
    TStatisticsTimer* t = rockets->Timer("changes1s");
    EXPECT_EQ(t->Windows(), 1);
    // Closing the window moves its 2 changes here and starts the next one with no changes and no
    // time. The 1000 came as 999 + 1, so time adds up across ticks.
    EXPECT_EQ(t->LastWindowChanges(), 2);
    EXPECT_EQ(t->Changes(), 0);
    EXPECT_EQ(t->Elapsed(), 0.0f);
    EXPECT_EQ(rockets->Timer("changes10s")->Windows(), 0);
    rockets->Tick(1000.0f);  // an empty second
    EXPECT_EQ(t->Windows(), 2);
    EXPECT_EQ(t->ChangesSum(), 2);
    // rate 2 / 2 = 1; average round (3 / 2) = 2 (half to even).
    EXPECT_EQ(rockets->Average(), 2);
    // This is 0.5 * 1000 + 2 * 500 = 1500: the rate of 1 enters at half its size, the average in
    // full.
    EXPECT_EQ(rockets->Estimate(), 1.0f / 2 * 1000 + 2 * 500);
}

TEST_F(EngineCounters, TheStandingCountersAndTheirWindowsAreTheOnesThereNow)
{
    const std::pair<TStatictics::TFixedCounter, const char*> fixed[] = {
        {TStatictics::AiCounter, "gameAiCounter"},
        {TStatictics::SpaceObjCounter, "gameSpaceObjCounter"},
        {TStatictics::BulletCounter, "gameBulletCounter"},
        {TStatictics::RocketCounter, "gameRocketCounter"},
        {TStatictics::TaskCounter, "gameTaskCounter"}};
    // Compares pointers, so it also passes where both lookups find nothing. It asks that id and
    // name agree, not that a counter exists.
    auto expectSame = [&](const std::string& step) {
        for (const auto& [which, name] : fixed) EXPECT_EQ(S->Counter(which), S->Counter(name)) << name << " " << step;
    };
    expectSame("made");
    TBaseGameObject* counters = S->Find("counters");
    for (const auto& [which, name] : fixed) {
        // Renaming hides the counter from its name without freeing it, so an id that held on to
        // the old pointer would now disagree with the lookup by name.
        S->Counter(name)->SetName("was");
        expectSame(std::string("renamed ") + name);
        NewGameNode<TStatisticCounter>(name, counters);
        expectSame("made anew");
    }
    // The same one level up: the counters keep their names, but the list that holds them can no
    // longer be found as "counters".
    counters->SetName("countersWas");
    expectSame("the list renamed");
    TBaseGameObject* again = NewGameNode<TBaseGameObjectList>("counters", S);
    expectSame("another list");
    NewGameNode<TStatisticCounter>("gameBulletCounter", again);
    expectSame("a counter in it");

    // A change counts in the windows there now.
    TStatisticCounter* bullets = S->Counter(TStatictics::BulletCounter);
    ASSERT_NE(bullets, nullptr);
    bullets->Inc();
    TStatisticsTimer* first = bullets->Timer("changes1s");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Changes(), 1);
    first->SetName("was");
    // Hangs in the same list under the old name, so the next Inc must find it there. The
    // ten-second timer was left alone and counts both changes.
    auto* second = NewGameNode<TStatisticsTimer>("changes1s", bullets->Find("timers"));
    bullets->Inc();
    EXPECT_EQ(first->Changes(), 1) << "renamed away";
    EXPECT_EQ(second->Changes(), 1);
    EXPECT_EQ(bullets->Timer("changes10s")->Changes(), 2);
    bullets->Find("timers")->SetName("timersWas");
    auto* timers = NewGameNode<TBaseGameObjectList>("timers", bullets);
    // The new list gets a "changes10s" and no "changes1s", so Dec has to count in the one and do
    // without the other.
    auto* third = NewGameNode<TStatisticsTimer>("changes10s", timers);
    bullets->Dec();
    EXPECT_EQ(second->Changes(), 1) << "the old list is not asked";
    EXPECT_EQ(third->Changes(), 1);
    EXPECT_EQ(bullets->Timer("changes1s"), nullptr);
}

}  // namespace
