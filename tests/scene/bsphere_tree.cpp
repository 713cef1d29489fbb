// Sphere trees and mesh geometries: collapse, the once-a-frame world update,
// radii under scale, the child walk, copies, links, containers, and the
// reports of bad input.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "CollisionKit.h"
#include "render/RE_Counters.h"
#include "render/RE_RenderObject.h"
#include "support/GuidText.h"

namespace {

using collkit::TObject;

// Meshes reach these tests through real files: LoadedMesh writes a model into Dir, loads it back
// and keeps the mesh in Meshes, and TearDown frees every mesh kept there. A test that makes a mesh
// by hand must add it to Meshes or hand it to a sphere, and must not do both with the same mesh.
class BSphereTree : public collkit::TCollisionTest {
protected:
    void SetUp() override
    {
        TCollisionTest::SetUp();
        Dir = yorv_test::MakeTempDir();
    }
    // A loaded mesh of object "m": n vertices at (i, 0, 0), the indices given.
    MeshGeometryClass* LoadedMesh(int n, const std::vector<uint32_t>& indices, TBaseRenderUnit* owner = nullptr)
    {
        // The vertices are filled in below so that a vertex's x is its own index: n = 3 gives
        // (0,0,0), (1,0,0), (2,0,0). After a collapse or a move, the x alone tells which vertex
        // ended up where.
        TObject o{"m", {}, indices};
        for (int i = 0; i < n; ++i) o.Vertices.push_back({float(i), 0, 0});
        const std::string path = Dir + "/m" + std::to_string(Count++) + ".cm";
        collkit::WriteModel(path, {o}, {});
        auto* mesh = new MeshGeometryClass(owner, "test mesh");
        // An ASSERT cannot be used in a function that returns a value, so a failed load is only
        // noted here, and the mesh is still kept and returned.
        EXPECT_EQ(mesh->LoadFromCM("M", collkit::LoadTree(path).get()), 0) << "names are found ignoring case";
        Meshes.push_back(mesh);
        return mesh;
    }
    void TearDown() override
    {
        // The meshes go before the base fixture is torn down, the reverse of the order in SetUp.
        for (MeshGeometryClass* m : Meshes) m->Free();
        TCollisionTest::TearDown();
    }
    BSpheresContainerClass* Container(TBaseRenderUnit* parent)
    {
        return brutest::Make<BSpheresContainerClass>(parent);
    }
    std::string Dir;
    int Count = 0;
    std::vector<MeshGeometryClass*> Meshes;
};

// Reads the indices back through the interface, the way a caller outside the class would. A null
// index pointer becomes an empty vector, so an empty mesh compares equal to {} whether or not it
// still gives out an array.
std::vector<uint32_t> IndicesOf(IMeshGeometry* m)
{
    const TD3DXVector3 *p = nullptr, *n = nullptr;
    const uint32_t* idx = nullptr;
    int32_t count = 0;
    m->GetLocalGeometry(p, n, idx, count);
    return idx ? std::vector<uint32_t>(idx, idx + count) : std::vector<uint32_t>{};
}

TEST(BSphereInterfaces, Identifiers)
{
    const struct {
        TGUID Id;
        const char* Text;
    } rows[] = {
        {IID_IBSphereName, "{0D296FF2-96D0-486A-8559-49ACE81DB111}"},
        {IID_IBSphereLinks, "{D88E08FD-3568-476C-BE11-2E49E88F33B5}"},
        {IID_IBSphereBuild, "{DF72EEA1-84B1-47DA-89A5-25EFE49126EC}"},
        {IID_IBoundingSphere2, "{A62FEBD3-CB1D-428F-AD29-683B07A13F62}"},
        {IID_IMeshGeometry, "{1D3464C4-3711-4CB1-BCE2-A158655A9578}"},
    };
    // The ids are compared as text, so a failure shows the digits that differ.
    for (const auto& r : rows) EXPECT_EQ(yorv_test::GuidText(r.Id), r.Text);
}

TEST_F(BSphereTree, CollapseMovesTheHighestUsedVertexIntoTheLowestFreeSlot)
{
    // Each row replaces the index list of a freshly loaded mesh of eight vertices. The number of
    // xs equals the expected vertex count in every row, which the loop over the positions below
    // relies on.
    struct Case {
        const char* what;
        std::vector<uint32_t> marked;  // after loading (0,1,2),(3,4,5),(5,6,7)
        std::vector<uint32_t> indices;
        int32_t vertices;
        std::vector<float> xs;  // local x of the vertices left
    };
    // The mark Collapse takes for a dropped index. Marked entries vanish from the list, so nine
    // entries with three marked leave six.
    constexpr uint32_t X = 0xFFFFFFFFu;
    // In the first row vertices 3 and 4 lose their only user. The highest used vertex, 7, moves
    // into slot 3, then 6 moves into slot 4, and 5 already lies below the new count of six. So
    // (5,6,7) becomes (5,4,3) and the x values read 0, 1, 2, 7, 6, 5. Order among the vertices is
    // not kept, but each triangle keeps its corners in order. In the second row vertex 5 is shared
    // by two triangles and is counted once.
    const Case cases[] = {
        {"the middle triangle dropped", {0, 1, 2, X, X, X, 5, 6, 7}, {0, 1, 2, 5, 4, 3}, 6, {0, 1, 2, 7, 6, 5}},
        {"nothing dropped", {0, 1, 2, 3, 4, 5, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 5, 6, 7}, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"every triangle dropped: an empty mesh", {X, X, X, X, X, X, X, X, X}, {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshGeometryClass* m = LoadedMesh(8, {0, 1, 2, 3, 4, 5, 5, 6, 7});
        // The list is overwritten in place, standing in for code that marks triangles and then
        // calls Collapse.
        m->Indices() = c.marked;
        m->Collapse();
        EXPECT_EQ(IndicesOf(m), c.indices);
        EXPECT_EQ(m->GetIndexCount(), int32_t(c.indices.size()));
        // This has to stop the test on a mismatch, since the next line reads that many positions.
        ASSERT_EQ(m->GetVertexCount(), c.vertices);
        for (size_t i = 0; i < c.xs.size(); ++i) EXPECT_EQ(m->LocalPositions()[i].x, c.xs[i]) << i;
        EXPECT_EQ(m->CheckForValid("after collapse"), 0);
    }
}

TEST_F(BSphereTree, CollapseReportsAnIndexEqualToTheVertexCount)
{
    MeshGeometryClass* m = LoadedMesh(8, {0, 1, 2});
    // Eight vertices allow the indices 0 to 7, so 8 is the smallest one out of range. A check that
    // let the count itself through would read one vertex past the end.
    m->Indices() = {0, 1, 8};
    // In these tests a fatal report shows up twice: as the EShutdownRequested that is thrown, and
    // as a message that Reported can find afterwards.
    EXPECT_THROW(m->Collapse(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("MeshGeometryClass.Collapse: pindices[i] > verticesCount: 8"));
    EXPECT_EQ(m->GetVertexCount(), 8) << "nothing moved";
}

TEST_F(BSphereTree, WorldArraysAreUpdatedOnceARenderFrame)
{
    MeshGeometryClass* m = LoadedMesh(3, {0, 1, 2});
    TD3DXMatrix a = IdentityMatrix, b = IdentityMatrix;
    // The fourth row of the matrix holds the translation, so a moves vertex 1 from x = 1 to 11 and
    // b moves it to 21. The two results cannot be confused.
    a._41 = 10;
    b._41 = 20;
    const TD3DXVector3 *p = nullptr, *n = nullptr;
    const uint32_t* idx = nullptr;
    int32_t count = 0;
    // A new frame is started first, so that the update with a counts as the first one of its
    // frame.
    RenderFrameCounter->IncFrame();
    m->UpdateWorld(a);
    m->UpdateWorld(b);
    m->GetWorldGeometry(p, n, idx, count);
    EXPECT_EQ(p[1].x, 11) << "the second update of a frame does nothing";
    RenderFrameCounter->IncFrame();
    m->UpdateWorld(b);
    m->GetWorldGeometry(p, n, idx, count);
    EXPECT_EQ(p[1].x, 21);
    EXPECT_EQ(n[1].z, 1) << "normals turned without the translation";

    // The world positions given here do not match the local ones under any matrix used in this
    // test. Local x = 1 under b would come out as 21, so reading 6 proves that the given data was
    // kept.
    const TD3DXVector3 world[2] = {{5, 5, 5}, {6, 6, 6}}, local[2] = {{0, 0, 0}, {1, 0, 0}};
    const TD3DXVector3 normals[2] = {{0, 0, 1}, {0, 0, 1}};
    m->SetVertexData(world, local, normals, normals, 2);
    // Without a new frame the once-a-frame rule alone would keep the 6, and the check would prove
    // nothing about given data.
    RenderFrameCounter->IncFrame();
    m->UpdateWorld(b);
    m->GetWorldGeometry(p, n, idx, count);
    EXPECT_EQ(m->GetVertexCount(), 2);
    EXPECT_EQ(p[1].x, 6) << "given world data is never overwritten";
    EXPECT_FALSE(m->IsLoaded());
}

TEST_F(BSphereTree, LoadingAMissingObjectLeavesTheMeshAsItWas)
{
    MeshGeometryClass* m = LoadedMesh(3, {0, 1, 2});
    const std::string path = Dir + "/other.cm";
    collkit::WriteModel(path, {{"empty", {}, {}}}, {});
    TCMTreeRef tree = collkit::LoadTree(path);
    // LoadFromCM answers 0 for success and 1 for failure. Both failures run on the same mesh, so
    // the checks after them also show that neither one cleared it.
    EXPECT_EQ(m->LoadFromCM("nothere", tree.get()), 1);
    EXPECT_EQ(m->LoadFromCM("empty", tree.get()), 1) << "an object without vertices";
    EXPECT_EQ(m->GetVertexCount(), 3);
    EXPECT_EQ(m->GetIndexCount(), 3);
    // The radius is measured from the local origin: vertices at x = 0, 1 and 2 give 2. Half the
    // extent would give only 1.
    EXPECT_FLOAT_EQ(m->GetBoundingRadius(), 2);
}

TEST_F(BSphereTree, ScaleTwoDoublesWorldRadiiOnly)
{
    TBaseRenderUnit* unit = brutest::Make(Root, "ship");
    TD3DXMatrix m = IdentityMatrix;
    // Only the three diagonal terms are set, so the scale is uniform and there is no translation.
    // The centre at x = 1 therefore lands at 2.
    m._11 = m._22 = m._33 = 2;
    unit->SetBaseMatrix(m);
    BSpheresContainerClass* c = Container(unit);
    BSphereClass* s = c->AddSphere({1, 0, 0}, 3, false);
    Transform();
    EXPECT_FLOAT_EQ(s->GetRadius(), 3);
    EXPECT_FLOAT_EQ(s->GetWorldRadius(), 6);
    TD3DXVector3 centre;
    s->GetWorldCenter(centre);
    EXPECT_FLOAT_EQ(centre.x, 2);
    // The container follows the unit's box (-1..1 by default) whatever was set.
    c->SetRadius(50);
    Transform();
    // The box from -1 to 1 has a diagonal of sqrt(12), and half of that is sqrt(3), about 1.732.
    // The 50 set above is gone after the walk.
    EXPECT_FLOAT_EQ(c->GetRadius(), std::sqrt(3.0f));
    EXPECT_FLOAT_EQ(c->GetWorldRadius(), 2 * std::sqrt(3.0f));
    EXPECT_EQ(c->GetName(), "ship.BSC_" + c->GetHex());
    EXPECT_EQ(s->GetName(), "bs_" + s->GetHex());
}

TEST_F(BSphereTree, AContainerKeepsTheRadiusItsParentsBoxGivesNow)
{
    // Random steps that change what the container's radius comes from
    // (boxes, units made and freed, the container moved, its radius set),
    // each followed by a walk: the radius is the parent's box's, bit for bit.
    std::mt19937 rng(5);
    // The same range serves boxes and radii, so a box may have its min above its max and a set
    // radius may be negative. The expected value squares the differences, so the sign of a side
    // does not matter.
    std::uniform_real_distribution<float> d(-4, 4);
    std::vector<TBaseRenderUnit*> parents;
    std::vector<TRenderObject*> objects;
    // parents and objects run in parallel: entry i of one belongs to entry i of the other, and
    // both are erased together. The render objects stay the test's own to free.
    auto addParent = [&] {
        TBaseRenderUnit* p = brutest::Make(Root, "parent");
        auto* ro = new TRenderObject("box");
        ro->BoxMin = {d(rng), d(rng), d(rng)};
        ro->BoxMax = {d(rng), d(rng), d(rng)};
        p->AddRO(ro);
        parents.push_back(p);
        objects.push_back(ro);
    };
    // Two units to begin with, so the container has somewhere to move and there is one that may be
    // freed. Step 3 makes a unit whether or not it freed one, so the number never drops below two.
    addParent();
    addParent();
    BSpheresContainerClass* c = Container(parents[0]);
    for (int step = 0; step < 400; ++step) {
        const int what = int(rng() % 5);
        if (what == 0) {
            // A new box the next frame's bounds take.
            TRenderObject* ro = objects[rng() % objects.size()];
            (rng() % 2 ? ro->BoxMin : ro->BoxMax) = {d(rng), d(rng), d(rng)};
            RenderFrameCounter->IncFrame();
            // The changed box may belong to any of the units, so the bounds of all of them are
            // asked for.
            for (TBaseRenderUnit* p : parents) p->GetBounds(nullptr, nullptr, nullptr);
        } else if (what == 1) {
            // The box has not changed here, yet the walk must still put its radius back over the
            // one just set.
            c->SetRadius(d(rng));
        } else if (what == 2) {
            // The container moves to another unit.
            TBaseRenderUnit* from = c->GetParent();
            TBaseRenderUnit* to = parents[rng() % parents.size()];
            if (to != from) {
                from->RemoveChild(c);
                c->_PParent = to;
                to->AddChild(c);
            }
        } else if (what == 3) {
            // A unit goes that is not the container's (made again, maybe at its address).
            size_t i = rng() % parents.size();
            // The container's own unit is spared, because the check at the end of the step goes
            // through c->GetParent().
            if (parents[i] != c->GetParent()) {
                parents[i]->ReleaseSelf();
                objects[i]->Free();
                parents.erase(parents.begin() + long(i));
                objects.erase(objects.begin() + long(i));
                // The frame is drawn before addParent runs, so that the old unit is gone and its
                // address may be given to the new one.
                brutest::DrawnFrame(Root);
            }
            addParent();
        } else {
            // A walk with nothing changed.
        }
        Transform();
        TD3DXVector3 mn, mx;
        c->GetParent()->GetBox(mn, mx);
        const float expected = std::sqrt(bsvec::Len2(bsvec::Sub(mx, mn))) * 0.5f;
        const float radius = c->GetRadius();
        // Comparing the bytes is stricter than ==, which takes 0 and -0 as equal. The expected
        // value above must therefore keep its exact form in float, as a rearranged formula could
        // differ in the last bit.
        ASSERT_EQ(std::memcmp(&radius, &expected, sizeof radius), 0) << "step " << step << " (" << what << ")";
    }
    for (TRenderObject* ro : objects) ro->Free();
}

TEST_F(BSphereTree, AContainerMovedToAUnitMadeWhereItsOldParentWasTakesItsBox)
{
    int reused = 0;
    for (int round = 0; round < 20; ++round) {
        TBaseRenderUnit* first = brutest::Make(Root, "first");
        auto* ro = new TRenderObject("box");
        ro->BoxMin = {-5, -5, -5};
        ro->BoxMax = {5, 5, 5};
        first->AddRO(ro);
        RenderFrameCounter->IncFrame();
        first->GetBounds(nullptr, nullptr, nullptr);
        BSpheresContainerClass* c = Container(first);
        Transform();
        // A box from -5 to 5 has a diagonal of sqrt(300), and half of that is sqrt(75), about
        // 8.66. This is the value that must not survive the moves below.
        ASSERT_FLOAT_EQ(c->GetRadius(), std::sqrt(75.0f));
        // Out of the unit before it goes, then into one made after (the unit
        // box, never recomputed).
        TBaseRenderUnit* holder = brutest::Make(Root, "holder");
        first->RemoveChild(c);
        c->_PParent = holder;
        holder->AddChild(c);
        // Kept only to compare addresses; it is never followed once first is gone.
        TBaseRenderUnit* was = first;
        first->ReleaseSelf();
        brutest::DrawnFrame(Root);
        ro->Free();
        TBaseRenderUnit* second = brutest::Make(Root, "second");
        reused += second == was ? 1 : 0;
        holder->RemoveChild(c);
        c->_PParent = second;
        second->AddChild(c);
        Transform();
        // A radius remembered by the parent's address alone would still give sqrt(75) in a round
        // where second took the place of first.
        ASSERT_FLOAT_EQ(c->GetRadius(), std::sqrt(3.0f)) << "round " << round;
        second->ReleaseSelf();
        holder->ReleaseSelf();
        brutest::DrawnFrame(Root);
    }
    // A sanitizer's heap keeps freed places out of use.
    if (reused == 0) GTEST_SKIP() << "no unit was made where a freed one was";
}

TEST_F(BSphereTree, NextChildSkipsEffectsAndNestedContainers)
{
    BSpheresContainerClass* c = Container(Root);
    int32_t index = 0;
    IBoundingSphere2* child = nullptr;
    c->FirstChild(index);
    EXPECT_FALSE(c->NextChild(index, child)) << "no spheres";
    brutest::Make(c, "effect");
    Container(c);
    BSphereClass* s = c->AddSphere({}, 1, false);
    brutest::Make(c, "effect 2");
    // The children now stand in the order effect, nested container, s, effect 2, at 0 to 3.
    // NextChild passes over the first two, returns s from place 2 and leaves index at 3, one past
    // it. The next call finds only an effect and ends the walk.
    c->FirstChild(index);
    ASSERT_TRUE(c->NextChild(index, child));
    EXPECT_EQ(AsSphere(child), s);
    EXPECT_EQ(index, 3);
    EXPECT_FALSE(c->NextChild(index, child));
}

TEST_F(BSphereTree, SpheresFindTheirContainer)
{
    BSpheresContainerClass* c = Container(Root);
    BSphereClass* s = c->AddSphere({}, 1, false);
    // One level deeper than s, so the container is found by climbing and not just by looking at
    // the direct parent.
    BSphereClass* deep = s->AddSphere({}, 1, false);
    BSphereClass* found = nullptr;
    EXPECT_TRUE(deep->GetContainer(found));
    EXPECT_EQ(found, c);
    EXPECT_TRUE(c->GetContainer(found));
    EXPECT_EQ(found, c);
    auto* loose = brutest::Make<BSphereClass>(Root);
    EXPECT_FALSE(loose->GetContainer(found));
    // The out parameter still held c from the call before, so a failed search has to clear it.
    EXPECT_EQ(found, nullptr);
}

TEST_F(BSphereTree, ACopiedTreeIsIndependentOfItsSource)
{
    TBaseRenderUnit* first = brutest::Make(Root, "first");
    BSpheresContainerClass* c = Container(first);
    c->SetSphereName("main_sphere");
    BSphereClass* s = c->AddSphere({1, 2, 3}, 4, false);
    s->SetSphereName("s1");
    MeshGeometryClass* mesh = LoadedMesh(3, {0, 1, 2});
    // The sphere gets a clone made for it, while the loaded mesh stays in Meshes and is freed by
    // TearDown.
    s->SetMeshGeometry(static_cast<MeshGeometryClass*>(mesh->Clone(s)));
    BSphereClass* bare = c->AddSphere({}, 1, false);
    // A new sphere already holds an empty mesh, so having none takes an explicit clear.
    bare->ClearMeshGeometry();

    TBaseRenderUnit* second = brutest::Make(Root, "second");
    auto* copy = dynamic_cast<BSpheresContainerClass*>(c->CreateCopy(c->GetClass(), second));
    ASSERT_NE(copy, nullptr);
    second->SetBSphereOps(copy);
    // The source goes before anything is checked, so whatever the copy still shared with it would
    // show below.
    first->ReleaseSelf();
    brutest::DrawnFrame(Root);

    std::string name;
    copy->GetSphereName(name);
    EXPECT_EQ(name, "main_sphere");
    int32_t index = 0;
    IBoundingSphere2* child = nullptr;
    ASSERT_TRUE(copy->NextChild(index, child));
    AsSphere(child)->GetSphereName(name);
    EXPECT_EQ(name, "s1");
    EXPECT_FLOAT_EQ(child->GetRadius(), 4);
    IMeshGeometry* copied = nullptr;
    child->GetMeshGeometry(copied);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetVertexCount(), 3);
    EXPECT_EQ(dynamic_cast<MeshGeometryClass*>(copied)->GetOwner(), AsSphere(child));
    // Each copy puts "_copy_" in front of the name: once for the Clone above, once more when the
    // tree was copied.
    EXPECT_EQ(dynamic_cast<MeshGeometryClass*>(copied)->GetName(), "_copy__copy_test mesh");
    ASSERT_TRUE(copy->NextChild(index, child));
    child->GetMeshGeometry(copied);
    EXPECT_EQ(copied, nullptr) << "a sphere without a mesh is copied without one";
    EXPECT_EQ(second->GetBSphereOps(), copy);
}

TEST_F(BSphereTree, LinkedObjectsAreReadWithoutAdvancing)
{
    BSphereClass* s = Container(Root)->AddSphere({}, 1, false);
    int32_t index = 0;
    TEngineObject* obj = nullptr;
    EXPECT_FALSE(s->GetLinked(index, obj)) << "no list yet";
    TBaseRenderUnit* a = brutest::Make(Root, "a");
    TBaseRenderUnit* b = brutest::Make(Root, "b");
    s->AddLinkedObject(a);
    s->AddLinkedObject(b);
    s->FirstLinked(index);
    ASSERT_TRUE(s->GetLinked(index, obj));
    EXPECT_EQ(obj, a);
    // GetLinked leaves the index alone, unlike NextChild, so a loop over the links must step it
    // itself.
    EXPECT_EQ(index, 0);
    // With two links the valid places are 0 and 1, so 2 is the first one past the end.
    index = 2;
    EXPECT_FALSE(s->GetLinked(index, obj));
}

TEST_F(BSphereTree, BadInputIsReported)
{
    BSphereClass* s = Container(Root)->AddSphere({}, 1, false);
    IMeshGeometry* own = nullptr;
    s->GetMeshGeometry(own);
    ASSERT_NE(own, nullptr) << "every sphere starts with an empty mesh";
    // Setting the geometry already held is refused before anything is let go. Releasing the old
    // one first would leave the sphere with a freed mesh.
    EXPECT_THROW(s->SetMeshGeometry(own), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("BSphereClass.SetMeshGeometry: fMeshGeometry.GetSelf = _fMesh.GetSelf"));
    IMeshGeometry* still = nullptr;
    s->GetMeshGeometry(still);
    EXPECT_EQ(still, own) << "the held geometry is not released";

    const TD3DXVector3 v[1] = {{0, 0, 0}};
    auto* m = new MeshGeometryClass(nullptr, "named");
    // Listed before the call that throws, so TearDown frees it in either case.
    Meshes.push_back(m);
    EXPECT_THROW(m->SetVertexData(v, nullptr, v, v, 1), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("MeshGeometryClass.SetVertexData: invalid data, named"));
}

TEST_F(BSphereTree, SpheresAreListedForDrawingOnlyWithTheLowPolySwitch)
{
    BSpheresContainerClass* c = Container(Root);
    BSphereClass* s = c->AddSphere({}, 1, false);
    c->RenderInList(0, 2);  // the container lists nothing, not even its spheres
    EXPECT_THROW(s->RenderInList(0, 2), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("BSphereClass.RenderInList: bShowLowpoly"));
}

}  // namespace
