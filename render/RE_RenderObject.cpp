/*
 * Holds the drawable object: a vertex chunk, materials with their own index buffer and primitive
 * count, render states, and optionally fog, a morpher and a vertex shader. Creation picks a table
 * row by flag and sizes the buffers from it. Render applies the set states, binds the shader path
 * or the fixed path, draws once per material that has primitives, and applies the restore states.
 * Both paths change the same device bindings, so they share cached setters and a static stream
 * count. A name registry keeps links to objects and forgets each one when it dies.
 */
#include "render/RE_RenderObject.h"

#include <bit>
#include <cstring>

#include "core/Errors.h"
#include "core/VarManager.h"
#include "core/misc.h"
#include "platform/dxerr.h"
#include "platform/fs.h"
#include "platform/gfxx_shader.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_D3D.h"
#include "render/RE_Fog.h"
#include "render/RE_Materials.h"
#include "render/RE_Shader.h"

using namespace gfx;

namespace {

// A geometry builder of CreateByFlags. Counts are a multiple of n, or fixed
// when the multiple is 0.
struct TBuilder {
    uint64_t Bit;
    uint32_t Type;
    uint32_t VertsPerItem, FixedVerts;
    uint32_t Fvf;
    // Primitives go to the material and are what Render draws; triangles only feed TriangleCount.
    // Point and line rows therefore have primitives but no triangles.
    uint32_t PrimsPerItem, FixedPrims;
    uint32_t TrisPerItem, FixedTris;
};

// Searched from the top, and the first row whose bit is set wins, so with several builder bits in
// the flags the row order decides. RO_TLQUADLIST has no primitive count of its own: its material
// starts at zero, and Render skips it until a count is set.
const TBuilder Builders[] = {
    {RO_QUADLIST, D3DPT_TRIANGLELIST, 6, 0, FVF_DIFFUSE_TEX2, 2, 0, 2, 0},
    {RO_QUAD, D3DPT_TRIANGLELIST, 0, 6, FVF_DIFFUSE_TEX2, 0, 2, 0, 2},
    {RO_TLQUADLIST, D3DPT_TRIANGLELIST, 6, 0, FVF_TL_SPECULAR, 0, 0, 2, 0},
    {RO_TLQUAD, D3DPT_TRIANGLESTRIP, 0, 4, FVF_TL_SPECULAR, 0, 2, 0, 2},
    {RO_POINTLIST, D3DPT_POINTLIST, 1, 0, FVF_DIFFUSE_TEX2, 1, 0, 0, 0},
    {RO_TLPOINTLIST, D3DPT_POINTLIST, 1, 0, FVF_TL, 1, 0, 0, 0},
    {RO_LINELIST, D3DPT_LINELIST, 2, 0, FVF_DIFFUSE_TEX2, 1, 0, 0, 0},
    {RO_TLLINELIST, D3DPT_LINELIST, 2, 0, FVF_TL_SPECULAR, 1, 0, 0, 0},
    {RO_TLSTRIP, D3DPT_TRIANGLESTRIP, 1, 0, FVF_TL_SPECULAR, 1, 0, 1, 0},
    {RO_TLFAN, D3DPT_TRIANGLEFAN, 1, 0, FVF_TL_SPECULAR, 1, 0, 1, 0},
    {RO_TLLINESTRIP, D3DPT_LINESTRIP, 2, 0, FVF_TL_SPECULAR, 1, 0, 0, 0},
    {RO_LINESTRIP, D3DPT_LINESTRIP, 2, 0, FVF_DIFFUSE_TEX2, 1, 0, 0, 0},
    {RO_INDEXEDQUADLIST, D3DPT_TRIANGLELIST, 4, 0, FVF_DIFFUSE_TEX1, 2, 0, 2, 0},
    {RO_POINTSPRITES, D3DPT_POINTLIST, 1, 0, FVF_DIFFUSE_PSIZE, 1, 0, 0, 0},
};

uint32_t Count(uint32_t perItem, uint32_t fixed, uint32_t n)
{
    return perItem ? perItem * n : fixed;
}

// Render states travel as 32-bit words, so the float's bits are passed unchanged rather than
// converted: 1.0f becomes 0x3F800000, not 1.
uint32_t FloatState(float f)
{
    return std::bit_cast<uint32_t>(f);
}

}  // namespace

