// The camera's spline move: way points to nodes, timing with overshoot,
// straight and curved segments, jumps, the view's turn, the done event, and
// the camera's spline branch.
#include <gtest/gtest.h>

#include <functional>

#include "core/eClasses.h"
#include "physics/CA_Camera.h"
#include "physics/CA_SplineMoveComponent.h"
#include "render/RE_GameEvent.h"
#include "tests/physics/CameraTestKit.h"

namespace {

// Counts its firings; may run an action from inside.
class TCountingEvent : public TEngineObject, public IGameEvent {
public:
    int Fired = 0;
    std::function<void()> OnFire;
    // With two bases, the IGameEvent part can lie at another address than the object itself, and
    // the caller receives a bare void pointer, so the cast has to come first. Other ids go on to
    // the base class.
    bool QueryInterface(const TGUID& iid, void** out) override
    {
        if (iid == IID_IGameEvent) {
            *out = static_cast<IGameEvent*>(this);
            return true;
        }
        return TEngineObject::QueryInterface(iid, out);
    }
    void Event() override
    {
        // The count goes up before the action, so an action that starts a new move finds this
        // firing already counted. Calling an empty std::function would throw, hence the test.
        ++Fired;
        if (OnFire) OnFire();
    }

protected:
    // Protected, so that a test can neither delete the event nor put it on the stack; it ends
    // through Free().
    ~TCountingEvent() override = default;
};

// A straight way point timed by MoveTime: Speed 100 has no effect until a test sets UseVelocity.
// Two such points 10 units apart take 1 s, not 0.1 s.
TWayPoint Point(TD3DXVector3 p, TD3DXVector3 dir = {1, 0, 0})
{
    TWayPoint w;
    w.Position = p;
    w.Direction = dir;
    w.UpVector = {0, 0, 1};
    w.MoveTime = 1;
    w.Speed = 100;
    w.UseSpline = 0;
    w.UseVelocity = 0;
    return w;
}

void ExpectNear(const TD3DXVector3& got, const TD3DXVector3& want, float eps = 1e-3f)
{
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}

class SplineMove : public camtest::TCameraFixture {
protected:
    void SetUp() override
    {
        camtest::TCameraFixture::SetUp();
        Plain = new CameraClass("plain");
        Move = std::make_unique<TSplineMoveComponent>(100, Plain);
        Done = new TCountingEvent();
    }
    void TearDown() override
    {
        // The component was built on Plain, so it goes before that camera is freed.
        Move.reset();
        Done->Free();
        Plain->Free();
        camtest::TCameraFixture::TearDown();
    }
    TD3DXVector3 Eye()
    {
        TD3DXVector3 e;
        Plain->GetPosition(e);
        return e;
    }
    TD3DXVector3 Dir()
    {
        TD3DXVector3 d;
        Plain->GetDirection(d);
        return d;
    }
    // (0, 0, 0), (0, 300, 0), (0, 300, 150) at speed 150, straight.
    TWayPointArray ThreeBySpeed()
    {
        // At speed 150 the first 300 units take 2 s and the last 150 take 1 s. The tests below
        // count on this total of 3 s.
        TWayPointArray pts = {Point({0, 0, 0}), Point({0, 300, 0}), Point({0, 300, 150})};
        for (TWayPoint& w : pts) {
            w.UseVelocity = 1;
            w.Speed = 150;
        }
        return pts;
    }

