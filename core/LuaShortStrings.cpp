#include "core/LuaShortStrings.h"

#include <cstring>

namespace {

// Registry key of the entries (a userdata) whose environment is the table
// of their strings: one for each Lua state, gone with it.
char KeptKey;

}  // namespace

TLuaShortStrings::TLuaShortStrings(lua_State* L) : L_(L)
{
    lua_pushlightuserdata(L, &KeptKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_isuserdata(L, -1)) {
        lua_pop(L, 1);
        auto* entries = static_cast<TEntry*>(lua_newuserdata(L, sizeof(TEntry) * Slots));
        std::memset(entries, 0, sizeof(TEntry) * Slots);
        lua_createtable(L, static_cast<int>(Slots), 0);
        lua_setfenv(L, -2);
        lua_pushlightuserdata(L, &KeptKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    Entries_ = static_cast<TEntry*>(lua_touserdata(L, -1));
    lua_getfenv(L, -1);
    Strings_ = lua_gettop(L);
}

bool TLuaShortStrings::Made(lua_State* L)
{
    lua_pushlightuserdata(L, &KeptKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool made = lua_isuserdata(L, -1);
    lua_pop(L, 1);
    return made;
}

void TLuaShortStrings::PushNew(const char* s, size_t len, const uint64_t (&w)[2], size_t i)
{
    // A collection here may run a finaliser that pushes strings too: the
    // entry is written after the string is in its slot, with nothing run
    // between.
    lua_pushlstring(L_, s, len);
    lua_pushvalue(L_, -1);
    lua_rawseti(L_, Strings_, static_cast<int>(i) + 1);
    TEntry& e = Entries_[i];
    e.Words[0] = w[0];
    e.Words[1] = w[1];
    e.LenPlusOne = static_cast<uint32_t>(len) + 1;
}
