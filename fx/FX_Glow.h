#pragma once
// The glow: a lamp sprite (its child "glowlamp") that follows a unit and
// takes its intensity from a colour source (a shield's).
#include <cstdint>
#include <string>

#include "fx/FX_Base.h"
#include "fx/FX_Burst.h"

class TLampClass;
class IColorInterface;

class FXGlowClass : public FXBaseClass {
    YORV_BRU_CLASS(FXGlowClass)
public:
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Free() override;
    void InitBRU(TBaseRenderUnit* parent) override;
    FXBaseClass* CreateFromLua(const std::string& id) override;
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    void SetFromDescStruct(const FXDescrStruct* desc) override;
    void Tick(float) override {}
    void RenderSelf() override { RenderExtra(); }
    void RenderExtra() override;

    // nullptr once the lamp is gone (or was never kept, under "poorfx").
    TLampClass* GetLamp() const;
    uint32_t GetColor() const { return Color_; }
    IDynamicTargetPosition* GetPositionSource() const { return Source_.Get(); }
    IColorInterface* GetIntensitySource() const;

protected:
    ~FXGlowClass() override = default;

private:
    void DropIntensity();

    uint32_t Lamp_ = 0;  // handle of the "glowlamp" child
    uint32_t Color_ = 0;
    TFXPositionSource Source_;
    TEngineObject* Intensity_ = nullptr;  // answers IColorInterface
};
