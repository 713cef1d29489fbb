/*
 * Gives a location one environment and makes it available to the renderer, the ship builder and
 * other scene code. WE_InstallEnvironmentHooks registers the entry points; each query then looks
 * up the current planet system and its environment afresh, so replacing either needs no new
 * registration. CreateEnvironment swaps the environment, and a link to it clears Environment_ when
 * the object ends by itself.
 */
#include "scene/WE_PlanetSystem.h"

#include "core/GameSystem.h"
#include "render/RE_Fog.h"
#include "render/RE_SceneLinks.h"
#include "render/RE_TEngine.h"
#include "render/RE_TextureMan.h"
#include "scene/RE_Environment.h"
#include "scene/RE_Ship.h"

void WEPlanetSystemClass::InitBRU(TBaseRenderUnit* parent)
{
    WELocationClass::InitBRU(parent);
    // The base has just set the location bit, so the kind becomes 1 | 2 = 3.
    Kind_ |= WE_KIND_PLANETSYSTEM;
    Environment_ = nullptr;
}

void WEPlanetSystemClass::ReleaseEnvironment()
{
    if (!Environment_) return;
    Unlink(Environment_);
    Environment_->ReleaseSelf();
    Environment_->SetName("Environment_DEAD");
    Environment_ = nullptr;
}

void WEPlanetSystemClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender && sender == static_cast<TEngineObject*>(Environment_))
        Environment_ = nullptr;
    WELocationClass::Message(sender, msg, param);
}

void WEPlanetSystemClass::Free()
{
    // Done before the base tears the unit down, while the link to the environment can still be
    // undone.
    ReleaseEnvironment();
    WELocationClass::Free();
}

void WEPlanetSystemClass::LoadFromFile(const std::string& path)
{
    // Runs on every load, ahead of reading the new file. The environment is not touched here;
    // CreateEnvironment replaces it separately.
    TextureManager()->ReloadAllTextures();
    WELocationClass::LoadFromFile(path);
}

void WEPlanetSystemClass::CreateEnvironment(const std::string& path)
{
    // The old environment goes first, so Environment_ never has to stand for two.
    ReleaseEnvironment();
    auto* env = static_cast<TEnvironmentClass*>(TEnvironmentClass::Class().Init(this));
    env->SetName("Environment");
    env->SetRenderOrder(0);
    // Linked, so that a discard of the environment by the root's clean-up
    // (or at the end of the run) never leaves a dangling field here.
    Link(env);
    // Set before the load, so GetEnvironment already returns the new object while LoadEnvironment
    // is running.
    Environment_ = env;
    env->LoadEnvironment(path);
    if (TEngine) TEngine->AddChild(env);
}

bool WEPlanetSystemClass::GetEnvironment(TEnvironmentClass*& env)
{
    env = Environment_;
    if (!env) return false;
    // Not a plain getter: each successful lookup puts the environment back on layer 1, including
    // those made through the hooks below.
    env->SetLayer(1);
    return true;
}

// --- Free routines -----------------------------------------------------------------------

namespace {

bool GetEnvironmentNow(TEnvironmentClass*& env)
{
    env = nullptr;
    WEPlanetSystemClass* psys = nullptr;
    return WE_GetPlanetSystem(psys) && psys->GetEnvironment(env);
}

bool GetEnvironmentSetNow(TEnvironmentSet*& set)
{
    set = nullptr;
    TEnvironmentClass* env = nullptr;
    if (!GetEnvironmentNow(env)) return false;
    // Points into the environment object itself, so it must not be kept once that environment is
    // released or replaced.
    set = &env->EnvironmentSet;
    return true;
}

// The render engine's view of the environment: ambient colour and suns.
class TSceneRenderEnvironment : public IRenderEnvironment {
public:
    bool HasEnvironment() override
    {
        TEnvironmentClass* env = nullptr;
        return GetEnvironmentNow(env);
    }
    bool GetAmbient(TD3DColor& ambient) override
    {
        TEnvironmentSet* set = nullptr;
        if (!GetEnvironmentSetNow(set)) return false;
        ambient = set->AmbientColor;
        return true;
    }
    int32_t GetSunCount() override
    {
        TEnvironmentSet* set = nullptr;
        return GetEnvironmentSetNow(set) ? static_cast<int32_t>(set->Suns.size()) : 0;
    }
    void GetSun(int32_t i, TD3DXVector3& position, TD3DXColor& lightColour, TD3DColor& colour) override
    {
        // Cleared first, so that each early return below leaves zeros instead of the caller's old
        // values.
        position = {};
        lightColour = {};
        colour = 0;
        TEnvironmentSet* set = nullptr;
        if (!GetEnvironmentSetNow(set) || i < 0 || static_cast<size_t>(i) >= set->Suns.size()) return;
        // GetSunCount counts every entry of Suns, so an index within the count still yields zeros
        // when the entry is not a TSunsClass.
        auto* sun = dynamic_cast<TSunsClass*>(set->Suns[static_cast<size_t>(i)]);
        if (!sun) return;
        sun->GetPosition(position);
        // The two colours have different sources: the light colour is the Color field, the other
        // is what GetColor returns, packed into a TD3DColor.
        lightColour = sun->Color;
        TD3DXColor c;
        sun->GetColor(c);
        colour = ColorToD3DColor(c);
    }
};

TSceneRenderEnvironment SceneRenderEnvironment;

}  // namespace

void RE_SetDustVisible(bool visible)
{
    TEnvironmentClass* env = nullptr;
    if (!GetEnvironmentNow(env)) return;
    // Nothing is remembered: without an environment or dust the request is lost, and dust made
    // later does not receive it.
    if (TBaseRenderUnit* dust = env->GetDust()) dust->SetVisible(visible);
}

namespace {

// A ship's own fog: the current sky's "LocalSkyFog" settings.
void LoadShipLocalFog(const TShipBuildContext& c)
{
    TEnvironmentClass* env = nullptr;
    // The sky's name comes from the environment, so a ship built before there is one gets no fog
    // settings here.
    if (!c.Unit || !RE_GetEnvironment(env) || !env) return;
    std::string sky;
    env->GetSkyLuaMeshName(sky);
    if (IFogOperationsInterface* fog = c.Unit->GetFog()) fog->FogLoadFromLua(sky, "LocalSkyFog");
}

}  // namespace

void WE_InstallEnvironmentHooks()
{
    // Only addresses of functions and of a static object are stored, so calling this again changes
    // nothing.
    ShipBuildHooks().LocalFog = &LoadShipLocalFog;
    RE_GetEnvironmentHook = &GetEnvironmentNow;
    RE_GetEnvironmentSetHook = &GetEnvironmentSetNow;
    RE_SetDustVisibleHook = &RE_SetDustVisible;
    RenderEnvironment = &SceneRenderEnvironment;
}
