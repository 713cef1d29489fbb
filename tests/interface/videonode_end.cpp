// The video node: the end text and "LOOP", the clip's end event on the
// viewport's video, the end hiding the viewport, switching the frame-time
// cap back on and running the text once; a looping clip plays on; stopping
// or dropping a clip runs nothing.
#include <gtest/gtest.h>

#include "ViewportNodeKit.h"
#include "game/ge_events.h"

namespace {

using vpnodekit::TViewportNodeTest;
using V = std::vector<std::string>;

class VideoNode : public TViewportNodeTest {
protected:
    void SetUp() override
    {
        TViewportNodeTest::SetUp();
        WriteClip();
        Video = Node<TVideoNode>("VideoPlayer");
    }
    // As the desktop starts a clip: the cap off.
    void Start(const char* callback, bool loop)
    {
        Video->Loop = loop;
        Video->SetProperty("CALLBACK", callback);
        Video->SetProperty("VIDEOCLIP", "head");
        iTools->FrameTimeCapOn = false;
    }
    TVideoNode* Video = nullptr;
};

TEST_F(VideoNode, EndTextAndLoop)
{
    EXPECT_EQ(Video->GetEndText(), TVideoNode::DefaultEndText);
    EXPECT_FALSE(Video->Looping);
    Video->SetProperty("CALLBACK", "LOOP");
    EXPECT_TRUE(Video->Looping);
    EXPECT_EQ(Video->GetEndText(), "");
    Video->SetProperty("callback", "note('x')");
    EXPECT_FALSE(Video->Looping);
    EXPECT_EQ(Video->GetEndText(), "note('x')");
}

TEST_F(VideoNode, TheClipTakesTheEndEvent)
{
    Video->SetProperty("VIDEOCLIP", "head");
    ASSERT_EQ(Video->GetIndex(), 0);
    ASSERT_NE(Figure(0), nullptr);
    VideoRendererClass* clip = Figure(0)->GetVideo();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetEndEventHandle(), Video->GetEndEvent()->Handle());
    EXPECT_TRUE(IUpdaterTicks->Contains(clip)) << "playing";
}

// The end: the viewport hidden, the source gone, the cap on, then the text,
// once (hiding stops the clip, which must not fire the event again).
TEST_F(VideoNode, TheEndHidesRunsTheTextOnceAndCapsTheFrameTime)
{
    Start("note('end ' .. tostring(engine_dummy == nil))", false);
    Run(900);
    EXPECT_TRUE(Notes().empty());
    EXPECT_FALSE(iTools->FrameTimeCapOn);
    Run(300);
    EXPECT_EQ(Notes(), V{"end true"});
    EXPECT_EQ(Video->GetSource(), "");
    EXPECT_EQ(Video->GetIndex(), -1);
    EXPECT_FALSE(Unit(0)->_Is(BRU_VISIBLE));
    EXPECT_TRUE(iTools->FrameTimeCapOn);
    Run(2000);
    EXPECT_EQ(Notes().size(), 1u);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// The default text runs when no CALLBACK was given.
TEST_F(VideoNode, WithoutACallbackTheDefaultTextRuns)
{
    Video->Loop = false;
    Video->SetProperty("VIDEOCLIP", "head");
    Run(1200);
    EXPECT_EQ(Notes(), V{"log:VIDEOPLAYER Critical Error! Не указан параметр CALLBACK "});
}

// Played a second time, the clip runs and ends again.
TEST_F(VideoNode, ASecondPlayEndsAgain)
{
    Start("note('end')", false);
    Run(1200);
    Start("note('again')", false);
    EXPECT_TRUE(Unit(0)->_Is(BRU_VISIBLE));
    Run(1200);
    EXPECT_EQ(Notes(), (V{"end", "again"}));
}

// "LOOP" plays on, even for a clip that ended before.
TEST_F(VideoNode, LoopPlaysOn)
{
    Start("note('end')", false);
    Run(1200);
    Start("LOOP", true);
    Run(3500);
    EXPECT_EQ(Notes(), V{"end"});
    EXPECT_EQ(Video->GetSource(), "head");
    EXPECT_TRUE(Unit(0)->_Is(BRU_VISIBLE));
    EXPECT_TRUE(IUpdaterTicks->Contains(Figure(0)->GetVideo()));
    EXPECT_FALSE(iTools->FrameTimeCapOn);
}

// Stopping (an empty source) or freeing the node runs no text.
TEST_F(VideoNode, StoppingOrDroppingRunsNothing)
{
    Start("note('end')", false);
    Run(200);
    Video->SetProperty("VIDEOCLIP", "");
    EXPECT_FALSE(Unit(0)->_Is(BRU_VISIBLE));
    Run(1200);
    Start("note('end')", false);
    Run(200);
    Video->Free();
    Run(1200);
    EXPECT_TRUE(Notes().empty());
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// A player that goes while its clip plays (a screen change) never sees the
// end: the cap comes back on with it, not never.
TEST_F(VideoNode, APlayerThatGoesMidClipPutsTheCapBack)
{
    Start("note('end')", false);
    Run(200);
    Video->Free();
    EXPECT_TRUE(iTools->FrameTimeCapOn);
    iTools->FrameTimeCapOn = false;
    auto* idle = Node<TVideoNode>("idle");
    idle->Free();
    EXPECT_FALSE(iTools->FrameTimeCapOn) << "a player without a clip leaves the cap alone";
}

// A broken end text fails in Lua only (the engine does not check Lua's
// result): the clip has ended all the same and the game runs on.
TEST_F(VideoNode, ABrokenEndTextStillEndsTheClip)
{
    Start("this is no Lua", false);
    EXPECT_NO_THROW(Run(1200));
    EXPECT_EQ(Video->GetSource(), "");
    EXPECT_TRUE(iTools->FrameTimeCapOn);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

}  // namespace
