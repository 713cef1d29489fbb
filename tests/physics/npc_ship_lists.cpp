// The NPC flight on the scene's own ship operations: a leader is followed
// only when the root knows it as a ship, and static obstacles come from the
// ships' list of the frame, not from turrets or wings.
#include <gtest/gtest.h>

#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_NPCPhysicComponent.h"
#include "support/TestSupport.h"
#include "tests/physics/NPCKit.h"

namespace {

using npckit::Params;

TEST(NPCShipLists, OnlyAShipTheRootKnowsIsFollowed)
{
    npckit::TNPCWorld w(true);
    BaseAIUnitClass* leader = w.Ship("leader", {0, 0, 0});
    BaseAIUnitClass* plain = w.Ship("plain", {0, 300, 0}, Params(), 20, true, 0);
    BaseAIUnitClass* f = w.Ship("f", {-400, 0, 0});
    f->NPCComponent->DoFollowToObject(plain->GetOwnerBRU(), false, nullptr, FOLLOW_IN_FORMATION, 0);
    EXPECT_EQ(f->NPCComponent->States, 0u) << "a unit without ship flags is no ship";
    EXPECT_TRUE(plain->NPCComponent->Followers.empty());
    f->NPCComponent->DoFollowToObject(leader->GetOwnerBRU(), false, nullptr, FOLLOW_IN_FORMATION, 0);
    EXPECT_TRUE(f->NPCComponent->IsState(DOFOLLOWTOOBJECT));
    EXPECT_TRUE(leader->IsFollower(f));
    for (int i = 0; i < 10; ++i) {
        leader->Tick(30);
        f->Tick(30);
        npckit::TNPCWorld::Sync(f);
    }
    EXPECT_GT(f->Position.x, -400) << "it flies toward its slot";
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST(NPCShipLists, StaticObstaclesAreShipsOfTheFrame)
{
    npckit::TNPCWorld w(true);
    BaseAIUnitClass* station = w.Ship("station", {600, 0, 0}, Params(MT_BIG, true), 100);
    w.Ship("turret", {600, 100, 0}, Params(MT_BIG, true), 50, true, 0x2);
    w.Ship("wing", {600, -100, 0}, Params(MT_BIG, true), 50, true, 0x40000);
    BaseAIUnitClass* f = w.Ship("f", {500, 0, 0});
    f->Tick(30);
    TPFObjectsManager* obstacles = f->NPCComponent->Obstacles;
    ASSERT_EQ(obstacles->GetStaticCount(), 1);
    TBaseRenderUnit* u = nullptr;
    EXPECT_TRUE(obstacles->GetStaticObj(0, u));
    EXPECT_EQ(u, station->GetOwnerBRU());
    BoundingSphereStruct* s = nullptr;
    EXPECT_TRUE(obstacles->GetStaticSphere(0, s));
    EXPECT_FALSE(obstacles->GetStaticSphere(1, s));
}

}  // namespace
