// Cinematic figures playing: the clock with play, loop and pause, the frame
// it gives, the morph blend when drawn (not under "poorfx" 1 or paused), the
// follower, copies, and one clock step for each tick's game time.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "render/RE_Morph.h"
#include "render/RE_RenderObject.h"
#include "scene/FigureKit.h"

namespace {

class FigurePlay : public figurekit::TFigureTest {
protected:
    TMorphedAnimatedObjClass* LoadFace()
    {
        TMorphedAnimatedObjClass* f = Load("", false);
        EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
        return f;
    }
    // y of the result stream's vertex 2 (the one the target lifts).
    float ResultY(TMorphedAnimatedObjClass* f)
    {
        TRenderObject* ro = f->GetROByName("base");
        auto* morpher = ro ? dynamic_cast<MorpherClass*>(ro->GetMorpher()) : nullptr;
        VertexStreamDataClass* s = nullptr;
        if (!morpher || !morpher->GetVertexData(0u, s)) return -1;
        void* p = nullptr;
        s->GetVB()->Lock(0, 0, &p, 0);
        float y = 0;
        std::memcpy(&y, static_cast<const char*>(p) + 2 * s->GetStride() + 4, 4);
        s->GetVB()->Unlock();
        return y;
    }
    // Releases a unit the way the game does: dead, cleaned up, freed.
    void Drop(TBaseRenderUnit* u)
    {
        u->ReleaseSelf();
        Root->CleanAndPackChilds();
        EODestroyManager().Process();
    }
};

TEST_F(FigurePlay, ANonLoopingFigureStopsAtPhaseOneAndPlayZeroRestartsIt)
{
    TMorphedAnimatedObjClass* f = LoadFace();
    f->Tick(500);
    EXPECT_FLOAT_EQ(f->GetTime(), 0);  // not playing yet
    f->Play(0);
    EXPECT_TRUE(f->TestAnimFlags(FIGURE_PLAYING));
    f->Tick(500);
    EXPECT_FLOAT_EQ(f->GetTime(), 0.5f);
    EXPECT_FLOAT_EQ(f->GetPhase(), 0.5f);
    EXPECT_EQ(f->GetCurFrame(), 15);
    f->Tick(600);
    EXPECT_FALSE(f->TestAnimFlags(FIGURE_PLAYING));
    EXPECT_FLOAT_EQ(f->GetPhase(), 1.0f);
    EXPECT_EQ(f->GetCurFrame(), 30);  // the last frame stays
    f->Tick(500);
    EXPECT_FLOAT_EQ(f->GetPhase(), 1.0f);
    f->Play(0);
    f->Tick(0);
    EXPECT_EQ(f->GetCurFrame(), 0);
    EXPECT_TRUE(f->TestAnimFlags(FIGURE_PLAYING));
}

TEST_F(FigurePlay, ALoopingFigureWraps)
{
    TMorphedAnimatedObjClass* f = LoadFace();
    f->SetLoop(true);
    EXPECT_TRUE(f->TestAnimFlags(FIGURE_LOOP));
    f->Play(0.75f);
    f->Tick(300);
    EXPECT_FLOAT_EQ(f->GetTime(), 0);
    EXPECT_TRUE(f->TestAnimFlags(FIGURE_PLAYING));
    f->SetLoop(false);
    EXPECT_FALSE(f->TestAnimFlags(FIGURE_LOOP));
}

TEST_F(FigurePlay, PausedUntilVisibleAndStillWhileTheGameIsPaused)
{
    TMorphedAnimatedObjClass* f = LoadFace();
    f->SetVisible(false);
    f->Play(0);
    f->SetPaused(true);
    f->Tick(250);
    EXPECT_FLOAT_EQ(f->GetTime(), 0);
    EXPECT_TRUE(f->TestAnimFlags(FIGURE_PAUSED));
    f->SetVisible(true);  // a visible figure unpauses itself
    f->Tick(250);
    EXPECT_FALSE(f->TestAnimFlags(FIGURE_PAUSED));
    EXPECT_FLOAT_EQ(f->GetTime(), 0.25f);

    DesktopPauseFlag = [] { return true; };
    f->SetPaused(true);
    f->Tick(250);
    EXPECT_FLOAT_EQ(f->GetTime(), 0.25f);
    EXPECT_TRUE(f->TestAnimFlags(FIGURE_PAUSED));  // not even unpaused
    EXPECT_EQ(f->GetCurFrame(), 7);
}

TEST_F(FigurePlay, TheBlendFollowsTheFrameExceptUnderPoorFxOrPaused)
{
    const struct {
        const char* Name;
        const char* PoorFx;
        bool Paused;
        float Y;  // vertex 2 at frame 15: base 1, target 2, weight 50 %
    } cases[] = {
        {"blended", "0", false, 1.5f},
        {"poorfx", "1", false, 1.0f},
        {"paused", "0", true, 1.0f},
    };
    for (const auto& c : cases) {
        Settings.Values["poorfx"] = c.PoorFx;
        TMorphedAnimatedObjClass* f = LoadFace();
        f->SetVisible(true);
        f->Play(0.5f);
        f->Tick(0);
        EXPECT_EQ(f->GetCurFrame(), 15) << c.Name;
        EXPECT_FLOAT_EQ(ResultY(f), 1.0f) << c.Name;
        if (c.Paused) f->SetPaused(true);
        f->RenderSelf();
        EXPECT_NEAR(ResultY(f), c.Y, 1e-5) << c.Name;
        // The clock runs all the same.
        f->Tick(100);
        EXPECT_FLOAT_EQ(f->GetTime(), 0.6f) << c.Name;
        Drop(f);
    }
}

TEST_F(FigurePlay, AFigureWithAPlainRenderObjectIsFatalWhenDrawn)
{
    TMorphedAnimatedObjClass* f = LoadFace();
    f->SetVisible(true);
    f->AddRO(f->GetModelTree()->CreateRO("eye1", 0, 0));
    EXPECT_TRUE(Fatal([&] { f->RenderSelf(); }, "Unknown type of RO... 3D Engine crash"));
}

TEST_F(FigurePlay, TheFollowerTakesLoopPauseAndVisibility)
{
    TMorphedAnimatedObjClass* a = LoadFace();
    TMorphedAnimatedObjClass* b = LoadFace();
    TMorphedAnimatedObjClass* c = LoadFace();
    EXPECT_TRUE(a->SetFollower(b));
    EXPECT_EQ(a->GetFollower(), b);
    a->SetLoop(true);
    a->SetPaused(true);
    a->SetVisible(true);
    EXPECT_TRUE(b->TestAnimFlags(FIGURE_LOOP));
    EXPECT_TRUE(b->TestAnimFlags(FIGURE_PAUSED));
    EXPECT_TRUE(b->_Is(BRU_VISIBLE));

    // A second follower: the first is let go.
    EXPECT_TRUE(a->SetFollower(c));
    EXPECT_FALSE(a->IsSubscriber(b));
    a->SetLoop(false);
    EXPECT_TRUE(b->TestAnimFlags(FIGURE_LOOP));
    EXPECT_FALSE(c->TestAnimFlags(FIGURE_LOOP));

    // Itself, or a figure it leads, would pass the calls round for ever.
    EXPECT_FALSE(a->SetFollower(a));
    EXPECT_FALSE(c->SetFollower(a));
    EXPECT_EQ(a->GetFollower(), c);
    EXPECT_EQ(c->GetFollower(), nullptr);

    // A freed follower is forgotten.
    Drop(c);
    EXPECT_EQ(a->GetFollower(), nullptr);
    a->SetLoop(true);
    a->SetPaused(false);
    EXPECT_TRUE(a->SetFollower(nullptr));
}

TEST_F(FigurePlay, TheClockAdvancesOnceForEachTick)
{
    TMorphedAnimatedObjClass* f = LoadFace();
    f->Play(0);
    // The core ticks the updater, then the root's tree with the same time.
    int32_t steps = 0;
    IUpdaterTicks->Tick(steps, 100);
    Root->MakeTicks(100);
    EXPECT_FLOAT_EQ(f->GetTime(), 0.1f);
    IUpdaterTicks->Tick(steps, 200);
    Root->MakeTicks(200);
    EXPECT_FLOAT_EQ(f->GetTime(), 0.3f);
}

TEST_F(FigurePlay, ACopyKeepsTheStateButStartsItsClockAtZero)
{
    TMorphedAnimatedObjClass* f = LoadFace();
    TMorphedAnimatedObjClass* b = LoadFace();
    f->SetFollower(b);
    f->SetLoop(true);
    f->Play(0.5f);
    f->Tick(0);
    auto* copy = dynamic_cast<TMorphedAnimatedObjClass*>(f->CreateCopy(f->GetClass(), Preview));
    ASSERT_NE(copy, nullptr);
    Preview->AddChild(copy);
    EXPECT_EQ(copy->GetAnimFlags(), f->GetAnimFlags());
    EXPECT_FLOAT_EQ(copy->GetPhase(), 0.5f);
    EXPECT_EQ(copy->GetCurFrame(), 15);
    EXPECT_FLOAT_EQ(copy->GetDuration(), 1.0f);
    EXPECT_FLOAT_EQ(copy->GetTime(), 0);
    EXPECT_FALSE(copy->GetModelTree());
    EXPECT_EQ(copy->GetFollower(), nullptr);
    EXPECT_EQ(copy->GetVideo(), nullptr);
    EXPECT_TRUE(IUpdaterTicks->GetFigureQueue()->Contains(copy));
}

TEST_F(FigurePlay, ATracklessAnimationHoldsFrameZero)
{
    // Zero-length: a root and a track of one key.
    Save("head.cma", figurekit::AnimFile({0, false, true, 1}));
    TMorphedAnimatedObjClass* f = LoadFace();
    EXPECT_FLOAT_EQ(f->GetDuration(), 0);
    f->Play(0);
    f->Tick(100);
    EXPECT_FLOAT_EQ(f->GetPhase(), 0);
    EXPECT_EQ(f->GetCurFrame(), 0);
}

}  // namespace
