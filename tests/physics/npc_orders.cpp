// The NPC flight's orders over real flight units on plain render units: the
// formation slots, following and its afterburner rules, done callbacks,
// freed leaders and followers, obstacle masks and gathering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_NPCPhysicComponent.h"
#include "render/RE_Geometry.h"
#include "support/TestSupport.h"
#include "tests/physics/NPCKit.h"

using yorv_test::Reports;

namespace {

using npckit::Params;
using npckit::TCountingTask;

// Compares axis by axis, so two points may lie slightly more than eps apart in a straight line and
// still pass. A NaN in either point makes it false.
bool Near(const TD3DXVector3& a, const TD3DXVector3& b, float eps = 1e-3f)
{
    return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}

float Distance3(const TD3DXVector3& a, const TD3DXVector3& b)
{
    TD3DXVector3 d;
    VecSub(a, b, d);
    return VecLength(d);
}

// Spells a vector out for failure messages.
std::string Text(const TD3DXVector3& v)
{
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

// Holds one world for a test's ships and tasks. Tests that run a table of cases build a fresh
// local world per case instead, so that no order, force or follower is carried into the next row.
class NPCOrders : public ::testing::Test {
protected:
    // Puts the task among the world's objects, which leaves its freeing to the world. A test that
    // frees its task itself must create it with new and not through here, or it would be freed
    // twice.
    TCountingTask* Task()
    {
        auto* t = new TCountingTask();
        W.Objects.push_back(t);
        return t;
    }
    static TNPCPhysicComponent* NPC(BaseAIUnitClass* f) { return f->NPCComponent; }
    static float Speed(BaseAIUnitClass* f) { return f->GetSpeed(); }

    npckit::TNPCWorld W;
};

// --- Formation ---------------------------------------------------------------------------------

TEST_F(NPCOrders, FormationSlotsAndAFollowerOutsideIt)
{
    // Leader radius 20, followers 10; collision factors 1.5 and 2.
    TShipPhysicParams lp = Params();
    // The collision factors differ from 1 so that a slot computed with them is told apart from one
    // computed with the bare radii.
    lp.CollDist = 1.5f;
    BaseAIUnitClass* leader = W.Ship("leader", {1000, 500, 0}, lp, 20);
    std::vector<BaseAIUnitClass*> wing;
    TShipPhysicParams fp = Params();
    fp.CollDist = 2;
    for (int i = 0; i < 8; ++i) wing.push_back(W.Ship("w" + std::to_string(i), {0, 0, 0}, fp, 10));
    for (int i = 0; i < 7; ++i) NPC(leader)->AddFollower(NPC(wing[size_t(i)]), FOLLOW_IN_FORMATION);
    // Mode 1 makes a follower without a place in the formation: it counts in Followers but not in
    // Formation, hence 8 and 7 below.
    NPC(leader)->AddFollower(NPC(wing[7]), 1);
    ASSERT_EQ(NPC(leader)->Followers.size(), 8u);
    ASSERT_EQ(NPC(leader)->Formation.size(), 7u);

    // Formation slots use the bare radii, 20 + 10; the collision factors play no part in them.
    const float r = 30;  // R1 + R2
    struct TSlot {
        float Ahead, Side;
    };
    // Slots go in pairs, the even index to -Y and the odd to +Y. Each pair lies 50 further back
    // and 100 further out than the one before. Slot 0 is 125 ahead and 130 aside, so with the
    // leader at (1000, 500) it is (1125, 370).
    const TSlot slots[] = {
        {125, -(r + 100)}, {125, r + 100}, {75, -(r + 200)}, {75, r + 200},
        {25, -(r + 300)},  {25, r + 300},  {-25, -(r + 400)},
    };
    for (size_t i = 0; i < 7; ++i) {
        TD3DXVector3 p;
        leader->GetFollowPosition(NPC(wing[i]), p);
        const TD3DXVector3 want{1000 + slots[i].Ahead, 500 + slots[i].Side, 0};
        EXPECT_TRUE(Near(p, want)) << "slot " << i << ": " << Text(p);
    }
    TD3DXVector3 p;
    leader->GetFollowPosition(NPC(wing[7]), p);
    // Here the factors do count: 1.5 x 20 + 2 x 10 = 50 behind the leader, giving (950, 500).
    EXPECT_TRUE(Near(p, {1000 - (1.5f * 20 + 2 * 10), 500, 0})) << "outside: behind by both collision radii";

    // A member leaving moves the later ones up.
    EXPECT_TRUE(NPC(leader)->RemoveFollower(NPC(wing[0])));
    // Removing a unit that is no longer a follower answers false and is not fatal, unlike adding
    // one twice.
    EXPECT_FALSE(NPC(leader)->RemoveFollower(NPC(wing[0])));
    leader->GetFollowPosition(NPC(wing[1]), p);
    // The slot comes from the place in the list: wing 1 moves from slot 1 on the +Y side to slot 0
    // on the -Y side, at y = 500 - 130 = 370.
    EXPECT_TRUE(Near(p, {1125, 500 - (r + 100), 0})) << Text(p);
}

// A follow order leaves three traces at the leader: an entry in Followers, one in Formation if the
// mode asks for it, and a subscription. The first two go when the follower gets another order,
// while the subscription outlives it, so a later follow has to cope with a link that is already
// there.
TEST_F(NPCOrders, FollowingJoinsTheLeadersLists)
{
    BaseAIUnitClass* leader = W.Ship("leader", {0, 0, 0});
    BaseAIUnitClass* a = W.Ship("a", {-300, 0, 0});
    BaseAIUnitClass* b = W.Ship("b", {-300, 50, 0});
    NPC(a)->DoFollowToObject(leader->GetOwnerBRU(), false, nullptr, FOLLOW_IN_FORMATION, 70);
    NPC(b)->DoFollowToObject(leader->GetOwnerBRU(), true, nullptr, 1, 0);
    EXPECT_TRUE(NPC(a)->IsState(DOFOLLOWTOOBJECT));
    EXPECT_FALSE(NPC(a)->IsState(FOLLOWUSERUNDOWN));
    EXPECT_TRUE(NPC(b)->IsState(FOLLOWUSERUNDOWN));
    EXPECT_EQ(NPC(a)->FollowDistance, 70);
    EXPECT_EQ(NPC(leader)->Followers.size(), 2u);
    EXPECT_EQ(NPC(leader)->Formation.size(), 1u);
    EXPECT_TRUE(leader->IsFollower(a));
    EXPECT_FALSE(a->IsFollower(leader));
    // A new order of a follower leaves the lists (code 5), the link stays.
    NPC(a)->MoveToPoint({0, 0, 1000}, nullptr, nullptr);
    EXPECT_FALSE(leader->IsFollower(a));
    EXPECT_TRUE(NPC(leader)->IsSubscriber(NPC(a)));
    // Following again does not link twice, nor add twice.
    NPC(b)->DoFollowToObject(leader->GetOwnerBRU(), false, nullptr, 1, 0);
    // The one entry is b: a left with its move order, and b's repeated follow did not add it
    // again.
    EXPECT_EQ(NPC(leader)->Followers.size(), 1u);
    const auto& subs = NPC(leader)->Subscribers();
    // Counts the entries, because IsSubscriber would answer true for a double link as well.
    EXPECT_EQ(std::count(subs.begin(), subs.end(), NPC(b)), 1);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(NPCOrders, FollowingAnUnknownShipOrItselfGivesNoOrder)
{
    BaseAIUnitClass* self = W.Ship("self", {0, 0, 0});
    // The last argument, false, keeps this ship out of what the root knows.
    BaseAIUnitClass* hidden = W.Ship("hidden", {100, 0, 0}, Params(), 20, false);
    // Gives the unit an order to lose: a follow that is refused still ends the order before it, so
    // States falls to 0 instead of staying on the move.
    NPC(self)->MoveToPoint({5000, 0, 0}, nullptr, nullptr);
    NPC(self)->DoFollowToObject(hidden->GetOwnerBRU(), true, nullptr, 2, 0);
    EXPECT_EQ(NPC(self)->States, 0u) << "not a ship the root knows";
    EXPECT_TRUE(NPC(hidden)->Followers.empty());
    NPC(self)->DoFollowToObject(self->GetOwnerBRU(), false, nullptr, 2, 0);
    EXPECT_EQ(NPC(self)->States, 0u);
    EXPECT_TRUE(NPC(self)->Followers.empty()) << "no unit follows itself";
    EXPECT_TRUE(Reports().empty());
}

// The second add must fail before it touches either list, so both still hold one entry after the
// throw.
TEST_F(NPCOrders, AddingAFollowerTwiceIsFatal)
{
    BaseAIUnitClass* leader = W.Ship("leader", {0, 0, 0});
    BaseAIUnitClass* a = W.Ship("a", {-300, 0, 0});
    NPC(leader)->AddFollower(NPC(a), 2);
    EXPECT_THROW(NPC(leader)->AddFollower(NPC(a), 2), EShutdownRequested);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].Message, "TNPCPhysicComponent.AddFollower - уже существует");
    EXPECT_EQ(NPC(leader)->Followers.size(), 1u);
    EXPECT_EQ(NPC(leader)->Formation.size(), 1u);
}

// --- Following -------------------------------------------------------------------------------

struct TFollowCase {
    const char* Name;
    // The leader starts at the origin and the slot is there too, so this is also the offset from
    // the slot; negative x is behind, as the leader flies +X.
    TD3DXVector3 Position;
    float Speed;      // along +X, set twice so the previous speed is the same
    bool Thrust;      // a force along the steering direction
    float SetSpeed;   // < 0: the speed is not set
    bool Brake;       // the force -dir x speed / 4
};

// Runs one movement step per row and reads the decision from the forces and the speed. Behind the
// slot the speed is first set near the leader's if the gap is small: 100 at 200 behind, 140 at
// 220. Thrust starts only past that near edge. Ahead of the slot, the outcome depends on the
// follower's own speed and on how far ahead it is.
TEST_F(NPCOrders, FollowingFromBehindAndAhead)
{
    // The slot of a follower outside the formation with collision factors 0
    // is the leader's position; the leader flies +X at 100.
    const TFollowCase cases[] = {
        {"far behind: thrust", {-1000, 0, 0}, 50, true, -1, false},
        {"just behind: speed matched, then thrust", {-220, 0, 0}, 200, true, 140, false},
        {"at the near edge behind: the leader's speed, no thrust", {-200, 0, 0}, 200, false, 100, false},
        {"ahead of the slot and near: brake", {50, 0, 0}, 120, false, -1, true},
        {"ahead but slow: nothing", {50, 0, 0}, 40, false, -1, false},
        {"ahead and far: thrust back", {1000, 0, 0}, 50, true, -1, false},
    };
    for (const TFollowCase& c : cases) {
        npckit::TNPCWorld w;
        BaseAIUnitClass* leader = w.Ship("leader", {0, 0, 0});
        leader->SetVelocityVector({100, 0, 0});
        BaseAIUnitClass* f = w.Ship("f", c.Position);
        NPC(f)->DoFollowToObject(leader->GetOwnerBRU(), false, nullptr, 1, 0);
        f->SetVelocityVector({c.Speed, 0, 0});
        f->SetVelocityVector({c.Speed, 0, 0});
        // MoveStep is called directly and not through Tick, so the step time is set by hand.
        NPC(f)->StepTime = 0.03f;
        NPC(f)->MoveStep(0.03f);
        // A full thrust has the length of the current top speed divided by the acceleration time.
        const float cur = f->PhysicParams.CurMaxVelocity / f->PhysicParams.AccelerateTime;
        // Thrust means exactly one force of that length pointing with the steering direction. The
        // row "ahead and far" passes the same test, since there the steering itself points back to
        // the slot.
        const bool thrust = NPC(f)->ForceCount == 1 && std::fabs(VecLength(NPC(f)->Forces[0]) - cur) < 1e-3f &&
                            VecDot(NPC(f)->Forces[0], NPC(f)->SteerDirection) > 0;
        EXPECT_EQ(thrust, c.Thrust) << c.Name;
        if (c.SetSpeed >= 0) {
            EXPECT_NEAR(Speed(f), c.SetSpeed, 1e-3) << c.Name;
        }
        if (c.Brake) {
            ASSERT_EQ(NPC(f)->ForceCount, 1) << c.Name;
            // At a speed of 120 the braking force is (-30, 0, 0).
            EXPECT_TRUE(Near(NPC(f)->Forces[0], {-c.Speed / 4, 0, 0})) << c.Name;
        }
        if (!c.Thrust && !c.Brake) {
            EXPECT_EQ(NPC(f)->ForceCount, 0) << c.Name;
        }
        EXPECT_FALSE(NPC(f)->IsState(HARDSETPOS));
        EXPECT_TRUE(Reports().empty()) << c.Name;
    }
}

// Runs 1000 ticks of 30 ms, so 30 seconds of flight. The leader rests, so its slot is read once
// and stays valid. With radii of 20 that slot is (125, -140, 0), about 2170 from the start, and
// the follower must end within about 217 of it.
TEST_F(NPCOrders, AFollowerCatchesUpOverTicks)
{
    BaseAIUnitClass* leader = W.Ship("leader", {0, 0, 0});
    BaseAIUnitClass* f = W.Ship("f", {-2000, 300, 0});
    NPC(f)->DoFollowToObject(leader->GetOwnerBRU(), false, nullptr, FOLLOW_IN_FORMATION, 0);
    TD3DXVector3 slot, pos;
    leader->GetFollowPosition(NPC(f), slot);
    f->GetPosition(pos);
    const float before = Distance3(pos, slot);
    for (int i = 0; i < 1000; ++i) {
        f->Tick(30);
        npckit::TNPCWorld::Sync(f);
    }
    f->GetPosition(pos);
    EXPECT_LT(Distance3(pos, slot), before / 10) << Text(pos) << " slot " << Text(slot);
    EXPECT_TRUE(NPC(f)->IsState(DOFOLLOWTOOBJECT));
}

struct TForsageCase {
    const char* Name;
    // When set, OnForsage is called on the leader with LeaderCurMax.
    bool LeaderForsage;
    float LeaderCurMax;  // set after the leader's forsage
    float LeaderMax;
    float LeaderSpeed;
    float Distance;
    bool OwnForsage;  // already at ForsageVelocity 400
    // Expectations: forsage on at this velocity (0: not asked), or braking
    // toward this one (-1: not braking).
    float OnAt;
    float BrakeTo;
};

// Rows in numbers: a leader in afterburner at 300 asks for 2 x 300 = 600, and one at 9000 would
// ask for 18000 but is held at 14000. At a distance of 3000 the larger of 200 and 300 is doubled
// to 600. A leader at 100 of its 200 is slow, and the follower brakes toward 0. At 190 the
// follower may use 1.1 x 250 = 275, so one already at 400 brakes down to that.
TEST_F(NPCOrders, AfterburnerRulesOfFollowing)
{
    const TForsageCase cases[] = {
        {"leader in forsage: twice its limit", true, 300, 200, 0, 500, false, 600, -1},
        {"at most 14000", true, 9000, 200, 0, 500, false, 14000, -1},
        {"far away: twice the larger top speed", false, 200, 300, 0, 3000, false, 600, -1},
        {"slow leader: off", false, 200, 200, 100, 500, true, 0, 0},
        {"matching leader: 1.1 x its top", false, 200, 250, 190, 500, false, 275, -1},
        {"in forsage above that: brake to it", false, 200, 250, 190, 500, true, 0, 275},
    };
    for (const TForsageCase& c : cases) {
        npckit::TNPCWorld w;
        TShipPhysicParams lp = Params();
        lp.MaxVelocity = c.LeaderMax;
        // The leader is made with a limit no higher than its top speed; in the afterburner rows
        // OnForsage then lifts it, from 200 to 300 in the first.
        lp.CurMaxVelocity = std::min(c.LeaderCurMax, c.LeaderMax);
        BaseAIUnitClass* leader = w.Ship("leader", {0, 0, 0}, lp);
        if (c.LeaderForsage) NPC(leader)->OnForsage(c.LeaderCurMax);
        leader->SetVelocityVector({c.LeaderSpeed, 0, 0});
        BaseAIUnitClass* f = w.Ship("f", {-c.Distance, 0, 0});
        // The true asks for FOLLOWUSERUNDOWN, the state that is also set by hand before
        // FollowForsage is called in the test below.
        NPC(f)->DoFollowToObject(leader->GetOwnerBRU(), true, nullptr, 1, 0);
        f->SetVelocityVector({150, 0, 0});
        if (c.OwnForsage) NPC(f)->OnForsage(400);
        NPC(f)->StepTime = 0.03f;
        NPC(f)->MoveStep(0.03f);
        // The two skip values differ: 0 in OnAt means nothing is asked, whereas 0 in BrakeTo is a
        // real target, as in the slow leader's row, and -1 stands for no braking.
        if (c.OnAt > 0) {
            EXPECT_TRUE(NPC(f)->IsForsage()) << c.Name;
            EXPECT_FLOAT_EQ(NPC(f)->ForsageVelocity, c.OnAt) << c.Name;
            EXPECT_FLOAT_EQ(f->PhysicParams.CurMaxVelocity, c.OnAt) << c.Name;
        }
        if (c.BrakeTo >= 0) {
            EXPECT_TRUE(NPC(f)->Modes & PHMODE_BRAKE) << c.Name;
            EXPECT_FLOAT_EQ(NPC(f)->BrakeTargetVelocity, c.BrakeTo) << c.Name;
        } else {
            EXPECT_FALSE(NPC(f)->Modes & PHMODE_BRAKE) << c.Name;
        }
        EXPECT_TRUE(Reports().empty()) << c.Name;
    }
}

TEST_F(NPCOrders, FollowStepsWithoutALeaderFlightUnitAreFatal)
{
    BaseAIUnitClass* f = W.Ship("f", {0, 0, 0});
    // Sets the following states without an order, so the move target has no unit behind it, a
    // condition DoFollowToObject would not leave.
    NPC(f)->SetState(DOFOLLOWTOOBJECT | FOLLOWUSERUNDOWN);
    EXPECT_THROW(NPC(f)->FollowForsage(), EShutdownRequested);
    EXPECT_THROW(NPC(f)->CalcFollowVelocity(), EShutdownRequested);
    ASSERT_EQ(Reports().size(), 2u);
    // Reports are kept in call order, so this first one belongs to the FollowForsage call,
    // whatever method its text names.
    EXPECT_EQ(Reports()[0].Message, "BasePhysicUnitClass.CalcFollowVelocity(): not c_PhMovePoint.GetVelocity");
    EXPECT_EQ(Reports()[1].Message, "CalcFollowVelocity: TargetBPU = nil");
    for (const auto& r : Reports()) EXPECT_EQ(r.Flags, "mhl");
}

TEST_F(NPCOrders, ATickAfterItsUnitIsGoneIsFatal)
{
    BaseAIUnitClass* f = W.Ship("f", {0, 0, 0});
    // Kept before the link is cut, because the flight unit cannot give it back afterwards.
    TBaseRenderUnit* unit = f->GetOwnerBRU();
    f->ForgetOwnerUnit();
    EXPECT_THROW(NPC(f)->Tick(30), EShutdownRequested);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].Message, "TNPCPhysicComponent.Tick: OwnerBRU=nil - tick was called after obj release");
    EXPECT_EQ(Reports()[0].Flags, "mhl");
    // Linked again for the world's own freeing.
    f->SetOwnerBRU(unit);
}

