#include "core/LuaMachine.h"
#include "core/LuaRawLayout.h"
#include "core/LuaShortStrings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Errors.h"
#include "core/GameSystem.h"
#include "core/LuaAhead.h"
#include "core/Localization.h"
#include "core/VarManager.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/rtl.h"

TLuaMachine* LuaMachine = nullptr;

namespace {

// Registry key of the owning machine.
char MachineKey;
// Registry key of the table of chunks Compiles kept, slot i + 1 for
// Checked_[i]; made with its slots, so filling them allocates nothing.
char CheckedKey;

std::string ResolvePathNoThrow(const char* path)
{
    try {
        return fs::Resolve(path);
    } catch (...) {
        return path;
    }
}

// Writes go to the player's folder only: resolved there, never to the
// shipped file of the same name in the game folder.
std::string WritePathNoThrow(const char* path)
{
    try {
        return fs::WritePath(path);
    } catch (...) {
        return path;
    }
}

// Replaces stack slot index (a string) by its resolved path. No C++ object
// outlives this function, so the Lua calls after it may raise errors.
void ReplaceByResolvedPath(lua_State* L, int index, bool forWriting = false)
{
    const char* given = lua_tostring(L, index);
    const std::string resolved = forWriting ? WritePathNoThrow(given) : ResolvePathNoThrow(given);
    lua_pushlstring(L, resolved.data(), resolved.size());
    lua_replace(L, index);
}

// dofile with the path resolver (the base library's behaviour otherwise).
int ResolvedDoFile(lua_State* L)
{
    const bool hasName = lua_type(L, 1) != LUA_TNONE && lua_type(L, 1) != LUA_TNIL;
    if (hasName) {
        luaL_checkstring(L, 1);
        ReplaceByResolvedPath(L, 1);
    }
    lua_settop(L, 1);
    if (luaahead::LoadFile(L, hasName ? lua_tostring(L, 1) : nullptr) != 0) return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

// loadfile with the path resolver: the chunk, or nil and the message.
int ResolvedLoadFile(lua_State* L)
{
    const bool hasName = lua_type(L, 1) != LUA_TNONE && lua_type(L, 1) != LUA_TNIL;
    if (hasName) {
        luaL_checkstring(L, 1);
        ReplaceByResolvedPath(L, 1);
    }
    lua_settop(L, 1);
    if (luaahead::LoadFile(L, hasName ? lua_tostring(L, 1) : nullptr) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// io.open, io.lines, io.input, io.output: a file name in argument 1 goes
// through the path resolver, then the library's own function (upvalue 1).
int ResolvedIoCall(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TSTRING) {
        // io.open with a mode that writes; io.output opens for writing.
        const char* mode = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "r";
        const bool writes = lua_toboolean(L, lua_upvalueindex(2)) || std::strpbrk(mode, "wa+") != nullptr;
        ReplaceByResolvedPath(L, 1, writes);
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// os.remove, os.rename: every file name argument goes through the resolver,
// so a save folder written in another letter case or with backslashes is
// the same folder io.open found.
int ResolvedOsCall(lua_State* L)
{
    for (int i = 1; i <= 2 && i <= lua_gettop(L); ++i)
        if (lua_type(L, i) == LUA_TSTRING) ReplaceByResolvedPath(L, i, true);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

void OpenLibrary(lua_State* L, lua_CFunction open, const char* name)
{
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
}

void InstallResolvedFileOpeners(lua_State* L)
{
    lua_pushcfunction(L, ResolvedDoFile);
    lua_setglobal(L, "dofile");
    lua_pushcfunction(L, ResolvedLoadFile);
    lua_setglobal(L, "loadfile");
    lua_getglobal(L, LUA_IOLIBNAME);
    for (const char* name : {"open", "lines", "input", "output"}) {
        lua_getfield(L, -1, name);
        lua_pushboolean(L, std::strcmp(name, "output") == 0);
        lua_pushcclosure(L, ResolvedIoCall, 2);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
    lua_getglobal(L, LUA_OSLIBNAME);
    for (const char* name : {"remove", "rename"}) {
        lua_getfield(L, -1, name);
        lua_pushcclosure(L, ResolvedOsCall, 1);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
}

std::string ExceptionText(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "unknown exception";
    }
}

bool IsShutdownRequest(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (const EShutdownRequested&) {
        return true;
    } catch (...) {
        return false;
    }
}

// " name: ..., namewhat..., what: ..., source: ..., currentline: ..." of one
// stack level; empty fields when there is no such level.
std::string ScriptPosition(lua_State* L, int level)
{
    lua_Debug ar{};
    const bool ok = lua_getstack(L, level, &ar) && lua_getinfo(L, "nSl", &ar);
    auto s = [](const char* p) { return std::string(p ? p : ""); };
    return " name: " + s(ok ? ar.name : nullptr) + ", namewhat" + s(ok ? ar.namewhat : nullptr) +
           ", what: " + s(ok ? ar.what : nullptr) + ", source: " + s(ok ? ar.short_src : nullptr) +
           ", currentline: " + rtl::IntToStr(ok ? ar.currentline : 0);
}

// Hands an engine function's escaping exception to its host and pushes the
// Lua error message. Never throws.
void RecordFault(lua_State* L, std::exception_ptr fault) noexcept
{
    try {
        lua_Debug ar{};
        std::string name = "engine function";
        if (lua_getstack(L, 0, &ar) && lua_getinfo(L, "n", &ar) && ar.name) name = ar.name;
        std::string hooks = ", HOOKCALL: " + ScriptPosition(L, 0) + ", HOOKLINE: " + ScriptPosition(L, 1);
        const std::string message = name + ": " + ExceptionText(fault);
        if (TLuaMachine* m = TLuaMachine::FromState(L)) m->SetPendingFault(fault, std::move(hooks), message);
        lua_pushlstring(L, message.data(), message.size());
    } catch (...) {
        lua_pushstring(L, "engine function fault");
    }
}

int NotImplemented(lua_State* L)
{
    ReportError(std::string(lua_tostring(L, lua_upvalueindex(1))) + ": not implemented yet", "m");
    return 0;
}

// Reads the global a through the metamethods, protected.
int GetGlobalA(lua_State* L)
{
    lua_getglobal(L, "a");
    return 1;
}

// "PATH=VALUE" and "PATH" as the game's mirror writes and reads them: PATH a
// global name and then keys .name or ["..."] (as LuaQuote writes them),
// VALUE {}, nil, a quoted text or a number. Keys and texts point into the
// chunk's text, or into Decoded when they hold escapes.
struct TMirrorAssign {
    struct TPiece {
        const char* Data = nullptr;
        size_t Size = 0;
    };
    const std::string* Source = nullptr;
    std::vector<TPiece> Keys;
    std::vector<size_t> KeyEnds;  // where each key ends in Source
    int Start = -1;               // the cached table Keys start from, -1 for the globals
    std::deque<std::string> Decoded;  // stable while more are added
    size_t DecodedUsed = 0;
    enum TKind { Table, Nil, Quoted, Decimal } Kind = Nil;
    TPiece Text;
    double Number = 0;
    bool Done = false;

    void Reset(const std::string& source)
    {
        Source = &source;
        Keys.clear();
        KeyEnds.clear();
        Start = -1;
        DecodedUsed = 0;
        Kind = Nil;
        Text = {};
        Number = 0;
        Done = false;
    }
    std::string& NextDecoded()
    {
        if (DecodedUsed == Decoded.size()) Decoded.emplace_back();
        std::string& out = Decoded[DecodedUsed++];
        out.clear();
        return out;
    }
};

// One object for each of the two callers, reused, set to source.
class TMirrorScratch {
public:
    explicit TMirrorScratch(const std::string& source) { (*a_).Reset(source); }
    TMirrorAssign& operator*() { return *a_; }

private:
    TReusedScratch<TMirrorAssign> a_;
};

bool IsLuaWord(const char* s, size_t n)
{
    static const char* const words[] = {"and", "break", "do", "else", "elseif", "end", "false", "for", "function",
                                        "if", "in", "local", "nil", "not", "or", "repeat", "return", "then", "true",
                                        "until", "while"};
    if (n < 2 || n > 8 || *s < 'a' || *s > 'w') return false;
    for (const char* w : words)
        if (w[0] == s[0] && std::strlen(w) == n && std::memcmp(w, s, n) == 0) return true;
    return false;
}

bool ReadName(const std::string& s, size_t& i, TMirrorAssign::TPiece& out)
{
    const size_t start = i;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (i >= s.size() || !alpha(s[i])) return false;
    while (i < s.size() && (alpha(s[i]) || (s[i] >= '0' && s[i] <= '9'))) ++i;
    out = {s.data() + start, i - start};
    return !IsLuaWord(out.Data, out.Size);
}

// A text as LuaQuote writes it, from s[i] == '"' to its closing quote.
bool ReadQuoted(const std::string& s, size_t& i, TMirrorAssign& a, TMirrorAssign::TPiece& out)
{
    if (i >= s.size() || s[i] != '"') return false;
    const size_t first = ++i;
    // Most texts hold no escape: they are taken as they stand.
    while (i < s.size() && s[i] != '"' && s[i] != '\\' && s[i] != '\n' && s[i] != '\r') ++i;
    if (i >= s.size()) return false;
    if (s[i] == '"') {
        out = {s.data() + first, i - first};
        ++i;
        return true;
    }
    std::string& text = a.NextDecoded();
    text.assign(s, first, i - first);
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            ++i;
            out = {text.data(), text.size()};
            return true;
        }
        if (c == '\n' || c == '\r') return false;  // Lua's "unfinished string"
        if (c != '\\') {
            text += c;
            continue;
        }
        if (++i >= s.size()) return false;
        switch (s[i]) {
        case '\\': text += '\\'; break;
        case '"': text += '"'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        default: {
            if (i + 2 >= s.size()) return false;
            int code = 0;
            for (int k = 0; k < 3; ++k) {
                const char d = s[i + k];
                if (d < '0' || d > '9') return false;
                code = code * 10 + (d - '0');
            }
            if (code > 255) return false;
            text += static_cast<char>(code);
            i += 2;
        }
        }
    }
    return false;
}

// A decimal number as the float writer gives it: blanks, a sign, digits, a
// fraction and an exponent, up to the end of s.
bool ReadNumber(const std::string& s, size_t i, double& out)
{
    while (i < s.size() && s[i] == ' ') ++i;
    const size_t start = i;
    if (i < s.size() && s[i] == '-') ++i;
    auto digits = [&] {
        const size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > from;
    };
    if (!digits()) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        digits();
    }
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!digits()) return false;
    }
    if (i != s.size()) return false;
    out = std::strtod(s.c_str() + start, nullptr);
    return std::isfinite(out);
}

// The keys from text[i] on, each with where it ends, up to the first
// character that is no part of one; with first, the path begins with a
// global name.
bool ParseKeys(const std::string& text, size_t& i, TMirrorAssign& a, bool first)
{
    TMirrorAssign::TPiece key;
    if (first) {
        if (!ReadName(text, i, key)) return false;
        a.Keys.push_back(key);
        a.KeyEnds.push_back(i);
    }
    while (i < text.size() && (text[i] == '.' || text[i] == '[')) {
        if (text[i++] == '.') {
            if (!ReadName(text, i, key)) return false;
        } else if (!ReadQuoted(text, i, a, key) || i >= text.size() || text[i++] != ']') {
            return false;
        }
        a.Keys.push_back(key);
        a.KeyEnds.push_back(i);
    }
    return true;
}

// The value from text[i] to its end.
bool ParseMirrorLiteral(const std::string& text, size_t i, TMirrorAssign& a)
{
    const size_t rest = text.size() - i;
    if (rest == 2 && text.compare(i, 2, "{}") == 0) {
        a.Kind = TMirrorAssign::Table;
    } else if (rest == 3 && text.compare(i, 3, "nil") == 0) {
        a.Kind = TMirrorAssign::Nil;
    } else if (rest > 0 && text[i] == '"') {
        if (!ReadQuoted(text, i, a, a.Text) || i != text.size()) return false;
        a.Kind = TMirrorAssign::Quoted;
    } else {
        if (!ReadNumber(text, i, a.Number)) return false;
        a.Kind = TMirrorAssign::Decimal;
    }
    return true;
}

// "=" and the value from text[i] to its end.
bool ParseMirrorValue(const std::string& text, size_t i, TMirrorAssign& a)
{
    if (i >= text.size() || text[i] != '=') return false;
    return ParseMirrorLiteral(text, i + 1, a);
}

bool PlainTable(lua_State* L, int index)
{
    if (!lua_istable(L, index)) return false;
    if (!lua_getmetatable(L, index)) return true;
    lua_pop(L, 1);
    return false;
}

// The tables of the mirror's last path, so that the next assignment or
// read under the same table starts there instead of at the globals: a save
// writes each node's children one after the other under one path. Entry e
// is the plain table at the first Ends[e] characters of Path, held in the
// registry table at CacheKey, slot e + 1. The entries stay right: a change
// the mirror makes at a path drops every entry below the table it changes,
// and any other Lua run (a host call, an engine function) drops them all.
struct TPathCache {
    lua_State* L = nullptr;
    unsigned long Runs = 0;
    std::string Path;
    std::vector<size_t> Ends;
};
TPathCache PathCache;
char CacheKey;

// Every entry dropped, and the tables their slots held let go: they stayed
// in the registry until a later walk wrote over them. Allocates nothing.
void DropEntries(lua_State* L)
{
    TPathCache& c = PathCache;
    if (!c.Ends.empty() && c.L == L && lua_checkstack(L, 3)) {
        lua_pushlightuserdata(L, &CacheKey);
        lua_rawget(L, LUA_REGISTRYINDEX);
        if (lua_istable(L, -1)) {
            for (int e = 1; e <= static_cast<int>(c.Ends.size()); ++e) {
                lua_rawgeti(L, -1, e);
                // Only a slot that holds something: setting one that is not
                // there could make room, and so allocate.
                const bool held = !lua_isnil(L, -1);
                lua_pop(L, 1);
                if (!held) continue;
                lua_pushnil(L);
                lua_rawseti(L, -2, e);
            }
        }
        lua_pop(L, 1);
    }
    c.Ends.clear();
}

// The path of text from the deepest entry it lies under (Start, -1 for
// none), its keys after that entry into a; i then points past the path.
bool ParseCachedPath(lua_State* L, const std::string& text, TMirrorAssign& a, size_t& i)
{
    TPathCache& c = PathCache;
    if (c.L != L || c.Runs != LuaHostRuns) {
        // Another state's entries are only forgotten: it may be gone.
        if (c.L == L)
            DropEntries(L);
        else
            c.Ends.clear();
        c.L = L;
        c.Runs = LuaHostRuns;
    }
    for (int e = static_cast<int>(c.Ends.size()) - 1; e >= 0; --e) {
        const size_t end = c.Ends[static_cast<size_t>(e)];
        if (text.size() <= end || (text[end] != '[' && text[end] != '.') || text.compare(0, end, c.Path, 0, end) != 0)
            continue;
        a.Start = e;
        i = end;
        return ParseKeys(text, i, a, false) && !a.Keys.empty();
    }
    a.Start = -1;
    i = 0;
    return ParseKeys(text, i, a, true);
}

// The registry's table at key, made where there is none, pushed.
void PushRegistryTable(lua_State* L, void* key)
{
    lua_pushlightuserdata(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, key);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// The cache table of the registry, pushed.
void PushCacheTable(lua_State* L)
{
    PushRegistryTable(L, &CacheKey);
}

// The first keep entries kept, the ones below them dropped.
void KeepEntries(lua_State* L, int cache, size_t keep)
{
    TPathCache& c = PathCache;
    for (size_t e = c.Ends.size(); e > keep; --e) {
        lua_pushnil(L);
        lua_rawseti(L, cache, static_cast<int>(e));
    }
    c.Ends.resize(keep);
}

// Protected: the table the last key is looked up in, pushed above the
// cache table (false when the way there leaves the plain tables). The
// tables on the way become entries.
bool PushLastTable(lua_State* L, TMirrorAssign& a, int& cache)
{
    TPathCache& c = PathCache;
    PushCacheTable(L);
    cache = lua_gettop(L);
    KeepEntries(L, cache, static_cast<size_t>(a.Start + 1));
    if (a.Start < 0)
        lua_pushvalue(L, LUA_GLOBALSINDEX);
    else
        lua_rawgeti(L, cache, a.Start + 1);
    for (size_t k = 0; k + 1 < a.Keys.size(); ++k) {
        if (!PlainTable(L, -1)) return false;
        lua_pushlstring(L, a.Keys[k].Data, a.Keys[k].Size);
        lua_rawget(L, -2);
        lua_remove(L, -2);
        if (!PlainTable(L, -1)) return false;
        lua_pushvalue(L, -1);
        lua_rawseti(L, cache, static_cast<int>(c.Ends.size()) + 1);
        c.Ends.push_back(a.KeyEnds[k]);
    }
    c.Path.assign(*a.Source, 0, c.Ends.empty() ? 0 : c.Ends.back());
    return PlainTable(L, -1);
}

// Protected (a memory error may be raised): Done when the assignment was
// made.
int AssignInLua(lua_State* L)
{
    auto* a = static_cast<TMirrorAssign*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    int cache = 0;
    if (!PushLastTable(L, *a, cache)) return 0;
    lua_pushlstring(L, a->Keys.back().Data, a->Keys.back().Size);
    switch (a->Kind) {
    case TMirrorAssign::Table: lua_newtable(L); break;
    case TMirrorAssign::Nil: lua_pushnil(L); break;
    case TMirrorAssign::Quoted: lua_pushlstring(L, a->Text.Data, a->Text.Size); break;
    case TMirrorAssign::Decimal: lua_pushnumber(L, a->Number); break;
    }
    lua_pushvalue(L, -2);
    lua_pushvalue(L, -2);
    lua_rawset(L, -5);
    if (a->Kind == TMirrorAssign::Table) {
        // The new table is where the node's children go next.
        TPathCache& c = PathCache;
        lua_rawseti(L, cache, static_cast<int>(c.Ends.size()) + 1);
        c.Ends.push_back(a->KeyEnds.back());
        c.Path.assign(*a->Source, 0, c.Ends.back());
    }
    a->Done = true;
    return 0;
}

// Protected: the value at the path into the global a, Done when it was
// read.
int ReadInLua(lua_State* L)
{
    auto* a = static_cast<TMirrorAssign*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    int cache = 0;
    if (!PushLastTable(L, *a, cache) || !PlainTable(L, LUA_GLOBALSINDEX)) return 0;
    lua_pushlstring(L, a->Keys.back().Data, a->Keys.back().Size);
    lua_rawget(L, -2);
    lua_pushliteral(L, "a");
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_GLOBALSINDEX);
    // The global a may itself be the way the entries were reached.
    const std::string& path = PathCache.Path;
    if (!path.empty() && path[0] == 'a' && (path.size() == 1 || path[1] == '[' || path[1] == '.'))
        KeepEntries(L, cache, 0);
    a->Done = true;
    return 0;
}

// f(arg) in protected mode. lua_cpcall makes a new closure on every call;
// the mirror makes tens of thousands of these calls a save, so the machine
// keeps one closure of each in the registry (MirrorCalls).
bool CallKept(lua_State* L, lua_CFunction f, void* arg, int results = 0)
{
    lua_pushlightuserdata(L, reinterpret_cast<void*>(f));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        if (results != 0) return false;
        return lua_cpcall(L, f, arg) == 0;
    }
    lua_pushlightuserdata(L, arg);
    return lua_pcall(L, 1, results, 0) == 0;
}

// f(a), Done when it was made.
bool ProtectedCall(lua_State* L, lua_CFunction f, TMirrorAssign& a)
{
    const bool ok = CallKept(L, f, &a);
    // A walk cut short may have left entries it had not checked.
    if (!ok || !a.Done) DropEntries(L);
    return ok && a.Done;
}

// --- The mirror's tables made at their final size
//
// Lua grows a table's hash part by doubling it and putting the old entries
// back from the last slot down, so where each key lies (and so the order
// of pairs, and of every later insertion) follows from the order the keys
// came in. A table made at its final size takes the same layout when its
// keys come in the order of the grown table's last doubling: the slots of
// the full half-size table from the last down, then the keys after them.
// That order is read once for each shape (the keys of a table's own ops,
// in order, all of them strings, none twice, values never nil, so Lua
// doubles exactly when the table is full and keeps no array part) from
// the first table made of it, by growing, just before its last doubling.
// Later tables of that shape are made at their size and filled in that
// order, with no doubling; their keys, and texts that repeat, come from
// strings kept for the shape's places.

struct TBuildShape {
    std::string Keys;               // the keys' bytes, one after the other
    std::vector<uint32_t> KeyEnds;  // where each ends in Keys
    int Slots = -1;                 // the table's hash slots; -1: not learned yet, 0: made by growing (a key twice)
    std::vector<uint32_t> Order;    // own places in the order they go in
    int Strings = 0;                // the keys' strings after this slot of the string table, then the values'
};

// The shapes of every state (a layout follows from the keys alone); the
// strings are each state's own, checked on every use.
struct TBuildShapes {
    std::vector<TBuildShape> Shapes;
    std::unordered_map<uint64_t, uint32_t> At;
    int StringsUsed = 0;
    unsigned Epoch = 1;  // moves on when the shapes start again
};
TBuildShapes BuildShapes;
char ShapeStringsKey;
// Builds running: one made inside another (by a finalizer that mirrors,
// run by a collection step) leaves the shapes alone, which the outer one
// is reading.
int BuildsRunning = 0;
// Off: the kept strings are read through the C interface only (tests).
bool MirrorReadsStraight = true;
constexpr size_t MaxBuildShapes = 1024;
constexpr int MaxShapeStrings = 1 << 18;

// The state of one LuaMirrorBuild or LuaMirrorMake. Level l is the top
// (l == Ops->size()) or the table of the OpenTable op l.
struct TMirrorBuild {
    const std::vector<TMirrorOp>* Ops = nullptr;
    int Entry = 0;     // the cache entry of the table the ops go into
    size_t Made = 0;   // ops made so far (a table below the top counts once made whole)
    bool Plain = false;
    std::vector<uint32_t> End;       // an OpenTable's CloseTable
    std::vector<uint32_t> OwnStart;  // a level's own ops in Own: from OwnStart[l]
    std::vector<uint32_t> OwnCount;
    std::vector<uint32_t> Own;
    std::vector<int> ShapeOf;        // a level's shape, -1 for none
    std::vector<uint32_t> Open;      // scratch: the tables open at an op
    int Strings = 0;                 // the string table's stack index
    const TRawTable* RawStrings = nullptr;  // that table, where it is read straight
    // What the plan above was made for: the ops' kinds and keys (siblings
    // are mostly alike, and the plan follows from these alone), whether the
    // top was made, and the shapes' start.
    std::string PlannedKinds, PlannedKeys;
    std::vector<uint32_t> PlannedKeyEnds;
    bool PlannedTop = false;
    unsigned PlannedEpoch = 0;  // 0: planned without shapes
};

uint64_t HashKeys(uint64_t h, const char* key, size_t len)
{
    h = (h ^ len) * 0x100000001b3ull;
    for (size_t i = 0; i < len; ++i) h = (h ^ static_cast<unsigned char>(key[i])) * 0x100000001b3ull;
    return h;
}

// Short texts are compared a word at a time here rather than by a call.
bool SameBytes(const char* a, const char* b, size_t n)
{
    auto word = [](const char* p) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    };
    auto half = [](const char* p) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    };
    if (n > 16) return std::memcmp(a, b, n) == 0;
    // Two overlapping reads cover every length from 8 to 16, and from 4 to 8.
    if (n >= 8) return word(a) == word(b) && word(a + n - 8) == word(b + n - 8);
    if (n >= 4) return half(a) == half(b) && half(a + n - 4) == half(b + n - 4);
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Whether shape is that of the own ops of a level.
bool IsShapeOf(const TBuildShape& shape, const std::vector<TMirrorOp>& ops, const uint32_t* own, uint32_t n)
{
    if (shape.KeyEnds.size() != n) return false;
    uint32_t from = 0;
    for (uint32_t j = 0; j < n; ++j) {
        const TMirrorOp& op = ops[own[j]];
        if (shape.KeyEnds[j] - from != op.KeyLen || !SameBytes(shape.Keys.data() + from, op.Key, op.KeyLen))
            return false;
        from = shape.KeyEnds[j];
    }
    return true;
}