// --- ROMaterialClass ---------------------------------------------------------------------------

ROMaterialClass::ROMaterialClass() : Material_(new MaterialClass()) {}

bool ROMaterialClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IClonable) {
        *out = static_cast<IClonable*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

// The index buffer is only marked free, and a material whose KeepFlag is set outlives this slot.
// Apply and the other forwarding methods use Material_ without a null check, so they must not be
// called afterwards.
void ROMaterialClass::Free()
{
    if (IB_) {
        IB_->MarkFree();
        IB_ = nullptr;
    }
    // The one place the material is freed: the render object frees only its
    // material slots, so the material can never be freed twice.
    if (Material_ && !Material_->KeepFlag) Material_->Free();
    Material_ = nullptr;
    TEngineObject::Free();
}

void ROMaterialClass::SetIB(::IIndexBuffer* indices)
{
    if (!indices) {
        ReportError("ROMaterialClass.SetIB: fib = nil", "mhl");
        return;
    }
    IB_ = indices;
}

int32_t ROMaterialClass::LockIB(void*& data, uint32_t count)
{
    data = nullptr;
    if (!IB_) {
        ReportError("ROMaterialClass.LockIB: fib = nil", "mhl");
        return dxerr::D3DERR_INVALIDCALL;
    }
    return IB_->Lock(data, 0, count, 0);
}

void ROMaterialClass::UnlockIB()
{
    if (IB_) IB_->Unlock();
}

void ROMaterialClass::Apply()
{
    Material_->Apply();
}

void ROMaterialClass::AfterDraw()
{
    Material_->AfterDraw();
}

void ROMaterialClass::SetTwoSided()
{
    Material_->SetTwoSided();
}

void ROMaterialClass::GetD3DMaterial(gfx::TMaterial& out) const
{
    Material_->GetD3DMaterial(out);
}

gfx::TMaterial* ROMaterialClass::GetD3DMaterialRef()
{
    return Material_->GetD3DMaterialRef();
}

void ROMaterialClass::SetD3DMaterial(const gfx::TMaterial& m)
{
    Material_->SetD3DMaterial(m);
}

void ROMaterialClass::SetColors(uint32_t diffuse, uint32_t specular, uint32_t ambient, uint32_t emissive, float power)
{
    Material_->SetColors(diffuse, specular, ambient, emissive, power);
}

uint32_t ROMaterialClass::GetPrimitiveCount() const
{
    return Material_->GetPrimitiveCount();
}

void ROMaterialClass::SetPrimitiveCount(uint32_t n)
{
    Material_->SetPrimitiveCount(n);
}

void ROMaterialClass::AddPrimitiveCount(uint32_t n)
{
    Material_->AddPrimitiveCount(n);
}

::ITexture* ROMaterialClass::GetTexture(uint16_t stage) const
{
    return Material_->GetTexture(stage);
}

void ROMaterialClass::SetTexture(uint16_t stage, ::ITexture* texture)
{
    Material_->SetTexture(stage, texture);
}

TexturePropertiesClass* ROMaterialClass::GetTextureProp(uint16_t stage) const
{
    return Material_->GetTextureProp(stage);
}

int32_t ROMaterialClass::GetTexturingTechnique() const
{
    return Material_->GetTexturingTechnique();
}

void ROMaterialClass::SetTexturingTechnique(int32_t code)
{
    Material_->SetTexturingTechnique(code);
}

void ROMaterialClass::SetPixelShader(ShaderClass* shader)
{
    Material_->SetPixelShader(shader);
}

void ROMaterialClass::SetPixelShaderByName(const std::string& fileName)
{
    Material_->SetPixelShaderByName(fileName);
}

TEngineObject* ROMaterialClass::Clone(TEngineObject*)
{
    auto* copy = new ROMaterialClass();
    if (IB_)
        if (auto* ib = dynamic_cast<::IIndexBuffer*>(dynamic_cast<IClonable*>(IB_)->Clone(copy))) copy->IB_ = ib;
    // The copy's own new material gives way to the clone of this one.
    copy->Material_->Free();
    copy->Material_ = static_cast<MaterialClass*>(Material_->Clone(copy));
    return copy;
}

// --- TRenderObject -----------------------------------------------------------------------------

// What the object's INameInterface answers: the type name, while GetName
// stays the object name render units look objects up by.
struct TRenderObject::TNameFace final : INameInterface {
    explicit TNameFace(TRenderObject* ro) : RO(ro) {}
    const std::string& GetName() const override { return RO->TypeName; }
    void SetName(const std::string& name) override { RO->TypeName = name; }
    TRenderObject* RO;
};

TRenderObject::TRenderObject()
    : RenderStates_(new RenderStateManagerClass(this)), NameFace_(std::make_unique<TNameFace>(this))
{
}

TRenderObject::TRenderObject(std::string name) : TRenderObject()
{
    Name = std::move(name);
}

// Defined here and not in the class because the unique_ptr to TNameFace needs the complete type to
// delete it, and that type is complete only in this file.
TRenderObject::~TRenderObject() = default;

// ROFlags must be stored before Build, which picks its table row from them. The unnamed parameter
// is ignored.
TRenderObject* TRenderObject::CreateByFlags(uint32_t pool, uint64_t setFlags, uint64_t restoreFlags, uint64_t roFlags,
                                            uint32_t, uint32_t count, uint32_t usage)
{
    auto* ro = new TRenderObject();
    ro->RenderStates_->SetStatesFromFlags(setFlags, restoreFlags);
    ro->ROFlags = roFlags;
    ro->Build(count, pool, usage);
    return ro;
}

void TRenderObject::Build(uint32_t n, uint32_t pool, uint32_t usage)
{
    const TBuilder* b = nullptr;
    if (ROFlags)
        for (const TBuilder& row : Builders)
            if (ROFlags & row.Bit) {
                b = &row;
                break;
            }
    if (!b) {
        AddMaterial();
        return;
    }
    PrimitiveType = b->Type;
    ItemCount = b->VertsPerItem ? n : 1;
    TriangleCount = Count(b->TrisPerItem, b->FixedTris, n);
    ROMaterialClass* material = AddMaterial();
    material->SetPrimitiveCount(Count(b->PrimsPerItem, b->FixedPrims, n));
    if (b->Bit == RO_POINTSPRITES) usage |= D3DUSAGE_POINTS;
    VertexCount = Count(b->VertsPerItem, b->FixedVerts, n);
    VB_ = BuffersMan->GetVB(VertexCount, b->Fvf, pool, usage, nullptr);
    if (b->Bit == RO_INDEXEDQUADLIST) {
        // Two triangles per quad take 6 indices over 4 vertices: n = 10 gives 60 indices for 40
        // vertices. 16-bit indices reach 65536 vertices, which limits n to 16384. Only the space
        // is reserved here; the indices still have to be written through a lock.
        if (::IIndexBuffer* ib = BuffersMan->GetIB(6 * n, D3DFMT_INDEX16, D3DPOOL_MANAGED)) material->SetIB(ib);
    } else if (b->Bit == RO_POINTSPRITES) {
        RenderStates_->AddSetState(D3DRS_POINTSPRITEENABLE, RS_TRUE, "");
        RenderStates_->AddSetState(D3DRS_POINTSCALEENABLE, RS_TRUE, "");
        // With A = B = 0 and C = 1, Direct3D's size formula reduces to point size times viewport
        // height divided by distance, so a sprite twice as far away covers half as many pixels
        // across. The three factors need no restore, as they are ignored while point scaling is
        // off.
        RenderStates_->AddSetState(D3DRS_POINTSCALE_A, FloatState(0.0f), "");
        RenderStates_->AddSetState(D3DRS_POINTSCALE_B, FloatState(0.0f), "");
        RenderStates_->AddSetState(D3DRS_POINTSCALE_C, FloatState(1.0f), "");
        RenderStates_->AddRestoreState(D3DRS_POINTSPRITEENABLE, 0, "");
        RenderStates_->AddRestoreState(D3DRS_POINTSCALEENABLE, 0, "");
    }
}

bool TRenderObject::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_INameInterface) {
        *out = static_cast<INameInterface*>(NameFace_.get());
        return true;
    }
    if (iid == IID_IClonable) {
        *out = static_cast<IClonable*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

// Render and GetFog test these members for null, so an object that has lost its state manager
// still draws, only without states of its own.
void TRenderObject::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender) {
        // Freed on their own: drawing must not reach them again.
        if (sender == RenderStates_) RenderStates_ = nullptr;
        if (sender == Fog_) Fog_ = nullptr;
    }
    TEngineObject::Message(sender, msg, param);
}

