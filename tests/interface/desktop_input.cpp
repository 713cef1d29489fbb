// The desktop's input paths into the tree and the HUD: intercepted keys,
// the cursor speed in flight, the mouse-rotate travel, the wheel before the
// zoom; the frame tick's controllers, pause, the loading bar, videos, the
// desktop's properties and the cursor itself.
#include <gtest/gtest.h>

#include "NodeTestKit.h"
#include "core/CoreServices.h"
#include "core/VarManager.h"
#include "game/ge_player.h"
#include "interface/IE_DInput.h"
#include "interface/IE_HotKeyNode.h"
#include "interface/IE_Hud.h"
#include "interface/IE_ShipController.h"

namespace {

using V = std::vector<std::string>;
using yorv_test::Reports;

// Adds a full-screen node, a Lua recorder and fixed scales to the tree fixture, so that input
// given to the desktop can be followed to the node, the camera, the cursor or the ship controller
// it ends in.
class DesktopInputTest : public ui_test::TTreeTest {
protected:
    void SetUp() override
    {
        TTreeTest::SetUp();
        // The scales are globals shared with other tests. They are kept here, set to 1 so that
        // screen and node coordinates agree, and put back in TearDown.
        SavedX = ScreenScaleX;
        SavedY = ScreenScaleY;
        ScreenScaleX = ScreenScaleY = 1.0f;
        // Texts the desktop runs outside node handlers have no slf.
        M.RunCommand("function note(what) calls[#calls + 1] = what end");
        M.RunCommand("iCursor = { SetPos = function(x, y) note('pos ' .. x .. ',' .. y) end }");
        *ShipController = TShipController();
    }
    void TearDown() override
    {
        ScreenScaleX = SavedX;
        ScreenScaleY = SavedY;
        TTreeTest::TearDown();
    }
    // A node over the whole screen that records what reaches it.
    TMegaButton* Screen(const char* name = "screen")
    {
        auto* n = Add<TMegaButton>(Desk, name);
        // Covers all of 1024 by 768, so the node is under the cursor wherever a test puts it.
        Set(n, {{"LEFT", "0"}, {"TOP", "0"}, {"WIDTH", "1024"}, {"HEIGHT", "768"}});
        return n;
    }
    // Calls without the cheat-code hook and the cursor reports.
    V Hits()
    {
        // Calls of the cheat-code hook and cursor positions come with nearly every input. They are
        // dropped by prefix: rfind from position 0 matches only at the start of the text.
        V out;
        for (const auto& c : Calls())
            if (c.rfind("Cheat:", 0) != 0 && c.rfind("pos ", 0) != 0) out.push_back(c);
        return out;
    }

