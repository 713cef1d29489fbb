#include "core/LuaShortStrings.h"

#include <cstring>

namespace {

// Registry key of the entries (a userdata) whose environment is the table
// of their strings: one for each Lua state, gone with it.
char KeptKey;

// The bytes of a string of up to 16 as two words, read only inside it:
// with its length they tell it from every other.
inline uint64_t Load8(const char* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint64_t Load4(const char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void Words(const char* s, size_t len, uint64_t (&w)[2])
{
    if (len >= 8) {
        w[0] = Load8(s);
        w[1] = Load8(s + len - 8);
    } else if (len >= 4) {
        w[0] = Load4(s) | Load4(s + len - 4) << 32;
        w[1] = 0;
    } else if (len > 0) {
        const auto b = [s](size_t k) { return static_cast<uint64_t>(static_cast<unsigned char>(s[k])); };
        w[0] = b(0) | b(len / 2) << 8 | b(len - 1) << 16;
        w[1] = 0;
    } else {
        w[0] = w[1] = 0;
    }
}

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

void TLuaShortStrings::Push(const char* s, size_t len)
{
    if (len > MaxLen) {
        lua_pushlstring(L_, s, len);
        return;
    }
    uint64_t w[2];
    Words(s, len, w);
    const uint64_t h = (w[0] * 0x9E3779B97F4A7C15ull) ^ (w[1] * 0xC2B2AE3D27D4EB4Full) ^ len;
    const size_t i = static_cast<size_t>((h * 0xFF51AFD7ED558CCDull) >> 55) & (Slots - 1);
    TEntry& e = Entries_[i];
    if (e.LenPlusOne == len + 1 && e.Words[0] == w[0] && e.Words[1] == w[1]) {
        lua_rawgeti(L_, Strings_, static_cast<int>(i) + 1);
        return;
    }
    // A collection here may run a finaliser that pushes strings too: the
    // entry is written after the string is in its slot, with nothing run
    // between.
    lua_pushlstring(L_, s, len);
    lua_pushvalue(L_, -1);
    lua_rawseti(L_, Strings_, static_cast<int>(i) + 1);
    e.Words[0] = w[0];
    e.Words[1] = w[1];
    e.LenPlusOne = static_cast<uint32_t>(len) + 1;
}
