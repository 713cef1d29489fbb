#pragma once
// Short strings a load pushes again and again (a saved table's keys, the
// node names a read looks up), kept by their bytes beside the Lua string
// interned for them: pushing one again is a table read, where
// lua_pushlstring hashes it and walks Lua's string table.
#include <cstddef>
#include <cstdint>

#include <lua5.1/lua.hpp>

class TLuaShortStrings {
public:
    // Leaves two values on L's stack (the kept strings), which stay there
    // while this is used.
    explicit TLuaShortStrings(lua_State* L);
    // Pushes the string of len bytes at s, as lua_pushlstring pushes it.
    void Push(const char* s, size_t len);

    // Bytes of a string kept; a longer one is pushed as it is.
    static constexpr size_t MaxLen = 16;
    static constexpr size_t Slots = 512;

    struct TEntry {
        uint64_t Words[2];
        uint32_t LenPlusOne;  // 0: empty
    };

private:
    lua_State* L_;
    int Strings_;  // the table of kept strings, slot i + 1 for entry i
    TEntry* Entries_;
};
