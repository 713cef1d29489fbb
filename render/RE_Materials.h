#pragma once
// Materials: how one part of a render object is drawn.
//
// - MaterialClass: the device material colours, two-sidedness, an optional
//   pixel shader, the primitive count and a list of texture stages built by
//   a texturing-technique code (one of a fixed table of stage and blend
//   set-ups); filled from the script table `materials` by name, with a
//   fallback material for every value the named one lacks;
// - TexturePropertiesClass: one texture stage with its texture, sampler
//   settings and the stage and render states it sets;
// - MaterialManClass: the manager the core keeps (an empty list).
// Stage and sampler states and textures go through the device-state cache;
// the stages' render states (blending) are sent on every apply.
#include <cstdint>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "platform/gfx_heap.h"
#include "platform/gfx.h"
#include "render/RE_Buffers.h"

class ITexture;
class ShaderClass;
class MaterialClass;

class TexturePropertiesClass : public TEngineObject, public IClonable {
    YORV_RECORD_HEAP
    // Holds the texture manager's default texture (no device texture).
    explicit TexturePropertiesClass(uint16_t stage);
    const char* ClassName() const override { return "TexturePropertiesClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;

    // nil: the texture manager's default texture, which holds no device texture.
    void SetTexture(ITexture* texture);
    ITexture* GetTexture() const { return Texture_; }
    void SetMipMapLODBias(float bias);
    void SetFilters(uint32_t minFilter, uint32_t magFilter, uint32_t mipFilter);
    // Stage states carry the stage number current when they are added;
    // duplicates are kept.
    void AddStageState(uint32_t type, uint32_t value);
    void AddAfterDrawStageState(uint32_t type, uint32_t value);
    void AddRenderState(uint32_t state, uint32_t value);
    // COLOROP, COLORARG1, COLORARG2 in that order.
    void SetColorOp(uint32_t op, uint32_t arg1, uint32_t arg2);
    // ALPHAOP, ALPHAARG1, ALPHAARG2 in that order.
    void SetAlphaOp(uint32_t op, uint32_t arg1, uint32_t arg2);
    // Sampler states, render states, stage states, then the texture.
    void Apply();
    void ApplyAfterDraw();
    // Same stage, texture, bias and filters, copies of the three lists.
    TEngineObject* Clone(TEngineObject* link) override;

    struct TStageState {
        uint16_t Stage;
        uint32_t Type, Value;
        friend bool operator==(const TStageState&, const TStageState&) = default;
    };
    struct TRenderState {
        uint32_t State, Value;
        friend bool operator==(const TRenderState&, const TRenderState&) = default;
    };

private:
    friend class MaterialClass;
    // Tells the material holding this stage that its drawing steps are stale.
    void Changed();

    MaterialClass* Owner_ = nullptr;  // the material whose stage list holds this stage
    uint16_t Stage_;
    ITexture* Texture_ = nullptr;
    float MipMapLODBias_ = -1.0f;
    uint32_t MipFilter_ = gfx::D3DTEXF_LINEAR;
    uint32_t MinFilter_ = gfx::D3DTEXF_ANISOTROPIC;
    uint32_t MagFilter_ = gfx::D3DTEXF_ANISOTROPIC;
    std::vector<TStageState> StageStates_;
    std::vector<TStageState> AfterDrawStageStates_;
    std::vector<TRenderState> RenderStates_;

public:
    // Read-only: every change goes through the setters above, so the
    // material's copy of them for drawing is never out of date.
    const uint16_t& Stage = Stage_;  // the device stage and sampler this drives
    ITexture* const& Texture = Texture_;
    const float& MipMapLODBias = MipMapLODBias_;
    const uint32_t& MipFilter = MipFilter_;
    const uint32_t& MinFilter = MinFilter_;
    const uint32_t& MagFilter = MagFilter_;
    const std::vector<TStageState>& StageStates = StageStates_;
    const std::vector<TStageState>& AfterDrawStageStates = AfterDrawStageStates_;
    const std::vector<TRenderState>& RenderStates = RenderStates_;

protected:
    ~TexturePropertiesClass() override = default;
};

class MaterialClass : public TEngineObject, public IClonable {
    YORV_RECORD_HEAP
    // Three stages numbered 0, 1 and 2; technique -1.
    MaterialClass();
    const char* ClassName() const override { return "MaterialClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    // Frees the stages and releases the pixel shader.
    void Free() override;

    // Nothing when code is the current one; else the stages are rebuilt by
    // the code (255 and above become 10; a code outside the table is fatal).
    void SetTexturingTechnique(int32_t code);
    int32_t GetTexturingTechnique() const { return Technique; }
    // The device material, every stage, the cull mode, the pixel shader.
    void Apply();
    // Stage 0 the material, 1 its drawing steps: the memory Apply and
    // AfterDraw read, asked for ahead of them.
    static constexpr int PrefetchStages = 2;
    inline void PrefetchForApply(int stage) const;  // render/RE_Prefetch.h
    // Every stage's after-draw stage states.
    void AfterDraw();
    // Diffuse, specular and ambient from ARGB words; the emissive word is not used.
    void SetColors(uint32_t diffuse, uint32_t specular, uint32_t ambient, uint32_t emissive, float power);
    void GetD3DMaterial(gfx::TMaterial& out) const { out = D3DMaterial; }
    void SetD3DMaterial(const gfx::TMaterial& m) { D3DMaterial = m; }
    gfx::TMaterial* GetD3DMaterialRef() { return &D3DMaterial; }
    // There is no way back to one-sided.
    void SetTwoSided() { TwoSided = 1; }
    uint32_t GetPrimitiveCount() const { return PrimitiveCount; }
    void SetPrimitiveCount(uint32_t n) { PrimitiveCount = n; }
    void AddPrimitiveCount(uint32_t n) { PrimitiveCount += n; }
    // The stage at that list position; past the end is fatal.
    TexturePropertiesClass* GetTextureProp(uint16_t position) const;
    void SetTexture(uint16_t position, ITexture* texture);
    ITexture* GetTexture(uint16_t position) const;
    const std::string& GetName() const { return Name; }
    // Releases the current shader, then takes the named one from the cache.
    void SetPixelShaderByName(const std::string& fileName);
    // Releases the current shader and keeps this one.
    void SetPixelShader(ShaderClass* shader);
    ShaderClass* GetPixelShader() const { return PixelShader; }
    // Fills the material from the script entry materials[name]; every value
    // the entry lacks comes from materials[alternate]. True when the entry
    // has no id (the material is missing). Faults are fatal reports.
    bool SetMaterialFromLua(const std::string& name, const std::string& alternate);
    // A copy with the same stage list (each stage cloned), colours, name,
    // technique code (no set-up runs), primitive count, keep flag and a clone
    // of the pixel shader.
    TEngineObject* Clone(TEngineObject* link) override;

    // What Apply reads comes first, on as few cache lines as it can.
    uint32_t PrimitiveCount = 0;
    uint8_t TwoSided = 0;  // draws with CULL_NONE instead of CULL_CW
    uint8_t KeepFlag = 0;  // set: the render object's material slot does not free it

private:
    friend class TexturePropertiesClass;
    // One step of applying the stages, in their order: what each stage's
    // Apply (or ApplyAfterDraw) would send, copied into one array so a draw
    // reads a few neighbouring lines instead of every stage and its lists.
    struct TStep {
        uint8_t Kind;
        int8_t Slot;  // the remembered state's place in the device-state cache, -1: none
        uint16_t Stage;
        uint32_t A, B;
    };
    // On the record heap with the material: a draw reads them.
    using TSteps = std::vector<TStep, gfx::TRecordAllocator<TStep>>;
    void RebuildSteps();
    void RunSteps(const TSteps& steps) const;
    // Steps_ (remade first when stale), or only AlwaysSteps_ when the cache
    // still holds what the same steps left it.
    void RunStepsOnce();
    void AddStageObject(TexturePropertiesClass* stage);

    bool StepsStale_ = true;  // a stage or the stage list changed since the steps were made

public:
    ShaderClass* PixelShader = nullptr;  // nil: the fixed pipeline colours the pixels

private:
    TSteps Steps_;
    TSteps AfterSteps_;
    // What of Steps_ reaches the device even when the cache already holds
    // every remembered state they set: the LOD biases, render states,
    // textures and states the cache does not keep, in their order.
    TSteps AlwaysSteps_;
    bool EachSlotOnce_ = false;  // no remembered state is set twice by Steps_

public:
    gfx::TMaterial D3DMaterial;
    int32_t Technique = -1;
    std::string Name;  // as last given to SetMaterialFromLua

private:
    std::vector<TexturePropertiesClass*> Stages_;

public:
    // Read-only: the list changes only through the technique and script
    // set-ups, which mark the drawing steps stale.
    const std::vector<TexturePropertiesClass*>& Stages = Stages_;

protected:
    ~MaterialClass() override = default;

private:
    void FreeStages();
    void AddStatesForTexturingTehcnique();
    // Loads materials[name].<map> onto the stage at position (filters and
    // bias fall back to materials["checker"]).
    void PlaceNamedMap(const std::string& name, const std::string& map, uint16_t position);
};

// The manager made at start-up; it holds an empty list and nothing uses it.
class MaterialManClass {
public:
    MaterialManClass() { Create(); }
    MaterialManClass(const MaterialManClass&) = delete;
    MaterialManClass& operator=(const MaterialManClass&) = delete;
    void Create() { List.clear(); }

    std::vector<MaterialClass*> List;
};
