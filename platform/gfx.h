#pragma once
// The graphics device the engine draws through: a driver object (adapters,
// checks, device creation) and a device (resources, states, draws), shaped by
// the calls the render engine makes and taking the numbers of gfx_consts.h.
//
// Two implementations: OpenGL 3.3 core (CreateGLDriver) and a recording one
// that keeps resources in memory and logs every call (gfx_record.h).
//
// Conventions shared by both:
// - results are the codes of platform/dxerr.h (0 = success);
// - matrices are 16 floats, row-major, row vectors (p' = p x M, translation
//   in elements 12..14), left-handed; clip depth runs 0..1;
// - colour words are ARGB (0xAARRGGBB);
// - image rows are stored top row first (locks, read-backs, render targets);
// - the device keeps a reference to what is bound to it (textures, streams,
//   indices, render target, pixel shader), so a bound object stays alive;
// - every resource tells the device's release handler when it is destroyed,
//   so a cache of bound objects can forget it before its address is reused.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx_consts.h"

namespace wnd {
struct TWindow;
}

namespace gfx {

// --- Records -----------------------------------------------------------------

struct TColorValue {
    float r = 0, g = 0, b = 0, a = 0;
};

struct TVector {
    float x = 0, y = 0, z = 0;
};

// Surface colours for the fixed-function lighting; Power is the specular exponent.
struct TMaterial {
    TColorValue Diffuse, Ambient, Specular, Emissive;
    float Power = 0;
};

// A light in world space. Type is a D3DLIGHT_ value; spot lights are lit as
// point lights. Range: no light beyond this distance. Attenuation: 1 / (a0 +
// a1 d + a2 d^2).
struct TLight {
    uint32_t Type = D3DLIGHT_POINT;
    TColorValue Diffuse, Specular, Ambient;
    TVector Position, Direction;
    float Range = 0, Falloff = 0;
    float Attenuation0 = 0, Attenuation1 = 0, Attenuation2 = 0;
    float Theta = 0, Phi = 0;
};

// Pixel rectangle of the current target and its depth range.
struct TViewport {
    uint32_t X = 0, Y = 0, Width = 0, Height = 0;
    float MinZ = 0, MaxZ = 1;
};

struct TRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Pitch: bytes from one row (of blocks, for compressed formats) to the next.
struct TLockedRect {
    int32_t Pitch = 0;
    void* Bits = nullptr;
};

struct TSurfaceDesc {
    uint32_t Format = 0, Type = 0, Usage = 0, Pool = 0;
    uint32_t MultiSampleType = 0, MultiSampleQuality = 0;
    uint32_t Width = 0, Height = 0;
};

struct TVertexBufferDesc {
    uint32_t Format = D3DFMT_VERTEXDATA, Type = D3DRTYPE_VERTEXBUFFER, Usage = 0, Pool = 0;
    uint32_t Size = 0;  // bytes
    uint32_t FVF = 0;
};

struct TIndexBufferDesc {
    uint32_t Format = D3DFMT_INDEX16, Type = D3DRTYPE_INDEXBUFFER, Usage = 0, Pool = 0;
    uint32_t Size = 0;  // bytes
};

struct TPresentParams {
    uint32_t BackBufferWidth = 0;   // 0 in a window: the client area's width
    uint32_t BackBufferHeight = 0;  // 0 in a window: the client area's height
    uint32_t BackBufferFormat = 0;
    uint32_t BackBufferCount = 0;
    uint32_t MultiSampleType = 0;   // 0 none, 2..16 samples
    uint32_t MultiSampleQuality = 0;
    uint32_t SwapEffect = 0;
    wnd::TWindow* DeviceWindow = nullptr;
    int32_t Windowed = 0;
    int32_t EnableAutoDepthStencil = 0;
    uint32_t AutoDepthStencilFormat = 0;
    uint32_t Flags = 0;
    uint32_t FullScreen_RefreshRateInHz = 0;
    uint32_t PresentationInterval = 0;
};

struct TDisplayMode {
    uint32_t Width = 0, Height = 0, RefreshRate = 0, Format = 0;
};

struct TAdapterIdentifier {
    std::string Driver;
    std::string Description;  // at most 511 characters
    uint32_t VendorId = 0, DeviceId = 0;
};

// What the engine reads of the device's abilities.
struct TCaps {
    uint32_t DeviceType = 0, AdapterOrdinal = 0;
    uint32_t MaxTextureWidth = 0, MaxTextureHeight = 0;
    uint32_t MaxActiveLights = 0;
    uint32_t MaxTextureBlendStages = 0, MaxSimultaneousTextures = 0;
    uint32_t MaxAnisotropy = 0;
    uint32_t MaxPrimitiveCount = 0, MaxVertexIndex = 0, MaxStreams = 0;
    uint32_t PixelShaderVersion = 0;   // D3DPS_VERSION(major, minor)
    uint32_t PS20MaxInstructionSlots = 0;
    float MaxPointSize = 0;            // > 1 when point sprites are drawn
    uint32_t NumSimultaneousRTs = 0;
};

// A pixel shader as the assembler (gfxx) gives it: GLSL text defining
//   vec4 PixelShaderMain()
// over the inputs the device provides:
//   vec4 psDiffuse, psSpecular      (v0, v1)
//   vec4 psTexCoord[8]              (t0..t7: the coordinates of each stage)
//   sampler2D psSampler0..psSampler7
//   vec4 psConst[32]                (SetPixelShaderConstantF)
struct TPixelShaderCode {
    uint32_t Version = 0;       // D3DPS_VERSION(major, minor)
    std::string Glsl;
    uint32_t TexCoordMask = 0;  // bit i: reads psTexCoord[i]
    uint32_t SamplerMask = 0;   // bit i: samples psSampler<i>
};

// One element of a vertex declaration: where in which stream an input lies
// and what it is. A list ends with D3DDECL_END.
struct TVertexElement {
    uint16_t Stream;
    uint16_t Offset;
    uint8_t Type;
    uint8_t Method;
    uint8_t Usage;
    uint8_t UsageIndex;
};
inline constexpr TVertexElement D3DDECL_END = {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};

// A vertex shader as the assembler (gfxx) gives it: GLSL text defining
//   void VertexShaderMain()
// over what the device provides:
//   vec4 vsIn<R>                    (the input register vR of each Inputs entry)
//   vec4 vsConst[ConstCount]        (SetVertexShaderConstantF)
// and writing the outputs the device passes on:
//   vec4 oPos, oD0, oD1, oT[8]; float oFog, oPts
// (defaults: 0 0 0 1, white, 0, 0 0 0 1, 1, the POINTSIZE state).
struct TVertexShaderCode {
    struct TInput {
        uint8_t Usage = 0, UsageIndex = 0;  // what the shader declared the register as
        uint8_t Register = 0;               // v register
    };
    uint32_t Version = 0;       // D3DVS_VERSION(major, minor)
    std::string Glsl;
    std::vector<TInput> Inputs;
    uint32_t ConstCount = 0;    // constant registers it reads (the highest + 1)
    uint32_t TexCoordMask = 0;  // bit i: writes oT[i]
    bool WritesPointSize = false;
};

// --- Resources ---------------------------------------------------------------

class IResource {
public:
    IResource() = default;
    IResource(const IResource&) = delete;
    IResource& operator=(const IResource&) = delete;
    virtual ~IResource() = default;
};

// Vertex data over a CPU copy: Lock hands out the copy, Unlock sends the
// locked range to the device (nothing is sent for a read-only lock).
class IVertexBuffer : public IResource {
public:
    // size 0 locks from offset to the end.
    virtual int32_t Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual int32_t Unlock() = 0;
    virtual int32_t GetDesc(TVertexBufferDesc& desc) const = 0;
};

class IIndexBuffer : public IResource {
public:
    virtual int32_t Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual int32_t Unlock() = 0;
    virtual int32_t GetDesc(TIndexBufferDesc& desc) const = 0;
};

// One image: a texture level or the back buffer.
class ISurface : public IResource {
public:
    virtual int32_t GetDesc(TSurfaceDesc& desc) const = 0;
    // rect null: the whole surface.
    virtual int32_t LockRect(TLockedRect& locked, const TRect* rect, uint32_t flags) = 0;
    virtual int32_t UnlockRect() = 0;
};

// A 2D texture with its mip levels. Locking works from any thread when the
// level's data is already on the CPU side (written by a lock or by
// GetRenderTargetData); sending it to the GPU waits for the next draw.
class ITexture : public IResource {
public:
    virtual uint32_t GetLevelCount() const = 0;
    virtual int32_t GetLevelDesc(uint32_t level, TSurfaceDesc& desc) const = 0;
    virtual int32_t GetSurfaceLevel(uint32_t level, std::shared_ptr<ISurface>& surface) = 0;
    virtual int32_t LockRect(uint32_t level, TLockedRect& locked, const TRect* rect, uint32_t flags) = 0;
    virtual int32_t UnlockRect(uint32_t level) = 0;
};

class IPixelShader : public IResource {
public:
    virtual const TPixelShaderCode& GetCode() const = 0;
};

// The element list up to and including its end marker.
class IVertexDeclaration : public IResource {
public:
    virtual const std::vector<TVertexElement>& GetElements() const = 0;
};

class IVertexShader : public IResource {
public:
    virtual const TVertexShaderCode& GetCode() const = 0;
};

// --- The device ----------------------------------------------------------------

class IDevice {
public:
    IDevice() = default;
    IDevice(const IDevice&) = delete;
    IDevice& operator=(const IDevice&) = delete;
    virtual ~IDevice() = default;