// The shape of level l's own ops, found or added; -1 for none. guess: the
// shape of the level in the same place of the last build (siblings are
// mostly alike).
int ShapeOfLevel(TMirrorBuild& b, size_t l, int guess)
{
    const uint32_t n = b.OwnCount[l];
    if (n == 0) return -1;
    const uint32_t* own = &b.Own[b.OwnStart[l]];
    const std::vector<TMirrorOp>& ops = *b.Ops;
    TBuildShapes& shapes = BuildShapes;
    if (guess >= 0 && static_cast<size_t>(guess) < shapes.Shapes.size() &&
        IsShapeOf(shapes.Shapes[static_cast<size_t>(guess)], ops, own, n))
        return guess;
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint32_t j = 0; j < n; ++j) h = HashKeys(h, ops[own[j]].Key, ops[own[j]].KeyLen);
    const auto it = shapes.At.find(h);
    if (it != shapes.At.end())
        return IsShapeOf(shapes.Shapes[it->second], ops, own, n) ? static_cast<int>(it->second) : -1;
    if (shapes.Shapes.size() >= MaxBuildShapes || shapes.StringsUsed + 2 * static_cast<int>(n) > MaxShapeStrings)
        return -1;
    TBuildShape& shape = shapes.Shapes.emplace_back();
    for (uint32_t j = 0; j < n; ++j) {
        shape.Keys.append(ops[own[j]].Key, ops[own[j]].KeyLen);
        shape.KeyEnds.push_back(static_cast<uint32_t>(shape.Keys.size()));
    }
    shape.Order.reserve(n);
    shape.Strings = shapes.StringsUsed;
    shapes.StringsUsed += 2 * static_cast<int>(n);
    shapes.At.emplace(h, static_cast<uint32_t>(shapes.Shapes.size() - 1));
    return static_cast<int>(shapes.Shapes.size() - 1);
}

