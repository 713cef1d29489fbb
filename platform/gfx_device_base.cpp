/*
 * Keeps a Direct3D 9 style device's settings in one record, S_, and notes in the bit mask Dirty_
 * which groups of settings have changed. A setter first traces the call if tracing is on, then
 * checks its arguments, writes S_ and raises the matching bits; a refused call returns
 * D3DERR_INVALIDCALL with S_ untouched. Getters read S_ back and leave no trace. These methods
 * only add bits to Dirty_, so changes pile up between draws. Bound objects are held by shared
 * pointers, which keep them alive until they are replaced or dropped.
 */
#include "platform/gfx_device_base.h"

#include <cstring>
#include <type_traits>

#include "platform/dxerr.h"

namespace gfx {

namespace {

// Byte equality of two values, word by word inline: a material is compared
// on every draw, and a library call costs more than the comparing.
template <typename T>
bool SameBytes(const T& a, const T& b)
{
    // The size check keeps the last four-byte read inside the value; the copyable check makes it
    // legal to look at the raw bytes. Padding bytes would be compared too, so T should have none.
    static_assert(sizeof(T) % 4 == 0 && std::is_trivially_copyable_v<T>);
    const auto* p = reinterpret_cast<const unsigned char*>(&a);
    const auto* q = reinterpret_cast<const unsigned char*>(&b);
    uint32_t diff = 0;
    for (size_t i = 0; i < sizeof(T); i += 4) {
        uint32_t x, y;
        // Copying through memcpy avoids alignment and aliasing trouble, and compilers turn it into
        // a plain load.
        std::memcpy(&x, p + i, 4);
        std::memcpy(&y, q + i, 4);
        // Differences are gathered rather than tested one at a time, which keeps the loop free of
        // branches: a single differing bit in any word leaves diff nonzero.
        diff |= x ^ y;
    }
    return diff == 0;
}

// Ones sit at indexes 0, 5, 10 and 15. The matrix equals its own transpose, so row or column order
// makes no difference.
constexpr float Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Sorts a render state by what must be redone when it changes. Switches that alter how vertices
// are lit, fogged or sized call for another program, while plain numbers only need new constants:
// turning on D3DRS_FOGENABLE gives DirtyProgram, moving D3DRS_FOGEND gives DirtyConstants.
uint32_t DirtyOfRenderState(uint32_t state)
{
    switch (state) {
    case D3DRS_LIGHTING:
    case D3DRS_COLORVERTEX:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
    case D3DRS_SPECULARENABLE:
    case D3DRS_LOCALVIEWER:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_FOGENABLE:
    case D3DRS_FOGVERTEXMODE:
    case D3DRS_FOGTABLEMODE:
    case D3DRS_RANGEFOGENABLE:
    case D3DRS_POINTSPRITEENABLE:
    case D3DRS_POINTSCALEENABLE:
    case D3DRS_CLIPPLANEENABLE: return DirtyProgram;
    case D3DRS_AMBIENT: return DirtyLighting;
    case D3DRS_FOGCOLOR:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
    case D3DRS_TEXTUREFACTOR:
    case D3DRS_POINTSIZE:
    case D3DRS_POINTSIZE_MIN:
    case D3DRS_POINTSIZE_MAX:
    case D3DRS_POINTSCALE_A:
    case D3DRS_POINTSCALE_B:
    case D3DRS_POINTSCALE_C: return DirtyConstants;
    // Everything not listed lands here, including blending, depth and culling. A newly handled
    // state that feeds the program or its constants needs its own case above, or its change will
    // be reported as raster only.
    default: return DirtyRaster;
    }
}

bool StageStateInKey(uint32_t type)
{
    // The range test relies on the Direct3D numbering, where the colour operation, its two
    // arguments, the alpha operation and its two arguments run consecutively from 1 to 6.
    return (type >= D3DTSS_COLOROP && type <= D3DTSS_ALPHAARG2) || type == D3DTSS_TEXCOORDINDEX;
}

// Slot of a transform in the state record; -1 for types the device does not keep.
int TransformSlot(uint32_t type)
{
    if (type == D3DTS_WORLD) return 0;
    if (type == D3DTS_VIEW) return 1;
    if (type == D3DTS_PROJECTION) return 2;
    // Slots 0 to 2 are world, view and projection, so texture matrices start at 3: D3DTS_TEXTURE0
    // + 2 gives slot 5, which SetTransform and GetTransform turn back into TextureTransform[2].
    if (type >= D3DTS_TEXTURE0 && type < D3DTS_TEXTURE0 + StageCount) return 3 + int(type - D3DTS_TEXTURE0);
    return -1;
}

}  // namespace

// Reads a float out of a render state value, undoing FloatBits. Direct3D passes float settings as
// raw bits in a 32-bit integer, so 0x3F800000 comes back as 1.0; a numeric cast would give about
// 1.07 billion instead.
float StateFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Packs a float's bit pattern for storage as a render state: 64.0f becomes 0x42800000, not 64.
uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Builds the text of a traced call, for example SetViewport(0,0,640,480); an empty list gives just
// the name and a pair of brackets. The 64-bit arguments hold every uint32_t value, so 0xFFFFFFFF
// prints as 4294967295 and not as -1.
std::string CallText(const char* name, std::initializer_list<int64_t> args)
{
    std::string s = name;
    s += '(';
    bool first = true;
    for (int64_t a : args) {
        if (!first) s += ',';
        first = false;
        s += std::to_string(a);
    }
    s += ')';
    return s;
}

// Puts the whole record into its starting state, with the viewport covering the given target. It
// also releases every bound texture, buffer, shader and declaration. Only the record is written:
// the dirty bits live in TDeviceBase, so a caller resetting a device in use has to raise them
// itself.
void TDeviceState::SetDefaults(uint32_t targetWidth, uint32_t targetHeight)
{
    // Clearing comes first, so the lines below need only name the states whose default matters.
    // Moving it down would wipe them.
    Render.fill(0);
    Render[D3DRS_ZENABLE] = D3DZB_TRUE;
    Render[D3DRS_FILLMODE] = D3DFILL_SOLID;
    Render[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    Render[D3DRS_ZWRITEENABLE] = 1;
    Render[D3DRS_LASTPIXEL] = 1;
    Render[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    Render[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    Render[D3DRS_CULLMODE] = D3DCULL_CCW;
    Render[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    Render[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // Float states must go through FloatBits; assigning 1.0f directly would store the integer 1,
    // which reads back as a tiny fraction.
    Render[D3DRS_FOGSTART] = FloatBits(0.0f);
    Render[D3DRS_FOGEND] = FloatBits(1.0f);
    Render[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    Render[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    Render[D3DRS_CLIPPING] = 1;
    Render[D3DRS_LIGHTING] = 1;
    Render[D3DRS_COLORVERTEX] = 1;
    Render[D3DRS_LOCALVIEWER] = 1;
    Render[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    Render[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    Render[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    Render[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    Render[D3DRS_POINTSIZE] = FloatBits(1.0f);
    Render[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
    Render[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
    Render[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    Render[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    Render[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    Render[D3DRS_COLORWRITEENABLE] = 0xF;
    Render[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    Render[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    Render[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    Render[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;

    for (uint32_t s = 0; s < StageCount; ++s) {
        auto& t = Stage[s];
        t.fill(0);
        // Only stage 0 is active at the start: it multiplies texture and current colour and takes
        // alpha from the texture. A disabled colour operation ends the stage chain, so stages 1
        // and up have no effect until they are set.
        t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage reads the texture coordinate set with its own number.
        t[D3DTSS_TEXCOORDINDEX] = s;
        t[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        auto& m = Sampler[s];
        // Entry 0 stays zero for good, because sampler state types start at 1 and SetSamplerState
        // refuses type 0.
        m.fill(0);
        m[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        m[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        m[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        m[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        m[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        m[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        m[D3DSAMP_MAXANISOTROPY] = 1;
        Textures[s].reset();
        std::memcpy(TextureTransform[s], Identity, sizeof Identity);
    }
    std::memcpy(World, Identity, sizeof Identity);
    std::memcpy(View, Identity, sizeof Identity);
    std::memcpy(Projection, Identity, sizeof Identity);
    Material = TMaterial{};
    for (auto& l : Lights) {
        l = TLight{};
        // Every light starts as a white directional light shining along +z, so enabling one
        // without a prior SetLight still gives a usable light with a valid type.
        l.Type = D3DLIGHT_DIRECTIONAL;
        l.Diffuse = {1, 1, 1, 0};
        l.Direction = {0, 0, 1};
    }
    LightOn.fill(false);
    Viewport = TViewport{0, 0, targetWidth, targetHeight, 0.0f, 1.0f};
    std::memset(ClipPlanes, 0, sizeof ClipPlanes);
    FVF = 0;
    Stream.reset();
    StreamOffset = StreamStride = 0;
    Indices.reset();
    PixelShader.reset();
    std::memset(PSConst, 0, sizeof PSConst);
    for (auto& st : Streams) st = TStreamBinding{};
    Declaration.reset();
    VertexShader.reset();
    std::memset(VSConstF, 0, sizeof VSConstF);
    std::memset(VSConstI, 0, sizeof VSConstI);
    std::memset(VSConstB, 0, sizeof VSConstB);
}

// Stores one render state as raw bits. Setting the value already held raises no dirty bit, so
// repeated calls cost little. Tracing comes before the range check, here as in the other setters,
// so refused calls show up in the trace too.
int32_t TDeviceBase::SetRenderState(uint32_t state, uint32_t value)
{
    if (Tracing_) Trace(CallText("SetRenderState", {state, value}));
    if (state >= RenderStateCount) return dxerr::D3DERR_INVALIDCALL;
    if (S_.Render[state] != value) {
        S_.Render[state] = value;
        Dirty_ |= DirtyOfRenderState(state);
    }
    return D3D_OK;
}

int32_t TDeviceBase::GetRenderState(uint32_t state, uint32_t& value) const
{
    if (state >= RenderStateCount) return dxerr::D3DERR_INVALIDCALL;
    value = S_.Render[state];
    return D3D_OK;
}

int32_t TDeviceBase::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value)
{
    if (Tracing_) Trace(CallText("SetTextureStageState", {stage, type, value}));
    // Both indexes are checked before the table is touched, since together they address a
    // two-dimensional array.
    if (stage >= StageCount || type >= StageStateCount) return dxerr::D3DERR_INVALIDCALL;
    if (S_.Stage[stage][type] != value) {
        S_.Stage[stage][type] = value;
        if (StageStateInKey(type)) Dirty_ |= DirtyProgram;
    }
    return D3D_OK;
}

int32_t TDeviceBase::GetTextureStageState(uint32_t stage, uint32_t type, uint32_t& value) const
{
    if (stage >= StageCount || type >= StageStateCount) return dxerr::D3DERR_INVALIDCALL;
    value = S_.Stage[stage][type];
    return D3D_OK;
}

int32_t TDeviceBase::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value)
{
    if (Tracing_) Trace(CallText("SetSamplerState", {sampler, type, value}));
    if (sampler >= StageCount || type >= SamplerStateCount || type == 0) return dxerr::D3DERR_INVALIDCALL;
    if (S_.Sampler[sampler][type] != value) {
        S_.Sampler[sampler][type] = value;
        Dirty_ |= DirtySamplers;
    }
    return D3D_OK;
}

int32_t TDeviceBase::GetSamplerState(uint32_t sampler, uint32_t type, uint32_t& value) const
{
    if (sampler >= StageCount || type >= SamplerStateCount || type == 0) return dxerr::D3DERR_INVALIDCALL;
    value = S_.Sampler[sampler][type];
    return D3D_OK;
}

// Binds a texture to a stage; null unbinds it and skips the ownership check. A texture that Owns
// turns down is refused and the earlier binding stays. Pointers are compared, not contents, so
// binding the same texture again raises nothing.
int32_t TDeviceBase::SetTexture(uint32_t stage, const std::shared_ptr<ITexture>& texture)
{
    if (Tracing_) Trace("SetTexture(" + std::to_string(stage) + "," + NameOf(texture.get()) + ")");
    if (stage >= StageCount) return dxerr::D3DERR_INVALIDCALL;
    if (texture && !Owns(texture.get())) return dxerr::D3DERR_INVALIDCALL;
    if (S_.Textures[stage] != texture) {
        S_.Textures[stage] = texture;
        Dirty_ |= DirtyTextures;
    }
    return D3D_OK;
}

int32_t TDeviceBase::GetTexture(uint32_t stage, std::shared_ptr<ITexture>& out) const
{
    if (stage >= StageCount) return dxerr::D3DERR_INVALIDCALL;
    out = S_.Textures[stage];
    return D3D_OK;
}

// Copies the sixteen floats, so the caller's matrix may go away afterwards. Unlike the render
// states, matrices are not compared with the old ones: sending the same view matrix again still
// raises the bits and moves the version on.
int32_t TDeviceBase::SetTransform(uint32_t type, const float matrix[16])
{
    if (Tracing_) Trace(CallText("SetTransform", {type}));
    const int slot = TransformSlot(type);
    if (slot < 0 || !matrix) return dxerr::D3DERR_INVALIDCALL;
    float* dst = slot == 0 ? S_.World : slot == 1 ? S_.View : slot == 2 ? S_.Projection
                                                                        : S_.TextureTransform[slot - 3];
    std::memcpy(dst, matrix, 16 * sizeof(float));
    // A new view matrix touches more than the transforms, so it also raises lighting and
    // constants; world and projection raise DirtyTransforms alone.
    if (slot < 3) Dirty_ |= DirtyTransforms | (slot == 1 ? DirtyLighting | DirtyConstants : 0);
    // The counter moves with view or projection but not with world, so an unchanged number means
    // neither of those two has been set through here since.
    if (slot == 1 || slot == 2) ++ViewProjectionVersion_;
    return D3D_OK;
}

int32_t TDeviceBase::GetTransform(uint32_t type, float matrix[16]) const
{
    const int slot = TransformSlot(type);
    if (slot < 0 || !matrix) return dxerr::D3DERR_INVALIDCALL;
    const float* src = slot == 0 ? S_.World : slot == 1 ? S_.View : slot == 2 ? S_.Projection
                                                                              : S_.TextureTransform[slot - 3];
    std::memcpy(matrix, src, 16 * sizeof(float));
    return D3D_OK;
}

int32_t TDeviceBase::SetMaterial(const TMaterial& material)
{
    if (Tracing_) Trace("SetMaterial()");
    // Materials are set before every draw, mostly the same one again: only
    // a change is worth re-sending the lighting parameters.
    if (SameBytes(S_.Material, material)) return D3D_OK;
    S_.Material = material;
    Dirty_ |= DirtyLighting;
    return D3D_OK;
}

int32_t TDeviceBase::GetMaterial(TMaterial& material) const
{
    material = S_.Material;
    return D3D_OK;
}

// Stores a light's parameters whether or not it is on. The accepted types run from point (1)
// through spot (2) to directional (3), so a zeroed light with type 0 is refused.
int32_t TDeviceBase::SetLight(uint32_t index, const TLight& light)
{
    if (Tracing_) Trace(CallText("SetLight", {index, light.Type}));
    if (index >= MaxLights) return dxerr::D3DERR_INVALIDCALL;
    if (light.Type < D3DLIGHT_POINT || light.Type > D3DLIGHT_DIRECTIONAL) return dxerr::D3DERR_INVALIDCALL;
    const bool typeChanged = S_.Lights[index].Type != light.Type;
    S_.Lights[index] = light;
    // Changing the type of a burning light needs another program, while new colours or positions
    // need only the lighting data. A type change on a dark light can wait, because LightEnable
    // raises DirtyProgram when that light is switched on.
    Dirty_ |= DirtyLighting | (typeChanged && S_.LightOn[index] ? uint32_t(DirtyProgram) : 0u);
    return D3D_OK;
}

int32_t TDeviceBase::GetLight(uint32_t index, TLight& light) const
{
    if (index >= MaxLights) return dxerr::D3DERR_INVALIDCALL;
    light = S_.Lights[index];
    return D3D_OK;
}

// Switching a light raises both bits: the set of active lights shapes the program, and their
// parameters have to be sent. Asking for the state it already has does nothing.
int32_t TDeviceBase::LightEnable(uint32_t index, bool enable)
{
    if (Tracing_) Trace(CallText("LightEnable", {index, enable ? 1 : 0}));
    if (index >= MaxLights) return dxerr::D3DERR_INVALIDCALL;
    if (S_.LightOn[index] != enable) {
        S_.LightOn[index] = enable;
        Dirty_ |= DirtyProgram | DirtyLighting;
    }
    return D3D_OK;
}

int32_t TDeviceBase::GetLightEnable(uint32_t index, bool& enabled) const
{
    if (index >= MaxLights) return dxerr::D3DERR_INVALIDCALL;
    enabled = S_.LightOn[index];
    return D3D_OK;
}

// An empty viewport is refused. The offset and the depth range are stored as given, and constants
// are raised along with the viewport.
int32_t TDeviceBase::SetViewport(const TViewport& v)
{
    if (Tracing_) Trace(CallText("SetViewport", {v.X, v.Y, v.Width, v.Height}));
    if (v.Width == 0 || v.Height == 0) return dxerr::D3DERR_INVALIDCALL;
    S_.Viewport = v;
    Dirty_ |= DirtyViewport | DirtyConstants;
    return D3D_OK;
}

int32_t TDeviceBase::GetViewport(TViewport& viewport) const
{
    viewport = S_.Viewport;
    return D3D_OK;
}

int32_t TDeviceBase::SetClipPlane(uint32_t index, const float plane[4])
{
    if (Tracing_) Trace(CallText("SetClipPlane", {index}));
    if (index >= 6 || !plane) return dxerr::D3DERR_INVALIDCALL;
    std::memcpy(S_.ClipPlanes[index], plane, 4 * sizeof(float));
    Dirty_ |= DirtyConstants;
    return D3D_OK;
}

int32_t TDeviceBase::GetClipPlane(uint32_t index, float plane[4]) const
{
    if (index >= 6 || !plane) return dxerr::D3DERR_INVALIDCALL;
    std::memcpy(plane, S_.ClipPlanes[index], 4 * sizeof(float));
    return D3D_OK;
}

// Selects a vertex layout by FVF code and drops any declaration. Together with
// SetVertexDeclaration this keeps one rule: while a declaration is bound, FVF is 0. The second
// half of the test matters for SetFVF(0), where the code already matches but the declaration still
// has to go.
int32_t TDeviceBase::SetFVF(uint32_t fvf)
{
    if (Tracing_) Trace(CallText("SetFVF", {fvf}));
    if (S_.FVF != fvf || S_.Declaration) {
        S_.FVF = fvf;
        S_.Declaration.reset();
        Dirty_ |= DirtyProgram | DirtyStream;
    }
    return D3D_OK;
}

int32_t TDeviceBase::GetFVF(uint32_t& fvf) const
{
    fvf = S_.FVF;
    return D3D_OK;
}

int32_t TDeviceBase::SetStreamSource(uint32_t stream, const std::shared_ptr<IVertexBuffer>& buffer,
                                     uint32_t offset, uint32_t stride)
{
    if (Tracing_)
        Trace("SetStreamSource(" + std::to_string(stream) + "," + NameOf(buffer.get()) + "," +
              std::to_string(offset) + "," + std::to_string(stride) + ")");
    if (stream >= MaxStreams) return dxerr::D3DERR_INVALIDCALL;
    if (buffer && !Owns(buffer.get())) return dxerr::D3DERR_INVALIDCALL;
    // Stream 0 lives in its own fields, Stream, StreamOffset and StreamStride; the others live in
    // Streams under their own index. Code that walks the streams must read number 0 from those
    // fields, as GetStreamSource does.
    if (stream != 0) {
        S_.Streams[stream] = {buffer, offset, stride};
        Dirty_ |= DirtyStream;
        return D3D_OK;
    }
    S_.Stream = buffer;
    S_.StreamOffset = offset;
    S_.StreamStride = stride;
    Dirty_ |= DirtyStream;
    return D3D_OK;
}

int32_t TDeviceBase::GetStreamSource(uint32_t stream, std::shared_ptr<IVertexBuffer>& buffer, uint32_t& offset,
                                     uint32_t& stride) const
{
    if (stream >= MaxStreams) {
        // A bad stream number clears the outputs as well as failing, whereas the other getters
        // leave theirs as they were.
        buffer.reset();
        offset = stride = 0;
        return dxerr::D3DERR_INVALIDCALL;
    }
    if (stream != 0) {
        buffer = S_.Streams[stream].Buffer;
        offset = S_.Streams[stream].Offset;
        stride = S_.Streams[stream].Stride;
        return D3D_OK;
    }
    buffer = S_.Stream;
    offset = S_.StreamOffset;
    stride = S_.StreamStride;
    return D3D_OK;
}

int32_t TDeviceBase::SetIndices(const std::shared_ptr<IIndexBuffer>& indices)
{
    if (Tracing_) Trace("SetIndices(" + NameOf(indices.get()) + ")");
    // The buffer already set (chunks of one shared buffer, one after the
    // other): nothing to check or bind again.
    if (indices == S_.Indices) return D3D_OK;
    if (indices && !Owns(indices.get())) return dxerr::D3DERR_INVALIDCALL;
    S_.Indices = indices;
    Dirty_ |= DirtyIndices;
    return D3D_OK;
}

int32_t TDeviceBase::GetIndices(std::shared_ptr<IIndexBuffer>& out) const
{
    out = S_.Indices;
    return D3D_OK;
}

int32_t TDeviceBase::SetPixelShader(const std::shared_ptr<IPixelShader>& shader)
{
    if (Tracing_) Trace("SetPixelShader(" + NameOf(shader.get()) + ")");
    if (shader && !Owns(shader.get())) return dxerr::D3DERR_INVALIDCALL;
    if (S_.PixelShader != shader) {
        S_.PixelShader = shader;
        Dirty_ |= DirtyProgram;
    }
    return D3D_OK;
}

int32_t TDeviceBase::GetPixelShader(std::shared_ptr<IPixelShader>& out) const
{
    out = S_.PixelShader;
    return D3D_OK;
}

int32_t TDeviceBase::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    if (Tracing_) Trace(CallText("SetPixelShaderConstantF", {start, count}));
    // Subtracting avoids the wraparound that start + count could suffer: start 30 with count 3
    // fails because 3 is more than 2. Testing start first keeps 32 - start from going below zero.
    if (!data || start >= 32 || count > 32 - start) return dxerr::D3DERR_INVALIDCALL;
    // A register is four floats, so count is in registers and data must hold count * 4 floats.
    std::memcpy(S_.PSConst[start], data, count * 4 * sizeof(float));
    Dirty_ |= DirtyConstants;
    return D3D_OK;
}

// Binds a declaration, or unbinds it on null. Unbinding does not bring back an earlier FVF, since
// that was zeroed when the declaration was bound; the caller has to set it again.
int32_t TDeviceBase::SetVertexDeclaration(const std::shared_ptr<IVertexDeclaration>& declaration)
{
    if (Tracing_) Trace("SetVertexDeclaration(" + NameOf(declaration.get()) + ")");
    if (declaration && !Owns(declaration.get())) return dxerr::D3DERR_INVALIDCALL;
    if (S_.Declaration != declaration) {
        S_.Declaration = declaration;
        Dirty_ |= DirtyProgram | DirtyStream;
    }
    // The declaration takes the FVF's place.
    if (declaration && S_.FVF) {
        S_.FVF = 0;
        Dirty_ |= DirtyProgram | DirtyStream;
    }
    return D3D_OK;
}

int32_t TDeviceBase::GetVertexDeclaration(std::shared_ptr<IVertexDeclaration>& out) const
{
    out = S_.Declaration;
    return D3D_OK;
}

int32_t TDeviceBase::SetVertexShader(const std::shared_ptr<IVertexShader>& shader)
{
    if (Tracing_) Trace("SetVertexShader(" + NameOf(shader.get()) + ")");
    if (shader && !Owns(shader.get())) return dxerr::D3DERR_INVALIDCALL;
    if (S_.VertexShader != shader) {
        S_.VertexShader = shader;
        // A vertex shader change raises the stream bit as well, just as a new FVF or declaration
        // does, while SetPixelShader raises only the program.
        Dirty_ |= DirtyProgram | DirtyStream;
    }
    return D3D_OK;
}

int32_t TDeviceBase::GetVertexShader(std::shared_ptr<IVertexShader>& out) const
{
    out = S_.VertexShader;
    return D3D_OK;
}

int32_t TDeviceBase::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    if (Tracing_) Trace(CallText("SetVertexShaderConstantF", {start, count}));
    // Same wrap-proof range check as for the pixel shader constants, with VSConstFCount as the
    // limit.
    if (!data || start >= VSConstFCount || count > VSConstFCount - start) return dxerr::D3DERR_INVALIDCALL;
    std::memcpy(S_.VSConstF[start], data, count * 4 * sizeof(float));
    Dirty_ |= DirtyConstants;
    return D3D_OK;
}

int32_t TDeviceBase::SetVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count)
{
    if (Tracing_) Trace(CallText("SetVertexShaderConstantI", {start, count}));
    if (!data || start >= VSConstICount || count > VSConstICount - start) return dxerr::D3DERR_INVALIDCALL;
    // Integer registers hold four values each, so start and count are in groups of four.
    std::memcpy(S_.VSConstI[start], data, count * 4 * sizeof(int32_t));
    return D3D_OK;
}

int32_t TDeviceBase::SetVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count)
{
    if (Tracing_) Trace(CallText("SetVertexShaderConstantB", {start, count}));
    if (!data || start >= VSConstBCount || count > VSConstBCount - start) return dxerr::D3DERR_INVALIDCALL;
    // Boolean registers hold a single 32-bit value each, so here count is also the number of
    // values read from data.
    std::memcpy(&S_.VSConstB[start], data, count * sizeof(int32_t));
    return D3D_OK;
}

int32_t TDeviceBase::GetVertexShaderConstantF(uint32_t start, float* data, uint32_t count) const
{
    if (!data || start >= VSConstFCount || count > VSConstFCount - start) return dxerr::D3DERR_INVALIDCALL;
    std::memcpy(data, S_.VSConstF[start], count * 4 * sizeof(float));
    return D3D_OK;
}

// Copies a vertex element list into out up to its terminator, checks each element, and closes the
// copy with exactly one D3DDECL_END, even when the input is empty or has no terminator. On false,
// out holds the elements accepted so far and no terminator, so it must not be used. The two
// vectors must be different objects, because out is cleared before elements is read.
bool TDeviceBase::ValidDeclaration(const std::vector<TVertexElement>& elements, std::vector<TVertexElement>& out)
{
    out.clear();
    for (const TVertexElement& e : elements) {
        // The engine ends its lists at the first unused type, whatever the stream.
        if (e.Type == D3DDECLTYPE_UNUSED) break;
        // This has to follow the terminator test: the usual Direct3D end marker carries stream
        // 0xFF, which the stream limit would reject. Types past D3DDECLTYPE_UBYTE4N and methods
        // other than the default 0 are refused.
        if (e.Stream >= MaxStreams || e.Type > D3DDECLTYPE_UBYTE4N || e.Usage > D3DDECLUSAGE_FOG || e.Method != 0)
            return false;
        out.push_back(e);
    }
    out.push_back(D3DDECL_END);
    return true;
}

// Scenes do not nest: a second BeginScene before EndScene fails and leaves the first scene open.
// EndScene likewise fails when no scene is open.
int32_t TDeviceBase::BeginScene()
{
    if (Tracing_) Trace("BeginScene()");
    if (InScene_) return dxerr::D3DERR_INVALIDCALL;
    InScene_ = true;
    return D3D_OK;
}

int32_t TDeviceBase::EndScene()
{
    if (Tracing_) Trace("EndScene()");
    if (!InScene_) return dxerr::D3DERR_INVALIDCALL;
    InScene_ = false;
    return D3D_OK;
}

// Makes the viewport cover a target of the given size with the full 0 to 1 depth range. There is
// no check for a zero size as in SetViewport, so the caller must pass a real one.
void TDeviceBase::ResetViewportTo(uint32_t width, uint32_t height)
{
    S_.Viewport = TViewport{0, 0, width, height, 0.0f, 1.0f};
    Dirty_ |= DirtyViewport | DirtyConstants;
}

// Lets go of every object the record refers to, so that the device no longer keeps textures,
// buffers, shaders or declarations alive. Plain values such as render states, matrices, constants,
// and stream offsets and strides stay as they are, unlike after SetDefaults.
void TDeviceBase::DropBindings()
{
    for (auto& t : S_.Textures) t.reset();
    S_.Stream.reset();
    S_.Indices.reset();
    S_.PixelShader.reset();
    for (auto& st : S_.Streams) st.Buffer.reset();
    S_.Declaration.reset();
    S_.VertexShader.reset();
}

}  // namespace gfx
