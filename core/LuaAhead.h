// Script files compiled ahead: while the device and the desktop come up, a
// thread of its own compiles the *.lua files below the scripts folder into
// Lua's binary chunks, kept by their text. Loading a file whose text is one
// of them takes the compiled chunk (the same function, its lines and its
// source name) instead of parsing it again; any other file loads as before.
#pragma once

#include <lua5.1/lua.hpp>

#include <string>

namespace luaahead {

// Starts the thread over the regular *.lua files below dir (links to
// folders are not entered). A second call while chunks are kept does nothing.
void CompileAhead(const std::string& dir);

// luaL_loadfile(L, filename), the same results and messages. It never
// waits: a file the thread has not compiled yet is parsed here.
int LoadFile(lua_State* L, const char* filename);

// Stops the thread after the file it is on and lets the chunks go.
void Drop();

// How many chunks are kept once the thread has gone through every file.
// These are called from one thread.
size_t KeptCount();

}  // namespace luaahead
