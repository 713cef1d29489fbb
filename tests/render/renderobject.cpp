// Render objects on the recording device: the builders of CreateByFlags,
// drawing (states, streams, materials, indices), the morph stream, freeing,
// their materials and the render-object cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/VarManager.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_D3D.h"
#include "render/RE_Fog.h"
#include "render/RE_Materials.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Shader.h"
#include "support/TestSupport.h"
#include "tests/render/DeviceKit.h"
#include "tests/render/TextureKit.h"

namespace {

using namespace gfx;
using devkit::Alive;

// Fixture for tests that compare recorded device calls. Objects come from Make and are freed in
// TearDown through their handles. A test sets up first, then calls Log->Clear(), so that the
// checks which follow see just the calls of the step under test.
class RenderObjects : public devkit::TRecordTest {
protected:
    void TearDown() override
    {
        // By handle: a test may have freed some of them already.
        for (uint32_t id : Made)
            if (TEngineObject* ro = FindObjectByHandle(id)) ro->Free();
        // The base fixture is taken down last, so the objects are freed while what it set up still
        // stands.
        TRecordTest::TearDown();
    }
    // The flags come first here, while CreateByFlags takes the pool first and the flags fourth.
    // The handle is recorded at once, so an assertion that fails later in the test still leaves
    // the object to be freed.
    TRenderObject* Make(uint64_t roFlags, uint32_t count, uint64_t setFlags = 0, uint64_t restoreFlags = 0,
                        uint32_t pool = D3DPOOL_MANAGED, uint32_t usage = 0)
    {
        TRenderObject* ro = TRenderObject::CreateByFlags(pool, setFlags, restoreFlags, roFlags, 0, count, usage);
        Made.push_back(ro->Handle());
        return ro;
    }
    // Position of the first call equal to call at or after from; npos when none.
    size_t Find(const std::string& call, size_t from = 0) const
    {
        const auto calls = Calls();
        for (size_t i = from; i < calls.size(); ++i)
            if (calls[i] == call) return i;
        return std::string::npos;
    }
    // The calls appear in this order (others may lie between).
    void ExpectInOrder(const std::vector<std::string>& calls) const
    {
        size_t at = 0;
        for (const std::string& c : calls) {
            const size_t i = Find(c, at);
            // A fatal assertion in a helper leaves just the helper: the calling test runs on after
            // a missing call, and the calls further down the list go unchecked.
            ASSERT_NE(i, std::string::npos) << c << " missing or out of order";
            // The search goes on behind the match, so a call listed twice has to be recorded
            // twice.
            at = i + 1;
        }
    }
    std::vector<uint32_t> Made;
};

// --- Builders ------------------------------------------------------------------------------------

TEST_F(RenderObjects, CreateByFlagsBuildsByTheFirstBitInOrder)
{
    // The expected result for one flag word. Primitives is the count held by the material and
    // triangles the count held by the object; the two are separate, as the RO_TLQUADLIST row shows
    // with 0 and 10.
    struct Row {
        uint64_t flags;
        uint32_t type, vertices, fvf, primitives, triangles, items;
    };
    const uint32_t n = 5;
    // With n = 5 a quad list has 5 * 6 = 30 vertices, or 5 * 4 = 20 when indexed, and 10 triangles
    // either way. Lines take 2 vertices each. The single-quad builders ignore the count and report
    // one item.
    const Row rows[] = {
        {RO_QUADLIST, D3DPT_TRIANGLELIST, 30, FVF_DIFFUSE_TEX2, 10, 10, n},
        {RO_QUAD, D3DPT_TRIANGLELIST, 6, FVF_DIFFUSE_TEX2, 2, 2, 1},
        {RO_TLQUADLIST, D3DPT_TRIANGLELIST, 30, FVF_TL_SPECULAR, 0, 10, n},
        {RO_TLQUAD, D3DPT_TRIANGLESTRIP, 4, FVF_TL_SPECULAR, 2, 2, 1},
        {RO_POINTLIST, D3DPT_POINTLIST, 5, FVF_DIFFUSE_TEX2, 5, 0, n},
        {RO_TLPOINTLIST, D3DPT_POINTLIST, 5, FVF_TL, 5, 0, n},
        {RO_LINELIST, D3DPT_LINELIST, 10, FVF_DIFFUSE_TEX2, 5, 0, n},
        {RO_TLLINELIST, D3DPT_LINELIST, 10, FVF_TL_SPECULAR, 5, 0, n},
        {RO_TLSTRIP, D3DPT_TRIANGLESTRIP, 5, FVF_TL_SPECULAR, 5, 5, n},
        {RO_TLFAN, D3DPT_TRIANGLEFAN, 5, FVF_TL_SPECULAR, 5, 5, n},
        {RO_TLLINESTRIP, D3DPT_LINESTRIP, 10, FVF_TL_SPECULAR, 5, 0, n},
        {RO_LINESTRIP, D3DPT_LINESTRIP, 10, FVF_DIFFUSE_TEX2, 5, 0, n},
        {RO_INDEXEDQUADLIST, D3DPT_TRIANGLELIST, 20, FVF_DIFFUSE_TEX1, 10, 10, n},
        {RO_POINTSPRITES, D3DPT_POINTLIST, 5, FVF_DIFFUSE_PSIZE, 5, 0, n},
        // Two builder bits: the first in order wins.
        {RO_QUADLIST | RO_QUAD, D3DPT_TRIANGLELIST, 30, FVF_DIFFUSE_TEX2, 10, 10, n},
        {RO_POINTSPRITES | RO_TLFAN | RO_HIDDEN, D3DPT_TRIANGLEFAN, 5, FVF_TL_SPECULAR, 5, 5, n},
    };
    for (const Row& r : rows) {
        // The rows share their assertions, so the flags are added to a failure message to tell
        // which row it came from.
        SCOPED_TRACE(testing::Message() << std::hex << "flags 0x" << r.flags);
        TRenderObject* ro = Make(r.flags, n);
        EXPECT_EQ(ro->ROFlags, r.flags);
        EXPECT_EQ(ro->PrimitiveType, r.type);
        EXPECT_EQ(ro->VertexCount, r.vertices);
        ASSERT_TRUE(ro->GetVertexBuffer());
        EXPECT_EQ(ro->GetVertexBuffer()->GetCount(), r.vertices);
        EXPECT_EQ(ro->GetVertexBuffer()->GetFVF(), r.fvf);
        ASSERT_EQ(ro->MaterialCount(), 1u);
        EXPECT_EQ(ro->GetMaterial(0)->GetPrimitiveCount(), r.primitives);
        EXPECT_EQ(ro->TriangleCount, r.triangles);
        EXPECT_EQ(ro->ItemCount, r.items);
        // Of the rows just the indexed quads have an index buffer: 6 indices of 2 bytes for each
        // quad, 30 in all.
        const bool indexed = r.flags == RO_INDEXEDQUADLIST;
        ASSERT_EQ(ro->GetMaterial(0)->GetIB() != nullptr, indexed);
        if (indexed) {
            EXPECT_EQ(ro->GetMaterial(0)->GetIB()->GetCount(), 6 * n);
            EXPECT_EQ(ro->GetMaterial(0)->GetIB()->GetStride(), 2u);
        }
        // The whole word is compared, not the bit: the last row also carries RO_POINTSPRITES, but
        // RO_TLFAN comes first in the order, so that object must have neither the points usage nor
        // the sprite states.
        const bool sprites = r.flags == RO_POINTSPRITES;
        EXPECT_EQ(dynamic_cast<VertexBufferClass*>(ro->GetVertexBuffer())->Manager->GetUsage(),
                  sprites ? D3DUSAGE_POINTS : 0u);
        EXPECT_EQ(ro->GetRenderStates()->GetSetStates().size(), sprites ? 5u : 0u);
    }
}

// The states asked for by the set flags come first, here lighting off from 0x8, and the five
// sprite states follow. 0x3F800000 is the bit pattern of 1.0f, since render states are sent as
// 32-bit words.
TEST_F(RenderObjects, PointSpritesBringTheirStates)
{
    TRenderObject* ro = Make(RO_POINTSPRITES, 8, 0x8, 0, D3DPOOL_DEFAULT, D3DUSAGE_WRITEONLY);
    EXPECT_EQ(ro->GetRenderStates()->GetSetStates(),
              (std::vector<TRSType>{{D3DRS_LIGHTING, 0, ""},
                                    {D3DRS_POINTSPRITEENABLE, RS_TRUE, ""},
                                    {D3DRS_POINTSCALEENABLE, RS_TRUE, ""},
                                    {D3DRS_POINTSCALE_A, 0, ""},
                                    {D3DRS_POINTSCALE_B, 0, ""},
                                    {D3DRS_POINTSCALE_C, 0x3F800000, ""}}));
    EXPECT_EQ(ro->GetRenderStates()->GetRestoreStates(),
              (std::vector<TRSType>{{D3DRS_POINTSPRITEENABLE, 0, ""}, {D3DRS_POINTSCALEENABLE, 0, ""}}));
    // Usage 72 is D3DUSAGE_WRITEONLY (8) plus D3DUSAGE_POINTS (64); the last argument, 0, is
    // D3DPOOL_DEFAULT.
    EXPECT_EQ(CountPrefix("CreateVertexBuffer(40000,72,98,0)="), 1u) << "points usage added to write-only";
}

TEST_F(RenderObjects, WithoutABuilderBitOneEmptyMaterial)
{
    // RO_HIDDEN and RO_MORPHSTREAM choose no builder, so they give the same bare object as 0. The
    // set flags 0x10015 have four bits on and yield four set states; the restore flags 0x20 have
    // one bit and yield one.
    for (uint64_t flags : {uint64_t(0), RO_HIDDEN, RO_MORPHSTREAM}) {
        TRenderObject* ro = Make(flags, 10, 0x10015, 0x20);
        EXPECT_EQ(ro->MaterialCount(), 1u);
        EXPECT_EQ(ro->GetMaterial(0)->GetPrimitiveCount(), 0u);
        EXPECT_EQ(ro->GetVertexBuffer(), nullptr);
        EXPECT_EQ(ro->PrimitiveType, D3DPT_POINTLIST);
        EXPECT_EQ(ro->GetRenderStates()->GetSetStates().size(), 4u) << "the flag sets still reach the states";
        EXPECT_EQ(ro->GetRenderStates()->GetRestoreStates().size(), 1u);
    }
    EXPECT_EQ(CountPrefix("CreateVertexBuffer"), 0u);
}

// --- Drawing ---------------------------------------------------------------------------------------

TEST_F(RenderObjects, AHiddenObjectSendsNothing)
{
    // The object is given set and restore states, a texturing technique and fog, so any step that
    // ran in spite of the flag would show in the log. It is hidden after it was built, which means
    // Render reads the flag at draw time.
    TRenderObject* ro = Make(RO_TLQUAD, 1, 0x2, 0x1);
    ro->GetMaterial(0)->SetTexturingTechnique(10);
    ro->GetFog()->Enable();
    ro->ROFlags |= RO_HIDDEN;
    Log->Clear();
    ro->Render();
    EXPECT_TRUE(Calls().empty());
}

// The first quad takes vertices 0 to 3 of the shared buffer, so the second starts at 4.
// DrawPrimitive(5,4,2) is a triangle strip from vertex 4 with 2 primitives, and 452 is
// FVF_TL_SPECULAR.
TEST_F(RenderObjects, RenderSetsStatesStreamAndDraws)
{
    TRenderObject* first = Make(RO_TLQUAD, 1);
    TRenderObject* ro = Make(RO_TLQUAD, 1, 0x2 | 0x8, 0x1);
    ro->GetMaterial(0)->SetTexturingTechnique(10);
    Log->Clear();
    ro->Render();
    ExpectInOrder({"SetRenderState(7,0)", "SetRenderState(137,0)", "SetFVF(452)", "SetStreamSource(0,vb2,0,32)",
                   "SetMaterial()", "SetRenderState(27,0)", "SetTextureStageState(0,1,2)",
                   "SetTextureStageState(0,2,0)", "SetTextureStageState(0,4,1)", "SetTextureStageState(1,1,1)",
                   "SetRenderState(22,2)", "DrawPrimitive(5,4,2)", "SetRenderState(7,1)"});
    EXPECT_EQ(Calls().back(), "SetRenderState(7,1)") << "the restore states come last";
    EXPECT_EQ(first->GetVertexBuffer()->GetD3DBuffer(), ro->GetVertexBuffer()->GetD3DBuffer())
        << "both quads in one buffer; the second draws from vertex 4";
    // Again: the render states are sent, the cached ones are not.
    Log->Clear();
    // State 7 must be sent again because the first Render ended by restoring it to 1. The FVF, the
    // stream and the texture stages still hold what this object needs.
    ro->Render();
    EXPECT_EQ(CountPrefix("SetFVF"), 0u);
    EXPECT_EQ(CountPrefix("SetStreamSource"), 0u);
    EXPECT_EQ(CountPrefix("SetTextureStageState"), 0u);
    EXPECT_EQ(Count("SetRenderState(7,0)"), 1u);
    EXPECT_EQ(Count("DrawPrimitive(5,4,2)"), 1u);
}

// The two slots differ in their cull mode: the empty one is two-sided and would send
// SetRenderState(22,1), the drawn one sends 22,2. This tells whether a slot's states went out even
// when it draws nothing.
TEST_F(RenderObjects, AMaterialWithoutPrimitivesIsSkipped)
{
    TRenderObject* ro = Make(RO_TLSTRIP, 6);
    ROMaterialClass* empty = ro->GetMaterial(0);
    empty->SetPrimitiveCount(0);
    empty->SetTwoSided();
    ROMaterialClass* drawn = ro->AddMaterial();
    drawn->SetPrimitiveCount(4);
    Log->Clear();
    ro->Render();
    EXPECT_EQ(Count("SetMaterial()"), 1u);
    EXPECT_EQ(Count("SetRenderState(22,1)"), 0u) << "the empty material's states are not applied";
    EXPECT_EQ(Count("SetRenderState(22,2)"), 1u);
    EXPECT_EQ(CountPrefix("DrawPrimitive"), 1u);
    EXPECT_EQ(Count("DrawPrimitive(5,0,4)"), 1u);
}

// Both objects get the same index values, counted from their own first vertex. The draw call adds
// the position of the object's chunk: the second object starts at vertex 8 (2 quads of 4) and at
// index 12 (2 quads of 6).
TEST_F(RenderObjects, IndexedMaterialsDrawTheirRange)
{
    TRenderObject* a = Make(RO_INDEXEDQUADLIST, 2);
    TRenderObject* b = Make(RO_INDEXEDQUADLIST, 2);
    for (TRenderObject* ro : {a, b}) {
        ROMaterialClass* m = ro->GetMaterial(0);
        void* data = nullptr;
        ASSERT_EQ(m->LockIB(data, 12), D3D_OK);
        const uint32_t quad[] = {0, 1, 2, 2, 1, 3};
        // The second quad is shifted by 4 vertices: i = 6 to 11 gives 4, 5, 6, 6, 5, 7.
        for (uint32_t i = 0; i < 12; ++i) m->GetIB()->SetIndex(data, i, quad[i % 6] + 4 * (i / 6));
        m->UnlockIB();
        // Done after the indices are written, as it works from them: the lowest is 0 and the
        // highest 7, which the draw call sends as minimum index 0 and 8 vertices.
        m->GetIB()->ComputeIndexRange();
    }
    Log->Clear();
    a->Render();
    b->Render();
    b->Render();
    const std::string ib = "SetIndices(ib3)";
    EXPECT_EQ(Count(ib), 2u) << "once for each object's chunk, not again for the same chunk";
    EXPECT_EQ(Count("DrawIndexedPrimitive(4,0,0,8,0,4)"), 1u);
    EXPECT_EQ(Count("DrawIndexedPrimitive(4,8,0,8,12,4)"), 2u) << "base vertex 8, first index 12";
}

// Without a builder there is no vertex buffer to take a start position from. The draw still goes
// out, as a point list (1), the default type, from vertex 0, and no stream is set for it.
TEST_F(RenderObjects, WithoutAVertexChunkTheBaseVertexIsZero)
{
    TRenderObject* ro = Make(0, 0);
    ro->GetMaterial(0)->SetPrimitiveCount(3);
    Log->Clear();
    ro->Render();
    EXPECT_EQ(Count("DrawPrimitive(1,0,3)"), 1u);
    EXPECT_EQ(CountPrefix("SetStreamSource"), 0u);
}

// State 28 is D3DRS_FOGENABLE. It goes on before the draw, with all 32 bits set (4294967295), and
// back to 0 after it, so the next object does not inherit the fog.
TEST_F(RenderObjects, TheFogIsOnJustWhileTheObjectDraws)
{
    TRenderObject* ro = Make(RO_TLQUAD, 1);
    ro->GetFog()->Enable();
    Log->Clear();
    ro->Render();
    ExpectInOrder({"SetRenderState(28,4294967295)", "SetRenderState(140,1)", "DrawPrimitive(5,0,2)",
                   "SetRenderState(28,0)"});
}

// A morpher with a list of streams.
class TFakeMorpher : public TEngineObject, public IROMorpher {
public:
    const char* ClassName() const override { return "TFakeMorpher"; }
    bool GetVertexData(int32_t i, TStream& out) const override
    {
        // An index outside the list returns false and leaves out as it was.
        if (i < 0 || size_t(i) >= Streams.size()) return false;
        out = Streams[size_t(i)];
        return true;
    }
    void CalcMAResultVertexBuffer(int32_t frame) override { Frames.push_back(frame); }
    uint32_t GetCount() const override { return uint32_t(Streams.size()); }
    // Sends the buffers straight to the device, past the state cache. A stream numbered -1 is left
    // out; the morph-stream path binds that one itself.
    void SetStreams() const override
    {
        for (const TStream& s : Streams)
            if (s.Stream >= 0) d3dd->SetStreamSource(uint32_t(s.Stream), s.Buffer, 0, s.Stride);
    }
    // Filled by the tests, which also change an entry between two draws to try another stream
    // number.
    std::vector<TStream> Streams;
    // The frames passed to CalcMAResultVertexBuffer, in call order.
    std::vector<int32_t> Frames;
};

// --- The vertex-shader path ------------------------------------------------------------------

class ShaderObjects : public RenderObjects {
protected:
    void SetUp() override
    {
        RenderObjects::SetUp();
        Data.Make();
        // The shader transforms the position by c0 to c3, which is why a matrix goes to register 0
        // with a count of 4.
        Data.Write("shaders/pass.vsh", Text("vs_1_1\ndcl_position v0\ndcl_texcoord v1\nm4x4 oPos, v0, c0\nmov oT0, v1\n"));
        // texldl does not exist in vs_1_1, so the assembler refuses the file although it can be
        // read.
        Data.Write("shaders/bad.vsh", Text("vs_1_1\ndcl_position v0\ntexldl r0, v0, s0\nmov oPos, r0\n"));
        // The stream count is static and shared by all render objects. A value left from an
        // earlier test would make the first fixed object here unset streams it did not expect.
        TRenderObject::StreamsInUse = 0;
    }
    void TearDown() override
    {
        TRenderObject::StreamsInUse = 0;
        Data.Drop();
        RenderObjects::TearDown();
    }
    static std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }
    // A shader-path object over a morpher with streams 0, 1 and 2.
    TRenderObject* MakeShaderObject(TFakeMorpher*& morpher)
    {
        // No builder runs for this flag, so the primitive count and type have to be set by hand
        // before the object can draw.
        TRenderObject* ro = Make(RO_SHADERPATH, 0);
        ro->GetMaterial(0)->SetPrimitiveCount(2);
        ro->PrimitiveType = D3DPT_TRIANGLELIST;
        morpher = new TFakeMorpher();
        for (int32_t i = 0; i < 3; ++i) {
            std::shared_ptr<gfx::IVertexBuffer> vb;
            // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
            EXPECT_EQ(d3dd->CreateVertexBuffer(28 * 6, 0, 0, D3DPOOL_MANAGED, vb), D3D_OK);
            // Stream 2 holds two floats, 8 bytes for each vertex, to match its FLOAT2 element in
            // the declaration. The FVF stays 0, as the declaration describes the layout.
            morpher->Streams.push_back({vb, i == 2 ? 8u : 28u, 0, i});
        }
        // From here the object owns the morpher and frees it, so the tests use the pointer but do
        // not free it.
        ro->SetMorpher(morpher);
        ro->SetVertexDeclaration({{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                  {1, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 1},
                                  {2, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                  D3DDECL_END});
        // Just the file name is stored. The shader is loaded by the first Render, from the shaders
        // folder under the data path.
        ro->VertexShaderFileName = "pass.vsh";
        return ro;
    }
    texkit::TDataFolder Data;
};

// One Render loads the shader, sends the queued constants, sets declaration and shader, lets the
// morpher set its streams, then draws. The constants are a queue: sending them empties it, so a
// second Render sends none.
TEST_F(ShaderObjects, RenderSendsDeclarationShaderConstantsAndStreams)
{
    TFakeMorpher* morpher = nullptr;
    TRenderObject* ro = MakeShaderObject(morpher);
    EXPECT_EQ(CountPrefix("CreateVertexDeclaration(4)=vd"), 1u) << "made with the device at hand";
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const int32_t loops[4] = {3, 0, 1, 0};
    const int32_t flags[2] = {1, 0};
    // For float and int constants the count is in registers of four values, so the 16 floats make
    // 4. Bool constants count single values.
    ro->AddShaderConstant(RO_CONST_FLOAT, 0, matrix, 4);
    ro->AddShaderConstant(RO_CONST_INT, 2, loops, 1);
    ro->AddShaderConstant(3, 7, matrix, 1);  // no such kind: skipped
    // Added after the unknown kind on purpose: skipping an entry must not end the sending of those
    // behind it.
    ro->AddShaderConstant(RO_CONST_BOOL, 3, flags, 2);
    Log->Clear();
    ro->Render();
    ASSERT_TRUE(yorv_test::Reports().empty()) << yorv_test::Reports()[0].Message;
    ExpectInOrder({"CreateVertexShader()=vs6", "SetVertexShaderConstantF(0,4)", "SetVertexShaderConstantI(2,1)",
                   "SetVertexShaderConstantB(3,2)", "SetVertexDeclaration(vd5)", "SetVertexShader(vs6)",
                   "SetStreamSource(0,vb2,0,28)", "SetStreamSource(1,vb3,0,28)", "SetStreamSource(2,vb4,0,8)",
                   "DrawPrimitive(4,0,2)"});
    EXPECT_EQ(CountPrefix("SetVertexShaderConstant"), 3u);
    EXPECT_EQ(ro->PendingShaderConstants(), 0u);
    // Left behind for the next fixed-function object, which reads it to know which extra streams
    // to unset.
    EXPECT_EQ(TRenderObject::StreamsInUse, 3u);
    float c0[4] = {};
    ASSERT_EQ(d3dd->GetVertexShaderConstantF(0, c0, 1), D3D_OK);
    EXPECT_EQ(c0[0], 1.0f);

    // The shader and declaration are kept; the constants were used up.
    Log->Clear();
    ro->Render();
    EXPECT_EQ(CountPrefix("CreateVertex"), 0u);
    EXPECT_EQ(CountPrefix("SetVertexShaderConstant"), 0u);
    EXPECT_EQ(Count("DrawPrimitive(4,0,2)"), 1u);
}

TEST_F(ShaderObjects, ConstantsAreCopiedWhenAdded)
{
    TFakeMorpher* morpher = nullptr;
    TRenderObject* ro = MakeShaderObject(morpher);
    float value[4] = {2, 0, 0, 0};
    ro->AddShaderConstant(RO_CONST_FLOAT, 9, value, 1);
    value[0] = 5;  // a caller's buffer may change or go before the frame draws
    ro->Render();
    float c9[4] = {};
    ASSERT_EQ(d3dd->GetVertexShaderConstantF(9, c9, 1), D3D_OK);
    EXPECT_EQ(c9[0], 2.0f);
}

// The plain object draws first so that the cache knows its FVF. If the shader path did not tell
// the cache that the FVF was replaced, the next plain draw would leave out SetFVF(452) and run
// with the shader's declaration.
TEST_F(ShaderObjects, FixedObjectsAfterThreeStreamsUnsetStreamsOneAndTwo)
{
    TFakeMorpher* morpher = nullptr;
    TRenderObject* shader = MakeShaderObject(morpher);
    TRenderObject* plain = Make(RO_TLQUAD, 1);
    plain->Render();
    shader->Render();
    Log->Clear();
    plain->Render();
    // The declaration had taken the FVF's place: the cache must send it again.
    ExpectInOrder({"SetVertexShader(nil)", "SetFVF(452)", "SetStreamSource(1,nil,0,0)", "SetStreamSource(2,nil,0,0)",
                   "DrawPrimitive(5,0,2)"});
    // Three streams in use means numbers 0 to 2, so 3 is not touched. Stream 0 is not unset
    // either, as the plain object draws from it.
    EXPECT_EQ(CountPrefix("SetStreamSource(3,"), 0u);
    Log->Clear();
    plain->Render();
    EXPECT_EQ(Count("SetStreamSource(1,nil,0,0)"), 1u) << "every following fixed object unsets them again";
    EXPECT_EQ(Count("SetStreamSource(2,nil,0,0)"), 1u);
    EXPECT_EQ(CountPrefix("SetVertexShader("), 0u) << "nil is already set";
    std::shared_ptr<gfx::IVertexShader> vs;
    d3dd->GetVertexShader(vs);
    EXPECT_FALSE(vs);
}

// A failed load reports its message and throws EShutdownRequested, and the object keeps no shader.
// An empty file name leaves just the folder in the path, which then counts as not found.
TEST_F(ShaderObjects, LoadFailuresAreReported)
{
    TRenderObject* ro = Make(RO_SHADERPATH, 0);
    struct Row {
        const char* file;
        std::string report;
    };
    const Row rows[] = {
        {"none.vsh", DataPath + "shaders/none.vsh not found"},
        {"", DataPath + "shaders/ not found"},
        {"bad.vsh", "D3DXAssembleShaderFromFile(PAnsiChar(fname),nil,nil,D3DXSHADER_DEBUG,@pCode,@pErrorMsgs)"},
    };
    for (const Row& row : rows) {
        // Cleared for each row, so that a report from the row before cannot satisfy the check.
        yorv_test::Reports().clear();
        EXPECT_THROW(ro->LoadVertexShader(row.file), EShutdownRequested) << row.file;
        EXPECT_TRUE(yorv_test::Reported(row.report)) << row.file;
        EXPECT_FALSE(ro->GetVertexShader()) << row.file;
    }
    // The local pointer keeps the device alive while d3dd is empty. The checks in between do not
    // end the test on failure, so d3dd is put back before anything else needs it.
    const std::shared_ptr<gfx::IDevice> device = d3dd;
    d3dd.reset();
    EXPECT_THROW(ro->LoadVertexShader("pass.vsh"), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("Can not create vertex shader while d3dd=nil"));
    d3dd = device;
    ro->LoadVertexShader("pass.vsh");
    EXPECT_TRUE(ro->GetVertexShader());
}

TEST_F(ShaderObjects, AnUnnamedShaderStopsTheDrawWithTheMissingFile)
{
    TFakeMorpher* morpher = nullptr;
    TRenderObject* ro = MakeShaderObject(morpher);
    ro->VertexShaderFileName.clear();
    Log->Clear();
    EXPECT_THROW(ro->Render(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported(DataPath + "shaders/ not found"));
    EXPECT_EQ(CountPrefix("Draw"), 0u);
}

// The element type 40 lies beyond the last D3DDECLTYPE value, 17. The declaration is made as soon
// as it is set, so the error comes from the setter and not from Render.
TEST_F(ShaderObjects, ADeclarationTheDeviceRefusesIsReported)
{
    TRenderObject* ro = Make(RO_SHADERPATH, 0);
    EXPECT_THROW(ro->SetVertexDeclaration({{0, 0, 40, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END}), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("d3dd.CreateVertexDeclaration(PVertexDeclarationData,VertexDeclaration9);"));
}

// A morph-stream object draws from entry 0 of its morpher, and that entry must carry stream number
// -1. The steps go through the failures first: no morpher, then an entry with stream 0, then the
// accepted -1.
TEST_F(RenderObjects, TheMorphStreamGoesThroughTheStateCache)
{
    TRenderObject* plain = Make(RO_TLQUAD, 1);
    TRenderObject* morph = Make(RO_MORPHSTREAM, 0);
    morph->GetMaterial(0)->SetPrimitiveCount(1);
    morph->PrimitiveType = D3DPT_TRIANGLELIST;
    EXPECT_THROW(morph->Render(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("not morpher.GetVertexData(0,pVertexStreamDataBuffer)"));

    auto* morpher = new TFakeMorpher();
    const uint32_t morpherId = morpher->Handle();
    std::shared_ptr<gfx::IVertexBuffer> result;
    ASSERT_EQ(d3dd->CreateVertexBuffer(36 * 3, 0, 0x116, D3DPOOL_MANAGED, result), D3D_OK);
    morpher->Streams.push_back({result, 36, 0x116, 0});
    morph->SetMorpher(morpher);
    EXPECT_THROW(morph->Render(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("RO: pVertexStreamDataBuffer.Stream<>-1"));

    morpher->Streams[0].Stream = -1;
    // Drawn before the log is cleared, so the cache holds this object's FVF and buffer. The second
    // plain draw has to send both again, which it does just because the morph stream went through
    // the same cache.
    plain->Render();
    Log->Clear();
    morph->Render();
    plain->Render();
    ExpectInOrder({"SetFVF(278)", "SetStreamSource(0,vb3,0,36)", "DrawPrimitive(4,0,1)", "SetFVF(452)",
                   "SetStreamSource(0,vb2,0,32)", "DrawPrimitive(5,0,2)"});

    morph->SetMorphTime(12);
    EXPECT_EQ(morpher->Frames, std::vector<int32_t>{12});
    EXPECT_EQ(morph->GetMorpher(), morpher);
    morph->Free();
    EXPECT_FALSE(Alive(morpherId)) << "the object owns its morpher";
    TRenderObject* other = Make(0, 0);
    // An engine object that does not implement IROMorpher. The setter refuses it and takes no
    // ownership, so the test frees it below.
    auto* notAMorpher = new ROMaterialClass();
    EXPECT_THROW(other->SetMorpher(notAMorpher), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TRenderObject.SetMorpher: not a morpher: ROMaterialClass"));
    notAMorpher->Free();
}

// --- Freeing ------------------------------------------------------------------------------------------

TEST_F(RenderObjects, FreeReturnsTheChunksAndFreesEachMaterialOnce)
{
    TRenderObject* quads = Make(RO_INDEXEDQUADLIST, 3);
    TRenderObject* ro = Make(RO_TLQUAD, 1);
    ROMaterialClass* slot = ro->GetMaterial(0);
    ROMaterialClass* second = ro->AddMaterial();
    // Handles and the buffer manager are taken before Free, since the slots and materials cannot
    // be asked once they are gone.
    const uint32_t slotId = slot->Handle();
    const uint32_t materialId = slot->GetMaterial()->Handle();
    const uint32_t secondMaterialId = second->GetMaterial()->Handle();
    const uint32_t statesId = dynamic_cast<TEngineObject*>(ro->GetRenderStates())->Handle();
    auto* chunk = dynamic_cast<VertexBufferClass*>(ro->GetVertexBuffer());
    BufferChunkManagerClass* vbm = chunk->Manager;
    ro->Free();
    EXPECT_FALSE(Alive(slotId));
    EXPECT_FALSE(Alive(materialId));
    EXPECT_FALSE(Alive(secondMaterialId));
    EXPECT_EQ(vbm->Chunks().size(), 1u) << "the quad's 4 vertices merged back with the free rest";
    EXPECT_TRUE(Alive(statesId)) << "released, not freed at once";
    EODestroyManager().Process();
    EXPECT_FALSE(Alive(statesId));

    // The index chunk is read after its owner was freed: freeing the object gives the chunk back
    // but does not destroy it.
    auto* ib = dynamic_cast<IndexBufferClass*>(quads->GetMaterial(0)->GetIB());
    quads->Free();
    EXPECT_TRUE(ib->IsFree()) << "index chunks are marked free";
}

// With KeepFlag set, freeing the slot leaves the material alone, and whoever set the flag has to
// free it.
TEST_F(RenderObjects, AKeptMaterialOutlivesItsSlot)
{
    TRenderObject* ro = Make(RO_QUAD, 1);
    MaterialClass* material = ro->GetMaterial(0)->GetMaterial();
    material->KeepFlag = 1;
    ro->Free();
    ASSERT_TRUE(Alive(material->Handle()));
    material->Free();
}

// --- Materials ---------------------------------------------------------------------------------------------

TEST_F(RenderObjects, MaterialSlots)
{
    TRenderObject* ro = Make(0, 0);
    ROMaterialClass* m = nullptr;
    EXPECT_TRUE(ro->GetMaterialSafe(0, m));
    // An index past the end clears the caller's pointer as well as returning false, so m does not
    // keep the slot found before.
    EXPECT_FALSE(ro->GetMaterialSafe(1, m));
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(ro->GetMaterial(7), nullptr);
    ROMaterialClass* slot = ro->GetMaterial(0);
    EXPECT_THROW(slot->SetIB(nullptr), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("ROMaterialClass.SetIB: fib = nil"));
    // Colours are packed as ARGB, in the order diffuse, specular, ambient: 0xFFFF0000 gives red
    // 1.0, and the alpha 0x80 of the third gives 128 / 255. The last argument is the power.
    slot->SetColors(0xFFFF0000, 0xFF00FF00, 0x800000FF, 0, 8);
    TMaterial d;
    slot->GetD3DMaterial(d);
    EXPECT_EQ(d.Diffuse.r, 1.0f);
    EXPECT_EQ(d.Specular.g, 1.0f);
    EXPECT_NEAR(d.Ambient.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(d.Power, 8.0f);
    slot->GetD3DMaterialRef()->Power = 3;
    slot->GetD3DMaterial(d);
    EXPECT_EQ(d.Power, 3.0f) << "edited in place";
    slot->SetPrimitiveCount(2);
    slot->AddPrimitiveCount(3);
    EXPECT_EQ(slot->GetPrimitiveCount(), 5u);
    slot->SetTexturingTechnique(300);
    EXPECT_EQ(slot->GetTexturingTechnique(), 10) << "codes from 255 on fall back to 10";
}

// The indices are written in reverse, 5 down to 0, so that reading 5 at position 0 of the copy
// proves the contents were copied. The copy has its own index chunk and its own material, and the
// caller frees it.
TEST_F(RenderObjects, AMaterialCloneCopiesIndicesAndMaterial)
{
    TRenderObject* ro = Make(RO_INDEXEDQUADLIST, 1);
    ROMaterialClass* slot = ro->GetMaterial(0);
    slot->SetTexturingTechnique(20);
    void* data = nullptr;
    slot->LockIB(data, 6);
    for (uint32_t i = 0; i < 6; ++i) slot->GetIB()->SetIndex(data, i, 5 - i);
    slot->UnlockIB();
    slot->GetIB()->ComputeIndexRange();
    auto* copy = dynamic_cast<ROMaterialClass*>(slot->Clone(nullptr));
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->GetIB());
    EXPECT_NE(copy->GetIB(), slot->GetIB());
    EXPECT_EQ(copy->GetIB()->GetMaxIndex(), 5u);
    copy->LockIB(data, 6);
    EXPECT_EQ(copy->GetIB()->GetIndex(data, 0), 5u);
    copy->UnlockIB();
    EXPECT_NE(copy->GetMaterial(), slot->GetMaterial());
    EXPECT_EQ(copy->GetTexturingTechnique(), 20);
    EXPECT_EQ(copy->GetPrimitiveCount(), 2u);
    copy->Free();
}

// --- The rest of the object ---------------------------------------------------------------------------

TEST_F(RenderObjects, NamesFlagsAndClone)
{
    TRenderObject* ro = Make(RO_QUAD, 1);
    ro->SetName("Hull");
    ro->SetTypeName("max_name");
    void* out = nullptr;
    ASSERT_TRUE(ro->QueryInterface(IID_INameInterface, &out));
    auto* name = static_cast<INameInterface*>(out);
    // The interface reads and writes the type name, not the object name.
    EXPECT_EQ(name->GetName(), "max_name");
    name->SetName("other");
    EXPECT_EQ(ro->GetTypeName(), "other");
    EXPECT_EQ(ro->GetName(), "Hull") << "the object name is apart";
    EXPECT_TRUE(ro->HasFlags(uint32_t(RO_QUAD), 0));
    EXPECT_FALSE(ro->HasFlags(0, 0xFFFFFFFF));
    // The 64-bit flags are passed as a low and a high half. 0x80000000 in the high half is bit 63,
    // which is RO_HIDDEN.
    ro->AddFlags(0, 0x80000000);
    EXPECT_TRUE(ro->HasFlags(0, 0x80000000));
    EXPECT_EQ(ro->ROFlags, RO_QUAD | RO_HIDDEN);
    auto* copy = dynamic_cast<TRenderObject*>(ro->Clone(nullptr));
    ASSERT_TRUE(copy);
    // Clone does not go through Make, so its handle is added by hand for TearDown.
    Made.push_back(copy->Handle());
    EXPECT_EQ(copy->GetName(), "");
    EXPECT_EQ(copy->GetVertexBuffer(), nullptr);
    EXPECT_EQ(copy->MaterialCount(), 0u) << "nothing is copied";
    EXPECT_EQ(copy->ROFlags, 0u);
}

// Positions are relative to the object's own chunk. Two quads have 12 vertices: 6 from position 6
// end exactly at 12 and pass, 7 would end at 13 and are refused.
TEST_F(RenderObjects, VertexLocksStayInTheChunk)
{
    TRenderObject* ro = Make(RO_QUADLIST, 2);
    void* data = nullptr;
    ASSERT_EQ(ro->LockVertices(data, 6, 6, 0), D3D_OK);
    ro->UnlockVertices();
    EXPECT_THROW(ro->LockVertices(data, 6, 7, 0), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("VertexBufferClass.Lock crash: _vertFrom+_vertCount(13)>VertCount(12)"));
    TRenderObject* none = Make(0, 0);
    none->Name = "empty";
    EXPECT_THROW(none->LockVertices(data, 0, 1, 0), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TRenderObject.LockVertices: no vertex buffer: empty"));
}

// Elements behind the end marker are dropped, so the four given become three. A list without a
// marker gets one, and stream 0xFF identifies it.
TEST_F(RenderObjects, VertexDeclarationsAreCopiedToTheirEnd)
{
    TRenderObject* ro = Make(0, 0);
    const TVertexElement pos = {0, 0, 2, 0, 0, 0};
    const TVertexElement normal = {1, 0, 2, 0, 3, 0};
    ro->SetVertexDeclaration({pos, normal, D3DDECL_END, pos});
    EXPECT_EQ(ro->GetVertexDeclaration().size(), 3u);
    ro->SetVertexDeclaration({pos});
    ASSERT_EQ(ro->GetVertexDeclaration().size(), 2u) << "an end marker is added";
    EXPECT_EQ(ro->GetVertexDeclaration()[1].Stream, 0xFF);
}

// The cache goes out of scope before b and c are freed, as it does not own what it lists. A name
// must match in full, and a failed search sets the result to null. The entry of a freed object is
// skipped but still counted.
TEST(RenderObjectCache, FindsByNameIgnoringCase)
{
    auto* a = new TRenderObject("a");
    auto* b = new TRenderObject("b");
    auto* c = new TRenderObject("c");
    {
        ROManagerClass cache;
        cache.Add("Hull", a);
        cache.Add("HULL", b);
        cache.Add("glass", c);
        TRenderObject* found = nullptr;
        EXPECT_TRUE(cache.Find("hull", found));
        EXPECT_EQ(found, a) << "the first match";
        EXPECT_FALSE(cache.Find("hul", found));
        EXPECT_EQ(found, nullptr);
        a->Free();
        EXPECT_TRUE(cache.Find("hull", found));
        EXPECT_EQ(found, b) << "a freed object is never handed out";
        EXPECT_EQ(cache.Count(), 3u);
    }
    b->Free();
    c->Free();
    EODestroyManager().Process();
}

}  // namespace
