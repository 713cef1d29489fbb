#pragma once
// The hit mark: a textured sprite laid flat on a hit unit's surface at the
// collision point, turned by the surface normal; a child of the hit unit, so
// it moves and turns with it. It fades in from its second colour to its
// colour, then fades back to the second colour over its life and goes.
#include <cstdint>
#include <string>

#include "fx/FX_Base.h"
#include "fx/FX_Particles.h"

class FXDefectClass : public FXBaseClass {
    YORV_BRU_CLASS(FXDefectClass)
public:
    bool QueryInterface(const TGUID& iid, void** out) override;
    void InitBRU(TBaseRenderUnit* parent) override;
    FXBaseClass* CreateFromLua(const std::string& id) override;
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    // From a hit-mark configuration whose parent is the hit unit.
    void SetFromDescStruct2(IFXConfigBase* config) override;
    // Fades (not while the game is paused); dt in milliseconds.
    void Tick(float dt) override;
    // Handed to the sprite renderers.
    void RenderSelf() override;
    // The world matrix with normalised axes: the mark lies on the surface.
    TD3DXMatrix& CalcOrientation() override;
    void LoadTexture(const std::string& name);

    const TD3DXColor& GetCurrentColor() const { return CurColor_; }
    const TD3DXColor& GetStartColor() const { return StartColor_; }
    const TD3DXColor& GetEndColor() const { return EndColor_; }
    float GetSize() const { return Size_; }
    float GetLifeTime() const { return Life_; }
    float GetRemaining() const { return Remaining_; }
    float GetSpawnTime() const { return FadeTime_; }
    const std::string& GetTextureName() const { return TextureName_; }
    ISpriteRender* GetSprite() { return &Sprite_; }

protected:
    ~FXDefectClass() override = default;

private:
    class TSprite : public ISpriteRender {
    public:
        explicit TSprite(FXDefectClass* d) : D(d) {}
        const std::string& GetName() override { return D->GetName(); }
        float GetSize() override { return D->Size_; }
        ITexture* GetTexture() override { return D->FXBaseClass::GetTexture(); }
        void GetPosition(TD3DXVector3& out) override { out = {D->World_._41, D->World_._42, D->World_._43}; }
        uint32_t GetColor() override { return ColorToD3DColor(D->CurColor_); }
        const TD3DXMatrix* CalcOrientation() override { return &D->CalcOrientation(); }
        void SetSortValue(float v) override { D->SortValue_ = v; }
        float GetSortValue() override { return D->SortValue_; }
        int32_t GetMaterialType() override { return D->MaterialType_; }
        FXDefectClass* D;
    };
    class TMaterialFace : public IMaterialType {
    public:
        explicit TMaterialFace(FXDefectClass* d) : D(d) {}
        int32_t GetMaterialType() override { return D->MaterialType_; }
        void SetMaterialType(int32_t n) override { D->MaterialType_ = n; }
        FXDefectClass* D;
    };
    void Blend(float a);

    TD3DXColor StartColor_{}, CurColor_{}, EndColor_{};
    float Size_ = 0;
    float Life_ = 0, Remaining_ = 0;          // seconds
    float FadeRemaining_ = 0, FadeTime_ = 0;  // seconds
    int32_t MaterialType_ = 4;
    std::string TextureName_;
    TD3DXMatrix Mark_ = IdentityMatrix;
    TSprite Sprite_{this};
    TMaterialFace MaterialFace_{this};
    float SortValue_ = 0;
};
