// Ships and collision: two ships meeting in the tick (over the root's own
// ship lists), the sphere tree the
// ship assembly prepares once a model and copies for the next ship, and the
// low-poly display that replaces the ships' own drawing.
#include <gtest/gtest.h>

#include <filesystem>

#include "CollisionKit.h"
#include "ShipTestKit.h"
#include "platform/fs.h"
#include "render/DeviceKit.h"
#include "render/RE_Counters.h"
#include "render/RE_GameEvent.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Scene.h"

namespace {

using collkit::GiveFlight;
using collkit::TriangleAt;

// Records what a collision reports: Event only counts, SetEventData keeps the last object handed
// over, and GetEventObj names Owner. Owner differs from the event itself, so a test can tell
// whether the other side's owner or its event object was passed as data.
class TEvent : public TEngineObject, public IGameCollisionEvent {
public:
    explicit TEvent(TEngineObject* owner) : Owner(owner) {}
    const char* ClassName() const override { return "TEvent"; }
    void Event() override { ++Fired; }
    void SetEventData(TEngineObject* obj) override { Data = obj; }
    TEngineObject* GetEventObj() const override { return Owner; }
    TEngineObject* Owner;
    TEngineObject* Data = nullptr;
    int Fired = 0;
};

class ShipsCollide : public collkit::TCollisionTest {
protected:
    void SetUp() override
    {
        // Set before the base set-up runs, so the flag already holds while the base builds the
        // scene.
        RealShipLists = true;
        TCollisionTest::SetUp();
    }
    void TearDown() override
    {
        // Runs before the base TearDown. EventOf pushes each event ahead of its owner, so an event
        // is freed while the owner it points to still exists.
        for (TEngineObject* o : Owned) o->Free();
        for (TRenderObject* ro : Boxes) ro->Free();
        TCollisionTest::TearDown();
    }
    // A ship at x with a box of half-size 3 and one sphere of radius 2.
    ShipClass* Ship(float x, const TD3DXVector3& velocity)
    {
        // Builds a ship in the order place, box, sphere, flight. The sphere sits at the ship's own
        // origin, so a ship at x = 30 has its near surface at 30 - 2 = 28, the figure the first
        // test expects. The box object is also kept in Boxes, and TearDown frees it from there.
        auto* ship = static_cast<ShipClass*>(ShipClass::Class().Init(Root));
        Root->AddChild(ship);
        TD3DXMatrix m = IdentityMatrix;
        m._41 = x;
        ship->SetBaseMatrix(m);
        auto* ro = new TRenderObject();
        ro->BoxMin = {-3, -3, -3};
        ro->BoxMax = {3, 3, 3};
        Boxes.push_back(ro);
        ship->AddRO(ro);
        auto* c = dynamic_cast<BSpheresContainerClass*>(ship->GetBSphereOps());
        EXPECT_NE(c, nullptr) << "ships make their container";
        if (c) c->AddSphere({}, 2, false);
        GiveFlight(ship, velocity);
        return ship;
    }
    TEvent* EventOf(TBaseRenderUnit* ship)
    {
        // The owner is a separate plain object, not the ship, and both objects go into Owned for
        // TearDown.
        auto* owner = new TEngineObject();
        auto* ev = new TEvent(owner);
        Owned.push_back(ev);
        Owned.push_back(owner);
        ship->SetCollisionEvent(ev);
        return ev;
    }
    // One frame: transform, the render frame, the tick.
    void Frame(float dt)
    {
        // The order matters: a test places ships with SetBaseMatrix, Transform carries that into
        // the world placement, and only then does the tick test for collisions. Nothing is drawn
        // here, so whatever depends on a root render does not happen in this frame.
        FrameMs = dt;
        Transform();
        RenderFrameCounter->IncFrame();
        Root->MakeTicks(dt);
    }
    std::vector<TEngineObject*> Owned;
    std::vector<TRenderObject*> Boxes;
};

TEST_F(ShipsCollide, TheFastShipStopsAtTheOtherAndFiresItsEvent)
{
    ShipClass* fast = Ship(0, {1000, 0, 0});
    ShipClass* other = Ship(30, {0, 1, 0});
    TEvent* fastEvent = EventOf(fast);
    TEvent* otherEvent = EventOf(other);
    TEngineObject* detector = nullptr;
    // Only the fast ship is asked for its detector, and only its event is expected to fire. The
    // other ship has a velocity too, but plays the part of the one that is hit.
    fast->GetGameOps()->GetCollisionDetector(detector);
    ASSERT_NE(detector, nullptr);

    Frame(10);  // 0 -> 20: the other's container reaches from 27
    EXPECT_EQ(fastEvent->Fired, 0);
    void* p = nullptr;
    // The interface is offered only while there is a collision to tell of, so the same query is
    // made three times: refused here, granted after the hit, refused again once the other ship is
    // gone.
    EXPECT_FALSE(fast->QueryInterface(IID_IBRUCollisionInfo, &p)) << "no collision yet";

    // The flight unit would carry it on; here it stays where the test puts it.
    TD3DXMatrix m = IdentityMatrix;
    // From 15 the path has to cover 13 units to reach the sphere's surface at 28, which the
    // previous start at 0 could not do.
    m._41 = 15;
    fast->SetBaseMatrix(m);
    // The hook is a global, so it is set for this one frame and cleared straight after. The next
    // frame repeats the same start and path unpaused, which shows that the pause alone held the
    // event back.
    DesktopPauseFlag = [] { return true; };
    Frame(10);
    DesktopPauseFlag = nullptr;
    EXPECT_EQ(fastEvent->Fired, 0) << "nothing collides while the game is paused";
    Frame(10);  // 15 -> 35: through the sphere of radius 2 at 30
    ASSERT_EQ(fastEvent->Fired, 1);
    EXPECT_EQ(fastEvent->Data, otherEvent->Owner) << "the other event's owner as data";
    EXPECT_EQ(otherEvent->Fired, 0);
    TD3DXVector3 at;
    fast->GetPosition(at);
    EXPECT_NEAR(at.x, 28, 1e-3) << "stopped where it entered the sphere";
    ASSERT_NE(fast->GetCollisionRecord(), nullptr);

    // The pointer obtained here is kept and asked again after the other ship is released, so the
    // information object has to outlive the ship it names.
    ASSERT_TRUE(fast->QueryInterface(IID_IBRUCollisionInfo, &p));
    auto* info = static_cast<IBRUCollisionInfo*>(p);
    EXPECT_EQ(info->GetOtherBRU(), other);
    TD3DXVector3 n;
    info->GetNormal(n);
    EXPECT_NEAR(n.x, 1, 1e-5) << "into the other ship";

    // The other ship goes: the information no longer names it, and a new
    // question finds nothing to tell.
    other->ReleaseSelf();
    brutest::DrawnFrame(Root);
    EXPECT_EQ(info->GetOtherBRU(), nullptr);
    EXPECT_FALSE(fast->QueryInterface(IID_IBRUCollisionInfo, &p));
}

TEST_F(ShipsCollide, AShipMadeAfterAFramesListIsMetInTheNextFrameDrawnOrNot)
{
    ShipClass* fast = Ship(15, {1000, 0, 0});
    TEvent* fastEvent = EventOf(fast);
    TEngineObject* detector = nullptr;
    fast->GetGameOps()->GetCollisionDetector(detector);
    ASSERT_NE(detector, nullptr);
    // Far off: this frame's ship list is made without the other ship.
    TD3DXMatrix m = IdentityMatrix;
    // From -500 a path of 20 units ends at -480, far from x = 30, so this frame does its collision
    // work without a hit.
    m._41 = -500;
    fast->SetBaseMatrix(m);
    Frame(10);
    EXPECT_EQ(fastEvent->Fired, 0);
    // Created between two frames, after the first one has already used a ship list. A list kept
    // unchanged from that frame would lack this ship, and the event below would not fire.
    ShipClass* other = Ship(30, {0, 1, 0});
    EventOf(other);
    m._41 = 15;
    fast->SetBaseMatrix(m);
    // Frames that do not draw the scene: no root render clears the lists.
    Frame(10);  // 15 -> 35: through the new ship's sphere
    EXPECT_EQ(fastEvent->Fired, 1) << "the new ship is in this frame's list";
}

// --- The sphere tree of the ship assembly ---------------------------------------------------

class ShipTree : public shiptest::TShipTest {
protected:
    void SetUp() override
    {
        TShipTest::SetUp();
        // The base mesh exists for its box, from -10 to 10 on each axis. The low-poly mesh has one
        // triangle near x = 5 and one near x = -5, matching the spheres "front" and "back", so
        // cutting the tree should give each sphere exactly one triangle.
        collkit::WriteModel(Dir + "/lp_hull.cm",
                            {{"base", {{-10, -10, -10}, {10, 10, 10}, {0, 0, 0}}, {0, 1, 2}},
                             {"lowpoly", [] {
                                  // Joins the two triangles into one list of six vertices; the
                                  // indices 0 to 5 take them in order.
                                  auto v = TriangleAt({5, 0, 0});
                                  auto w = TriangleAt({-5, 0, 0});
                                  v.insert(v.end(), w.begin(), w.end());
                                  return v;
                              }(),
                              {0, 1, 2, 3, 4, 5}}},
                            {{"front", {5, 0, 0}, 2}, {"back", {-5, 0, 0}, 2}});
        Table.Add("lp", "lp_hull", Dir);
        M.RunCommand("mesh.lp = {}");
        Root = brutest::Make(nullptr, "root");
        Root->_Set(BRU_ROOT);
    }
    void TearDown() override
    {
        // Each report made during the test becomes a failure, even if the test's own expectations
        // all held.
        for (const auto& r : yorv_test::Reports()) ADD_FAILURE() << "nothing is reported: " << r.Message;
        brutest::FreeTree(Root);
        TShipTest::TearDown();
    }
    ShipClass* LoadShip(const std::string& name)
    {
        auto* ship = static_cast<ShipClass*>(ShipClass::Class().Init(Root));
        Root->AddChild(ship);
        ship->LoadModel("lp", name, nullptr);
        return ship;
    }
    // Collects the direct children in the container's order. NextChild moves index on and returns
    // false at the end. A unit whose root is not a BSphereClass gives an empty list, so callers
    // check the size before indexing.
    static std::vector<BSphereClass*> SpheresOf(TBaseRenderUnit* ship)
    {
        std::vector<BSphereClass*> out;
        auto* c = dynamic_cast<BSphereClass*>(ship->GetBSphereOps());
        int32_t index = 0;
        IBoundingSphere2* child = nullptr;
        while (c && c->NextChild(index, child)) out.push_back(AsSphere(child));
        return out;
    }
    TBaseRenderUnit* Root = nullptr;
};

TEST_F(ShipTree, TheFirstShipOfAModelCutsTheTreeAndTheSecondCopiesIt)
{
    ShipClass* first = LoadShip("first");
    const std::string cache = Dir + "/lp_hull.cm2";
    ASSERT_TRUE(fs::FileExists(cache)) << "the cache beside the model";
    auto* c1 = dynamic_cast<BSpheresContainerClass*>(first->GetBSphereOps());
    ASSERT_NE(c1, nullptr);
    std::string name;
    c1->GetSphereName(name);
    EXPECT_EQ(name, "main_sphere");
    // The box is 20 units on each side, so its diagonal is sqrt(3 * 20 * 20) = sqrt(1200), about
    // 34.64, and the radius about 17.32.
    EXPECT_NEAR(c1->GetRadius(), std::sqrt(1200.0f) * 0.5f, 1e-3) << "half the base's box diagonal";
    const auto s1 = SpheresOf(first);
    ASSERT_EQ(s1.size(), 2u);
    IMeshGeometry* m = nullptr;
    s1[0]->GetMeshGeometry(m);
    ASSERT_NE(m, nullptr);
    // Three of the model's six vertices: the sphere holds its own piece, not the whole low-poly
    // mesh.
    EXPECT_EQ(m->GetVertexCount(), 3);
    TEngineObject* templ = Table.GetBSContainer(Table.Records["lp"]);
    ASSERT_NE(dynamic_cast<BSpheresContainerClass*>(templ), nullptr) << "the model keeps a prepared tree";
    // The template hangs under the root and not under the first ship, so it is not part of that
    // ship's tree.
    EXPECT_EQ(dynamic_cast<TBaseRenderUnit*>(templ)->GetParent(), Root);

    // The second ship copies the template: the cache is not even looked at.
    std::filesystem::remove(cache);
    ShipClass* second = LoadShip("second");
    // Loading the first ship wrote this file. Had the second ship cut the tree again, the file
    // would be back, so its absence shows that the template was used.
    EXPECT_FALSE(fs::FileExists(cache));
    auto* c2 = dynamic_cast<BSpheresContainerClass*>(second->GetBSphereOps());
    ASSERT_NE(c2, nullptr);
    // The copy must be an object of its own with the second ship as parent; a shared container
    // would tie both ships to one placement.
    EXPECT_NE(c2, c1);
    EXPECT_EQ(c2->GetParent(), second);
    const auto s2 = SpheresOf(second);
    ASSERT_EQ(s2.size(), 2u);
    s2[1]->GetSphereName(name);
    EXPECT_EQ(name, "back");
    s2[1]->GetMeshGeometry(m);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetIndexCount(), 3);

