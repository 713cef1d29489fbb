#pragma once
// The world's engine functions: planet systems, locations, the environment,
// universal helpers, distances, radii and the name lists.

// Fills their rows of the engine function table; the start-up calls it
// before LUA_Init.
void WE_RegisterScriptFunctions();