    float SavedX = 1, SavedY = 1;
};

TEST_F(DesktopInputTest, AnInterceptedKeyReachesNoNode)
{
    auto* k = Add<THotKeyNode>(Desk, "k");
    k->SetHotKey("F5");
    k->Handlers[TScriptNode::ONKEYDOWN] = "hit('down')";
    k->Handlers[TScriptNode::ONKEYUP] = "hit('up')";
    M.RunCommand("function onHK(c) hit('hk ' .. c) end");
    Desk->OnInterceptHotKey = "onHK";
    // Switched on through the property, the way a script would do it.
    Desk->SetProperty("INTERCEPTHOTKEY", "1");
    Desk->OnKey(63, true);
    Desk->OnKey(63, false);  // F5 has no name: the mode stays on
    Desk->OnKey(30, true);
    Desk->OnKey(30, false);
    // The hot key F5 was pressed first, yet k recorded nothing, neither its press nor its release.
    // The function's call is recorded under the desktop's name, because slf is the desktop while
    // it runs.
    EXPECT_EQ(Hits(), V{"desktop:hk A"});
    EXPECT_FALSE(Desk->InterceptHotKey);
    ClearCalls();
    // The same key again with the mode off, to show that k was listening all along.
    Desk->OnKey(63, true);
    Desk->OnKey(63, false);
    EXPECT_EQ(Hits(), (V{"k:down", "k:up"}));
}

TEST_F(DesktopInputTest, InFlightTheCursorSpeedsUpAwayFromTheCentre)
{
    const struct {
        int32_t Distance;
        uint8_t Mode;
        float Moved;  // of a motion of 10
    } cases[] = {
        {50, IMGAME, 15},   {99, IMGAME, 15},    {200, IMGAME, 22.5f}, {300, IMGAME, 30},
        {400, IMGAME, 30},  {400, IMSHELL, 15},  {200, 0, 15},
    };
    // A motion of 10 moves the cursor by 15 near the centre, by 22.5 at a distance of 200 and by
    // 30 from 300 on, where the growth stops. Outside flight the factor stays at 1.5 however far
    // out the cursor is.
    for (const auto& c : cases) {
        ICursor().Reset();
        // The centre is 511, 383, so the cursor is placed the wanted distance to the right of it.
        // The motion then goes left, and the difference comes out positive.
        ICursor().X = static_cast<float>(511 + c.Distance);
        ICursor().Y = 383;
        Desk->SetMode(c.Mode);
        const float before = ICursor().X;
        Desk->OnMouseMove(0, 0);  // no motion: the factor alone is found
        Desk->OnMouseMove(-10, 0);
        EXPECT_FLOAT_EQ(before - ICursor().X, c.Moved) << c.Distance << " mode " << int(c.Mode);
    }
}

TEST_F(DesktopInputTest, InFlightMotionFeedsTheShipControllerAndCentresTheCursor)
{
    Desk->SetMode(IMGAME);
    ICursor().X = 100;
    Desk->OnMouseMove(4, -6);
    EXPECT_EQ(ShipController->HorizontalMotion, 4);
    // The vertical motion changes its sign on the way: -6 from the mouse, which is upwards on the
    // screen, arrives as 6.
    EXPECT_EQ(ShipController->VerticalMotion, 6);
    EXPECT_EQ(Desk->StatusEngine->MarkerResets, 1);
    EXPECT_EQ(ICursor().ImageIndex, 1);
    // The cursor was put at 100, but with image 1 the position it gives out is the screen centre.
    EXPECT_EQ(ICursor().GetX(), 511);
}

TEST_F(DesktopInputTest, MouseRotateTurnsTheViewOnceTheTravelPasses20)
{
    auto* s = Screen();
    s->Handlers[TScriptNode::ONMOUSEMOVE] = "hit('move')";
    std::vector<std::pair<int32_t, int32_t>> buttons;
    Desk->Links.CameraSetMouseButtons = [&](int32_t a, int32_t b) { buttons.emplace_back(a, b); };
    Desk->SetMouseRotate(true);
    // Each motion of 10 travels 15: 15, then 30 (still reaching the tree),
    // then the view turns.
    for (int i = 0; i < 4; ++i) Desk->OnMouseMove(10, 0);
    // The limit of 20 is compared with the travel before the new motion is added. It is 0 and then
    // 15 for the first two motions, which still reach the node, and 30 for the last two, which
    // turn the view and add no more travel.
    EXPECT_EQ(Hits(), (V{"screen:move", "screen:move"}));
    EXPECT_EQ(Desk->MouseRotateTravel, 30);
    EXPECT_EQ(buttons, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {0, 1}}));
    // The cursor was not initialised here, so it has no layer, and turning the view must work
    // without one.
    TMegaButton* layer = nullptr;
    EXPECT_EQ(ICursor().Layer(), layer);
    // Switching off starts the travel again and releases the camera.
    Desk->SetMouseRotate(false);
    // The travel starts from zero each time, so a short drag after a long one is again taken as a
    // move over the tree.
    EXPECT_EQ(Desk->MouseRotateTravel, 0);
    EXPECT_EQ(buttons.back(), (std::pair<int32_t, int32_t>{0, 0}));
}

TEST_F(DesktopInputTest, TheCursorIsHiddenWhileTheMouseTurnsTheView)
{
    // The screen has to be loaded first, because Init finds the cursor's layer in it.
    LoadHudScreen();
    ICursor().Init();
    ASSERT_NE(ICursor().Layer(), nullptr);
    Desk->SetMouseRotate(true);
    // Two motions use up the travel; the third is the first to turn the view and so to hide the
    // cursor.
    for (int i = 0; i < 3; ++i) Desk->OnMouseMove(10, 0);
    EXPECT_FALSE(ICursor().Layer()->Visible);
}

