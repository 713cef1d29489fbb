// The render-object builders on the recording device: vertices (v negated),
// materials from the script table, 16- and 32-bit indices, whole triangles
// only, indices refused past the vertices, cube mode, and collision meshes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "platform/gfx_consts.h"
#include "platform/rtl.h"
#include "render/RE_Buffers.h"
#include "render/RE_CMTree.h"
#include "render/RE_Geometry.h"
#include "render/RE_Materials.h"
#include "render/RE_ROBuilders.h"
#include "render/RE_RenderObject.h"
#include "support/TestSupport.h"
#include "tests/render/DeviceKit.h"
#include "tests/render/TextureKit.h"

namespace {

using namespace gfx;

// Two materials are enough for the tests: steel is asked for by name, while checker is what a CM
// material without a diffuse map ends up with. Their techniques differ, 20 against 30, so a mix-up
// between them would show.
const char* const Script = R"lua(
materials = {
  checker = { id = "1", texture_technique = 20, diffuse_color = "FFFFFF", specular_color = "000000",
              ambient_color = "808080", emissive_color = "000000", power = 1,
              diffuse_map = { name = "general/checker", mipbias = 0, minfilter = 1, magfilter = 1, mipfilter = 0 } },
  steel = { id = "2", texture_technique = 30, diffuse_map = { name = "ships/steel" } },
}
)lua";

// Each test starts with its own data folder, Lua machine and material table. Engine objects are
// recorded by handle in Made as they are created, so they are freed even when a build throws
// halfway.
class Builders : public devkit::TRecordTest {
protected:
    // The order matters: the base class sets up first, the texture file is on disk before anything
    // can ask for it, and the global LuaMachine is set before the script fills the materials
    // table.
    void SetUp() override
    {
        TRecordTest::SetUp();
        Data.Make();
        Data.Write("textures/ships/steel.bmp", texkit::Bmp(2, 2, 0xFF808080));
        Lua.Init();
        Lua.SetErrorEcho(false);
        LuaMachine = &Lua;
        Lua.RunCommand(Script);
    }
    void TearDown() override
    {
        // Objects go before the Lua machine, the data folder and the device are taken down. A
        // handle that no longer finds an object is skipped.
        for (uint32_t id : Made)
            if (TEngineObject* o = FindObjectByHandle(id)) o->Free();
        // The global points at a member of this fixture, so it must not outlive the test.
        LuaMachine = nullptr;
        Data.Drop();
        TRecordTest::TearDown();
    }
    // As the model tree makes them: no builder bit, so one empty material.
    TRenderObject* MakeRO()
    {
        TRenderObject* ro = TRenderObject::CreateByFlags(D3DPOOL_MANAGED, 0, 0x10015, 0, 0, 0, 0);
        ro->SourceFileName = "models/ship.cm";
        ro->PrimitiveType = D3DPT_TRIANGLELIST;
        Made.push_back(ro->Handle());
        return ro;
    }
    // Returns the pointer with its own type, so a test can wrap a new builder in place and still
    // call members of the derived class.
    template <class T>
    T* Own(T* builder)
    {
        Made.push_back(builder->Handle());
        return builder;
    }
    // Every vertex gets distinct values that a float holds exactly: vertex 2 is at (2, 2.5, -2)
    // with u 0.25. v is 0.25 throughout, so a negated v is easy to tell. No materials are set;
    // tests add them when they need them.
    static GeomObjStruct Geometry(uint32_t vertices)
    {
        GeomObjStruct g;
        g.Name = "hull";
        for (uint32_t i = 0; i < vertices; ++i)
            g.Vertices.push_back({{float(i), float(i) + 0.5f, -float(i)}, {0, 0, 1}, 0.125f * float(i), 0.25f});
        g.VertexCount = vertices;
        return g;
    }
    // With diffuseMap false the map stays unset, although the name is still filled in.
    static CMMaterialStruct Material(const std::string& name, bool diffuseMap, std::vector<uint32_t> indices)
    {
        CMMaterialStruct m;
        m.Name = name;
        if (diffuseMap) m.DiffuseMap = DiffuseMapStruct{name, ""};
        // The count is read before the vector is moved from on the next line; afterwards its size
        // could no longer be relied on.
        m.IndexCount = uint32_t(indices.size());
        m.Indices = std::move(indices);
        return m;
    }
    // Builds ro from g as the model tree does.
    void Build(ROBuilderBase* b, TRenderObject* ro, GeomObjStruct& g)
    {
        // Both steps share one g, taken by non-const reference because a builder may change it:
        // the cube mode one rewrites VertexCount.
        b->BuildVertexBuffer(ro, g, D3DPOOL_MANAGED, 0);
        b->SetMaterialProperties(ro, g, nullptr, 0);
    }
    // V has to match the vertex format of the buffer, since the locked bytes are simply cast to
    // it; tests check GetFVF for that reason.
    template <class V>
    std::vector<V> Vertices(TRenderObject* ro)
    {
        void* data = nullptr;
        // EXPECT and not ASSERT, because a gtest ASSERT can only be used in a function returning
        // void.
        EXPECT_EQ(ro->LockVertices(data, 0, ro->VertexCount, D3DLOCK_READONLY), D3D_OK);
        // Copied out while the lock is held, as the pointer is not valid after the unlock.
        std::vector<V> out(static_cast<V*>(data), static_cast<V*>(data) + ro->VertexCount);
        ro->UnlockVertices();
        return out;
    }