    // Called with each resource of this device as it is destroyed.
    using TReleaseHandler = std::function<void(const IResource*)>;
    virtual void SetReleaseHandler(TReleaseHandler handler) = 0;

    virtual int32_t GetDeviceCaps(TCaps& caps) const = 0;

    // Resources. levels 0 = the full mip chain down to 1 x 1.
    virtual int32_t CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                       std::shared_ptr<IVertexBuffer>& out) = 0;
    virtual int32_t CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                      std::shared_ptr<IIndexBuffer>& out) = 0;
    virtual int32_t CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                  uint32_t format, uint32_t pool, std::shared_ptr<ITexture>& out) = 0;
    virtual int32_t CreatePixelShader(const TPixelShaderCode& code, std::shared_ptr<IPixelShader>& out) = 0;
    // The elements up to the end marker (one is added when the list has
    // none); an element of an unknown type, usage or stream is refused.
    virtual int32_t CreateVertexDeclaration(const std::vector<TVertexElement>& elements,
                                            std::shared_ptr<IVertexDeclaration>& out) = 0;
    virtual int32_t CreateVertexShader(const TVertexShaderCode& code, std::shared_ptr<IVertexShader>& out) = 0;

    // Targets. The back buffer is target 0 at creation; setting a target
    // resets the viewport to its full size, as the original device did.
    virtual int32_t GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type,
                                  std::shared_ptr<ISurface>& out) = 0;
    virtual int32_t GetRenderTarget(uint32_t index, std::shared_ptr<ISurface>& out) = 0;
    virtual int32_t SetRenderTarget(uint32_t index, const std::shared_ptr<ISurface>& surface) = 0;
    // Copies a render target's pixels into a surface of the same size and format.
    virtual int32_t GetRenderTargetData(ISurface* renderTarget, ISurface* destination) = 0;

    // Frame.
    virtual int32_t BeginScene() = 0;
    virtual int32_t EndScene() = 0;
    // Shows the back buffer in the window; does nothing without a display.
    virtual int32_t Present() = 0;
    // Clears the rectangles (all of it for count 0), always within the viewport.
    virtual int32_t Clear(uint32_t count, const TRect* rects, uint32_t flags, uint32_t color, float z,
                          uint32_t stencil) = 0;

    // States. Float-valued states carry the bits of a 32-bit float.
    virtual int32_t SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual int32_t GetRenderState(uint32_t state, uint32_t& value) const = 0;
    virtual int32_t SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) = 0;
    virtual int32_t GetTextureStageState(uint32_t stage, uint32_t type, uint32_t& value) const = 0;
    virtual int32_t SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) = 0;
    virtual int32_t GetSamplerState(uint32_t sampler, uint32_t type, uint32_t& value) const = 0;
    virtual int32_t SetTexture(uint32_t stage, const std::shared_ptr<ITexture>& texture) = 0;
    virtual int32_t GetTexture(uint32_t stage, std::shared_ptr<ITexture>& out) const = 0;
    virtual int32_t SetTransform(uint32_t type, const float matrix[16]) = 0;
    virtual int32_t GetTransform(uint32_t type, float matrix[16]) const = 0;
    virtual int32_t SetMaterial(const TMaterial& material) = 0;
    virtual int32_t GetMaterial(TMaterial& material) const = 0;
    virtual int32_t SetLight(uint32_t index, const TLight& light) = 0;
    virtual int32_t GetLight(uint32_t index, TLight& light) const = 0;
    virtual int32_t LightEnable(uint32_t index, bool enable) = 0;
    virtual int32_t GetLightEnable(uint32_t index, bool& enabled) const = 0;
    virtual int32_t SetViewport(const TViewport& viewport) = 0;
    virtual int32_t GetViewport(TViewport& viewport) const = 0;
    // Plane (a, b, c, d) in world space: points with a x + b y + c z + d >= 0 stay.
    virtual int32_t SetClipPlane(uint32_t index, const float plane[4]) = 0;
    virtual int32_t GetClipPlane(uint32_t index, float plane[4]) const = 0;
    virtual int32_t SetFVF(uint32_t fvf) = 0;
    virtual int32_t GetFVF(uint32_t& fvf) const = 0;
    // Streams 0 .. MaxStreams - 1; the FVF path reads stream 0 only, a
    // declaration any of them.
    virtual int32_t SetStreamSource(uint32_t stream, const std::shared_ptr<IVertexBuffer>& buffer,
                                    uint32_t offset, uint32_t stride) = 0;
    virtual int32_t GetStreamSource(uint32_t stream, std::shared_ptr<IVertexBuffer>& buffer, uint32_t& offset,
                                    uint32_t& stride) const = 0;
    virtual int32_t SetIndices(const std::shared_ptr<IIndexBuffer>& indices) = 0;
    virtual int32_t GetIndices(std::shared_ptr<IIndexBuffer>& out) const = 0;
    virtual int32_t SetPixelShader(const std::shared_ptr<IPixelShader>& shader) = 0;
    virtual int32_t GetPixelShader(std::shared_ptr<IPixelShader>& out) const = 0;
    virtual int32_t SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    // A declaration and an FVF replace each other, as on the original: after
    // SetVertexDeclaration the FVF reads 0, after SetFVF no declaration is set.
    virtual int32_t SetVertexDeclaration(const std::shared_ptr<IVertexDeclaration>& declaration) = 0;
    virtual int32_t GetVertexDeclaration(std::shared_ptr<IVertexDeclaration>& out) const = 0;
    // With a vertex shader set, draws read the declaration's streams through
    // it (the fixed-function transform, lighting and vertex fog are off);
    // without one, the FVF from stream 0.
    virtual int32_t SetVertexShader(const std::shared_ptr<IVertexShader>& shader) = 0;
    virtual int32_t GetVertexShader(std::shared_ptr<IVertexShader>& out) const = 0;
    // count registers of four values from start.
    virtual int32_t SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    virtual int32_t SetVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) = 0;
    // One value a register; any value but 0 is true.
    virtual int32_t SetVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) = 0;
    virtual int32_t GetVertexShaderConstantF(uint32_t start, float* data, uint32_t count) const = 0;

    // Draws from stream 0 with the current FVF, or through the vertex shader.
    virtual int32_t DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    virtual int32_t DrawIndexedPrimitive(uint32_t type, int32_t baseVertexIndex, uint32_t minVertexIndex,
                                         uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount) = 0;
    // Draws from memory. Stream 0 stays as it was: the original left it unset,
    // which a cache of stream 0 could not know about.
    virtual int32_t DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* data, uint32_t stride) = 0;
};

