#pragma once
// The engine-exhaust effect in the form its pool and the nozzle controller
// need: its settings, the lifetime and spawn-interval scaling, the copy of
// its template and its position source. The ribbon and its trail come with
// the jet's own drawing.
#include <cstdint>
#include <string>

#include "fx/FX_Base.h"

inline constexpr uint64_t BRU_JET = 0x0000000100000000ull;
inline constexpr uint64_t BRU_NOZZLEON = 0x0000000200000000ull;
inline constexpr uint64_t BRU_JETRELEASED = 0x0000000400000000ull;

class FXJetClass : public FXBaseClass {
    YORV_BRU_CLASS(FXJetClass)
public:
    void InitBRU(TBaseRenderUnit* parent) override;
    bool DiscardBRU() override;
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    // The position source: the description's jet helper.
    void SetFromDescStruct(const FXDescrStruct* descriptor) override;

    void SetLifeTime(float seconds)
    {
        BaseLifeTime_ = seconds;
        JetLifeTime_ = seconds;
    }
    void ScaleLifeTime(float factor) { JetLifeTime_ = BaseLifeTime_ * factor; }
    float GetJetLifeTime() const { return JetLifeTime_; }
    void SetSpawnTimeDelta(float seconds)
    {
        BaseSpawnDelta_ = seconds;
        SpawnDelta_ = seconds;
    }
    void ScaleSpawnTimeDelta(float factor) { SpawnDelta_ = BaseSpawnDelta_ * factor; }
    float GetSpawnTimeDelta() const { return BaseSpawnDelta_; }
    float GetThickness() const { return Thickness_; }
    void SetThickness(float t) { Thickness_ = t; }
    void SetColor(uint32_t color) { Color_ = color; }
    uint32_t GetColor() const { return Color_; }
    void SetTexture(const std::string& name)
    {
        TextureName_ = name;
        SetTextureByName(name);
    }

protected:
    ~FXJetClass() override = default;

private:
    float BaseLifeTime_ = 0, JetLifeTime_ = 100;
    uint32_t Color_ = 0;
    float Thickness_ = 10;
    std::string TextureName_;
    uint64_t Emitted_ = 0;
    float SpawnDelta_ = 0.3f, BaseSpawnDelta_ = 0.3f;
    TD3DXVector3 LastEmitted_{};
    float LastJump_ = 0, SegmentLength_ = 200;
};
