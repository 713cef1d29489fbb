// The collision detector: the sphere test, the triangle test, which units of
// the ship list it takes, the remembered units, the records and the
// informators made from them.
#include <gtest/gtest.h>

#include "CollisionKit.h"
#include "render/RE_Counters.h"
#include "render/RE_RenderObject.h"

namespace {

using collkit::GiveFlight;
using collkit::TriangleAt;

// A wall in the plane x = x0 facing -x (towards a mover coming along +x).
std::vector<TD3DXVector3> WallAt(float x0, float size = 3)
{
    // The order of the corners sets the facing: the first edge runs along -y and the second
    // towards +z, and their cross product points along -x. Swapping two corners would turn the
    // wall's back to the mover, and back faces are not hit.
    return {{x0, size, -size}, {x0, -size, -size}, {x0, 0, size}};
}

// Target puts units on the ship list, Detector makes the object under test, and Check runs one
// tick and keeps the record it gives. Detectors, boxes and the last record belong to the fixture
// and are freed before the base is torn down.
class Collision : public collkit::TCollisionTest {
protected:
    void SetUp() override
    {
        TCollisionTest::SetUp();
        Dir = yorv_test::MakeTempDir();
        // The wall stands at x = -1 in the model, so for a target at x = 10 it lies at 9.
        collkit::WriteModel(Dir + "/wall.cm", {{"wall", WallAt(-1), {0, 1, 2}}}, {});
        WallTree = collkit::LoadTree(Dir + "/wall.cm");
    }
    void TearDown() override
    {
        if (Record) Record->Free();
        Record = nullptr;
        for (CollDetectorClass* d : Detectors) d->Free();
        for (TRenderObject* ro : Boxes) ro->Free();
        TCollisionTest::TearDown();
    }
    // A unit at the origin moving along +x at speed (units per second).
    TBaseRenderUnit* Mover(float speed)
    {
        TBaseRenderUnit* m = brutest::Make(Root, "mover");
        GiveFlight(m, {speed, 0, 0});
        return m;
    }
    CollDetectorClass* Detector(TBaseRenderUnit* owner)
    {
        auto* d = new CollDetectorClass(owner);
        Detectors.push_back(d);
        return d;
    }
    // A listed unit at x with a one-sphere tree of radius r around its
    // origin; speed 0 stands still.
    TBaseRenderUnit* Target(float x, float r, float speed = 50, int32_t type = 0, bool flight = true)
    {
        TBaseRenderUnit* t = brutest::Make(Root, "target");
        TD3DXMatrix m = IdentityMatrix;
        m._41 = x;
        t->SetBaseMatrix(m);
        t->_Set(BRU_SOLID);
        if (flight) GiveFlight(t, {0, speed, 0}, type);
        // The sphere is made straight under the unit with no container, so it is itself the root
        // of the unit's tree.
        auto* sphere = static_cast<BSphereClass*>(BSphereClass::Class().Init(t));
        sphere->SetRadius(r);
        t->SetBSphereOps(sphere);
        // The list holds plain pointers, so a test that frees a target must clear the list before
        // the next Check.
        Ships->Ships.push_back(t);
        return t;
    }
    // The unit's bounding radius from a box of half-length r along x.
    void SetBoundingRadius(TBaseRenderUnit* unit, float r)
    {
        auto* ro = new TRenderObject();
        // The box has no height or depth, so half its diagonal is exactly r. A cube of the same
        // half-length would give r times sqrt(3) and blur the limit between 99 and 100 that the
        // scenarios test.
        ro->BoxMin = {-r, 0, 0};
        ro->BoxMax = {r, 0, 0};
        Boxes.push_back(ro);
        unit->AddRO(ro);
        // The new frame lets the bounds be worked out again with the box just added.
        RenderFrameCounter->IncFrame();
        unit->GetBounds(nullptr, nullptr, nullptr);
    }
    // The target's sphere gets the wall as its mesh (at x - 1 in world).
    void GiveWall(TBaseRenderUnit* t)
    {
        auto* sphere = dynamic_cast<BSphereClass*>(t->GetBSphereOps());
        auto* mesh = new MeshGeometryClass(sphere, "wall");
        ASSERT_EQ(mesh->LoadFromCM("wall", WallTree.get()), 0);
        sphere->SetMeshGeometry(mesh);
    }
    bool Check(CollDetectorClass* d)
    {
        // The matrices come first, since the detector works on world positions. The new frame then
        // lets world arrays that update once a frame follow them.
        Transform();
        RenderFrameCounter->IncFrame();
        CollDataClass* r = nullptr;
        const bool hit = d->CheckCollision(r);
        EXPECT_EQ(hit, r != nullptr);
        // The record given out is the caller's to free, so the old one goes before the new one is
        // kept. Record is therefore valid only until the next Check.
        if (Record) Record->Free();
        Record = r;
        return hit;
    }
    std::string Dir;
    TCMTreeRef WallTree;
    std::vector<TRenderObject*> Boxes;
    std::vector<CollDetectorClass*> Detectors;
    CollDataClass* Record = nullptr;
};

TEST_F(Collision, SegmentAgainstASphereTable)
{
    // In the row with t < 0 the start (1.2, 0.5) is 1.3 from the centre: outside the sphere but
    // nearer than sqrt(2). Distance alone does not settle it. The miss follows because the line's
    // nearest point, at x = 0, lies behind the start. The row with t > 1 mirrors this at the other
    // end. The field at is read only for hits.
    struct Case {
        const char* what;
        TD3DXVector3 a, b;
        bool hit;
        TD3DXVector3 at;
    };
    // Sphere at (0, 0, 0), radius 1.
    const Case cases[] = {
        {"start inside: the start", {0.5f, 0, 0}, {3, 0, 0}, true, {0.5f, 0, 0}},
        {"end inside: the end, not the entry", {3, 0, 0}, {0.5f, 0, 0}, true, {0.5f, 0, 0}},
        {"through: the entry on the start's side", {-3, 0, 0}, {3, 0, 0}, true, {-1, 0, 0}},
        {"both ends beyond, farther than r*sqrt2", {2, 0.5f, 0}, {3, 0.5f, 0}, false, {}},
        {"the nearest point before the start (t < 0)", {1.2f, 0.5f, 0}, {3, 0.5f, 0}, false, {}},
        {"the nearest point after the end (t > 1)", {-3, 0.5f, 0}, {-1.2f, 0.5f, 0}, false, {}},
        {"a segment of 1e-6 inside", {0, 0, 0}, {1e-6f, 0, 0}, false, {}},
        {"passing at a distance", {-3, 1.5f, 0}, {3, 1.5f, 0}, false, {}},
    };
    // The segments are given directly, so the mover's speed of 0 plays no part.
    TBaseRenderUnit* t = Target(0, 1);
    Transform();
    CollDetectorClass* d = Detector(Mover(0));
    IBoundingSphere2* tree = GetUnitSphereTree(t);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IBoundingSphere2* hs = nullptr;
        TD3DXVector3 n, p;
        ASSERT_EQ(d->IsRayIntersectObject(tree, c.a, c.b, hs, n, p), c.hit);
        if (!c.hit) continue;
        EXPECT_EQ(hs, tree);
        EXPECT_NEAR(p.x, c.at.x, 1e-5);
        EXPECT_NEAR(p.y, c.at.y, 1e-5);
    }
}