// --- Done callbacks ----------------------------------------------------------------------------

TEST_F(NPCOrders, ACallbackFiresOnceWhateverEndsTheOrderAgain)
{
    // The first end is either the leader's freeing or an arrival; the value then also decides
    // whether a teleport is added to the later ends. In each case the count must stay at 1 through
    // everything that follows.
    enum class TEnd { Stop, Teleport, FreedLeader };
    for (TEnd end : {TEnd::Stop, TEnd::Teleport, TEnd::FreedLeader}) {
        npckit::TNPCWorld w;
        auto* task = new TCountingTask();
        w.Objects.push_back(task);
        BaseAIUnitClass* leader = w.Ship("leader", {0, 0, 0});
        BaseAIUnitClass* f = w.Ship("f", {-500, 0, 0});
        TNPCPhysicComponent* npc = NPC(f);
        if (end == TEnd::FreedLeader) {
            npc->DoFollowToObject(leader->GetOwnerBRU(), false, task, 1, 0);
            // The order ends inside this call, without a tick.
            w.FreeShip(leader);
        } else {
            // Arrival of a small unit ends the order.
            npc->MoveToPoint({-500, 10, 0}, nullptr, task);
            // The target is 10 away, near enough for one tick to count as arrival.
            f->Tick(30);
        }
        EXPECT_EQ(task->Count, 1);
        EXPECT_EQ(npc->States, 0u);
        EXPECT_EQ(npc->DoneCallback, nullptr);
        EXPECT_FALSE(npc->IsSubscriber(task)) << "the callback's link went with it";
        // Whatever ends an order now must not call the old task.
        if (end == TEnd::Teleport) npc->AITeleportToPoint(IdentityMatrix);
        // A little speed gives the stop order something to brake, so the tick after it runs a stop
        // and not just an idle step.
        f->SetVelocityVector({0.5f, 0, 0});
        npc->Stop();
        f->Tick(30);
        npc->StopMove();
        EXPECT_EQ(task->Count, 1);
        EXPECT_TRUE(Reports().empty());
    }
}