    IPhysicOps* ops = nullptr;
    ASSERT_TRUE(first->QueryInterface(IID_IPhysicOps, reinterpret_cast<void**>(&ops)));
    ops->GetMeshGeometry(m);
    // The unit keeps the uncut mesh with both triangles, 3 + 3 vertices, beside the pieces held by
    // its spheres.
    EXPECT_EQ(m->GetVertexCount(), 6) << "the unit's low-poly mesh from the model";
}

// --- The low-poly display ------------------------------------------------------------------

class LowPolyDisplay : public devkit::TRecordTest {
protected:
    void SetUp() override
    {
        TRecordTest::SetUp();
        RE_InstallSceneUnits();
        Dir = yorv_test::MakeTempDir();
        // Must be set before a test makes a ship, because a sphere takes the flag when it is made.
        // TearDown clears this global so that later tests start with the display off.
        bShowLowpoly = true;
    }
    void TearDown() override
    {
        bShowLowpoly = false;
        TRecordTest::TearDown();
    }
    std::string Dir;
};

TEST_F(LowPolyDisplay, ShipsDrawNothingAndSpheresDrawTheirMeshes)
{
    auto* ship = static_cast<ShipClass*>(ShipClass::Class().Init(nullptr));
    auto* c = dynamic_cast<BSpheresContainerClass*>(ship->GetBSphereOps());
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->GetShowLowpoly()) << "taken when the sphere is made";
    BSphereClass* s = c->AddSphere({}, 5, false);
    collkit::WriteModel(Dir + "/m.cm", {{"m", TriangleAt({1, 0, 0}), {0, 1, 2}}}, {});
    auto* mesh = new MeshGeometryClass(s, "m");
    ASSERT_EQ(mesh->LoadFromCM("m", collkit::LoadTree(Dir + "/m.cm").get()), 0);
    s->SetMeshGeometry(mesh);
    // Needs the mesh geometry set just before: the display object takes its three vertices from
    // it.
    s->BuildDisplayMesh(0);
    ASSERT_NE(s->GetDisplayObject(), nullptr);
    EXPECT_TRUE(s->GetFlags() & BRU_SOLID);
    EXPECT_EQ(s->GetDisplayObject()->VertexCount, 3u);
    // Three floats of position and three of normal, 6 * 4 = 24 bytes a vertex.
    EXPECT_EQ(s->GetDisplayObject()->GetVertexBuffer()->GetStride(), 24u) << "position and normal";

    TD3DXMatrix m = IdentityMatrix;
    m._41 = 100;
    ship->SetBaseMatrix(m);
    ship->SmartTransform(nullptr);
    // Drops the calls logged during set-up, so the counts below cover drawing only. The log is not
    // cleared again: the later count of 1 is the ship's 0 plus the sphere's 1.
    Log->Clear();
    ship->RenderSelf();
    EXPECT_EQ(CountPrefix("DrawIndexedPrimitive"), 0u) << "the ship itself is not drawn";
    RenderFrameCounter->IncFrame();
    s->RenderSelf();
    EXPECT_EQ(CountPrefix("DrawIndexedPrimitive"), 1u);
    void* data = nullptr;
    ASSERT_EQ(s->GetDisplayObject()->LockVertices(data, 0, 3, 0), 0);
    const auto* v = static_cast<const float*>(data);
    EXPECT_FLOAT_EQ(v[0], 100) << "world positions written each frame";
    // With six floats a vertex, indices 0 to 2 are the position and 3 to 5 the normal, so this is
    // the normal's z.
    EXPECT_FLOAT_EQ(v[5], 1) << "then the world normal";
    s->GetDisplayObject()->UnlockVertices();
    brutest::FreeTree(ship);
}