void TRenderObject::Free()
{
    // Each slot frees its own material: freeing the materials here as well
    // would free every one of them twice.
    for (ROMaterialClass* m : Materials_) m->Free();
    Materials_.clear();
    if (VB_) {
        ::IVertexBuffer* vb = VB_;
        VB_ = nullptr;
        vb->FreeChunk();
    }
    if (Morpher_) {
        TEngineObject* m = Morpher_;
        Morpher_ = nullptr;
        // MorphStreams_ is the same object seen through its stream interface, so both pointers
        // must go together.
        MorphStreams_ = nullptr;
        m->Free();
    }
    // The state manager and the fog are linked to this object: they hear of
    // its end and release themselves.
    RenderStates_ = nullptr;
    Fog_ = nullptr;
    TEngineObject::Free();
}

ROMaterialClass* TRenderObject::GetMaterial(size_t i) const
{
    return i < Materials_.size() ? Materials_[i] : nullptr;
}

bool TRenderObject::GetMaterialSafe(size_t i, ROMaterialClass*& material) const
{
    material = GetMaterial(i);
    return material != nullptr;
}

// The returned pointer stays valid when more materials are added, since the vector holds pointers.
// The render object owns the material and releases it in Free.
ROMaterialClass* TRenderObject::AddMaterial()
{
    Materials_.push_back(new ROMaterialClass());
    return Materials_.back();
}

