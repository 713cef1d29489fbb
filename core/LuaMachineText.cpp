// savedTableText(t): the text of a saved table, as the scripts' own Lua
// writer gives it byte for byte, built in one pass instead of a Lua string
// per key and value.
#include <algorithm>
#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/LuaMachine.h"

namespace {

// Deeper tables are left to the scripts' writer, which meets Lua's own
// limits there.
constexpr int MaxDepth = 200;

struct TEntry {
    // Strings point into the table, which holds them while it is written.
    const char* KeyText = nullptr;
    size_t KeyLen = 0;
    double KeyNumber = 0;
    bool KeyIsNumber = false;
    int Rank = 2;  // the writer's order: 0 "engineType", 1 numbers, 2 other strings
    int ValueType = LUA_TNIL;
    const char* ValueText = nullptr;
    size_t ValueLen = 0;
    double ValueNumber = 0;
};

// Kept between calls: a memory error inside Lua jumps over these frames,
// so nothing in them owns memory.
struct TScratch {
    std::string Out;
    std::vector<std::vector<TEntry>> Levels;
    bool Bytes = false;  // CollationIsBytes() for this text
    std::vector<const void*> Open;  // the tables being written, outermost first
};

TScratch& Scratch()
{
    static TScratch s;
    return s;
}

// Lua's string order: strcoll over the pieces between embedded zeros.
int LuaStrCmp(const char* l, size_t ll, const char* r, size_t lr)
{
    for (;;) {
        const int temp = std::strcoll(l, r);
        if (temp != 0) return temp;
        size_t len = std::strlen(l);
        if (len == lr) return len == ll ? 0 : 1;
        if (len == ll) return -1;
        ++len;
        l += len;
        ll -= len;
        r += len;
        lr -= len;
    }
}

bool IsEngineType(const TEntry& e)
{
    return !e.KeyIsNumber && e.KeyLen == 10 && std::memcmp(e.KeyText, "engineType", 10) == 0;
}

// Lua's string order where strcoll is strcmp (the C and POSIX collations):
// the bytes as unsigned, a text before any longer one it begins.
bool BytesBefore(const TEntry& a, const TEntry& b)
{
    const int c = std::memcmp(a.KeyText, b.KeyText, std::min(a.KeyLen, b.KeyLen));
    return c != 0 ? c < 0 : a.KeyLen < b.KeyLen;
}

// The writer's key order: "engineType" first, then numbers, then strings.
template <bool Bytes>
bool KeyBefore(const TEntry& a, const TEntry& b)
{
    if (a.Rank != b.Rank) return a.Rank < b.Rank;
    if (a.Rank == 1) return a.KeyNumber < b.KeyNumber;
    if (a.Rank == 0) return false;
    if constexpr (Bytes)
        return BytesBefore(a, b);
    else
        return LuaStrCmp(a.KeyText, a.KeyLen, b.KeyText, b.KeyLen) < 0;
}

bool CollationIsBytes()
{
    const char* name = std::setlocale(LC_COLLATE, nullptr);
    return name && (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0);
}

// string.format("%q", s) of Lua 5.1.
void AppendQuoted(std::string& out, const char* s, size_t len)
{
    // The bytes %q changes.
    static constexpr auto special = [] {
        std::array<bool, 256> t{};
        for (unsigned char c : {'"', '\\', '\n', '\r', '\0'}) t[c] = true;
        return t;
    }();
    out += '"';
    const char* run = s;
    for (const char* end = s + len; s < end; ++s) {
        const char c = *s;
        if (!special[static_cast<unsigned char>(c)]) continue;
        out.append(run, static_cast<size_t>(s - run));
        run = s + 1;
        if (c == '\r')
            out += "\\r";
        else if (c == '\0')
            out += "\\000";
        else {
            out += '\\';
            out += c;
        }
    }
    out.append(run, static_cast<size_t>(s - run));
    out += '"';
}

void AppendNumber(std::string& out, double x)
{
    if (x != x) {
        out += "0/0";
    } else if (x == HUGE_VAL) {
        out += "1/0";
    } else if (x == -HUGE_VAL) {
        out += "-1/0";
    } else {
        // "%.17g" (17 digits give back the same number); to_chars with a
        // precision is printf's conversion in the C locale, without its cost.
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 17);
        out.append(buf, static_cast<size_t>(r.ptr - buf));
    }
}

enum class TResult { Done, HoldsItself, TooDeep };