// Before the protected call: every level's own ops and shape (the top's
// only when it is made).
// Whether the plan in b was made for ops of the same kinds and keys.
bool PlannedFor(const TMirrorBuild& b, bool makeTop)
{
    const std::vector<TMirrorOp>& ops = *b.Ops;
    if (BuildsRunning > 0 || b.PlannedEpoch != BuildShapes.Epoch || b.PlannedTop != makeTop ||
        b.PlannedKinds.size() != ops.size())
        return false;
    uint32_t from = 0;
    for (size_t i = 0; i < ops.size(); ++i) {
        const TMirrorOp& op = ops[i];
        if (b.PlannedKinds[i] != static_cast<char>(op.Kind) || b.PlannedKeyEnds[i] - from != op.KeyLen ||
            !SameBytes(b.PlannedKeys.data() + from, op.Key, op.KeyLen))
            return false;
        from = b.PlannedKeyEnds[i];
    }
    return true;
}

void PlanBuild(TMirrorBuild& b, bool makeTop)
{
    if (PlannedFor(b, makeTop)) return;
    const std::vector<TMirrorOp>& ops = *b.Ops;
    const size_t count = ops.size();
    b.End.assign(count, static_cast<uint32_t>(count));
    b.OwnStart.assign(count + 1, 0);
    b.OwnCount.assign(count + 1, 0);
    b.ShapeOf.assign(count + 1, -1);
    b.Own.clear();
    b.Open.clear();
    for (size_t i = 0; i < count; ++i) {
        if (ops[i].Kind == TMirrorOp::OpenTable) {
            b.Open.push_back(static_cast<uint32_t>(i));
        } else if (ops[i].Kind == TMirrorOp::CloseTable && !b.Open.empty()) {
            b.End[b.Open.back()] = static_cast<uint32_t>(i);
            b.Open.pop_back();
        }
    }
    TBuildShapes& shapes = BuildShapes;
    const bool useShapes = BuildsRunning == 0;
    if (useShapes && (shapes.Shapes.size() >= MaxBuildShapes || shapes.StringsUsed >= MaxShapeStrings / 2)) {
        // Started again: their string slots are taken anew.
        shapes.Shapes.clear();
        shapes.At.clear();
        shapes.StringsUsed = 0;
        if (++shapes.Epoch == 0) shapes.Epoch = 1;
    }
    // The shapes of the last build's levels, in order.
    static std::vector<int> guesses;
    size_t level = 0;
    const size_t top = count;
    for (size_t l = 0; l <= count; ++l) {
        if (l < count && ops[l].Kind != TMirrorOp::OpenTable) continue;
        b.OwnStart[l] = static_cast<uint32_t>(b.Own.size());
        const size_t first = l == top ? 0 : l + 1, end = l == top ? count : b.End[l];
        for (size_t j = first; j < end;) {
            if (ops[j].Kind == TMirrorOp::CloseTable) break;
            b.Own.push_back(static_cast<uint32_t>(j));
            j = ops[j].Kind == TMirrorOp::OpenTable ? b.End[j] + 1 : j + 1;
        }
        b.OwnCount[l] = static_cast<uint32_t>(b.Own.size()) - b.OwnStart[l];
        if ((l == top && !makeTop) || !useShapes) continue;
        if (guesses.size() <= level) guesses.resize(level + 1, -1);
        b.ShapeOf[l] = ShapeOfLevel(b, l, guesses[level]);
        guesses[level++] = b.ShapeOf[l];
    }
    b.PlannedKinds.clear();
    b.PlannedKeys.clear();
    b.PlannedKeyEnds.clear();
    for (const TMirrorOp& op : ops) {
        b.PlannedKinds += static_cast<char>(op.Kind);
        b.PlannedKeys.append(op.Key ? op.Key : "", op.Key ? op.KeyLen : 0);
        b.PlannedKeyEnds.push_back(static_cast<uint32_t>(b.PlannedKeys.size()));
    }
    b.PlannedTop = makeTop;
    b.PlannedEpoch = useShapes ? shapes.Epoch : 0;
}

// Protected: the shapes' string table pushed, made where there is none.
void PushShapeStrings(lua_State* L)
{
    PushRegistryTable(L, &ShapeStringsKey);
}

// The table at index, where Lua is found to lay tables out as read
// straight; null otherwise.
const TRawTable* RawTableAt(lua_State* L, int index)
{
    if (!MirrorReadsStraight || !LuaSavedTableDirectWalkWorks()) return nullptr;
    const auto* t = static_cast<const TRawTable*>(lua_topointer(L, index));
    return t && t->Type == LUA_TTABLE ? t : nullptr;
}

// The text pushed as a Lua string, the one kept at slot of the string
// table when it holds these bytes (else it is kept there from now on).
// Read straight: the string kept at slot of the array part pushed when it
// holds these bytes, checked without pushing it first; false, with nothing
// pushed, otherwise (a slot in the hash part is read through the C interface).
inline bool PushKeptStraight(lua_State* L, const TMirrorBuild& b, int slot, const char* text, size_t len)
{
    const TRawTable* t = b.RawStrings;
    if (!t || slot > t->SizeArray) return false;
    const TRawTValue& v = t->Array[slot - 1];
    if (v.Type != LUA_TSTRING) return false;
    const auto* kept = static_cast<const TRawString*>(v.Value.Gc);
    if (kept->Len != len || !SameBytes(kept->Text(), text, len)) return false;
    lua_rawgeti(L, b.Strings, slot);
    return true;
}