TEST_F(Collision, TheDescentFollowsTheNearestChildToTheDeepestSphere)
{
    TBaseRenderUnit* t = Target(0, 10);
    auto* top = dynamic_cast<BSphereClass*>(t->GetBSphereOps());
    // The farther child is added first, so taking the children in list order would give the wrong
    // one.
    BSphereClass* far = top->AddSphere({4, 0, 0}, 1, false);
    BSphereClass* near = top->AddSphere({-4, 0, 0}, 2, false);
    // The centre is relative to the parent, so this sphere also lies at x = -4 in the world.
    BSphereClass* deep = near->AddSphere({0, 0, 0}, 0.5f, false);  // centred on its parent
    (void)far;
    Transform();
    CollDetectorClass* d = Detector(Mover(0));
    IBoundingSphere2* hs = nullptr;
    TD3DXVector3 n, p;
    ASSERT_TRUE(d->IsRayIntersectObject(top, {-20, 0, 0}, {20, 0, 0}, hs, n, p));
    EXPECT_EQ(AsSphere(hs), deep);
    // The ray comes from -20 and meets the deepest sphere at -4 - 0.5 = -4.5. The normal points
    // back towards the start.
    EXPECT_NEAR(p.x, -4.5f, 1e-5);
    EXPECT_NEAR(n.x, -1, 1e-5);
    // A child without a mesh is the answer, but nothing below it is tested.
    near->ClearMeshGeometry();
    ASSERT_TRUE(d->IsRayIntersectObject(top, {-20, 0, 0}, {20, 0, 0}, hs, n, p));
    EXPECT_EQ(AsSphere(hs), near);
    // With the descent stopped at near, its own radius counts: -4 - 2 = -6.
    EXPECT_NEAR(p.x, -6, 1e-5);
    top->ClearMeshGeometry();
    EXPECT_FALSE(d->IsRayIntersectObject(top, {-20, 0, 0}, {20, 0, 0}, hs, n, p)) << "no mesh: no hit";
}