// The table at the top of the stack, written at indent depth * 2 blanks.
TResult AppendTable(lua_State* L, int depth)
{
    TScratch& s = Scratch();
    const void* self = lua_topointer(L, -1);
    if (std::find(s.Open.begin(), s.Open.end(), self) != s.Open.end()) return TResult::HoldsItself;
    if (depth >= MaxDepth || !lua_checkstack(L, 4)) return TResult::TooDeep;
    s.Open.push_back(self);
    if (s.Levels.size() <= static_cast<size_t>(depth)) s.Levels.resize(static_cast<size_t>(depth) + 1);
    std::vector<TEntry>& entries = s.Levels[static_cast<size_t>(depth)];
    entries.clear();
    const int table = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        TEntry e;
        const int kt = lua_type(L, -2);
        if (kt == LUA_TSTRING) {
            e.KeyText = lua_tolstring(L, -2, &e.KeyLen);
        } else if (kt == LUA_TNUMBER) {
            e.KeyNumber = lua_tonumber(L, -2);
            e.KeyIsNumber = true;
            e.Rank = 1;
        }
        e.ValueType = lua_type(L, -1);
        const bool keyOk = kt == LUA_TSTRING ||
                           (kt == LUA_TNUMBER && e.KeyNumber == e.KeyNumber && e.KeyNumber != HUGE_VAL &&
                            e.KeyNumber != -HUGE_VAL);
        const bool valueOk = e.ValueType == LUA_TSTRING || e.ValueType == LUA_TNUMBER ||
                             e.ValueType == LUA_TBOOLEAN || e.ValueType == LUA_TTABLE;
        if (keyOk && valueOk) {
            if (e.ValueType == LUA_TSTRING)
                e.ValueText = lua_tolstring(L, -1, &e.ValueLen);
            else if (e.ValueType == LUA_TNUMBER)
                e.ValueNumber = lua_tonumber(L, -1);
            else if (e.ValueType == LUA_TBOOLEAN)
                e.ValueNumber = lua_toboolean(L, -1);
            if (IsEngineType(e)) e.Rank = 0;
            entries.push_back(e);
        }
        lua_pop(L, 1);
    }
    if (s.Bytes)
        std::sort(entries.begin(), entries.end(), KeyBefore<true>);
    else
        std::sort(entries.begin(), entries.end(), KeyBefore<false>);
    std::string& out = s.Out;
    out += "{\n";
    const size_t inner = static_cast<size_t>(depth) * 2 + 2;
    // A deeper level may grow Levels: the entries are read by index.
    for (size_t i = 0; i < s.Levels[static_cast<size_t>(depth)].size(); ++i) {
        const TEntry e = s.Levels[static_cast<size_t>(depth)][i];
        out.append(inner, ' ');
        out += '[';
        if (e.KeyIsNumber)
            AppendNumber(out, e.KeyNumber);
        else
            AppendQuoted(out, e.KeyText, e.KeyLen);
        out += "] = ";
        switch (e.ValueType) {
        case LUA_TSTRING: AppendQuoted(out, e.ValueText, e.ValueLen); break;
        case LUA_TNUMBER: AppendNumber(out, e.ValueNumber); break;
        case LUA_TBOOLEAN: out += e.ValueNumber != 0 ? "true" : "false"; break;
        default: {
            if (e.KeyIsNumber)
                lua_pushnumber(L, e.KeyNumber);
            else
                lua_pushlstring(L, e.KeyText, e.KeyLen);
            lua_rawget(L, table);
            const TResult r = AppendTable(L, depth + 1);
            lua_pop(L, 1);
            if (r != TResult::Done) return r;
        }
        }
        out += ",\n";
    }
    out.append(inner - 2, ' ');
    out += '}';
    s.Open.pop_back();
    return TResult::Done;
}

}  // namespace

int LuaSavedTableText(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 1);
    TScratch& s = Scratch();
    s.Out.clear();
    s.Open.clear();
    s.Bytes = CollationIsBytes();
    const TResult r = AppendTable(L, 0);
    if (r == TResult::HoldsItself) {
        lua_pushliteral(L, "saveData: the table holds itself");
        return lua_error(L);
    }
    if (r == TResult::TooDeep) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushlstring(L, s.Out.data(), s.Out.size());
    // A big save's text is not kept between saves.
    if (s.Out.capacity() > (1u << 20)) std::string().swap(s.Out);
    return 1;
}
