#pragma once
// Post-processing of the 3D frame and the post-effect controller.
//
// - TPostProcessManager: the scene is drawn into target 0; each active effect
//   (in ascending name order) runs its passes through targets of full, half
//   and quarter size and leaves its result in target 0; a last "copy" pass
//   writes target 0 into the target that was set before (the back buffer).
//   Scripts switch effects by name and set the effect file's float
//   parameters by name;
// - PostEffectControllerClass: the mode of the root's render-to-texture quad
//   ("none", "simple", "grayscale") and its pixel shader.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/eClasses.h"
#include "platform/gfx.h"
#include "platform/gfxx_effect.h"
#include "render/RE_TEngine.h"

struct lua_State;

struct TEffect {
    std::string Name;
    uint8_t Active = 0;
    std::map<std::string, std::string> Params;  // kept empty: values go straight to the effect file
};

class TPostProcessManager {
public:
    static constexpr int TargetSlots = 11;
    static constexpr int UsedTargets = 8;

    // Every field cleared, the effect map empty (the effect and targets released).
    void Init();
    void Enable() { Enabled_ = 1; }
    void Disable() { Enabled_ = 0; }
    bool IsEnabled() const { return Enabled_ != 0; }
    // The effect from file and the targets for a W x H back buffer; the old
    // effect and targets go first. A broken file shows messages in a box and
    // disables; a failed target or noise texture is a fatal report. False
    // when disabled by a fault.
    bool Load(uint32_t width, uint32_t height, const std::string& fileName, std::string& messages);
    int32_t CreateRenderTarget(int index, uint32_t width, uint32_t height);
    void BeginPost();
    void RenderAllEffects();
    void EndPost();
    // A new name is added; a known one only takes the given active byte.
    void AddEffect(const TEffect& effect);
    // Sets a float parameter of the effect file from a value text: one number
    // or up to four in parentheses ("(1 0.5 0 1)"), C locale.
    bool _SetupEffectParam(const std::string& name, const std::string& value);
    void ApplyEffect(const std::string& name);
    // target -1: the saved target.
    void RunPass(const std::string& technique, int target);
    void DrawQuad();
    void SetStageTexture(uint32_t stage, int target);

    const std::map<std::string, TEffect>& GetEffects() const { return Effects_; }
    const std::shared_ptr<gfx::ITexture>& GetTarget(int index) const { return Targets_[size_t(index)]; }
    gfxx::IEffect* GetEffect() const { return Effect_.get(); }
    float GetPassWidth() const { return PassWidth_; }
    float GetPassHeight() const { return PassHeight_; }

private:
    struct TQuadVertex {
        float x, y, z, rhw, u, v;
    };
    static_assert(sizeof(TQuadVertex) == 24);

    std::shared_ptr<gfxx::IEffect> Effect_;
    std::shared_ptr<gfx::ITexture> Targets_[TargetSlots];
    std::shared_ptr<gfx::ISurface> Surfaces_[TargetSlots];
    std::shared_ptr<gfx::ISurface> SavedTarget_;
    std::shared_ptr<gfx::ITexture> Noise_;
    uint8_t Enabled_ = 0;
    float PassWidth_ = 0, PassHeight_ = 0;
    float EndPostValue_ = 0;  // cleared by EndPost; nothing reads it
    std::map<std::string, TEffect> Effects_;
    TQuadVertex Quad_[4] = {};
};

// The one manager, alive for the whole run.
TPostProcessManager& PostProcessManager();

// The effect file, its noise texture and the controller's shader files.
inline constexpr const char* PostProcessEffectFile = "data/shaders/post_process.fx";
inline constexpr const char* PostProcessNoiseFile = "data/textures/general/noise.dds";

inline constexpr TGUID IID_IPostEffectMode = {
    0xB290E51E, 0x57D6, 0x4797, {0x8C, 0xA5, 0x68, 0x65, 0xFA, 0x76, 0xD4, 0x27}};
inline constexpr TGUID IID_IPostEffectController = {
    0x1697A508, 0x9860, 0x465B, {0x8B, 0xF6, 0x6D, 0x3E, 0xBB, 0x87, 0xC2, 0x52}};

class IPostEffectMode {
public:
    virtual void SetMode(const std::string& mode) = 0;

protected:
    virtual ~IPostEffectMode() = default;
};

class PostEffectControllerClass : public TEngineObject, public IPostEffectMode, public IPostEffectController {
public:
    static PostEffectControllerClass* Create(TEngineClass* root);
    const char* ClassName() const override { return "PostEffectControllerClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;

    // Exact comparison: "none" switches the root's texture pass off; any
    // other text switches it on with "grayscale"'s shader or the plain one.
    void SetMode(const std::string& mode) override;
    ShaderClass* GetShader() override { return Shader_; }
    const std::string& GetShaderFile() const { return ShaderFile_; }

protected:
    ~PostEffectControllerClass() override = default;

private:
    explicit PostEffectControllerClass(TEngineClass* root) : Root_(root) {}
    TEngineClass* Root_;
    std::string ShaderFile_ = "data/shaders/pspost.txt";
    ShaderClass* Shader_ = nullptr;  // owned by the shader cache
};

// The controller made at start-up (nil before).
extern PostEffectControllerClass* PostEffectController;

// engine_UpdatePostProcess(ignored, Name, ignored, Enabled, Key1, Value1, ...).
int engine_UpdatePostProcess(lua_State* L);
// "True"/"False" in any case, or a number (true when non-zero); else false.
bool PostProcessFlag(const std::string& text);
