#pragma once
// The shield flash: animated shell models set on a ship's shield ellipsoid
// and turned towards the hit, their opacity following a keyed curve over the
// animation, with an optional glow at the hit point.
#include <memory>
#include <string>
#include <vector>

#include "fx/FX_Base.h"

// One point of the opacity curve: percent of the animation, intensity.
struct FXShieldKey {
    float Percent = 0;
    float Intensity = 0;
};

class FXShieldClass : public FXBaseClass, public IColorInterface {
    YORV_BRU_CLASS(FXShieldClass)
public:
    bool QueryInterface(const TGUID& iid, void** out) override;
    void InitBRU(TBaseRenderUnit* parent) override;
    FXBaseClass* CreateFromLua(const std::string& id) override;
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    void ResolveTemplates() override;
    void SetFromDescStruct(const FXDescrStruct* desc) override;
    void Tick(float dt) override;
    void RenderSelf() override;

    using TBaseRenderUnit::LoadModel;
    // The shells: animated children for the model's objects "fx1", "fx2" ...
    void LoadModel(const std::string& meshKey, const std::string& name, const std::string& prefix);
    // Places the shield on ship's ellipsoid, facing where from-to enters it;
    // false when the line misses it (nothing to place).
    bool CalcMatrixFromCrossLine(TBaseRenderUnit* ship, const TD3DXVector3& from, const TD3DXVector3& to);
    // The intensity of the curve at phase t (0 .. 1); false outside every key pair.
    bool IntensityAt(float t, float& out) const;

    // IColorInterface: only the intensity is readable.
    float GetColor() override;
    uint32_t GetColorDWORD() override;
    void SetColor(uint32_t argb) override;
    float GetIntensity() override { return Intensity_; }
    void SetIntensity(float x) override;

    const TD3DXVector3& GetHitVector() const { return HitVector_; }
    const std::vector<FXShieldKey>* GetKeys() const { return Keys_.get(); }
    const std::string& GetGlowName() const { return GlowName_; }
    TBaseRenderUnit* GetGlowTemplate() const { return GlowTemplate_; }

protected:
    ~FXShieldClass() override = default;

private:
    TD3DXVector3 HitVector_{};
    std::shared_ptr<std::vector<FXShieldKey>> Keys_;
    std::string GlowName_;
    TBaseRenderUnit* GlowTemplate_ = nullptr;
    float Intensity_ = 0;
};
