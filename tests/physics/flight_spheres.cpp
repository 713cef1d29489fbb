// The avoidance's copies of the dynamic obstacles' spheres against the
// chain they stand for: after random ticks, moves, records made anew, flight
// units taken away and given back, owner links turned elsewhere, units freed
// and made again, lists written by hand, and units whose class answers its
// flight unit or sphere its own way, every ship's pushes are bit for bit the
// ones of the walk without copies, and every copy holds what the chain reads.
#include <gtest/gtest.h>

#include <cstring>
#include <typeinfo>
#include <vector>

#include "core/eClasses.h"
#include "physics/PE_ObstacleGrid.h"
#include "tests/physics/NPCKit.h"
#include "tests/physics/RandomKit.h"

namespace {

using phystest::TRandom;

// Answers no flight unit while Hide is set, without telling anyone.
class THidingUnit : public TBaseRenderUnit {
    YORV_BRU_CLASS(THidingUnit)
public:
    bool GetBPU(TEngineObject*& out) override
    {
        if (Hide) {
            out = nullptr;
            return false;
        }
        return TBaseRenderUnit::GetBPU(out);
    }
    bool Hide = false;
};

// Answers a sphere of its own while Swap is set; no registration of its
// own, so its class is its parent's.
class TSwappingUnit : public TBaseRenderUnit {
public:
    void GetBoundingSphere(BoundingSphereStruct*& sphere) override
    {
        if (Swap) {
            sphere = &Other;
            return;
        }
        TBaseRenderUnit::GetBoundingSphere(sphere);
    }
    bool Swap = false;
    BoundingSphereStruct Other;
};

using Forces = std::vector<TD3DXVector3>;

Forces Push(TNPCPhysicComponent* c)
{
    c->ClearForces();
    c->AvoidObstacles();
    return Forces(c->Forces.begin(), c->Forces.begin() + c->ForceCount);
}

bool Same(const Forces& a, const Forces& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

class FlightSpheresTest : public ::testing::Test {
protected:
    void TearDown() override { FlightSpheres().SetKept(true); }

    BaseAIUnitClass* Make(int i, TRandom& rnd)
    {
        TBaseRenderUnit* unit = nullptr;
        const uint32_t kind = rnd.Next(10);
        if (kind == 0) {
            unit = new THidingUnit();
            unit->InitBRU(nullptr);
        } else if (kind == 1) {
            unit = new TSwappingUnit();
            unit->InitBRU(nullptr);
        }
        const bool obstacle = rnd.Next(3) == 0;
        const int32_t type = rnd.Next(8) == 0 ? MT_BARGA : MT_SMALL;
        BaseAIUnitClass* f = W.Ship("s" + std::to_string(i), {rnd.Coord(900), rnd.Coord(900), rnd.Coord(100)},
                                    npckit::Params(type, obstacle), 20, true, BRU_SHIP, unit);
        if (type == MT_BARGA) f->GetOwnerBRU()->AddBoundingSphere({0, 0, 0}, 0, 1);
        f->SetVelocityVector({rnd.Coord(120), rnd.Coord(120), 0});
        f->NPCComponent->SetState(PATHFINDERENABLE);
        return f;
    }

    // Every copy that holds gives what the chain reads.
    void ExpectCopiesHold(int step)
    {
        TFlightSpheres& copies = FlightSpheres();
        for (BaseAIUnitClass* f : W.Flights)
            for (TBaseRenderUnit* unit : f->NPCComponent->Obstacles->DynamicList) {
                const uint32_t slot = unit ? unit->GetSphereCopySlot() : 0;
                if (slot == 0 || copies[slot].Unit != unit || !copies[slot].Sphere) continue;
                ++Held;
                TEngineObject* bpu = nullptr;
                unit->GetBPU(bpu);
                auto* flight = dynamic_cast<IOwnerPhObj*>(bpu);
                ASSERT_EQ(copies[slot].Flight, flight) << "step " << step;
                TD3DXVector3 c;
                float r = 0;
                flight->GetBoundingSphereWorld(c, r);
                ASSERT_EQ(std::memcmp(&c, &copies[slot].Centre, sizeof c), 0) << "step " << step;
                ASSERT_EQ(std::memcmp(&r, &copies[slot].Radius, sizeof r), 0) << "step " << step;
            }
    }

    // The row, while it holds, names each copy in its place and holds its
    // centre and radius bit for bit.
    void ExpectRowHolds(int step)
    {
        TFlightSpheres& copies = FlightSpheres();
        const TFlightSpheres::TRow& row = copies.LastRow();
        if (!row.Valid) return;
        ++Rows;
        for (size_t i = 0; i < row.Units.size(); ++i) {
            const TFlightSpheres::TCopy& c = copies[row.Slots[i]];
            ASSERT_EQ(c.Unit, row.Units[i]) << "step " << step << ", place " << i;
            const float held[4] = {row.X[i], row.Y[i], row.Z[i], row.Radius[i]};
            const float copied[4] = {c.Centre.x, c.Centre.y, c.Centre.z, c.Radius};
            ASSERT_EQ(std::memcmp(held, copied, sizeof held), 0) << "step " << step << ", place " << i;
        }
    }

    // Each ship's pushes with the copies, then without.
    void ExpectSamePushes(int step)
    {
        for (BaseAIUnitClass* f : W.Flights) {
            const Forces kept = Push(f->NPCComponent);
            FlightSpheres().SetKept(false);
            const Forces plain = Push(f->NPCComponent);
            FlightSpheres().SetKept(true);
            ASSERT_TRUE(Same(kept, plain)) << "step " << step << ", " << f->GetOwnerBRU()->GetName();
            Pushed += kept.empty() ? 0 : 1;
        }
    }

    npckit::TNPCWorld W;
    int Held = 0;
    int Pushed = 0;
    int Rows = 0;
};

TEST_F(FlightSpheresTest, PushesAreThoseOfTheChain)
{
    TRandom rnd{4242};
    int made = 0;
    for (; made < 30; ++made) Make(made, rnd);
    // The first tick meets the created ships: the obstacles enter the lists.
    for (BaseAIUnitClass* f : W.Flights) {
        f->Tick(30);
        npckit::TNPCWorld::Sync(f);
    }
    for (int step = 0; step < 1500; ++step) {
        const uint32_t at = rnd.Next(uint32_t(W.Flights.size()));
        // The world keeps each ship's unit beside its flight unit.
        BaseAIUnitClass* f = W.Flights[at];
        TBaseRenderUnit* u = W.Units[at];
        switch (rnd.Next(14)) {
            case 0:
            case 1:
            case 2:
                f->Tick(30);
                if (f->GetOwnerBRU() == u) npckit::TNPCWorld::Sync(f);
                break;
            case 3: {
                // Near another: the pushes have something to push away from.
                if (f->GetOwnerBRU() != u) break;
                BaseAIUnitClass* g = W.Flights[rnd.Next(uint32_t(W.Flights.size()))];
                TVector3d p;
                g->GetPositionD(p);
                npckit::TNPCWorld::Place(
                    f, {float(p.x) + rnd.Coord(300), float(p.y) + rnd.Coord(300), float(p.z) + rnd.Coord(40)});
                break;
            }
            case 4:
                // Made anew: the own sphere goes and comes back on the next read.
                u->Init(nullptr);
                if (rnd.Next(2) && f->GetOwnerBRU() == u) npckit::TNPCWorld::Sync(f);
                break;
            case 5:
                // The flight unit taken away for a while.
                u->SetBPU(rnd.Next(2) ? nullptr : f);
                break;
            case 6: {
                // The owner link turned to another ship's unit and back.
                BaseAIUnitClass* g = W.Flights[rnd.Next(uint32_t(W.Flights.size()))];
                f->SetOwnerBRU(rnd.Next(2) ? g->GetOwnerBRU() : u);
                break;
            }
            case 7:
                // Classes that answer their own way, telling nobody.
                if (auto* h = dynamic_cast<THidingUnit*>(u)) h->Hide = !h->Hide;
                if (auto* s = dynamic_cast<TSwappingUnit*>(u)) {
                    s->Swap = !s->Swap;
                    s->Other.WorldCentre = {rnd.Coord(900), rnd.Coord(900), 0};
                    s->Other.WorldRadius = float(rnd.Next(60));
                }
                break;
            case 8:
                // Freed; another (maybe at the same address) made and met.
                if (W.Flights.size() > 10) {
                    // The links as a ship's own: its flight unit frees it.
                    f->SetOwnerBRU(u);
                    u->SetBPU(f);
                    if (auto* h = dynamic_cast<THidingUnit*>(u)) h->Hide = false;
                    for (size_t i = 0; i < W.Flights.size(); ++i)
                        if (W.Flights[i]->GetOwnerBRU() == u) W.Flights[i]->SetOwnerBRU(W.Units[i]);
                    W.FreeShip(f);
                    EODestroyManager().Process();
                    BaseAIUnitClass* g = Make(made++, rnd);
                    g->Tick(30);
                    npckit::TNPCWorld::Sync(g);
                    for (BaseAIUnitClass* h : W.Flights)
                        if (h != g && rnd.Next(3) == 0) h->NPCComponent->Obstacles->AddDynamicObj(g->GetOwnerBRU());
                }
                break;
            case 9: {
                // The list written by hand: a unit twice, one taken out, or
                // another ship's list (alike lists share the numbers kept
                // from the last walk).
                auto& list = f->NPCComponent->Obstacles->DynamicList;
                const uint32_t how = rnd.Next(8);
                if (how < 3) {
                    BaseAIUnitClass* g = W.Flights[rnd.Next(uint32_t(W.Flights.size()))];
                    const auto other = g->NPCComponent->Obstacles->DynamicList;
                    list.clear();
                    for (TBaseRenderUnit* unit : other) f->NPCComponent->Obstacles->AddDynamicObj(unit);
                } else if (!list.empty() && how < 6)
                    list.push_back(list[rnd.Next(uint32_t(list.size()))]);
                else if (!list.empty())
                    list.erase(list.begin() + rnd.Next(uint32_t(list.size())));
                break;
            }
            case 10:
                FlightSpheres().SetKept(rnd.Next(4) != 0);
                break;
            default:
                ExpectRowHolds(step);
                ExpectSamePushes(step);
                ExpectCopiesHold(step);
                ExpectRowHolds(step);
                if (HasFatalFailure()) return;
                break;
        }
    }
    FlightSpheres().SetKept(true);
    ExpectSamePushes(1500);
    for (size_t i = 0; i < W.Flights.size(); ++i) {
        W.Flights[i]->SetOwnerBRU(W.Units[i]);
        W.Units[i]->SetBPU(W.Flights[i]);
        if (auto* h = dynamic_cast<THidingUnit*>(W.Units[i])) h->Hide = false;
    }
    EXPECT_GT(Held, 5000) << "copies are read";
    EXPECT_GT(Rows, 100) << "rows are kept";
    EXPECT_GT(Pushed, 300) << "and ships are pushed";
}

// Two ships sharing a list read one row: an obstacle that moves next to the
// second ship after the first one's walk is met; a list of the same length
// in another order has a row of its own.
TEST_F(FlightSpheresTest, ARowFollowsTheSpheresAndTheList)
{
    BaseAIUnitClass* a = W.Ship("a", {0, 0, 0}, npckit::Params(MT_SMALL, false));
    BaseAIUnitClass* b = W.Ship("b", {5000, 0, 0}, npckit::Params(MT_SMALL, false));
    BaseAIUnitClass* x = W.Ship("x", {0, 5000, 0}, npckit::Params(MT_SMALL, true));
    BaseAIUnitClass* y = W.Ship("y", {0, -5000, 0}, npckit::Params(MT_SMALL, true));
    for (BaseAIUnitClass* f : {a, b}) {
        f->SetVelocityVector({100, 0, 0});
        f->NPCComponent->SetState(PATHFINDERENABLE);
    }
    auto& listA = a->NPCComponent->Obstacles->DynamicList;
    auto& listB = b->NPCComponent->Obstacles->DynamicList;
    auto expectSame = [&](BaseAIUnitClass* f, const char* what) {
        const Forces kept = Push(f->NPCComponent);
        FlightSpheres().SetKept(false);
        const Forces plain = Push(f->NPCComponent);
        FlightSpheres().SetKept(true);
        EXPECT_TRUE(Same(kept, plain)) << what;
        EXPECT_FALSE(plain.empty()) << what;
    };
    listA.assign({x->GetOwnerBRU(), y->GetOwnerBRU()});
    listB = listA;
    // Both copies filled, then the row made by a's walk.
    Push(a->NPCComponent);
    Push(a->NPCComponent);
    npckit::TNPCWorld::Place(x, {5000, 60, 0});
    expectSame(b, "a sphere moved");
    npckit::TNPCWorld::Place(x, {0, 5000, 0});
    npckit::TNPCWorld::Place(y, {5000, 60, 0});
    Push(a->NPCComponent);
    listB.assign({y->GetOwnerBRU(), x->GetOwnerBRU()});
    expectSame(b, "another order");
}

TEST_F(FlightSpheresTest, AUnitMadeWhereAFreedOneWasHasACopyOfItsOwn)
{
    TRandom rnd{99};
    BaseAIUnitClass* a = W.Ship("a", {0, 0, 0}, npckit::Params(MT_SMALL, false));
    a->SetVelocityVector({100, 0, 0});
    a->NPCComponent->SetState(PATHFINDERENABLE);
    auto* obstacles = a->NPCComponent->Obstacles;
    int reused = 0;
    for (int round = 0; round < 20; ++round) {
        BaseAIUnitClass* x = W.Ship("x" + std::to_string(round), {0, 100, 0}, npckit::Params(MT_SMALL, true));
        TBaseRenderUnit* was = x->GetOwnerBRU();
        obstacles->DynamicList.assign(1, was);
        Push(a->NPCComponent);
        // A unit made between the free and the next walk.
        W.FreeShip(x);
        EODestroyManager().Process();
        ASSERT_TRUE(obstacles->DynamicList.empty()) << "the freed unit left the list";
        BaseAIUnitClass* y = W.Ship("y" + std::to_string(round), {0, 120, 0}, npckit::Params(MT_SMALL, true));
        reused += y->GetOwnerBRU() == was ? 1 : 0;
        obstacles->AddDynamicObj(y->GetOwnerBRU());
        for (int step = 0; step < 4; ++step) {
            const Forces kept = Push(a->NPCComponent);
            FlightSpheres().SetKept(false);
            const Forces plain = Push(a->NPCComponent);
            FlightSpheres().SetKept(true);
            ASSERT_TRUE(Same(kept, plain)) << "round " << round << ", step " << step;
            npckit::TNPCWorld::Place(y, {rnd.Coord(100), 60 + rnd.Coord(100), 0});
        }
        W.FreeShip(y);
        EODestroyManager().Process();
    }
    // A sanitizer's heap keeps freed places out of use.
    if (reused == 0) GTEST_SKIP() << "no unit was made where a freed one was";
}

}  // namespace
