#pragma once
// The multi-role unit: a general unit whose role is chosen by flag bits.
//
// Only what the render-unit tree needs so far: the unit itself, which is the
// dead placeholder of a removed child, with its kind bit, ambient colour and
// fog switch (kept by copies). The mesh and viewport roles and their drawing
// join it with the render passes.
#include <cstdint>

#include "render/RE_BaseRenderUnit.h"

// Flag word 1: kind bit of multi-role units.
inline constexpr uint64_t BRU_MULTIROLE = 1ull << 61;

class MultiroleBRUClass : public TBaseRenderUnit {
    YORV_BRU_CLASS(MultiroleBRUClass)

    void InitBRU(TBaseRenderUnit* parent) override;
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;

    void SetAmbientColor(uint32_t color) { AmbientColor_ = color; }
    uint32_t GetAmbientColor() const { return AmbientColor_; }
    void SetFogEnabled(bool enabled) { FogDisabled_ = !enabled; }
    bool IsFogDisabled() const { return FogDisabled_; }

protected:
    ~MultiroleBRUClass() override = default;

private:
    uint32_t AmbientColor_ = 0;  // ARGB of the unit's preview viewport
    bool FogDisabled_ = false;
};
