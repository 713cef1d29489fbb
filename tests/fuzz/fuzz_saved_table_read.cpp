// Bytes as a saved file's text: where the direct reader takes it, Lua
// compiles it, runs it to a table and that table walks by `pairs` key for
// key and bit for bit as the direct one. No crash, nothing leaks.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/LuaMachine.h"

namespace {

std::string Walk(lua_State* L, int index);

std::string Scalar(lua_State* L, int index)
{
    switch (lua_type(L, index)) {
    case LUA_TNUMBER: {
        const double v = lua_tonumber(L, index);
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return "n" + std::to_string(bits);
    }
    case LUA_TSTRING: {
        size_t len = 0;
        const char* s = lua_tolstring(L, index, &len);
        return "s" + std::to_string(len) + ":" + std::string(s, len);
    }
    case LUA_TBOOLEAN:
        return lua_toboolean(L, index) ? "t" : "f";
    case LUA_TTABLE:
        return Walk(L, index);
    default:
        return "?";
    }
}

std::string Walk(lua_State* L, int index)
{
    if (index < 0) index = lua_gettop(L) + 1 + index;
    std::string out = "{";
    lua_pushnil(L);
    while (lua_next(L, index)) {
        out += Scalar(L, -2) + "=" + Scalar(L, -1) + ";";
        lua_pop(L, 1);
    }
    return out + "}";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TLuaMachine* m = [] {
        auto* x = new TLuaMachine();
        x->Init();
        x->SetErrorEcho(false);
        return x;
    }();
    lua_State* L = m->State();
    const char* text = reinterpret_cast<const char*>(data);
    long instructions = 0;
    if (!LuaReadSavedTable(L, text, size, instructions)) {
        if (lua_gettop(L) != 0) std::abort();
        return 0;
    }
    const std::string direct = Walk(L, -1);
    lua_settop(L, 0);
    if (luaL_loadbuffer(L, text, size, "=fuzz") != 0) std::abort();
    if (lua_pcall(L, 0, 1, 0) != 0 || !lua_istable(L, -1)) std::abort();
    if (Walk(L, -1) != direct) std::abort();
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
