#pragma once
// The sound engine's script functions: the dispatcher engine_Sound, one
// interface sound, a file's length, and the five names that do nothing.
#include <string>

struct lua_State;

// Fills the sound rows of the engine function table.
void SE_RegisterScriptFunctions();

int engine_Sound(lua_State* L);
int engine_PlaySound(lua_State* L);
int engine_SoundLength(lua_State* L);

// The status engine calls these when critical damage starts and ends; the
// warning sound is not played by them.
void PlayInterfaceSound(const std::string& soundName, bool looped);
void StopInterfaceSound(const std::string& soundName);
