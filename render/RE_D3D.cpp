#include "render/RE_D3D.h"

#include <array>
#include <optional>
#include <string>

#include "core/Errors.h"
#include "core/VarManager.h"
#include "platform/dxerr.h"
#include "platform/window.h"

std::shared_ptr<gfx::IDriver> d3d;
std::shared_ptr<gfx::IDevice> d3dd;

namespace {

using namespace gfx;

gfx::TPresentParams PresentParams;
gfx::TDisplayMode DisplayMode;

constexpr int64_t Unknown = -1;  // no uint32_t value equals it

// The remembered state. Objects are kept by address only, to compare. An
// object the device destroys becomes unknown (not "none": the device may
// hold something else there now), so the next set always reaches the device
// and a new object at the same address is never taken for the old one.
using TKnownObject = std::optional<const IResource*>;  // nullopt: unknown

struct TStateCache {
    // Per stage COLOROP .. TEXTURETRANSFORMFLAGS, then per stage MIN, MAG, MIP.
    std::array<int64_t, StageCount * (StageStateSlots + SamplerStateSlots)> Known;
    uint64_t KnownVersion = 0;  // moves on every change to Known
    std::array<TKnownObject, StageCount> Texture;
    uint32_t FVF = 0;
    TKnownObject Stream0;
    uint32_t Stream0Stride = 0;
    TKnownObject PixelShader;
    TKnownObject VertexShader;

    TStateCache()
    {
        ForgetStates();
        ForgetObjects();
    }
    void ForgetStates()
    {
        Known.fill(Unknown);
        ++KnownVersion;
    }
    // What a new device holds: no textures, FVF 0, no stream, no shader.
    void ForgetObjects()
    {
        Texture.fill(nullptr);
        FVF = 0;
        Stream0 = nullptr;
        Stream0Stride = 0;
        PixelShader = nullptr;
        VertexShader = nullptr;
    }
    void Forget(const IResource* r)
    {
        for (auto& t : Texture)
            if (t == r) t.reset();
        if (Stream0 == r) Stream0.reset();
        if (PixelShader == r) PixelShader.reset();
        if (VertexShader == r) VertexShader.reset();
    }
};

TStateCache Cache;

int StageSlot(uint32_t type)
{
    switch (type) {
    case D3DTSS_COLOROP: return 0;
    case D3DTSS_COLORARG1: return 1;
    case D3DTSS_COLORARG2: return 2;
    case D3DTSS_ALPHAOP: return 3;
    case D3DTSS_TEXCOORDINDEX: return 4;
    case D3DTSS_TEXTURETRANSFORMFLAGS: return 5;
    default: return -1;
    }
}

int SamplerSlot(uint32_t type)
{
    switch (type) {
    case D3DSAMP_MINFILTER: return 0;
    case D3DSAMP_MAGFILTER: return 1;
    case D3DSAMP_MIPFILTER: return 2;
    default: return -1;
    }
}

// A device that cannot be made: a plain box, then the setup tool, and the
// program ends there.
void SetupToolAndEnd(const std::string& text)
{
    ShowPlainBox("error", text);
    StartSetupToolAndEnd()(text);
}

}  // namespace

int32_t StageStateSlot(uint32_t stage, uint32_t type)
{
    const int slot = StageSlot(type);
    return slot >= 0 && stage < StageCount ? int32_t(stage) * StageStateSlots + slot : -1;
}

int32_t SamplerStateSlot(uint32_t stage, uint32_t type)
{
    const int slot = SamplerSlot(type);
    return slot >= 0 && stage < StageCount ? int32_t(StageCount * StageStateSlots + stage * SamplerStateSlots) + slot
                                           : -1;
}

int64_t* RememberedStates()
{
    return Cache.Known.data();
}

uint64_t& RememberedStatesVersion()
{
    return Cache.KnownVersion;
}

TDriverFactory& RE_DriverFactory()
{
    static TDriverFactory factory = [] { return gfx::CreateGLDriver(); };
    return factory;
}

const gfx::TPresentParams& RE_PresentParams()
{
    return PresentParams;
}

const gfx::TDisplayMode& RE_DisplayMode()
{
    return DisplayMode;
}