// Stop takes over the interrupted order's callback instead of calling or dropping it. The call
// comes when the brake has brought the unit to rest, and a second stop at rest has no callback
// left to call.
TEST_F(NPCOrders, AStopEndsTheInterruptedOrdersCallbackOnce)
{
    auto* task = Task();
    BaseAIUnitClass* f = W.Ship("f", {0, 0, 0});
    NPC(f)->MoveToPoint({5000, 0, 0}, nullptr, task);
    f->SetVelocityVector({100, 0, 0});
    NPC(f)->Stop();
    EXPECT_EQ(task->Count, 0) << "the stop order itself ends nothing";
    // Ends at the callback; the limit of 400 ticks, 12 seconds, keeps a brake that never finishes
    // from hanging the test.
    for (int i = 0; i < 400 && task->Count == 0; ++i) f->Tick(30);
    EXPECT_EQ(task->Count, 1) << "the brake ends with the old order's callback";
    EXPECT_EQ(Speed(f), 0);
    NPC(f)->Stop();
    f->Tick(30);
    EXPECT_EQ(task->Count, 1);
}

TEST_F(NPCOrders, AFreedCallbackEndsItsOrderUncalled)
{
    // Made with new and not through Task(), because the test frees it itself.
    auto* task = new TCountingTask();
    BaseAIUnitClass* f = W.Ship("f", {0, 0, 0});
    NPC(f)->MoveToPoint({5000, 0, 0}, nullptr, task);
    ASSERT_TRUE(NPC(f)->IsSubscriber(task));
    task->Free();  // ASan: nothing may call it now
    // The component is subscribed to its task, and the task's freeing must clear the pointer and
    // end the order at once, before any tick.
    EXPECT_EQ(NPC(f)->DoneCallback, nullptr);
    EXPECT_EQ(NPC(f)->States, 0u);
    f->Tick(30);
    NPC(f)->StopMove();
}

