// The tactical map: the transform of SetMinimap, object markers that follow
// their object unless static, static markers, the MAP services with their
// refused sizes, and the links the location loaders reach the map through.
#include <gtest/gtest.h>

#include "RadarKit.h"
#include "game/ge_scene.h"

namespace {

using radartest::RadarKit;

// Checks how a world position becomes a marker position on the tactical map. SetMinimap stores
// origin, angle and scale; a static marker is placed through them when it is made, any other on
// the desk's tick, so the tests tick before reading those. The engine_Serv calls and the minimap
// object of a location lead to the same transform. The picture is a separate matter: it appears in
// the TacticMap control only once the map has been bound to it.
class MapTest : public RadarKit {
protected:
    void SetUp() override
    {
        RadarKit::SetUp();
        MapPattern = Add<TMapNode>(Desk, "MapLabel");
        StaticPattern = Add<TMapNode>(Desk, "MapLabel_static");
        // Markers made from this pattern take over its STATIC setting, which is how a caller
        // chooses a marker that stays put.
        StaticPattern->SetProperty("STATIC", "1");
        // The HUD screen's own picture control.
        bool notFound = false;
        // The control comes from the loaded HUD screen. If it is missing, the fatal check below
        // makes gtest skip the test body, so the tests can use Tactic without checking it.
        Tactic = dynamic_cast<TImageNode*>(Desk->GetChild(notFound, "TacticMap", false));
        ASSERT_NE(Tactic, nullptr);
        for (const char* name : {"icon_ship.bmp", "???.bmp", "map_alpha.bmp"}) {
            const auto bytes = texkit::Bmp(2, 2, 0xFFFFFFFF);
            std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         static_cast<std::streamsize>(bytes.size()));
        }
    }
    // Gives null both for a missing name and for a child that is not a TMapNode. Markers added
    // without an object are TMegaButtons, so the tests fetch those through IndexOfChild.
    TMapNode* Child(const std::string& name)
    {
        const int i = Map->IndexOfChild(name);
        return i < 0 ? nullptr : dynamic_cast<TMapNode*>(Map->Children[static_cast<size_t>(i)]);
    }

    TMapNode* MapPattern = nullptr;
    TMapNode* StaticPattern = nullptr;
    TImageNode* Tactic = nullptr;
};