// The driver object: adapters, format checks and device creation.
class IDriver {
public:
    IDriver() = default;
    IDriver(const IDriver&) = delete;
    IDriver& operator=(const IDriver&) = delete;
    virtual ~IDriver() = default;

    virtual uint32_t GetAdapterCount() const = 0;
    virtual int32_t GetAdapterIdentifier(uint32_t adapter, uint32_t flags, TAdapterIdentifier& id) const = 0;
    virtual int32_t GetAdapterDisplayMode(uint32_t adapter, TDisplayMode& mode) const = 0;
    virtual int32_t CheckDeviceType(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat,
                                    uint32_t backBufferFormat, bool windowed) const = 0;
    virtual int32_t CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType, uint32_t surfaceFormat,
                                               bool windowed, uint32_t multiSampleType,
                                               uint32_t* qualityLevels) const = 0;
    // Fills in what the device chose (back-buffer size in a window).
    virtual int32_t CreateDevice(uint32_t adapter, uint32_t deviceType, wnd::TWindow* focusWindow,
                                 uint32_t behaviourFlags, TPresentParams& params,
                                 std::shared_ptr<IDevice>& out) = 0;
};

// The OpenGL driver. Its devices draw into the window passed at creation (or
// the main window); nothing is shown without a display.
std::shared_ptr<IDriver> CreateGLDriver();

}  // namespace gfx
