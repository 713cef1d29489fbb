// The wingmen's list and the five orders: what each order sends, when it is
// ready again, and the wingmen that are gone.
#include "PlayerKit.h"

using yorv_test::Reported;
using yorv_test::Reports;

namespace {

// The sequence matters: TheFiveOrdersAndTheirTexts sends the orders in this order and compares the
// whole call log as one string.
const char* const kOrders[] = {"attackMyTarget", "attackMyAttacker", "rocketShot", "guardMe", "escape"};

class Followers : public playertest::PlayerKit {
protected:
    void SetUp() override
    {
        PlayerKit::SetUp();
        // The cool-down comes from a balance value named after the order, so guardMe uses
        // f_guardMeDelay. Tests that need another delay set it again before they send the order.
        for (const char* order : kOrders) SetBal(("f_" + std::string(order) + "Delay").c_str(), 5);
    }
    void Order(const std::string& order) { Execute("player.followers", "sendCommand", order); }
    void Add(const std::string& wingman) { Execute("player.followers", "addFollower", wingman); }
    TFollowerCommand* Command(const std::string& order)
    {
        // The cast is unchecked, so the name has to be one of kOrders.
        return static_cast<TFollowerCommand*>(FollowerList()->Commands()->Find(order));
    }
    bool Ready(const std::string& order)
    {
        // The answer travels through the Lua global "ready", which the next line reads back. The
        // order is pasted between single quotes, so it must not hold a quote itself.
        M.RunCommand("ready = engine_Execute('player.followers.commandList." + order + "', 'isReady')");
        return LuaEvalBool("ready");
    }
    int32_t Count() { return FollowerList()->Followers()->Count(); }
};

TEST_F(Followers, TheFiveOrdersAndTheirTexts)
{
    Ship("w1", "blue");
    Add("w1");
    TGameObject* enemy = Ship("enemy", "red");
    TGameObject* attacker = Ship("attacker", "red");
    // The orders draw on different sources: attackMyTarget and rocketShot take the fly target,
    // attackMyAttacker takes a ship from this list, guardMe and escape take the player's own ship.
    static_cast<TSmartList*>(PShip->Find("targeted"))->AddObject(attacker);
    Player->setFlyTarget(enemy);
    Step(8);
    ClearCalls();
    for (const char* order : kOrders) {
        EXPECT_TRUE(Ready(order)) << order;
        Order(order);
        EXPECT_FALSE(Ready(order)) << order;
    }
    EXPECT_EQ(Calls(), "attackMyTarget w1 enemy|attackMyAttacker w1 attacker|rocketShot w1 enemy|guardMe w1 pship|"
                       "escape w1 pship");
    // The sent text names the variables yorv_w and yorv_t where the wingman and the target belong.
    // Their names are not pasted in, so quotes in a name can't break the script.
    EXPECT_EQ(Command("guardMe")->LastText(), "followers.commands[\"guardMe\"](yorv_w, yorv_t)");
    EXPECT_EQ(Command("escape")->Timer()->Max()->GetValue(), 5);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Followers, NotReadyForTheFirstSecond)
{
    Ship("w1", "blue");
    Add("w1");
    // An order given too early is dropped, not queued: the log stays empty.
    Order("guardMe");
    EXPECT_EQ(Calls(), "");
    // One tick has already passed by now, so six more make seven; the eighth completes the second.
    Step(6);
    EXPECT_FALSE(Ready("guardMe")) << "seven ticks";
    Step();
    EXPECT_TRUE(Ready("guardMe"));
}

TEST_F(Followers, MissingSourcesSendNothing)
{
    Ship("w1", "blue");
    Add("w1");
    Step(8);
    ClearCalls();
    // With no fly target and an empty "targeted" list these three find nobody to attack. An order
    // that sends nothing must not start its cool-down, or the player would wait for nothing.
    Order("attackMyTarget");
    Order("rocketShot");
    Order("attackMyAttacker");
    EXPECT_TRUE(Ready("attackMyTarget")) << "nothing sent: still ready";
    TGameObject* hidden = Ship("hidden", "red");
    // An invisible attacker counts as no attacker, although it is in the list.
    hidden->Invisible()->setValue(1);
    static_cast<TSmartList*>(PShip->Find("targeted"))->AddObject(hidden);
    Order("attackMyAttacker");
    EXPECT_EQ(Calls(), "");
    EXPECT_TRUE(Ready("attackMyAttacker"));
}

TEST_F(Followers, AddTwiceKeepsOneAndDelAndClear)
{
    // No ships are made here: the list takes plain names and stores each under "f_" plus the name,
    // which is why the second w1 adds nothing. Removing an unknown name changes nothing and raises
    // no error.
    Add("w1");
    Add("w1");
    Add("w2");
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(FollowerList()->Followers()->Find("f_w1")->stringValue(), "w1");
    Execute("player.followers", "delFollower", "w1");
    Execute("player.followers", "delFollower", "nobody");
    EXPECT_EQ(Count(), 1);
    Execute("player.followers", "clear");
    EXPECT_EQ(Count(), 0);
}

TEST_F(Followers, ADeletedWingmanIsDroppedAtTheNextOrder)
{
    TGameObject* w1 = Ship("w1", "blue");
    Ship("w2", "blue");
    Add("w1");
    Add("w2");
    // With no delay the order goes on to the other wingmen, so a call for the deleted w1 would
    // show up in the log.
    SetBal("f_guardMeDelay", 0);
    Step(8);
    w1->Delete();
    EXPECT_EQ(Count(), 2) << "kept until an order";
    ClearCalls();
    Order("guardMe");
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Calls(), "guardMe w2 pship");
}

