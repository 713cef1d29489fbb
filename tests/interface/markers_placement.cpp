// Where a marker stands and which of its parts shows: on the object's
// projection, clamped to the edge off screen, on the ellipse behind the
// camera, hidden without the player's ship.
#include <gtest/gtest.h>

#include <cmath>

#include "MarkersKit.h"

namespace {

using markertest::MarkersKit;
using markertest::TFakeBody;

constexpr float Pi = 3.14159265358979f;

// Each test makes one enemy ship with a marker on it, sets the ship's projection by hand and ticks
// the marker directly, so no camera or scene takes part.
class MarkerPlacement : public MarkersKit {
protected:
    // Returns the marker of a new ship "e1". The projection is set before the ADD command, so the
    // marker's first tick already reads it. FakeShip fills Enemy, whose handle the command needs,
    // so it has to run first.
    TAHSelector* EnemyAt(const TD3DXVector3& screen, float azimuth = 0, float elevation = 0)
    {
        TFakeBody* body = FakeShip("e1", 300, &Enemy);
        body->Screen = screen;
        body->Azimuth = azimuth;
        body->Elevation = elevation;
        Body_ = body;
        Serv("'HELPER', 'ADD', 'enemy', '" + Handle(Enemy) + "'");
        return Marker("e1");
    }
    TGameObject* Enemy = nullptr;
    // Kept so that a test can move the object after its marker exists, as
    // DeadAsternKeepsTheLastPointerPlace does.
    TFakeBody* Body_ = nullptr;
};

TEST_F(MarkerPlacement, PlaceAndStateByProjection)
{
    // The ellipse is centred on 511, 383. For "off right and above" both angles are 45 degrees:
    // the direction is 0.5 sideways and 0.707 up, at unit length 0.577 and 0.816, and times 200
    // and 150 that gives 115 and 122, hence 626 and 261.
    const struct {
        const char* What;
        TD3DXVector3 Screen;
        float Azimuth, Elevation;
        bool Selected;
        int32_t Left, Top;
        uint8_t State;
    } cases[] = {
        {"centre", {511, 383, 0.5f}, 0, 0, false, 511, 383, TAHSelector::ST_FRAME},
        {"centre selected", {511, 383, 0.5f}, 0, 0, true, 511, 383, TAHSelector::ST_ACTIVEFRAME},
        {"on screen", {700, 200, 0.5f}, 0, 0, false, 700, 200, TAHSelector::ST_FRAME},
        // Off the screen ahead: on the 200 x 150 ellipse by the direction, as
        // behind the camera; the view's -x side is the screen's right.
        {"off right", {1600, 383, 0.5f}, -Pi / 3, 0, false, 711, 383, TAHSelector::ST_POINTER},
        {"off right selected", {1600, 383, 0.5f}, -Pi / 3, 0, true, 711, 383, TAHSelector::ST_ACTIVEPOINTER},
        {"off left", {-600, 383, 0.5f}, Pi / 3, 0, false, 311, 383, TAHSelector::ST_POINTER},
        {"off below", {511, 1500, 0.5f}, 0, -Pi / 3, false, 511, 533, TAHSelector::ST_POINTER},
        {"off right and above", {1600, -400, 0.5f}, -Pi / 4, Pi / 4, false, 626, 261, TAHSelector::ST_POINTER},
        // The projection is mirrored: the view's -x side is the screen's right.
        {"behind, right", {300, 383, -1}, -Pi / 2, 0, false, 711, 383, TAHSelector::ST_POINTER},
        {"behind, above", {300, 383, -1}, Pi, Pi / 2, false, 511, 233, TAHSelector::ST_POINTER},
        {"behind, on the screen centre", {511, 383, -1}, Pi / 2, 0, false, 311, 383, TAHSelector::ST_POINTER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TAHSelector* m = EnemyAt(c.Screen, c.Azimuth, c.Elevation);
        ASSERT_NE(m, nullptr);
        // Every case reuses the name "e1", so the selection is set both ways and not left over
        // from the case before. It comes ahead of the tick, whose resulting state depends on it.
        Layer->Select(c.Selected ? "e1" : "");
        m->NodeTick(16);
        EXPECT_EQ(m->Left, c.Left);
        EXPECT_EQ(m->Top, c.Top);
        EXPECT_EQ(m->State, c.State);
        EXPECT_EQ(m->Selected, c.Selected);
        // The next case makes "e1" again, so the marker and the ship both go first, and EndFrame
        // finishes the released objects off.
        m->Release();
        Enemy->Delete();
        EndFrame();
    }
    EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
}

// The first tick settles the marker unselected, so the fade seen after the second one comes from
// the selection alone.
TEST_F(MarkerPlacement, SelectionFadesTheActiveFrameIn)
{
    TAHSelector* m = EnemyAt({511, 383, 0.5f});
    m->NodeTick(16);
    TMegaButton* active = m->Part(TAHSelector::ACTIVEFRAME);
    EXPECT_FALSE(active->Visible);
    Layer->Select("e1");
    m->NodeTick(16);
    EXPECT_EQ(m->State, TAHSelector::ST_ACTIVEFRAME);
    EXPECT_TRUE(active->Visible);
    EXPECT_TRUE(active->Fading);
    EXPECT_TRUE(active->FadeDirectionIn);
    EXPECT_TRUE(active->Ticked);
}

// The angle follows the direction on the ellipse and not the azimuth itself: with no elevation,
// -Pi / 3 and -Pi / 2 both point straight right and give -Pi / 2. Left is positive.
TEST_F(MarkerPlacement, PointerTurnsTowardTheObject)
{
    const struct {
        TD3DXVector3 Screen;
        float Azimuth;
        float Angle;
    } cases[] = {
        // Right of the centre: the picture's top turned to the right.
        {{1600, 383, 0.5f}, -Pi / 3, -Pi / 2},
        {{-600, 383, 0.5f}, Pi / 3, Pi / 2},
        {{300, 383, -1}, -Pi / 2, -Pi / 2},
    };
    for (const auto& c : cases) {
        TAHSelector* m = EnemyAt(c.Screen, c.Azimuth);
        m->NodeTick(16);
        EXPECT_NEAR(m->Part(TAHSelector::HELPERPOINTER)->Angle, c.Angle, 1e-4f);
        m->Release();
        Enemy->Delete();
        EndFrame();
    }
}

TEST_F(MarkerPlacement, DeadAsternKeepsTheLastPointerPlace)
{
    // This first tick supplies the place, 711 and 383, that the second tick has to keep.
    TAHSelector* m = EnemyAt({300, 383, -1}, -Pi / 2, 0);
    m->NodeTick(16);
    ASSERT_EQ(m->Left, 711);
    // Straight behind there is no direction on the ellipse (0 / 0).
    Body_->Azimuth = Pi;
    m->NodeTick(16);
    EXPECT_EQ(m->Left, 711);
    EXPECT_EQ(m->Top, 383);
    // The angle is a float, so a NaN from 0 / 0 would stay in it and show up here.
    EXPECT_TRUE(std::isfinite(m->Part(TAHSelector::HELPERPOINTER)->Angle));
}

// A missing player ship is a normal state: the marker hides without a report, and the first tick
// after the ship is back shows it again.
TEST_F(MarkerPlacement, NoPlayerShipHidesForThatTick)
{
    TAHSelector* m = EnemyAt({511, 383, 0.5f});
    m->NodeTick(16);
    ASSERT_EQ(m->State, TAHSelector::ST_FRAME);
    Player->Find("ship")->stringUpdate("");
    m->NodeTick(16);
    EXPECT_EQ(m->State, TAHSelector::ST_HIDDEN);
    EXPECT_FALSE(m->Part(TAHSelector::HELPERFRAME)->Visible);
    MakePlayerShip(PShip);
    m->NodeTick(16);
    EXPECT_EQ(m->State, TAHSelector::ST_FRAME);
    EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
}

// SetState is called without ticks, so the flags come from the state alone. The same marker goes
// through all rows, so each state must also hide the part that the row before it showed.
TEST_F(MarkerPlacement, PartsPerState)
{
    TAHSelector* m = EnemyAt({511, 383, 0.5f});
    const struct {
        uint8_t State;
        bool HelperFrame, ActiveFrame, HelperPointer, ActivePointer, ActiveTicked;
    } cases[] = {
        {TAHSelector::ST_FRAME, true, false, false, false, false},
        {TAHSelector::ST_POINTER, false, false, true, false, false},
        {TAHSelector::ST_ACTIVEFRAME, false, true, false, false, true},
        {TAHSelector::ST_ACTIVEPOINTER, false, false, false, true, false},
        {TAHSelector::ST_HIDDEN, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        // The cast makes the trace print a number; a uint8_t would come out as a character.
        SCOPED_TRACE(static_cast<int>(c.State));
        m->SetState(c.State);
        EXPECT_EQ(m->Part(TAHSelector::HELPERFRAME)->Visible, c.HelperFrame);
        EXPECT_EQ(m->Part(TAHSelector::ACTIVEFRAME)->Visible, c.ActiveFrame);
        EXPECT_EQ(m->Part(TAHSelector::HELPERPOINTER)->Visible, c.HelperPointer);
        EXPECT_EQ(m->Part(TAHSelector::ACTIVEPOINTER)->Visible, c.ActivePointer);
        EXPECT_EQ(m->Part(TAHSelector::ACTIVEFRAME)->Ticked, c.ActiveTicked);
    }
}

// Marking makes all four parts flash and ticks even parts that the state does not show, such as
// the pointer in ST_FRAME. Unmarking returns the ticks to what the state wants, so the active
// frame stays ticked in ST_ACTIVEFRAME.
TEST_F(MarkerPlacement, MarkedTable)
{
    TAHSelector* m = EnemyAt({511, 383, 0.5f});
    // Each marked row is followed by an unmarked one in the same state, and the last row leaves
    // the marker unmarked for the timer check below.
    const struct {
        uint8_t State;
        bool Marked, PointerTicked, ActiveTicked;
    } cases[] = {
        {TAHSelector::ST_FRAME, true, true, true},
        {TAHSelector::ST_FRAME, false, false, false},
        {TAHSelector::ST_ACTIVEFRAME, true, true, true},
        {TAHSelector::ST_ACTIVEFRAME, false, false, true},
    };
    for (const auto& c : cases) {
        m->SetState(c.State);
        m->SetMarked(c.Marked);
        for (uint8_t p = 0; p < 4; ++p)
            EXPECT_EQ(m->Part(static_cast<TAHSelector::TPart>(p))->Flashing, c.Marked) << static_cast<int>(p);
        EXPECT_EQ(m->Part(TAHSelector::HELPERPOINTER)->Ticked, c.PointerTicked);
        EXPECT_EQ(m->Part(TAHSelector::ACTIVEFRAME)->Ticked, c.ActiveTicked);
    }
    // A flash timer ends the blinking by itself.
    m->SetProperty("FLASHTIMER", "30");
    // Setting the timer also marks the marker. 30 less 20 leaves 10, so it still blinks; the next
    // 20 overruns the rest, and the timer ends at 0, not at -10.
    EXPECT_TRUE(m->Marked);
    m->NodeTick(20);
    EXPECT_TRUE(m->Marked);
    m->NodeTick(20);
    EXPECT_FALSE(m->Marked);
    EXPECT_EQ(m->FlashTimer, 0);
}

TEST_F(MarkerPlacement, PropertiesAndTheirFault)
{
    TAHSelector* m = EnemyAt({511, 383, 0.5f});
    m->SetProperty("marked", "1");
    EXPECT_TRUE(m->Marked);
    m->SetProperty("COLOR", "FF00FF00");
    EXPECT_EQ(m->Part(TAHSelector::HELPERPOINTER)->BaseImageColor, 0xFF00FF00u);
    // A value that is no number is reported, but SetProperty returns normally here, unlike the
    // node faults that throw EShutdownRequested.
    m->SetProperty("MAXDIST", "x");
    EXPECT_TRUE(yorv_test::Reported("EnemyShipHelper.SetProperty fault: property - MAXDIST, value - x"));
    // Last, because it releases the marker. The object stays readable until the end of the frame,
    // so the destroy list can still be asked.
    m->SetProperty("HELPEROFF", "1");
    EXPECT_TRUE(m->InDestroyList());
}

}  // namespace
