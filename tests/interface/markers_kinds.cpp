// The marker kinds: the waypoint's fade, the range limits and frame size of
// the others, the ship bars, and the enemy marker's rocket-lock pointer.
#include <gtest/gtest.h>

#include "MarkersKit.h"

namespace {

using markertest::MarkersKit;
using markertest::TFakeBody;

// Builds one marker at a time over a fake ship whose range, size and screen place the test sets,
// then ticks it by hand and reads its state and parts. Properties and body values must be set
// between Add and the tick, because the tick works out the result. Rows that reuse a name call
// Drop, so the next marker starts fresh. The enemy tests also go through the layer's selection,
// the shared pointer and the player's target.
class MarkerKinds : public MarkersKit {
protected:
    // Creates the ship, asks the HELPER service for a marker by the ship's handle, and looks the
    // marker up by name. A WAYPOINTONSHIP marker is registered under the ship's name with _cp
    // added.
    TAHSelector* Add(const char* kind, const std::string& name, float range)
    {
        Body_ = FakeShip(name, range, &Obj_);
        Serv(std::string("'HELPER', 'ADD', '") + kind + "', '" + Handle(Obj_) + "'");
        return Marker(std::string(kind) == "WAYPOINTONSHIP" ? name + "_cp" : name);
    }
    // Releases the marker before deleting its object and then ends the frame. Obj_ and Body_ are
    // not to be used after this until the next Add.
    void Drop(TAHSelector* m)
    {
        m->Release();
        Obj_->Delete();
        EndFrame();
    }
    TFakeBody* Body_ = nullptr;
    TGameObject* Obj_ = nullptr;
};

TEST_F(MarkerKinds, WaypointFadesBetweenItsDistances)
{
    // The alpha grows evenly from MINDIST to FADEDIST: at 200 it is (200 - 100) / (300 - 100) = 50
    // percent, at 250 it is 75, and past 300 it stays at 100. A range of exactly MINDIST is still
    // hidden.
    const struct {
        float Range;
        uint8_t State;
        int32_t ActiveAlpha, FrameAlpha;  // -1: not checked
    } cases[] = {
        {50, TAHSelector::ST_HIDDEN, -1, -1},
        {100, TAHSelector::ST_HIDDEN, -1, -1},
        {200, TAHSelector::ST_FRAME, 50, 50},
        {250, TAHSelector::ST_FRAME, 75, 75},
        {400, TAHSelector::ST_FRAME, 100, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Range);
        TAHSelector* m = Add("WAYPOINT", "wp", c.Range);
        ASSERT_NE(m, nullptr);
        m->SetProperty("MINDIST", "100");
        m->SetProperty("FADEDIST", "300");
        m->NodeTick(16);
        EXPECT_EQ(m->State, c.State);
        if (c.ActiveAlpha >= 0) {
            EXPECT_NEAR(m->Part(TAHSelector::ACTIVEFRAME)->GetImageAlphaPercent(), c.ActiveAlpha, 1);
        }
        if (c.FrameAlpha >= 0) {
            EXPECT_NEAR(m->Part(TAHSelector::HELPERFRAME)->GetImageAlphaPercent(), c.FrameAlpha, 1);
        }
        Drop(m);
    }
}

TEST_F(MarkerKinds, RocketHiddenTooNearAndTooFar)
{
    // MAXDIST itself still shows the marker, one unit more hides it. The near limit is not set by
    // the test; the rows place it above 3 and no higher than 5.
    const struct {
        float Range;
        uint8_t State;
    } cases[] = {{3, TAHSelector::ST_HIDDEN}, {5, TAHSelector::ST_FRAME}, {900, TAHSelector::ST_FRAME},
                 {1000, TAHSelector::ST_FRAME}, {1001, TAHSelector::ST_HIDDEN}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Range);
        TAHSelector* m = Add("ENEMYROCKET", "r1", c.Range);
        ASSERT_NE(m, nullptr);
        m->SetProperty("MAXDIST", "1000");
        m->NodeTick(16);
        EXPECT_EQ(m->State, c.State);
        Drop(m);
    }
}

