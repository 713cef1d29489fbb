// Scene roots, the render pause and the frame, performance and debug counters.
#include <gtest/gtest.h>

#include <string>

#include "render/BRUTestKit.h"
#include "render/RE_Counters.h"
#include "render/RE_Scene.h"
#include "render/RE_Updater.h"
#include "support/TestSupport.h"

using namespace brutest;

namespace {

// At namespace scope so that the lambda given to DesktopPauseFlag can read it without a capture.
bool Paused = false;

// The fixture's scene has no parent: take its subtree down by hand.
void FreeScene(SceneClass* s)
{
    // The qualified name calls the base class's version directly, past any override in SceneClass.
    s->TBaseRenderUnit::DiscardBRU();
    s->Free();
    // Runs the queued deletions now, so that no unit of this test is left for the next one.
    EODestroyManager().Process();
}

class Scene : public ::testing::Test {
protected:
    // Ship is the probe under the scene: its Ticks counter shows whether the scene passed a tick
    // down.
    void SetUp() override
    {
        S = static_cast<SceneClass*>(SceneClass::Class().Init(nullptr));
        Ship = Make(S, "ship");
    }
    void TearDown() override
    {
        // The hook is global. Left set, it would pause the scenes of later tests.
        DesktopPauseFlag = nullptr;
        FreeScene(S);
    }
    // The core's order within one frame: the tree is transformed when the
    // scene's window is drawn, the updater ticks, the frame counter moves on.
    void Frame(bool drawn)
    {
        int32_t steps = 0;
        // The tick runs before this step's transform, so it sees the transform frame left by an
        // earlier step. This is why a drawn step shows its effect only in the next row of the
        // table below.
        IUpdaterTicks->Tick(steps, 16);
        if (drawn) S->SmartTransform(nullptr);
        RenderFrameCounter->IncFrame();
    }
    SceneClass* S = nullptr;
    TProbeUnit* Ship = nullptr;
};

TEST_F(Scene, IsARootInTheSceneQueue)
{
    EXPECT_TRUE(S->_Is(BRU_ROOT));
    EXPECT_TRUE(IUpdaterTicks->GetSceneQueue()->Contains(S));
    // -1 stands for a scene that was never transformed.
    EXPECT_EQ(S->GetLastTransformFrame(), -1);
    EXPECT_EQ(Ship->GetRoot(), S);
}

TEST_F(Scene, TickedOnlyInTheFrameAfterATransform)
{
    struct Step {
        bool Drawn;
        int ShipTicksAfter;
    };
    // Not drawn yet: never ticked; drawn in frame n: ticked in frame n + 1.
    const Step steps[] = {{false, 0}, {true, 0}, {false, 1}, {false, 1}, {true, 1}, {true, 2}, {false, 3}, {false, 3}};
    int i = 0;
    // Followed through: step 1 is drawn, so step 2 ticks and the count is 1; step 3 is a frame too
    // late. Steps 4 and 5 are both drawn, so steps 5 and 6 tick and the count ends at 3.
    for (const Step& st : steps) {
        Frame(st.Drawn);
        EXPECT_EQ(Ship->Ticks, st.ShipTicksAfter) << "frame step " << i;
        ++i;
    }
}

TEST_F(Scene, TheExactFrameRule)
{
    S->SmartTransform(nullptr);
    const int64_t at = S->GetLastTransformFrame();
    EXPECT_EQ(static_cast<uint64_t>(at), CurrentRenderFrame());
    // _Tick is called directly, without the updater, so that the frame counter is the only thing
    // that changes between the three calls. The tick gets through only when the current frame is
    // the transform frame + 1.
    S->_Tick(16);
    EXPECT_EQ(Ship->Ticks, 0) << "same frame";
    RenderFrameCounter->IncFrame();
    S->_Tick(16);
    EXPECT_EQ(Ship->Ticks, 1) << "the next frame";
    RenderFrameCounter->IncFrame();
    S->_Tick(16);
    EXPECT_EQ(Ship->Ticks, 1) << "two frames later";
}

TEST_F(Scene, NothingWhilePaused)
{
    DesktopPauseFlag = [] { return Paused; };
    Paused = true;
    EXPECT_TRUE(RenderPause->IsPaused());
    S->SmartTransform(nullptr);
    // The counter moves on just once, so both ticks below fall in the one frame that allows them,
    // and the pause alone decides. The second one passing also shows that the transform made
    // during the pause was recorded.
    RenderFrameCounter->IncFrame();
    S->_Tick(16);
    EXPECT_EQ(Ship->Ticks, 0);
    Paused = false;
    S->_Tick(16);
    EXPECT_EQ(Ship->Ticks, 1);
}

TEST_F(Scene, NeverTransformedIsNeverTicked)
{
    // The counter is wherever the other tests left it; frame 0 is the case
    // that -1 + 1 would wrongly match.
    for (int i = 0; i < 3; ++i) {
        S->_Tick(16);
        RenderFrameCounter->IncFrame();
    }
    EXPECT_EQ(Ship->Ticks, 0);
}

// Released, or under a released root: torn down, out of the updater and
// freed at the frame's end, its subtree with it.
TEST_F(Scene, GoesWithAReleaseOfItselfOrItsRoot)
{
    for (bool rootReleased : {false, true}) {
        // Stays alive in both cases, so that there is still a tree to draw after the scene or its
        // parent has been released.
        auto* top = Make(nullptr, "top");
        auto* root = Make(top, "preview");
        auto* scene = static_cast<SceneClass*>(SceneClass::Class().Init(root));
        root->AddChild(scene);
        // Handles are kept because both objects are gone by the time they are asked about.
        const uint32_t ship = Make(scene, "ship")->Handle();
        const uint32_t id = scene->Handle();
        (rootReleased ? static_cast<TBaseRenderUnit*>(root) : scene)->ReleaseSelf();
        DrawnFrame(top);
        EXPECT_FALSE(Alive(id)) << rootReleased;
        EXPECT_FALSE(Alive(ship)) << rootReleased;
        EXPECT_FALSE(IUpdaterTicks->Contains(scene)) << rootReleased;
        int32_t steps = 0;
        // One more tick after the deletion: an entry left behind in the updater would be reached
        // here.
        IUpdaterTicks->Tick(steps, 16);
        FreeTree(top);
    }
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(Scene, FreedSceneLeavesTheUpdater)
{
    SceneClass* other = static_cast<SceneClass*>(SceneClass::Class().Init(nullptr));
    ASSERT_TRUE(IUpdaterTicks->Contains(other));
    other->Free();
    EXPECT_FALSE(IUpdaterTicks->Contains(other));
    int32_t steps = 0;
    IUpdaterTicks->Tick(steps, 16);  // packs the hole
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(Scene, CopiesAreRefused)
{
    // The refusal shows in two ways: an exception for the caller and a line in the reports.
    EXPECT_THROW(S->CreateCopy(SceneClass::Class(), nullptr), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("SceneClass.CreateCopy: not supported"));
}

TEST(RenderPause, AnswersItsInterface)
{
    void* p = nullptr;
    // The pointer comes back as void*, so it must be cast to the very interface that was asked
    // for.
    ASSERT_TRUE(RenderPause->QueryInterface(IID_IRenderPause, &p));
    DesktopPauseFlag = nullptr;
    EXPECT_FALSE(static_cast<IRenderPause*>(p)->IsPaused()) << "no desktop: not paused";
}

// --- Counters ---------------------------------------------------------------------------------

TEST(Counters, FrameCounterCounts)
{
    // Counted from the present value, as the counter is global and other tests have moved it.
    const uint64_t f = RenderFrameCounter->GetFrame();
    RenderFrameCounter->IncFrame();
    RenderFrameCounter->IncFrame();
    EXPECT_EQ(CurrentRenderFrame(), f + 2);
    void* p = nullptr;
    EXPECT_TRUE(RenderFrameCounter->QueryInterface(IID_IRenderFrameCounter, &p));
}

TEST(Counters, PerformanceCounter)
{
    auto* pc = new PerfomanceCounterClass("JetsPC");
    int64_t stamp = 0;
    pc->Start(stamp);
    // Each Stop counts as one measurement, so one Start followed by two Stops gives a count of 2.
    pc->Stop(stamp);
    pc->Stop(stamp);
    EXPECT_EQ(pc->GetCount(), 2);
    EXPECT_GE(pc->GetTotal(), 0.0f);
    pc->Clear();
    EXPECT_EQ(pc->GetCount(), 0);
    EXPECT_EQ(pc->GetTotal(), 0.0f);
    const std::string frame = std::to_string(CurrentRenderFrame());
    // The line holds the name, the count in square brackets, the render frame in round ones, then
    // a tab and the total with 14 decimals and a four-digit exponent.
    EXPECT_EQ(pc->LogLine(), "  JetsPC[0](" + frame + "):\t 0.00000000000000E+0000");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    pc->Log();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the engine log writes nothing";
    pc->Free();
}

TEST(Counters, DebugCountersInOrder)
{
    const char* names[] = {"BulletsPC", "JetsPC",    "ParticlesPC", "BurstPC", "ShieldsPC", "GlowPC",   "CollisionPC",
                           "Smokes",    "Morph",     "Animator",    "JetsLinesPC", "ShipsPC", "TurretsPC", "DustsPC",
                           "LampsPC",   "SoundsPC",  "User9PC",     "User10PC", "User11PC"};
    // The index is the counter's place in DebugOps, so the order of the names matters. The array
    // holds 19 names and the loop does not check it: a larger CounterCount needs more names here.
    for (int32_t i = 0; i < DebugOpsClass::CounterCount; ++i) EXPECT_EQ(DebugOps->GetCounter(i)->GetName(), names[i]);
    EXPECT_EQ(DebugOps->GetJetsPC(), DebugOps->GetCounter(DebugOpsClass::JetsPC));
    EXPECT_EQ(DebugOps->GetSoundsPC(), DebugOps->GetCounter(DebugOpsClass::SoundsPC));
    EXPECT_EQ(DebugOps->GetDebugOpsObject(), DebugOps);
}

TEST(Counters, ObjectCounterFollowsUnitsWhenInstalled)
{
    ObjCounterNodesClass nodes;
    // The global points at a local object. It must be null again before this function returns, or
    // later units would be counted in a dead object.
    ObjCounterNodes = &nodes;
    auto* a = Make(nullptr);
    auto* b = Make<SceneClass>(nullptr);
    EXPECT_EQ(nodes.Count(), 2u);
    FreeTree(a);
    EXPECT_EQ(nodes.Count(), 1u);
    b->Free();
    EXPECT_EQ(nodes.Count(), 0u);
    ObjCounterNodes = nullptr;
}

}  // namespace
