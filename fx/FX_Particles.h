#pragma once
// Particles: the pooled sprite effect (so far the settings the pools, the
// library and the spawns carry) and the plain moving particle record that
// bullets move with.
#include <cstdint>
#include <string>

#include "fx/FX_Base.h"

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

class FXParticleClass : public FXBaseClass {
    YORV_BRU_CLASS(FXParticleClass)
public:
    void InitBRU(TBaseRenderUnit* parent) override;
    // Back to its slot when pooled (false), else the normal tear-down.
    bool DiscardBRU() override;
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    void SetFromDescStruct(const FXDescrStruct* descriptor) override;
    bool IsSkippedInPass(uint16_t pass) override;

    void SetLifeTime(float seconds)
    {
        ParticleLife_ = seconds;
        Remaining_ = seconds;
    }
    float GetParticleLifeTime() const { return ParticleLife_; }
    float GetParticleRemaining() const { return Remaining_; }
    void SetSize(float s)
    {
        SizeFactor_ = s;
        CurSize_ = s;
    }
    float GetSize() const { return CurSize_; }
    void SetColors(uint32_t color)
    {
        StartColor_ = color;
        CurColor_ = color;
    }
    uint32_t GetColor() const { return CurColor_; }
    void SetMaterialType(int32_t n) { MaterialType_ = n; }
    int32_t GetMaterialType() const { return MaterialType_; }
    void SetPosition(const TD3DXVector3& v) override;
    const TD3DXVector3& GetParticlePosition() const { return Position_; }

protected:
    ~FXParticleClass() override = default;

private:
    std::string TextureName_;
    float StartSize_ = 1.0f, EndSize_ = 1.0f;
    int32_t MaterialType_ = 1;
    TD3DXVector3 Position_{}, Velocity_{};
    float Friction_ = 0;
    float ParticleLife_ = 9999999.0f, Remaining_ = 9999999.0f;
    float SizeFactor_ = 1.0f, CurSize_ = 1.0f;
    uint32_t StartColor_ = 0x80FFFFFF, CurColor_ = 0x80FFFFFF, EndColor_ = 0x80FFFFFF;
};