TEST(CollisionTriangles, SegmentAgainstTrianglesTable)
{
    const auto tri = TriangleAt({0, 0, 0});  // normal +z
    // The direction carries the length too, so a point is origin + t * direction. From z = 1 with
    // -2 the plane z = 0 is met at t = 0.5. From z = 3 with -1 it would take t = 3, past the end.
    // The field t0 is the lowest t accepted: from z = -0.5 with -1 the plane lies at t = -0.5,
    // refused with 0 and taken with -1.
    struct Case {
        const char* what;
        std::vector<TD3DXVector3> positions;
        TD3DXVector3 origin, direction;
        float t0;
        bool hit;
        TD3DXVector3 at;
    };
    // The farther triangle, at z = -0.5 and t = 0.75, comes first in the list. Stopping at the
    // first hit would miss the nearer one at t = 0.5.
    const std::vector<TD3DXVector3> two = {{-1, -1, -0.5f}, {1, -1, -0.5f}, {0, 1, -0.5f}, tri[0], tri[1], tri[2]};
    const Case cases[] = {
        {"front face", tri, {0, 0, 1}, {0, 0, -2}, 0, true, {0, 0, 0}},
        {"back face", tri, {0, 0, -1}, {0, 0, 2}, 0, false, {}},
        {"parallel", tri, {0, 0, 1}, {1, 0, 0}, 0, false, {}},
        {"degenerate", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0.5f, 0, 1}, {0, 0, -2}, 0, false, {}},
        {"on an edge", tri, {0, -1, 1}, {0, 0, -2}, 0, true, {0, -1, 0}},
        {"outside", tri, {2, 0, 1}, {0, 0, -2}, 0, false, {}},
        {"beyond the end", tri, {0, 0, 3}, {0, 0, -1}, 0, false, {}},
        {"nearer of two", two, {0, 0, 1}, {0, 0, -2}, 0, true, {0, 0, 0}},
        {"behind the start with t0 = 0", tri, {0, 0, -0.5f}, {0, 0, -1}, 0, false, {}},
        {"behind the start with t0 = -1", tri, {0, 0, -0.5f}, {0, 0, -1}, -1, true, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The corners are listed in plain order, so every three positions form one triangle.
        std::vector<uint32_t> idx;
        for (uint32_t i = 0; i < c.positions.size(); ++i) idx.push_back(i);
        const ColliseDetectorTriangles t(c.positions.data(), nullptr, idx.data(), int32_t(idx.size()), c.t0, 1);
        TD3DXVector3 p, n;
        ASSERT_EQ(t.IntersectSegment(c.origin, c.direction, p, n), c.hit);
        if (!c.hit) continue;
        EXPECT_NEAR(p.x, c.at.x, 1e-5);
        EXPECT_NEAR(p.y, c.at.y, 1e-5);
        EXPECT_NEAR(p.z, c.at.z, 1e-5);
        EXPECT_NEAR(n.z, 1, 1e-5);
    }
}

