// The HUD's timers, the noise overlay, and the TIMER, MISSIONTIMER, CURSOR
// and SEQUENCER services over fixed ticks.
#include <gtest/gtest.h>

#include "NodeTestKit.h"
#include "interface/IE_GameTimer.h"
#include "interface/IE_Hud.h"
#include "interface/IE_NoiseGenerator.h"

namespace {

using V = std::vector<std::string>;
using yorv_test::Reports;

// Drives the HUD's timers, the noise overlay and the cursor by hand with fixed millisecond ticks,
// so each expected value can be worked out from the ticks given. Some tests call the nodes
// directly. Others go through the script function engine_Serv, whose result comes back in the
// script global "answer". SetUp runs before each test and swaps the script's iCursor for a stub
// that logs positions into "calls", where Calls() finds them. The service tests load the HUD
// screen first, and the timer services also need the desktop uploaded.
class TimerTest : public ui_test::TTreeTest {
protected:
    void SetUp() override
    {
        TTreeTest::SetUp();
        M.RunCommand("iCursor = { SetPos = function(x, y) calls[#calls + 1] = 'pos ' .. x .. ',' .. y end }");
    }
    TGameTimer* Timer(const char* name = "t") { return Add<TGameTimer>(Desk, name); }
    // The arguments are pasted into the script as source, so string arguments carry their own
    // quotes. A service that returns nothing leaves "answer" nil.
    std::string Serv(const std::string& args)
    {
        M.RunCommand("answer = engine_Serv(" + args + ")");
        return Global("answer");
    }
};

TEST_F(TimerTest, ACountdownShowsHundredthsAndHidesAtZero)
{
    TGameTimer* t = Timer();
    Set(t, {{"COUNTDOWN", "1"}, {"TIMER", "75"}});
    EXPECT_TRUE(t->Visible);
    // 75 s less 10 ms is 74990 ms: 1 minute, 14 seconds and 99 hundredths.
    t->NodeTick(10);
    EXPECT_EQ(t->GetText(), "1:14:99");
    EXPECT_EQ(t->Left, 15);
    EXPECT_EQ(t->Top, 400);
    t->Value = 20;
    // The tick takes exactly the 20 ms left. The timer hides at 0 and keeps its last text instead
    // of showing zeros.
    t->NodeTick(20);
    EXPECT_FALSE(t->Visible);
    EXPECT_EQ(t->Value, 0);
    EXPECT_EQ(t->GetText(), "1:14:99");
}

TEST_F(TimerTest, ACountUpShowsMinutesAndSeconds)
{
    TGameTimer* t = Timer();
    t->SetProperty("TIMER", "0");
    t->NodeTick(0);
    EXPECT_EQ(t->GetText(), "0:00");
    // 650 ticks of 100 ms make 65 s, shown as 1:05 without hundredths because COUNTDOWN is not
    // set.
    for (int i = 0; i < 650; ++i) t->NodeTick(100);
    EXPECT_EQ(t->GetText(), "1:05");
}

TEST_F(TimerTest, TheDesktopsPauseHoldsTheCount)
{
    TGameTimer* t = Timer();
    Desk->Paused = true;
    t->NodeTick(5000);
    EXPECT_EQ(t->Value, 0);
}

TEST_F(TimerTest, StopTimerHides)
{
    TGameTimer* t = Timer();
    t->SetTime(3);
    t->CallMethod("STOPTIMER");
    EXPECT_FALSE(t->Visible);
    EXPECT_EQ(t->GetSeconds(), 0);
}

TEST_F(TimerTest, TimerFaults)
{
    TGameTimer* t = Timer();
    EXPECT_THROW(t->SetProperty("TIMER", "x"), EShutdownRequested);
    EXPECT_EQ(Reports().back().Message, "TGameTimer.SetProperty fault: control - t, property - TIMER, value - x");
}

TEST_F(TimerTest, NoiseShowsItsImagesInTurn)
{
    auto* n = Add<TNoiseGenerator>(Desk, "noise");
    TImageNode* images[3];
    for (int i = 0; i < 3; ++i) images[i] = Add<TImageNode>(n, "i" + std::to_string(i + 1));
    Add<TOpacityNode>(n, "veil");  // not an image: passed over
    std::string order;
    // One digit is added per visible image, so a string of four digits also proves that a single
    // image shows per tick. The index moves on before the image is shown, hence the start at 2.
    for (int tick = 0; tick < 4; ++tick) {
        n->NodeTick(10);
        for (int i = 0; i < 3; ++i)
            if (images[i]->Visible) order += std::to_string(i + 1);
    }
    EXPECT_EQ(order, "2312");
}

TEST_F(TimerTest, NoiseWithoutImagesTicksOn)
{
    auto* n = Add<TNoiseGenerator>(Desk, "noise");
    n->NodeTick(10);
    // A child that is no image must leave the index at 0, just as having no children does.
    Add<TOpacityNode>(n, "veil");
    n->NodeTick(10);
    EXPECT_EQ(n->FrameIndex, 0);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(TimerTest, ASplashHoldsTheLevelThenReturnsToTheBasicOne)
{
    auto* n = Add<TNoiseGenerator>(Desk, "noise");
    auto* image = Add<TImageNode>(n, "i1");
    Set(n, {{"NOISELEVEL", "40"}, {"SPLASHTIME", "2000"}});
    EXPECT_EQ(image->GetImageAlphaPercent(), 40);
    n->CallMethod("SPLASH");
    // 19 ticks reach 1900 of the 2000 ms; the twentieth ends the splash and drops the level to 5,
    // which the test never set.
    for (int i = 0; i < 19; ++i) n->NodeTick(100);
    EXPECT_EQ(n->NoiseLevel, 40);
    n->NodeTick(100);
    EXPECT_EQ(n->NoiseLevel, 5);
    EXPECT_EQ(image->GetImageAlphaPercent(), 5);
    std::string s;
    n->GetProperty("NOISELEVEL", s);
    EXPECT_EQ(s, "5");
}

TEST_F(TimerTest, TimerServices)
{
    LoadHudScreen();
    // Without the upload, TIMER GET faults, as the first row of TimerServiceFaults shows.
    Desk->Upload();
    Desk->CountdownTimer()->Countdown = true;
    Serv("'TIMER', 'SET', '76'");
    // 76000 ms less 600 leaves 75400, which GET reads as 75 seconds.
    Desk->CountdownTimer()->NodeTick(600);
    EXPECT_EQ(Desk->CountdownTimer()->Value, 75400);
    EXPECT_EQ(Serv("'TIMER', 'GET'"), "75");
    Serv("'MissionTimer', 'set', 65");
    EXPECT_EQ(Serv("'MISSIONTIMER', 'GET'"), "65");
    Serv("'MISSIONTIMER', 'STOP'");
    EXPECT_FALSE(Desk->GameTimer()->Visible);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(TimerTest, TimerServiceFaults)
{
    // ParamCount includes the service and the command, so GET alone counts 2; Params lists just
    // what follows them.
    const struct {
        bool Upload;
        const char* Call;
        const char* Tail;
    } rows[] = {
        {false, "engine_Serv('TIMER', 'GET')", "critical error; Service: TIMER, Command: GET, ParamCount= 2"},
        {true, "engine_Serv('MISSIONTIMER', 'SET', 'x')",
         "critical error; Service: MISSIONTIMER, Command: SET, ParamCount= 3; Params: \"x\";"},
        {true, "engine_Serv('TIMER', 'PAUSE')", "incorrect command (PAUSE); Service: TIMER, Command: PAUSE, ParamCount= 2"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Call);
        // Each row needs a fresh fixture, since the upload differs and the call before it faulted.
        // The last SetUp is paired with the TearDown the framework runs.
        TearDown();
        SetUp();
        LoadHudScreen();
        if (r.Upload) Desk->Upload();
        EXPECT_EQ(FailingCall(r.Call), std::string("engine_Serv fault - ") + r.Tail);
    }
}

TEST_F(TimerTest, CursorServices)
{
    LoadHudScreen();
    int32_t status = 0;
    auto* seq = dynamic_cast<TSensNode*>(Desk->ChildByName(status, "SequencerLayer", true));
    ASSERT_NE(seq, nullptr);
    Serv("'CURSOR', 'INIT'");
    TMegaButton* layer = ICursor().Layer();
    ASSERT_NE(layer, nullptr);
    Serv("'CURSOR', 'HIDE'");
    EXPECT_FALSE(layer->Visible);
    Serv("'CURSOR', 'SHOW'");
    EXPECT_TRUE(layer->Visible);
    Serv("'CURSOR', 'SETPOS', 100, 300");
    EXPECT_EQ(layer->Children[0]->AsRect()->Left, 100);
    // A parameter left out reads as the one the last call left.
    Serv("'CURSOR', 'SETPOS', 40");
    EXPECT_EQ(ICursor().GetY(), 300);
    EXPECT_EQ(ICursor().GetX(), 40);
    Serv("'CURSOR', 'CHANGE', 'CursorCentre'");
    EXPECT_EQ(ICursor().ImageIndex, 1);
    Serv("'SEQUENCER', 'HIDE'");
    EXPECT_FALSE(seq->Visible);
    EXPECT_FALSE(seq->Ticked);
    Serv("'SEQUENCER', 'SHOW'");
    EXPECT_TRUE(seq->Visible);
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(FailingCall("engine_Serv('SEQUENCER', 'X')"),
              "engine_Serv fault - incorrect command (X); Service: SEQUENCER, Command: X, ParamCount= 2");
}

TEST_F(TimerTest, CursorInitWithoutASequencerElement)
{
    LoadHudScreen();
    Desk->DeleteChild("Sequencer_4");
    EndFrame();
    // Cleared so that the failed lookup is report 0 and Init's own fault is report 1.
    Reports().clear();
    EXPECT_THROW(M.RunCommand("engine_Serv('CURSOR', 'INIT')"), EShutdownRequested);
    ASSERT_GE(Reports().size(), 2u);
    EXPECT_EQ(Reports()[0].Message, "TSimpleNode.ChildByName fault: incorect name: Sequencer_4");
    EXPECT_EQ(Reports()[1].Message, "TCursorSequencer.Init fault: sequencer element not found");
}

TEST_F(TimerTest, CursorMoveAndChange)
{
    LoadHudScreen();
    ICursor().Init();
    ICursor().X = 1000;
    ICursor().Y = 10;
    // 1050,-10 is held to the screen's edge at 1023,0.
    ICursor().MoveBy(50, -20);
    ICursor().SetIndex(1);
    // With image 1 the script is sent 511,383, while the cursor's own position moves on to
    // 923,100; the distance of 10 to 923,90 below shows it.
    ICursor().MoveBy(-100, 100);
    EXPECT_EQ(Calls(), (V{"pos 1023,0", "pos 511,383"}));
    EXPECT_EQ(ICursor().DistanceTo(923, 90), 10);
    ICursor().Change("CursorArrow");
    ICursor().SetIndex(1);
    // The stored name is the same: nothing changes.
    ICursor().Change("CursorArrow");
    EXPECT_EQ(ICursor().ImageIndex, 1);
}

}  // namespace