// Copies up to and including the first end marker and drops what follows: position, normal, end,
// normal is stored as three elements. An end marker at index 0 does not stop the copy.
void TRenderObject::SetVertexDeclaration(const std::vector<TVertexElement>& elements)
{
    VertexDeclarationData_.clear();
    bool ended = false;
    for (size_t i = 0; i < elements.size() && !ended; ++i) {
        VertexDeclarationData_.push_back(elements[i]);
        ended = i > 0 && elements[i].Type == D3DDECL_END.Type && elements[i].Usage == D3DDECL_END.Usage;
    }
    // A list without its end marker would be read past its end by the device.
    if (!ended) VertexDeclarationData_.push_back(D3DDECL_END);
    CreateDeclaration();
}

// Made once and then kept. Without a device it returns silently, and BindShaderPath tries again on
// a later draw. A call that reports success but yields no declaration counts as a failure.
void TRenderObject::CreateDeclaration()
{
    if (!d3dd || VertexDeclaration_) return;
    const int32_t hr = d3dd->CreateVertexDeclaration(VertexDeclarationData_, VertexDeclaration_);
    if (hr != 0 || !VertexDeclaration_) {
        VertexDeclaration_.reset();
        ReportHResult(hr ? hr : dxerr::D3DERR_INVALIDCALL,
                      "d3dd.CreateVertexDeclaration(PVertexDeclarationData,VertexDeclaration9);", "mhl");
    }
}