void PushKept(lua_State* L, const TMirrorBuild& b, int slot, const char* text, size_t len)
{
    if (slot > 0 && !(b.RawStrings && slot <= b.RawStrings->SizeArray)) {
        lua_rawgeti(L, b.Strings, slot);
        size_t keptLen = 0;
        // Anything but a string there (a script may reach the registry) is
        // taken as no match.
        const char* kept = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &keptLen) : nullptr;
        if (kept && keptLen == len && SameBytes(kept, text, len)) return;
        lua_pop(L, 1);
    }
    lua_pushlstring(L, text, len);
    if (slot > 0) {
        lua_pushvalue(L, -1);
        lua_rawseti(L, b.Strings, slot);
    }
}

// As PushKept, the straight check in line.
[[gnu::always_inline]] inline void PushKeptAt(lua_State* L, const TMirrorBuild& b, int slot, const char* text, size_t len)
{
    if (slot > 0 && PushKeptStraight(L, b, slot, text, len)) return;
    PushKept(L, b, slot, text, len);
}

void MakeTable(lua_State* L, TMirrorBuild& b, size_t level);

// Own place j of level (op index i) pushed as key and value; shape may be null.
[[gnu::always_inline]] inline void PushOwnOp(lua_State* L, TMirrorBuild& b, const TBuildShape* shape, uint32_t n, uint32_t j, size_t i)
{
    const TMirrorOp& op = (*b.Ops)[i];
    PushKeptAt(L, b, shape ? shape->Strings + static_cast<int>(j) + 1 : 0, op.Key, op.KeyLen);
    switch (op.Kind) {
    case TMirrorOp::OpenTable: MakeTable(L, b, i); break;
    case TMirrorOp::SetText:
        PushKeptAt(L, b, shape ? shape->Strings + static_cast<int>(n + j) + 1 : 0, op.TextData(), op.TextLen);
        break;
    default: lua_pushnumber(L, op.Number); break;
    }
}

// Protected: the table of level made whole and pushed (the ops in order,
// later keys over earlier ones, as assignments one by one make it).
void MakeTable(lua_State* L, TMirrorBuild& b, size_t level)
{
    if (!lua_checkstack(L, 6)) luaL_error(L, "the mirror's tables are nested too deep");
    const uint32_t n = b.OwnCount[level];
    const uint32_t* own = &b.Own[b.OwnStart[level]];
    TBuildShape* shape = b.ShapeOf[level] >= 0 ? &BuildShapes.Shapes[static_cast<size_t>(b.ShapeOf[level])] : nullptr;
    if (shape && shape->Slots > 0) {
        lua_createtable(L, 0, shape->Slots);
        for (uint32_t j : shape->Order) {
            PushOwnOp(L, b, shape, n, j, own[j]);
            lua_rawset(L, -3);
        }
        return;
    }
    lua_newtable(L);
    const int table = lua_gettop(L);
    // Learning: the full table's slots read before its last doubling.
    const bool learn = shape && shape->Slots < 0;
    uint32_t slots = 1;
    while (slots < n) slots *= 2;
    const uint32_t half = n >= 2 ? slots / 2 : 0;
    bool twice = false;
    for (uint32_t j = 0; j < n; ++j) {
        if (learn && j == half && half > 0) {
            shape->Order.assign(n, 0);
            uint32_t back = half;
            lua_pushnil(L);
            while (lua_next(L, table) != 0) {
                lua_pop(L, 1);
                size_t len = 0;
                const char* key = lua_tolstring(L, -1, &len);
                uint32_t from = 0, at = 0;
                while (at < half && (shape->KeyEnds[at] - from != len ||
                                     std::memcmp(shape->Keys.data() + from, key, len) != 0)) {
                    from = shape->KeyEnds[at];
                    ++at;
                }
                if (back > 0 && at < half) shape->Order[--back] = at;
            }
            if (back != 0) twice = true;
        }
        PushOwnOp(L, b, shape, n, j, own[j]);
        if (learn && !twice) {
            lua_pushvalue(L, -2);
            lua_rawget(L, table);
            twice = !lua_isnil(L, -1);
            lua_pop(L, 1);
        }
        lua_rawset(L, table);
    }
    if (!learn) return;
    if (twice) {
        shape->Slots = 0;
        return;
    }
    if (shape->Order.size() != n) shape->Order.assign(n, 0);
    for (uint32_t j = half; j < n; ++j) shape->Order[j] = j;
    shape->Slots = static_cast<int>(slots);
}

// Protected: the ops into the table of cache entry Entry, counted as made.
int BuildInLua(lua_State* L)
{
    auto* b = static_cast<TMirrorBuild*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    PushCacheTable(L);
    PushShapeStrings(L);
    b->Strings = lua_gettop(L);
    b->RawStrings = RawTableAt(L, b->Strings);
    lua_rawgeti(L, 1, b->Entry + 1);
    if (!PlainTable(L, -1)) return 0;
    b->Plain = true;
    const int table = lua_gettop(L);
    const size_t top = b->Ops->size();
    const uint32_t n = b->OwnCount[top];
    const uint32_t* own = &b->Own[b->OwnStart[top]];
    for (uint32_t j = 0; j < n; ++j) {
        PushOwnOp(L, *b, nullptr, n, j, own[j]);
        lua_rawset(L, table);
        const size_t i = own[j];
        b->Made = (*b->Ops)[i].Kind == TMirrorOp::OpenTable ? b->End[i] + 1 : i + 1;
    }
    return 0;
}

// One LuaMirrorMake: the path's assignment and the build of its table.
struct TMirrorMake {
    TMirrorAssign* Path = nullptr;
    TMirrorBuild* Build = nullptr;
};

// Protected: the table made of the ops and assigned at the path, Done when
// it was.
int MakeInLua(lua_State* L)
{
    auto* m = static_cast<TMirrorMake*>(lua_touserdata(L, 1));
    TMirrorAssign& a = *m->Path;
    lua_settop(L, 0);
    int cache = 0;
    if (!PushLastTable(L, a, cache)) return 0;
    const int parent = lua_gettop(L);
    PushShapeStrings(L);
    m->Build->Strings = lua_gettop(L);
    m->Build->RawStrings = RawTableAt(L, m->Build->Strings);
    lua_pushlstring(L, a.Keys.back().Data, a.Keys.back().Size);
    MakeTable(L, *m->Build, m->Build->Ops->size());
    lua_pushvalue(L, -2);
    lua_pushvalue(L, -2);
    lua_rawset(L, parent);
    // As after P={}: the new table is where the node's children are.
    TPathCache& c = PathCache;
    lua_rawseti(L, cache, static_cast<int>(c.Ends.size()) + 1);
    c.Ends.push_back(a.KeyEnds.back());
    c.Path.assign(*a.Source, 0, c.Ends.back());
    a.Done = true;
    return 0;
}

// The state of one LuaMirrorRead.
struct TMirrorReadAll {
    TMirrorAssign* Path = nullptr;
    const std::vector<TMirrorRead>* Ops = nullptr;
    int Values = 0;  // Value ops among them
    bool Done = false;
};

// Protected: the values of the ops, the subtree's table reached as
// ReadInLua reaches a node's parent, returned in order; nothing when a
// table on the way is not a plain one (the reads one by one then go
// through Lua's compiler).
int ReadAllInLua(lua_State* L)
{
    auto* r = static_cast<TMirrorReadAll*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    if (!PlainTable(L, LUA_GLOBALSINDEX)) return 0;
    if (!lua_checkstack(L, r->Values + 8)) return 0;
    PushCacheTable(L);
    // The values go below the tables they are read from.
    for (int v = 0; v < r->Values; ++v) lua_pushnil(L);
    const TMirrorAssign& a = *r->Path;
    if (a.Start < 0)
        lua_pushvalue(L, LUA_GLOBALSINDEX);
    else
        lua_rawgeti(L, 1, a.Start + 1);
    for (const TMirrorAssign::TPiece& key : a.Keys) {
        if (!PlainTable(L, -1)) return 0;
        lua_pushlstring(L, key.Data, key.Size);
        lua_rawget(L, -2);
        lua_remove(L, -2);
    }
    if (!PlainTable(L, -1)) return 0;
    // The kept keys below the subtree's table: every item's children have
    // the same few names.
    TLuaShortStrings keys(L);
    lua_pushvalue(L, -3);
    int next = 2;
    for (const TMirrorRead& op : *r->Ops) {
        switch (op.Kind) {
        case TMirrorRead::Open:
            if (!lua_checkstack(L, 4)) return 0;
            keys.Push(op.Key, op.KeyLen);
            lua_rawget(L, -2);
            if (!PlainTable(L, -1)) return 0;
            break;
        case TMirrorRead::Close: lua_pop(L, 1); break;
        case TMirrorRead::Value:
            keys.Push(op.Key, op.KeyLen);
            lua_rawget(L, -2);
            lua_replace(L, next++);
            break;
        }
    }
    lua_settop(L, 1 + r->Values);
    lua_remove(L, 1);
    r->Done = true;
    return r->Values;
}

// Whether path starts at the global a, which every read writes.
bool ThroughGlobalA(const std::string& path)
{
    return !path.empty() && path[0] == 'a' && (path.size() == 1 || path[1] == '[' || path[1] == '.');
}

// Protected: the global a set to the argument, as the last ReadInLua of a
// LuaMirrorRead's values would have left it.
int SetAInLua(lua_State* L)
{
    lua_settop(L, 1);
    lua_pushliteral(L, "a");
    lua_pushvalue(L, 1);
    lua_rawset(L, LUA_GLOBALSINDEX);
    if (ThroughGlobalA(PathCache.Path)) {
        PushCacheTable(L);
        KeepEntries(L, lua_gettop(L), 0);
    }
    return 0;
}

void MirrorCalls(lua_State* L)
{
    for (lua_CFunction f : {AssignInLua, ReadInLua, BuildInLua, MakeInLua, ReadAllInLua, SetAInLua}) {
        lua_pushlightuserdata(L, reinterpret_cast<void*>(f));
        lua_pushcfunction(L, f);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
}

}  // namespace

unsigned long LuaHostRuns = 0;

bool LuaAssignDirectly(lua_State* L, const std::string& text)
{
    TMirrorScratch scratch(text);
    TMirrorAssign& a = *scratch;
    size_t i = 0;
    if (!ParseCachedPath(L, text, a, i) || !ParseMirrorValue(text, i, a)) return false;
    const int top = lua_gettop(L);
    const bool done = ProtectedCall(L, AssignInLua, a);
    lua_settop(L, top);
    return done;
}

