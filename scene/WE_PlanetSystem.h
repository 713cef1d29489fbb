#pragma once
// The planet system: the top location of the world, never drawn, holding
// the environment unit (sky, stars, suns) that the root draws first.
//
// Also the free routines every part of the engine reaches the current
// environment by (the render engine's hooks are set here).
#include <string>

#include "scene/WE_Location.h"

class TEnvironmentClass;

class WEPlanetSystemClass : public WELocationClass {
    YORV_BRU_CLASS(WEPlanetSystemClass)
public:
    // The environment freed by someone else is forgotten.
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    // The environment goes first ("Environment_DEAD"), then the location.
    void Free() override;
    void InitBRU(TBaseRenderUnit* parent) override;
    // Every texture is reloaded first.
    void LoadFromFile(const std::string& path) override;

    // Releases the current environment and builds a new one from path,
    // drawn as a child of the root.
    void CreateEnvironment(const std::string& path);
    // False (nullptr) without one; sets its render layer to 1.
    bool GetEnvironment(TEnvironmentClass*& env);
    TEnvironmentClass* PeekEnvironment() const { return Environment_; }

protected:
    ~WEPlanetSystemClass() override = default;

private:
    void ReleaseEnvironment();

    TEnvironmentClass* Environment_ = nullptr;
};

// When an environment exists, its dust unit becomes visible or hidden.
void RE_SetDustVisible(bool visible);
// Sets the render engine's environment hooks, the dust hook and the
// render environment (the start-up calls it; tests may call it again).
void WE_InstallEnvironmentHooks();