int32_t D3DRoutineClass::RE_InitDevices(wnd::TWindow* window)
{
    if (d3d) return D3D_OK;
    ErrorHooks().ReleaseDevices = RE_ReleaseDevices;
    d3d = RE_DriverFactory() ? RE_DriverFactory()() : nullptr;
    if (!d3d) {
        ReportError("Failed RE_InitDevices.Direct3DCreate (D3D_SDK_VERSION)", "mhl");
        return dxerr::E_FAIL;
    }

    // The description only names the adapter in the failure message; the
    // adapter used is the settings' ordinal.
    std::string description;
    const uint32_t count = d3d->GetAdapterCount();
    for (uint32_t i = 0; i < count; ++i) {
        TAdapterIdentifier id;
        d3d->GetAdapterIdentifier(i, 0, id);
        description = id.Description;
        if (id.Description == SetupConfig.AdapterDescription) break;
    }
    const uint32_t adapter = uint32_t(SetupConfig.AdapterOrdinal);
    const uint32_t deviceType = uint32_t(SetupConfig.DeviceType);
    const uint32_t multiSample = uint32_t(SetupConfig.MultiSampleType);

    PresentParams = TPresentParams{};
    int32_t multiSampleCheck;
    // Any value but 0 means full screen: a 2 in the record would otherwise
    // leave the program without a device and nothing to say why.
    if (SetupConfig.Fullscreen != 0) {
        const uint32_t format = uint32_t(SetupConfig.BackBufferFormat);
        if (d3d->CheckDeviceType(adapter, deviceType, format, format, false) != D3D_OK) {
            SetupToolAndEnd("d3d.CheckDeviceType(fullscreen) failed");
            return dxerr::D3DERR_NOTAVAILABLE;
        }
        multiSampleCheck = d3d->CheckDeviceMultiSampleType(adapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, false,
                                                           multiSample, nullptr);
        MultisampleSupported = multiSampleCheck == D3D_OK ? 1 : 0;
        PresentParams.BackBufferWidth = uint32_t(SetupConfig.Width);
        PresentParams.BackBufferHeight = uint32_t(SetupConfig.Height);
        PresentParams.BackBufferFormat = format;
        PresentParams.BackBufferCount = 1;
        PresentParams.MultiSampleType = MultisampleSupported ? multiSample : 0;
        PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
        PresentParams.DeviceWindow = window;
        PresentParams.Windowed = 0;
        PresentParams.EnableAutoDepthStencil = 1;
        PresentParams.AutoDepthStencilFormat = uint32_t(SetupConfig.DepthStencilFormat);
        PresentParams.Flags = 0;
        PresentParams.FullScreen_RefreshRateInHz = uint32_t(SetupConfig.RefreshRate);
        PresentParams.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    } else {
        multiSampleCheck = d3d->CheckDeviceMultiSampleType(adapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, true,
                                                           multiSample, nullptr);
        MultisampleSupported = multiSampleCheck == D3D_OK ? 1 : 0;
        const int32_t r = d3d->GetAdapterDisplayMode(adapter, DisplayMode);
        if (r != D3D_OK) {
            ReportHResult(r, "Failed RE_InitDevices.GetDisplayAdapter(wm): ", "mhl");
            return r;
        }
        PresentParams.Windowed = 1;
        PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
        PresentParams.BackBufferFormat = DisplayMode.Format;
        PresentParams.EnableAutoDepthStencil = 1;
        PresentParams.AutoDepthStencilFormat = uint32_t(SetupConfig.DepthStencilFormat);
        PresentParams.DeviceWindow = window;
        PresentParams.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        PresentParams.MultiSampleType = MultisampleSupported ? multiSample : 0;
    }

    static const uint32_t behaviours[] = {D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                                          D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                                          D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED};
    for (uint32_t flags : behaviours) {
        TPresentParams params = PresentParams;
        if (d3d->CreateDevice(adapter, deviceType, window, flags, params, d3dd) == D3D_OK && d3dd) {
            PresentParams = params;
            break;
        }
        d3dd.reset();
    }
    if (!d3dd) {
        SetupToolAndEnd("d3d.CreateDevice failed(" + description + ")");
        return dxerr::D3DERR_NOTAVAILABLE;
    }
    // A fresh device holds none of the remembered objects.
    Cache.ForgetObjects();
    d3dd->SetReleaseHandler([](const IResource* r) { Cache.Forget(r); });

    const int32_t rt = d3dd->GetRenderTarget(0, DeviceRenderTargetSurface);
    if (rt != D3D_OK) ReportHResult(rt, "d3dd.GetRenderTarget(0,DeviceRenderTargetSurface)", "mhl");

    RenderStatesCacheReset();

    if (multiSample != 0) {
        const int32_t r = d3dd->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, 1);
        if (r != D3D_OK) ReportHResult(r, "d3dd.SetRenderState(D3DRS_MULTISAMPLEANTIALIAS,iTrue)", "mhl");
    }
    return multiSampleCheck;
}

void RE_ReleaseDevices()
{
    if (!d3d || !d3dd) return;
    d3dd->EndScene();
    d3d.reset();
    d3dd.reset();
    // The addresses the cache holds belong to a device that is gone.
    Cache.ForgetObjects();
    // The window stays; it only goes out of the way of the message box.
    wnd::Minimise(wnd::MainWindow());
}

