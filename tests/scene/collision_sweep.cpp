// The broad phase of the collision test against the brute force over the
// whole ship list, on random scenes: the same first hit for every mover,
// every unit the root sphere test passes among the near ones, in the list's
// order; the standing units a mover remembers along its path, as the brute
// force finds them; and ships that move, grow, leave the list or swap places in it
// between two questions are found where they are now.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "CollisionKit.h"
#include "render/RE_RenderObject.h"

namespace {

using collkit::GiveFlight;

class BroadPhase : public collkit::TCollisionTest {
protected:
    void TearDown() override
    {
        for (TEngineObject* o : Owned) o->Free();
        TCollisionTest::TearDown();
    }
    // A ship at p whose container's radius is half the diagonal of a box
    // of half-size h; moving, so the detector takes it as a candidate.
    ShipClass* Ship(const TD3DXVector3& p, float h, const TD3DXVector3& velocity = {0, 1, 0})
    {
        auto* ship = static_cast<ShipClass*>(ShipClass::Class().Init(Root));
        Root->AddChild(ship);
        Place(ship, p);
        auto* ro = new TRenderObject();
        ro->BoxMin = {-h, -h, -h};
        ro->BoxMax = {h, h, h};
        Boxes.push_back(ro);
        ship->AddRO(ro);
        GiveFlight(ship, velocity);
        Ships->Ships.push_back(ship);
        return ship;
    }
    static void Place(TBaseRenderUnit* unit, const TD3DXVector3& p)
    {
        TD3DXMatrix m = IdentityMatrix;
        m._41 = p.x;
        m._42 = p.y;
        m._43 = p.z;
        unit->SetBaseMatrix(m);
    }
    // The first ship of the list, in its order, that the full test takes
    // for the mover's segment a-b: every unit of the list tried.
    TBaseRenderUnit* BruteFirstHit(CollDetectorClass* detector, const TD3DXVector3& a, const TD3DXVector3& b)
    {
        for (TBaseRenderUnit* unit : Ships->Ships) {
            if (!detector->IsCandidate(unit, 2)) continue;
            IBoundingSphere2* tree = GetUnitSphereTree(unit);
            IBoundingSphere2* hit = nullptr;
            TD3DXVector3 n, p;
            if (tree && detector->IsRayIntersectObject(tree, a, b, hit, n, p)) return unit;
        }
        return nullptr;
    }
    // Every unit of the list whose root sphere the segment passes.
    std::vector<uint32_t> BruteRootHits(const TD3DXVector3& a, const TD3DXVector3& b)
    {
        std::vector<uint32_t> out;
        for (size_t i = 0; i < Ships->Ships.size(); ++i) {
            IBoundingSphere2* tree = GetUnitSphereTree(Ships->Ships[i]);
            if (!tree) continue;
            TD3DXVector3 c, hit;
            tree->GetWorldCenter(c);
            if (SegmentSphereHit(a, b, c, tree->GetWorldRadius(), true, hit)) out.push_back(uint32_t(i));
        }
        return out;
    }
    // Asks the detector of a mover at a with velocity v (units a second)
    // and the brute force; both answers must be the same.
    void Compare(const TD3DXVector3& a, const TD3DXVector3& v, const char* what)
    {
        Place(Mover, a);
        Mover->SmartTransform(nullptr);
        Flight->Velocity = v;
        TD3DXVector3 sa, sb, m;
        Detector->GetMotionSegment(sa, sb, m);
        TBaseRenderUnit* expected = BruteFirstHit(Detector, sa, sb);
        CollDataClass* record = nullptr;
        const bool hit = Detector->CheckCollision(record);
        ASSERT_EQ(hit, expected != nullptr) << what;
        if (hit) {
            EXPECT_EQ(record->GetHitUnit(), expected) << what;
            record->Free();
            ++Hits;
        }
        const std::vector<uint32_t>& near = CollisionSweep().Near(Ships->Ships, sa, sb);
        EXPECT_TRUE(std::is_sorted(near.begin(), near.end())) << what;
        for (uint32_t i : BruteRootHits(sa, sb))
            EXPECT_TRUE(std::binary_search(near.begin(), near.end(), i)) << what << ": unit " << i << " left out";
    }
    void MakeMover()
    {
        Mover = static_cast<TBaseRenderUnit*>(TBaseRenderUnit::Class().Init(Root));
        Root->AddChild(Mover);
        Flight = GiveFlight(Mover, {0, 0, 0});
        Detector = new CollDetectorClass(Mover);
        Owned.push_back(Detector);
    }

