#pragma once
// Short strings a load pushes again and again (a saved table's keys, the
// node names a read looks up), kept by their bytes beside the Lua string
// interned for them: pushing one again is a table read, where
// lua_pushlstring hashes it and walks Lua's string table.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <lua5.1/lua.hpp>

class TLuaShortStrings {
public:
    // Leaves two values on L's stack (the kept strings), which stay there
    // while this is used.
    explicit TLuaShortStrings(lua_State* L);
    // Whether L has its kept strings already (asked without allocating).
    static bool Made(lua_State* L);
    // Pushes the string of len bytes at s, as lua_pushlstring pushes it.
    void Push(const char* s, size_t len)
    {
        if (len > MaxLen) {
            lua_pushlstring(L_, s, len);
            return;
        }
        uint64_t w[2];
        const size_t i = Slot(s, len, w);
        if (Holds(i, len, w))
            lua_rawgeti(L_, Strings_, static_cast<int>(i) + 1);
        else
            PushNew(s, len, w, i);
    }
    // Pushes the kept string of len bytes at s and returns true; false,
    // with nothing pushed or allocated (no collector step), when it is not
    // kept.
    bool PushKept(const char* s, size_t len)
    {
        if (len > MaxLen) return false;
        uint64_t w[2];
        const size_t i = Slot(s, len, w);
        if (!Holds(i, len, w)) return false;
        lua_rawgeti(L_, Strings_, static_cast<int>(i) + 1);
        return true;
    }

    // Bytes of a string kept; a longer one is pushed as it is.
    static constexpr size_t MaxLen = 16;
    static constexpr size_t Slots = 512;

    struct TEntry {
        uint64_t Words[2];
        uint32_t LenPlusOne;  // 0: empty
    };

private:
    // The bytes of a string of up to 16 as two words, read only inside it:
    // with its length they tell it from every other.
    static uint64_t Load8(const char* p)
    {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    static uint64_t Load4(const char* p)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    static void Words(const char* s, size_t len, uint64_t (&w)[2])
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
    // The entry for the string, its words in w.
    static size_t Slot(const char* s, size_t len, uint64_t (&w)[2])
    {
        Words(s, len, w);
        const uint64_t h = (w[0] * 0x9E3779B97F4A7C15ull) ^ (w[1] * 0xC2B2AE3D27D4EB4Full) ^ len;
        return static_cast<size_t>((h * 0xFF51AFD7ED558CCDull) >> 55) & (Slots - 1);
    }
    bool Holds(size_t i, size_t len, const uint64_t (&w)[2]) const
    {
        const TEntry& e = Entries_[i];
        return e.LenPlusOne == len + 1 && e.Words[0] == w[0] && e.Words[1] == w[1];
    }
    // A string not kept in slot i: pushed and kept there.
    void PushNew(const char* s, size_t len, const uint64_t (&w)[2], size_t i);

    lua_State* L_;
    int Strings_;  // the table of kept strings, slot i + 1 for entry i
    TEntry* Entries_;
};