TEST_F(MapTest, TransformOfTheMinimap)
{
    // In the third row the origin is added before scaling: (30 + 10) / 10 = 4 across and -(40 +
    // 20) / 10 = -6 down. In the fourth, -5.5 and -2.5 become -5 and -2, so fractions are cut
    // toward zero. The heights 5000 and 99 have no effect.
    const struct {
        int32_t Ox, Oy;
        float Degrees, Scale;
        TD3DXVector3 At;
        int32_t Left, Top;
    } cases[] = {
        // A quarter turn at 1/100: world (100, 0) is one map unit up.
        {0, 0, 90, 1.0f / 100, {100, 0, 5000}, 0, 1},
        {0, 0, 90, 1.0f / 100, {0, 100, 0}, 1, 0},
        {10, 20, 0, 1.0f / 10, {30, 40, 99}, 4, -6},
        {0, 0, 180, 1.0f / 10, {55, -25, 0}, -5, -2},
        // The defaults: origin (90, 0), no turn, 1/700.
        {90, 0, 0, 0.0014285714f, {610, 0, 0}, 1, 0},
    };
    for (const auto& c : cases) {
        Map->SetMinimap("", c.Ox, c.Oy, c.Degrees, c.Scale);
        TMapNode* node = Map->AddObjectMarker("m", "MapLabel", Object("o", c.At));
        // MapLabel is not static, so the marker has no position to check until this tick.
        Desk->Tick(10);
        EXPECT_EQ(node->Left, c.Left) << c.Degrees << " " << c.At.x << "," << c.At.y;
        EXPECT_EQ(node->Top, c.Top) << c.Degrees << " " << c.At.x << "," << c.At.y;
        // The next row makes a marker m and an object o again, so both must go first, the marker
        // ahead of the object it follows.
        Map->DeleteChild("m");
        GetRootList("obj")->Get("o")->Delete();
        Tick();
        EndFrame();
    }
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(MapTest, ObjectMarkersFollowUnlessStatic)
{
    Map->SetMinimap("", 0, 0, 0, 1.0f / 10);
    TGameObject* ship = Object("ship", {100, 200, 0});
    TMapNode* moving = Map->AddObjectMarker("moving", "MapLabel", ship);
    TMapNode* fixed = Map->AddObjectMarker("fixed", "MapLabel_static", ship);
    // The static one is placed at once, the other on its tick.
    EXPECT_TRUE(fixed->Static);
    // At a scale of 1/10 and no turn, (100, 200) gives 10 and -20; the world's y axis runs against
    // the screen's.
    EXPECT_EQ(fixed->Left, 10);
    EXPECT_EQ(fixed->Top, -20);
    MoveTo(ship, {300, -400, 0});
    Desk->Tick(10);
    // The ship's new place (300, -400) gives 30 and 40 after one tick, while the static marker,
    // made from the same ship, keeps its old numbers.
    EXPECT_EQ(moving->Left, 30);
    EXPECT_EQ(moving->Top, 40);
    EXPECT_EQ(fixed->Left, 10);
    EXPECT_EQ(fixed->Top, -20);
    // New markers go to the front of the map's children.
    EXPECT_EQ(Map->Children.front(), fixed);
    std::string value;
    fixed->GetProperty("STATIC", value);
    EXPECT_EQ(value, "1");
    moving->GetProperty("STATIC", value);
    EXPECT_EQ(value, "0");
}

TEST_F(MapTest, TheIconComesFromTheObject)
{
    TGameObject* withIcon = Object("a", {0, 0, 0});
    // The icon is read from a string child called list_icon and is given without a file extension.
    NewGameNode<TGameObjectStringParam>("list_icon", withIcon)->SetValue("icon_ship");
    EXPECT_EQ(Map->AddObjectMarker("ma", "MapLabel", withIcon)->ImageFile, "icon_ship");
    EXPECT_EQ(Map->AddObjectMarker("mb", "MapLabel", Object("b", {0, 0, 0}))->ImageFile, "???");
}

TEST_F(MapTest, NoObjectIsAFault)
{
    EXPECT_THROW(Map->AddObjectMarker("m", "MapLabel", nullptr), EShutdownRequested);
    ASSERT_FALSE(yorv_test::Reports().empty());
    EXPECT_EQ(yorv_test::Reports().front().Message, "TMap.AddMarker fault: _object=nil");
}

TEST_F(MapTest, MapServices)
{
    Object("ship", {100, 0, 0});
    // The transform can be set before a picture control is bound, but the picture then has nowhere
    // to go. The lower-case spelling is accepted too, as no report has been made by the end of the
    // test.
    M.RunCommand("engine_Serv('map', 'set', 'map_alpha', '0', '0', '90', '100')");
    EXPECT_EQ(Tactic->ImageFile, "") << "no TacticMap bound yet";
    Map->BindTacticMap();
    M.RunCommand("engine_Serv('MAP', 'SET', 'map_alpha', '0', '0', '90', '100')");
    EXPECT_EQ(Tactic->ImageFile, "map_alpha");
    // The service takes the scale as a divisor: 100 becomes 1/100.
    EXPECT_FLOAT_EQ(Map->Scale, 0.01f);
    M.RunCommand("engine_Serv('MAP', 'ADD', 'shipMark', 'MapLabel', 'ship')");
    // An empty object name makes a marker at the given screen position, untouched by the
    // transform.
    M.RunCommand("engine_Serv('MAP', 'ADD', 'base', 'MapLabel', '', '12', '34')");
    // Coordinates that are no number, or are empty, count as 0 here without a report, unlike the
    // numbers of SET, which are refused.
    M.RunCommand("engine_Serv('MAP', 'ADD', 'odd', 'MapLabel', '', 'x', '')");
    Desk->Tick(10);
    TMapNode* mark = Child("shipMark");
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->Left, 0);
    EXPECT_EQ(mark->Top, 1);
    const int b = Map->IndexOfChild("base");
    ASSERT_GE(b, 0);
    auto* base = dynamic_cast<TRectNode*>(Map->Children[size_t(b)]);
    EXPECT_STREQ(base->ClassName(), "TMegaButton");
    EXPECT_EQ(base->Left, 12);
    EXPECT_EQ(base->Top, 34);
    auto* odd = dynamic_cast<TRectNode*>(Map->Children[size_t(Map->IndexOfChild("odd"))]);
    EXPECT_EQ(odd->Left, 0);
    EXPECT_EQ(odd->Top, 0);
    // Static markers are appended, object markers go first.
    EXPECT_EQ(Map->Children.front(), mark);
    EXPECT_EQ(Map->Children.back(), odd);
    M.RunCommand("engine_Serv('MAP', 'DEL', 'shipMark')");
    // The marker is gone as soon as DEL returns, with no frame end in between.
    EXPECT_EQ(Child("shipMark"), nullptr);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(MapTest, RefusedMapCalls)
{
    const struct {
        const char* Call;
        const char* Report;
    } cases[] = {
        {"engine_Serv('MAP', 'SET', 'm', '0', '0', '90', '0')",
         "engine_Serv fault - critical error; Service: MAP, Command: SET, ParamCount= 7; Params: "
         "\"m\";\"0\";\"0\";\"90\";\"0\";"},
        {"engine_Serv('MAP', 'SET', 'm', '0', '0', 'ninety', '10')",
         "engine_Serv fault - critical error; Service: MAP, Command: SET, ParamCount= 7; Params: "
         "\"m\";\"0\";\"0\";\"ninety\";\"10\";"},
        {"engine_Serv('MAP', 'MOVE')", "engine_Serv fault - incorrect command (MOVE); Service: MAP, Command: MOVE, "
                                       "ParamCount= 2"},
    };
    // The first call is refused because its scale of 0 would be divided by, the second for an
    // angle that is no number. ParamCount includes the service and the command, so five values
    // give 7.
    for (const auto& c : cases) EXPECT_EQ(FailingCall(c.Call), c.Report) << c.Call;
    // The transform stays as it was.
    EXPECT_FLOAT_EQ(Map->Scale, 0.0014285714f);
    EXPECT_EQ(Map->OriginX, 90);
}

TEST_F(MapTest, AnObjectNameNotInTheListFailsInTheLookup)
{
    // The name lookup itself fails here, so the report is its own and not a marker fault. Only two
    // parts of the text are compared, which leaves the rest free to change.
    const std::string report = FailingCall("engine_Serv('MAP', 'ADD', 'm', 'MapLabel', 'nobody')");
    EXPECT_NE(report.find("TBaseGameObject.Get error"), std::string::npos) << report;
    EXPECT_NE(report.find("nobody"), std::string::npos) << report;
}

TEST_F(MapTest, TheLocationLoadersReachTheMap)
{
    // Has to come before ShowOnMap, as it sets the links through which the location's code finds
    // the map.
    IE_LinkHud();
    auto* minimap = NewGameNode<TGameMinimap>("minimap", Obj);
    minimap->Find("image")->stringUpdate("map_alpha");
    // The map starts with an origin of 90, so reading 0 afterwards proves that this value really
    // arrived.
    minimap->Find("dx")->stringUpdate("0");
    minimap->Find("angle")->stringUpdate("90");
    minimap->Find("scale")->stringUpdate("100");
    minimap->ShowOnMap();
    EXPECT_EQ(Tactic->ImageFile, "map_alpha");
    EXPECT_EQ(Map->TacticMap(), Tactic);
    EXPECT_FLOAT_EQ(Map->Scale, 0.01f);
    EXPECT_EQ(Map->OriginX, 0);
    TMapNode* node = Map->AddObjectMarker("m", "MapLabel", Object("o", {100, 0, 7}));
    Desk->Tick(10);
    EXPECT_EQ(node->Left, 0);
    EXPECT_EQ(node->Top, 1);
}

TEST_F(MapTest, WithoutTheTacticMapOnlyTheTransformMoves)
{
    // The control is deleted before binding, so BindTacticMap finds nothing. SetMinimap must then
    // drop the picture name quietly and still store the transform.
    Desk->DeleteChild("TacticMap");
    EndFrame();
    Map->BindTacticMap();
    Map->SetMinimap("map_alpha", 5, 6, 0, 0.5f);
    EXPECT_EQ(Map->TacticMap(), nullptr);
    EXPECT_EQ(Map->OriginX, 5);
    EXPECT_EQ(Map->OriginY, 6);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

}  // namespace