TEST_F(Collision, ScenarioTable)
{
    // The mover goes from 0 to 20 along x this tick (1000 units/s, 10 ms, x2).
    struct Case {
        // The target stands at x = 10 with a sphere of radius 2, so a sphere hit lies at 8 and a
        // wall hit at 9. The radius field changes only the bounding radius, which decides whether
        // the sphere is enough (99) or a triangle must be hit as well (100).
        const char* what;
        float radius;  // the target's bounding radius
        int32_t type = 0;
        bool flight = true;
        bool wall = false;
        bool ignore = false;
        float speed = 50;
        bool includeStatic = false;
        float moverSpeed = 1000;
        bool hit = false;
        float x = 0;  // the point's x
    };
    const Case cases[] = {
        {"radius 99: the sphere is enough", 99, 0, true, false, false, 50, false, 1000, true, 8},
        {"radius 100: the sphere needs a triangle", 100, 0, true, false, false, 50, false, 1000, false, 0},
        {"radius 100 with a wall in the way", 100, 0, true, true, false, 50, false, 1000, true, 9},
        {"movement type 128", 99, 128, true, false, false, 50, false, 1000, false, 0},
        {"no flight unit", 99, 0, false, false, false, 50, false, 1000, false, 0},
        {"an ignored tree", 99, 0, true, false, true, 50, false, 1000, false, 0},
        {"a standing unit", 99, 0, true, false, false, 0, false, 1000, false, 0},
        {"a standing unit with the static switch", 99, 0, true, false, false, 0, true, 1000, true, 8},
        {"a mover at rest", 99, 0, true, false, false, 50, false, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts with an empty list, so no target of an earlier row can be met.
        Ships->Ships.clear();
        TBaseRenderUnit* mover = Mover(c.moverSpeed);
        TBaseRenderUnit* t = Target(10, 2, c.speed, c.type, c.flight);
        SetBoundingRadius(t, c.radius);
        if (c.wall) GiveWall(t);
        CollDetectorClass* d = Detector(mover);
        if (c.ignore) d->IgnoreUnitTree(t);
        if (c.includeStatic) d->IncludeStaticUnits();
        ASSERT_EQ(Check(d), c.hit);
        if (c.hit) {
            EXPECT_NEAR(Record->Point.x, c.x, 1e-4);
            EXPECT_EQ(Record->GetHitUnit(), t);
            // This is the opposite sign to what IsRayIntersectObject gives, where the normal
            // points back towards the start.
            EXPECT_NEAR(Record->Normal.x, 1, 1e-5) << "from the mover into the unit";
            EXPECT_NEAR(Record->Distance, c.x, 1e-4);
            // The motion runs from 0 to 20, so start minus end is -20.
            EXPECT_NEAR(Record->Vector.x, -20, 1e-4) << "start - end";
        }
        mover->ReleaseSelf();
        t->ReleaseSelf();
        brutest::DrawnFrame(Root);
    }
}

TEST_F(Collision, RememberedUnitsAreTestedFirstAndOneWithoutATreeEndsTheTest)
{
    TBaseRenderUnit* mover = Mover(1000);
    // At x = 30 this unit lies beyond the 20 the mover covers, so it could not be hit in any case.
    // What matters is only that it is remembered.
    TBaseRenderUnit* standing = Target(30, 2, 0);
    TBaseRenderUnit* moving = Target(10, 2);
    Transform();
    CollDetectorClass* d = Detector(mover);
    // CheckCollisions reports nothing by itself here. It looks 100 ahead along +x and remembers
    // the standing unit for the next tick, leaving out the one that moves.
    EXPECT_EQ(d->CheckCollisions(0, {1, 0, 0}, 100, Ships->Ships), 0);
    ASSERT_EQ(d->Remembered().size(), 1u) << "only the standing unit";
    EXPECT_EQ(d->Remembered()[0]->GetHitUnit(), standing);
    // Check starts with the remembered units. Finding this one without a tree ends the whole test,
    // so the moving unit at x = 10 is never reached although it stands in the way.
    standing->SetBSphereOps(nullptr);
    EXPECT_FALSE(Check(d)) << "the moving unit in the way is not tested this tick";
    (void)moving;
}

TEST_F(Collision, APassOneTriangleHitUpdatesTheRememberedRecord)
{
    TBaseRenderUnit* mover = Mover(1000);
    TBaseRenderUnit* standing = Target(10, 2, 0);
    // At 100 the sphere alone no longer counts, so the hit has to come from the wall's triangle.
    SetBoundingRadius(standing, 100);
    GiveWall(standing);
    Transform();
    CollDetectorClass* d = Detector(mover);
    d->CheckCollisions(0, {1, 0, 0}, 100, Ships->Ships);
    ASSERT_EQ(d->Remembered().size(), 1u);
    // The pointer is taken before Check, because the list is empty afterwards.
    CollDataClass* remembered = d->Remembered()[0];
    ASSERT_TRUE(Check(d));
    EXPECT_EQ(Record, remembered) << "the same record, handed out";
    // The record leaves the detector's list when it is handed out, so only the caller frees it.
    // Left in both places it would be freed twice.
    EXPECT_TRUE(d->Remembered().empty());
    EXPECT_NEAR(Record->Point.x, 9, 1e-4);
    // The wall faces -x, and this path keeps that normal. A hit found through the ship list gives
    // +1 for the same approach, and its Vector has the opposite sign as well.
    EXPECT_NEAR(Record->Normal.x, -1, 1e-5) << "the face normal as found";
    EXPECT_NEAR(Record->Vector.x, 20, 1e-4) << "the motion";
}

TEST_F(Collision, AHitAtTheCentreHasTheNormalOneZeroZero)
{
    TBaseRenderUnit* mover = Mover(1000);
    CollDetectorClass* d = Detector(mover);
    TD3DXVector3 a, b, m;
    Transform();
    // The end of the motion is asked from the detector itself, so the target can be put there with
    // no rounding between the two.
    d->GetMotionSegment(a, b, m);
    // The segment ends exactly at the centre.
    Target(b.x, 2);
    ASSERT_TRUE(Check(d));
    // A segment that ends inside the sphere is hit at its end, which here is the centre. The line
    // from centre to point then has no length and no direction, so a fixed normal has to stand in
    // for it.
    EXPECT_EQ(Record->Point.x, b.x);
    EXPECT_EQ(Record->Normal.x, 1);
    EXPECT_EQ(Record->Normal.y, 0);
    EXPECT_EQ(Record->Normal.z, 0);
}

TEST_F(Collision, AnIgnoredUnitFreedDoesNotHideTheUnitThatTakesItsPlace)
{
    TBaseRenderUnit* mover = Mover(1000);
    TBaseRenderUnit* t = Target(10, 2);
    CollDetectorClass* d = Detector(mover);
    d->IgnoreUnitTree(t);
    EXPECT_TRUE(d->IsIgnored(t));
    // The list must let go of the unit before it is freed.
    Ships->Ships.clear();
    t->ReleaseSelf();
    brutest::DrawnFrame(Root);
    // Several rounds give the heap a chance to hand out the freed address again. The checks hold
    // whether or not it does.
    for (int i = 0; i < 8; ++i) {
        TBaseRenderUnit* next = Target(10, 2);
        EXPECT_FALSE(d->IsIgnored(next));
        ASSERT_TRUE(Check(d)) << i;
        Ships->Ships.clear();
        next->ReleaseSelf();
        brutest::DrawnFrame(Root);
    }
}

TEST_F(Collision, InformationNamesTheOtherUnitUntilItGoes)
{
    TBaseRenderUnit* mover = Mover(1000);
    TBaseRenderUnit* t = Target(10, 2);
    CollDetectorClass* d = Detector(mover);
    ASSERT_TRUE(Check(d));
    // The information is made for the mover, so the other unit is the target.
    IBRUCollisionInfo* info = Record->CreateCollisionInfo(mover);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetOtherBRU(), t);
    TD3DXVector3 p, n;
    info->GetPoint(p);
    info->GetNormal(n);
    EXPECT_NEAR(p.x, 8, 1e-4);
    EXPECT_NEAR(n.x, 1, 1e-5);
    Ships->Ships.clear();
    t->ReleaseSelf();
    brutest::DrawnFrame(Root);
    // Both the information and the record answer null once the unit is gone, so a caller must
    // check before using the unit.
    EXPECT_EQ(info->GetOtherBRU(), nullptr);
    EXPECT_EQ(Record->GetHitUnit(), nullptr);
    EXPECT_EQ(Record->CreateCollisionInfo(mover), nullptr) << "nothing to tell about, and no fatal report";
    TD3DXVector3 local = Record->LocalPoint;
    // The point was stored when the record was made, 8 - 10 = -2, and can still be read without
    // the unit.
    EXPECT_NEAR(local.x, -2, 1e-4) << "the point in the hit unit's frame";
}

TEST_F(Collision, BadInputIsReported)
{
    TBaseRenderUnit* mover = Mover(1000);
    CollDetectorClass* d = Detector(mover);
    EXPECT_THROW(d->CheckCollisionWithStaticObject(mover, {1, 0, 0}, 10, Ships->Ships), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("CheckCollisionWithStaticObject: not fgo.GetParentShip(ship)"));
    auto* r = new CollDataClass();
    EXPECT_THROW(r->Init(mover, nullptr, {1, 0, 0}, {}, {}), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("CollDataClass.Init: _pvColl = nil"));
    // This record never came from Check, so the fixture does not know it. The failed Init leaves
    // it allocated, and it has to be freed here.
    r->Free();
}

}  // namespace
