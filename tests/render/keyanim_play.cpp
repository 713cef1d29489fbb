// Key animation: a CM track played on a unit's local matrix by its own clock,
// bound by name to the first kind of record that holds the name.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "render/BRUTestKit.h"
#include "render/KeyAnimKit.h"
#include "render/RE_KeyAnimation.h"
#include "render/RE_Scene.h"
#include "render/RE_Updater.h"
#include "support/TestSupport.h"

namespace {

using brutest::FreeTree;
using brutest::Make;
using brutest::TProbeUnit;

// Each test gets its own tree, read from an in-memory tracks file, and a probe unit under a root.
// A test binds a track to Unit by name, advances the clock by hand and reads the key and the
// unit's local matrix.
class KeyAnimation : public ::testing::Test {
protected:
    void SetUp() override
    {
        Tree = std::make_shared<CMTreeClass>();
        Tree->LoadFromMemory("tracks.cm", keykit::TracksFile());
        Root = Make(nullptr, "root");
        Unit = Make(Root, "unit");
    }
    void TearDown() override
    {
        // The pause hook is global, so it is cleared here too, in case a test that set it left
        // early.
        DesktopPauseFlag = nullptr;
        FreeTree(Root);
    }
    SimpleKeyAnimationClass* Anim() { return dynamic_cast<SimpleKeyAnimationClass*>(Unit->GetKeyAnimation()); }
    // A failed bind is recorded but does not stop the test. The cast in Anim() then gives null,
    // which callers can check with ASSERT_NE.
    SimpleKeyAnimationClass* Bind(const std::string& name)
    {
        EXPECT_TRUE(Unit->AttachKeyAnimation(Tree, name)) << name;
        return Anim();
    }
    static UpdaterClass* Queue() { return IUpdaterTicks->GetKeyAnimationQueue(); }

