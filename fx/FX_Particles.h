#pragma once
// Particles: the pooled sprite effect (so far the settings the pools, the
// library and the spawns carry) and the plain moving particle record that
// bullets move with.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/misc.h"
#include "fx/FX_Base.h"
#include "fx/FX_ColorControllers.h"
#include "render/RE_FXServices.h"

// One moving, ageing, fading point; no virtual operations, no allocation.
class KineticParticleClass {
public:
    float LifeFraction = 0;  // remaining / lifetime before the last update
    float Step = 0;          // seconds of the last update
    TD3DXVector3 Position{};
    TD3DXVector3 Velocity{};   // units per second
    TD3DXVector3 Direction{};  // kept by the owner
    float LifeTime = 0, Remaining = 0;  // seconds
    float SizeFactor = 1.0f;
    float CurSize = 1.0f, StartSize = 1.0f, EndSize = 1.0f;
    uint32_t StartColor = 0x80FFFFFF, CurColor = 0x80FFFFFF, EndColor = 0;

    // Every field from the position on; life fraction and step start at 0.
    KineticParticleClass Clone() const;
    void SetLifeTime(float seconds)
    {
        LifeTime = seconds;
        Remaining = seconds;
    }
    void UpdateLife(float seconds);
    void UpdateSize();
    void UpdateColor();
    void Move();
};

class IColorController;

// Frames from a pattern naming the first file, "0000" standing for the frame
// number, up to the first name whose file (at where(name)) is missing; each
// becomes unit's texture in turn. frames is made on the first one.
void FXLoadFrames(FXBaseClass* unit, const std::string& pattern, std::string (*where)(const std::string&),
                  std::shared_ptr<std::vector<ITexture*>>& frames);

// A sprite's material type: which renderer draws it and how its visibility is tested.
inline constexpr TGUID IID_IMaterialType = {
    0xA7CB80B2, 0x8AA3, 0x4DD0, {0x8A, 0xA8, 0x20, 0xED, 0xBE, 0x48, 0x0A, 0xBF}};

class IMaterialType {
public:
    virtual int32_t GetMaterialType() = 0;
    virtual void SetMaterialType(int32_t n) = 0;

protected:
    virtual ~IMaterialType() = default;
};

// The sprite effect: a textured, coloured, camera-facing square that moves,
// grows and fades over its life and is drawn by the sprite renderers; or,
// with a mesh, one object of a model carried as a solid child.
class FXParticleClass : public FXBaseClass, public IFXColorTarget, public ISize {
    YORV_BRU_CLASS(FXParticleClass)
public:
    bool QueryInterface(const TGUID& iid, void** out) override;
    // Forgets a colour controller that goes.
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void InitBRU(TBaseRenderUnit* parent) override;
    // Back to its slot when pooled (false), else the normal tear-down.
    bool DiscardBRU() override;
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    void SetFromDescStruct(const FXDescrStruct* descriptor) override;
    bool IsSkippedInPass(uint16_t pass) override;
    FXBaseClass* CreateFromLua(const std::string& id) override;
    void RenderSelf() override {}
    // The world matrix is made in RenderInList.
    using TransformsNothingClass = FXParticleClass;
    void SmartTransform(const TD3DXMatrix*) override {}
    // Step, unless the game is paused; dt in milliseconds.
    void Tick(float dt) override;
    // Hands the visible sprite to the root's depth sorter.
    void RenderInList(int16_t layer, uint16_t pass) override;

    // One step of dt milliseconds.
    void Step(float dt);
    void LoadTexture(const std::string& name);
    // Frames from a pattern naming the first file, "0000" standing for the
    // frame number (TEXTURES/ under the data path).
    void LoadFrames(const std::string& pattern);
    // One random geometry object of the model mesh[key] as a solid child.
    void LoadMesh(const std::string& key);

