// The player's operations and actions: help and assist, the loaded
// locations, the cockpit, the unknown and the not yet built actions, and
// what each does without a ship.
#include "PlayerKit.h"
#include "game/ge_items.h"

using yorv_test::Reported;
using yorv_test::Reports;

namespace {

// Drives the player through its C++ methods, its events and the "player" script actions, and
// checks the effects in Lua globals, child values and reports. The first fixture adds an ally
// whose scripts store the handle they receive, which ties each call to the object it was about. A
// second fixture further down puts scripted items in the ship's slots and logs the order in which
// they start and end. Some faults shut down, while others are only logged, and the tests pin down
// which is which.
class PlayerCalls : public playertest::PlayerKit {
protected:
    // Makes a green ship meant to answer the player: the attitude from blue to green is 80, it has
    // a body at x = 20, and the message radius of 1000 on the player's ship is far larger than
    // that. Its help and assist scripts copy tmp[2] into globals for the tests to read.
    TGameObject* Ally()
    {
        Fraction("green");
        SetAttitude("blue", "green", 80);
        TGameObject* ally = Ship("ally", "green");
        Body(ally, 5, {20, 0, 0});
        ally->SetSOClass(2);
        // Naming the base class turns off virtual dispatch, so the value is stored by that class's
        // SetValue and an override further down is not run.
        ally->StringChild("ai_model")->TGameObjectStringParam::SetValue("fighter");
        ally->Find("ai")->Find("help")->stringUpdate("helped = tmp[2]");
        ally->Find("ai")->Find("assist")->stringUpdate("assisted = tmp[2]");
        Ai(PShip)->Find("messRadius")->stringUpdate("1000");
        return ally;
    }
    static std::string H(TEngineObject* o) { return std::to_string(o->Handle()); }
};

TEST_F(PlayerCalls, HelpWithoutAttackerAndAssistWithoutTargetDoNothing)
{
    Ally();
    Player->sendCommand("help");
    Player->sendCommand("assist");
    // No current object was set, and both globals still have the type nil, which shows that
    // neither of the ally's scripts ran.
    EXPECT_EQ(DefCurObj(), nullptr);
    EXPECT_EQ(LuaEvalStr("type(helped)") + LuaEvalStr("type(assisted)"), "nilnil");
    EXPECT_TRUE(Reports().empty());
}

TEST_F(PlayerCalls, HelpAndAssistReachTheAlly)
{
    Ally();
    TGameObject* attacker = Ship("attacker", "red");
    TGameObject* target = Ship("target", "red");
    // Help is about an object in the ship's "targeted" list, whereas assist further down is about
    // the player's fly target. Two different ships are used so that a mix-up would show.
    static_cast<TSmartList*>(PShip->Find("targeted"))->AddObject(attacker);
    Player->sendCommand("help");
    EXPECT_EQ(DefCurObj(), attacker);
    EXPECT_EQ(LuaEvalStr("helped"), H(attacker));
    Player->setFlyTarget(target);
    // Assist is started through its event here, so that this route is covered as well as
    // sendCommand.
    static_cast<TGameEvent*>(Player->Find("sayAssist"))->Event();
    EXPECT_EQ(DefCurObj(), target);
    EXPECT_EQ(LuaEvalStr("assisted"), H(target));
}

TEST_F(PlayerCalls, AnUnknownCallGivesItsText)
{
    EXPECT_THROW(Player->sendCommand("retreat"), EShutdownRequested);
    EXPECT_TRUE(Reported("TPlayer.sendCommand error: команда \"retreat\" не поддерживается"));
}

TEST_F(PlayerCalls, LoadedLocations)
{
    Player->addLoadedLocation("moon");
    // Adding a location twice keeps one entry, so moon and gate make 2. Adds are not counted
    // either: one removal takes moon out, and a second one is fatal.
    Player->addLoadedLocation("moon");
    Player->addLoadedLocation("gate");
    auto* list = static_cast<TBaseGameObjectList*>(Player->Find("loadedLocations"));
    EXPECT_EQ(list->Count(), 2);
    Player->removeLoadedLocation("moon");
    EXPECT_EQ(list->Count(), 1);
    EXPECT_THROW(Player->removeLoadedLocation("moon"), EShutdownRequested);
    EXPECT_TRUE(Reported("TPlayer.removeLoadedLocation error: попытка очистки незагруженной локации moon"));
}

TEST_F(PlayerCalls, WithoutAShipTheRegimeAccessorsAndTheCockpitLogAndGoOn)
{
    Player->setShip(nullptr);
    ASSERT_EQ(Player->getShip(), nullptr);
    const TClassRef& base = TPlayerShipBaseRegime::StaticClass();
    EXPECT_EQ(Player->getPShipRegime(), nullptr);
    EXPECT_EQ(Player->getPShipRegime2(), nullptr);
    EXPECT_EQ(Player->getPShipRegimeAuto(), nullptr);
    EXPECT_EQ(Player->getPShipRegimeForsage(), nullptr);
    EXPECT_EQ(Player->setPShipRegime(base), nullptr);
    EXPECT_EQ(Player->setPShipRegime2(base), nullptr);
    EXPECT_EQ(Player->setPShipRegimeAuto(base), nullptr);
    EXPECT_EQ(Player->setPShipRegimeForsage(base), nullptr);
    Execute("player", "cockpitOn");
    Execute("player", "cockpitOff");
    std::vector<std::string> logged;
    // Each report must carry the flag "l", and the texts are compared as one list, so their order
    // has to follow the order of the calls above.
    for (const auto& r : Reports()) {
        EXPECT_EQ(r.Flags, "l") << r.Message;
        logged.push_back(r.Message);
    }
    EXPECT_EQ(logged, (std::vector<std::string>{
                          "TPlayer.getPShipRegime error: Player.ship=nil",
                          "TPlayer.getPShipRegime2 error: Player.ship=nil",
                          "TPlayer.getPShipRegimeAuto error: Player.ship=nil",
                          "TPlayer.getPShipRegimeForsage error: Player.ship=nil",
                          "TPlayer.setPShipRegime error: Player.ship=nil",
                          "TPlayer.setPShipRegime2 error: Player.ship=nil",
                          "TPlayer.setPShipRegimeAuto error: Player.ship=nil",
                          "TPlayer.setPShipRegimeForsage error: Player.ship=nil",
                          "TPlayer.cockpitOn error: Player.ship=nil",
                          "TPlayer.cockpitOff error: Player.ship=nil",
                      }));
    // cockpitOn without a ship must stop before it changes the mode, or this would read "1".
    EXPECT_EQ(Player->Find("isCockpitMode")->stringValue(), "0");
    // The rocket target without a ship stays fatal.
    EXPECT_THROW(Player->getPShipTarget(), EShutdownRequested);
    EXPECT_TRUE(Reported("TPlayer.getPShipTarget error: Player.ship=nil"));
}

TEST_F(PlayerCalls, CockpitSwitchesTheMode)
{
    Execute("player", "cockpitOn");
    EXPECT_EQ(Player->Find("isCockpitMode")->stringValue(), "1");
    Execute("player", "cockpitOff");
    EXPECT_EQ(Player->Find("isCockpitMode")->stringValue(), "0");
    EXPECT_TRUE(Reports().empty());
}

TEST_F(PlayerCalls, AnUnknownActionGivesItsText)
{
    EXPECT_THROW(Execute("player", "fly"), EShutdownRequested);
    EXPECT_TRUE(Reported("TPlayer.Execute error: action- \"fly\" не используется"));
}

TEST_F(PlayerCalls, TargetOperations)
{
    TGameObject* enemy = Ship("enemy", "red");
    Player->setPShipTarget(enemy);
    EXPECT_EQ(Player->getPShipTarget(), enemy);
    EXPECT_EQ(DefCurObj(), enemy);
}

TEST_F(PlayerCalls, ShootingNeedsTheSelfControl)
{
    M.RunCommand("shots = 0 ends = 0");
    static_cast<TGameObject*>(PShip)->Event("onShipBeginShot")->SetCode("shots = shots + 1 shotAt = tmp[2]");
    // The ship's own events are what gets counted here, while the tests fire the player's events,
    // so the counts show whether the player passed them on.
    static_cast<TGameObject*>(PShip)->Event("onShipEndShot")->SetCode("ends = ends + 1");
    // Self control is not on yet, so this first start must not reach the ship. The later count of
    // 1 comes from the second start alone.
    Player->PlayerEvent("onStartShooting")->Event();
    EXPECT_EQ(LuaEvalStr("shots"), "0");
    Player->Find("selfShipControl")->stringUpdate("1");
    Player->PlayerEvent("onStartShooting")->Event();
    Player->PlayerEvent("onEndShooting")->Event();
    EXPECT_EQ(LuaEvalStr("shots"), "1");
    EXPECT_EQ(LuaEvalStr("shotAt"), H(Player->Find("cursor"))) << "the cursor is what the ship shoots at";
    EXPECT_EQ(LuaEvalStr("ends"), "1");
}

TEST_F(PlayerCalls, ChildrenInOrder)
{
    std::vector<std::string> names;
    int32_t it;
    // The iterator has no initial value, so FirstChild has to set it before the first NextChild,
    // which then moves it on and returns false at the end.
    Player->FirstChild(it);
    TBaseGameObject* child;
    while (Player->NextChild(it, child)) names.push_back(child->Name());
    // The comparison covers names and order, so adding, removing or moving a child of the player
    // means updating this list.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "isCockpitMode", "curPartId", "ship", "vars", "cursor", "cockpit", "time", "count", "events",
                         "selected", "selfShipControl", "subsystem", "location", "loadedLocations",
                         "playerShipMinSpeed", "playerShipForsageOverheat", "rocketTimer", "tmpRocketTarget",
                         "itemPool", "res1", "res2", "res3", "res4", "res5", "statistics", "sayHelp", "sayAssist",
                         "targetedBullets", "gObjsNum", "objectives", "followers"}));
}

}  // namespace