TEST_F(Followers, DisabledOrdersPurgeNothing)
{
    TGameObject* w1 = Ship("w1", "blue");
    Add("w1");
    Step(8);
    w1->Delete();
    // The switch is tested before the purge, so the deleted w1 stays counted.
    Player->Find("followers")->Find("enableCommand")->stringUpdate("0");
    Order("guardMe");
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Calls(), "");
}

TEST_F(Followers, OneOrderReachesTheFirstWingmanUnlessTheDelayIsZero)
{
    Ship("w1", "blue");
    Ship("w2", "blue");
    Add("w1");
    Add("w2");
    Step(8);
    ClearCalls();
    // Sending to w1 starts the cool-down, and the order is no longer ready when w2's turn comes.
    // With a delay of 0 it is ready again between the two, so both get it.
    Order("escape");
    EXPECT_EQ(Calls(), "escape w1 pship");
    ClearCalls();
    SetBal("f_guardMeDelay", 0);
    Order("guardMe");
    EXPECT_EQ(Calls(), "guardMe w1 pship|guardMe w2 pship") << "ready again at once";
}

TEST_F(Followers, ATwoSecondCoolDownIsReadyAfterSixteenTicks)
{
    Ship("w1", "blue");
    Add("w1");
    SetBal("f_escapeDelay", 2);
    Step(8);
    Order("escape");
    // Two seconds at an eighth of a second a tick make 16 ticks; 15 reach just 1.875 s.
    Step(15);
    EXPECT_FALSE(Ready("escape"));
    Step();
    EXPECT_TRUE(Ready("escape"));
}

TEST_F(Followers, AWingmanNamedWithQuotesArrivesAsItIs)
{
    // The name closes a double-quoted, a single-quoted and a long-bracket Lua string, then calls
    // os.exit. If it were pasted into script text the test process would end here.
    const std::string name = "w\"1]]'); os.exit(3) --";
    Ship(name, "blue");
    Add(name);
    Step(8);
    ClearCalls();
    Order("guardMe");
    EXPECT_EQ(Calls(), "guardMe " + name + " pship");
}

TEST_F(Followers, UnknownActionsAndOrders)
{
    EXPECT_THROW(Execute("player.followers", "fly"), EShutdownRequested);
    EXPECT_TRUE(Reported("TFollowerList.Execute error: action- \"fly\" не используется"));
    // Cleared between the steps so that an earlier report can't satisfy a later check.
    Reports().clear();
    EXPECT_THROW(M.RunCommand("engine_Execute('player.followers.commandList.escape', 'go')"), EShutdownRequested);
    EXPECT_TRUE(Reported("TFollowerCommand.Execute error: action- \"go\" не используется"));
    Reports().clear();
    EXPECT_THROW(Order("dance"), EShutdownRequested);
    EXPECT_TRUE(Reported("не найден элемент dance"));
}

}  // namespace