    std::vector<uint32_t> Made;
    texkit::TDataFolder Data;
    TLuaMachine Lua;
};

// Mirrors FVF_NORMAL_TEX1: eight packed floats, 32 bytes a vertex.
struct TV1 {
    float x, y, z, nx, ny, nz, u, v;
};
// Mirrors FVF_NORMAL_TEX2: the same with a second coordinate pair, 40 bytes a vertex.
struct TV2 {
    float x, y, z, nx, ny, nz, u, v, u2, v2;
};

TEST_F(Builders, GenericVerticesNegateV)
{
    TRenderObject* ro = MakeRO();
    GeomObjStruct g = Geometry(3);
    Build(Own(new ROGenericFactory()), ro, g);
    EXPECT_EQ(ro->VertexCount, 3u);
    ASSERT_NE(ro->GetVertexBuffer(), nullptr);
    EXPECT_EQ(ro->GetVertexBuffer()->GetFVF(), FVF_NORMAL_TEX1);
    const auto v = Vertices<TV1>(ro);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, float(i));
        EXPECT_FLOAT_EQ(v[i].y, float(i) + 0.5f);
        EXPECT_FLOAT_EQ(v[i].nz, 1);
        EXPECT_FLOAT_EQ(v[i].u, 0.125f * float(i)) << "u as in the file";
        EXPECT_FLOAT_EQ(v[i].v, -0.25f) << "v negated";
    }
    EXPECT_EQ(ro->MaterialCount(), 1u) << "an object without materials gets none";
}

TEST_F(Builders, LightMapVerticesNegateBothV)
{
    TRenderObject* ro = MakeRO();
    GeomObjStruct g = Geometry(2);
    // One v of each sign: 0.25 must become -0.25 and -0.5 must become 0.5, which tells a negation
    // from a forced minus sign.
    g.TexCoords2 = std::vector<CMTexCoord>{{0.5f, 0.25f}, {0.75f, -0.5f}};
    ROBuilderBase* b = Own(RE_MakeROBuilder(false, g));
    EXPECT_STREQ(b->ClassName(), "ROLightMapFactory");
    Build(b, ro, g);
    EXPECT_EQ(ro->GetVertexBuffer()->GetFVF(), FVF_NORMAL_TEX2);
    const auto v = Vertices<TV2>(ro);
    EXPECT_FLOAT_EQ(v[0].v, -0.25f);
    EXPECT_FLOAT_EQ(v[0].u2, 0.5f);
    EXPECT_FLOAT_EQ(v[0].v2, -0.25f);
    EXPECT_FLOAT_EQ(v[1].u2, 0.75f);
    EXPECT_FLOAT_EQ(v[1].v2, 0.5f);

    // One second coordinate for three vertices: the builder must refuse rather than read past the
    // end of the list.
    GeomObjStruct shortSet = Geometry(3);
    shortSet.TexCoords2 = std::vector<CMTexCoord>{{0, 0}};
    EXPECT_THROW(Own(new ROLightMapFactory())->BuildVertexBuffer(MakeRO(), shortSet, D3DPOOL_MANAGED, 0),
                 EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("1 second texture coordinates for 3 vertices in object hull of models/ship.cm"));
}

