#pragma once
// The environment: what is infinitely far or planet-sized around the
// player, drawn first with the eye at the origin, then the depth buffer is
// cleared so the world in front is never hidden by it.
//
// - TEnvironmentClass: sky and star field (a TStarsClass child), suns, the
//   dust unit and the settings record the rest of the engine reads;
// - TSunsClass: a light source for the lights set-up and a flare anchor;
// - DustClass, LensflareClass: made, keyed and linked here; they draw
//   nothing yet.
#include <cstdint>
#include <string>

#include "render/RE_BaseRenderUnit.h"
#include "render/RE_SceneLinks.h"

inline constexpr TGUID IID_IEnvironment = {0xBEFD6824, 0x1D55, 0x42BD, {0x94, 0x63, 0xF5, 0x71, 0x92, 0x7B, 0x5C, 0xE1}};

class IEnvironment {
public:
    // The sky's key in the script table mesh; an empty one is fatal.
    virtual void GetSkyLuaMeshName(std::string& name) = 0;

protected:
    virtual ~IEnvironment() = default;
};

// Flag word 1 high bits of the environment and the sun.
inline constexpr uint64_t BRU_ENVIRONMENT = 0x1000000ull << 32;
inline constexpr uint64_t BRU_SUN = 0x1000ull << 32;

class TEnvironmentClass : public TBaseRenderUnit, public IEnvironment {
    YORV_BRU_CLASS(TEnvironmentClass)
public:
    bool QueryInterface(const TGUID& iid, void** out) override;
    // Forgets the suns and the dust and zeroes the settings.
    void Free() override;
    // Its render states, then the camera's transforms with the eye at the origin.
    void RenderSelf() override;
    void InitBRU(TBaseRenderUnit* parent) override;
    // The normal transforms again, then the depth buffer cleared to 1.
    void RenderAfter() override;
    // In the solid pass of its own layer also a render-states entry.
    void RenderInList(int16_t layer, uint16_t pass) override;

    // Builds the whole environment from the CM file path.
    void LoadEnvironment(const std::string& path);
    // A PlanetClass child built for the game object name; false after a report.
    bool AddPlanet(const std::string& name, TBaseRenderUnit*& planet);
    // False (nullptr) before LoadEnvironment.
    bool GetCM(TCMTreeRef& tree) const;
    void GetSkyLuaMeshName(std::string& name) override;
    void GetCMFileName(std::string& path) const { path = EnvironmentSet.FileName; }
    TBaseRenderUnit* GetDust() const;

    TEnvironmentSet EnvironmentSet;

protected:
    ~TEnvironmentClass() override = default;

private:
    uint32_t DustHandle_ = 0;  // the dust is the root's child, not ours: kept by handle
};

class TSunsClass : public TBaseRenderUnit {
    YORV_BRU_CLASS(TSunsClass)
public:
    // Leaves the environment's list of suns.
    void Free() override;
    void Init(TBaseRenderUnit* parent) override;

    // Takes the light of that name from tree.
    void Build(const TCMTreeRef& tree, const std::string& lightName);
    // The colour word as a colour (the specular colour of its light).
    void GetColor(TD3DXColor& color) const { color = D3DColorToColor(ColorWord); }

    TD3DColor ColorWord = 0;  // nothing sets it
    TD3DXColor Color;         // the CM light's colour

protected:
    ~TSunsClass() override = default;

private:
    uint32_t EnvironmentHandle_ = 0;
};

// A unit that goes when the unit it belongs to is freed.
class TFollowerUnit : public TBaseRenderUnit {
public:
    // The owner freed: this unit releases itself.
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void RenderSelf() override {}
    void Follow(TBaseRenderUnit* owner);
    TBaseRenderUnit* GetOwner() const { return Owner_; }

protected:
    ~TFollowerUnit() override = default;

private:
    TBaseRenderUnit* Owner_ = nullptr;
};

// The dust around the camera; draws nothing yet.
class DustClass : public TFollowerUnit {
    YORV_BRU_CLASS(DustClass)
public:
    // The settings of mesh[<sky name>]; none are read yet.
    void DustLoadFromLua(const std::string& skyName) { SkyName_ = skyName; }
    void SetEnvironment(TBaseRenderUnit* env) { Follow(env); }

protected:
    ~DustClass() override = default;

private:
    std::string SkyName_;
};

// A sun's lens flare; draws nothing yet.
class LensflareClass : public TFollowerUnit {
    YORV_BRU_CLASS(LensflareClass)
public:
    void SetSource(TBaseRenderUnit* sun) { Follow(sun); }
    void Load(const BoundingSphereStruct& sphere, const std::string& lightName, TD3DColor colour)
    {
        Sphere_ = sphere.Name;
        LightName_ = lightName;
        Colour_ = colour;
    }
    const std::string& GetLightName() const { return LightName_; }
    TD3DColor GetColour() const { return Colour_; }

protected:
    ~LensflareClass() override = default;

private:
    std::string Sphere_, LightName_;
    TD3DColor Colour_ = 0;
};

// The three bitmap paths of a CM file path ("" without a folder).
void EnvironmentBitmapPaths(const std::string& path, TEnvironmentSet& set);