TEST_F(LowPolyDisplay, OnlyTheShipsTreesAreShownNotTheModelsTemplate)
{
    collkit::WriteModel(Dir + "/lp.cm", {{"lowpoly", TriangleAt({5, 0, 0}), {0, 1, 2}}}, {{"front", {5, 0, 0}, 2}});
    shiptest::TMeshTable table;
    table.Add("lp", "lp", Dir);
    GameMeshTable = &table;
    TBaseRenderUnit* root = brutest::Make(nullptr, "root");
    root->_Set(BRU_ROOT);
    TShipBuildContext c;
    // One context serves both ships and only Unit changes. The first pass leaves the template with
    // the model, and the second finds it there.
    c.Model = table.Records["lp"];
    c.Tree = collkit::LoadTree(Dir + "/lp.cm");
    std::vector<ShipClass*> ships;
    for (int i = 0; i < 2; ++i) {
        auto* ship = static_cast<ShipClass*>(ShipClass::Class().Init(root));
        root->AddChild(ship);
        c.Unit = ship;
        // Calls the assembly steps directly instead of loading a whole ship, with the low-poly
        // mesh before the sphere tree.
        ShipBuildHooks().LowPoly(c);
        ShipBuildHooks().SphereTree(c);
        ships.push_back(ship);
    }
    auto* templ = dynamic_cast<BSphereClass*>(table.GetBSContainer(c.Model));
    ASSERT_NE(templ, nullptr);
    EXPECT_FALSE(templ->GetShowLowpoly()) << "the template under the root is never drawn";
    // Covers both the ship whose pass prepared the template and the one that came after it. The
    // flag must be on in the root sphere and in its child, though the template has it off.
    for (ShipClass* ship : ships) {
        auto* tree = dynamic_cast<BSphereClass*>(ship->GetBSphereOps());
        ASSERT_NE(tree, nullptr);
        EXPECT_TRUE(tree->GetShowLowpoly());
        int32_t index = 0;
        IBoundingSphere2* child = nullptr;
        ASSERT_TRUE(tree->NextChild(index, child));
        EXPECT_TRUE(AsSphere(child)->GetShowLowpoly());
        EXPECT_NE(AsSphere(child)->GetDisplayObject(), nullptr);
    }
    // The table is a local of this test, so the global pointer must be cleared before the table
    // goes out of scope.
    GameMeshTable = nullptr;
    brutest::FreeTree(root);
}

}  // namespace
