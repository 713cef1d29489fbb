#pragma once
// The world's engine functions: planet systems, locations, the environment,
// universal helpers, distances, radii and the name lists.

#include <string>

class TBaseRenderUnit;

// A planet of the current environment for the game object name, ticked once
// (1 ms) with its bounds computed; nullptr after a report.
TBaseRenderUnit* WE_AddEnvObj(const std::string& name);

// Fills their rows of the engine function table; the start-up calls it
// before LUA_Init.
void WE_RegisterScriptFunctions();
