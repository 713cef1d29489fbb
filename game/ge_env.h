#pragma once
#include <cstdint>
// The game environment: the current planet system, physics stepping of the
// objects of "obj" and the steering of the player's ship.
class TBaseRenderUnit;

class TEnv {
public:
    // False when no planet system is loaded.
    bool GetPlanetSystem(TBaseRenderUnit*& out) const
    {
        out = PlanetSystem_;
        return out != nullptr;
    }
    // Steps the flight unit of every object of "obj" by dt ms.
    void TickPhys(float dt);
    // Applies the ship controller to the player's ship.
    void ControlPlayerShip() {}
    // Number of TickPhys calls and their total time (for tests of the slicing).
    int64_t PhysSteps = 0;
    double PhysTime = 0.0;

private:
    TBaseRenderUnit* PlanetSystem_ = nullptr;
};

extern TEnv Env;