    CameraClass* Plain = nullptr;
    std::unique_ptr<TSplineMoveComponent> Move;
    TCountingEvent* Done = nullptr;
};

TEST_F(SplineMove, ByTheSpeedAlongStraightSegmentsThenTheEventOnce)
{
    Move->SetWayPoints(ThreeBySpeed(), Done);
    EXPECT_TRUE(Move->Paused());
    Move->Tick(0.5f);
    ExpectNear(Eye(), {0, 0, 0});  // paused until resumed
    Move->Resume();
    const std::pair<float, TD3DXVector3> marks[] = {
        {1.0f, {0, 150, 0}}, {2.0f, {0, 300, 0}}, {2.5f, {0, 300, 75}}, {3.0f, {0, 300, 150}}};
    float t = 0;
    for (const auto& [at, want] : marks) {
        // The slack of 1e-4 keeps a rounding error in t from adding a tick. The count is checked
        // before each tick, the last time at t = 2.75, so the firing must fall in the tick that
        // reaches 3.0.
        while (t < at - 1e-4f) {
            EXPECT_EQ(Done->Fired, 0) << t;
            Move->Tick(0.25f);
            t += 0.25f;
        }
        ExpectNear(Eye(), want);
    }
    EXPECT_EQ(Done->Fired, 1);
    Move->Tick(1.0f);
    Move->Tick(1.0f);
    ExpectNear(Eye(), {0, 300, 150});
    EXPECT_EQ(Done->Fired, 1);
}

TEST_F(SplineMove, OneLongTickCarriesTheOvershootToTheEnd)
{
    Move->SetWayPoints(ThreeBySpeed(), Done);
    Move->Resume();
    // Of the 4 s, 2 go to the first segment and 1 to the second; the last second has no path left.
    // NodeIndex stays at 1, where the last segment starts, and does not move on to the final node
    // 2.
    Move->Tick(4.0f);
    ExpectNear(Eye(), {0, 300, 150});
    EXPECT_EQ(Done->Fired, 1);
    EXPECT_EQ(Move->NodeIndex(), 1u);
}

TEST_F(SplineMove, NodeFlagsAndTimes)
{
    struct Row {
        const char* what;
        TWayPointArray points;
        // One entry per node. The last way point starts no segment, so its node carries no
        // movement flag.
        std::vector<uint64_t> flags;
        float time0;
    };
    auto spline = [](TWayPointArray p) {
        for (TWayPoint& w : p) w.UseSpline = 1;
        return p;
    };
    TWayPoint zeroSpeed = Point({0, 0, 0});
    zeroSpeed.UseVelocity = 1;
    zeroSpeed.Speed = 0;
    TWayPoint zeroTime = Point({0, 0, 0});
    zeroTime.MoveTime = 0;
    TWayPoint looking = Point({0, 0, 0});
    // A nonzero id is enough to swap WN_INTERPOLATE for WN_LOOKAT, and just on this point's own
    // node.
    looking.DirectionObj = 12345;
    const Row rows[] = {
        {"two points with use spline go straight", spline({Point({0, 0, 0}), Point({10, 0, 0})}),
         {WN_STRAIGHT | WN_INTERPOLATE, WN_INTERPOLATE}, 1},
        {"three with use spline curve", spline({Point({0, 0, 0}), Point({10, 0, 0}), Point({10, 10, 0})}),
         {WN_SPLINE | WN_INTERPOLATE, WN_SPLINE | WN_INTERPOLATE, WN_INTERPOLATE}, 1},
        {"time 0 jumps", {zeroTime, Point({10, 0, 0})}, {WN_JUMP | WN_INTERPOLATE, WN_INTERPOLATE}, 0},
        {"speed 0 jumps", {zeroSpeed, Point({10, 0, 0})}, {WN_JUMP | WN_INTERPOLATE, WN_INTERPOLATE}, 0},
        {"same place stands", {Point({1, 1, 1}), Point({1, 1, 1})}, {WN_STAND | WN_INTERPOLATE, WN_INTERPOLATE}, 1},
        {"a direction object looks", {looking, Point({10, 0, 0})}, {WN_STRAIGHT | WN_LOOKAT, WN_INTERPOLATE}, 1},
    };
    for (const Row& r : rows) {
        Move->SetWayPoints(r.points, nullptr);
        // A wrong count has to end the test here, because the loop below indexes the nodes by the
        // size of the expected list.
        ASSERT_EQ(Move->Nodes().size(), r.flags.size()) << r.what;
        for (size_t i = 0; i < r.flags.size(); ++i) EXPECT_EQ(Move->Nodes()[i].Flags, r.flags[i]) << r.what << " " << i;
        EXPECT_FLOAT_EQ(Move->Nodes()[0].Time, r.time0) << r.what;
    }
}

TEST_F(SplineMove, AZeroTimeOrSpeedJumpsWithinTheTick)
{
    for (bool bySpeed : {false, true}) {
        TWayPointArray pts = {Point({0, 0, 0}), Point({50, 0, 0}), Point({50, 0, 100})};
        if (bySpeed) {
            pts[0].UseVelocity = 1;
            pts[0].Speed = 0;
        } else {
            pts[0].MoveTime = 0;
        }
        Move->SetWayPoints(pts, Done);
        Move->Resume();
        Move->Tick(0.5f);
        // The first segment takes no time, so the whole 0.5 s goes to the second, which rises 100
        // units in 1 s: x is already 50 and z is halfway, at 50.
        ExpectNear(Eye(), {50, 0, 50});
    }
}

TEST_F(SplineMove, ACurveRunsThroughTheMiddlePoint)
{
    TWayPointArray pts = {Point({0, 0, 0}), Point({100, 0, 0}), Point({100, 100, 0})};
    for (TWayPoint& w : pts) w.UseSpline = 1;
    Move->SetWayPoints(pts, Done);
    // A curve cannot be shorter than the straight line between its ends, here 100 units; the upper
    // bound keeps the bend moderate.
    EXPECT_GE(Move->Nodes()[0].Length, 100.0f);
    EXPECT_LT(Move->Nodes()[0].Length, 120.0f);
    Move->Resume();
    Move->Tick(0.5f);
    const TD3DXVector3 half = Eye();
    EXPECT_GT(half.x, 30.0f);
    EXPECT_LT(half.y, 0.0f) << "the tangent of the second segment bends the first";
    Move->Tick(0.5f);
    ExpectNear(Eye(), {100, 0, 0}, 0.5f);
    Move->Tick(1.0f);
    ExpectNear(Eye(), {100, 100, 0}, 0.5f);
    EXPECT_EQ(Done->Fired, 1);
}

TEST_F(SplineMove, TheViewTurnsBetweenThePointsDirections)
{
    Move->SetWayPoints({Point({0, 0, 0}, {0.6f, -0.8f, 0}), Point({10, 0, 0})}, nullptr);
    ExpectNear(Dir(), {0.6f, -0.8f, 0});  // from SetWayPoints on

    Move->SetWayPoints({Point({0, 0, 0}, {1, 0, 0}), Point({10, 0, 0}, {0, -1, 0})}, nullptr);
    Move->Resume();
    Move->Tick(0.5f);
    // Halfway between +X and -Y is a turn of 45 degrees, so both components have the size
    // sqrt(0.5) = 0.7071.
    ExpectNear(Dir(), {0.7071f, -0.7071f, 0});

    // Opposite to the reference axis: it must not come out as +X.
    Move->SetWayPoints({Point({0, 0, 0}, {-1, 0, 0}), Point({10, 0, 0}, {-1, 0, 0})}, nullptr);
    ExpectNear(Dir(), {-1, 0, 0});
    Move->Resume();
    Move->Tick(0.5f);
    ExpectNear(Dir(), {-1, 0, 0});
}

TEST_F(SplineMove, AZeroUpVectorCountsAsZUp)
{
    TWayPointArray pts = {Point({0, 0, 0}), Point({10, 0, 0})};
    pts[0].UpVector = {0, 0, 0};
    Move->SetWayPoints(pts, nullptr);
    TD3DXVector3 up;
    Plain->GetUpVector(up);
    ExpectNear(up, {0, 0, 1});
}

TEST_F(SplineMove, RewindPausesAtTheStartAndDropsTheEvent)
{
    Move->SetWayPoints(ThreeBySpeed(), Done);
    Move->Resume();
    // 2.5 s is inside the second segment, so the node index has to come back from 1 to 0.
    Move->Tick(2.5f);
    Move->Rewind();
    EXPECT_TRUE(Move->Paused());
    EXPECT_EQ(Move->NodeIndex(), 0u);
    EXPECT_EQ(Move->DoneEvent(), 0u);
    Move->Resume();
    Move->Tick(1.0f);
    ExpectNear(Eye(), {0, 150, 0});
    // The way points survive the rewind, so the move runs on past its end; with the event dropped,
    // nothing fires there.
    Move->Tick(5.0f);
    EXPECT_EQ(Done->Fired, 0);
}

TEST_F(SplineMove, TheEventMaySetNewWayPoints)
{
    int rounds = 0;
    Done->OnFire = [&] {
        if (++rounds < 3) {
            Move->SetWayPoints(ThreeBySpeed(), Done);
            Move->Resume();
        }
    };
    Move->SetWayPoints(ThreeBySpeed(), Done);
    Move->Resume();
    // A run takes 3 s, or 6 ticks. The first two firings start another run and the third does not,
    // so 18 ticks are used and the other 22 would show a firing too many.
    for (int i = 0; i < 40; ++i) Move->Tick(0.5f);
    EXPECT_EQ(Done->Fired, 3);
}

TEST_F(SplineMove, AFreedEventIsNotFired)
{
    auto* gone = new TCountingEvent();
    Move->SetWayPoints(ThreeBySpeed(), gone);
    // Freed after SetWayPoints has taken it and before the move ends, so the component has to
    // notice by itself that the event is gone. The camera must still reach the last point.
    gone->Free();
    Move->Resume();
    Move->Tick(4.0f);  // must not reach the freed event
    ExpectNear(Eye(), {0, 300, 150});
}

TEST_F(SplineMove, ALookAtUnitGoneKeepsTheView)
{
    TWayPointArray pts = {Point({0, 0, 0}, {0, 1, 0}), Point({10, 0, 0})};
    pts[0].DirectionObj = 0x7FFFFFF0;  // no such object
    Move->SetWayPoints(pts, nullptr);
    Move->Resume();
    Move->Tick(0.5f);
    // The view stays on the first point's direction. Had the node fallen back to interpolating
    // toward the second point's +X, it would be near (0.707, 0.707, 0) by now.
    ExpectNear(Dir(), {0, 1, 0});
}

// The camera's spline branch steps the component only while bit 2048 is set.
TEST_F(SplineMove, TheCamerasSplineBranch)
{
    CameraClass* cam = new CameraClass("spline");
    cam->SetSplineWayPoints(ThreeBySpeed(), Done);  // without the bit: ignored
    cam->StartSplineMove();
    EXPECT_TRUE(cam->TestFlags(CAM_SPLINE));
    // Way points given before StartSplineMove are dropped, not kept for later, so they have to be
    // set again after it.
    EXPECT_EQ(cam->GetSplineMove().Nodes().size(), 0u);
    cam->SetSplineWayPoints(ThreeBySpeed(), Done);
    EXPECT_EQ(cam->GetSplineMove().Nodes().size(), 3u);
    cam->ResumeSplineMove();
    // Update counts in milliseconds where Tick counts in seconds: 1000 is 1 s, or 150 units along
    // the first segment.
    cam->Update(1000);
    TD3DXVector3 eye;
    cam->GetPosition(eye);
    ExpectNear(eye, {0, 150, 0});
    cam->RewindSplineMove();
    EXPECT_TRUE(cam->GetSplineMove().Paused());
    cam->ResumeSplineMove();
    EXPECT_FALSE(cam->GetSplineMove().Paused());
    // Stopping does two things: it clears the bit and pauses the component. A later resume
    // therefore needs StartSplineMove first.
    cam->StopSplineMove();
    EXPECT_FALSE(cam->TestFlags(CAM_SPLINE));
    EXPECT_TRUE(cam->GetSplineMove().Paused());
    cam->ResumeSplineMove();  // without the bit: ignored
    EXPECT_TRUE(cam->GetSplineMove().Paused());
    cam->Free();
    EXPECT_EQ(Done->Fired, 0);
}

}  // namespace
