// Following a resting leader: inside the station band round its slot the
// follower holds where it is; from beyond the band it flies in and comes to
// rest inside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>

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

namespace {

// Answers the flight unit it is told, without telling anyone.
class TAnsweringUnit : public TBaseRenderUnit {
public:
    bool GetBPU(TEngineObject*& out) override
    {
        out = Answer;
        return out != nullptr;
    }
    TEngineObject* Answer = nullptr;
};

// Classes made and unmade in place by hand, at one address.
class TNoFlight : public TEngineObject {
public:
    ~TNoFlight() override = default;
};
class TFlightInPlace : public BaseAIUnitClass {
public:
    ~TFlightInPlace() override = default;
};

// The move target's flight unit is the cast of its unit's, whatever the link
// was turned to since the last ask: another flight unit, an object that is
// none, none at all, the unit made anew (which drops the link unannounced),
// and a unit class that answers its own way.
TEST(NPCFollow, TheTargetsFlightUnitFollowsTheUnitsLink)
{
    npckit::TNPCWorld w;
    BaseAIUnitClass* leader = w.Ship("leader", {0, 0, 0});
    BaseAIUnitClass* other = w.Ship("other", {500, 0, 0});
    BaseAIUnitClass* f = w.Ship("f", {-300, 0, 0});
    f->NPCComponent->DoFollowToObject(leader->GetOwnerBRU(), false, nullptr, 0, 10);
    TPhMovePoint* point = f->NPCComponent->MovePoint;
    TBaseRenderUnit* unit = leader->GetOwnerBRU();
    auto* plain = new TEngineObject();
    auto expectCast = [&](const char* what) {
        for (int i = 0; i < 2; ++i) {
            BaseAIUnitClass* got = nullptr;
            const bool has = point->GetBPU(got);
            EXPECT_EQ(got, FlightOf(point->Target)) << what;
            EXPECT_EQ(has, got != nullptr) << what;
        }
    };
    expectCast("the leader");
    unit->SetBPU(other);
    expectCast("another flight unit");
    unit->SetBPU(plain);
    expectCast("no flight unit");
    unit->SetBPU(nullptr);
    expectCast("none");
    unit->SetBPU(leader);
    expectCast("the leader again");
    unit->Init(nullptr);
    expectCast("made anew");
    unit->SetBPU(leader);
    expectCast("the leader once more");
    auto* answering = new TAnsweringUnit();
    answering->InitBRU(nullptr);
    point->SetTarget(answering);
    answering->Answer = leader;
    expectCast("answered: the leader");
    answering->Answer = other;
    expectCast("answered: another");
    answering->Answer = plain;
    expectCast("answered: no flight unit");
    // Another object at the same address, given with a link's change.
    alignas(64) static unsigned char place[std::max(sizeof(TNoFlight), sizeof(TFlightInPlace))];
    auto* none = new (place) TNoFlight();
    answering->Answer = none;
    expectCast("answered: no flight unit in place");
    none->~TNoFlight();
    auto* flight = new (place) TFlightInPlace();
    other->GetOwnerBRU()->SetBPU(other);
    answering->Answer = flight;
    expectCast("answered: a flight unit in its place");
    answering->Answer = nullptr;
    flight->~TFlightInPlace();
    point->SetTarget(unit);
    expectCast("the leader's unit");
    if (answering->DiscardBRU()) answering->Free();
    plain->Free();
}

}  // namespace
