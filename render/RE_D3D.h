#pragma once
// The one graphics driver object (d3d) and device (d3dd) of the run, made
// once from the settings record, and the device-state cache every render
// module sets its stage, sampler, texture, vertex-format, stream and
// pixel-shader states through.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/gfx.h"

namespace wnd {
struct TWindow;
}

// Null until RE_InitDevices makes them; null again after RE_ReleaseDevices.
extern std::shared_ptr<gfx::IDriver> d3d;
extern std::shared_ptr<gfx::IDevice> d3dd;

// Makes the driver object; the OpenGL driver unless replaced (tests put the
// recording driver here). A null result is the "cannot create" failure.
using TDriverFactory = std::function<std::shared_ptr<gfx::IDriver>()>;
TDriverFactory& RE_DriverFactory();

// The device holder of the root render unit.
// - runs the device creation;
// - keeps the device's own render target, to return to after drawing into a
//   texture;
// - remembers whether the asked multisampling was accepted.
class D3DRoutineClass {
public:
    D3DRoutineClass() = default;
    D3DRoutineClass(const D3DRoutineClass&) = delete;
    D3DRoutineClass& operator=(const D3DRoutineClass&) = delete;

    // Makes d3d and d3dd for the window from SetupConfig; does nothing when d3d
    // already exists. Failures end the program (the error reporter, or a
    // plain box and the setup tool). Returns the multisample check's result.
    int32_t RE_InitDevices(wnd::TWindow* window);
    void GetRenderTargetSurface(std::shared_ptr<gfx::ISurface>& surface) const { surface = DeviceRenderTargetSurface; }

    std::shared_ptr<gfx::ISurface> DeviceRenderTargetSurface;  // render target 0 right after creation
    uint8_t MultisampleSupported = 0;                          // 1: the multisample check passed
};

// What RE_InitDevices asked of the device (sizes as the device filled them
// in) and the display mode it read in a window.
const gfx::TPresentParams& RE_PresentParams();
const gfx::TDisplayMode& RE_DisplayMode();

// Ends the scene, drops d3d and d3dd and minimises the main window; only when
// both exist. The error reporter calls it before a fatal message box.
void RE_ReleaseDevices();

// Forgets the remembered stage and sampler states and sets dithering on,
// specular off and normal normalisation on.
void RenderStatesCacheReset();

// Straight to the device, never cached. Returns the device's result.
int32_t SetRenderState(uint32_t state, uint32_t value);

// Remembered per stage: COLOROP, COLORARG1, COLORARG2, ALPHAOP,
// TEXCOORDINDEX, TEXTURETRANSFORMFLAGS; other types always reach the device.
void SetTextureStageStateCached(uint32_t stage, uint32_t type, uint32_t value);
// Remembered per stage: MINFILTER, MAGFILTER, MIPFILTER.
void SetSamplerStateCached(uint32_t stage, uint32_t type, uint32_t value);
// Where the cache keeps one remembered stage or sampler state, for callers
// that look the place up once and send through it on every draw: an index
// into RememberedStates(), or -1 where the state is not remembered (it always
// reaches the device).
inline constexpr int32_t StageStateSlots = 6, SamplerStateSlots = 3;
int32_t StageStateSlot(uint32_t stage, uint32_t type);
int32_t SamplerStateSlot(uint32_t stage, uint32_t type);
int64_t* RememberedStates();
// Moves on every change to the remembered stage and sampler states (a caller
// writing through RememberedStates() moves it too).
uint64_t& RememberedStatesVersion();
// A stage's MIPMAPLODBIAS, MINFILTER, MAGFILTER and MIPFILTER in that order,
// each as SetSamplerStateCached sends it (one call a stage a draw).
void SetStageSamplersCached(uint32_t stage, uint32_t lodBias, uint32_t minFilter, uint32_t magFilter,
                            uint32_t mipFilter);
// Skipped when the stage already holds this very texture.
void SetTextureCached(uint32_t stage, const std::shared_ptr<gfx::ITexture>& texture);
// Forgets the stage textures (module start, reload of all textures).
void ResetTextureCache();
void SetFVFCached(uint32_t fvf);
// Stream 0 is remembered with its stride (offset 0); other streams always
// reach the device.
void SetStreamSourceCached(uint32_t stream, const std::shared_ptr<gfx::IVertexBuffer>& buffer, uint32_t stride);
void SetPixelShaderCached(const std::shared_ptr<gfx::IPixelShader>& shader);
// Always reaches the device (others set the FVF behind the cache's back,
// which drops the declaration); the remembered FVF becomes 0, as the
// device's does, so the next SetFVFCached reaches the device.
int32_t SetVertexDeclarationTracked(const std::shared_ptr<gfx::IVertexDeclaration>& declaration);
// The device's result, 0 when the call was skipped.
int32_t SetVertexShaderCached(const std::shared_ptr<gfx::IVertexShader>& shader);
