// Render objects from CM geometry objects: the cache, the fields they take
// over, and the baking of vertices by the build flags.
#include <gtest/gtest.h>

#include <cmath>

#include "render/CMTestKit.h"
#include "render/RE_CMTree.h"
#include "render/RE_RenderObject.h"
#include "support/TestSupport.h"

namespace {

using cmkit::F;

// A quarter turn about z, scale 2, moved to (10, 20, 30).
const TD3DXMatrix Turned = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1};

// VertexCount is stored apart from the vector, so the two are set together here and must agree.
GeomObjStruct OneVertex(const TD3DXMatrix& m, TD3DXVector3 p, TD3DXVector3 n = {0, 1, 0})
{
    GeomObjStruct g;
    g.Matrix = m;
    g.Vertices.push_back({p, n, 0, 0});
    g.VertexCount = 1;
    return g;
}

// Each row bakes one vertex and compares it with a result worked out by hand. With row vectors,
// Turned sends (x, y, z) to (10 - 2y, 20 + 2x, 30 + 2z), so (10, 22, 30) is the image of (1, 0,
// 0), which the own frame must give back. Unrotating removes the turn but not the scale, giving
// (22, -10, 30); less (10, 20, 30) that is (12, -30, 0). Untranslating first would end at (2, 0,
// 0) instead.
TEST(CMBake, VerticesMoveAsTheFlagsSay)
{
    struct Case {
        const char* what;
        uint64_t flags;
        TD3DXMatrix m;
        TD3DXVector3 in, out, normal;
    };
    // The third row is all zero, so this matrix has no inverse and the vertex must come back
    // unchanged.
    const TD3DXMatrix flat = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 5, 5, 5, 1};
    // The y axis has no length. Scaling out (4, 4, 4) halves x, divides z by 1 and leaves y at 4,
    // where a plain division would be by zero.
    const TD3DXMatrix noY = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const Case cases[] = {
        {"nothing", 0, Turned, {10, 22, 30}, {10, 22, 30}, {0, 1, 0}},
        {"own frame", CMRO_OWN_FRAME, Turned, {10, 22, 30}, {1, 0, 0}, {0, 1, 0}},
        {"own frame wins over the rest", CMRO_OWN_FRAME | 7, Turned, {10, 22, 30}, {1, 0, 0}, {0, 1, 0}},
        {"untranslate", CMRO_UNTRANSLATE, Turned, {10, 22, 30}, {0, 2, 0}, {0, 1, 0}},
        {"unrotate turns normals too", CMRO_UNROTATE, Turned, {10, 22, 30}, {22, -10, 30}, {1, 0, 0}},
        {"unrotate, then untranslate", CMRO_UNROTATE | CMRO_UNTRANSLATE, Turned, {10, 22, 30}, {12, -30, 0}, {1, 0, 0}},
        {"scale out", CMRO_SCALE_OUT, Turned, {10, 22, 30}, {5, 11, 15}, {0, 1, 0}},
        {"singular: own frame keeps the vertex", CMRO_OWN_FRAME, flat, {1, 2, 3}, {1, 2, 3}, {0, 1, 0}},
        {"singular: unrotate keeps vertex and normal", CMRO_UNROTATE, flat, {1, 2, 3}, {1, 2, 3}, {0, 1, 0}},
        {"a flat axis keeps its scale", CMRO_SCALE_OUT, noY, {4, 4, 4}, {2, 4, 4}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GeomObjStruct g = OneVertex(c.m, c.in);
        CMBakeVertices(g, c.flags);
        const CMVertex& v = g.Vertices[0];
        EXPECT_NEAR(v.Position.x, c.out.x, 1e-4);
        EXPECT_NEAR(v.Position.y, c.out.y, 1e-4);
        EXPECT_NEAR(v.Position.z, c.out.z, 1e-4);
        EXPECT_NEAR(v.Normal.x, c.normal.x, 1e-5);
        EXPECT_NEAR(v.Normal.y, c.normal.y, 1e-5);
        EXPECT_NEAR(v.Normal.z, c.normal.z, 1e-5);
    }
}

