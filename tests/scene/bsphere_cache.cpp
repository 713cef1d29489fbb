// The collision-mesh builder: which triangles a sphere keeps, where the
// built mesh lies, and the cache beside the model (its date, a missing
// sphere, an unwritable cache).
#include <gtest/gtest.h>

#include <filesystem>

#include "CollisionKit.h"
#include "platform/fs.h"
#include "render/RE_Counters.h"

namespace {

using collkit::TObject;
using collkit::TriangleAt;

// Parts are joined in order, so vertex numbers run on from one to the next: the triangle at place
// k has vertices 3k to 3k + 2.
std::vector<TD3DXVector3> Join(std::initializer_list<std::vector<TD3DXVector3>> parts)
{
    std::vector<TD3DXVector3> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class BSphereCache : public collkit::TCollisionTest {
protected:
    void SetUp() override
    {
        TCollisionTest::SetUp();
        Dir = yorv_test::MakeTempDir();
        Model = Dir + "/ship.cm";
        // s1 holds one triangle whole, s2 another, s3 none; one far away.
        TObject lowpoly{"lowpoly", Join({TriangleAt({5, 0, 0}), TriangleAt({-5, 0, 0}), TriangleAt({0, -20, 0})}),
                        {0, 1, 2, 3, 4, 5, 6, 7, 8}};
        // The triangle at y = -20 lies outside all three spheres, and s3 at y = 50 is far from
        // every triangle, so both ways of missing are covered.
        collkit::WriteModel(Model, {lowpoly}, {{"s1", {5, 0, 0}, 2}, {"s2", {-5, 0, 0}, 2}, {"s3", {0, 50, 0}, 1}});
    }
    // A unit at x = 100 with its tree prepared from the model.
    BSpheresContainerClass* Build(IMeshGeometry** lowpolyOut = nullptr)
    {
        TBaseRenderUnit* unit = brutest::Make(Root, "ship");
        // The offset sets world space apart from model space: geometry at x = 5 in the model must
        // show up at 105.
        TD3DXMatrix m = IdentityMatrix;
        m._41 = 100;
        unit->SetBaseMatrix(m);
        auto* c = brutest::Make<BSpheresContainerClass>(unit);
        TCMTreeRef tree = collkit::LoadTree(Model);
        auto* lowpoly = new MeshGeometryClass(unit, "lowpoly");
        EXPECT_EQ(lowpoly->LoadFromCM("lowpoly", tree.get()), 0);
        c->AddSpheresFromCM(tree, lowpoly, false);
        // The container no longer needs the low-poly mesh once the spheres are added, so it is
        // freed here. A caller that passes lowpolyOut takes it over and must free it.
        if (lowpolyOut)
            *lowpolyOut = lowpoly;
        else
            lowpoly->Free();
        // Transform runs after the spheres have been added, so that they take part in it with the
        // unit already at x = 100.
        Transform();
        return c;
    }
    static std::vector<IBoundingSphere2*> Spheres(IBoundingSphere2* c)
    {
        std::vector<IBoundingSphere2*> out;
        // NextChild moves index on by itself and returns false after the last child, so the result
        // keeps the container's order.
        int32_t index = 0;
        IBoundingSphere2* child = nullptr;
        while (c->NextChild(index, child)) out.push_back(child);
        return out;
    }
    static IMeshGeometry* MeshOf(IBoundingSphere2* s)
    {
        // The pointer starts as null, so a sphere that has no mesh gives null.
        IMeshGeometry* m = nullptr;
        s->GetMeshGeometry(m);
        return m;
    }
    std::string Dir, Model;
};

TEST_F(BSphereCache, EachSphereKeepsTheTrianglesItTouchesWhereTheLowPolyLies)
{
    BSpheresContainerClass* c = Build();
    const auto spheres = Spheres(c);
    ASSERT_EQ(spheres.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        IMeshGeometry* m = MeshOf(spheres[size_t(i)]);
        ASSERT_NE(m, nullptr) << i;
        // The model has nine vertices. Three here means that the built mesh drops the unused ones
        // and renumbers its indices, not merely that it has fewer triangles.
        EXPECT_EQ(m->GetVertexCount(), 3);
        EXPECT_EQ(m->GetIndexCount(), 3);
        // In world space the triangle lies where the model's does on the unit.
        RenderFrameCounter->IncFrame();
        const TD3DXVector3 *p = nullptr, *n = nullptr;
        const uint32_t* idx = nullptr;
        int32_t count = 0;
        m->GetWorldGeometry(p, n, idx, count);
        // The unit's 100 plus the sphere's place in the model: 100 + 5 for s1, 100 - 5 for s2.
        const float x = i == 0 ? 105.0f : 95.0f;
        const auto expected = TriangleAt({x, 0, 0});
        for (int k = 0; k < 3; ++k) {
            // Corners are read through the indices, so their order is checked but not where the
            // vertices are stored.
            EXPECT_FLOAT_EQ(p[idx[k]].x, expected[size_t(k)].x);
            EXPECT_FLOAT_EQ(p[idx[k]].y, expected[size_t(k)].y);
        }
        // A segment down through the triangle meets it.
        const ColliseDetectorTriangles triangles(p, n, idx, count, 0, 1);
        TD3DXVector3 point, normal;
        // The second argument is a direction, not an end point: the segment runs from z = 5 to z =
        // -5 and crosses the triangle's plane at z = 0, halfway.
        ASSERT_TRUE(triangles.IntersectSegment({x, -0.2f, 5}, {0, 0, -10}, point, normal));
        EXPECT_NEAR(point.x, x, 1e-4);
        EXPECT_NEAR(point.z, 0, 1e-4);
        EXPECT_NEAR(normal.z, 1, 1e-5) << "facing the segment";
    }
    EXPECT_EQ(MeshOf(spheres[2]), nullptr) << "a sphere that touches no triangle has no mesh";
}

TEST_F(BSphereCache, TheCacheCarriesTheModelDateAndIsLoadedInsteadOfBuilding)
{
    // Called for its side effect: building the spheres writes the cache, named after the model
    // with a "2" added.
    Build();
    const std::string cache = Model + "2";
    ASSERT_TRUE(fs::FileExists(cache));
    // The cache takes over the model's date instead of its own time of writing, and equal dates
    // are what marks it as matching.
    EXPECT_EQ(fs::FileDate(cache), fs::FileDate(Model));

    // A low-poly mesh with no triangle near any sphere: built, every sphere
    // would lose its mesh; from the cache they keep theirs.
    const std::string other = Dir + "/other.cm";
    collkit::WriteModel(other, {{"lowpoly", TriangleAt({0, -90, 0}), {0, 1, 2}}}, {});
    TBaseRenderUnit* unit = brutest::Make(Root, "second");
    auto* c = brutest::Make<BSpheresContainerClass>(unit);
    auto* far = new MeshGeometryClass(unit, "far");
    // The temporary tree reference lives until the end of this statement, so the raw pointer stays
    // valid during the load.
    ASSERT_EQ(far->LoadFromCM("lowpoly", collkit::LoadTree(other).get()), 0);
    // The spheres, and with them the cache's name, come from the first model, while the mesh to
    // cut comes from the other file. Three vertices for s1 can then only come from the cache.
    c->AddSpheresFromCM(collkit::LoadTree(Model), far, false);
    far->Free();
    const auto spheres = Spheres(c);
    ASSERT_EQ(spheres.size(), 3u);
    ASSERT_NE(MeshOf(spheres[0]), nullptr);
    EXPECT_EQ(MeshOf(spheres[0])->GetVertexCount(), 3);
    EXPECT_EQ(MeshOf(spheres[2]), nullptr) << "an empty cached piece leaves no mesh, as the build did";
}

TEST_F(BSphereCache, ANewModelDateOrAMissingSphereRebuildsTheCache)
{
    Build();
    const std::string cache = Model + "2";
    // A year earlier.
    const int32_t older = fs::FileDate(Model) - (1 << 25);
    // The date is packed with the year from bit 25 up, so taking off 1 << 25 changes only the
    // year. The cache is now newer than its model and must still be rebuilt: the dates are
    // compared for equality, not for age.
    ASSERT_TRUE(fs::SetFileDate(Model, older));
    // Makes sure the dates really differ before the second build; otherwise the check after it
    // would prove nothing.
    ASSERT_NE(fs::FileDate(cache), older);
    Build();
    EXPECT_EQ(fs::FileDate(cache), older) << "rewritten with the model's new date";

    // The same date, but the model gained a sphere the cache does not hold.
    collkit::WriteModel(Model,
                        {{"lowpoly", Join({TriangleAt({5, 0, 0}), TriangleAt({0, 30, 0})}), {0, 1, 2, 3, 4, 5}}},
                        {{"s1", {5, 0, 0}, 2}, {"s4", {0, 30, 0}, 2}});
    // Writing the model gave it a new date. Setting it back makes it equal to the cache's again,
    // so only the missing s4 can cause a rebuild.
    ASSERT_TRUE(fs::SetFileDate(Model, older));
    BSpheresContainerClass* c = Build();
    const auto spheres = Spheres(c);
    ASSERT_EQ(spheres.size(), 2u);
    // The second sphere is s4, which the old cache lacks. Below, the rewritten cache must hold an
    // object under that sphere's name.
    ASSERT_NE(MeshOf(spheres[1]), nullptr) << "built, not taken from the old cache";
    GeomObjStruct* obj = nullptr;
    EXPECT_TRUE(collkit::LoadTree(cache)->FindGeomObj("s4", obj));
}

TEST_F(BSphereCache, ATrailingPartOfATriangleIsNeverRead)
{
    // Five indices: one triangle and two left over.
    collkit::WriteModel(Model, {{"lowpoly", TriangleAt({5, 0, 0}), {0, 1, 2, 0, 1}}}, {{"s1", {5, 0, 0}, 2}});
    IMeshGeometry* lowpoly = nullptr;
    // The low-poly mesh is kept so that its own count can be checked: five indices make one whole
    // triangle, so loading leaves three, before any sphere is cut from it.
    BSpheresContainerClass* c = Build(&lowpoly);
    EXPECT_EQ(lowpoly->GetIndexCount(), 3);
    // Build left this mesh to the test. MeshObject turns the interface into the object that can be
    // freed.
    MeshObject(lowpoly)->Free();
    const auto spheres = Spheres(c);
    ASSERT_EQ(spheres.size(), 1u);
    ASSERT_NE(MeshOf(spheres[0]), nullptr);
    EXPECT_EQ(MeshOf(spheres[0])->GetIndexCount(), 3);
}

TEST_F(BSphereCache, AContainerWithoutSpheresCutsItsOwnMesh)
{
    collkit::WriteModel(Model, {{"lowpoly", TriangleAt({1, 0, 0}), {0, 1, 2}}}, {});
    BSpheresContainerClass* c = nullptr;
    {
        TBaseRenderUnit* unit = brutest::Make(Root, "ship");
        c = brutest::Make<BSpheresContainerClass>(unit);
        // Name and radius are set before the call because both are used in it: with no spheres in
        // the model the container acts as the sphere, its radius picks the triangles and its name
        // labels the piece in the cache.
        c->SetSphereName("main_sphere");
        c->SetRadius(5);
        TCMTreeRef tree = collkit::LoadTree(Model);
        auto* lowpoly = new MeshGeometryClass(unit, "lowpoly");
        lowpoly->LoadFromCM("lowpoly", tree.get());
        c->AddSpheresFromCM(tree, lowpoly, false);
        lowpoly->Free();
    }
    ASSERT_NE(MeshOf(c), nullptr);
    EXPECT_EQ(MeshOf(c)->GetVertexCount(), 3);
    GeomObjStruct* obj = nullptr;
    TCMTreeRef cache = collkit::LoadTree(Model + "2");
    EXPECT_TRUE(cache->FindGeomObj("main_sphere", obj));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->Vertices.size(), 3u);
}

TEST_F(BSphereCache, ADamagedCacheIsBuiltAgainFromTheModel)
{
    Build();
    const std::string cache = Model + "2";
    std::string whole;
    // The good cache is kept whole, both to cut the damaged ones from and to compare with the
    // rebuilt file at the end.
    ASSERT_TRUE(fs::ReadFile(cache, whole));
    struct TCase {
        const char* Name;
        std::string Bytes;
    };
    const TCase cases[] = {
        {"empty", ""},
        {"cut in its first header", whole.substr(0, 10)},
        {"cut in half", whole.substr(0, whole.size() / 2)},
        {"cut by one byte", whole.substr(0, whole.size() - 1)},
        {"garbage", std::string(whole.size(), '\xA5')},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(fs::WriteFileAtomic(cache, c.Bytes));
        // Without the model's date the cache would be rebuilt for being out of date, and its
        // damage would never be met.
        ASSERT_TRUE(fs::SetFileDate(cache, fs::FileDate(Model)));
        yorv_test::Reports().clear();
        BSpheresContainerClass* built = Build();
        // One report for each damaged cache: the rebuild that follows must add none of its own.
        ASSERT_EQ(yorv_test::Reports().size(), 1u);
        const TReportRecord& r = yorv_test::Reports()[0];
        EXPECT_EQ(r.Flags, "l") << "a line in the log, not a fatal report";
        EXPECT_NE(r.Message.find("The collision cache " + cache + " is damaged"), std::string::npos) << r.Message;
        const auto spheres = Spheres(built);
        ASSERT_EQ(spheres.size(), 3u);
        ASSERT_NE(MeshOf(spheres[0]), nullptr);
        EXPECT_EQ(MeshOf(spheres[0])->GetVertexCount(), 3);
        std::string again;
        ASSERT_TRUE(fs::ReadFile(cache, again));
        // The same model must give the same bytes each time, so the rebuilt cache can be compared
        // as a whole.
        EXPECT_EQ(again, whole) << "written whole again";
        EXPECT_EQ(fs::FileDate(cache), fs::FileDate(Model));
        // No temporary file may stay beside the model after the cache has been replaced.
        for (const auto& e : std::filesystem::directory_iterator(Dir))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
    yorv_test::Reports().clear();
}

TEST_F(BSphereCache, AnUnwritableCacheIsShownAndPlayGoesOn)
{
    std::filesystem::create_directory(Model + "2x");
    std::filesystem::rename(Model + "2x", Model + "2");  // a folder where the cache would go
    yorv_test::Reports().clear();
    BSpheresContainerClass* c = nullptr;
    // A folder under the cache's name is no file: nothing to load, and the
    // writer cannot replace it.
    c = Build();
    // The first report must come from saving. The folder under the cache's name is passed over
    // without a report when the cache is looked for.
    ASSERT_FALSE(yorv_test::Reports().empty());
    EXPECT_EQ(yorv_test::Reports()[0].Flags, "") << "a box, not a fatal report";
    EXPECT_NE(yorv_test::Reports()[0].Message.find("CMSceneClass.SaveToFile"), std::string::npos);
    // Failing to save costs only the cache; the spheres keep the meshes cut from the model.
    EXPECT_NE(MeshOf(Spheres(c)[0]), nullptr) << "the meshes were built all the same";
}

TEST(BSphereEdge, IntersectTable)
{
    struct Case {
        const char* what;
        TD3DXVector3 a, b;
        bool hit;
        TD3DXVector3 at;
    };
    // Sphere at the origin, radius 1.
    const Case cases[] = {
        {"start inside gives the start", {0.5f, 0, 0}, {5, 0, 0}, true, {0.5f, 0, 0}},
        {"end inside gives the end", {5, 0, 0}, {0.5f, 0, 0}, true, {0.5f, 0, 0}},
        {"through: the entry on a's side", {-3, 0, 0}, {3, 0, 0}, true, {-1, 0, 0}},
        {"passing farther than r", {-3, 1.5f, 0}, {3, 1.5f, 0}, false, {}},
        // The point lies on the line's far side: the formula assumes the
        // nearest point between the ends.
        {"the line meets it beyond both ends, an end within r*sqrt2", {1.2f, 0.5f, 0}, {3, 0.5f, 0}, true,
         {-std::sqrt(0.75f), 0.5f, 0}},
        {"beyond both ends, both farther than r*sqrt2", {2, 0.5f, 0}, {3, 0.5f, 0}, false, {}},
        {"a zero-length edge", {0.2f, 0, 0}, {0.2f, 0, 0}, false, {}},
    };
    // The holder has no parent, so the test frees the tree itself at the end. The container stays
    // at the origin, which the table's numbers rely on.
    TBaseRenderUnit* holder = brutest::Make(nullptr, "holder");
    auto* c = brutest::Make<BSpheresContainerClass>(holder);
    c->SetRadius(1);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TD3DXVector3 hit;
        // Two rows show the r * sqrt2 limit: (1.2, 0.5) has a squared distance of 1.44 + 0.25 =
        // 1.69, below 2, and gives a hit; (2, 0.5) has 4.25 and gives none. The hit lies at x =
        // -sqrt(1 - 0.25). The zero-length edge is refused although its point is inside the
        // sphere.
        ASSERT_EQ(SectionIntersectionDetector().Intersect(k.a, k.b, c, hit), k.hit);
        // On a miss the point has no meaning, so it is not compared.
        if (!k.hit) continue;
        EXPECT_NEAR(hit.x, k.at.x, 1e-5);
        EXPECT_NEAR(hit.y, k.at.y, 1e-5);
    }
    brutest::FreeTree(holder);
}

}  // namespace