TEST_F(DesktopInputTest, TheWheelReachesTheNodeBeforeTheZoom)
{
    auto* s = Screen();
    s->Handlers[TScriptNode::ONMOUSEWHEELUP] = "hit('wheel')";
    std::vector<std::pair<float, size_t>> zooms;  // percent, hits seen by then
    // Stores how many hits had been recorded when the zoom was called. One hit at the first zoom
    // and two at the second prove that the node was served before the camera each time.
    Desk->Links.CameraZoom = [&](float p) { zooms.emplace_back(p, Hits().size()); };
    Desk->OnKey(56, true);  // LALT
    Desk->OnMouseWheel(120);
    // Half a notch: the node still gets its event, but the zoom counts whole notches of 120 and
    // comes out as 0.
    Desk->OnMouseWheel(60);
    Desk->OnKey(56, false);
    // Without LALT there is no zoom, and two notches in one message are still a single event for
    // the node.
    Desk->OnMouseWheel(240);
    ASSERT_EQ(zooms.size(), 2u);
    EXPECT_EQ(zooms[0], (std::pair<float, size_t>{1000.0f, 1}));
    EXPECT_EQ(zooms[1], (std::pair<float, size_t>{0.0f, 2}));
    EXPECT_EQ(Hits(), (V{"screen:wheel", "screen:wheel", "screen:wheel"}));
}

TEST_F(DesktopInputTest, TheControllersTickInFlightUnpausedWithTheWholeFrame)
{
    LoadHudScreen();
    Desk->Upload();
    const struct {
        uint8_t Mode;
        bool Paused;
        bool Ticks;
    } cases[] = {
        {IMGAME, false, true}, {IMHIDEINTERFACE, false, true}, {IMGAME, true, false},
        {IMSHELL, false, false}, {0, false, false},
    };
    // Only the two flight modes let the controllers run, and a pause stops them. The desktop is
    // the same throughout, so the states are set anew in each case.
    for (const auto& c : cases) {
        Desk->SetMode(c.Mode);
        Desk->SetPause(c.Paused);
        Desk->StatusEngine->LastDt = 0;
        // These counters keep growing over the cases, so the difference made by one tick is
        // compared and not the total.
        const int32_t updates = Desk->GunController->Updates;
        const int32_t panelTicks = Desk->CommandPanel()->Ticks;
        ShipController->SampleTime = 0;
        Desk->Tick(250);
        // The controllers get the full 250, although the nodes are ticked with at most 100.
        EXPECT_EQ(Desk->StatusEngine->LastDt, c.Ticks ? 250.0f : 0.0f) << int(c.Mode);
        EXPECT_EQ(Desk->GunController->Updates - updates, c.Ticks ? 1 : 0) << int(c.Mode);
        EXPECT_EQ(Desk->CommandPanel()->Ticks - panelTicks, c.Ticks ? 1 : 0) << int(c.Mode);
    }
}

TEST_F(DesktopInputTest, PauseStopsTheCountdownTimerAndTheMovingMarker)
{
    LoadHudScreen();
    // The marker is inserted before Upload, which is the call after which the status engine knows
    // it.
    M.RunCommand("engine_Desktop('insert', 'RocketLockAnimPointer', 'desktop', '', 'TMovingNode')");
    Desk->Upload();
    ASSERT_NE(Desk->CountdownTimer(), nullptr);
    ASSERT_NE(Desk->StatusEngine->MovingMarker(), nullptr);
    // The pause stops these two nodes by clearing their own Ticked flag, and lifting it sets the
    // flag again.
    Desk->SetProperty("PAUSE", "1");
    EXPECT_TRUE(Desk->Paused);
    EXPECT_FALSE(Desk->CountdownTimer()->Ticked);
    EXPECT_FALSE(Desk->StatusEngine->MovingMarker()->Ticked);
    Desk->SetProperty("PAUSE", "0");
    EXPECT_TRUE(Desk->CountdownTimer()->Ticked);
    EXPECT_TRUE(Desk->StatusEngine->MovingMarker()->Ticked);
}