// A task that gives its unit the next order from its done call.
class TReorderingTask : public TCountingTask {
public:
    // Gives a new order on the first call only; without that condition each arrival would start
    // another move and the count would never settle.
    void OrderDone() override
    {
        TCountingTask::OrderDone();
        if (Count == 1) Unit->MoveToPoint({5, 0, 0}, nullptr, this);
    }
    TNPCPhysicComponent* Unit = nullptr;
};

TEST_F(NPCOrders, ACallbackMayGiveTheNextOrder)
{
    BaseAIUnitClass* f = W.Ship("f", {0, 0, 0});
    auto* task = new TReorderingTask();
    W.Objects.push_back(task);
    task->Unit = NPC(f);
    NPC(f)->MoveToPoint({0, 5, 0}, nullptr, task);
    f->Tick(30);  // arrives: the task orders the next move with itself
    EXPECT_EQ(task->Count, 1);
    // The old callback has to be cleared before OrderDone is called. Cleared after it, the order
    // just given from inside the call would lose its task, and the second arrival would count
    // nothing.
    EXPECT_EQ(NPC(f)->DoneCallback, task);
    EXPECT_TRUE(NPC(f)->IsSubscriber(task));
    f->Tick(30);
    EXPECT_EQ(task->Count, 2) << "once per order";
    EXPECT_EQ(NPC(f)->DoneCallback, nullptr);
    EXPECT_FALSE(NPC(f)->IsSubscriber(task));
}

