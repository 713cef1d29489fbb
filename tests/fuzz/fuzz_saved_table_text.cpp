// Bytes as steps building a table (keys of every kind set, taken out and
// set again, tables nested, shared and holding themselves): savedTableText
// reading tables straight gives the text, the refusal or the nil of its walk
// through Lua's C interface, byte for byte. No crash, nothing leaks.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/LuaMachine.h"

namespace {

struct TBytes {
    const uint8_t* Data;
    size_t Size;
    size_t At = 0;
    bool More() const { return At < Size; }
    uint8_t Byte() { return At < Size ? Data[At++] : 0; }
    double Number()
    {
        // Mostly small numbers and their halves; now and then any bits.
        const uint8_t kind = Byte();
        if (kind < 200) return (static_cast<int>(Byte()) - 64) / (kind % 2 ? 2.0 : 1.0);
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | Byte();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    void PushString(lua_State* L)
    {
        // A few names, so keys meet again.
        static const char* const names[] = {"engineType", "cur", "a", "a\0b", "", "item1", "item10", "\xff"};
        const uint8_t kind = Byte();
        if (kind < 160) {
            const char* n = names[kind % 8];
            lua_pushlstring(L, n, kind % 8 == 3 ? 3 : std::strlen(n));
            return;
        }
        const size_t len = Byte() % 12;
        std::string s;
        for (size_t i = 0; i < len; ++i) s += static_cast<char>(Byte());
        lua_pushlstring(L, s.data(), s.size());
    }
};

// A key pushed: a string, a number (NaN left out: Lua refuses it) or true.
void PushKey(lua_State* L, TBytes& in)
{
    const uint8_t kind = in.Byte() % 8;
    if (kind < 4) {
        in.PushString(L);
    } else if (kind < 7) {
        double k = kind == 4 ? in.Byte() % 40 + 1 : in.Number();
        if (k != k) k = 0.5;
        lua_pushnumber(L, k);
    } else {
        lua_pushboolean(L, 1);
    }
}

// The text of the table at index 1 by the writer, or its refusal.
std::string TextOf(lua_State* L)
{
    lua_pushcfunction(L, LuaSavedTableText);
    lua_pushvalue(L, 1);
    lua_pushliteral(L, "return ");
    lua_pushliteral(L, "\n");
    std::string out = lua_pcall(L, 3, 1, 0) == 0 ? "ok:" : "error:";
    if (lua_isnil(L, -1)) {
        out += "nil";
    } else {
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        out.append(s ? s : "?", s ? len : 1);
    }
    lua_pop(L, 1);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static lua_State* L = [] {
        lua_State* l = luaL_newstate();
        luaL_openlibs(l);
        if (!LuaSavedTableDirectWalkWorks()) std::abort();
        return l;
    }();
    TBytes in{data, size};
    lua_settop(L, 0);
    lua_newtable(L);
    // The tables made so far at 1.., the one filled on top of them.
    std::vector<int> open{1};
    int made = 1;
    while (in.More() && made < 2000) {
        const int t = open.back();
        switch (in.Byte() % 10) {
        case 0:
            PushKey(L, in);
            lua_pushnumber(L, in.Number());
            lua_rawset(L, t);
            break;
        case 1:
            PushKey(L, in);
            in.PushString(L);
            lua_rawset(L, t);
            break;
        case 2:
            PushKey(L, in);
            lua_pushboolean(L, in.Byte() % 2);
            lua_rawset(L, t);
            break;
        case 3:
            // Taken out: its key may stay behind in the hash part.
            PushKey(L, in);
            lua_pushnil(L);
            lua_rawset(L, t);
            break;
        case 4:
            if (open.size() < 230 && lua_checkstack(L, 4)) {
                PushKey(L, in);
                lua_createtable(L, in.Byte() % 4, in.Byte() % 4);
                lua_pushvalue(L, -1);
                lua_insert(L, -3);
                lua_rawset(L, t);
                open.push_back(lua_gettop(L));
                ++made;
            }
            break;
        case 5:
            if (open.size() > 1) open.pop_back();
            break;
        case 6:
            // A table made before: shared, or an ancestor.
            PushKey(L, in);
            lua_pushvalue(L, 1 + in.Byte() % made);
            lua_rawset(L, t);
            break;
        case 7:
            PushKey(L, in);
            lua_pushvalue(L, LUA_GLOBALSINDEX);
            lua_getfield(L, -1, "print");
            lua_remove(L, -2);
            lua_rawset(L, t);
            break;
        case 8:
            // Many keys at once: the hash part grown, then some taken out.
            for (int i = in.Byte() % 64; i > 0; --i) {
                lua_pushinteger(L, i * 3);
                lua_pushinteger(L, i);
                lua_rawset(L, t);
            }
            break;
        default:
            lua_pushinteger(L, in.Byte() % 8 + 1);
            lua_pushnumber(L, in.Number());
            lua_rawset(L, t);
            break;
        }
    }
    LuaSetSavedTableDirectWalk(true);
    const std::string straight = TextOf(L);
    LuaSetSavedTableDirectWalk(false);
    const std::string plain = TextOf(L);
    LuaSetSavedTableDirectWalk(true);
    if (straight != plain) std::abort();
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