    std::vector<TEngineObject*> Owned;
    std::vector<TRenderObject*> Boxes;
    TBaseRenderUnit* Mover = nullptr;
    collkit::TFlight* Flight = nullptr;
    CollDetectorClass* Detector = nullptr;
    int Hits = 0;
};

TEST_F(BroadPhase, RandomScenesGiveTheBruteForcesFirstHitForEveryMover)
{
    std::mt19937 random(77);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    // Close-packed small ships, a few big hulls among them, two at one place.
    for (int i = 0; i < 300; ++i) {
        const float h = i % 50 == 0 ? uniform(20, 60) : uniform(1, 6);
        Ship({uniform(-100, 100), uniform(-100, 100), uniform(-20, 20)}, h);
    }
    Ship({10, 10, 10}, 3);
    Ship({10, 10, 10}, 5);
    MakeMover();
    Transform();
    for (int q = 0; q < 3000; ++q) {
        const TD3DXVector3 a{uniform(-110, 110), uniform(-110, 110), uniform(-25, 25)};
        const TD3DXVector3 v{uniform(-2000, 2000), uniform(-2000, 2000), uniform(-500, 500)};
        Compare(a, v, "a random mover");
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(Hits, 100) << "the scene is dense enough to test the hits";
}

TEST_F(BroadPhase, TheStandingUnitsAlongAPathAreTheBruteForcesInItsOrder)
{
    std::mt19937 random(78);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    // Standing and moving ships mixed: only the standing ones are kept.
    for (int i = 0; i < 300; ++i) {
        const float h = i % 50 == 0 ? uniform(20, 60) : uniform(1, 6);
        const TD3DXVector3 v = i % 3 == 0 ? TD3DXVector3{0, 1, 0} : TD3DXVector3{0, 0, 0};
        Ship({uniform(-100, 100), uniform(-100, 100), uniform(-20, 20)}, h, v);
    }
    MakeMover();
    Transform();
    size_t kept = 0;
    for (int q = 0; q < 1500; ++q) {
        const TD3DXVector3 a{uniform(-110, 110), uniform(-110, 110), uniform(-25, 25)};
        TD3DXVector3 d{uniform(-1, 1), uniform(-1, 1), uniform(-0.3f, 0.3f)};
        const float scale = q % 10 == 0 ? 1e9f : uniform(1, 300);
        Place(Mover, a);
        Mover->SmartTransform(nullptr);
        const TD3DXVector3 b{a.x + d.x * scale, a.y + d.y * scale, a.z + d.z * scale};
        std::vector<TBaseRenderUnit*> units;
        std::vector<TD3DXVector3> points;
        for (TBaseRenderUnit* unit : Ships->Ships) {
            if (!Detector->IsCandidate(unit, 1)) continue;
            IBoundingSphere2* tree = GetUnitSphereTree(unit);
            IBoundingSphere2* hit = nullptr;
            TD3DXVector3 n, p;
            if (!tree || !Detector->IsRayIntersectObject(tree, a, b, hit, n, p)) continue;
            units.push_back(unit);
            points.push_back(p);
        }
        Detector->CheckCollisions(0, d, scale, Ships->Ships);
        const std::vector<CollDataClass*>& remembered = Detector->Remembered();
        ASSERT_EQ(remembered.size(), units.size()) << "path " << q;
        for (size_t i = 0; i < units.size(); ++i) {
            EXPECT_EQ(remembered[i]->GetHitUnit(), units[i]) << "path " << q << ", unit " << i;
            EXPECT_EQ(remembered[i]->Point.x, points[i].x);
            EXPECT_EQ(remembered[i]->Point.y, points[i].y);
            EXPECT_EQ(remembered[i]->Point.z, points[i].z);
        }
        kept += units.size();
        if (HasFailure()) return;
    }
    EXPECT_GT(kept, 50u) << "paths long enough to keep several units";
}

TEST_F(BroadPhase, ShipsThatMoveGrowOrSwapPlacesAreFoundWhereTheyAreNow)
{
    ShipClass* a = Ship({0, 0, 0}, 2);
    ShipClass* b = Ship({100, 0, 0}, 2);
    MakeMover();
    Transform();
    // Through x = 50 along y: nothing there.
    Compare({50, -20, 0}, {0, 2000, 0}, "before the move");
    Place(b, {50, 0, 0});
    Transform();
    Compare({50, -20, 0}, {0, 2000, 0}, "b moved into the way");
    EXPECT_EQ(Hits, 1);
    // a grows until it reaches the segment at x = 20.
    Compare({20, -20, 0}, {0, 2000, 0}, "before a grows");
    TD3DXMatrix big = IdentityMatrix;
    big._11 = big._22 = big._33 = 8;
    a->SetBaseMatrix(big);
    Transform();
    Compare({20, -20, 0}, {0, 2000, 0}, "a grown");
    EXPECT_EQ(Hits, 2);
    // The list edited in place behind the detector's back.
    std::swap(Ships->Ships[0], Ships->Ships[1]);
    Compare({50, -20, 0}, {0, 2000, 0}, "swapped in the list");
    Ships->Ships.pop_back();
    Compare({20, -20, 0}, {0, 2000, 0}, "a left the list");
    Ships->Ships[0] = a;
    Compare({20, -20, 0}, {0, 2000, 0}, "a in b's slot");
    EXPECT_EQ(Hits, 4);
}

// A list with a stamp, as the root's cached list has, moved on with every
// edit: the sweep takes the list as it is now, not as it was when built.
TEST_F(BroadPhase, AStampedListIsTakenAsItIsNow)
{
    Ships->Stamp = 1ull << 40;
    ShipClass* a = Ship({0, 0, 0}, 2);
    ShipClass* b = Ship({100, 0, 0}, 2);
    ++Ships->Stamp;
    MakeMover();
    Transform();
    Compare({50, -20, 0}, {0, 2000, 0}, "nothing in the way");
    Compare({50, -20, 0}, {0, 2000, 0}, "asked again");
    Place(b, {50, 0, 0});
    Transform();
    Compare({50, -20, 0}, {0, 2000, 0}, "b moved into the way");
    EXPECT_EQ(Hits, 1);
    std::swap(Ships->Ships[0], Ships->Ships[1]);
    ++Ships->Stamp;
    Compare({50, -20, 0}, {0, 2000, 0}, "swapped in the list");
    Ships->Ships.pop_back();
    ++Ships->Stamp;
    Compare({0, -20, 0}, {0, 2000, 0}, "a left the list");
    Ships->Ships[0] = a;
    ++Ships->Stamp;
    Compare({0, -20, 0}, {0, 2000, 0}, "a in b's slot");
    Compare({50, -20, 0}, {0, 2000, 0}, "b gone");
    EXPECT_EQ(Hits, 3);
}

TEST_F(BroadPhase, AMoverWithNoFinitePlaceIsAskedOfEveryShipAsBefore)
{
    Ship({0, 0, 0}, 2);
    Ship({100, 0, 0}, 2);
    MakeMover();
    Transform();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Compare({nan, 0, 0}, {1, 0, 0}, "a place that is not a number");
    Compare({0, 0, 0}, {nan, 0, 0}, "a velocity that is not a number");
}

}  // namespace
