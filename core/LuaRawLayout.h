#pragma once
// Lua 5.1's own layout of tables, strings and values, read straight where
// the library is found to lay them out so (LuaSavedTableDirectWalkWorks):
// a reader then asks for no key, value or string through the C interface.
// Only read, and only while nothing is allocated in Lua, so nothing moves
// or goes under the reader.
#include <cstddef>
#include <cstdint>

#include <lua5.1/lua.hpp>

union TRawValue {
    const void* Gc;
    double Number;
    int Boolean;
};
struct TRawTValue {
    TRawValue Value;
    int Type;
};
struct TRawNode {
    TRawTValue Val;
    TRawValue KeyValue;
    int KeyType;
    const TRawNode* Next;
};
struct TRawTable {
    const void* NextObject;
    uint8_t Type, Marked, Flags, LogSizeNode;
    const void* Metatable;
    const TRawTValue* Array;
    const TRawNode* Node;
    const TRawNode* LastFree;
    const void* GcList;
    int SizeArray;
};
struct TRawString {
    const void* NextObject;
    uint8_t Type, Marked, Reserved;
    unsigned Hash;
    size_t Len;
    // The bytes follow (Lua aligns the header to its largest type).
    const char* Text() const { return reinterpret_cast<const char*>(this) + sizeof(TRawString); }
};
// The layout above is the 64-bit one of Lua 5.1 with double numbers; any
// other build never reads tables straight.
constexpr bool LayoutMayMatch = LUA_VERSION_NUM == 501 && sizeof(void*) == 8 && sizeof(lua_Number) == 8 &&
                                sizeof(TRawTValue) == 16 && sizeof(TRawNode) == 40 && sizeof(TRawTable) == 64 &&
                                sizeof(TRawString) == 24 && offsetof(TRawTable, Node) == 32;
