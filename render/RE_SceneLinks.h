#pragma once
// What the render engine asks of the world above it. The scene subsystem
// implements these and sets RenderEnvironment at start-up; until then there is
// no environment and nothing is listed for drawing.
//
// - IRenderEnvironment: whether the current planet system has an
//   environment, its ambient colour and its suns;
// - ILampLight: a lamp child that lights its parent (BRU_LAMP units);
// - ILampSetup: what the model loaders set on a lamp AddLamp made;
// - ILightList: a unit's own light records (its lights component).
#include <cstdint>
#include <string>
#include <vector>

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

class TBaseRenderUnit;
class TEnvironmentClass;  // the environment unit (scene/)

// The current environment's settings, read by stars, suns, planets, figures,
// the light set-up and the ship builder. Zeroed with the environment.
struct TEnvironmentSet {
    std::string SkyBitmap;        // "environment/sky.bmp" under the CM file's folder
    std::string Cap1Bitmap;       // ... "cap1.bmp"
    std::string Cap2Bitmap;       // ... "cap2.bmp"
    std::string FileName;         // the environment's CM file path
    TD3DXColor LightColor{};      // nothing sets it: stays (0, 0, 0, 0)
    TD3DXColor SceneColor{};      // the CM scene colour, each byte / 255
    TD3DXColor EmissiveColor{};   // nothing sets it; planets and ships copy it
    TD3DXColor SceneColor2{};     // SceneColor again, at the end of loading
    TD3DXVector3 LightDirection{};// nothing sets it: stays (0, 0, 0)
    TD3DXMatrix SkyMatrix{};      // the sky object's matrix
    std::string SkyGeomobjName;   // the sky object's name, lower case
    std::string SkyLuaName;       // the sky name without "sky:": its key in `mesh`
    TD3DColor AmbientColor = 0;   // ARGB of the CM scene colour
    std::vector<TBaseRenderUnit*> Planets;  // not owned
    std::vector<TBaseRenderUnit*> Suns;     // the environment's suns, not owned
};

// The current planet system's environment and its settings: false (and
// nullptr) while there is no planet system or it has no environment. The
// scene fills the hooks once planet systems exist.
bool RE_GetEnvironment(TEnvironmentClass*& env);
bool RE_GetEnvironmentSet(TEnvironmentSet*& set);
extern bool (*RE_GetEnvironmentHook)(TEnvironmentClass*& env);
extern bool (*RE_GetEnvironmentSetHook)(TEnvironmentSet*& set);

inline constexpr TGUID IID_IMovingUnit = {0xF06E49C8, 0xF2ED, 0x42B6, {0xA1, 0x2F, 0x00, 0xE7, 0x7D, 0x5A, 0x8C, 0xC5}};

// A unit that moves on its own (ships, bullets, particles): how fast. The
// collision detector reads units without a flight unit through it.
class IMovingUnit {
public:
    // Units per second; false (and zero) when the unit knows no velocity.
    virtual bool GetVelocity(TD3DXVector3& out) = 0;

protected:
    virtual ~IMovingUnit() = default;
};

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

// The light a lamp gives: its colour with red, green and blue scaled by its
// current intensity (alpha as it is).
inline TD3DXColor LampLightColor(ILampLight& lamp)
{
    TD3DXColor c = D3DColorToColor(lamp.GetLampColor());
    const float intensity = lamp.GetIntensity();
    c.r *= intensity;
    c.g *= intensity;
    c.b *= intensity;
    return c;
}

class ITexture;

// A lamp as the model loaders set it up (TLampClass answers it).
class ILampSetup {
public:
    virtual void SetModeSinus() = 0;
    virtual void SetModeBlink() = 0;
    virtual void SetModeStatic() = 0;
    // Radians.
    virtual void SetPhase(float angle) = 0;
    // Turns per second.
    virtual void SetFrequency(float f) = 0;
    // 0: lights nothing.
    virtual void SetDynamicRange(float value) = 0;
    virtual void SetCurSize(float s) = 0;
    // ARGB; shows with the next intensity change.
    virtual void SetColor(uint32_t argb) = 0;
    virtual void SetTextureIntf(ITexture* texture) = 0;

protected:
    virtual ~ILampSetup() = default;
};

// The light records of a unit's lights component.
class ILightList {
public:
    virtual int32_t GetLightCount() = 0;
    virtual const gfx::TLight& GetLightRecord(int32_t i) = 0;

protected:
    virtual ~ILightList() = default;
};