// A new order drops the callback of the one it replaces, uncalled and unlinked. This differs from
// Stop, which carries the callback on to the end of the brake.
TEST_F(NPCOrders, ANewCallbackReplacesTheOldOne)
{
    auto* first = Task();
    auto* second = Task();
    BaseAIUnitClass* f = W.Ship("f", {0, 0, 0});
    NPC(f)->MoveToPoint({5000, 0, 0}, nullptr, first);
    NPC(f)->MoveToPoint({5000, 0, 0}, nullptr, second);
    EXPECT_FALSE(NPC(f)->IsSubscriber(first));
    NPC(f)->StopMove();
    EXPECT_EQ(first->Count, 0);
    EXPECT_EQ(second->Count, 1);
}

// --- Freed leaders and followers ---------------------------------------------------------------

TEST_F(NPCOrders, AFreedLeaderEndsEachFollowersOrder)
{
    BaseAIUnitClass* leader = W.Ship("leader", {0, 0, 0});
    BaseAIUnitClass* a = W.Ship("a", {-300, 0, 0});
    BaseAIUnitClass* b = W.Ship("b", {-300, 80, 0});
    auto* ta = Task();
    auto* tb = Task();
    NPC(a)->DoFollowToObject(leader->GetOwnerBRU(), false, ta, 2, 0);
    // Both followers are in the formation, so the freeing has to reach more than one subscriber
    // and call each one's own task.
    NPC(b)->DoFollowToObject(leader->GetOwnerBRU(), false, tb, 2, 0);
    W.FreeShip(leader);
    for (BaseAIUnitClass* f : {a, b}) {
        // Checked before the tick, so it is the freeing itself that must have ended the order and
        // dropped the target.
        EXPECT_EQ(NPC(f)->States, 0u);
        EXPECT_FALSE(NPC(f)->MovePoint->HasTarget());
        f->Tick(30);  // ASan: nothing of the leader is read
    }
    EXPECT_EQ(ta->Count, 1);
    EXPECT_EQ(tb->Count, 1);
    EXPECT_TRUE(Reports().empty());
}

// Freeing a follower acts on two others: the leader loses it from both lists and has its own order
// ended with the callback, and the remaining wingman is released from its fixed position because
// its slot has moved.
TEST_F(NPCOrders, AFreedFollowerLeavesAndEndsItsLeadersOrder)
{
    BaseAIUnitClass* leader = W.Ship("leader", {0, 0, 0});
    BaseAIUnitClass* a = W.Ship("a", {-300, 0, 0});
    BaseAIUnitClass* b = W.Ship("b", {-300, 80, 0});
    auto* task = Task();
    NPC(leader)->MoveToPoint({9000, 0, 0}, nullptr, task);
    NPC(a)->DoFollowToObject(leader->GetOwnerBRU(), false, nullptr, 2, 0);
    NPC(b)->DoFollowToObject(leader->GetOwnerBRU(), false, nullptr, 2, 0);
    // Set by hand so that its clearing can be seen after a is freed.
    NPC(b)->SetState(HARDSETPOS);
    W.FreeShip(a);
    EXPECT_EQ(NPC(leader)->Followers.size(), 1u);
    ASSERT_EQ(NPC(leader)->Formation.size(), 1u);
    EXPECT_EQ(NPC(leader)->Formation[0], NPC(b));
    EXPECT_FALSE(NPC(b)->IsState(HARDSETPOS)) << "the formation closed up";
    EXPECT_EQ(NPC(leader)->States, 0u) << "kept: the leader's order ends too";
    EXPECT_EQ(task->Count, 1);
    // Ticks both survivors, so that a pointer to the freed follower left in either would be used
    // here.
    leader->Tick(30);
    b->Tick(30);
}

// --- Other orders ------------------------------------------------------------------------------

TEST_F(NPCOrders, OrdersByNameThroughTheRoot)
{
    BaseAIUnitClass* target = W.Ship("Target_1", {300, 0, 0});
    BaseAIUnitClass* f = W.Ship("f", {0, 0, 0});
    INPCController* npc = nullptr;
    ASSERT_TRUE(f->GetNPCControllerInterface(npc));
    // An unknown name gives no order and no report.
    npc->ApproachToObjectByName("nobody", "", "");
    EXPECT_EQ(NPC(f)->States, 0u);
    npc->ApproachToObjectByName("Target_1", "x", "y");
    EXPECT_TRUE(NPC(f)->IsState(DOMOVETOPOINT));
    TBaseRenderUnit* t = nullptr;
    EXPECT_TRUE(NPC(f)->MovePoint->GetTarget(t));
    EXPECT_EQ(t, target->GetOwnerBRU());
    npc->FollowByName("Target_1", "", 40, true, 2);
    // The arguments of FollowByName arrive as in DoFollowToObject: true sets the second state, and
    // mode 2 makes f a follower of the target.
    EXPECT_TRUE(NPC(f)->IsState(DOFOLLOWTOOBJECT | FOLLOWUSERUNDOWN));
    EXPECT_TRUE(target->IsFollower(f));
    const TD3DXVector3 end{0, 1, 0};
    npc->MoveToPoint({1, 2, 3}, &end, 0, 0, "");
    // A move to a point given through the interface leaves the leader's lists too, like the direct
    // call.
    EXPECT_FALSE(target->IsFollower(f));
    TD3DXVector3 p, e;
    NPC(f)->MovePoint->GetTargetPos(p);
    NPC(f)->MovePoint->GetEndDirection(e);
    EXPECT_TRUE(Near(p, {1, 2, 3}));
    EXPECT_TRUE(Near(e, end));
    // Setting the position ends the running move, so the unit does not fly on from its new place.
    npc->SetPosition(7, 8, 9);
    EXPECT_EQ(NPC(f)->States, 0u);
    EXPECT_EQ(f->Position.x, 7);
    TD3DXMatrix m = IdentityMatrix;
    // The x translation of a Direct3D row-vector matrix.
    m._41 = 50;
    npc->AITeleportToPoint(m);
    EXPECT_EQ(f->Position.x, 50);
}