bool LuaAssignPieces(lua_State* L, const std::string& path, const char* field, const std::string& value, bool raw)
{
    // The path in one reused buffer: the mirror calls this once per value.
    TReusedScratch<std::string> buffer;
    std::string& whole = *buffer;
    whole.assign(path).append(field);
    TMirrorScratch scratch(whole);
    TMirrorAssign& a = *scratch;
    size_t i = 0;
    if (!ParseCachedPath(L, whole, a, i) || i != whole.size()) return false;
    if (raw) {
        a.Kind = TMirrorAssign::Quoted;
        a.Text = {value.data(), value.size()};
    } else if (!ParseMirrorLiteral(value, 0, a)) {
        return false;
    }
    const int top = lua_gettop(L);
    const bool done = ProtectedCall(L, AssignInLua, a);
    lua_settop(L, top);
    return done;
}

bool LuaMirrorNumber(const std::string& text, double& out)
{
    return ReadNumber(text, 0, out);
}

int LuaMirrorBuild(lua_State* L, const std::string& path, const std::vector<TMirrorOp>& ops)
{
    TPathCache& c = PathCache;
    if (c.L != L || c.Runs != LuaHostRuns || c.Path.size() < path.size() ||
        c.Path.compare(0, path.size(), path) != 0)
        return -1;
    TReusedScratch<TMirrorBuild> built;
    TMirrorBuild& b = *built;
    b.Ops = &ops;
    b.Made = 0;
    b.Plain = false;
    b.Entry = -1;
    for (size_t e = c.Ends.size(); e-- > 0;)
        if (c.Ends[e] == path.size()) {
            b.Entry = static_cast<int>(e);
            break;
        }
    if (b.Entry < 0) return -1;
    PlanBuild(b, false);
    const int top = lua_gettop(L);
    ++BuildsRunning;
    const bool ok = CallKept(L, BuildInLua, &b);
    --BuildsRunning;
    lua_settop(L, top);
    // As after a failed assignment: the walk may have been cut short.
    if (!ok) DropEntries(L);
    if (!b.Plain) return -1;
    return static_cast<int>(b.Made);
}

void LuaSetMirrorReadsStraight(bool on)
{
    MirrorReadsStraight = on;
}

bool LuaMirrorMake(lua_State* L, const std::string& path, const std::vector<TMirrorOp>& ops)
{
    TMirrorScratch scratch(path);
    TMirrorAssign& a = *scratch;
    size_t i = 0;
    if (!ParseCachedPath(L, path, a, i) || i != path.size()) return false;
    TReusedScratch<TMirrorBuild> built;
    TMirrorBuild& b = *built;
    b.Ops = &ops;
    PlanBuild(b, true);
    TMirrorMake m{&a, &b};
    const int top = lua_gettop(L);
    ++BuildsRunning;
    const bool ok = CallKept(L, MakeInLua, &m);
    --BuildsRunning;
    lua_settop(L, top);
    if (!ok || !a.Done) DropEntries(L);
    return ok && a.Done;
}

int LuaMirrorRead(lua_State* L, const std::string& path, const std::vector<TMirrorRead>& ops)
{
    // The global a is written by every read: a path through it would
    // change under the reads.
    if (path.empty() || ThroughGlobalA(path)) return -1;
    TMirrorScratch scratch(path);
    TMirrorAssign& a = *scratch;
    size_t i = 0;
    if (!ParseCachedPath(L, path, a, i) || i != path.size()) return -1;
    TMirrorReadAll r;
    r.Path = &a;
    r.Ops = &ops;
    for (const TMirrorRead& op : ops) r.Values += op.Kind == TMirrorRead::Value ? 1 : 0;
    // The values stay on this stack until LuaMirrorReadEnd.
    if (r.Values == 0 || !lua_checkstack(L, r.Values + 8)) return -1;
    const int top = lua_gettop(L);
    const bool ok = CallKept(L, ReadAllInLua, &r, LUA_MULTRET);
    if (!ok || !r.Done || lua_gettop(L) != top + r.Values) {
        lua_settop(L, top);
        return -1;
    }
    return r.Values;
}

namespace {

// A whole number of up to 14 digits is its digits under %.14g (a load
// reads mostly these); -0 keeps its sign.
bool WrittenAsDigits(lua_Number n)
{
    return n == std::floor(n) && std::fabs(n) < 1e14 && (n != 0 || !std::signbit(n));
}

}  // namespace

bool LuaMirrorWholeNumber(lua_State* L, int index, double& out)
{
    if (lua_type(L, index) != LUA_TNUMBER) return false;
    const lua_Number n = lua_tonumber(L, index);
    if (!WrittenAsDigits(n)) return false;
    out = n;
    return true;
}

void LuaMirrorText(lua_State* L, int index, std::string& out)
{
    const int t = lua_type(L, index);
    if (t == LUA_TSTRING) {
        size_t n = 0;
        const char* s = lua_tolstring(L, index, &n);
        out.assign(s, n);
    } else if (t == LUA_TNUMBER) {
        // Lua's own number text, made here: lua_tolstring would make a Lua
        // string outside any protected call.
        const lua_Number n = lua_tonumber(L, index);
        char buf[LUAI_MAXNUMBER2STR];
        if (WrittenAsDigits(n)) {
            const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(n));
            out.assign(buf, static_cast<size_t>(r.ptr - buf));
        } else {
            std::snprintf(buf, sizeof buf, LUA_NUMBER_FMT, n);
            out.assign(buf);
        }
    } else {
        out.clear();
    }
}

bool LuaMirrorReadEnd(lua_State* L, int count)
{
    bool ok = false;
    lua_pushlightuserdata(L, reinterpret_cast<void*>(SetAInLua));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, -2);
        ok = lua_pcall(L, 1, 0, 0) == 0;
        if (!ok) lua_pop(L, 1);
    } else {
        lua_pop(L, 1);
    }
    lua_pop(L, count);
    return ok;
}

namespace {

// Runs a="" then a=expr and leaves the value of a on the stack (nil when it
// cannot be read); false when there is no host. A plain path is read
// straight from the tables: the game reads a loaded save node by node, and
// compiling each node's path cost a load most of its time.
bool EvalToStack(const std::string& expr, bool mirror = false)
{
    if (!LuaMachine || !LuaMachine->State()) return false;
    {
        lua_State* L = LuaMachine->State();
        // Only the mirror's reads follow each other under one table; any
        // other read starts at the globals.
        if (!mirror) DropEntries(L);
        TMirrorScratch scratch(expr);
        TMirrorAssign& path = *scratch;
        size_t i = 0;
        if (ParseCachedPath(L, expr, path, i) && i == expr.size()) {
            const int top = lua_gettop(L);
            if (ProtectedCall(L, ReadInLua, path)) {
                lua_settop(L, top);
                lua_getglobal(L, "a");
                return true;
            }
            lua_settop(L, top);
        }
    }
    LuaMachine->RunCommand("a=\"\"");
    LuaMachine->RunCommand("a=" + expr);
    lua_State* L = LuaMachine->State();
    lua_pushcfunction(L, GetGlobalA);
    if (lua_pcall(L, 0, 1, 0) != 0) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    return true;
}

}  // namespace

// --- TLuaMachine ---------------------------------------------------------------------

namespace {

// Instructions between two looks for a quit request.
constexpr int QuitCheckInstructions = 1000000;

// An error outside any protected call: Lua ends the process after this.
int Panic(lua_State* L)
{
    const char* msg = lua_tostring(L, -1);
    std::fprintf(stderr, "Lua: unprotected error: %s\n", msg ? msg : "(error object is not a string)");
    return 0;
}

}  // namespace

size_t LuaMemoryCap()
{
    constexpr size_t MB = size_t(1) << 20;
    if (const char* text = std::getenv("YORV_LUA_MAX_MB"))
        if (auto v = rtl::ParseInt(text); v && *v > 0) return size_t(*v) * MB;
    return 1024 * MB;
}

TLuaMachine::TLuaMachine()
    : QuitCheck_([] { return IsMainThread() ? events::PeekQuitRequest() : std::string(); }),
      MemoryCap_(LuaMemoryCap())
{
}

void* TLuaMachine::Allocate(void* ud, void* block, size_t oldSize, size_t newSize)
{
    auto* m = static_cast<TLuaMachine*>(ud);
    if (newSize == 0) {
        m->Blocks_.Resize(block, oldSize, 0);
        m->MemoryInUse_ -= oldSize;
        return nullptr;
    }
    // A string that doubles in a loop would otherwise grow into the swap;
    // Lua turns the refusal into its "not enough memory" error.
    const size_t room = m->MemoryCap_ > m->MemoryInUse_ ? m->MemoryCap_ - m->MemoryInUse_ : 0;
    if (newSize > oldSize && newSize - oldSize > room) {
        m->MemoryCapHit_ = true;
        return nullptr;
    }
    // A failed shrink keeps the bigger block.
    void* p = m->Blocks_.Resize(block, oldSize, newSize);
    if (!p) return nullptr;
    m->MemoryInUse_ = m->MemoryInUse_ - oldSize + newSize;
    return p;
}

bool TLuaMachine::QuitCause(char* out, size_t size) noexcept
{
    try {
        if (!QuitCheck_) return false;
        const std::string cause = QuitCheck_();
        if (cause.empty()) return false;
        std::snprintf(out, size, "script stopped: %s", cause.c_str());
        return true;
    } catch (...) {
        return false;
    }
}

void TLuaMachine::CountHook(lua_State* L, lua_Debug*)
{
    // A script that never returns would leave SIGTERM and the window's close
    // unheard. No C++ object lives in this frame: lua_error does not return.
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    auto* m = static_cast<TLuaMachine*>(ud);
    if (!m) return;
    m->SinceQuitCheck_ += m->HookStep_;
    if (m->BudgetActive_) {
        m->BudgetLeft_ -= m->HookStep_;
        if (m->BudgetLeft_ <= 0) {
            // A saved file that loops would hang the game on loading.
            m->BudgetLeft_ = 0;
            luaL_where(L, 0);
            lua_pushstring(L, "instruction budget spent");
            lua_concat(L, 2);
            lua_error(L);
        }
    }
    if (m->SinceQuitCheck_ < QuitCheckInstructions) return;
    m->SinceQuitCheck_ = 0;
    m->WatchSlowCall(L);
    const bool wasSet = m->QuitStop_[0] != 0;
    if (!m->QuitCause(m->QuitStop_, sizeof m->QuitStop_)) return;
    if (!wasSet) ++LuaQuitStopsPending;
    luaL_where(L, 0);
    lua_pushstring(L, m->QuitStop_);
    lua_concat(L, 2);
    lua_error(L);
}

