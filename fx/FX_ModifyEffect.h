#pragma once
// The script function that drives a spawned effect by its handle: a portal
// closes or takes a ship along, a laser gets bursts at its ends, any other
// effect can be killed.
struct lua_State;

// engine_ModifyVEffect(effect hex, command, target): no results.
int engine_ModifyVEffect(lua_State* L);
