// Anchor lists: the next patrol point by number, the range round the main
// anchor, and the best enemy (fewest live attackers, visible, hostile).
#include "AiKit.h"

namespace {

using aitest::AiKit;

// Fixture: one red ship whose patrol and enemy lists share a main anchor at the origin with range
// 1000. Tests place points and ships under Obj, then ask the lists for the next point or the best
// enemy.
class Anchors : public AiKit {
protected:
    void SetUp() override
    {
        AiKit::SetUp();
        Self = Ship("self", "red");
        Anchor = Point("anchor0", {0, 0, 0});
        Patrols()->setMainAnchor(Anchor, 1000);
        Enemies()->setMainAnchor(Anchor, 1000);
    }
    // The list reads the patrol number from the name, so the name given here decides whether a
    // point fits and when its turn comes.
    TBaseGameSceneObject* Point(const std::string& name, const TD3DXVector3& at)
    {
        auto* p = NewGameNode<TBaseGameSceneObject>(name, Obj);
        p->SetSOClass(13);
        Body(p, 1, at);
        return p;
    }
    // The name holds only for sides with an attitude below 50, like the default blue. Tests also
    // use it for friendly sides, to get a ship that differs from a real enemy in nothing but its
    // side.
    TGameObject* Hostile(const std::string& name, const TD3DXVector3& at, const std::string& fraction = "blue")
    {
        TGameObject* ship = Ship(name, fraction);
        ship->SetSOClass(2);
        Body(ship, 5, at);
        dynamic_cast<TGameEvent*>(ship->Find("isTargeted"))->Activate();
        return ship;
    }
    TGameAiPatrols* Patrols() { return Ai(Self)->Patrols(); }
    TGameAiEnemies* Enemies() { return Ai(Self)->Enemies(); }

    TGameObject* Self = nullptr;
    TBaseGameSceneObject* Anchor = nullptr;
};

// Points are created out of order to show that the number decides, not the creation. After patrol5
// nothing higher is in range, so the answer is null; passing that null back in starts again at
// patrol1.
TEST_F(Anchors, PatrolPointsAreVisitedByNumberThenAgainFromTheLowest)
{
    Point("patrol5", {300, 0, 0});
    Point("patrol1", {100, 0, 0});
    Point("patrol2", {200, 0, 0});
    Point("patrol9", {5000, 0, 0});  // out of range
    std::vector<std::string> visited;
    TBaseGameObject* cur = nullptr;
    for (int i = 0; i < 5; ++i) {
        cur = Patrols()->getNextAnchor(cur);
        visited.push_back(cur ? cur->Name() : "nil");
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"patrol1", "patrol2", "patrol5", "nil", "patrol1"}));
}

// The limit is inclusive: a point at 500 is found with range 500 and lost with 499.
TEST_F(Anchors, AnAnchorExactlyAtTheRangeCounts)
{
    Point("patrol1", {500, 0, 0});
    for (const auto& [range, found] : std::vector<std::pair<float, bool>>{{500, true}, {499, false}}) {
        Patrols()->setMainAnchor(Anchor, range);
        EXPECT_EQ(Patrols()->getNextAnchor(nullptr) != nullptr, found) << range;
    }
}

// A point and an enemy stand within range, so the empty answers can come only from the anchor,
// first null and then without a body.
TEST_F(Anchors, NoMainAnchorOrNoBodyGivesNothing)
{
    Point("patrol1", {100, 0, 0});
    Hostile("enemy", {100, 0, 0});
    auto* bodiless = NewGameNode<TBaseGameSceneObject>("ghost", Obj);
    for (TEngineObject* anchor : {static_cast<TEngineObject*>(nullptr), static_cast<TEngineObject*>(bodiless)}) {
        Patrols()->setMainAnchor(anchor, 1000);
        Enemies()->setMainAnchor(anchor, 1000);
        EXPECT_EQ(Patrols()->getNextAnchor(nullptr), nullptr);
        EXPECT_EQ(Enemies()->getBestEnemy(), nullptr);
    }
}

// Both a candidate's name and the current anchor's name must yield a number. The last row passes
// its point as the current one and expects its path in the report.
TEST_F(Anchors, ANameWithoutANumberEndsTheProgramWithItsContext)
{
    const struct {
        const char* Name;
        bool AsCurrent;
        const char* Context;
    } rows[] = {
        {"patrolX", false, "TGameAiPatrols.getNextAnchor error"},
        {"patrol", false, "TGameAiPatrols.getNextAnchor error"},
        {"anchorZ", true, "TGameAiPatrols.getNextAnchor error: ->anchorZ->obj->_G"},
    };
    for (const auto& row : rows) {
        // The rows expect nearly the same text, so a report left by the previous row would satisfy
        // this one.
        yorv_test::Reports().clear();
        TBaseGameSceneObject* bad = Point(row.Name, {10, 0, 0});
        if (row.AsCurrent) bad->SetSOClass(0);
        EXPECT_THROW(Patrols()->getNextAnchor(row.AsCurrent ? bad : nullptr), EShutdownRequested) << row.Name;
        EXPECT_TRUE(yorv_test::Reported(row.Context)) << row.Name;
        // A badly named point left in place would make the next row's search fail for the wrong
        // reason.
        bad->Delete();
        Step();
    }
}

// b is nearer, yet a wins: distance only decides whether a ship is in range, and a tie goes to the
// one met first.
TEST_F(Anchors, EqualAttackerCountsChooseTheFirst)
{
    TGameObject* a = Hostile("a", {100, 0, 0});
    Hostile("b", {50, 0, 0});
    EXPECT_EQ(Enemies()->getBestEnemy(), a);
}

