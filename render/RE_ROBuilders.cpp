/*
 * Fills an existing render object with vertices, materials and index chunks taken from a model's
 * geometry record, from its bounding box or from a collision mesh. The builder is picked from the
 * cube flag and the presence of second texture coordinates. Vertices must come first: MakeVertices
 * stores the object's VertexCount, and FillIndices later tests indices against it. Source counts
 * are compared with the arrays behind them before the geometry record is read. A failed check is
 * reported and ends that step early, leaving on the object whatever was already added.
 */
#include "render/RE_ROBuilders.h"

#include <array>

#include "core/Errors.h"
#include "platform/gfx_consts.h"
#include "platform/rtl.h"
#include "render/RE_Buffers.h"
#include "render/RE_CMTree.h"
#include "render/RE_Geometry.h"
#include "render/RE_Materials.h"
#include "render/RE_RenderObject.h"

using namespace gfx;

namespace {

struct TVertexNormalTex1 {  // FVF_NORMAL_TEX1
    float x, y, z, nx, ny, nz, u, v;
};
struct TVertexNormalTex2 {  // FVF_NORMAL_TEX2
    float x, y, z, nx, ny, nz, u, v, u2, v2;
};
struct TVertexNormal {  // FVF_NORMAL
    float x, y, z, nx, ny, nz;
};
// The builders write these structs straight into locked vertex memory, so each size must equal the
// stride of its vertex format: 3 position and 3 normal floats make 24 bytes, and every coordinate
// pair adds 8.
static_assert(sizeof(TVertexNormalTex1) == 32 && sizeof(TVertexNormalTex2) == 40 && sizeof(TVertexNormal) == 24);

std::string Num(uint64_t n)
{
    return std::to_string(n);
}

// "object NAME of FILE", for the messages.
std::string ModelOf(const TRenderObject* ro, const GeomObjStruct& g)
{
    return "object " + g.Name + " of " + (ro->SourceFileName.empty() ? std::string("(no file)") : ro->SourceFileName);
}

// The vertex chunk of count vertices, locked whole; nil (after a fatal
// report) when it cannot be locked.
void* MakeVertices(TRenderObject* ro, uint32_t count, uint32_t fvf, uint32_t pool, uint32_t usage, uint32_t lockFlags,
                   const std::string& who)
{
    // Set even when the count is 0 or the lock fails later, because the index checks read it.
    ro->VertexCount = count;
    // Nil here means an empty object, with no chunk taken and nothing reported. A caller that must
    // tell this from a failed lock has to look at its own count, as ROMeshGeometyFactory::Build
    // does.
    if (count == 0) return nullptr;
    ro->SetVertexBuffer(BuffersMan->GetVB(count, fvf, pool, usage, nullptr));
    void* data = nullptr;
    if (ro->LockVertices(data, 0, count, lockFlags) != D3D_OK || !data) {
        ReportError(who + ": cannot lock the vertices", "mhl");
        return nullptr;
    }
    return data;
}

// The vertices the geometry record really holds for its vertex count.
bool CheckVertexCount(const TRenderObject* ro, const GeomObjStruct& g, const std::string& who)
{
    // Holding more vertices than the count is accepted; the surplus is ignored.
    if (g.VertexCount <= g.Vertices.size()) return true;
    ReportError(who + ": vertex count " + Num(g.VertexCount) + " above the " + Num(g.Vertices.size()) +
                    " vertices read in " + ModelOf(ro, g),
                "mhl");
    return false;
}

// Gives material m an index chunk holding count indices; 16-bit unless an
// index needs 32. False after a fatal report.
bool FillIndices(ROMaterialClass* m, const uint32_t* indices, uint32_t count, uint32_t vertexCount,
                 const std::string& who, const std::string& model)
{
    // The whole list is checked before a chunk is requested, so a bad index leaves the material
    // without one. The same pass finds the width: a highest index of 65535 still fits 16 bits,
    // 65536 makes the whole chunk 32-bit.
    bool wide = false;
    for (uint32_t i = 0; i < count; ++i) {
        // An index past the object's vertices would make the draw read
        // another object's vertices, or past the shared buffer.
        if (indices[i] >= vertexCount) {
            ReportError(who + ": index " + Num(indices[i]) + " at or above the vertex count " + Num(vertexCount) +
                            " in " + model,
                        "mhl");
            return false;
        }
        wide = wide || indices[i] > 0xFFFF;
    }
    if (count == 0) return true;  // nothing to draw: no chunk
    ::IIndexBuffer* ib = BuffersMan->GetIB(count, wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16, D3DPOOL_MANAGED);
    m->SetIB(ib);
    void* data = nullptr;
    if (m->LockIB(data, count) != D3D_OK || !data) {
        ReportError(who + ": cannot lock the indices of " + model, "mhl");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) ib->SetIndex(data, i, indices[i]);
    m->UnlockIB();
    ib->ComputeIndexRange();
    return true;
}

}  // namespace

