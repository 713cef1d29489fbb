// Camera tracks: numbering and insertion of points, stepping at the ends,
// flights in num order through the spline move, looping, the commands and
// their fatal texts, saving under any file name, the label link.
#include "ObjectsKit.h"

#include "game/ge_camtrack.h"
#include "physics/CA_Camera.h"
#include "physics/CA_GameCamera.h"
#include "physics/CA_SplineMoveComponent.h"

using yorv_test::Reported;
using yorv_test::Reports;

namespace {

// Drives the camera player through script commands, the way the game does, and reads the results
// from its object tree and the camera. PointAt moves the camera and lets newPoint record where it
// stands. Exec sends the other commands, and the helpers look up tracks and points by name.
// Flights advance when a test calls Update on the camera, with time in milliseconds. SetUp
// replaces the script functions for input mode and saving with stubs that keep their arguments in
// Lua globals.
class CameraTrack : public objtest::ObjectsKit {
protected:
    void SetUp() override
    {
        GE_RegisterScriptFunctions();
        ObjectsKit::SetUp();
        Game_.CreateCamera("generic", 0);
        GameCamera = &Game_;
        Player = dynamic_cast<TCameraPlayer*>(GetRootList("cameraPlayer"));
        ASSERT_NE(Player, nullptr) << "cameraPlayer is a TCameraPlayer";
        M.RunCommand("mode = '' iDesktop = { SetMode = function(m) mode = m end } "
                     "saved = {} function saveData(p, f) saved[#saved + 1] = {p, f} end");
    }
    void TearDown() override
    {
        // The label test installs a lambda that refers to a local of that test. It is dropped
        // first, so no later step of the tear-down can call it.
        GameHudLinks().SetLabelText = nullptr;
        GameCamera = nullptr;
        Game_.Camera()->Free();
        ObjectsKit::TearDown();
    }
    void Exec(const std::string& command, const std::string& name = "")
    {
        // Both arguments are quoted as Lua strings, so a name with quotes or brackets arrives
        // unchanged. An empty name is sent for commands that need none.
        M.RunCommand("engine_Execute('cameraPlayer', " + LuaQuote(command) + ", " + LuaQuote(name) + ")");
    }
    // A point of track recorded at eye p.
    void PointAt(const std::string& track, const TD3DXVector3& p)
    {
        // newPoint takes the position from the camera, so the camera has to be moved first.
        Game_.SetPosition(p);
        Exec("newPoint", track);
    }
    // Gives null when the track is not there, since dynamic_cast passes null through.
    // ClearDeletesTheTracks relies on this.
    TCameraTrack* Track(const std::string& name) { return dynamic_cast<TCameraTrack*>(Player->Tracks()->Find(name)); }
    // The nums of track's points in list order.
    std::vector<int32_t> Nums(const std::string& track)
    {
        std::vector<int32_t> out;
        // Children come in list order, which differs from num order once a point has been
        // inserted. Children that are not points are skipped.
        for (TBaseGameObject* c : *Track(track)->Points()->Children())
            if (auto* p = dynamic_cast<TCameraTaskPoint*>(c)) out.push_back(p->Num());
        return out;
    }
    std::string CurPoint(const std::string& track)
    {
        return Track(track)->Find("curPoint")->stringValue();
    }
    int32_t CurNum(const std::string& track)
    {
        // curPoint holds the point's name, not its num, so the point is looked up by that name.
        return dynamic_cast<TCameraTaskPoint*>(Track(track)->Points()->Find(CurPoint(track)))->Num();
    }
    CameraClass& Cam() { return *Game_.Camera(); }
    TD3DXVector3 Eye()
    {
        TD3DXVector3 e;
        Game_.GetPosition(e);
        return e;
    }