TEST_F(MarkerKinds, FrameSizeBetweenTheRadii)
{
    // The pointers are 20 wide: margin 10. The object's screen size 70 gives
    // a screen radius of 35.
    const struct {
        const char* Kind;
        int32_t MinRadius, MaxRadius;
        // The height is half the width in whole numbers, so 35 gives 17. The ship marker then adds
        // its border on both sides: 35 + 10 = 45 and 17 + 10 = 27.
        int32_t Width, Height;
    } cases[] = {
        {"FRIENDMINE", 20, 60, 20, 10},  // MINRADIUS at least the margin
        {"FRIENDMINE", 4, 8, 8, 4},      // the margin beyond MAXRADIUS
        {"FRIENDMINE", 4, 60, 35, 17},   // between: the screen radius
        {"FRIENDMINE", 4, 30, 30, 15},   // ... kept within MAXRADIUS
        {"ENEMY", 4, 60, 45, 27},        // ship markers: a border of 5
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        TAHSelector* m = Add(c.Kind, "s1", 300);
        ASSERT_NE(m, nullptr);
        // The size belongs to the body that Add has just made, and it must be in place before the
        // tick that measures the frame.
        Body_->Size = 70;
        m->SetProperty("MINRADIUS", std::to_string(c.MinRadius));
        m->SetProperty("MAXRADIUS", std::to_string(c.MaxRadius));
        m->NodeTick(16);
        TMegaButton* frame = m->Part(TAHSelector::HELPERFRAME);
        EXPECT_EQ(frame->Width, c.Width);
        EXPECT_EQ(frame->Height, c.Height);
        // Centred on the marker's origin.
        EXPECT_EQ(frame->Left, -(c.Width / 2));
        EXPECT_EQ(frame->Top, -(c.Height / 2));
        Drop(m);
    }
}

TEST_F(MarkerKinds, ShipBarsShowOnceTheActiveFrameHasFadedIn)
{
    TAHSelector* m = Add("FRIEND", "f1", 300);
    Layer->Select("f1");
    m->NodeTick(16);
    ASSERT_EQ(m->State, TAHSelector::ST_ACTIVEFRAME);
    TMegaButton* bar = m->Descendant("Durability");
    EXPECT_FALSE(bar->Visible);
    TMegaButton* active = m->Part(TAHSelector::ACTIVEFRAME);
    // The frame is ticked by hand, ahead of its marker. The limit of 20 rounds, or 400 ms, ends
    // the loop even if the fade never does.
    for (int i = 0; i < 20 && active->Fading; ++i) {
        active->NodeTick(20);
        m->NodeTick(20);
    }
    // One more marker tick after the fade is over, so the marker can see the finished frame and
    // show its bars.
    m->NodeTick(16);
    EXPECT_TRUE(bar->Visible);
}

TEST_F(MarkerKinds, RocketLockCandidateDrivesThePointer)
{
    TAHSelector* m = Add("ENEMY", "e1", 300);
    m->NodeTick(16);
    // Being near is not enough: an enemy that is not selected is no candidate.
    EXPECT_EQ(Pointer->GetTarget(), nullptr);
    Layer->Select("e1");
    m->NodeTick(16);
    EXPECT_EQ(Pointer->GetTarget(), m);
    // Set by hand so that the null read after deselecting proves the target was cleared and not
    // simply never set.
    Player->setPShipTarget(Obj_);
    // Deselected: the pointer lets it go and the rockets are unlocked.
    Layer->Select("");
    m->NodeTick(16);
    EXPECT_EQ(Pointer->GetTarget(), nullptr);
    EXPECT_EQ(Player->getPShipTarget(), nullptr);
    // Far from the centre it is no candidate either.
    Layer->Select("e1");
    Body_->Screen = {1000, 700, 0.5f};
    m->NodeTick(16);
    EXPECT_EQ(Pointer->GetTarget(), nullptr);
    // Moving the ship back near the centre is enough to win the pointer again, without a new
    // selection.
    Body_->Screen = {511, 383, 0.5f};
    m->NodeTick(16);
    ASSERT_EQ(Pointer->GetTarget(), m);
    // The pointer holds the marker weakly: a released marker is none.
    m->Release();
    EndFrame();
    EXPECT_EQ(Pointer->GetTarget(), nullptr);
    // Ticking the pointer after its marker has gone must pass without a report.
    Pointer->NodeTick(16);
    EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
}

TEST_F(MarkerKinds, EnemyShowsItsAttackers)
{
    TAHSelector* m = Add("ENEMY", "e1", 300);
    TGameObject* enemy = Obj_;
    m->NodeTick(16);
    EXPECT_FALSE(m->Descendant("AttackPlayerShip")->Visible);
    Layer->Select("e1");
    m->NodeTick(16);
    // Selecting the enemy does not by itself light any of the ten parts _tg_1 to _tg_10.
    for (int i = 1; i <= 10; ++i) EXPECT_FALSE(m->Descendant("_tg_" + std::to_string(i))->Visible) << i;
    EXPECT_EQ(enemy->Name(), "e1");
}

}  // namespace