TEST_F(Builders, TheFactoryPicksByModeAndCoordinates)
{
    GeomObjStruct plain = Geometry(1), lit = Geometry(1);
    lit.TexCoords2 = std::vector<CMTexCoord>{{0, 0}};
    EXPECT_STREQ(Own(RE_MakeROBuilder(false, plain))->ClassName(), "ROGenericFactory");
    EXPECT_STREQ(Own(RE_MakeROBuilder(false, lit))->ClassName(), "ROLightMapFactory");
    // Cube mode wins even when the geometry has second texture coordinates.
    EXPECT_STREQ(Own(RE_MakeROBuilder(true, lit))->ClassName(), "ROCubeModeFactory");
    void* p = nullptr;
    EXPECT_TRUE(Own(RE_MakeROBuilder(false, plain))->QueryInterface(IID_IROBuilder, &p));
}

TEST_F(Builders, MaterialsComeFromTheScriptTable)
{
    TRenderObject* ro = MakeRO();
    GeomObjStruct g = Geometry(6);
    // Both materials are named steel and differ only in the diffuse map, so the checker result for
    // the second can only come from the missing map.
    g.Materials = std::vector<CMMaterialStruct>{Material("steel", true, {0, 1, 2}),
                                                Material("steel", false, {3, 4, 5, 3, 5, 4})};
    Build(Own(new ROGenericFactory()), ro, g);
    ASSERT_EQ(ro->MaterialCount(), 3u) << "the empty first material, then one per CM material";
    MaterialClass* steel = ro->GetMaterial(1)->GetMaterial();
    EXPECT_EQ(steel->GetName(), "steel");
    EXPECT_EQ(steel->GetTexturingTechnique(), 30);
    EXPECT_EQ(steel->GetTexture(0)->GetSourceName(), "ships/steel");
    EXPECT_EQ(ro->GetMaterial(2)->GetMaterial()->GetName(), "checker") << "no diffuse map: the checker material";
    EXPECT_EQ(ro->GetMaterial(1)->GetPrimitiveCount(), 1u);
    EXPECT_EQ(ro->GetMaterial(2)->GetPrimitiveCount(), 2u);

    ::IIndexBuffer* ib = ro->GetMaterial(2)->GetIB();
    ASSERT_NE(ib, nullptr);
    EXPECT_EQ(ib->GetStride(), 2u);
    // The second material uses vertices 3 to 5 only, so its range starts at 3 and not at 0.
    EXPECT_EQ(ib->GetMinIndex(), 3u);
    EXPECT_EQ(ib->GetMaxIndex(), 5u);

    // Drawn relative to the object's own vertices.
    Log->Clear();
    ro->Render();
    const uint32_t base = ro->GetVertexBuffer()->GetStart();
    // The arguments are the triangle list type (4), the base vertex, the lowest index 3, the
    // vertices spanned (5 - 3 + 1 = 3), the start index and 2 triangles.
    EXPECT_EQ(Count("DrawIndexedPrimitive(4," + std::to_string(base) + ",3,3," + std::to_string(ib->GetStart()) +
                    ",2)"),
              1u);
}

TEST_F(Builders, IndexWidthFollowsTheLargestIndex)
{
    struct TCase {
        uint32_t Largest;
        uint32_t Stride;
    };
    // 65535 is the largest value 16 bits can hold; 65536 is the first that needs 32.
    for (const TCase c : {TCase{65535, 2}, TCase{65536, 4}}) {
        TRenderObject* ro = MakeRO();
        // 65537 vertices make index 65536 the last valid one, so neither case is refused.
        GeomObjStruct g = Geometry(65537);
        std::vector<uint32_t> indices(70000);
        // The wrap keeps the filler at or below 65535, so in the second case the single index
        // planted below is what forces the wide buffer.
        for (uint32_t i = 0; i < indices.size(); ++i) indices[i] = i % 65536;
        indices[12345] = c.Largest;
        g.Materials = std::vector<CMMaterialStruct>{Material("steel", true, indices)};
        Build(Own(new ROGenericFactory()), ro, g);
        ::IIndexBuffer* ib = ro->GetMaterial(1)->GetIB();
        ASSERT_NE(ib, nullptr);
        EXPECT_EQ(ib->GetStride(), c.Stride) << c.Largest;
        EXPECT_EQ(ib->GetMaxIndex(), c.Largest);
        EXPECT_EQ(ro->GetMaterial(1)->GetPrimitiveCount(), 23333u) << "70000 / 3, whole triangles";
    }
}

