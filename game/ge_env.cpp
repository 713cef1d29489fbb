#include "game/ge_env.h"

TEnv Env;

void TEnv::TickPhys(float dt)
{
    ++PhysSteps;
    PhysTime += dt;
}