void TLuaMachine::WatchSlowCall(lua_State* L) noexcept
{
    // Timed from the call's first look here: a million instructions late at
    // most, and the calls themselves pay nothing.
    const auto now = std::chrono::steady_clock::now();
    if (WatchedCall_ != OuterCalls_) {
        WatchedCall_ = OuterCalls_;
        WatchedSince_ = now;
        SlowCallTold_ = false;
        return;
    }
    if (SlowCallTold_ || now - WatchedSince_ < SlowCallLimit_) return;
    SlowCallTold_ = true;
    // The innermost Lua function, past any C function it is in.
    lua_Debug ar{};
    for (int level = 0; lua_getstack(L, level, &ar); ++level) {
        if (!lua_getinfo(L, "Sl", &ar) || ar.currentline < 0) continue;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - WatchedSince_).count();
        std::fprintf(stderr, "Lua: one call has run for %lld.%01lld s and is still running, now at %s:%d\n",
                     static_cast<long long>(ms / 1000), static_cast<long long>(ms % 1000 / 100), ar.short_src,
                     ar.currentline);
        std::fflush(stderr);
        return;
    }
}

void TLuaMachine::SetHookStep(lua_State* L, int step)
{
    HookStep_ = step;
    // Only the count changes: a watch of the game's mirror may hold the hook
    // and pass the counts on to CountHook.
    lua_Hook hook = lua_gethook(L);
    lua_sethook(L, hook ? hook : CountHook, lua_gethookmask(L) | LUA_MASKCOUNT, step);
}

int TLuaMachine::PcallLimited(lua_State* L)
{
    // Fine enough that a budget stops close to its count, coarse enough that
    // the hook costs little.
    constexpr long kBudgetStep = 1000;
    const lua_Number n = luaL_checknumber(L, 1);
    luaL_checkany(L, 2);
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    auto* m = static_cast<TLuaMachine*>(ud);
    if (!m) return luaL_error(L, "pcallLimited: no host");
    const long limit = n >= 2e9 ? 2000000000L : (n > 1 ? static_cast<long>(n) : 1L);
    const bool outerActive = m->BudgetActive_;
    const long outerLeft = m->BudgetLeft_;
    // An inner budget never gives more than the outer one has left.
    const long given = outerActive ? std::min(limit, outerLeft) : limit;
    m->BudgetActive_ = true;
    m->BudgetLeft_ = given;
    const int oldStep = m->HookStep_;
    m->SetHookStep(L, static_cast<int>(kBudgetStep));
    const int status = lua_pcall(L, lua_gettop(L) - 2, LUA_MULTRET, 0);
    const long used = given - m->BudgetLeft_;
    m->BudgetActive_ = outerActive;
    m->BudgetLeft_ = outerActive ? std::max(0L, outerLeft - used) : 0;
    m->SetHookStep(L, oldStep);
    // As pcall: a quit request stays pending, so the host still ends the
    // engine function that runs this chunk.
    lua_pushboolean(L, status == 0);
    lua_replace(L, 1);
    return lua_gettop(L);
}

bool TLuaMachine::Compiles(std::string text, const std::string& chunkName, std::string& error)
{
    error.clear();
    if (!L_) {
        error = "no Lua state";
        return false;
    }
    // luaL_loadbuffer would take a precompiled chunk, which can crash the
    // virtual machine.
    if (!text.empty() && text[0] == '\033') {
        error = chunkName + ": a precompiled chunk";
        return false;
    }
    const int top = lua_gettop(L_);
    long instructions = 0;
    // A saved table compiles for sure; compiling 3.5 MB of items cost a
    // load a third of its time, and running it as much again.
    const bool table = LuaReadSavedTable(L_, text.data(), text.size(), instructions);
    const int status = table ? 0 : luaL_loadbuffer(L_, text.data(), text.size(), chunkName.c_str());
    if (status != 0) {
        const char* msg = lua_tostring(L_, -1);
        error = msg ? msg : "cannot be compiled";
    } else {
        lua_pushlightuserdata(L_, &CheckedKey);
        lua_rawget(L_, LUA_REGISTRYINDEX);
        if (lua_istable(L_, -1)) {
            TChecked& slot = Checked_[NextChecked_];
            lua_pushvalue(L_, -2);
            lua_rawseti(L_, -2, NextChecked_ + 1);
            slot.Name = chunkName;
            slot.Text = std::move(text);
            slot.Kept = true;
            slot.Table = table;
            slot.Instructions = instructions;
            NextChecked_ = (NextChecked_ + 1) % CheckedSlots;
        }
    }
    lua_settop(L_, top);
    return status == 0;
}

int TLuaMachine::CheckedLoadString(lua_State* L)
{
    // The arguments checked as Lua's own loadstring checks them, so a wrong
    // call gets the same error.
    size_t len = 0;
    const char* s = luaL_checklstring(L, 1, &len);
    const char* name = luaL_optstring(L, 2, s);
    const size_t nameLen = name == s ? len : std::strlen(name);
    if (TLuaMachine* m = FromState(L)) {
        for (int i = 0; i < CheckedSlots; ++i) {
            TChecked& slot = m->Checked_[i];
            if (!slot.Kept || slot.Text.size() != len || slot.Name.size() != nameLen ||
                std::memcmp(slot.Name.data(), name, nameLen) != 0 || std::memcmp(slot.Text.data(), s, len) != 0)
                continue;
            // A kept table is no chunk: compiled now, as it would have been.
            if (slot.Table) {
                m->DropChecked(L, i);
                break;
            }
            lua_pushlightuserdata(L, &CheckedKey);
            lua_rawget(L, LUA_REGISTRYINDEX);
            lua_rawgeti(L, -1, i + 1);
            lua_pushnil(L);
            lua_rawseti(L, -3, i + 1);
            slot.Kept = false;
            std::string().swap(slot.Text);
            if (!lua_isfunction(L, -1)) break;
            // As compiled here: the caller's globals are its environment.
            lua_pushvalue(L, LUA_GLOBALSINDEX);
            lua_setfenv(L, -2);
            return 1;
        }
    }
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 2, LUA_MULTRET);
    return lua_gettop(L);
}

void TLuaMachine::DropChecked(lua_State* L, int i)
{
    TChecked& slot = Checked_[i];
    lua_pushlightuserdata(L, &CheckedKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        lua_rawseti(L, -2, i + 1);
    }
    lua_pop(L, 1);
    slot.Kept = false;
    slot.Table = false;
    std::string().swap(slot.Text);
}

int TLuaMachine::SavedTableRead(lua_State* L)
{
    size_t len = 0;
    const char* s = luaL_checklstring(L, 1, &len);
    const lua_Number n = luaL_checknumber(L, 2);
    TLuaMachine* m = FromState(L);
    // pcallLimited's own reckoning of the budget; one running already
    // would have the chunk's instructions taken from its own.
    const long limit = n >= 2e9 ? 2000000000L : (n > 1 ? static_cast<long>(n) : 1L);
    if (!m || m->BudgetActive_) {
        lua_pushnil(L);
        return 1;
    }
    // The budget is spent a hook step (1,000) at a time.
    auto within = [limit](long instructions) { return instructions + 4000 < limit; };
    for (int i = 0; i < CheckedSlots; ++i) {
        TChecked& slot = m->Checked_[i];
        if (!slot.Kept || !slot.Table || slot.Text.size() != len || std::memcmp(slot.Text.data(), s, len) != 0)
            continue;
        if (!within(slot.Instructions)) {
            lua_pushnil(L);
            return 1;
        }
        // Handed out once: a second read gets a table of its own.
        lua_pushlightuserdata(L, &CheckedKey);
        lua_rawget(L, LUA_REGISTRYINDEX);
        lua_rawgeti(L, -1, i + 1);
        m->DropChecked(L, i);
        if (lua_istable(L, -1)) return 1;
        break;
    }
    lua_settop(L, 2);
    long instructions = 0;
    if (LuaReadSavedTable(L, s, len, instructions)) {
        if (within(instructions)) return 1;
        lua_pop(L, 1);
    }
    lua_pushnil(L);
    return 1;
}

bool TLuaMachine::QuitStopPending(lua_State* L)
{
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return ud && static_cast<TLuaMachine*>(ud)->QuitStop_[0] != 0;
}

TLuaMachine::~TLuaMachine()
{
    ClearQuitStop();
    // A later state may come at the same address.
    if (PathCache.L == L_) PathCache = TPathCache{};
    if (L_) LuaForgetSavedTexts(L_);
    if (L_) lua_close(L_);
}

void TLuaMachine::ClearQuitStop()
{
    if (QuitStop_[0] == 0) return;
    QuitStop_[0] = 0;
    --LuaQuitStopsPending;
}

