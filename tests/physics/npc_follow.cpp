// Following a resting leader: inside the station band round its slot the
// follower holds where it is; from beyond the band it flies in and comes to
// rest inside it.
#include <gtest/gtest.h>

#include <algorithm>

#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_NPCPhysicComponent.h"
#include "render/RE_Geometry.h"
#include "support/TestSupport.h"
#include "tests/physics/NPCKit.h"

using yorv_test::Reports;

namespace {

float Distance3(const TD3DXVector3& a, const TD3DXVector3& b)
{
    TD3DXVector3 d;
    VecSub(a, b, d);
    return VecLength(d);
}

struct TRestingCase {
    const char* Name;
    TD3DXVector3 Start;
    bool Holds;  // it never leaves its start; else it ends nearer
};

TEST(NPCFollow, ARestingLeadersFollowerKeepsToTheStationBand)
{
    // The band: the leader's speed gives no heading, so thrust comes only
    // beyond 250 (150 + 100) of the slot.
    const TRestingCase cases[] = {
        {"near, ahead", {61, -12, 0}, true},
        {"near, beside", {0, 200, 0}, true},
        {"beyond the band, ahead", {600, 0, 0}, false},
        {"far behind", {-2000, 300, 0}, false},
    };
    for (const TRestingCase& c : cases) {
        npckit::TNPCWorld w;
        BaseAIUnitClass* leader = w.Ship("leader", {0, 0, 0});
        BaseAIUnitClass* f = w.Ship("f", c.Start);
        f->NPCComponent->DoFollowToObject(leader->GetOwnerBRU(), false, nullptr, 0, 10);
        TD3DXVector3 slot, pos;
        leader->GetFollowPosition(f->NPCComponent, slot);
        float farthestFromStart = 0;
        for (int i = 0; i < 2000; ++i) {
            f->Tick(30);
            npckit::TNPCWorld::Sync(f);
            f->GetPosition(pos);
            farthestFromStart = std::max(farthestFromStart, Distance3(pos, c.Start));
        }
        EXPECT_LE(Distance3(pos, slot), 250.0f) << c.Name;
        EXPECT_LT(f->GetSpeed(), 1.0f) << c.Name;
        if (c.Holds)
            EXPECT_LT(farthestFromStart, 1e-3f) << c.Name;
        else
            EXPECT_GT(farthestFromStart, 300.0f) << c.Name;
        EXPECT_TRUE(f->NPCComponent->IsState(DOFOLLOWTOOBJECT)) << c.Name;
        EXPECT_TRUE(Reports().empty()) << c.Name;
    }
}

}  // namespace
