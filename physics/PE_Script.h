#pragma once
// The engine functions of the physics and camera subsystem.

// Fills their rows of the engine function table; the start-up calls it
// before LUA_Init.
void PE_RegisterScriptFunctions();