TEST_F(DesktopInputTest, TheLoadingBarRunsInTheShellAndLoadingModesOnly)
{
    Desk->SetProperty("ONUPDATELOADINGBAR", "note('bar')");
    // Presenting is tied to the desktop being ready, so the flag is set by hand for the count
    // below.
    Desk->Ready = true;
    int presents = 0;
    Desk->Links.Present = [&] { ++presents; };
    // Fills the links through which the game calls the interface. Without it the calls below would
    // not lead to this desktop.
    IE_LinkHud();
    for (uint8_t mode : {IMSHELL, IMLOADING, IMGAME, IMCINEMA}) {
        Desk->SetMode(mode);
        GameHudLinks().UpdateLoadingBar();
    }
    // Four modes are tried and two of them, shell and loading, run the text and present a frame,
    // so both counts are 2.
    EXPECT_EQ(Hits(), (V{"bar", "bar"}));
    EXPECT_EQ(presents, 2);
}

TEST_F(DesktopInputTest, TheTargetLossSwitchesMatchSpeedOff)
{
    IE_LinkHud();
    // Switched on by hand first, so that the check sees it go off.
    ShipController->Matching = true;
    GameHudLinks().OnSelectedTargetLost("killer");
    EXPECT_FALSE(ShipController->Matching);
    EXPECT_EQ(Desk->StatusEngine->TargetLostCount, 1);
}

TEST_F(DesktopInputTest, ShipControllerSamplesTheMotion)
{
    // The ticks of 20 are longer than this period of 10, so each of them closes a sample.
    ShipController->SamplePeriod = 10;
    ShipController->AddMouseMotion(10, 0);
    ShipController->MouseTick(20);
    // A motion of 10 gives 0.75. The following 100 upwards stops at the limit of 1 and is
    // positive, and the horizontal value falls back to 0 because the new sample holds no sideways
    // motion.
    EXPECT_FLOAT_EQ(ShipController->GetHorizontal(), 0.75f);
    ShipController->AddMouseMotion(0, -100);
    ShipController->MouseTick(20);
    EXPECT_FLOAT_EQ(ShipController->GetVertical(), 1.0f);
    EXPECT_FLOAT_EQ(ShipController->GetHorizontal(), 0.0f);
}

class VideoTest : public DesktopInputTest {
protected:
    void SetUp() override
    {
        DesktopInputTest::SetUp();
        Saved = ieVars.Get("playvideo");
        M.RunCommand("iSubtitles = { Stop = function() note('subs stop') end, "
                     "Start = function(f) note('subs ' .. f) end }");
    }
    void TearDown() override
    {
        ieVars.Put("playvideo", Saved);
        DesktopInputTest::TearDown();
    }
    TVariant Saved;
};

TEST_F(VideoTest, SwitchedOffTheEndTextRunsAtOnce)
{
    ieVars.Put("playvideo", int32_t{0});
    // No player node exists in this test: with videos switched off, the end text runs without one
    // being looked up.
    Desk->PlayVideo("intro.ogv", "note('end')");
    EXPECT_EQ(Hits(), V{"end"});
}

