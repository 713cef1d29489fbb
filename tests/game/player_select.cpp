// The player's selected target, the object under the cursor and the three
// script functions that set the ship, the target and the cursor.
#include "PlayerKit.h"

using yorv_test::Reported;
using yorv_test::Reports;

namespace {

// Checks how the selected target, the cursor object and the player's ship are kept in step between
// C++ links, Lua variables and events. A selection made in C++ updates player.selected, calls
// updateSelectedShip and runs onChangeSelect, which the fixture counts; the cursor updates only
// its own variable. The script functions go the other way, finding an object by its handle or, for
// the ship, by the name in player.ship. Refused input must leave the earlier state in place.
class PlayerSelect : public playertest::PlayerKit {
protected:
    // Reads the Lua counter that the onChangeSelect script raises. An empty result counts as 0,
    // because std::stoi would throw on it.
    int Changes()
    {
        const std::string n = LuaEvalStr("changes");
        return n.empty() ? 0 : std::stoi(n);
    }
    void SetUp() override
    {
        PlayerKit::SetUp();
        // The counter must be a number before the event can run, since adding 1 to nil is a Lua
        // error.
        M.RunCommand("changes = 0");
        Player->PlayerEvent("onChangeSelect")->SetCode("changes = changes + 1");
    }
};

TEST_F(PlayerSelect, TheSameObjectTwiceRunsNoLuaAndChangesOnce)
{
    TGameObject* enemy = Ship("enemy", "red");
    Player->setFlyTarget(enemy);
    EXPECT_EQ(LuaEvalStr("player.selected"), "enemy");
    EXPECT_EQ(Calls(), "updateSelectedShip enemy");
    EXPECT_EQ(Changes(), 1);
    EXPECT_EQ(Player->getSelected(), enemy);
    EXPECT_EQ(RocketTarget(), enemy) << "the selection is the rocket target";
    // A marker that a second selection of the same object would overwrite if it assigned the
    // variable again.
    M.RunCommand("player.selected = 'untouched'");
    Player->setFlyTarget(enemy);
    EXPECT_EQ(LuaEvalStr("player.selected"), "untouched");
    EXPECT_EQ(Calls(), "updateSelectedShip enemy");
    EXPECT_EQ(Changes(), 1);
}

TEST_F(PlayerSelect, NilAssignsNilAndClearsTheLink)
{
    Player->setFlyTarget(Ship("enemy", "red"));
    Player->setFlyTarget(nullptr);
    EXPECT_EQ(LuaEvalStr("type(player.selected)"), "nil");
    EXPECT_EQ(Player->getSelected(), nullptr);
    EXPECT_EQ(Calls(), "updateSelectedShip enemy|updateSelectedShip nil");
    // Clearing the selection is a change too: one for the enemy and one for nil.
    EXPECT_EQ(Changes(), 2);
}

TEST_F(PlayerSelect, ADeletedTargetIsForgotten)
{
    TGameObject* enemy = Ship("enemy", "red");
    Player->setFlyTarget(enemy);
    Player->setCursorObject(enemy);
    enemy->Delete();
    // The links read null straight after Delete, before a tick has passed.
    EXPECT_EQ(Player->FlyTarget(), nullptr);
    EXPECT_EQ(Player->CursorObject(), nullptr);
    EXPECT_EQ(Player->getSelected(), nullptr);
    Tick();
    // The new ship reuses the name of the deleted one and must still count as a new selection. The
    // total of 2 also shows that the deletion raised no event of its own.
    TGameObject* next = Ship("enemy", "red");
    Player->setFlyTarget(next);
    EXPECT_EQ(Changes(), 2);
    EXPECT_EQ(Player->getSelected(), next);
}

TEST_F(PlayerSelect, ANameWithQuotesArrivesAsItIs)
{
    // The quotes, the closing brackets and the comment dashes would each break some form of Lua
    // literal if the name were pasted into a script unescaped.
    const std::string name = "a\"b]]c'--";
    Player->setFlyTarget(Ship(name, "red"));
    EXPECT_EQ(LuaEvalStr("player.selected"), name);
    Player->setCursorObject(Ship("x\"]]", "red"));
    EXPECT_EQ(LuaEvalStr("player.cursor"), "x\"]]");
}

TEST_F(PlayerSelect, AnObjectOutsideTheTreeIsRefused)
{
    // A body made without a game object has no place in the tree. The refusal has to come before
    // anything changes, so the target stays null and the counter stays 0.
    ShipClass* unit = Body(nullptr, 1);
    EXPECT_THROW(Player->setFlyTarget(unit), EShutdownRequested);
    EXPECT_TRUE(Reported("TPlayer.setFlyTarget: ( pflyObject as IEngineObject) = nil"));
    EXPECT_EQ(Player->FlyTarget(), nullptr);
    EXPECT_EQ(Changes(), 0);
}

TEST_F(PlayerSelect, TheCursorRunsNoCallAndNoEvent)
{
    TGameObject* enemy = Ship("enemy", "red");
    Player->setCursorObject(enemy);
    EXPECT_EQ(LuaEvalStr("player.cursor"), "enemy");
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(Changes(), 0);
    EXPECT_EQ(Player->getSelected(), nullptr);
    Player->setCursorObject(nullptr);
    EXPECT_EQ(LuaEvalStr("type(player.cursor)"), "nil");
}

TEST_F(PlayerSelect, ScriptFunctionsTakeHandles)
{
    TGameObject* enemy = Ship("enemy", "red");
    const std::string h = std::to_string(enemy->Handle());
    M.RunCommand("engine_UpdateSelectedShip('" + h + "')");
    EXPECT_EQ(Player->getSelected(), enemy);
    // The cursor function takes a plain number and drops its fraction, so the handle plus .75
    // still finds the same ship.
    M.RunCommand("engine_SetCursorObj(" + h + ".75)");
    EXPECT_EQ(Player->CursorObject(), enemy);
    // A handle of 0 means no object and clears the selection without a fault, unlike the unknown
    // handles in the next test.
    M.RunCommand("engine_UpdateSelectedShip('0')");
    EXPECT_EQ(Player->getSelected(), nullptr);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(PlayerSelect, AHandleOfNoLiveObjectIsRefused)
{
    TGameObject* enemy = Ship("enemy", "red");
    const std::string h = std::to_string(enemy->Handle());
    enemy->Delete();
    Tick();
    struct Case {
        std::string Call, Text;
    };
    // The text repeats the handle as it was given, including the sign of -5.
    const Case cases[] = {
        {"engine_UpdateSelectedShip('" + h + "')", "engine_UpdateSelectedShip error: no live game object has the handle " + h},
        {"engine_SetCursorObj(" + h + ")", "engine_SetCursorObj error: no live game object has the handle " + h},
        {"engine_SetCursorObj(-5)", "engine_SetCursorObj error: no live game object has the handle -5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Call);
        Reports().clear();
        EXPECT_THROW(M.RunCommand(c.Call), EShutdownRequested);
        EXPECT_TRUE(Reported(c.Text));
    }
    EXPECT_EQ(Player->getSelected(), nullptr);
}

TEST_F(PlayerSelect, UpdatePlayerShipTakesTheNameFromLua)
{
    TGameObject* other = Ship("other", "blue");
    std::vector<std::string> lines;
    GameHudLinks().ConsoleMessage = [&](const std::string& t) { lines.push_back(t); };
    M.RunCommand("player.ship = 'other' engine_UpdatePlayerShip()");
    // The hook holds a reference to the local vector, so it is removed before that vector goes out
    // of scope.
    GameHudLinks().ConsoleMessage = nullptr;
    EXPECT_EQ(Player->getShip(), other);
    EXPECT_EQ(lines, std::vector<std::string>{"PlayerShip updated"});
    EXPECT_EQ(Calls(), "updatePlayerShip");
    // A name that matches no object is fatal, and the ship set before remains the player's ship.
    M.RunCommand("player.ship = 'nobody'");
    EXPECT_THROW(M.RunCommand("engine_UpdatePlayerShip()"), EShutdownRequested);
    EXPECT_TRUE(Reported("не найден элемент nobody"));
    EXPECT_EQ(Player->getShip(), other);
}

}  // namespace