// A resting container is sent off at 200 with a turn of length 1, and only lengths are checked,
// not directions. One that already moves enters the same state but keeps its speed of 3, and a
// unit of another type gets no order at all.
TEST_F(NPCOrders, ContainerStart)
{
    BaseAIUnitClass* still = W.Ship("still", {0, 0, 0}, Params(MT_CONTAINER));
    BaseAIUnitClass* moving = W.Ship("moving", {500, 0, 0}, Params(MT_CONTAINER));
    BaseAIUnitClass* fighter = W.Ship("fighter", {900, 0, 0});
    moving->SetVelocityVector({3, 0, 0});
    NPC(still)->ContainerStart();
    NPC(moving)->ContainerStart();
    NPC(fighter)->ContainerStart();
    EXPECT_TRUE(NPC(still)->IsState(CONTAINERMOVE));
    EXPECT_NEAR(Speed(still), 200, 1e-3) << "off at its top speed";
    EXPECT_NEAR(still->GetAngularVector()->GetLength(), 1, 1e-5);
    EXPECT_FLOAT_EQ(NPC(still)->ContainerSpin, 1.5f);
    EXPECT_NEAR(NPC(still)->TargetDistance, 200, 1e-3);
    EXPECT_TRUE(NPC(moving)->IsState(CONTAINERMOVE));
    EXPECT_FLOAT_EQ(Speed(moving), 3) << "a moving container keeps its motion";
    EXPECT_EQ(NPC(fighter)->States, 0u);
}

// The limit is exact: 1001 ms is refused as a whole, 1000 ms is carried out. The target lies off
// the flight direction so that steering, turning and rolling would all have work to do if the long
// step ran.
TEST_F(NPCOrders, AStepLongerThanASecondDoesNothing)
{
    BaseAIUnitClass* f = W.Ship("f", {0, 0, 0});
    NPC(f)->MoveToPoint({0, 5000, 3000}, nullptr, nullptr);
    f->SetVelocityVector({50, 0, 0});
    // A copy, not a reference; otherwise the comparison after the tick would hold the matrix
    // against itself.
    const TD3DXMatrix before = f->Orientation->Matrix;
    const float roll = f->RollComponent->GetRollAngle();
    f->Tick(1001);
    EXPECT_EQ(f->Position.x, 0);
    EXPECT_EQ(f->Position.y, 0);
    EXPECT_EQ(Speed(f), 50);
    EXPECT_EQ(NPC(f)->ForceCount, 0);
    EXPECT_EQ(f->GetAngularVector()->GetLength(), 0);
    // Compares bytes, so even a rounding change from a skipped turn that was computed after all
    // would show.
    EXPECT_EQ(std::memcmp(&before, &f->Orientation->Matrix, sizeof before), 0);
    EXPECT_EQ(f->RollComponent->GetRollAngle(), roll);
    f->Tick(1000);
    EXPECT_GT(f->Position.x, 0);
}

// --- Obstacles ---------------------------------------------------------------------------------

TEST_F(NPCOrders, DynamicObstacleMasksAtCreation)
{
    // The lists are filled as units are made, in both directions: a new unit takes in those
    // already there and is added to theirs. So "fresh" is made last, when the others can be
    // checked from both sides. The units share one position, which shows that distance has no say
    // in the list.
    BaseAIUnitClass* small = W.Ship("small", {0, 0, 0}, Params(MT_SMALL, true));
    BaseAIUnitClass* barga = W.Ship("barga", {0, 0, 0}, Params(MT_BARGA, true));
    BaseAIUnitClass* big = W.Ship("big", {0, 0, 0}, Params(MT_BIG, true));
    BaseAIUnitClass* box = W.Ship("box", {0, 0, 0}, Params(MT_CONTAINER, true));
    BaseAIUnitClass* shy = W.Ship("shy", {0, 0, 0}, Params(MT_SMALL, false));
    BaseAIUnitClass* fresh = W.Ship("fresh", {0, 0, 0}, Params(MT_SMALL, true));
    auto has = [](BaseAIUnitClass* f, BaseAIUnitClass* other) {
        const auto& l = f->NPCComponent->Obstacles->DynamicList;
        return std::find(l.begin(), l.end(), other->GetOwnerBRU()) != l.end();
    };
    // The masks are sets of bits: 22 is 2 + 4 + 16, and the container's 86 is the same set with 64
    // added. A mask of 0 takes in nothing.
    EXPECT_EQ(NPC(fresh)->DynamicMask, 22u);
    EXPECT_EQ(NPC(barga)->DynamicMask, 4u);
    EXPECT_EQ(NPC(box)->DynamicMask, 86u);
    EXPECT_EQ(NPC(big)->DynamicMask, 0u);
    EXPECT_TRUE(has(fresh, small));
    EXPECT_TRUE(has(fresh, barga));
    EXPECT_FALSE(has(fresh, big)) << "big units are no dynamic obstacles";
    EXPECT_FALSE(has(fresh, box)) << "not in the mask of a small unit";
    EXPECT_FALSE(has(fresh, shy)) << "not used in finding the way";
    EXPECT_TRUE(has(small, fresh));
    EXPECT_FALSE(has(barga, fresh)) << "a barga takes only bargas";
    EXPECT_TRUE(has(box, fresh));
    EXPECT_TRUE(has(shy, fresh)) << "the fresh unit joins the shy unit's list";
    EXPECT_FALSE(has(fresh, fresh));
    // By hand: the mask filters; a freed obstacle leaves the list.
    NPC(barga)->AddDynamicObstacle(small->GetOwnerBRU());
    // The mask also guards the direct call: a unit outside it is passed over quietly.
    EXPECT_FALSE(has(barga, small));
    W.FreeShip(small);
    // Of small and barga just the barga is left, so it moves down to index 0.
    EXPECT_EQ(NPC(fresh)->Obstacles->GetDynamicCount(), 1);
    TBaseRenderUnit* u = nullptr;
    BoundingSphereStruct* s = nullptr;
    EXPECT_TRUE(NPC(fresh)->Obstacles->GetDynamicObj(0, u));
    EXPECT_EQ(u, barga->GetOwnerBRU());
    EXPECT_TRUE(NPC(fresh)->Obstacles->GetDynamicSphere(0, s));
    // An index past the end answers false and sets the result to null, overwriting the sphere from
    // the call before.
    EXPECT_FALSE(NPC(fresh)->Obstacles->GetDynamicSphere(1, s));
    EXPECT_EQ(s, nullptr);
}