void RenderStatesCacheReset()
{
    Cache.ForgetStates();
    SetRenderState(D3DRS_DITHERENABLE, 1);
    SetRenderState(D3DRS_SPECULARENABLE, 0);
    SetRenderState(D3DRS_NORMALIZENORMALS, 1);
}

int32_t SetRenderState(uint32_t state, uint32_t value)
{
    return d3dd ? d3dd->SetRenderState(state, value) : dxerr::D3DERR_INVALIDCALL;
}

void SetTextureStageStateCached(uint32_t stage, uint32_t type, uint32_t value)
{
    if (!d3dd) return;
    const int slot = StageSlot(type);
    // Stages past 7 have no slot here: they go to the device, which refuses them.
    if (slot >= 0 && stage < StageCount) {
        int64_t& known = Cache.Known[size_t(StageStateSlot(stage, type))];
        if (known == int64_t(value)) return;
        known = value;
        ++Cache.KnownVersion;
    }
    d3dd->SetTextureStageState(stage, type, value);
}

namespace {

// The cache step of a sampler state, the device checked by the caller.
void SendSamplerState(gfx::IDevice& device, uint32_t stage, uint32_t type, uint32_t value)
{
    const int slot = SamplerSlot(type);
    if (slot >= 0 && stage < StageCount) {
        int64_t& known = Cache.Known[size_t(SamplerStateSlot(stage, type))];
        if (known == int64_t(value)) return;
        known = value;
        ++Cache.KnownVersion;
    }
    device.SetSamplerState(stage, type, value);
}

}  // namespace

void SetSamplerStateCached(uint32_t stage, uint32_t type, uint32_t value)
{
    if (d3dd) SendSamplerState(*d3dd, stage, type, value);
}

void SetStageSamplersCached(uint32_t stage, uint32_t lodBias, uint32_t minFilter, uint32_t magFilter,
                            uint32_t mipFilter)
{
    if (!d3dd) return;
    gfx::IDevice& device = *d3dd;
    SendSamplerState(device, stage, D3DSAMP_MIPMAPLODBIAS, lodBias);
    SendSamplerState(device, stage, D3DSAMP_MINFILTER, minFilter);
    SendSamplerState(device, stage, D3DSAMP_MAGFILTER, magFilter);
    SendSamplerState(device, stage, D3DSAMP_MIPFILTER, mipFilter);
}

void SetTextureCached(uint32_t stage, const std::shared_ptr<gfx::ITexture>& texture)
{
    if (!d3dd) return;
    stage &= 0xFFFF;
    if (stage < StageCount) {
        if (Cache.Texture[stage] == TKnownObject(texture.get())) return;
        d3dd->SetTexture(stage, texture);
        Cache.Texture[stage] = texture.get();
        return;
    }
    d3dd->SetTexture(stage, texture);
}

void ResetTextureCache()
{
    // Unknown, not "none": whatever the device holds, the next set reaches it.
    for (auto& t : Cache.Texture) t.reset();
}

void SetFVFCached(uint32_t fvf)
{
    if (!d3dd || Cache.FVF == fvf) return;
    d3dd->SetFVF(fvf);
    Cache.FVF = fvf;
}

int32_t SetVertexDeclarationTracked(const std::shared_ptr<gfx::IVertexDeclaration>& declaration)
{
    if (!d3dd) return 0;
    // The declaration takes the FVF's place on the device: a cache still
    // holding the old FVF would skip it for the next object of that format,
    // which would then draw through the declaration.
    Cache.FVF = 0;
    return d3dd->SetVertexDeclaration(declaration);
}

int32_t SetVertexShaderCached(const std::shared_ptr<gfx::IVertexShader>& shader)
{
    if (!d3dd || Cache.VertexShader == TKnownObject(shader.get())) return 0;
    const int32_t hr = d3dd->SetVertexShader(shader);
    Cache.VertexShader = hr == 0 ? TKnownObject(shader.get()) : std::nullopt;
    return hr;
}

void SetStreamSourceCached(uint32_t stream, const std::shared_ptr<gfx::IVertexBuffer>& buffer, uint32_t stride)
{
    if (!d3dd) return;
    if (stream != 0) {
        d3dd->SetStreamSource(stream, buffer, 0, stride);
        return;
    }
    if (Cache.Stream0 == TKnownObject(buffer.get()) && Cache.Stream0Stride == stride) return;
    d3dd->SetStreamSource(0, buffer, 0, stride);
    Cache.Stream0 = buffer.get();
    Cache.Stream0Stride = stride;
}

void SetPixelShaderCached(const std::shared_ptr<gfx::IPixelShader>& shader)
{
    if (!d3dd || Cache.PixelShader == TKnownObject(shader.get())) return;
    d3dd->SetPixelShader(shader);
    Cache.PixelShader = shader.get();
}