namespace {

// Items here write their names to the Lua tables "ended" and "started". A test must create both
// tables before an item event runs, because taking the length of nil is a Lua error.
class PlayerItems : public playertest::PlayerKit {
protected:
    // An item of class cls held by a slot of the ship, without mounting it.
    TGameItem* Held(const std::string& name, int32_t cls)
    {
        auto* item = NewGameNode<TGameItem>(name, GetRootList("items"));
        item->SetIntValue("class", cls);
        item->SetIntValue("status", 1);
        item->ItemEvent("onEndUse")->SetCode("ended[#ended + 1] = '" + name + "'");
        item->ItemEvent("onStartUse")->SetCode("started[#started + 1] = '" + name + "'");
        auto* slot = NewGameNode<TGameSlot>("s_" + name, PShip->Find("slots"));
        // The link is stored through the base class's SetValue, without virtual dispatch; this is
        // how the slot comes to hold the item without mounting it.
        static_cast<TGameItemLink*>(slot->Find("item"))->TGameObjectDelayedLinkParam::SetValue(item);
        return item;
    }
};

TEST_F(PlayerItems, StopUsingEndsEveryItemAndTheCockpitOnlyItsClass)
{
    M.RunCommand("ended = {} started = {}");
    Held("gun", 1);
    Held("cabin", 99);
    Held("regen", 5);
    // Every held item is ended whatever its class, in the order the slots were made.
    Player->stopUsingItems();
    EXPECT_EQ(LuaEvalStr("table.concat(ended, ' ')"), "gun cabin regen");
    // Emptied so that the cockpit part below sees only its own entries. There only "cabin", the
    // item of class 99, starts and ends.
    M.RunCommand("ended = {}");
    Execute("player", "cockpitOn");
    Execute("player", "cockpitOff");
    EXPECT_EQ(LuaEvalStr("table.concat(started, ' ')"), "cabin");
    EXPECT_EQ(LuaEvalStr("table.concat(ended, ' ')"), "cabin");
}

}  // namespace
