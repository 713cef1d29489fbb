#pragma once
// Inside platform/ only: the state machine both device implementations share.
// It keeps every state with the original defaults, checks the arguments of
// the setters, marks what changed for the GL device and, when tracing is on,
// hands a text of each call to Trace (the recording device).
#include <array>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/gfx.h"

namespace gfx {

// Groups of state the GL device re-applies before a draw.
enum TDirty : uint32_t {
    DirtyRaster = 1u << 0,     // depth, blend, cull, fill, colour mask
    DirtyProgram = 1u << 1,    // anything in the shader key
    DirtyTransforms = 1u << 2, // world, view, projection
    DirtyLighting = 1u << 3,   // material, lights, ambient
    DirtyConstants = 1u << 4,  // fog, point, factor, clip plane, shader constants
    DirtyViewport = 1u << 5,
    DirtySamplers = 1u << 6,
    DirtyTextures = 1u << 7,
    DirtyStream = 1u << 8,
    DirtyIndices = 1u << 9,
    DirtyAll = 0xFFFFFFFFu,
};

struct TDeviceState {
    std::array<uint32_t, RenderStateCount> Render{};
    std::array<std::array<uint32_t, StageStateCount>, StageCount> Stage{};
    std::array<std::array<uint32_t, SamplerStateCount>, StageCount> Sampler{};
    std::array<std::shared_ptr<ITexture>, StageCount> Textures;
    float World[16], View[16], Projection[16];
    float TextureTransform[StageCount][16];
    TMaterial Material;
    std::array<TLight, MaxLights> Lights;
    std::array<bool, MaxLights> LightOn{};
    TViewport Viewport;
    float ClipPlanes[6][4] = {};
    uint32_t FVF = 0;
    std::shared_ptr<IVertexBuffer> Stream;
    uint32_t StreamOffset = 0, StreamStride = 0;
    std::shared_ptr<IIndexBuffer> Indices;
    std::shared_ptr<IPixelShader> PixelShader;
    float PSConst[32][4] = {};
    // Streams 1 and up, read only through a declaration (entry 0 is unused:
    // stream 0 is Stream above).
    struct TStreamBinding {
        std::shared_ptr<IVertexBuffer> Buffer;
        uint32_t Offset = 0, Stride = 0;
    };
    std::array<TStreamBinding, MaxStreams> Streams;
    std::shared_ptr<IVertexDeclaration> Declaration;
    std::shared_ptr<IVertexShader> VertexShader;
    float VSConstF[VSConstFCount][4] = {};
    int32_t VSConstI[VSConstICount][4] = {};
    int32_t VSConstB[VSConstBCount] = {};

    // The states a new device starts with (viewport: the whole target).
    void SetDefaults(uint32_t targetWidth, uint32_t targetHeight);
};

// Reads the float carried in a state value.
float StateFloat(uint32_t bits);
uint32_t FloatBits(float f);

class TDeviceBase : public IDevice {
public:
    void SetReleaseHandler(TReleaseHandler handler) override { ReleaseHandler_ = std::move(handler); }

    int32_t SetRenderState(uint32_t state, uint32_t value) override;
    int32_t GetRenderState(uint32_t state, uint32_t& value) const override;
    int32_t SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override;
    int32_t GetTextureStageState(uint32_t stage, uint32_t type, uint32_t& value) const override;
    int32_t SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) override;
    int32_t GetSamplerState(uint32_t sampler, uint32_t type, uint32_t& value) const override;
    int32_t SetTexture(uint32_t stage, const std::shared_ptr<ITexture>& texture) override;
    int32_t GetTexture(uint32_t stage, std::shared_ptr<ITexture>& out) const override;
    int32_t SetTransform(uint32_t type, const float matrix[16]) override;
    int32_t GetTransform(uint32_t type, float matrix[16]) const override;
    int32_t SetMaterial(const TMaterial& material) override;
    int32_t GetMaterial(TMaterial& material) const override;
    int32_t SetLight(uint32_t index, const TLight& light) override;
    int32_t GetLight(uint32_t index, TLight& light) const override;
    int32_t LightEnable(uint32_t index, bool enable) override;
    int32_t GetLightEnable(uint32_t index, bool& enabled) const override;
    int32_t SetViewport(const TViewport& viewport) override;
    int32_t GetViewport(TViewport& viewport) const override;
    int32_t SetClipPlane(uint32_t index, const float plane[4]) override;
    int32_t GetClipPlane(uint32_t index, float plane[4]) const override;
    int32_t SetFVF(uint32_t fvf) override;
    int32_t GetFVF(uint32_t& fvf) const override;
    int32_t SetStreamSource(uint32_t stream, const std::shared_ptr<IVertexBuffer>& buffer, uint32_t offset,
                            uint32_t stride) override;
    int32_t GetStreamSource(uint32_t stream, std::shared_ptr<IVertexBuffer>& buffer, uint32_t& offset,
                            uint32_t& stride) const override;
    int32_t SetIndices(const std::shared_ptr<IIndexBuffer>& indices) override;
    int32_t GetIndices(std::shared_ptr<IIndexBuffer>& out) const override;
    int32_t SetPixelShader(const std::shared_ptr<IPixelShader>& shader) override;
    int32_t GetPixelShader(std::shared_ptr<IPixelShader>& out) const override;
    int32_t SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    int32_t SetVertexDeclaration(const std::shared_ptr<IVertexDeclaration>& declaration) override;
    int32_t GetVertexDeclaration(std::shared_ptr<IVertexDeclaration>& out) const override;
    int32_t SetVertexShader(const std::shared_ptr<IVertexShader>& shader) override;
    int32_t GetVertexShader(std::shared_ptr<IVertexShader>& out) const override;
    int32_t SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    int32_t SetVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) override;
    int32_t SetVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) override;
    int32_t GetVertexShaderConstantF(uint32_t start, float* data, uint32_t count) const override;
    int32_t BeginScene() override;
    int32_t EndScene() override;

    // A resource of this device is being destroyed.
    void ResourceDestroyed(const IResource* resource)
    {
        if (ReleaseHandler_) ReleaseHandler_(resource);
    }

protected:
    // True for textures, buffers and shaders made by this device.
    virtual bool Owns(const IResource* resource) const = 0;
    virtual void Trace(const std::string& call) {}
    // How Trace names a resource ("nil" for none).
    virtual std::string NameOf(const IResource* resource) const { return resource ? "obj" : "nil"; }
    // Size of the current render target, for the viewport a new target gets.
    void ResetViewportTo(uint32_t width, uint32_t height);
    // Drops the bindings (at destruction, before the context goes).
    void DropBindings();
    // The list up to its end marker, with one; false for an element the
    // device cannot read.
    static bool ValidDeclaration(const std::vector<TVertexElement>& elements, std::vector<TVertexElement>& out);

    TDeviceState S_;
    uint32_t Dirty_ = DirtyAll;
    uint64_t ViewProjectionVersion_ = 1;  // counts changes of the view or projection matrix
    bool Tracing_ = false;
    bool InScene_ = false;
    TReleaseHandler ReleaseHandler_;
};

// Text helpers for Trace: "Name(a,b,c)" with decimal numbers.
std::string CallText(const char* name, std::initializer_list<int64_t> args);

}  // namespace gfx
