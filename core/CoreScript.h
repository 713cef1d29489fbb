#pragma once
// The core's own script functions: script folders, the scene-settings text,
// the status check, the two that do nothing, and the retired functions.
//
// - engine_IncludeDir runs the *.lua files of a folder, engine_IncludeTree a
//   whole tree, subfolders first; listings come in the resolver's order;
// - each retired function only reports that it is retired (fatal).
#include <lua5.1/lua.hpp>

// Engine functions (run inside LuaSafe).
int engine_IncludeDir(lua_State* L);
int engine_IncludeTree(lua_State* L);
int engine_GetSPTS(lua_State* L);
int engine_RegistryTexture(lua_State* L);
int engine_SetStatus(lua_State* L);
int engine_ChangeInterface(lua_State* L);

// A function scripts may still call, and the report it ends the program with.
struct TRetiredFunction {
    const char* Name;
    const char* Report;
};
inline constexpr TRetiredFunction RetiredFunctions[] = {
    {"engine_CreateScene", "engine_CreateScene: no longer supported"},
    {"engine_GetHelpersList", "engine_GetHelpersList: no longer supported"},
    {"engine_InitPlayerShip", "engine_InitPlayerShip"},
    {"engine_StopNavigation", " engine_StopNavigation не хера не работает... "},
    {"engine_UpdateShipPositionOnMap", " engine_UpdateShipPositionOnMap отключена - за неуплату..."},
    {"engine_RecalcPosition", "engine_RecalcPosition - отключена за неуплату !!!"},
    {"engine_SetSelectable", "engine_SetSelectable"},
    {"engine_SetRelation", "engine_SetRelation fault"},
    {"engine_Add3DSrc", "engine_Add3DSrc"},
    {"engine_Del3DSrc", "engine_Del3DSrc"},
    {"engine_Play3DSrc", "engine_Play3DSrc fault"},
    {"engine_Stop3DSrc", "engine_Stop3DSrc fault"},
    {"engine_GetScope", " GetScope not supported !"},
};

// Fills the rows of the functions above; the core calls it before LUA_Init.
void CORE_RegisterScriptFunctions();