// The player takes the end text and the clip; the cap stays off until the
// clip ends (the video node's tests) or StopVideo. Without a preview list
// the node only keeps its source.
TEST_F(VideoTest, ThePlayerTakesTheClipAndTheCapGoesOff)
{
    ieVars.Put("playvideo", int32_t{1});
    // The list is global, so it is put aside for this test and put back at its end.
    TViewPortList* saved = ViewPortList;
    ViewPortList = nullptr;
    auto* video = Add<TVideoNode>(Desk, "VideoPlayer");
    Desk->PlayVideo("intro", "note('end')");
    EXPECT_EQ(video->Source, "intro");
    // The desktop puts the stopping of the subtitles in front of the caller's text, so both run
    // together when the clip ends.
    EXPECT_EQ(video->GetEndText(), "iSubtitles.Stop() note('end')");
    EXPECT_FALSE(video->Loop);
    EXPECT_FALSE(video->Looping);
    EXPECT_TRUE(Hits().empty()) << "nothing runs before the clip ends";
    EXPECT_FALSE(iTools->FrameTimeCapOn);
    // Stopping clears the source and restores the frame time cap but does not run the end text, as
    // the empty record at the end of the test confirms.
    Desk->StopVideo();
    EXPECT_EQ(video->Source, "");
    EXPECT_TRUE(iTools->FrameTimeCapOn);

    // The word LOOP in place of the end text is a switch and not a script: the clip repeats and
    // the node is left without an end text.
    Desk->PlayVideo("loop", "LOOP");
    EXPECT_TRUE(video->Loop);
    EXPECT_TRUE(video->Looping);
    EXPECT_EQ(video->GetEndText(), "");
    EXPECT_FALSE(iTools->FrameTimeCapOn);
    Desk->StopVideo();
    EXPECT_EQ(video->Source, "");
    EXPECT_TRUE(iTools->FrameTimeCapOn);
    EXPECT_TRUE(Hits().empty());
    ViewPortList = saved;
}

TEST_F(VideoTest, AMissingPlayerIsAFault)
{
    ieVars.Put("playvideo", int32_t{1});
    // The name is right but the type is wrong, and this must be handled like a player that is not
    // there at all.
    Add<TMegaButton>(Desk, "VideoPlayer");  // not a video node
    EXPECT_THROW(Desk->PlayVideo("a.ogv", "x()"), EShutdownRequested);
    ASSERT_FALSE(Reports().empty());
    EXPECT_EQ(Reports().back().Message, "TDeskTop.PlayVideo: (4)a.ogv, x()");
    EXPECT_EQ(Reports().back().Flags, "mhl");
}

TEST_F(DesktopInputTest, PropertyTable)
{
    Desk->SetProperty("OnInterceptHotKey", "onHK");
    EXPECT_EQ(Desk->OnInterceptHotKey, "onHK");
    Desk->SetProperty("INTERCEPTHOTKEY", "1");
    EXPECT_TRUE(Desk->InterceptHotKey);
    // Anything but a clear yes switches off: "yes" is not "1", so the mode that was just on goes
    // off without a fault.
    Desk->SetProperty("INTERCEPTHOTKEY", "yes");
    EXPECT_FALSE(Desk->InterceptHotKey);
    Desk->SetProperty("ONUPDATELOADINGBAR", "bar()");
    EXPECT_EQ(Desk->OnUpdateLoadingBar, "bar()");
    Desk->SetProperty("STROBO", "1");
    // Setting the property goes the same way as SetStrobo, so the one-second run is prepared as
    // well. It is switched off again to keep the rest of the test out of the strobe.
    EXPECT_TRUE(Desk->Strobe);
    EXPECT_EQ(Desk->StrobeSeconds, 1);
    Desk->SetProperty("STROBO", "0");
    Desk->SetProperty("FPS", "1");
    EXPECT_TRUE(Desk->GetShowFPS());
    // This flag lives in the global device manager and not in the desktop, so it must be switched
    // back for later tests.
    Desk->SetProperty("INVERSION", "1");
    EXPECT_TRUE(InputDeviceManager.Inversion);
    Desk->SetProperty("INVERSION", "0");
    EXPECT_FALSE(InputDeviceManager.Inversion);
    // Other keys are the mega button's.
    Desk->SetProperty("VISIBLE", "0");
    EXPECT_FALSE(Desk->Visible);
    std::string v;
    InputDeviceManager.Joystick.Present = true;
    EXPECT_TRUE(Desk->GetProperty("joystick", v));
    EXPECT_EQ(v, "1");
    // Put back to false, which also gives the second value to read. The key is found in either
    // case.
    InputDeviceManager.Joystick.Present = false;
    Desk->GetProperty("JOYSTICK", v);
    EXPECT_EQ(v, "0");
    EXPECT_TRUE(Reports().empty());
}