    TCameraPlayer* Player = nullptr;
    TGameCamera Game_;
};

TEST_F(CameraTrack, TracksAndPointsAreNumberedInTens)
{
    Exec("newTrack", "a");
    Exec("newTrack", "b");
    Exec("newTrack", "c");
    EXPECT_EQ(Track("a")->Num(), 0);
    EXPECT_EQ(Track("b")->Num(), 10);
    EXPECT_EQ(Track("c")->Num(), 20);
    EXPECT_EQ(Track("b")->Find("name")->stringValue(), "b");
    for (float x : {0.0f, 1.0f, 2.0f}) PointAt("a", {x, 0, 0});
    EXPECT_EQ(Nums("a"), (std::vector<int32_t>{0, 10, 20}));
    EXPECT_EQ(CurNum("a"), 20);
    // The point 10 current: the new point becomes 20, the old 20 moves on.
    Exec("prevPoint", "a");
    EXPECT_EQ(CurNum("a"), 10);
    EXPECT_FLOAT_EQ(Eye().x, 1.0f) << "prevPoint shows the point";
    PointAt("a", {5, 0, 0});
    // The inserted point is appended to the list with num 20, and the old 20 becomes 30. The last
    // two nums are therefore out of order, and the num, not the place in the list, decides the
    // sequence.
    EXPECT_EQ(Nums("a"), (std::vector<int32_t>{0, 10, 30, 20}));
    EXPECT_EQ(CurNum("a"), 20);
    auto* point = dynamic_cast<TCameraTaskPoint*>(Track("a")->Points()->Find(CurPoint("a")));
    // rfind with start position 0 can match at the beginning alone, which makes it a prefix test.
    EXPECT_EQ(point->Name().rfind("point_", 0), 0u);
    EXPECT_EQ(point->Name(), "point_" + std::to_string(point->Handle()));
    EXPECT_EQ(point->Find("name")->stringValue(), point->Name());
    EXPECT_TRUE(Reports().empty()) << Reports().size();
}

TEST_F(CameraTrack, StepsStopAtTheEnds)
{
    Exec("newTrack", "a");
    for (float x : {0.0f, 1.0f, 2.0f}) PointAt("a", {x, 0, 0});
    Exec("nextPoint", "a");
    EXPECT_EQ(CurNum("a"), 20) << "nextPoint at the last keeps it";
    Exec("prevPoint", "a");
    Exec("prevPoint", "a");
    EXPECT_EQ(CurNum("a"), 0);
    // The camera is moved away so that showing the first point again would be noticed: x would go
    // back from 9 to 0.
    Game_.SetPosition({9, 9, 9});
    Exec("prevPoint", "a");
    EXPECT_EQ(CurNum("a"), 0) << "prevPoint at the first keeps it";
    EXPECT_FLOAT_EQ(Eye().x, 9.0f) << "and shows nothing";
    Exec("nextPoint", "a");
    EXPECT_EQ(CurNum("a"), 10);
    EXPECT_FLOAT_EQ(Eye().x, 1.0f);
}

TEST_F(CameraTrack, AFlightRunsInNumOrderAndEndsInFreeLook)
{
    // The track names are chosen so that alphabetical order and num order disagree. A flight
    // sorted by name would start at 200.
    Exec("newTrack", "z");  // num 0
    Exec("newTrack", "a");  // num 10
    PointAt("z", {0, 0, 0});
    PointAt("z", {100, 0, 0});
    PointAt("a", {200, 0, 0});
    PointAt("a", {300, 0, 0});
    M.RunCommand("order = ''");
    // Each point's event appends the next point before its own text runs,
    // so the scripts' texts run from the flight's end back to its start.
    for (const char* t : {"z", "a"}) {
        for (TBaseGameObject* c : *Track(t)->Points()->Children()) {
            auto* p = dynamic_cast<TCameraTaskPoint*>(c);
            if (!p) continue;
            // The x position identifies the point, and its callback text appends that number to
            // the Lua string.
            const float x = dynamic_cast<TGameObjectVectorParam*>(p->Find("position"))->GetValue().x;
            p->Find("callback")->stringUpdate("order = order .. '" + std::to_string(static_cast<int>(x)) + " '");
        }
    }
    Exec("play");
    EXPECT_EQ(LuaEvalStr("order"), "300 200 100 0 ");
    ASSERT_EQ(Player->WayPoints().size(), 4u);
    // Index 2 is the first point of the second track, so the two tracks are joined into one path
    // in num order.
    EXPECT_FLOAT_EQ(Player->WayPoints()[2].Position.x, 200.0f);
    EXPECT_TRUE(Player->Playing());
    EXPECT_TRUE(Cam().TestFlags(CAM_SPLINE));
    EXPECT_FALSE(Cam().TestFlags(CAM_FREELOOK));
    // Speed 100 per second: 300 units in 3 s.
    Cam().Update(1500);
    EXPECT_NEAR(Eye().x, 150.0f, 0.5f);
    // 1.5 s have passed and three more seconds go beyond the 3 s flight, so its end is reached
    // inside this loop.
    for (int i = 0; i < 3; ++i) Cam().Update(1000);
    EXPECT_FALSE(Player->Playing());
    EXPECT_FALSE(Cam().TestFlags(CAM_SPLINE));
    EXPECT_TRUE(Cam().TestFlags(CAM_FREELOOK));
    EXPECT_TRUE(Player->WayPoints().empty());
    EXPECT_TRUE(Reports().empty());
}

TEST_F(CameraTrack, LoopOnePlaysAgain)
{
    Exec("newTrack", "a");
    PointAt("a", {0, 0, 0});
    PointAt("a", {100, 0, 0});
    Player->Find("loop")->stringUpdate("1");
    M.RunCommand("ends = 0");
    Player->Find("callback")->stringUpdate("ends = ends + 1");
    Exec("play");
    // 100 units at 100 per second take 1 s. Five steps of 500 ms make 2.5 s: two flights have
    // ended and a third is half way.
    for (int i = 0; i < 5; ++i) Cam().Update(500);
    EXPECT_EQ(LuaEvalStr("ends"), "2");
    EXPECT_TRUE(Player->Playing());
    EXPECT_TRUE(Cam().TestFlags(CAM_SPLINE));
    Player->Find("loop")->stringUpdate("0");
    // Two more seconds finish the third flight. With loop back at 0 no fourth one starts.
    for (int i = 0; i < 4; ++i) Cam().Update(500);
    EXPECT_FALSE(Player->Playing());
    EXPECT_TRUE(Cam().TestFlags(CAM_FREELOOK));
}

TEST_F(CameraTrack, PauseFreeFlyAndSave)
{
    Exec("newTrack", "a");
    Exec("pause");
    EXPECT_EQ(Track("a")->Num(), 0);
    Exec("freeFly");
    EXPECT_TRUE(Cam().TestFlags(CAM_FREELOOK));
    EXPECT_EQ(LuaEvalStr("mode"), "imSpace");
    // The name holds a quote, a bracket and Lua code. If it were pasted into a script unquoted it
    // would end the string early, so it must reach saveData as one plain argument.
    const std::string file = "x');os.exit(3)--.lua";
    Exec("save", file);
    EXPECT_EQ(LuaEvalStr("saved[1][1]"), "cameraPlayer");
    EXPECT_EQ(LuaEvalStr("saved[1][2]"), file);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(CameraTrack, TheLabelShowsTheNumWhenLinked)
{
    Exec("newTrack", "a");
    PointAt("a", {0, 0, 0});  // no link: nothing shown, nothing fails
    std::vector<std::string> shown;
    GameHudLinks().SetLabelText = [&](const std::string& label, const std::string& text) {
        shown.push_back(label + "=" + text);
    };
    PointAt("a", {1, 0, 0});
    Exec("prevPoint", "a");
    // One newPoint and one prevPoint give three texts, so the label is written twice with the same
    // num. The point made before the link was set does not appear.
    EXPECT_EQ(shown, (std::vector<std::string>{"feCurrentPointInd=10", "feCurrentPointInd=10",
                                               "feCurrentPointInd=0"}));
}

TEST_F(CameraTrack, FatalTexts)
{
    // The cases share one player and run in this order. Playing with no tracks has to come before
    // the case that creates an empty one.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { Exec("fly"); }, "TCameraPlayer.Execute error: action- \"fly\" не используется"},
        {[&] { Exec("play"); }, "TCameraPlayer.playTracks error"},
        {[&] {
             Exec("newTrack", "empty");
             Exec("play");
         },
         "TCameraTrack.play error: empty track"},
    };
    for (const auto& [run, text] : cases) {
        Reports().clear();
        EXPECT_THROW(run(), EShutdownRequested) << text;
        EXPECT_TRUE(Reported(text)) << text;
    }
}

TEST_F(CameraTrack, ClearDeletesTheTracks)
{
    Exec("newTrack", "a");
    PointAt("a", {0, 0, 0});
    PointAt("a", {100, 0, 0});
    // Looping is switched on so that Clear has to stop a flight that would otherwise start again,
    // and has to put the setting back to 0.
    Player->Find("loop")->stringUpdate("1");
    Exec("play");
    Player->Clear();
    EXPECT_EQ(Track("a"), nullptr);
    EXPECT_FALSE(Player->Playing());
    EXPECT_EQ(Player->Find("loop")->stringValue(), "0");
    EXPECT_EQ(Player->Find("curTrack")->stringValue(), "");
}

}  // namespace