    void SetLifeTime(float seconds)
    {
        ParticleLife_ = seconds;
        Remaining_ = seconds;
    }
    float GetParticleLifeTime() const { return ParticleLife_; }
    float GetParticleRemaining() const { return Remaining_; }
    // ISize: size factor and current size.
    void SetSize(float s) override
    {
        SizeFactor_ = s;
        CurSize_ = s;
    }
    float GetSize() override { return CurSize_; }
    void SetColors(uint32_t color)
    {
        StartColor_ = color;
        CurColor_ = color;
    }
    void SetEndColor(uint32_t color) { EndColor_ = color; }
    void SetCurrentColor(uint32_t color) { CurColor_ = color; }
    uint32_t GetColor() const { return CurColor_; }
    void SetSizes(float start, float end)
    {
        StartSize_ = start;
        EndSize_ = end;
    }
    float GetStartSize() const { return StartSize_; }
    float GetEndSize() const { return EndSize_; }
    void SetMaterialType(int32_t n) { MaterialType_ = n; }
    int32_t GetMaterialType() const { return MaterialType_; }
    void SetPosition(const TD3DXVector3& v) override;
    const TD3DXVector3& GetParticlePosition() const { return Position_; }
    void SetVelocity(const TD3DXVector3& v) { Velocity_ = v; }
    const TD3DXVector3& GetVelocity() const { return Velocity_; }
    // Percent of the velocity lost per second.
    void SetFriction(float percent) { Friction_ = percent; }
    const std::string& GetTextureName() const { return TextureName_; }
    const std::vector<ITexture*>* GetFrames() const { return Frames_.get(); }
    int32_t GetFrameIndex() const { return FrameIndex_; }
    IColorController* GetColorController() const { return Controller_; }
    float GetSortValue() const { return SortValue_; }
    ISpriteRender* GetSprite() { return &Sprite_; }

    // IFXColorTarget
    float GetEndAlpha() override { return ColorAlpha(EndColor_); }
    void SetColorFactor(float t) override;

protected:
    ~FXParticleClass() override = default;

private:
    // The particle as the renderers see it.
    class TSprite : public ISpriteRender {
    public:
        explicit TSprite(FXParticleClass* p) : P(p) {}
        const std::string& GetName() override { return P->GetName(); }
        float GetSize() override { return P->CurSize_; }
        ITexture* GetTexture() override { return P->FXBaseClass::GetTexture(); }
        void GetPosition(TD3DXVector3& out) override { out = {P->World_._41, P->World_._42, P->World_._43}; }
        uint32_t GetColor() override { return P->CurColor_; }
        const TD3DXMatrix* CalcOrientation() override { return &P->TBaseRenderUnit::CalcOrientation(); }
        void SetSortValue(float v) override { P->SortValue_ = v; }
        float GetSortValue() override { return P->SortValue_; }
        int32_t GetMaterialType() override { return P->MaterialType_; }
        FXParticleClass* P;
    };
    class TMaterialFace : public IMaterialType {
    public:
        explicit TMaterialFace(FXParticleClass* p) : P(p) {}
        int32_t GetMaterialType() override { return P->MaterialType_; }
        void SetMaterialType(int32_t n) override { P->MaterialType_ = n; }
        FXParticleClass* P;
    };
    class TLampFace : public ILampParticle {
    public:
        explicit TLampFace(FXParticleClass* p) : P(p) {}
        void MakeLampGlow() override;
        void SetLampColor(uint32_t argb) override
        {
            P->SetColors(argb);
            P->SetEndColor(argb);
        }
        void SetLampSize(float size) override { P->SetSize(size); }
        void SetLampTexture(ITexture* texture) override { P->SetTexture(texture); }
        FXParticleClass* P;
    };
    void DropController();
    bool IsShown() const;

    std::string TextureName_;
    std::shared_ptr<std::vector<ITexture*>> Frames_;  // shared by the template and its copies
    int32_t FrameIndex_ = 0;
    float StartSize_ = 1.0f, EndSize_ = 1.0f;
    int32_t MaterialType_ = 1;
    IColorController* Controller_ = nullptr;  // a component on this particle
    TSprite Sprite_{this};
    TMaterialFace MaterialFace_{this};
    TLampFace LampFace_{this};
    // Beside the face a lamp sets them through.
    uint32_t StartColor_ = 0x80FFFFFF, CurColor_ = 0x80FFFFFF, EndColor_ = 0x80FFFFFF;
    float SortValue_ = 0;
    TD3DXVector3 Position_{}, Velocity_{};
    float Friction_ = 0;
    float ParticleLife_ = 9999999.0f, Remaining_ = 9999999.0f;
    float SizeFactor_ = 1.0f, CurSize_ = 1.0f;
};

// Flag word 1 bit of particles that never age (a lamp's glow).
inline constexpr uint64_t BRU_STATICPARTICLE = 0x200;
