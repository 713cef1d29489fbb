// The rocket-lock pointer over a player ship made by hand: the launch
// toward a marker, its speed, the back-off after a mouse move, the lock
// within MINDIST, the launch toward the centre itself, a deleted marker, and
// no player ship.
#include <gtest/gtest.h>

#include <cmath>

#include "GaugesKit.h"
#include "interface/IE_Counters.h"
#include "support/TestSupport.h"

using yorv_test::Reports;

namespace {

class PointerTest : public gauges_test::TGaugesTest {
protected:
    void SetUp() override
    {
        TGaugesTest::SetUp();
        Enemy = Ship("enemy");
        Pointer = Add<TMovingNode>("RocketLockAnimPointer");
        Marker = Add<TMegaButton>("marker");
        Marker->BindObject(Enemy);
    }
    void MarkerAt(int32_t x, int32_t y)
    {
        Marker->SetLeft(x);
        Marker->SetTop(y);
    }
    TEngineObject* RocketTarget() { return Player->getPShipTarget(); }

    TGameObject* Enemy = nullptr;
    TMovingNode* Pointer = nullptr;
    TMegaButton* Marker = nullptr;
};

TEST_F(PointerTest, ItStartsAtTheCentre)
{
    EXPECT_EQ(Pointer->Left, 511);
    EXPECT_EQ(Pointer->Top, 383);
    EXPECT_EQ(Pointer->ApproachDist, 511);
    EXPECT_EQ(Pointer->Speed, 10.0f);
    EXPECT_EQ(Pointer->MinDist, 1);
    EXPECT_EQ(Pointer->GetTarget(), nullptr);
}

TEST_F(PointerTest, ALaunchStartsTheApproachDistanceShortOfTheMarker)
{
    const struct {
        int32_t X, Y;
        const char* Dist;
        int32_t Left, Top;
    } cases[] = {
        {711, 383, "511", 200, 383},
        {511, 683, "100", 511, 583},
        {311, 383, "50", 361, 383},
        {811, 783, "250", 661, 583},
    };
    for (const auto& c : cases) {
        Pointer->SetTarget(nullptr);
        Pointer->SetLeft(511);
        Pointer->SetTop(383);
        Pointer->SetVisible(false);
        Pointer->SetProperty("APPROACHDIST", c.Dist);
        MarkerAt(c.X, c.Y);
        Pointer->SetTarget(Marker);
        EXPECT_EQ(Pointer->Left, c.Left) << c.X << "," << c.Y;
        EXPECT_EQ(Pointer->Top, c.Top) << c.X << "," << c.Y;
        EXPECT_TRUE(Pointer->Fading) << "it fades in";
        EXPECT_EQ(Pointer->GetTarget(), Marker);
    }
    // Away from the centre a new marker is tracked without a new launch.
    Pointer->SetLeft(600);
    auto* other = Add<TMegaButton>("other");
    Pointer->SetTarget(other);
    EXPECT_EQ(Pointer->Left, 600);
    EXPECT_EQ(Pointer->GetTarget(), other);
}

TEST_F(PointerTest, ItFliesAtSpeedBacksOffAfterAMouseMoveThenLocks)
{
    MakePlayerShip(ShipObj);
    MarkerAt(711, 383);
    Pointer->SetProperty("SPEED", "100");
    Pointer->SetTarget(Marker);
    ASSERT_EQ(Pointer->Left, 200);
    // (dt, mouse moved before it, left after it).
    const struct {
        int32_t Dt;
        bool Mouse;
        int32_t Left;
    } steps[] = {{1000, false, 300}, {100, false, 310}, {100, true, 308}, {100, false, 318}, {500, false, 368}};
    for (const auto& s : steps) {
        if (s.Mouse) Pointer->ClearSettled();
        Pointer->TickTree(s.Dt);
        EXPECT_EQ(Pointer->Left, s.Left) << s.Dt << (s.Mouse ? " after a mouse move" : "");
        EXPECT_EQ(Pointer->Top, 383);
        EXPECT_TRUE(Pointer->Settled);
    }
    EXPECT_EQ(RocketTarget(), nullptr);
    // The rest of the way: the last step stops on the marker, the next
    // tick locks the rockets on its object and hides the pointer.
    Pointer->TickTree(3430);
    EXPECT_EQ(Pointer->Left, 711);
    EXPECT_EQ(RocketTarget(), nullptr);
    Pointer->TickTree(10);
    EXPECT_EQ(RocketTarget(), Enemy);
    EXPECT_FALSE(Pointer->Visible);
    // Locked, it sits on the marker wherever that goes.
    MarkerAt(650, 300);
    Pointer->TickTree(10);
    EXPECT_EQ(Pointer->Left, 650);
    EXPECT_EQ(Pointer->Top, 300);
    EXPECT_EQ(Pointer->PosX, 650.0f);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(PointerTest, WithinMinDistItLocksAtOnce)
{
    MakePlayerShip(ShipObj);
    MarkerAt(711, 383);
    Pointer->SetProperty("MINDIST", "600");
    Pointer->SetTarget(Marker);
    Pointer->TickTree(10);
    EXPECT_EQ(RocketTarget(), Enemy);
    EXPECT_FALSE(Pointer->Visible);
}

TEST_F(PointerTest, ALaunchTowardTheCentreItselfStaysFinite)
{
    MakePlayerShip(ShipObj);
    MarkerAt(511, 383);
    Pointer->SetTarget(Marker);
    EXPECT_TRUE(std::isfinite(Pointer->PosX) && std::isfinite(Pointer->PosY));
    EXPECT_EQ(Pointer->Left, 511);
    EXPECT_EQ(Pointer->Top, 383);
    Pointer->TickTree(10);
    EXPECT_TRUE(std::isfinite(Pointer->PosX) && std::isfinite(Pointer->PosY));
    EXPECT_EQ(RocketTarget(), Enemy);
}

TEST_F(PointerTest, ADeletedMarkerReadsAsNoneAndThePointerGoesHome)
{
    MakePlayerShip(ShipObj);
    MarkerAt(711, 383);
    Pointer->SetProperty("SPEED", "1000");
    Pointer->SetTarget(Marker);
    Root->DeleteChild("marker");
    EODestroyManager().Process();
    EXPECT_EQ(Pointer->GetTarget(), nullptr);
    // Home is the centre; there it hides and locks nothing.
    Pointer->TickTree(1000);
    EXPECT_EQ(Pointer->Left, 511);
    Pointer->TickTree(10);
    EXPECT_FALSE(Pointer->Visible);
    EXPECT_EQ(RocketTarget(), nullptr);
}

TEST_F(PointerTest, WithoutAPlayerShipItDoesNothing)
{
    MarkerAt(711, 383);
    Pointer->SetTarget(Marker);
    Pointer->TickTree(1000);
    EXPECT_EQ(Pointer->Left, 200);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(PointerTest, ANumberThatIsNoIntegerIsThePointersFault)
{
    Reports().clear();
    EXPECT_THROW(Pointer->SetProperty("SPEED", "fast"), EShutdownRequested);
    ASSERT_FALSE(Reports().empty());
    EXPECT_EQ(Reports()[0].Message,
              "TMovingNode.SetProperty fault: control - RocketLockAnimPointer, property - SPEED, value - fast");
}

}  // namespace