// The leader's smaller margin is 20 + 20 + 25 = 65, so at 100 it does not push, while the other
// unit at the same distance is inside 190 and does. A fellow is a unit following the same leader,
// and it is left out altogether.
TEST_F(NPCOrders, WhileFollowingTheLeaderIsPassedCloseAndFellowsAreNoObstacles)
{
    // All 100 from the follower: inside the common margin (20 + 20 + 150),
    // outside the leader's (20 + 20 + 25).
    BaseAIUnitClass* leader = W.Ship("leader", {0, 100, 0}, Params(MT_SMALL, true));
    W.Ship("other", {0, -100, 0}, Params(MT_SMALL, true));
    BaseAIUnitClass* fellow = W.Ship("fellow", {-100, 0, 0}, Params(MT_SMALL, true));
    BaseAIUnitClass* f = W.Ship("f", {0, 0, 0});
    // The three are known as obstacles from the start; following changes how they are treated, not
    // whether they are listed.
    ASSERT_EQ(NPC(f)->Obstacles->GetDynamicCount(), 3);
    NPC(fellow)->DoFollowToObject(leader->GetOwnerBRU(), false, nullptr, 2, 0);
    NPC(f)->DoFollowToObject(leader->GetOwnerBRU(), false, nullptr, 2, 0);
    f->SetVelocityVector({100, 0, 0});
    // AvoidObstacles adds to the forces present, so they are cleared first to make the count its
    // own.
    NPC(f)->ClearForces();
    NPC(f)->AvoidObstacles();
    ASSERT_EQ(NPC(f)->ForceCount, 1) << "only the other unit pushes";
    // The other unit lies at y = -100, so a push away from it has a positive y.
    EXPECT_GT(NPC(f)->Forces[0].y, 0) << "away from it";
    // Not following, the leader and the fellow push like any unit.
    NPC(f)->Stop();
    NPC(f)->ClearForces();
    NPC(f)->AvoidObstacles();
    EXPECT_EQ(NPC(f)->ForceCount, 3);
}

// The null unit has no sphere to offer, and that missing sphere is what the report names.
TEST_F(NPCOrders, AddingAUnitWithoutSphereIsFatal)
{
    BaseAIUnitClass* f = W.Ship("f", {0, 0, 0});
    EXPECT_THROW(NPC(f)->Obstacles->AddDynamicObj(nullptr), EShutdownRequested);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].Message, "TPFObjectsManager.AddDynamicObj : pSphere = nil");
}

// Gathering is tied to the distance from the last gather center, which starts at the origin. At
// 100 and 390 the unit is within 400 and nothing happens; at 401 it gathers and the center moves
// there. The next place, 1000, is 599 from that center, so it gathers again. An addition that
// forgets the center would gather in each tick or never again.
TEST_F(NPCOrders, GatheringWaitsUntilTheUnitLeavesTheOrigin)
{
    // Regather distance 2 x 200 = 400. A station near the start, a field far
    // out, a small unit (no static obstacle) and a station not used in
    // finding the way.
    BaseAIUnitClass* station = W.Ship("station", {150, 0, 0}, Params(MT_BIG, true), 100);
    BaseAIUnitClass* field = W.Ship("field", {1400, 0, 0}, Params(MT_FIELD, true), 100);
    W.Ship("other", {500, 0, 0}, Params(MT_SMALL, true));
    W.Ship("hidden", {450, 0, 0}, Params(MT_BIG, false), 100);
    BaseAIUnitClass* f = W.Ship("f", {100, 0, 0});
    TPFObjectsManager* obstacles = NPC(f)->Obstacles;
    EXPECT_FLOAT_EQ(obstacles->RegatherDistance, 400);
    f->Tick(30);
    EXPECT_EQ(obstacles->GetStaticCount(), 0) << "within 400 of the origin: nothing gathered";
    // No gathering means that the ships' list was not even asked for, so the cost is saved and not
    // just the result dropped.
    EXPECT_EQ(W.Ships->CachedCalls, 0);
    npckit::TNPCWorld::Place(f, {390, 0, 0});
    f->Tick(30);
    EXPECT_EQ(obstacles->GetStaticCount(), 0) << "still within";
    npckit::TNPCWorld::Place(f, {401, 0, 0});
    f->Tick(30);
    ASSERT_EQ(obstacles->GetStaticCount(), 1);
    TBaseRenderUnit* u = nullptr;
    EXPECT_TRUE(obstacles->GetStaticObj(0, u));
    // The unit at 450 is nearer than the station but is left out by its flag, and the field at
    // 1400 is too far from 401.
    EXPECT_EQ(u, station->GetOwnerBRU()) << "only the big unit used in finding the way, within reach";
    EXPECT_TRUE(Near(obstacles->GatherCenter, {401, 0, 0}, 0.5f));
    // Out to the field: the station is let go, the field taken.
    npckit::TNPCWorld::Place(f, {1000, 0, 0});
    f->Tick(30);
    ASSERT_EQ(obstacles->GetStaticCount(), 1);
    EXPECT_TRUE(obstacles->GetStaticObj(0, u));
    EXPECT_EQ(u, field->GetOwnerBRU());
    // Letting an obstacle go has to end the subscription too, or a unit no longer listed would
    // still notify the manager.
    EXPECT_FALSE(obstacles->IsSubscriber(station->GetOwnerBRU()));
    W.FreeShip(field);
    // The freed unit leaves the static list without another gathering.
    EXPECT_EQ(obstacles->GetStaticCount(), 0);
    EXPECT_FALSE(obstacles->GetStaticObj(0, u));
}

// --- Move targets ------------------------------------------------------------------------------

void CountLost(void* data) { ++*static_cast<int*>(data); }