// With one attacker on a, the count is 1 against 0 and b wins. Once the attacker is gone both
// stand at 0, and a wins again as the first.
TEST_F(Anchors, FewestLiveAttackersWin)
{
    TGameObject* a = Hostile("a", {100, 0, 0});
    TGameObject* b = Hostile("b", {50, 0, 0});
    TGameObject* other = Ship("other", "red");
    dynamic_cast<TSmartList*>(a->Find("targeted"))->AddObject(other);
    EXPECT_EQ(Enemies()->getBestEnemy(), b);
    // An attacker that has gone leaves an empty link; it no longer counts.
    other->Delete();
    Step();
    EXPECT_EQ(LiveAttackers(a), 0);
    EXPECT_EQ(Enemies()->getBestEnemy(), a);
}

// Below 50 is hostile: blue, white (20) and black (49) qualify, grey (50) and green (80) do not.
// The unattacked green and grey ships would beat the attacked hostile ones if a ship were judged
// by another side's attitude.
TEST_F(Anchors, ShipsOfManySidesMixedEachGetTheirOwnSidesAttitude)
{
    for (const char* side : {"green", "grey", "white", "black"}) Fraction(side);
    SetAttitude("red", "green", 80);
    SetAttitude("red", "grey", 50);
    SetAttitude("red", "white", 20);
    SetAttitude("red", "black", 49);
    TGameObject* attacker = Ship("attacker", "red");
    // Puts the same attacker on a ship, giving it a count of 1, and returns it so that calls can
    // be nested.
    auto attacked = [&](TGameObject* ship) {
        dynamic_cast<TSmartList*>(ship->Find("targeted"))->AddObject(attacker);
        return ship;
    };
    // Five sides, then the first again: every side is asked after the others.
    Hostile("g1", {10, 0, 0}, "green");
    attacked(Hostile("b1", {10, 0, 0}));
    Hostile("e1", {10, 0, 0}, "grey");
    attacked(Hostile("w1", {10, 0, 0}, "white"));
    attacked(Hostile("k1", {10, 0, 0}, "black"));
    Hostile("g2", {10, 0, 0}, "green");
    Hostile("e2", {10, 0, 0}, "grey");
    EXPECT_EQ(Enemies()->getBestEnemy(), GetObjectByPath("obj.b1")) << "all attacked once: the first hostile";
    // w2 has 0 attackers against 1 for b1, w1 and k1; k2 also has 0 but comes later.
    TGameObject* w2 = Hostile("w2", {10, 0, 0}, "white");
    Hostile("k2", {10, 0, 0}, "black");
    EXPECT_EQ(Enemies()->getBestEnemy(), w2) << "the first unattacked one, the later ones not counted";
    // Green turns hostile, and g1, unattacked and first of all, overtakes w2. An attitude must
    // therefore not be remembered from one call to the next.
    SetAttitude("red", "green", 10);
    EXPECT_EQ(Enemies()->getBestEnemy(), GetObjectByPath("obj.g1")) << "a changed attitude counts at the next pass";
    EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
}

// "first" is hostile and has no attackers, so nothing could beat it; the pass still asks the
// attitude of every later ship in range and fails on the missing one.
TEST_F(Anchors, ASideWithoutAnAttitudeEndsTheProgramEvenAfterTheChoiceIsMade)
{
    Hostile("first", {10, 0, 0});
    Fraction("stray");
    // Renaming the entry makes the lookup by side name fail while the fraction itself still
    // exists.
    GetObjectByPath("fractions.red.attitudes.stray")->SetName("gone");
    Hostile("stray1", {10, 0, 0}, "stray");
    EXPECT_THROW(Enemies()->getBestEnemy(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("не найден элемент stray"));
}

// Each ship breaks one condition only: visibility, side or range (1500 against 1000). The last
// ship meets them all, which shows the list was able to choose.
TEST_F(Anchors, InvisibleFriendlyOrDistantShipsAreNeverChosen)
{
    TGameObject* hidden = Hostile("hidden", {10, 0, 0});
    hidden->Invisible()->setValue(1);
    Hostile("friend", {10, 0, 0}, "red");
    Hostile("far", {1500, 0, 0});
    EXPECT_EQ(Enemies()->getBestEnemy(), nullptr);
    TGameObject* seen = Hostile("seen", {900, 0, 0});
    EXPECT_EQ(Enemies()->getBestEnemy(), seen);
}

// A fitting object gets an entry under its own name, holding a link to it, the given range and the
// number 7 taken from its name. Others are passed over without an error: marker3 by its name, and
// the patrol point in the enemies list for want of a fraction.
TEST_F(Anchors, UpdateObjAddsEntriesOnlyForFittingAnchors)
{
    TBaseGameSceneObject* patrol = Point("patrol7", {10, 0, 0});
    TBaseGameSceneObject* other = Point("marker3", {10, 0, 0});
    Patrols()->updateObj(patrol, 42);
    Patrols()->updateObj(other, 42);
    auto* entry = dynamic_cast<TGameAiAnchor*>(Patrols()->Find("patrol7"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Obj()->GetValue(), patrol);
    EXPECT_FLOAT_EQ(entry->Range()->GetValue(), 42);
    EXPECT_EQ(entry->Find("number")->stringValue(), "7");
    EXPECT_EQ(Patrols()->Find("marker3"), nullptr);
    Enemies()->updateObj(patrol, 5);
    EXPECT_EQ(Enemies()->Find("patrol7"), nullptr) << "no fraction: neutral";
}

}  // namespace
