#include "game/ge_env.h"

#include "core/Errors.h"
#include "scene/WE_PlanetSystem.h"

TEnv Env;

TEnv::~TEnv()
{
    // At the end of the run the engine that holds its units may be gone:
    // only forget it.
    PlanetSystem_ = nullptr;
}

bool TEnv::GetPlanetSystem(TBaseRenderUnit*& out) const
{
    out = PlanetSystem_;
    return out != nullptr;
}

void TEnv::DestroyPlanetSystem()
{
    if (!PlanetSystem_) return;
    WriteLog("DBG DestroyPlanetSystem: " + PlanetSystem_->GetHex());
    WEPlanetSystemClass* psys = PlanetSystem_;
    // Cleared first: what the free asks of the environment finds none.
    PlanetSystem_ = nullptr;
    psys->Free();
}

bool TEnv::LoadPlanetSystem(const std::string& name)
{
    DestroyPlanetSystem();
    auto* psys = static_cast<WEPlanetSystemClass*>(WEPlanetSystemClass::Class().Init(nullptr));
    PlanetSystem_ = psys;
    psys->LoadFromFile(name);
    return true;
}

void TEnv::TickPhys(float dt)
{
    ++PhysSteps;
    PhysTime += dt;
}