TEST_F(Builders, OnlyWholeTrianglesAreDrawn)
{
    // 5 indices: rounding 5 / 3 to 2 triangles would read one index past the chunk.
    TRenderObject* ro = MakeRO();
    GeomObjStruct g = Geometry(3);
    g.Materials = std::vector<CMMaterialStruct>{Material("steel", true, {0, 1, 2, 0, 1})};
    Build(Own(new ROGenericFactory()), ro, g);
    EXPECT_EQ(ro->GetMaterial(1)->GetPrimitiveCount(), 1u);
}

TEST_F(Builders, AnIndexPastTheVerticesIsRefused)
{
    TRenderObject* ro = MakeRO();
    GeomObjStruct g = Geometry(3);
    // With three vertices the valid indices are 0 to 2, so 3 is the first one out of range.
    g.Materials = std::vector<CMMaterialStruct>{Material("steel", true, {0, 1, 3})};
    ROGenericFactory* b = Own(new ROGenericFactory());
    // Called outside the EXPECT_THROW, so the exception is pinned to the material step.
    b->BuildVertexBuffer(ro, g, D3DPOOL_MANAGED, 0);
    EXPECT_THROW(b->SetMaterialProperties(ro, g, nullptr, 0), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("ROGenericFactory.SetMaterialProperties: index 3 at or above the vertex count 3 "
                                    "in object hull of models/ship.cm"));
    EXPECT_EQ(ro->GetMaterial(1)->GetIB(), nullptr) << "no chunk written";

    // A record claiming more vertices than it holds is refused too.
    GeomObjStruct lying = Geometry(2);
    lying.VertexCount = 40;
    EXPECT_THROW(Own(new ROGenericFactory())->BuildVertexBuffer(MakeRO(), lying, D3DPOOL_MANAGED, 0),
                 EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("vertex count 40 above the 2 vertices read in object hull"));
}

TEST_F(Builders, CubeModeDrawsTheBoundingBox)
{
    TRenderObject* ro = MakeRO();
    // The extents 1, 2 and 3 all differ, so an axis left unexchanged would show in the positions.
    ro->BoxMin = {-1, -2, -3};
    ro->BoxMax = {1, 2, 3};
    GeomObjStruct g = Geometry(5);
    g.Materials = std::vector<CMMaterialStruct>{Material("steel", true, {0, 1, 2})};
    Build(Own(RE_MakeROBuilder(true, g)), ro, g);
    // Six faces of two triangles with three vertices each; none are shared between triangles.
    EXPECT_EQ(ro->VertexCount, 36u);
    EXPECT_EQ(g.VertexCount, 36u) << "the geometry record reports 36 vertices afterwards";
    EXPECT_EQ(g.Vertices.size(), 5u);
    EXPECT_EQ(ro->GetVertexBuffer()->GetFVF(), FVF_NORMAL_TEX1);

    std::array<TD3DXVector3, 36> want;
    // The same box with y and z exchanged in both corners: (-1, -2, -3) becomes (-1, -3, -2).
    BoxToTriangles({-1, -3, -2}, {1, 3, 2}, want);
    const auto v = Vertices<TV1>(ro);
    for (size_t i = 0; i < 36; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, want[i].x) << i;
        EXPECT_FLOAT_EQ(v[i].y, want[i].y) << i << ": y and z exchanged";
        EXPECT_FLOAT_EQ(v[i].z, want[i].z) << i;
        // Only the length of the normal is checked, not its direction.
        EXPECT_NEAR(std::sqrt(v[i].nx * v[i].nx + v[i].ny * v[i].ny + v[i].nz * v[i].nz), 1.0f, 1e-5f);
        EXPECT_FLOAT_EQ(v[i].u, 0);
        EXPECT_FLOAT_EQ(v[i].v, 0);
    }
    ASSERT_EQ(ro->MaterialCount(), 2u) << "the CM materials are not used";
    ROMaterialClass* box = ro->GetMaterial(1);
    EXPECT_EQ(box->GetPrimitiveCount(), 12u);
    EXPECT_EQ(box->GetTexturingTechnique(), 10);
    TMaterial d;
    box->GetD3DMaterial(d);
    EXPECT_FLOAT_EQ(d.Diffuse.r, 1);
    EXPECT_FLOAT_EQ(d.Diffuse.a, 1);
    EXPECT_FLOAT_EQ(d.Power, 0);
    ASSERT_NE(box->GetIB(), nullptr);
    EXPECT_EQ(box->GetIB()->GetStride(), 2u);
    EXPECT_EQ(box->GetIB()->GetMinIndex(), 0u);
    EXPECT_EQ(box->GetIB()->GetMaxIndex(), 35u);
}