TLuaMachine* TLuaMachine::FromState(lua_State* L)
{
    lua_pushlightuserdata(L, &MachineKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* m = static_cast<TLuaMachine*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return m;
}

void TLuaMachine::Init()
{
    if (L_) return;
    L_ = lua_newstate(Allocate, this);
    if (!L_) throw std::runtime_error("TLuaMachine.Init: cannot create the Lua state");
    lua_atpanic(L_, Panic);
    SetHookStep(L_, QuitCheckInstructions);
    lua_pushlightuserdata(L_, &MachineKey);
    lua_pushlightuserdata(L_, this);
    lua_rawset(L_, LUA_REGISTRYINDEX);
    // 5.0's io library also brought os, so os follows io.
    OpenLibrary(L_, luaopen_base, "");
    OpenLibrary(L_, luaopen_io, LUA_IOLIBNAME);
    OpenLibrary(L_, luaopen_os, LUA_OSLIBNAME);
    OpenLibrary(L_, luaopen_string, LUA_STRLIBNAME);
    OpenLibrary(L_, luaopen_debug, LUA_DBLIBNAME);
    OpenLibrary(L_, luaopen_table, LUA_TABLIBNAME);
    OpenLibrary(L_, luaopen_math, LUA_MATHLIBNAME);
    InstallResolvedFileOpeners(L_);
    lua_pushcfunction(L_, PcallLimited);
    lua_setglobal(L_, "pcallLimited");
    MirrorCalls(L_);
    lua_pushlightuserdata(L_, &CheckedKey);
    lua_createtable(L_, CheckedSlots, 0);
    lua_rawset(L_, LUA_REGISTRYINDEX);
    lua_getglobal(L_, "loadstring");
    lua_pushcclosure(L_, CheckedLoadString, 1);
    lua_setglobal(L_, "loadstring");
    lua_pushcfunction(L_, LuaSavedTableText);
    lua_setglobal(L_, "savedTableText");
    lua_pushcfunction(L_, LuaSavedTableWrite);
    lua_setglobal(L_, "savedTableWrite");
    lua_pushcfunction(L_, SavedTableRead);
    lua_setglobal(L_, "savedTableRead");
    LuaKeepBaseFunctions(L_);
    lua_pushcfunction(L_, LuaSavedTableAddMissing);
    lua_setglobal(L_, "savedTableAddMissing");
    lua_pushcfunction(L_, LuaSavedFileRead);
    lua_setglobal(L_, "savedFileRead");
    RegisterEngineFunctions(L_);
    lua_settop(L_, 0);
}

void TLuaMachine::SetPendingFault(std::exception_ptr fault, std::string hooks, std::string detail)
{
    // The first fault is the cause; only a shut-down request may replace it,
    // since it has to reach whoever asked for the Lua call.
    if (Pending_.Error && (IsShutdownRequest(Pending_.Error) || !IsShutdownRequest(fault))) return;
    Pending_ = {std::move(fault), std::move(hooks), std::move(detail)};
}

void TLuaMachine::EchoError()
{
    if (!ErrorEcho_) return;
    const char* msg = lua_tostring(L_, -1);
    std::fprintf(stderr, "%s\n", msg ? msg : "(error object is not a string)");
}

std::exception_ptr TLuaMachine::RunLoaded(int top, int loadStatus, const std::vector<std::optional<std::string>>* args)
{
    // A fault still pending belongs to an outer call; keep it for that one.
    TFault outer = std::exchange(Pending_, TFault{});
    ++LuaHostRuns;
    if (Depth_++ == 0) {
        ClearQuitStop();  // a stop of Lua run outside the host is not this call's
        ++OuterCalls_;
    }
    int status = loadStatus;
    int nargs = 0;
    if (status == 0 && args) {
        for (const auto& a : *args) {
            if (a)
                lua_pushlstring(L_, a->data(), a->size());
            else
                lua_pushnil(L_);
        }
        nargs = static_cast<int>(args->size());
    }
    if (status == 0) status = lua_pcall(L_, nargs, 0, 0);
    std::string error;
    if (status != 0) {
        EchoError();
        if (const char* msg = lua_tostring(L_, -1)) error = msg;
    }
    lua_settop(L_, top);
    LastFault_ = std::exchange(Pending_, std::move(outer));
    if (--Depth_ == 0) ClearQuitStop();  // the outermost call has ended
    if (MemoryCapHit_) {
        // What the scripts hold past the cap is not a state to play on (nor to
        // save over the player's files); the orderly shut-down follows.
        MemoryCapHit_ = false;
        ReportError("TLuaMachine: the scripts passed their memory cap of " + std::to_string(MemoryCap_ >> 20) +
                        " MB (YORV_LUA_MAX_MB)" + (error.empty() ? std::string() : ": " + error),
                    "mh");
    }
    return LastFault_.Error;
}

namespace {
// Key of the compiled-chunk cache in the Lua registry.
char ChunkCacheKey;
constexpr size_t ChunkCacheMaxText = 4096;   // longer texts are one-offs
constexpr int ChunkCacheMaxEntries = 4096;   // then the cache starts again
}  // namespace

int TLuaMachine::LoadCached(const std::string& text)
{
    // Event code and obj_Tick calls run the same texts every tick; compiling
    // each once is most of their cost.
    lua_pushlightuserdata(L_, &ChunkCacheKey);
    lua_rawget(L_, LUA_REGISTRYINDEX);
    if (!lua_istable(L_, -1) || ChunkCacheCount_ >= ChunkCacheMaxEntries) {
        lua_pop(L_, 1);
        lua_newtable(L_);
        lua_pushlightuserdata(L_, &ChunkCacheKey);
        lua_pushvalue(L_, -2);
        lua_rawset(L_, LUA_REGISTRYINDEX);
        ChunkCacheCount_ = 0;
    }
    lua_pushlstring(L_, text.data(), text.size());
    lua_rawget(L_, -2);
    if (lua_isfunction(L_, -1)) {
        lua_remove(L_, -2);
        return 0;
    }
    lua_pop(L_, 1);
    // The text is its own chunk name, as the 5.0 string-running call had it.
    const int status = luaL_loadbuffer(L_, text.data(), text.size(), text.c_str());
    if (status == 0 && text.size() <= ChunkCacheMaxText) {
        lua_pushlstring(L_, text.data(), text.size());
        lua_pushvalue(L_, -2);
        lua_rawset(L_, -4);
        ++ChunkCacheCount_;
    }
    lua_remove(L_, -2);
    return status;
}

std::exception_ptr TLuaMachine::DoString(const std::string& text)
{
    if (!L_) return nullptr;
    const int top = lua_gettop(L_);
    return RunLoaded(top, LoadCached(text));
}

std::exception_ptr TLuaMachine::DoStringWithArgs(const std::string& text,
                                                 const std::vector<std::optional<std::string>>& args)
{
    if (!L_) return nullptr;
    const int top = lua_gettop(L_);
    return RunLoaded(top, LoadCached(text), &args);
}

std::exception_ptr TLuaMachine::DoFile(const std::string& path)
{
    if (!L_) return nullptr;
    const int top = lua_gettop(L_);
    const std::string resolved = ResolvePathNoThrow(path.c_str());
    return RunLoaded(top, luaahead::LoadFile(L_, resolved.c_str()));
}

void TLuaMachine::HandleFault(const std::string& message)
{
    std::exception_ptr fault = std::exchange(LastFault_.Error, nullptr);
    if (!fault) return;
    if (IsShutdownRequest(fault)) std::rethrow_exception(fault);
    ReportError(message, "mhl");
}

void TLuaMachine::RunScript(const std::string& name)
{
    const std::string path = DataPath + name;
    if (DoFile(path)) HandleFault("TLuaMachine.RunScript fault - script: " + path + "\n" + LastFault_.Detail);
}

void TLuaMachine::RunCommand(const std::string& text)
{
    if (DoString(text))
        HandleFault("TLuaMachine.RunCommand - error while running script: " + text + LastFault_.Hooks + "\n" +
                    LastFault_.Detail);
}

// --- Value readers ---------------------------------------------------------------------

void LUA_Init()
{
    LuaMachine = new TLuaMachine();
    LuaMachine->Init();
}

std::string LuaQuote(const std::string& text)
{
    std::string out;
    LuaQuoteAppend(out, text);
    return out;
}

void LuaQuoteAppend(std::string& out, const std::string& text)
{
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    // Runs of plain characters go in whole.
    const char* run = text.data();
    const char* const end = run + text.size();
    for (const char* p = run; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 32 && c != 127 && c != '\\' && c != '"') continue;
        out.append(run, static_cast<size_t>(p - run));
        run = p + 1;
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            // Three digits always, so a digit that follows is not taken in.
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\%03u", static_cast<unsigned>(c));
            out += buf;
        }
        }
    }
    out.append(run, static_cast<size_t>(end - run));
    out += '"';
}

std::string LuaEvalStr(const std::string& expr)
{
    return LuaMirrorEvalStr(expr, false);
}

std::string LuaMirrorEvalStr(const std::string& expr, bool mirror)
{
    if (!EvalToStack(expr, mirror)) return {};
    lua_State* L = LuaMachine->State();
    std::string result;
    const int t = lua_type(L, -1);
    if (t == LUA_TSTRING || t == LUA_TNUMBER) {
        size_t n = 0;
        const char* s = lua_tolstring(L, -1, &n);
        result.assign(s, n);
    }
    lua_pop(L, 1);
    return result;
}

std::string LuaEvalStr2(const std::string& expr)
{
    return LuaEvalStr(expr);
}

bool LuaEvalBool(const std::string& expr)
{
    if (!EvalToStack(expr)) return false;
    lua_State* L = LuaMachine->State();
    const bool result = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return result;
}

std::vector<std::string> SplitCaretList(const std::string& text)
{
    std::vector<std::string> items;
    size_t start = 0;
    for (size_t p = text.find('^'); p != std::string::npos; p = text.find('^', start)) {
        items.push_back(text.substr(start, p - start));
        start = p + 1;
    }
    return items;
}

std::vector<std::string> LuaEvalList(const std::string& expr)
{
    return SplitCaretList(LuaEvalStr2(expr));
}

std::vector<std::string> LuaGetGameTable(const std::string& name)
{
    return LuaEvalList("GetGameTable(" + LuaQuote(name) + ")");
}

void ScriptObjTick(int32_t ms)
{
    if (LuaMachine) LuaMachine->RunCommand("obj_Tick(" + rtl::IntToStr(ms) + ")");
}

void script_Init()
{
    if (LuaMachine) LuaMachine->RunScript("Scripts/main.lua");
}

// --- Engine functions ------------------------------------------------------------------

std::string LuaArgStr(lua_State* L, int index)
{
    if (!lua_isstring(L, index)) return {};
    size_t n = 0;
    const char* s = lua_tolstring(L, index, &n);
    return std::string(s, n);
}

double LuaArgNum(lua_State* L, int index)
{
    return lua_tonumber(L, index);
}

int LuaArgCount(lua_State* L)
{
    return lua_gettop(L);
}

void LuaPushStr(lua_State* L, const std::string& s)
{
    lua_pushlstring(L, s.data(), s.size());
}

int LuaQuitStopsPending = 0;

void LuaGuardKeepFault(lua_State* L) noexcept
{
    try {
        throw;
    } catch (const ELuaScriptError& e) {
        lua_pushstring(L, e.what());
    } catch (...) {
        RecordFault(L, std::current_exception());
    }
}

int LuaGuardQuitStop(lua_State* L, int results)
{
    // A chunk this function ran was stopped for a quit request; its caller
    // must stop too, or a loop around the call would never end.
    if (TLuaMachine::QuitStopPending(L)) return luaL_error(L, "script stopped: a quit request is pending");
    return results;
}

int LuaCallGuarded(lua_State* L, TEngineFunc f)
{
    return LuaGuarded(L, f);
}

