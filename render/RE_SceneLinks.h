#pragma once
// What the render engine asks of the world above it. The scene subsystem
// implements these and sets RenderEnvironment at start-up; until then there is
// no environment and nothing is listed for drawing.
//
// - IRenderEnvironment: whether the current planet system has an
//   environment, its ambient colour and its suns;
// - ILampLight: a lamp child that lights its parent (BRU_LAMP units);
// - ILightList: a unit's own light records (its lights component).
#include <cstdint>

#include "platform/gfx.h"
#include "render/RE_Math.h"

class IRenderEnvironment {
public:
    // The current planet system has an environment.
    virtual bool HasEnvironment() = 0;
    // The environment settings' ambient colour; false while there are no settings.
    virtual bool GetAmbient(TD3DColor& ambient) = 0;
    // The environment's suns (0 while there are no settings).
    virtual int32_t GetSunCount() = 0;
    // Sun i: its position, the colour it lights with and its own colour.
    virtual void GetSun(int32_t i, TD3DXVector3& position, TD3DXColor& lightColour, TD3DColor& colour) = 0;

protected:
    virtual ~IRenderEnvironment() = default;
};

// nullptr: no environment.
extern IRenderEnvironment* RenderEnvironment;

// A lamp unit as a light of its parent.
class ILampLight {
public:
    // 0: the lamp lights nothing; else attenuation0 = 1 / value.
    virtual float GetDynamicValue() = 0;
    // ARGB.
    virtual TD3DColor GetLampColor() = 0;
    // The current intensity (0..1) the colour is scaled by.
    virtual float GetIntensity() = 0;

protected:
    virtual ~ILampLight() = default;
};

// The light records of a unit's lights component.
class ILightList {
public:
    virtual int32_t GetLightCount() = 0;
    virtual const gfx::TLight& GetLightRecord(int32_t i) = 0;

protected:
    virtual ~ILightList() = default;
};