    TCMTreeRef Tree;
    TProbeUnit* Root = nullptr;
    TProbeUnit* Unit = nullptr;
};

TEST_F(KeyAnimation, HalfASecondShowsKey15AndOneSecondWrapsToKey0)
{
    auto* a = Bind("dish");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(Queue()->Contains(a));
    EXPECT_EQ(a->GetFrameCount(), 30);
    EXPECT_FLOAT_EQ(a->GetDuration(), 1.0f);
    // Tick takes milliseconds while the duration is in seconds: 500 ms of a 1 s track is phase
    // 0.5, and 0.5 * 30 frames is key 15.
    a->Tick(500);
    EXPECT_EQ(a->GetCurrentKey(), 15);
    EXPECT_FLOAT_EQ(a->GetPhase(), 0.5f);
    EXPECT_FLOAT_EQ(Unit->GetLocalMatrix()._41, 15.0f);
    // The clock now reaches the full duration and wraps to 0 instead of resting on the last key,
    // 29.
    a->Tick(500);
    EXPECT_EQ(a->GetCurrentKey(), 0);
    EXPECT_FLOAT_EQ(a->GetTime(), 0.0f);
    EXPECT_FLOAT_EQ(Unit->GetLocalMatrix()._41, 0.0f);
}

TEST_F(KeyAnimation, TheUpdaterQueueTicksItOnceAFrame)
{
    auto* a = Bind("dish");
    int32_t steps = 0;
    // Key 15 also shows a single tick: two ticks of 500 ms would have wrapped to key 0.
    IUpdaterTicks->Tick(steps, 500);
    EXPECT_EQ(a->GetCurrentKey(), 15);
}

TEST_F(KeyAnimation, Flag4RunsTheKeyButLeavesTheCarrier)
{
    auto* a = Bind("dish");
    a->SetFlags(KEYANIM_KEEPCARRIER);
    a->Tick(500);
    EXPECT_EQ(a->GetCurrentKey(), 15);
    EXPECT_FLOAT_EQ(Unit->GetLocalMatrix()._41, 0.0f);
    // The key can still be read through GetMatrix although it was not written to the unit.
    TD3DXMatrix m = IdentityMatrix;
    a->GetMatrix(m);
    EXPECT_FLOAT_EQ(m._41, 15.0f);
}

TEST_F(KeyAnimation, Flag1InvertsTheKeyAndKeepsTheCarriersPosition)
{
    TD3DXMatrix own = IdentityMatrix;
    // Three different values, so a lost or swapped axis would show.
    own._41 = 5, own._42 = 6, own._43 = 7;
    Unit->SetLocalMatrix(own);
    auto* a = Bind("flip");
    a->SetFlags(KEYANIM_INVERSE);
    a->Tick(500);
    const TD3DXMatrix& m = Unit->GetLocalMatrix();
    // Inverting a scale of 2 gives 0.5 on the diagonal, while the position comes from the unit and
    // not from the inverted key.
    EXPECT_FLOAT_EQ(m._11, 0.5f);
    EXPECT_FLOAT_EQ(m._22, 0.5f);
    EXPECT_FLOAT_EQ(m._33, 0.5f);
    EXPECT_FLOAT_EQ(m._41, 5.0f);
    EXPECT_FLOAT_EQ(m._42, 6.0f);
    EXPECT_FLOAT_EQ(m._43, 7.0f);
}

TEST_F(KeyAnimation, SetTrackNilKeepsTheOldTrack)
{
    auto* a = Bind("dish");
    const CMAnimationTrackStruct* track = a->GetTrack();
    // The refusal must leave the old pointer in place, and the tick below shows that the track
    // still plays.
    EXPECT_FALSE(a->SetTrack(nullptr));
    EXPECT_EQ(a->GetTrack(), track);
    a->Tick(500);
    EXPECT_EQ(a->GetCurrentKey(), 15);
}

TEST_F(KeyAnimation, WithoutATrackATickDoesNothing)
{
    // Constructed directly instead of through AttachKeyAnimation, so no track is ever set.
    auto* a = new SimpleKeyAnimationClass(Unit, "none");
    a->Tick(500);
    EXPECT_FLOAT_EQ(a->GetTime(), 0.0f);
    TD3DXMatrix m = IdentityMatrix;
    // The 3 is a marker: without a track GetMatrix must leave the caller's matrix as it came.
    m._41 = 3;
    a->GetMatrix(m);
    EXPECT_FLOAT_EQ(m._41, 3.0f);
    a->Free();
    EXPECT_FALSE(Queue()->Contains(a));
}

TEST_F(KeyAnimation, NothingMovesWhileTheGameIsPaused)
{
    auto* a = Bind("dish");
    // Time spent paused is dropped, not saved up. If the paused 500 ms were added later, the
    // second tick would reach 1 s and show key 0 instead of 15.
    DesktopPauseFlag = [] { return true; };
    a->Tick(500);
    EXPECT_FLOAT_EQ(a->GetTime(), 0.0f);
    EXPECT_EQ(a->GetCurrentKey(), 0);
    DesktopPauseFlag = nullptr;
    a->Tick(500);
    EXPECT_EQ(a->GetCurrentKey(), 15);
}

// A zero-length track and tracks whose frames are no numbers: phase 0, key 0,
// and the carrier keeps its matrix (no NaN phase, no undefined conversion).
TEST_F(KeyAnimation, ZeroLengthAndNonFiniteTracksShowKey0AndLeaveTheCarrier)
{
    // The same unit is used for each name, so its matrix is set back to the marker 9 before the
    // next track replaces the last one.
    for (const char* name : {"still", "wild", "nan", "huge"}) {
        TD3DXMatrix own = IdentityMatrix;
        own._41 = 9;
        Unit->SetLocalMatrix(own);
        auto* a = Bind(name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->GetFrameCount(), 0) << name;
        // The zero step matters on its own: 0 divided by a zero duration is NaN, while a positive
        // step over it is infinite.
        for (float dt : {0.0f, 16.0f, 500.0f}) a->Tick(dt);
        // NaN compares unequal to everything, so a NaN phase fails this check.
        EXPECT_EQ(a->GetPhase(), 0.0f) << name;
        EXPECT_EQ(a->GetCurrentKey(), 0) << name;
        EXPECT_FLOAT_EQ(Unit->GetLocalMatrix()._41, 9.0f) << name;
    }
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// The count is End - Start cut toward zero: 2.5 gives 2, and 10 to 4 stays negative at -6. A
// difference that is infinite or beyond int32_t, such as 3e9, gives 0 for both functions.
// 2147483520 is the largest float below 2^31, so it still converts.
TEST_F(KeyAnimation, FrameCountOfTracks)
{
    const float inf = __builtin_inff();
    const struct {
        float Start, End;
        int32_t Count;
        float Frames;
    } cases[] = {{0, 30, 30, 30},       {0, 2.5f, 2, 2.5f},   {10, 4, -6, -6}, {-inf, 3, 0, 0},
                 {0, inf, 0, 0},        {0, 3e9f, 0, 0},      {-3e9f, 0, 0, 0}, {0, 2147483520.0f, 2147483520, 2147483520.0f}};
    for (const auto& c : cases) {
        CMAnimationTrackStruct t;
        t.StartFrame = c.Start;
        t.EndFrame = c.End;
        EXPECT_EQ(CMTrackFrameCount(t), c.Count) << c.Start << " " << c.End;
        EXPECT_FLOAT_EQ(CMTrackFrames(t), c.Frames) << c.Start << " " << c.End;
    }
}

// The first kind of record that holds the name decides.
TEST_F(KeyAnimation, AttachFindsObjectsHelpersLightsCamerasThenSceneTracks)
{
    const struct {
        const char* Name;
        bool Bound;
        const char* Track;
    } cases[] = {
        {"part", false, ""},  // a geometry object without a track, though a helper "part" has one
        {"bare", false, ""},  {"nothing", false, ""},      {"dish", true, "dishtrack"},
        {"DISH", true, "dishtrack"}, {"lamp", true, "lamptrack"}, {"cam", true, "camtrack"},
        {"spin", true, "spin"},
    };
    for (const auto& c : cases) {
        // A fresh unit for each name, so a failed attach shows as null and not as the component of
        // an earlier case.
        TProbeUnit* u = Make(Root, c.Name);
        EXPECT_EQ(u->AttachKeyAnimation(Tree, c.Name), c.Bound) << c.Name;
        auto* a = dynamic_cast<SimpleKeyAnimationClass*>(u->GetKeyAnimation());
        ASSERT_EQ(a != nullptr, c.Bound) << c.Name;
        if (a) {
            EXPECT_EQ(a->GetTrack()->Name, c.Track);
            // The name is kept as it was asked for: "DISH" finds dishtrack ignoring case but stays
            // "DISH".
            EXPECT_EQ(a->GetTrackName(), c.Name);
        }
    }
    EXPECT_FALSE(Unit->AttachKeyAnimation(nullptr, "dish"));
}

TEST_F(KeyAnimation, BindingAgainReplacesTheFirstComponent)
{
    // By handle, never by address: the allocator may hand the freed
    // component's address to the new one.
    const uint32_t first = Bind("dish")->Handle();
    auto* second = Bind("lamp");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(FindObjectByHandle(first), nullptr) << "the first component is freed";
    EXPECT_NE(second->Handle(), first);
    EXPECT_EQ(second->GetTrackName(), "lamp");
    EXPECT_TRUE(Queue()->Contains(second));
}

TEST_F(KeyAnimation, AUnitCopyGetsTheTrackAndFlagsWithItsClockAt0)
{
    auto* a = Bind("dish");
    a->SetFlags(KEYANIM_KEEPCARRIER);
    // The source stands at key 15 when it is copied, so a clock copied along with the track would
    // show in the checks below.
    a->Tick(500);
    TBaseRenderUnit* copy = Unit->CreateCopy(TProbeUnit::Class(), Root);
    ASSERT_NE(copy, nullptr);
    Root->AddChild(copy);
    auto* c = dynamic_cast<SimpleKeyAnimationClass*>(copy->GetKeyAnimation());
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, a);
    EXPECT_EQ(c->GetCarrier(), copy);
    EXPECT_EQ(c->GetTrack(), a->GetTrack());
    EXPECT_EQ(c->GetTrackName(), "dish");
    EXPECT_EQ(c->GetFlags(), KEYANIM_KEEPCARRIER);
    EXPECT_FLOAT_EQ(c->GetTime(), 0.0f);
    EXPECT_EQ(c->GetCurrentKey(), 0);
    EXPECT_TRUE(Queue()->Contains(c));
}

// The component goes with its carrier and leaves the queue; the tree it
// plays stays alive as long as the component does.
TEST_F(KeyAnimation, TheComponentGoesWithItsCarrierAndKeepsItsTree)
{
    auto* a = Bind("dish");
    const uint32_t handle = a->Handle();
    // The weak pointer watches the tree without owning it. Once the fixture drops its own
    // reference, the component is what keeps the tree alive.
    std::weak_ptr<CMTreeClass> weak = Tree;
    Tree.reset();
    EXPECT_FALSE(weak.expired());
    a->Tick(500);
    EXPECT_EQ(a->GetCurrentKey(), 15);
    Unit->ReleaseSelf();
    brutest::DrawnFrame(Root);
    EXPECT_FALSE(brutest::Alive(handle));
    EXPECT_TRUE(weak.expired());
    int32_t steps = 0;
    // A stale queue entry would be ticked here, after its component is gone.
    IUpdaterTicks->Tick(steps, 500);
}

}  // namespace