std::vector<TEngineFunctionEntry>& EngineFunctionTable()
{
    // Registration order. Rows without a function are stubs until the
    // subsystem that owns them fills them in (SetEngineFunction).
    static std::vector<TEngineFunctionEntry> table = {
        // Core script functions
        {"engine_CreateScene", nullptr, nullptr},
        {"engine_GetHelpersList", nullptr, nullptr},
        {"engine_UpdatePlayerShip", nullptr, nullptr},
        {"engine_UpdateSelectedShip", nullptr, nullptr},
        {"engine_UpdateShipPositionOnMap", nullptr, nullptr},
        {"engine_StopNavigation", nullptr, nullptr},
        {"engine_ChangeInterface", nullptr, nullptr},
        {"engine_RecalcPosition", nullptr, nullptr},
        {"engine_DeleteSaveDir", nullptr, nullptr},
        {"engine_CopySaveDir", nullptr, nullptr},
        {"engine_RegistryTexture", nullptr, nullptr},
        {"engine_IncludeDir", nullptr, nullptr},
        {"engine_IncludeTree", nullptr, nullptr},
        {"engine_BitMapList", nullptr, nullptr},
        {"engine_RegistryModel", nullptr, nullptr},
        {"engine_Error", nullptr, nullptr},
        {"engine_SetSelectable", nullptr, nullptr},
        {"engine_SetRelation", nullptr, nullptr},
        {"engine_SetStatus", nullptr, nullptr},
        {"engine_Add3DSrc", nullptr, nullptr},
        {"engine_Play3DSrc", nullptr, nullptr},
        {"engine_Stop3DSrc", nullptr, nullptr},
        {"engine_Del3DSrc", nullptr, nullptr},
        {"engine_ReloadFx", nullptr, nullptr},
        {"engine_GetSPTS", nullptr, nullptr},
        {"engine_InitPlayerShip", nullptr, nullptr},
        {"engine_AttackActuality", nullptr, nullptr},
        {"engine_GetScope", nullptr, nullptr},
        {"engine_GetObjSpeed", nullptr, nullptr},
        {"engine_CameraOnObj", nullptr, nullptr},
        {"engine_SetCursorObj", nullptr, nullptr},
        {"engine_CaptureOn", nullptr, nullptr},
        {"engine_CaptureOff", nullptr, nullptr},
        {"FirstTimeInit", nullptr, nullptr},
        {"engine_EnableRender", nullptr, nullptr},
        {"engine_SetSplash", nullptr, nullptr},
        {"engine_UpdatePostProcess", nullptr, nullptr},
        // Interface and dialog script functions
        {"engine_Desktop", nullptr, nullptr},
        {"set", nullptr, "engine_Desktop"},
        {"run", nullptr, "engine_Desktop"},
        {"get_hex", nullptr, nullptr},
        {"setfast_visible", nullptr, nullptr},
        {"setfast_text", nullptr, nullptr},
        {"getfast_text", nullptr, nullptr},
        {"getfast_visible", nullptr, nullptr},
        {"get_visible", nullptr, nullptr},
        {"engine_LoadDialog", nullptr, nullptr},
        {"engine_GetDialog", nullptr, nullptr},
        // System object and print functions
        {"engine_Include", LuaSafe<engine_Include>, nullptr},
        {"engine_Print", LuaSafe<engine_Print>, nullptr},
        {"engine_DoString", LuaSafe<engine_DoString>, nullptr},
        {"engine_PrintPhysis", LuaSafe<engine_PrintPhysis>, nullptr},
        {"engine_PrintPredicates", LuaSafe<engine_PrintPredicates>, nullptr},
        {"engine_GetTickCount", LuaSafe<engine_GetTickCount>, nullptr},
        {"engine_PrintC", LuaSafe<engine_PrintC>, nullptr},
        {"engine_PrintLog", LuaSafe<engine_PrintLog>, nullptr},
        {"engine_PrintFastLog", LuaSafe<engine_PrintFastLog>, nullptr},
        // Localisation files
        {"engine_ParseRefFile", LuaSafe<engine_ParseRefFile>, nullptr},
        {"engine_ParseRefFiles", LuaSafe<engine_ParseRefFiles>, nullptr},
        // Physics script functions
        {"engine_PhCommand", nullptr, nullptr},
        {"engine_PhRange", nullptr, nullptr},
        {"engine_PhDotRange", nullptr, nullptr},
        {"engine_PhGunGetting", nullptr, nullptr},
        {"engine_PhSetObjParam", nullptr, nullptr},
        {"engine_GetStringPhParams", nullptr, nullptr},
        {"engine_PhDotRangeHex", nullptr, nullptr},
        // World script functions
        {"engine_DelObj", nullptr, nullptr},
        {"engine_ChangeObjMesh", nullptr, nullptr},
        {"engine_AssignLocationToBru", nullptr, nullptr},
        {"engine_CreatePlanetSystem", nullptr, nullptr},
        {"engine_GetLocationsBSphereList", nullptr, nullptr},
        {"engine_GetPlanetSystemHelpersList", nullptr, nullptr},
        {"engine_AddEnvObj", nullptr, nullptr},
        {"engine_DeleteEnvObj", nullptr, nullptr},
        {"engine_LoadLocation", nullptr, nullptr},
        {"engine_GetLocationHelpersList", nullptr, nullptr},
        {"engine_AssignLocationToUHelper", nullptr, nullptr},
        {"engine_GetUniversalHelperHex", nullptr, nullptr},
        {"engine_GetHelperRange", nullptr, nullptr},
        {"engine_AddEncounterHelper", nullptr, nullptr},
        {"engine_DelGlobalHelper", nullptr, nullptr},
        {"engine_GetObjRadius", nullptr, nullptr},
        {"engine_ReloadTexture", nullptr, nullptr},
        {"engine_ReloadEnvironment", nullptr, nullptr},
        {"engine_Dump", nullptr, nullptr},
        {"engine_GetPlanetSystemHelpersList", nullptr, nullptr},  // registered twice
        // Render script functions
        {"engine_CreateVEffect", nullptr, nullptr},
        {"engine_ModifyVEffect", nullptr, nullptr},
        {"engine_SetCameraParams", nullptr, nullptr},
        {"engine_PreCacheCM", nullptr, nullptr},
        {"engine_IsHelper", nullptr, nullptr},
        {"engine_AddSlot", nullptr, nullptr},
        {"engine_AddTurretToSlot", nullptr, nullptr},
        {"engine_AddGunToSlot", nullptr, nullptr},
        {"engine_onObjForsage", nullptr, nullptr},
        {"engine_offObjForsage", nullptr, nullptr},
        {"engine_SetTurretParams", nullptr, nullptr},
        {"engine_SetCameraCommand", nullptr, nullptr},
        {"engine_SetCameraLUAOperateMode", nullptr, nullptr},
        {"engine_SetCameraAlign", nullptr, nullptr},
        {"engine_CameraSetFreeLookMode", nullptr, nullptr},
        {"engine_CameraResetFreeLookMode", nullptr, nullptr},
        {"engine_CameraSetFreeLookModeVelocity", nullptr, nullptr},
        {"engine_CameraSetFreeLookModeRotVelocity", nullptr, nullptr},
        {"engine_CameraSetPos", nullptr, nullptr},
        {"engine_CameraGetPos", nullptr, nullptr},
        {"engine_CameraSetOri", nullptr, "engine_CameraSetPos"},
        {"engine_CameraGetOri", nullptr, "engine_CameraGetPos"},
        {"engine_CameraSetFOV", nullptr, nullptr},
        {"engine_CameraSetHelperFromName", nullptr, nullptr},
        {"engine_SetCameraZoom", nullptr, nullptr},
        {"engine_clearCache", nullptr, nullptr},
        {"engine_AddMeshToCache", nullptr, nullptr},
        // Object-tree functions
        {"engine_SetVar", nullptr, nullptr},
        {"engine_GetVar", nullptr, nullptr},
        {"engine_AddVar", nullptr, nullptr},
        {"engine_AddCashedVar", nullptr, nullptr},
        {"engine_SpawnVar", nullptr, nullptr},
        {"engine_UpdateToScript", nullptr, nullptr},
        {"engine_UpdateToEngine", nullptr, nullptr},
        {"engine_SaveToFile", nullptr, nullptr},
        {"engine_LoadFromFile", nullptr, nullptr},
        {"engine_DelVar", nullptr, nullptr},
        {"engine_IsVar", nullptr, nullptr},
        {"engine_Execute", nullptr, nullptr},
        {"engine_SetParent", nullptr, nullptr},
        {"engine_GetHex", nullptr, nullptr},
        {"engine_GetPath", nullptr, nullptr},
        {"engine_GetId", nullptr, nullptr},
        {"engine_GetTable", nullptr, nullptr},
        // Sound functions
        {"engine_LoadSound", nullptr, nullptr},
        {"engine_UnloadSound", nullptr, nullptr},
        {"engine_UnloadAllSounds", nullptr, nullptr},
        {"engine_PlaySound", nullptr, nullptr},
        {"engine_StopSound", nullptr, nullptr},
        {"engine_SoundLength", nullptr, nullptr},
        {"engine_SetSoundPan", nullptr, nullptr},
        {"engine_Sound", nullptr, nullptr},
        // Service dispatcher
        {"engine_Serv", nullptr, nullptr},
        // Interface-tool functions
        {"engine_GetLineWidth", nullptr, nullptr},
        {"engine_GetDirContent", nullptr, nullptr},
        {"engine_CreateDir", nullptr, nullptr},
        {"engine_RemoveDir", nullptr, nullptr},
        {"engine_GetIniParam", nullptr, nullptr},
        {"engine_SetIniParam", nullptr, nullptr},
        {"engine_GetFov", nullptr, nullptr},
        {"engine_SetFov", nullptr, nullptr},
        {"engine_GetGeneralVolume", nullptr, nullptr},
        {"engine_SetGeneralVolume", nullptr, nullptr},
        {"engine_AnsiStr2HexString", nullptr, nullptr},
        {"engine_HexStr2AnsiString", nullptr, nullptr},
        {"engine_UpperCase", nullptr, nullptr},
        {"engine_GetTime", nullptr, nullptr},
    };
    return table;
}

bool SetEngineFunction(const std::string& name, lua_CFunction f)
{
    bool found = false;
    for (auto& row : EngineFunctionTable()) {
        if (name == row.Name) {
            row.Func = f;
            row.SameAs = nullptr;
            found = true;
        }
    }
    return found;
}

void RegisterLuaFunction(lua_State* L, const char* name, lua_CFunction f)
{
    lua_pushstring(L, name);
    lua_pushcclosure(L, f, 0);
    lua_settable(L, LUA_GLOBALSINDEX);
}

void RegisterEngineFunctions(lua_State* L)
{
    const auto& table = EngineFunctionTable();
    for (const auto& row : table) {
        lua_CFunction f = row.Func;
        if (!f && row.SameAs) {
            for (const auto& other : table)
                if (std::string(other.Name) == row.SameAs) f = other.Func;
        }
        if (f) {
            RegisterLuaFunction(L, row.Name, f);
        } else {
            // A stub that names itself in its report.
            lua_pushstring(L, row.Name);
            lua_pushstring(L, row.Name);
            lua_pushcclosure(L, LuaSafe<NotImplemented>, 1);
            lua_settable(L, LUA_GLOBALSINDEX);
        }
    }
}