TEST_F(DesktopInputTest, SetterFaultsOfTheBaseKeysAreTheBaseClassReport)
{
    // A bad value of an inherited key is reported by the class that owns
    // the key, not once more as a desktop fault.
    EXPECT_THROW(Desk->SetProperty("LEFT", "abc"), EShutdownRequested);
    // Exactly one report: the desktop passes the key on and must not catch the fault and report it
    // again under its own name.
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_NE(Reports()[0].Message.find(".SetProperty fault: control - desktop, property - LEFT, value - abc"),
              std::string::npos);
    EXPECT_EQ(Reports()[0].Message.find("TDeskTop"), std::string::npos);
}

TEST_F(DesktopInputTest, GetterFaultsNameTheDesktop)
{
    std::string v;
    // Reading an unknown key is a fault that asks for shutdown, not an empty value.
    EXPECT_THROW(Desk->GetProperty("NOSUCHKEY", v), EShutdownRequested);
    ASSERT_FALSE(Reports().empty());
}

// --- The cursor ---------------------------------------------------------------------

TEST_F(DesktopInputTest, CursorMovesWithinTheScreenAndReportsToLua)
{
    ICursor().X = 1000;
    ICursor().Y = 10;
    ICursor().ImageIndex = 0;
    // The cursor stops at the edges: 1000 + 50 ends at 1023 and 10 - 20 at 0. MoveBy takes the
    // motion as it is; the speed factor is applied before it, in the desktop's mouse handling.
    ICursor().MoveBy(50, -20);
    EXPECT_EQ(ICursor().GetX(), 1023);
    EXPECT_EQ(ICursor().GetY(), 0);
    ICursor().ImageIndex = 1;
    ICursor().MoveBy(-100, 100);
    // With image 1 the cursor's own coordinates go on moving, 1023 - 100 = 923, while Lua is told
    // the screen centre. The true position is therefore there again when the image changes back.
    EXPECT_FLOAT_EQ(ICursor().X, 923);
    EXPECT_FLOAT_EQ(ICursor().Y, 100);
    EXPECT_EQ(Calls(), (V{"pos 1023,0", "pos 511,383"}));
    // Offsets of 30 and 40 form a right triangle whose long side is 50.
    ICursor().X = 511 + 30;
    ICursor().Y = 383 + 40;
    EXPECT_EQ(ICursor().DistanceToCentre(), 50);
}

TEST_F(DesktopInputTest, CursorImagesFollowTheIndexAndTheName)
{
    LoadHudScreen();
    ICursor().Init();
    TMegaButton* layer = ICursor().Layer();
    ASSERT_NE(layer, nullptr);
    // The order of the layer's children is the image index: the first child is the arrow, the
    // second the centre image. Only the chosen one is visible.
    auto* arrow = dynamic_cast<TMegaButton*>(layer->Children[0]);
    auto* centre = dynamic_cast<TMegaButton*>(layer->Children[1]);
    EXPECT_EQ(ICursor().ImageIndex, 0);
    EXPECT_TRUE(arrow->Visible);
    EXPECT_FALSE(centre->Visible);
    EXPECT_FALSE(centre->Ticked);
    ICursor().SetX(40);
    EXPECT_EQ(arrow->Left, 40);
    ICursor().Change("CursorCentre");
    EXPECT_EQ(ICursor().ImageIndex, 1);
    EXPECT_TRUE(centre->Visible);
    // The centre image is placed at the screen centre although the cursor itself was just moved to
    // 40.
    EXPECT_EQ(centre->Left, 511);
    EXPECT_EQ(centre->Top, 383);
    // The same name again does nothing, even after a change by index.
    ICursor().SetIndex(0);
    ICursor().Change("CursorCentre");
    EXPECT_EQ(ICursor().ImageIndex, 0);
    // An unknown name is refused with a report and not replaced by a default image.
    EXPECT_THROW(ICursor().Change("nosuch"), EShutdownRequested);
    EXPECT_EQ(Reports().back().Message, "TICursor.Change fault: wrong cursor name - nosuch");
    EXPECT_EQ(Reports().back().Flags, "mh");
}

}  // namespace