// The current shader is dropped only after the file has been read and assembled and a device is
// known to exist, so a failure before that point leaves it usable. While there is no shader,
// BindShaderPath calls this on each Render, and the error reports repeat until a load succeeds.
void TRenderObject::LoadVertexShader(const std::string& fileName)
{
    const std::string path = DataPath + "shaders/" + fileName;
    // An empty name would name the folder itself.
    if (fileName.empty() || !fs::FileExists(path)) {
        ReportError(path + " not found", "mhl");
        return;
    }
    std::string text, errors;
    gfx::TVertexShaderCode code;
    if (!fs::ReadFile(path, text) || !gfxx::AssembleVertexShader(text, code, errors)) {
        // The assembler's own words go to the log for the shader's author.
        WriteErrLog("TRenderObject.LoadVertexShader: " + path + ": " + (errors.empty() ? "cannot read" : errors));
        ReportError("D3DXAssembleShaderFromFile(PAnsiChar(fname),nil,nil,D3DXSHADER_DEBUG,@pCode,@pErrorMsgs)", "mhl");
        return;
    }
    if (!d3dd) {
        ReportError("Can not create vertex shader while d3dd=nil", "mhl");
        return;
    }
    VertexShader_.reset();
    const int32_t hr = d3dd->CreateVertexShader(code, VertexShader_);
    if (hr != 0 || !VertexShader_) {
        VertexShader_.reset();
        ReportHResult(hr ? hr : dxerr::D3DERR_INVALIDCALL, "CreateVertexShader", "mhl");
    }
}

void TRenderObject::AddShaderConstant(uint16_t kind, uint16_t first, const void* data, uint16_t count)
{
    TShaderConstant c;
    c.Kind = kind;
    c.First = first;
    c.Count = count;
    // A float or int register is four 32-bit words, a bool one: count 3 copies 12 words (48 bytes)
    // or 3 words. An unknown kind gives 0 words, and BindShaderPath passes over its record.
    const size_t words = kind == RO_CONST_BOOL ? count : (kind == RO_CONST_FLOAT || kind == RO_CONST_INT) ? 4u * count : 0;
    // Copied now: a caller's buffer need not outlive the next frame's Render.
    if (words && data) {
        c.Data.resize(words);
        std::memcpy(c.Data.data(), data, words * sizeof(uint32_t));
    }
    ShaderConstants_.push_back(std::move(c));
}

// Static because stream bindings belong to the device, not to one object: a shader object leaves
// its count here, and a fixed-path object drawn later unbinds accordingly.
uint32_t TRenderObject::StreamsInUse = 0;

