// The start of a location, run by its "onLoad" on the next pass of
// "created2": what each kind of location asks of Lua, the camera and the map.
#include "SceneKit.h"

using yorv_test::Reported;

namespace {

// The tests load the location by itself, without the subsystem's load, so that the log of one pass
// shows what the start alone asks for.
class SceneStart : public scenetest::SceneKit {
protected:
    void SetUp() override
    {
        SceneKit::SetUp();
        Sys = Subsystem("sys");
        Set(Sys->Find("minimap"), "image", "map.png");
        // The scale reaches SetMinimap inverted: 500 here becomes the 0.002 expected below, which
        // is 1/500.
        Set(Sys->Find("minimap"), "scale", "500");
        Loc = Location(Sys, "moon");
        // Written by hand because Sys->Load(), which would leave this value on the player, is not
        // called here.
        Set(Player, "subsystem", "sys");
    }
    // Load, then the pass that starts the location; the calls of the start.
    std::string Start()
    {
        Loc->Load();
        // Drops the calls made by the load, so the returned log begins with the pass that starts
        // the location.
        ClearCalls();
        Tick();
        return Calls();
    }

    TGameSubsystem* Sys = nullptr;
    TGameLocation* Loc = nullptr;
};

constexpr const char* kHead = R"x(engine_Execute("cameraPlayer","newTrack","track2")|)x";
constexpr const char* kTail = R"x(loc("moon_npc")|loc("moon_startscript"))x";

// Each log is the same head and tail with a middle that depends on the kind. A station or menu
// background ignores isNormalLocation, so the subsystem's flags are the stronger ones here too.
TEST_F(SceneStart, EachKindOfLocation)
{
    struct Case {
        const char* Name;
        const char* SysFlag;
        const char* LocFlag;
        const char* Subtitles;
        const char* Middle;
        int Control;
    } cases[] = {
        {"station", "isInstation", "isNormalLocation", "", "", 0},
        {"menu background", "isBackgroundRoot", "isNormalLocation", "", "", 0},
        {"credits background", "isBackgroundCredits", "", "", "", 0},
        {"cut-scene with subtitles", "", "isCutScene", "sub/intro.txt",
         R"x(toBlack("toWideScreen()",{NoMute=1})|iSubtitles:Start("data/sub/intro.txt")|)x", 7},
        {"cut-scene without subtitles", "", "isCutScene", "", R"x(toBlack("toWideScreen()",{NoMute=1})|)x", 7},
        {"normal", "", "isNormalLocation", "",
         R"x(camera.fluctuation()|BindTacticMap()|SetMinimap("map.png",0,0,0,0.002)|)x", 1},
        {"none of them", "", "", "", "", 7},
    };
    // The wrapper records the call and still passes it on to the real function. It is installed
    // once, before the loop; wrapping again for each case would record one call several times.
    M.RunCommand("local real = engine_Execute engine_Execute = function(...) rec('engine_Execute', ...) "
                 "return real(...) end");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const char* f : {"isInstation", "isBackgroundRoot", "isBackgroundCredits"}) Set(Sys, f, "0");
        for (const char* f : {"isCutScene", "isNormalLocation"}) Set(Loc, f, "0");
        if (*c.SysFlag) Set(Sys, c.SysFlag, "1");
        if (*c.LocFlag) Set(Loc, c.LocFlag, "1");
        Set(Loc, "subtitles", c.Subtitles);
        // 7 is a marker no branch writes: a case that expects 7 shows the start left the control
        // alone, while 0 and 1 show it was set.
        Set(Player, "selfShipControl", "7");
        EXPECT_EQ(Start(), std::string(kHead) + c.Middle + kTail);
        EXPECT_EQ(Int(Player, "selfShipControl"), c.Control);
        Set(Loc, "loaded", "0");
    }
}

TEST_F(SceneStart, TheShipGoesToMissionStartOnlyWhereThereIsOne)
{
    struct Case {
        const char* Name;
        bool Helper;
    } cases[] = {{"with mission:start", true}, {"without", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string mesh = std::string(c.Helper ? "with" : "without") + ".cm";
        LocationUnit(mesh, c.Helper);
        Set(Loc, "mesh", mesh);
        Set(Loc, "loaded", "0");
        const std::string calls = Start();
        // The handle is read in the case with a helper and skipped in the other, where the text
        // ends without one.
        const std::string teleport = R"x(engine_PhCommand("pship","teleport","",")x" +
                                     (c.Helper ? std::to_string(StartHelper->Handle()) : std::string()) + "\")";
        EXPECT_EQ(calls.find(teleport) != std::string::npos, c.Helper) << calls;
        // Without a helper the check above would also pass if a teleport with some other handle
        // were sent, so here no engine_PhCommand of any sort may appear.
        EXPECT_EQ(calls.find("engine_PhCommand") != std::string::npos, c.Helper) << calls;
    }
}

TEST_F(SceneStart, ADeadHexIsRefusedNamingTheLocation)
{
    Loc->Load();
    // Changed between the load and the pass, since the start is what looks the unit up. A refusal
    // skips the teleport but not the scripts that follow it.
    Set(Loc, "hex", "987654");
    ClearCalls();
    Tick();
    EXPECT_TRUE(Reported("TGameLocation.Start error: ->moon->locations->sys->scene->_G: hex \"987654\" names no "
                         "live render unit"));
    EXPECT_EQ(Calls().find("engine_PhCommand"), std::string::npos);
    EXPECT_NE(Calls().find(kTail), std::string::npos);
}

TEST_F(SceneStart, TheSceneTriggerIsMadeAgain)
{
    // An object named Scene is already there when the start runs; it has to leave the list, and
    // the trigger has to be asked for again ahead of the location's scripts.
    NewGameNode<TGameObject>("Scene", Obj);
    const std::string calls = Start();
    EXPECT_NE(calls.find(R"x(addTrigger({id="Scene",max_name="model:player"})|loc("moon_npc"))x"), std::string::npos);
    EXPECT_EQ(Obj->Find("Scene"), nullptr);
}

TEST_F(SceneStart, TheSubsystemsOnLoadFiresAfterTheStart)
{
    Sys->Find("onLoad")->stringUpdate("rec('subsystem onLoad')");
    std::string calls = Start();
    // One more pass, with its log joined on, so that an onLoad coming after the start's own pass
    // is found and a repeat would be noticed.
    Tick();
    calls += "|" + Calls();
    const size_t at = calls.find("subsystem onLoad()");
    ASSERT_NE(at, std::string::npos) << calls;
    EXPECT_GT(at, calls.find("moon_startscript"));
    EXPECT_EQ(at, calls.rfind("subsystem onLoad()")) << calls;  // once per activation
}

}  // namespace