// A collision mesh as the scene gives it.
class TMesh : public IMeshGeometry {
public:
    void UpdateWorld(const TD3DXMatrix&) override {}
    // UpdateWorld ignores its matrix, so world and local geometry are the same here.
    void GetWorldGeometry(const TD3DXVector3*& p, const TD3DXVector3*& n, const uint32_t*& i, int32_t& c) override
    {
        GetLocalGeometry(p, n, i, c);
    }
    void GetLocalGeometry(const TD3DXVector3*& p, const TD3DXVector3*& n, const uint32_t*& i, int32_t& c) override
    {
        // The pointers lead into this mesh's own vectors and hold only until those are changed.
        // The count handed back is that of the indices; the vertex count comes from
        // GetVertexCount.
        p = Positions.data();
        n = Normals.data();
        i = Indices.data();
        c = int32_t(Indices.size());
    }
    int32_t LoadFromCM(const std::string&, CMTreeClass*) override { return 1; }
    float GetBoundingRadius() override { return 0; }
    void Collapse() override {}
    int32_t GetVertexCount() const override { return int32_t(Positions.size()); }
    int32_t GetIndexCount() const override { return int32_t(Indices.size()); }
    int32_t CheckForValid(const std::string&) override { return 0; }
    void SetVertexData(const TD3DXVector3*, const TD3DXVector3*, const TD3DXVector3*, const TD3DXVector3*,
                       int32_t) override
    {
    }

    std::vector<TD3DXVector3> Positions{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    std::vector<TD3DXVector3> Normals{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    // Two triangles over the four corners, then one stray index that must not become a third.
    std::vector<uint32_t> Indices{0, 1, 2, 2, 1, 3, 0};
};

TEST_F(Builders, CollisionMeshes)
{
    TMesh mesh;
    // A fixed seed makes the random colours the same on every run, so the comparison below cannot
    // fail by chance.
    rtl::Randomize(1234);
    uint32_t diffuse[2];
    for (uint32_t& d : diffuse) {
        TRenderObject* ro = MakeRO();
        ROMeshGeometyFactory* b = Own(new ROMeshGeometyFactory());
        b->Build(ro, &mesh);
        EXPECT_EQ(ro->VertexCount, 4u);
        EXPECT_EQ(ro->GetVertexBuffer()->GetFVF(), FVF_NORMAL);
        // The mesh's material is the last one, after the empty one MakeRO leaves.
        ROMaterialClass* m = ro->GetMaterial(ro->MaterialCount() - 1);
        EXPECT_EQ(m->GetTexturingTechnique(), 10);
        EXPECT_EQ(m->GetPrimitiveCount(), 2u) << "7 indices: two whole triangles";
        EXPECT_EQ(m->GetTexture(0), TextureManager()->GetDefaultTexture());
        TMaterial t;
        m->GetD3DMaterial(t);
        EXPECT_FLOAT_EQ(t.Diffuse.r, 1) << "full red";
        EXPECT_FLOAT_EQ(t.Diffuse.a, 0);
        EXPECT_FLOAT_EQ(t.Ambient.r, 128.0f / 255);
        // Packs green and blue, each rounded to a byte, into one number: green 128/255 and blue 1
        // give 0x80FF. Red is left out because it is full in both.
        d = uint32_t(t.Diffuse.g * 255 + 0.5f) << 8 | uint32_t(t.Diffuse.b * 255 + 0.5f);
    }
    EXPECT_NE(diffuse[0], diffuse[1]) << "two random colours";

    TRenderObject* white = MakeRO();
    ROMeshGeometyFactory* b = Own(new ROMeshGeometyFactory());
    // The colour is chosen before Build, which is what writes it into the material.
    b->SetColor(1);
    b->Build(white, &mesh);
    TMaterial t;
    white->GetMaterial(white->MaterialCount() - 1)->GetD3DMaterial(t);
    EXPECT_FLOAT_EQ(t.Diffuse.g, 1);
    EXPECT_FLOAT_EQ(t.Specular.b, 1);

    // Four vertices allow indices up to 3, so 4 is the first to be refused. Replacing the vector
    // is fine here, as each Build is handed the mesh anew.
    mesh.Indices = {0, 1, 4};
    EXPECT_THROW(Own(new ROMeshGeometyFactory())->Build(MakeRO(), &mesh), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("ROMeshGeometyFactory.Build: index 4 at or above the vertex count 4"));
}

}  // namespace