// False means that nothing may be drawn, because the declaration or the shader could not be made.
// A device error on a single constant or binding is reported, but the draw goes on.
bool TRenderObject::BindShaderPath()
{
    CreateDeclaration();
    if (!VertexDeclaration_) return false;
    if (!VertexShader_) LoadVertexShader(VertexShaderFileName);
    if (!VertexShader_) return false;
    for (const TShaderConstant& c : ShaderConstants_) {
        // A record without its values would hand the device nothing to read.
        if (c.Data.empty() && c.Count) {
            if (c.Kind == RO_CONST_FLOAT || c.Kind == RO_CONST_INT || c.Kind == RO_CONST_BOOL)
                ReportHResult(dxerr::D3DERR_INVALIDCALL, c.Kind == RO_CONST_FLOAT ? "d3dd.SetVertexShaderConstantF"
                                                         : c.Kind == RO_CONST_INT ? "SetVertexShaderConstantI"
                                                                                  : "SetVertexShaderConstantB",
                              "mhl");
            continue;
        }
        if (c.Kind == RO_CONST_FLOAT) {
            const int32_t hr = d3dd->SetVertexShaderConstantF(c.First, reinterpret_cast<const float*>(c.Data.data()), c.Count);
            if (hr != 0) ReportHResult(hr, "d3dd.SetVertexShaderConstantF", "mhl");
        } else if (c.Kind == RO_CONST_INT) {
            const int32_t hr = d3dd->SetVertexShaderConstantI(c.First, reinterpret_cast<const int32_t*>(c.Data.data()), c.Count);
            if (hr != 0) ReportHResult(hr, "SetVertexShaderConstantI", "mhl");
        } else if (c.Kind == RO_CONST_BOOL) {
            const int32_t hr = d3dd->SetVertexShaderConstantB(c.First, reinterpret_cast<const int32_t*>(c.Data.data()), c.Count);
            if (hr != 0) ReportHResult(hr, "SetVertexShaderConstantB", "mhl");
        }
    }
    int32_t hr = SetVertexDeclarationTracked(VertexDeclaration_);
    if (hr != 0) ReportHResult(hr, "d3dd.SetVertexDeclaration(VertexDeclaration9)", "mhl");
    hr = SetVertexShaderCached(VertexShader_);
    if (hr != 0) ReportHResult(hr, "d3dd.SetVertexShader(VertexShader)", "mhl");
    if (MorphStreams_) {
        MorphStreams_->SetStreams();
        StreamsInUse = MorphStreams_->GetCount();
    } else {
        StreamsInUse = 0;
    }
    return true;
}

bool TRenderObject::BindFixedPath()
{
    SetVertexShaderCached(nullptr);
    if (ROFlags & RO_MORPHSTREAM) {
        IROMorpher::TStream stream;
        if (!MorphStreams_ || !MorphStreams_->GetVertexData(0, stream)) {
            ReportError("not morpher.GetVertexData(0,pVertexStreamDataBuffer)", "mhl");
            return false;
        }
        if (stream.Stream != -1) {
            ReportError("RO: pVertexStreamDataBuffer.Stream<>-1", "mhl");
            return false;
        }
        // Through the cache: set behind its back, the next object with the
        // remembered format or buffer would draw from this stream.
        SetFVFCached(stream.FVF);
        SetStreamSourceCached(0, stream.Buffer, stream.Stride);
    } else if (VB_) {
        SetFVFCached(VB_->GetFVF());
        SetStreamSourceCached(0, VB_->GetD3DBuffer(), VB_->GetStride());
    }
    // Streams a shader object bound would stay bound under the next ones.
    for (uint32_t i = 1; i < StreamsInUse; ++i) {
        const int32_t hr = d3dd->SetStreamSource(i, nullptr, 0, 0);
        if (hr != 0) ReportHResult(hr, "SetStreamSource", "mhl");
    }
    return true;
}

void TRenderObject::Render()
{
    if (ROFlags & RO_HIDDEN) return;
    if (!d3dd) return;
    if (RenderStates_) RenderStates_->ApplySetStates();
    if (!(ROFlags & RO_SHADERPATH ? BindShaderPath() : BindFixedPath())) {
        // The constants belong to this frame even when it draws nothing; kept, they would pile up
        // with each failed Render.
        ShaderConstants_.clear();
        return;
    }
    // The vertices may start partway into a larger buffer, and indices count from the object's own
    // first vertex: with a start of 100, index 5 reads vertex 105.
    const int32_t baseVertex = VB_ ? int32_t(VB_->GetStart()) : 0;
    for (ROMaterialClass* m : Materials_) {
        const uint32_t primitives = m->GetPrimitiveCount();
        // Skipped before Apply, so a material with nothing to draw changes no device state and
        // needs no AfterDraw.
        if (primitives == 0) continue;
        m->Apply();
        if (::IIndexBuffer* ib = m->GetIB()) {
            BuffersMan->SetIndices(ib);
            // The device is told which vertices the indices touch, relative to baseVertex: indices
            // 4 to 11 give a minimum of 4 and a count of 8.
            d3dd->DrawIndexedPrimitive(PrimitiveType, baseVertex, ib->GetMinIndex(),
                                       ib->GetMaxIndex() - ib->GetMinIndex() + 1, ib->GetStart(), primitives);
        } else {
            d3dd->DrawPrimitive(PrimitiveType, uint32_t(baseVertex), primitives);
        }
        m->AfterDraw();
    }
    ShaderConstants_.clear();
    if (RenderStates_) RenderStates_->ApplyRestoreStates();
}

