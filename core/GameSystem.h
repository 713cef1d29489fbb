#pragma once
// The system node "gameSystem" and the script functions that include files,
// run Lua text, read the performance counter and print.
#include <lua5.1/lua.hpp>

// The actions of the object-tree node "gameSystem" (under "_G"). The tree
// node forwards its Execute to this one; the Lua arguments are 1 the node's
// path, 2 the action, 3 the action's argument.
class TGameSystem {
public:
    // "setDustMode", "errLogAdd" or "getCurDateTime" (compared with their
    // case); returns the number of Lua results. Any other action is a fatal
    // report.
    int Execute(lua_State* L);
};

// Shows or hides the current environment's dust; set by the scene subsystem
// when it starts (nothing happens while it is empty).
extern void (*RE_SetDustVisibleHook)(bool visible);

// Engine functions (run inside LuaSafe).
int engine_Include(lua_State* L);
int engine_DoString(lua_State* L);
int engine_GetTickCount(lua_State* L);
int engine_Print(lua_State* L);
int engine_PrintC(lua_State* L);
int engine_PrintPhysis(lua_State* L);
int engine_PrintPredicates(lua_State* L);
int engine_PrintLog(lua_State* L);
int engine_PrintFastLog(lua_State* L);