// --- ROBuilderBase -------------------------------------------------------------------------

bool ROBuilderBase::QueryInterface(const TGUID& iid, void** out)
{
    // The cast matters because IROBuilder is the second base: its part of the object lies at
    // another address than the TEngineObject part, and a void pointer cannot correct that later.
    if (iid == IID_IROBuilder) {
        *out = static_cast<IROBuilder*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

// --- ROGenericFactory ----------------------------------------------------------------------

void ROGenericFactory::BuildVertexBuffer(TRenderObject* ro, GeomObjStruct& g, uint32_t pool, uint32_t usage)
{
    const std::string who = "ROGenericFactory.BuildVertexBuffer";
    if (!CheckVertexCount(ro, g, who)) return;
    auto* v = static_cast<TVertexNormalTex1*>(
        MakeVertices(ro, g.VertexCount, FVF_NORMAL_TEX1, pool, usage, D3DLOCK_NOOVERWRITE, who));
    if (!v) return;
    for (uint32_t i = 0; i < g.VertexCount; ++i) {
        const CMVertex& s = g.Vertices[i];
        v[i] = {s.Position.x, s.Position.y, s.Position.z, s.Normal.x, s.Normal.y, s.Normal.z, s.u, -s.v};
    }
    ro->UnlockVertices();
}

void ROGenericFactory::SetMaterialProperties(TRenderObject* ro, GeomObjStruct& g, CMTreeClass*, uint8_t)
{
    if (!g.Materials) return;
    // ROLightMapFactory inherits this method, and the virtual ClassName makes the reports name the
    // builder actually running.
    const std::string who = std::string(ClassName()) + ".SetMaterialProperties";
    const std::string model = ModelOf(ro, g);
    for (const CMMaterialStruct& cm : *g.Materials) {
        ROMaterialClass* m = ro->AddMaterial();
        m->GetMaterial()->SetMaterialFromLua(cm.DiffuseMap ? cm.Name : std::string("checker"), "checker");
        // FillIndices gets a bare pointer and a count, so it cannot notice an array that is too
        // short; that has to be caught here.
        if (cm.IndexCount > cm.Indices.size()) {
            ReportError(who + ": index count " + Num(cm.IndexCount) + " above the " + Num(cm.Indices.size()) +
                            " indices read in " + model,
                        "mhl");
            return;
        }
        if (!FillIndices(m, cm.Indices.data(), cm.IndexCount, ro->VertexCount, who, model)) return;
        // Whole triangles only: rounding 3k + 2 indices up would draw one
        // triangle past the chunk.
        m->SetPrimitiveCount(cm.IndexCount / 3);
    }
}

// --- ROLightMapFactory ---------------------------------------------------------------------

void ROLightMapFactory::BuildVertexBuffer(TRenderObject* ro, GeomObjStruct& g, uint32_t pool, uint32_t usage)
{
    const std::string who = "ROLightMapFactory.BuildVertexBuffer";
    if (!CheckVertexCount(ro, g, who)) return;
    // The second set is a separate array read with the vertex index, so it needs at least one
    // entry per vertex. A missing set is reported as 0 coordinates.
    if (!g.TexCoords2 || g.TexCoords2->size() < g.VertexCount) {
        ReportError(who + ": " + Num(g.TexCoords2 ? g.TexCoords2->size() : 0) + " second texture coordinates for " +
                        Num(g.VertexCount) + " vertices in " + ModelOf(ro, g),
                    "mhl");
        return;
    }
    auto* v = static_cast<TVertexNormalTex2*>(
        MakeVertices(ro, g.VertexCount, FVF_NORMAL_TEX2, pool, usage, D3DLOCK_NOOVERWRITE, who));
    if (!v) return;
    for (uint32_t i = 0; i < g.VertexCount; ++i) {
        const CMVertex& s = g.Vertices[i];
        const CMTexCoord& t = (*g.TexCoords2)[i];
        v[i] = {s.Position.x, s.Position.y, s.Position.z, s.Normal.x, s.Normal.y, s.Normal.z, s.u, -s.v, t.u2, -t.v2};
    }
    ro->UnlockVertices();
}

// --- ROCubeModeFactory ---------------------------------------------------------------------

void ROCubeModeFactory::BuildVertexBuffer(TRenderObject* ro, GeomObjStruct& g, uint32_t, uint32_t)
{
    // Two triangles on each of 6 faces, with no shared vertices, give 6 * 2 * 3 = 36. The record
    // is the caller's own, so its former count is lost.
    g.VertexCount = 36;
    auto* v = static_cast<TVertexNormalTex1*>(MakeVertices(ro, 36, FVF_NORMAL_TEX1, D3DPOOL_DEFAULT, 0, 0,
                                                           "ROCubeModeFactory.BuildVertexBuffer"));
    if (!v) return;
    // A lower corner of (1, 2, 3) becomes (1, 3, 2).
    const TD3DXVector3 a{ro->BoxMin.x, ro->BoxMin.z, ro->BoxMin.y};
    const TD3DXVector3 b{ro->BoxMax.x, ro->BoxMax.z, ro->BoxMax.y};
    std::array<TD3DXVector3, 36> points;
    BoxToTriangles(a, b, points);
    for (size_t i = 0; i < points.size(); ++i) {
        TD3DXVector3 n;
        // The normal is the direction from the origin to the corner, not the face's own, so
        // triangles meeting at a corner share one normal there.
        D3DXVec3Normalize(n, points[i]);
        v[i] = {points[i].x, points[i].y, points[i].z, n.x, n.y, n.z, 0, 0};
    }
    ro->UnlockVertices();
}

void ROCubeModeFactory::SetMaterialProperties(TRenderObject* ro, GeomObjStruct& g, CMTreeClass*, uint8_t)
{
    ro->AddMaterial();
    ROMaterialClass* box = nullptr;
    // Picks the last material, the one just added: with the initial empty material the count is
    // now 2 and the index 1.
    if (!ro->GetMaterialSafe(ro->MaterialCount() - 1, box)) {
        ReportError("CMParser.CreateRO: not ro.GetMaterial(i,romat) 1", "mhl");
        return;
    }
    // The vertices are already in drawing order, so the indices simply count from 0 to 35. They
    // pass the range check only once BuildVertexBuffer has set VertexCount to 36.
    uint32_t indices[36];
    for (uint32_t i = 0; i < 36; ++i) indices[i] = i;
    if (!FillIndices(box, indices, 36, ro->VertexCount, "ROCubeModeFactory.SetMaterialProperties", ModelOf(ro, g)))
        return;
    box->SetPrimitiveCount(12);
    // The colours go to the material that draws the box: the render object's
    // first material is the empty one it was made with, and the box would
    // draw with whatever stage states the previous object left.
    box->SetColors(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 50, 0.0f);
    box->SetTexturingTechnique(10);
}

ROBuilderBase* RE_MakeROBuilder(bool cubeMode, const GeomObjStruct& geometry)
{
    // Cube mode is tested first and wins even when the geometry has light-map coordinates.
    if (cubeMode) return new ROCubeModeFactory();
    if (geometry.TexCoords2) return new ROLightMapFactory();
    return new ROGenericFactory();
}

// --- ROMeshGeometyFactory ------------------------------------------------------------------

void ROMeshGeometyFactory::Build(TRenderObject* ro, IMeshGeometry* mesh)
{
    const TD3DXVector3* positions = nullptr;
    const TD3DXVector3* normals = nullptr;
    const uint32_t* indices = nullptr;
    int32_t indexCount = 0;
    mesh->GetLocalGeometry(positions, normals, indices, indexCount);
    const int32_t vertexCount = mesh->GetVertexCount();
    // Testing the sign before the cast keeps a count of -1 from turning into 4294967295. If either
    // array is missing the object gets no vertices, and any index then fails the range check.
    const uint32_t nv = vertexCount > 0 && positions && normals ? uint32_t(vertexCount) : 0;
    const uint32_t ni = indexCount > 0 && indices ? uint32_t(indexCount) : 0;
    const std::string who = "ROMeshGeometyFactory.Build";
    const std::string model = "mesh geometry of " + (ro->GetName().empty() ? std::string("(unnamed)") : ro->GetName());

    // A new render object defaults to a point list.
    ro->PrimitiveType = D3DPT_TRIANGLELIST;
    auto* v = static_cast<TVertexNormal*>(
        MakeVertices(ro, nv, FVF_NORMAL, D3DPOOL_DEFAULT, D3DUSAGE_WRITEONLY, D3DLOCK_NOOVERWRITE, who));
    // Nil with nv above 0 is a failed lock and stops the build; an empty mesh goes on and still
    // gets its material.
    if (v) {
        for (uint32_t i = 0; i < nv; ++i)
            v[i] = {positions[i].x, positions[i].y, positions[i].z, normals[i].x, normals[i].y, normals[i].z};
        ro->UnlockVertices();
    } else if (nv > 0) {
        return;
    }

    ROMaterialClass* m = ro->AddMaterial();
    m->SetTexturingTechnique(10);
    if (ColorSwitch != 0) {
        m->SetColors(0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0.0f);
    } else {
        // The random part fills the two low bytes, so 0x1234 gives 0xFF1234. It is drawn again on
        // each call.
        m->SetColors(rtl::Random(0xFFFF) | 0xFF0000u, 0x808080, 0x808080, 0x808080, 0.0f);
    }
    m->SetTexture(0, nullptr);
    if (!FillIndices(m, indices, ni, nv, who, model)) return;
    // Division drops an incomplete triangle: 8 indices give 2.
    m->SetPrimitiveCount(ni / 3);
}
