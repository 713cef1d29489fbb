// The label counters over game objects made by hand: the frag counter's
// three digits, the attacker count, the distance, the parameter in digits
// and percent, their texts without an object, refused handles.
#include <gtest/gtest.h>

#include "GaugesKit.h"
#include "interface/IE_Counters.h"
#include "support/TestSupport.h"

using yorv_test::Reports;

namespace {

// Adds nothing to the base fixture, which supplies ShipObj, Player and the Add, Stat, Ship, Body
// and Handle helpers used below. The class gives these tests their own group name.
class CountersTest : public gauges_test::TGaugesTest {};

TEST_F(CountersTest, TheyAreMadeDisabledAndAllButTheAttackerCountTicked)
{
    // The order matters because the checks below go by index: entry 1 is the attacker count, the
    // one node expected to be made without ticking.
    TLabelNode* nodes[] = {Add<TFragCounterNode>("f"), Add<TTargetedCounterNode>("t"), Add<TDistanceNode>("d"),
                           Add<TGamePropertyNode>("p")};
    for (TLabelNode* n : nodes) EXPECT_FALSE(n->Enabled) << n->ClassName();
    EXPECT_TRUE(nodes[0]->Ticked);
    EXPECT_FALSE(nodes[1]->Ticked);
    EXPECT_TRUE(nodes[2]->Ticked);
    EXPECT_TRUE(nodes[3]->Ticked);
}

TEST_F(CountersTest, TheFragCounterShowsThreeDigits)
{
    auto* frags = Add<TFragCounterNode>("frags");
    const struct {
        int32_t Kills;
        const char* Text;
    } cases[] = {{0, "000"}, {7, "007"}, {42, "042"}, {999, "999"}, {1000, "000"}, {1234, "234"}, {10007, "007"}};
    // One node serves all the cases, so each pass also shows that the old text is replaced. The
    // text is the count's last three digits with leading zeros: 7 gives "007", 1234 gives "234",
    // and 1000 wraps to "000".
    for (const auto& c : cases) {
        Player->Statistics()->Counter("destroyedEnemyCounter")->SetValue(c.Kills);
        // The counter alone does not change the text in this test; the tick after it is what
        // brings the new value in.
        frags->TickTree(10);
        EXPECT_EQ(frags->Text, c.Text) << c.Kills;
    }
}

TEST_F(CountersTest, TheGamePropertyNodeShowsDigitsOrPercent)
{
    const struct {
        const char* Mode;
        float Cur, Max;
        const char* Text;
    } cases[] = {
        {"PERCENT", 30, 120, "25%"}, {"percent", 120, 120, "100%"}, {"PERCENT", 5, 0, "0%"},
        {"DIGIT", 30.9f, 120, "30"}, {"digit", -4, 120, "0"},
    };
    // Percent is current over maximum, so 30 of 120 gives "25%", and a maximum of 0 gives "0%"
    // instead of a division. Digits drop the fraction, so 30.9 gives "30" and not "31", and -4 is
    // shown as "0". The mode word is accepted in either case.
    for (const auto& c : cases) {
        // The name is built from the mode and the value so that the nodes of the different cases
        // do not share one.
        auto* node = Add<TGamePropertyNode>(std::string("p") + c.Mode + std::to_string(c.Cur));
        Stat(ShipObj, "armor")->Max()->SetValue(c.Max);
        Stat(ShipObj, "armor")->Cur()->SetValue(c.Cur);
        node->SetProperty("VISUALMODE", c.Mode);
        node->SetProperty("PARAMID", "armor");
        node->SetProperty("OBJPOINTER", Handle(ShipObj));
        node->TickTree(10);
        EXPECT_EQ(node->Text, c.Text) << c.Mode << " " << c.Cur << "/" << c.Max;
    }
    EXPECT_TRUE(Reports().empty());
}

TEST_F(CountersTest, WithoutTheirObjectTheySaySo)
{
    auto* distance = Add<TDistanceNode>("d");
    distance->TickTree(10);
    EXPECT_EQ(distance->Text, "GameObj=nil");
    auto* prop = Add<TGamePropertyNode>("p");
    prop->TickTree(10);
    EXPECT_EQ(prop->Text, "ParamObj=nil");
    // Bound, but to a name that is no parameter.
    prop->SetProperty("OBJPOINTER", Handle(ShipObj));
    // The object stays bound here, so the nil text comes from the parameter lookup and not from a
    // missing object.
    prop->SetProperty("PARAMID", "charm");
    prop->TickTree(10);
    EXPECT_EQ(prop->Text, "ParamObj=nil");
}

TEST_F(CountersTest, TheDistanceIsHullToHullToThePlayersShip)
{
    TGameObject* other = Ship("other");
    // The centres lie 50 apart and each body is given 1, so the expected hull distance is 50 - 1 -
    // 1 = 48.
    Body(ShipObj, 1, {0, 0, 0});
    Body(other, 1, {0, 50, 0});
    auto* distance = Add<TDistanceNode>("d");
    distance->SetProperty("OBJPOINTER", Handle(other));
    // A marker text no measurement would produce: if it is still there after the tick, the node
    // wrote nothing at all, not even an empty text.
    distance->SetText("-");
    distance->TickTree(10);
    EXPECT_EQ(distance->Text, "-") << "no player ship: nothing measured";
    MakePlayerShip(ShipObj);
    distance->TickTree(10);
    EXPECT_EQ(distance->Text, "48");
}

TEST_F(CountersTest, TheAttackerCountCountsLinksThatHoldAnObject)
{
    auto* count = Add<TTargetedCounterNode>("t");
    count->SetProperty("OBJPOINTER", Handle(ShipObj));
    auto* targeted = static_cast<TSmartList*>(ShipObj->Find("targeted"));
    count->TickTree(10);
    // With no links the text is empty, not "0".
    EXPECT_EQ(count->Text, "");
    TGameObject* a = Ship("a");
    TGameObject* b = Ship("b");
    targeted->AddObject(a);
    targeted->AddObject(b);
    count->TickTree(10);
    EXPECT_EQ(count->Text, "2");
    targeted->RemoveObject(a);
    count->TickTree(10);
    EXPECT_EQ(count->Text, "1");
}

TEST_F(CountersTest, AHandleOfNoLiveGameObjectIsThePropertyNodesFault)
{
    TGameObject* gone = Ship("gone");
    // The handle is taken while the object is still alive, since it must not be asked for anything
    // after Delete.
    const std::string goneHandle = Handle(gone);
    gone->Delete();
    // Three ways to miss: the handle of a deleted object, a number that belongs to no object here,
    // and the handle of a live parameter, which is an engine object but no game object.
    const std::string cases[] = {goneHandle, "987654", Handle(Stat(ShipObj, "armor"))};
    for (const auto& h : cases) {
        auto* prop = Add<TGamePropertyNode>("p" + h);
        // Cleared for each case, so that the first report below belongs to this handle and not to
        // the one before.
        Reports().clear();
        EXPECT_THROW(prop->SetProperty("OBJPOINTER", h), EShutdownRequested) << h;
        // An assertion and not an expectation, because the next check reads the first element.
        ASSERT_FALSE(Reports().empty());
        EXPECT_EQ(Reports()[0].Message,
                  "TGamePropertyNode.SetProperty fault: control - p" + h + ", property - OBJPOINTER, value - " + h);
    }
    auto* prop = Add<TGamePropertyNode>("mode");
    Reports().clear();
    EXPECT_THROW(prop->SetProperty("VISUALMODE", "BAR"), EShutdownRequested);
    ASSERT_FALSE(Reports().empty());
    EXPECT_EQ(Reports()[0].Message, "TGamePropertyNode.SetProperty fault: control - mode, property - VISUALMODE, value - BAR");
}

}  // namespace