// Takes one move target through its three conditions: no unit, a unit with a flight unit, and a
// unit without one. Axes and matrix need a flight unit. A position is available in each of them.
TEST_F(NPCOrders, MoveTargetPointsAndUnits)
{
    BaseAIUnitClass* ship = W.Ship("ship", {10, 20, 30});
    auto* bare = new TBaseRenderUnit();
    bare->InitBRU(nullptr);
    TD3DXMatrix m = IdentityMatrix;
    m._41 = 5;
    bare->SetBaseMatrix(m);
    bare->SmartTransform(nullptr);
    int lost = 0;
    // The function and its data are called when the target unit is lost; here they count in the
    // local variable.
    auto* mp = new TPhMovePoint(nullptr, &CountLost, &lost);
    TD3DXVector3 p, a, b, c;
    TD3DXMatrix basis;
    EXPECT_FALSE(mp->GetAxes(a, b, c));
    EXPECT_FALSE(mp->GetMatrix(basis));
    EXPECT_FALSE(mp->GetFollowPosition(p));
    mp->SetTarget(ship->GetOwnerBRU());
    EXPECT_TRUE(mp->HasTarget());
    mp->GetTargetPos(p);
    EXPECT_TRUE(Near(p, {10, 20, 30}));
    TD3DXVector3 v, d;
    // Starts at a value no speed can have, so a call that leaves it untouched is noticed.
    float s = -1;
    ship->SetVelocityVector({0, 30, 40});
    EXPECT_TRUE(mp->GetVelocity(v, d, s));
    EXPECT_FLOAT_EQ(s, 50);
    EXPECT_TRUE(mp->GetAxes(a, b, c));
    mp->SetPoint({1, 1, 1});
    EXPECT_FALSE(mp->HasTarget());
    mp->GetTargetPos(p);
    EXPECT_TRUE(Near(p, {1, 1, 1})) << "the point, not the unit followed before";
    // Going over to a fixed point must also unlink the old unit, or its freeing would still reach
    // this target.
    EXPECT_FALSE(ship->GetOwnerBRU()->IsSubscriber(mp));
    mp->SetTarget(bare);
    EXPECT_FALSE(mp->GetAxes(a, b, c)) << "no flight unit";
    // On false the axes are still filled in, with the world's own, so a caller that ignores the
    // answer gets usable directions.
    EXPECT_TRUE(Near(a, {1, 0, 0}) && Near(b, {0, 1, 0}) && Near(c, {0, 0, 1}));
    EXPECT_FALSE(mp->GetMatrix(basis));
    EXPECT_EQ(std::memcmp(&basis, &IdentityMatrix, sizeof basis), 0);
    EXPECT_FALSE(mp->GetFollowPosition(p)) << "a unit without flight unit answers false";
    EXPECT_TRUE(Near(p, {5, 0, 0}));
    // Reads the position while the unit still exists; this value is what the target answers after
    // the unit is gone.
    mp->GetTargetPos(p);
    if (bare->DiscardBRU()) bare->Free();
    EXPECT_FALSE(mp->HasTarget());
    // One call for the unit that was freed. Leaving the ship by SetPoint was a choice and did not
    // count as a loss.
    EXPECT_EQ(lost, 1);
    mp->GetTargetPos(p);
    EXPECT_TRUE(Near(p, {5, 0, 0})) << "the last read position";
    mp->Free();
    // Freeing a target that has no unit calls nothing.
    EXPECT_EQ(lost, 1);
}

// Create without arguments is a fatal call and not a way to make an empty target.
TEST_F(NPCOrders, AMoveTargetWithoutOwnerByThePlainConstructorIsRefused)
{
    EXPECT_THROW(TPhMovePoint::Create(), EShutdownRequested);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].Message, "TPhMovePoint.Create();");
}

TEST_F(NPCOrders, DynamicTargetsTrackAUnitAndKeepOnePosition)
{
    BaseAIUnitClass* ship = W.Ship("ship", {0, 0, 0});
    auto* t = new TPhDynamicTargetObj();
    IDynamicTargetObj* it = nullptr;
    ASSERT_TRUE(t->QueryInterface(IID_IDynamicTargetObj, reinterpret_cast<void**>(&it)));
    // Counted after the target exists, so the difference below is what the retargets added.
    const size_t live = LiveObjectCount();
    for (int i = 0; i < 3; ++i) t->SetTarget(ship->GetOwnerBRU());
    // Runs the pending destruction first; objects replaced by a retarget would otherwise still be
    // in the count.
    EODestroyManager().Process();
    EXPECT_EQ(LiveObjectCount(), live + 2) << "one maker and one position after three retargets";
    TD3DXVector3 p, v;
    EXPECT_TRUE(it->GetPos(p));
    ship->SetVelocityVector({4, 0, 0});
    EXPECT_TRUE(it->GetVelocity(v));
    IPhVector* vec = nullptr;
    EXPECT_TRUE(it->GetVelocityVector(vec));
    // The pointer is the unit's own vector and not a copy, so it follows later changes of speed.
    EXPECT_EQ(vec, ship->GetVelocityVector());
    npckit::TNPCWorld::Place(ship, {30, 40, 50});
    // Asked again after the move, so that (30, 40, 50) is the last position read before the ship
    // is freed.
    EXPECT_TRUE(it->GetPos(p));
    W.FreeShip(ship);
    EXPECT_FALSE(it->GetPos(p)) << "the unit is gone";
    EXPECT_TRUE(Near(p, {30, 40, 50})) << "with its last position";
    EODestroyManager().Process();
    // Taken once the ship's own objects are gone, so the 3 below come from the target alone.
    const size_t withoutShip = LiveObjectCount();
    t->Free();
    EODestroyManager().Process();
    EXPECT_EQ(LiveObjectCount(), withoutShip - 3) << "the target, its maker and its position";
    // A target that never had a unit is fatal to ask, whereas one that lost its unit, as above,
    // answers false.
    auto* empty = new TPhDynamicTargetObj();
    EXPECT_THROW(empty->GetPos(p), EShutdownRequested);
    EXPECT_THROW(empty->GetVelocity(v), EShutdownRequested);
    ASSERT_EQ(Reports().size(), 2u);
    EXPECT_EQ(Reports()[0].Message, "TPhDynamicTargetObj.GetPos: c_ITarget = nil");
    EXPECT_EQ(Reports()[1].Message, "TPhDynamicTargetObj.GetVelocity: c_ITarget = nil");
    empty->Free();
}

}  // namespace
