// The radar: nodes placed by their object's direction from the player's
// camera (the side the mirrored projection draws it on, up is up), the
// front and back looks, the range,
// the selected picture, and RADAR ADD with its refused handles.
#include <gtest/gtest.h>

#include "RadarKit.h"

namespace {

using radartest::RadarKit;

// Checks where a radar node lands, how it looks, when it shows and how a marker is made, by
// reading the node's fields after a tick. Tests set properties on the pattern, call Marker to add
// a node bound to an object, run TickDesk so that the node works out its place, and compare.
// Pattern values reach a node when it is added, so they are set before Marker; a range set on the
// node itself counts from the next tick. The last tests go through engine_Serv instead, where the
// object arrives as a handle in text form.
class RadarTest : public RadarKit {
protected:
    TRadarNode* Marker(TGameObject* obj, bool shipWaypoint = false)
    {
        // The first argument names the pattern the new node takes its pictures, sizes and colours
        // from. The cast yields null if the layer made some other class, which the first test
        // asserts against before it reads the node.
        return dynamic_cast<TRadarNode*>(Radar->AddMarker("RadarLabel_enemy", obj, "TRadarNode", shipWaypoint));
    }
    void TickDesk() { Desk->Tick(10); }
};

TEST_F(RadarTest, PlacesByDirectionWithFrontAndBackLooks)
{
    // Set before the first Marker call, because a node takes the pattern's colours when it is
    // added. The two colours differ, so a node that mixed up its front and back looks would fail.
    Pattern->SetProperty("IMAGECOLOR", "FF00FF00");
    Pattern->SetProperty("BACKCOLOR", "800000FF");
    // The expected points follow from a centre of 100, 50 and half extents of 100 across and 50
    // down. For "left", 100 - 100 * 0.7071 = 29.3 gives 29; for "right", 170.7 gives 170; for
    // "above", 50 - 50 * 0.7071 = 14.6 gives 14. Fractions are cut off, not rounded. "straight
    // left" is a full 100 off the centre and still has the front look.
    const struct {
        const char* What;
        TD3DXVector3 At;
        int32_t Left, Top;  // the node has no size: its corner is the point
        int32_t Size;
        uint32_t Color;
    } cases[] = {
        {"ahead", {1000, 0, 0}, 100, 50, 15, 0xFF00FF00},
        {"behind", {-1000, 0, 0}, 100, 50, 7, 0x800000FF},
        // 45 degrees off the view's axis: x / d is sin 45. The view's +x
        // (world +y here) is drawn on the screen's left.
        {"left", {1000, 1000, 0}, 29, 50, 15, 0xFF00FF00},
        {"right", {1000, -1000, 0}, 170, 50, 15, 0xFF00FF00},
        {"above", {1000, 0, 1000}, 100, 14, 15, 0xFF00FF00},
        {"below and behind", {-1000, 0, -1000}, 100, 85, 7, 0x800000FF},
        {"straight left", {0, 1000, 0}, 0, 50, 15, 0xFF00FF00},
    };
    int n = 0;
    for (const auto& c : cases) {
        TRadarNode* node = Marker(Object("o" + std::to_string(n++), c.At));
        ASSERT_NE(node, nullptr);
        TickDesk();
        EXPECT_TRUE(node->Visible) << c.What;
        EXPECT_EQ(node->Left, c.Left) << c.What;
        EXPECT_EQ(node->Top, c.Top) << c.What;
        EXPECT_EQ(node->ImageWidth, c.Size) << c.What;
        EXPECT_EQ(node->ImageHeight, c.Size) << c.What;
        // The picture is centred on the node's point by an offset of half its size in whole
        // numbers: 15 gives -7 and the smaller back look, 7, gives -3.
        EXPECT_EQ(node->ImageLeft, -(c.Size / 2)) << c.What;
        EXPECT_EQ(node->ImageTop, -(c.Size / 2)) << c.What;
        EXPECT_EQ(node->ImageColor, c.Color) << c.What;
    }
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(RadarTest, TurnsWithTheView)
{
    // Both objects stay where they are for the whole test, so each change of Left below comes from
    // the camera alone.
    TRadarNode* ahead = Marker(Object("ahead", {1000, 0, 0}));
    TRadarNode* left = Marker(Object("left", {1000, 1000, 0}));
    TickDesk();
    EXPECT_EQ(ahead->Left, 100);
    EXPECT_EQ(left->Left, 29);
    // The view turned 45 degrees to the left: the left one comes to the
    // centre and the one ahead goes right.
    Camera = std::make_unique<roottest::TLookCamera>(TD3DXVector3{0, 0, 0}, TD3DXVector3{1, 1, 0});
    // Assigning Camera lets go of the previous one, so the viewport is handed the new pointer
    // before anything ticks again.
    Scope->Root->GetViewports()->SetCamera(0, Camera.get());
    TickDesk();
    EXPECT_EQ(left->Left, 100);
    EXPECT_EQ(ahead->Left, 170);
    // Turned round: the one ahead is behind now.
    Camera = std::make_unique<roottest::TLookCamera>(TD3DXVector3{0, 0, 0}, TD3DXVector3{-1, 0, 0});
    Scope->Root->GetViewports()->SetCamera(0, Camera.get());
    TickDesk();
    EXPECT_EQ(ahead->Left, 100);
    EXPECT_EQ(ahead->ImageWidth, 7);
}

TEST_F(RadarTest, TheBackLookHasItsDefaults)
{
    // The pattern is left untouched here, so the colours and sizes read below are the class's own
    // defaults for both looks.
    TRadarNode* node = Marker(Object("o", {-500, 0, 0}));
    TickDesk();
    EXPECT_EQ(node->ImageColor, 0x50FFFFFFu);
    EXPECT_EQ(node->ImageWidth, 7);
    // The same node is kept while its object crosses from behind to ahead: the look is chosen
    // again on a tick, not fixed when the marker is added.
    MoveTo(static_cast<TGameObject*>(node->BoundObject()), {500, 0, 0});
    TickDesk();
    EXPECT_EQ(node->ImageColor, 0xFFFFFFFFu);
    EXPECT_EQ(node->ImageWidth, 15);
}

TEST_F(RadarTest, ShownBelowItsRange)
{
    // Both bodies have radius 10: hull to hull is the distance less 20.
    const struct {
        float X;
        const char* Range;
        bool Shown;
    } cases[] = {
        {49999 + 20, "", true},
        {50000 + 20, "", false},
        {100 + 20, "100", false},
        {99 + 20, "100", true},
        // Overlapping hulls count as 0.
        {5, "1", true},
    };
    for (const auto& c : cases) {
        TRadarNode* node = Marker(Object("o", {c.X, 0, 0}));
        // An empty text leaves the node's default range in force, which the first two cases pin at
        // 50000.
        if (*c.Range) node->SetProperty("VISIBLERANGE", c.Range);
        TickDesk();
        EXPECT_EQ(node->Visible, c.Shown) << c.X << " range " << c.Range;
        // Every round names its object "o", so the old one is deleted and the frame ended before
        // the next round makes another.
        GetRootList("obj")->Get("o")->Delete();
        Tick();
        EndFrame();
    }
}

TEST_F(RadarTest, SelectedPictureNeverForAShipWaypoint)
{
    TGameObject* enemy = Object("enemy", {1000, 0, 0});
    TRadarNode* node = Marker(enemy);
    TRadarNode* waypoint = Marker(enemy, true);
    EXPECT_EQ(node->Name, "RadarMarker_enemy");
    // Two markers on one object need different names, since markers are looked up by name; the
    // waypoint's gets the "_cp" ending.
    EXPECT_EQ(waypoint->Name, "RadarMarker_enemy_cp");
    const struct {
        bool Selected;
        const char* Node;
        const char* Waypoint;
    } steps[] = {
        {false, "radar_enemy", "radar_enemy"},
        {true, "radar_selected", "radar_enemy"},
        {false, "radar_enemy", "radar_enemy"},
    };
    // The third step matters as much as the second: the picture has to go back once the selection
    // is dropped. The waypoint is bound to the selected object too, yet keeps its plain picture.
    for (const auto& s : steps) {
        Select(s.Selected ? enemy : nullptr);
        TickDesk();
        EXPECT_EQ(node->ImageFile, s.Node) << s.Selected;
        EXPECT_EQ(waypoint->ImageFile, s.Waypoint) << s.Selected;
    }
}

TEST_F(RadarTest, PatternValuesAreCopied)
{
    for (auto [k, v] : {std::pair{"VISIBLERANGE", "1234"}, {"BACKIMAGESIZE", "3"}, {"IMAGESIZE", "9"},
                        {"BACKCOLOR", "10203040"}, {"IMAGECOLOR", "50607080"}})
        Pattern->SetProperty(k, v);
    TRadarNode* node = Marker(Object("o", {1000, 0, 0}));
    EXPECT_EQ(node->VisibleRange, 1234);
    EXPECT_EQ(node->BackImageSize, 3);
    EXPECT_EQ(node->ImageSize, 9);
    // Colour text is read as hexadecimal, while the range and sizes above are decimal: "10203040"
    // becomes 0x10203040 but "1234" becomes 1234.
    EXPECT_EQ(node->BackColor, 0x10203040u);
    EXPECT_EQ(node->FrontColor, 0x50607080u);
    EXPECT_EQ(node->Image, "radar_enemy");
    EXPECT_EQ(node->SelectedImage, "radar_selected");
    // The picture and colour are the image node's at once too.
    EXPECT_EQ(Pattern->ImageFile, "radar_enemy");
    EXPECT_EQ(Pattern->ImageColor, 0x50607080u);
}

TEST_F(RadarTest, BadValueIsAFaultOfTheClass)
{
    EXPECT_THROW(Pattern->SetProperty("IMAGESIZE", "big"), EShutdownRequested);
    // Asserted, not just expected, because front() on an empty list is undefined.
    ASSERT_FALSE(yorv_test::Reports().empty());
    EXPECT_EQ(yorv_test::Reports().front().Message,
              "TRadarNode.SetProperty fault: control - RadarLabel_enemy, property - IMAGESIZE, value - big");
}

TEST_F(RadarTest, NothingWithoutAPlayerShip)
{
    TRadarNode* node = Marker(Object("o", {1000, 1000, 0}));
    // With a ship, an object at 1000, 1000 would put the node at 29, as in the first test. Left
    // still being 0 after the tick shows that no placing took place, and a missing ship is not
    // reported as a fault.
    Player->Find("ship")->stringUpdate("");
    TickDesk();
    EXPECT_EQ(node->Left, 0);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(RadarTest, NoObjectIsAFault)
{
    EXPECT_THROW(Radar->AddMarker("RadarLabel_enemy", nullptr, "TRadarNode"), EShutdownRequested);
    ASSERT_FALSE(yorv_test::Reports().empty());
    EXPECT_EQ(yorv_test::Reports().front().Message, "TRadar.AddMarker fault: _object=nil");
}

TEST_F(RadarTest, RadarAddByHandle)
{
    TGameObject* enemy = Object("enemy", {1000, 0, 0});
    yorv_test::Reports().clear();
    // The handle is passed as a bare Lua number here and as quoted text in the tests below. The
    // service and command words are in lower case, which the dispatcher accepts.
    M.RunCommand("engine_Serv('radar', 'add', 'RadarLabel_enemy', " + Handle(enemy) + ")");
    int32_t status = 0;
    auto* node = dynamic_cast<TRadarNode*>(Radar->ChildByName(status, "RadarMarker_enemy", false));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->BoundObject(), enemy);
    EXPECT_EQ(node->Parent, Radar);
    EXPECT_EQ(node->Image, "radar_enemy");
}

TEST_F(RadarTest, RefusedHandlesAreCriticalErrors)
{
    TGameObject* gone = Object("gone", {1000, 0, 0});
    // The handle's text is taken while the object is alive; the tick and the end of the frame then
    // see the deletion through, so the text names something gone.
    const std::string stale = Handle(gone);
    gone->Delete();
    Tick();
    EndFrame();
    // Three different reasons for refusal: a handle whose object is gone, the handle of a desktop,
    // which is no game object, and text that is no number.
    const std::string calls[] = {
        "engine_Serv('RADAR', 'ADD', 'RadarLabel_enemy', '" + stale + "')",
        "engine_Serv('RADAR', 'ADD', 'RadarLabel_enemy', '" + Handle(Desk) + "')",
        "engine_Serv('RADAR', 'ADD', 'RadarLabel_enemy', 'x')",
    };
    for (const auto& call : calls)
        EXPECT_EQ(FailingCall(call).rfind("engine_Serv fault - critical error; Service: RADAR, Command: ADD", 0), 0u)
            << call;
}

TEST_F(RadarTest, RadarAddOnADeletedObjectBeforeItsEnd)
{
    TGameObject* deleted = Object("deleted", {1000, 0, 0});
    const std::string h = Handle(deleted);
    // No tick or end of frame follows, unlike in the test above: the call is refused from the
    // moment of Delete. ParamCount counts the service and command words, while Params lists only
    // what comes after them.
    deleted->Delete();
    EXPECT_EQ(FailingCall("engine_Serv('RADAR', 'ADD', 'p', '" + h + "')"),
              "engine_Serv fault - critical error; Service: RADAR, Command: ADD, ParamCount= 4; Params: \"p\";\"" + h +
                  "\";");
}

TEST_F(RadarTest, OtherCommandsAreRefused)
{
    EXPECT_EQ(FailingCall("engine_Serv('RADAR', 'DEL')"),
              "engine_Serv fault - incorrect command (DEL); Service: RADAR, Command: DEL, ParamCount= 2");
}

}  // namespace