// Loads one object, hull, from bytes built in memory, with its vertices placed around the
// translation (10, 20, 30). Tests put what CreateRO returns into made, so that TearDown frees it
// while the tree still exists.
class CMCreateRO : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmkit::TCMFile f;
        f.Scene();
        f.ObjectBegin("hull", "", cmkit::MatrixWords(10, 20, 30), {0, 0, 0, F(-1), F(-2), F(-3), F(1), F(2), F(3)});
        f.VertexList({{11, 21, 31, 0, 0, 1, 0, 0}, {12, 20, 30, 0, 0, 1, 0, 0}, {10, 22, 30, 0, 0, 1, 0, 0}});
        f.IndexList({0, 1, 2});
        f.End(0x8);
        f.StringTable().Eof();
        tree.LoadFromMemory("models/ship.cm", f.Bytes());
    }
    void TearDown() override
    {
        for (auto* r : made) r->Free();
    }
    CMTreeClass tree;
    std::vector<TRenderObject*> made;
};

TEST_F(CMCreateRO, TakesTheObjectsFieldsAndBakes)
{
    // The lookup ignores case, since the file says hull, while the render object keeps the
    // spelling that was asked for.
    TRenderObject* ro = tree.CreateRO("Hull", 0, CMRO_UNTRANSLATE);
    ASSERT_NE(ro, nullptr);
    made.push_back(ro);
    EXPECT_EQ(ro->SourceFileName, "models/ship.cm");
    EXPECT_EQ(ro->GetTypeName(), "max_name");
    EXPECT_EQ(ro->GetName(), "Hull");
    EXPECT_EQ(ro->PrimitiveType, 4u);
    EXPECT_FLOAT_EQ(ro->BoxMin.y, -2);
    EXPECT_FLOAT_EQ(ro->BoxMax.z, 3);
    EXPECT_FLOAT_EQ(ro->LocalMatrix._42, 20);
    EXPECT_EQ(ro->VertexCount, 3u);
    EXPECT_EQ(ro->TriangleCount, 0u);
    // The tree's record is baked in place.
    const CMVertex& v = tree.Objects[0]->Vertices[0];
    // The first vertex, (11, 21, 31), less the translation (10, 20, 30).
    EXPECT_FLOAT_EQ(v.Position.x, 1);
    EXPECT_FLOAT_EQ(v.Position.y, 1);
    EXPECT_FLOAT_EQ(v.Position.z, 1);

    // Cached by name: other flags neither build nor bake again.
    EXPECT_EQ(tree.CreateRO("hull", 0, CMRO_OWN_FRAME), ro);
    // Taking the translation off a second time would give -9.
    EXPECT_FLOAT_EQ(tree.Objects[0]->Vertices[0].Position.x, 1);
}

TEST_F(CMCreateRO, OwnFrameGivesVerticesInTheObjectsFrame)
{
    made.push_back(tree.CreateRO("hull", 0, CMRO_OWN_FRAME));
    // Vertex 2 went in as (10, 22, 30); taken back through the matrix it is (0, 2, 0).
    const CMVertex& v = tree.Objects[0]->Vertices[2];
    EXPECT_NEAR(v.Position.x, 0, 1e-5);
    EXPECT_NEAR(v.Position.y, 2, 1e-5);
    EXPECT_NEAR(v.Position.z, 0, 1e-5);
}

TEST_F(CMCreateRO, MissingObjectIsFatal)
{
    EXPECT_THROW(tree.CreateRO("wing", 0, 0), EShutdownRequested);
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(yorv_test::Reports()[0].Message, "CM.CreateRO: Object not found: wing");
    // The morph path ends in the same report, down to the CreateRO in its text. The first report
    // is still in the list, so back() picks the newer one.
    EXPECT_THROW(tree.CreateMorphRO("wing", 0, 0), EShutdownRequested);
    EXPECT_EQ(yorv_test::Reports().back().Message, "CM.CreateRO: Object not found: wing");
}

}  // namespace
