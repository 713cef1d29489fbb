#pragma once
#include <cstdint>
#include <string>
// The game environment: the current planet system, physics stepping of the
// objects of "obj" and the steering of the player's ship.
class TBaseRenderUnit;
class WEPlanetSystemClass;

class TEnv {
public:
    TEnv() = default;
    // The planet system goes with the environment.
    ~TEnv();
    TEnv(const TEnv&) = delete;
    TEnv& operator=(const TEnv&) = delete;

    // False when no planet system is loaded.
    bool GetPlanetSystem(TBaseRenderUnit*& out) const;
    bool GetPlanetSystem(WEPlanetSystemClass*& out) const
    {
        out = PlanetSystem_;
        return out != nullptr;
    }
    // Frees the current planet system, then loads a new one from the CM
    // file name (its textures reloaded, helpers and spheres taken); true.
    bool LoadPlanetSystem(const std::string& name);
    // Frees the current planet system, when there is one.
    void DestroyPlanetSystem();
    void UnloadPlanetSystem() { DestroyPlanetSystem(); }
    // Steps the flight unit of every object of "obj" by dt ms.
    void TickPhys(float dt);
    // Applies the ship controller to the player's ship.
    void ControlPlayerShip() {}
    // Number of TickPhys calls and their total time (for tests of the slicing).
    int64_t PhysSteps = 0;
    double PhysTime = 0.0;

private:
    WEPlanetSystemClass* PlanetSystem_ = nullptr;
};

extern TEnv Env;