// True when at least one of the asked bits is set, not only when all are; asking for none gives
// false. high is widened before the shift, since shifting a 32-bit value by 32 is undefined: high
// = 1 tests bit 32.
bool TRenderObject::HasFlags(uint32_t low, uint32_t high) const
{
    return (ROFlags & (uint64_t(high) << 32 | low)) != 0;
}

void TRenderObject::AddFlags(uint32_t low, uint32_t high)
{
    ROFlags |= uint64_t(high) << 32 | low;
}

int32_t TRenderObject::LockVertices(void*& data, uint32_t from, uint32_t count, uint32_t flags)
{
    data = nullptr;
    if (!VB_) {
        ReportError("TRenderObject.LockVertices: no vertex buffer: " + Name, "mhl");
        return dxerr::D3DERR_INVALIDCALL;
    }
    return VB_->Lock(data, from, count, flags);
}

void TRenderObject::UnlockVertices()
{
    if (VB_) VB_->Unlock();
}

IRenderStatesInterface* TRenderObject::GetRenderStates() const
{
    return RenderStates_;
}

// Made on the first request, since it needs the state manager; the result is null when that is
// gone and no fog was made before.
IFogOperationsInterface* TRenderObject::GetFog()
{
    if (!Fog_ && RenderStates_) Fog_ = new FogClass(RenderStates_, this);
    return Fog_;
}

// Takes ownership: the previous morpher is freed on replacement and the current one in Free.
// Passing the current one again frees nothing, null removes it, and an object without IROMorpher
// is refused and remains the caller's.
void TRenderObject::SetMorpher(TEngineObject* morpher)
{
    auto* streams = dynamic_cast<IROMorpher*>(morpher);
    if (morpher && !streams) {
        ReportError(std::string("TRenderObject.SetMorpher: not a morpher: ") + morpher->ClassName(), "mhl");
        return;
    }
    if (Morpher_ && Morpher_ != morpher) Morpher_->Free();
    Morpher_ = morpher;
    MorphStreams_ = streams;
}

void TRenderObject::SetMorphTime(int32_t time)
{
    if (MorphStreams_) MorphStreams_->CalcMAResultVertexBuffer(time);
}

TEngineObject* TRenderObject::Clone(TEngineObject*)
{
    return new TRenderObject();
}

// --- ROManagerClass ----------------------------------------------------------------------------

ROManagerDataClass::ROManagerDataClass(std::string name, TRenderObject* ro) : Name(std::move(name)), RO(ro)
{
    if (RO) Link(RO);
}

void ROManagerDataClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    // The entry stays in the manager's list with a null RO, and Find passes over it.
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender && sender == RO) RO = nullptr;
    TEngineObject::Message(sender, msg, param);
}

ROManagerClass::~ROManagerClass()
{
    for (ROManagerDataClass* e : Entries_) e->Free();
}

// Linear search that ignores case; the first entry with a living object wins. Of two entries with
// one name, the later is found only after the earlier one's object has died. ro is null when the
// result is false.
bool ROManagerClass::Find(const std::string& name, TRenderObject*& ro) const
{
    for (const ROManagerDataClass* e : Entries_)
        if (e->RO && StrSameNoCase(e->Name, name)) {
            ro = e->RO;
            return true;
        }
    ro = nullptr;
    return false;
}

// An entry of the same name is neither replaced nor looked for; Find settles which one answers. A
// null ro is stored but never found.
void ROManagerClass::Add(const std::string& name, TRenderObject* ro)
{
    Entries_.push_back(new ROManagerDataClass(name, ro));
}
