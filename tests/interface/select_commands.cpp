// The selection commands of the TARGET service over the marker layer, and
// the markers HELPER ADD makes.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "MarkersKit.h"

namespace {

using markertest::MarkersKit;
using markertest::TFakeBody;

// Drives the TARGET and HELPER services through script calls and reads back which ship is
// selected. Fake ships with a set hull range and screen point are marked through HELPER ADD,
// TickMarkers brings the markers up to date, and a TARGET command then picks one. After a fake
// body's screen point is changed, the markers are ticked again before the next command. The last
// tests cover the markers themselves: the class and radar node for each kind, refused handles and
// the click handler's script.
class Selection : public MarkersKit {
protected:
    // Enemy ships at these hull ranges, all at the screen centre, marked.
    void Enemies(const std::vector<std::pair<std::string, float>>& ships)
    {
        // Ships are marked in the order given, which the tests keep different from the order of
        // range where it matters, so a pick by order of adding would be caught.
        for (const auto& [name, range] : ships) {
            TGameObject* ship = nullptr;
            Bodies[name] = FakeShip(name, range, &ship);
            Objects[name] = ship;
            Serv("'HELPER', 'ADD', 'ENEMY', '" + Handle(ship) + "'");
        }
        // The markers take their distances from the bodies here, so the commands that compare
        // ranges have values to work with.
        TickMarkers();
    }
    void Stealthy(const std::string& name)
    {
        // A ship is passed over when it is invisible and not detected, so both values are set.
        Objects[name]->Find("invisible")->Find("active")->stringUpdate("1");
        Objects[name]->Find("invisible")->Find("detected")->stringUpdate("0");
    }
    std::map<std::string, TFakeBody*> Bodies;
    std::map<std::string, TGameObject*> Objects;
};

TEST_F(Selection, NextEnemyNearestFirstThenWrapsWithASoundOnEachChange)
{
    Enemies({{"far", 300}, {"near", 100}, {"mid", 200}});
    EXPECT_EQ(Marker("near")->Distance, 100);
    std::vector<std::string> got;
    for (int i = 0; i < 4; ++i) {
        Serv("'TARGET', 'NEXTENEMY'");
        got.push_back(TargetId());
    }
    // Added as far, near, mid but visited by range: 100, 200, 300, and then back to 100.
    EXPECT_EQ(got, (std::vector<std::string>{"near", "mid", "far", "near"}));
    // Four commands and four changes of target, the wrap from "far" to "near" included.
    EXPECT_EQ(Sounds(), 4);
    EXPECT_EQ(LuaEvalStr("sounds[1]"), "lock");
    // The one selected again: no sound.
    Layer->SelectObject(Objects["near"]);
    EXPECT_EQ(Sounds(), 4);
    EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
}

TEST_F(Selection, UndetectedStealthShipIsSkippedUnlessTheShipDetects)
{
    Enemies({{"far", 300}, {"near", 100}, {"mid", 200}});
    Stealthy("near");
    std::vector<std::string> got;
    for (int i = 0; i < 4; ++i) {
        Serv("'TARGET', 'NEXTENEMY'");
        got.push_back(TargetId());
    }
    // Past the refused one, round after round.
    EXPECT_EQ(got, (std::vector<std::string>{"mid", "far", "mid", "far"}));
    Serv("'TARGET', 'NEARESTENEMY'");
    EXPECT_EQ(TargetId(), "mid");
    // The detector value is read from the player's ship at the time of the command: the same
    // NEARESTENEMY that gave "mid" now gives "near", with no tick between.
    PShip->Find("isDetector")->stringUpdate("1");
    Serv("'TARGET', 'NEARESTENEMY'");
    EXPECT_EQ(TargetId(), "near");
    // Only stealth ships: the cycle gives up after one round.
    PShip->Find("isDetector")->stringUpdate("0");
    Stealthy("mid");
    Stealthy("far");
    // Cleared first, since "near" is still selected from above; otherwise an empty result could
    // not be told from a target left in place.
    Layer->Select("");
    Serv("'TARGET', 'NEXTENEMY'");
    EXPECT_EQ(TargetId(), "");
}

TEST_F(Selection, NearCursorAndItsFallback)
{
    Enemies({{"a", 100}, {"b", 200}});
    Bodies["a"]->Screen = {300, 300, 0.5f};
    Bodies["b"]->Screen = {800, 500, 0.5f};
    TickMarkers();
    // The cursor is about 28 pixels from "b" and over 500 from "a". "b" wins although "a" is
    // nearer in range, so it is the screen distance that counts.
    ICursor().X = 780;
    ICursor().Y = 480;
    Serv("'TARGET', 'NEARENEMY'");
    EXPECT_EQ(TargetId(), "b");
    // Nothing on screen: the next enemy instead.
    for (auto& [name, body] : Bodies) body->Screen = {3000, 383, 0.5f};
    TickMarkers();
    // With the target cleared, the "a" below has to come from the fallback, which begins at the
    // nearest enemy.
    Layer->Select("");
    Serv("'TARGET', 'NEARENEMY'");
    EXPECT_EQ(TargetId(), "a");
}

TEST_F(Selection, CentralTiesGoToTheNearerShip)
{
    Enemies({{"far", 300}, {"near", 100}, {"centre", 200}});
    // Measured from x = 511, "far" and "near" are both 100 pixels off to either side, and "centre"
    // is 49 off. It wins at first; once it is moved to x = 2000 the other two tie, and range
    // decides, 100 against 300. "far" was marked first, so order of adding does not settle the
    // tie.
    Bodies["far"]->Screen = {611, 383, 0.5f};
    Bodies["near"]->Screen = {411, 383, 0.5f};
    Bodies["centre"]->Screen = {560, 383, 0.5f};
    TickMarkers();
    Serv("'TARGET', 'CENTRALENEMY'");
    EXPECT_EQ(TargetId(), "centre");
    Bodies["centre"]->Screen = {2000, 383, 0.5f};
    TickMarkers();
    Serv("'TARGET', 'CENTRALENEMY'");
    EXPECT_EQ(TargetId(), "near");
    // Friends count for CENTRALOBJECT.
    TGameObject* wing = nullptr;
    TFakeBody* body = FakeShip("wing", 50, &wing);
    // Only 4 pixels off the centre, so the friend would win CENTRALENEMY too if that command did
    // not leave friends out.
    body->Screen = {515, 383, 0.5f};
    Serv("'HELPER', 'ADD', 'FRIEND', '" + Handle(wing) + "'");
    TickMarkers();
    Serv("'TARGET', 'CENTRALENEMY'");
    EXPECT_EQ(TargetId(), "near");
    Serv("'TARGET', 'CENTRALOBJECT'");
    EXPECT_EQ(TargetId(), "wing");
}

TEST_F(Selection, AttackingEnemyNextFriendAndOmega)
{
    Enemies({{"e1", 100}, {"e2", 200}});
    for (const char* name : {"wing1", "alpha_1pg", "wing3"}) {
        TGameObject* ship = nullptr;
        // All three friends have the same range, so distance cannot order them and the cycle below
        // follows the order in which they were marked.
        FakeShip(name, 150, &ship);
        Objects[name] = ship;
        Serv("'HELPER', 'ADD', 'friend', '" + Handle(ship) + "'");
    }
    TickMarkers();
    Serv("'TARGET', 'ATTACKINGENEMY'");
    EXPECT_EQ(TargetId(), "") << "nobody attacks the player";
    Serv("'TARGET', 'OMEGA'");
    EXPECT_EQ(TargetId(), "alpha_1pg");
    std::vector<std::string> got;
    for (int i = 0; i < 4; ++i) {
        Serv("'TARGET', 'NEXTFRIEND'");
        got.push_back(TargetId());
    }
    // The cycle begins at "wing1" although OMEGA has just selected "alpha_1pg": it keeps its own
    // place and does not start from the current target.
    EXPECT_EQ(got, (std::vector<std::string>{"wing1", "alpha_1pg", "wing3", "wing1"}));
    // NEXTENEMY starts its own cycle at the nearest again.
    Serv("'TARGET', 'NEXTENEMY'");
    EXPECT_EQ(TargetId(), "e1");
    EXPECT_EQ(Layer->FriendIndex, 0);
}

TEST_F(Selection, SetIdFindsTheMarkerOrEndsTheProgram)
{
    Enemies({{"e1", 100}});
    Serv("'TARGET', 'SETID', 'e1'");
    EXPECT_EQ(TargetId(), "e1");
    // The cycling commands play a sound on a change of target; SETID changes it silently, so the
    // count stays at 0.
    EXPECT_EQ(Sounds(), 0) << "no sound for SETID";
    Serv("'TARGET', 'SETID', ''");
    EXPECT_EQ(TargetId(), "");
    // The empty id above means no target and is accepted, while an unknown one is a fault raised
    // by the layer's own Select.
    EXPECT_EQ(FailingCall("engine_Serv('TARGET', 'SETID', 'nosuch')"),
              "TAHLayer.Select fault: control not found - \"nosuch\"");
}

TEST_F(Selection, HelperAddGoesThroughTheHandleTable)
{
    TGameObject* ship = nullptr;
    FakeShip("e1", 100, &ship);
    const std::string handle = Handle(ship);
    // Kind words are accepted in either case. FRIEND and NEUTRAL make the same class, but only
    // FRIEND gets a radar node, and WAYPOINTONSHIP adds "_cp" to both names so that it can stand
    // beside the ship's own marker.
    const struct {
        const char* Kind;
        const char* Class;
        const char* Name;
        const char* RadarMark;  // "" none
    } cases[] = {
        {"ENEMY", "TEnemyShipHelper", "e1", "RadarMarker_e1"},
        {"enemyrocket", "TRocketHelper", "e1", ""},
        {"FRIEND", "TShipHelper", "e1", "RadarMarker_e1"},
        {"NEUTRAL", "TShipHelper", "e1", ""},
        {"WAYPOINT", "TAHWaypoint", "e1", "RadarMarker_e1"},
        {"WAYPOINTONSHIP", "TAHWaypoint", "e1_cp", "RadarMarker_e1_cp"},
        {"FRIENDMINE", "TMineHelper", "e1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        // Counted afresh each round, so the check does not depend on whether nodes of earlier
        // rounds are still there.
        const auto radarBefore = Radar->Children.size();
        Serv(std::string("'HELPER', 'ADD', '") + c.Kind + "', '" + handle + "'");
        TAHSelector* m = Marker(c.Name);
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(m->ClassName(), c.Class);
        EXPECT_EQ(m->Object(), ship);
        EXPECT_EQ(Radar->Children.size(), radarBefore + (*c.RadarMark ? 1 : 0));
        if (*c.RadarMark) {
            EXPECT_EQ(Radar->Children.back()->Name, c.RadarMark);
        }
        // All but one of the kinds name their marker "e1", so each is released and the frame ended
        // before the next is looked up by name.
        m->Release();
        EndFrame();
    }
    EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
    // A number that names no object, and an object deleted since.
    EXPECT_EQ(FailingCall("engine_Serv('HELPER', 'ADD', 'ENEMY', '12345678')").rfind(
                  "engine_Serv fault - critical error; Service: HELPER, Command: ADD", 0),
              0u);
    // The handle that worked in every round above is refused as soon as its object is deleted,
    // without waiting for the end of the frame.
    ship->Delete();
    EXPECT_EQ(FailingCall("engine_Serv('HELPER', 'ADD', 'ENEMY', '" + handle + "')")
                  .rfind("engine_Serv fault - critical error", 0),
              0u);
    EXPECT_EQ(FailingCall("engine_Serv('HELPER', 'ADD', 'CARGO', '1')"),
              "engine_Serv fault - incorrect helper type (CARGO); Service: HELPER, Command: ADD, ParamCount= 4; "
              "Params: \"CARGO\";\"1\";");
}

TEST_F(Selection, MiddleClickSelectsEvenAQuotedName)
{
    TGameObject* ship = nullptr;
    // The name holds a double quote and a closing long bracket, so it would break out of either
    // kind of Lua string if it were pasted in unquoted.
    FakeShip("say \"hi\"]]", 100, &ship);
    M.RunCommand("function setVar(path, value) lastSet = path .. '=' .. value end");
    Serv("'HELPER', 'ADD', 'ENEMY', '" + Handle(ship) + "'");
    TAHSelector* m = Marker("say \"hi\"]]");
    ASSERT_NE(m, nullptr);
    TMegaButton* frame = m->Part(TAHSelector::HELPERFRAME);
    const std::string handler = frame->Handlers[TScriptNode::ONMMOUSEDOWN];
    EXPECT_EQ(handler, " setVar(\"player.selected\"," + LuaQuote("say \"hi\"]]") + ") ");
    // Comparing the text is not enough: running it proves that the quoted name parses and comes
    // back unchanged.
    M.RunCommand(handler);
    EXPECT_EQ(LuaEvalStr("lastSet"), "player.selected=say \"hi\"]]");
    EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
}

}  // namespace
