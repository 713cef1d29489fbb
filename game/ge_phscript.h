#pragma once
// The script functions that give flight orders, set physics parameters and
// measure ranges: engine_PhCommand, engine_PhRange, engine_PhDotRangeHex,
// engine_PhDotRange, engine_PhGunGetting, engine_PhSetObjParam and
// engine_GetStringPhParams. They read the game objects' "obj" list, each
// object's "ph" flight unit and the player's "selfShipControl".
struct lua_State;

int engine_PhCommand(lua_State* L);
int engine_PhRange(lua_State* L);
int engine_PhDotRangeHex(lua_State* L);
int engine_PhDotRange(lua_State* L);
int engine_PhGunGetting(lua_State* L);
int engine_PhSetObjParam(lua_State* L);
int engine_GetStringPhParams(lua_State* L);

// Fills the seven rows of the engine function table.
void GE_RegisterPhysicsFunctions();
