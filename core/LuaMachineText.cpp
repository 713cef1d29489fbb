// savedTableText(t): the text of a saved table, as the scripts' own Lua
// writer gives it byte for byte, built in one pass instead of a Lua string
// per key and value.
#include <algorithm>
#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/LuaMachine.h"
#include "core/LuaRawLayout.h"

namespace {

// Deeper tables are left to the scripts' writer, which meets Lua's own
// limits there.
constexpr int MaxDepth = 200;
// Tables below a table are kept on the stack while it is walked (else
// looked up again by their key, which makes a Lua string) up to this many
// slots: far below Lua's limit for one C function.
constexpr int KeptSlotsEnd = 4000;
// Shapes remembered for one text.
constexpr size_t MaxShapes = 4096;
// Entries ahead of the one written whose table's slots are asked for.
constexpr size_t TablesAhead = 2;

struct TEntry {
    // Strings point into the table, which holds them while it is written.
    const char* KeyText = nullptr;
    size_t KeyLen = 0;
    double KeyNumber = 0;
    bool KeyIsNumber = false;
    int Rank = 2;  // the writer's order: 0 "engineType", 1 numbers, 2 other strings
    int ValueType = LUA_TNIL;
    int Slot = 0;  // a table value kept on the stack, 0: looked up by its key
    const void* Table = nullptr;  // that table, to be asked for ahead
    const char* ValueText = nullptr;
    size_t ValueLen = 0;
    double ValueNumber = 0;
};

// The string keys of a table in the order of Lua's walk: tables built
// alike (the mirror's items) walk alike, so the writer's order and the
// keys' text are worked out once. Keys are known by their string's address,
// one string for each text while the tables hold them; nothing is
// allocated in Lua while a text is made from kept tables, so no collection
// runs and the addresses stay theirs for the whole text.
struct TShape {
    int Depth = 0;  // the keys' text holds this depth's indent
    std::vector<const char*> Keys;
    std::vector<uint32_t> Order;    // walk positions in the writer's order
    std::vector<uint32_t> Prefix;   // where each key's indent and "[...] = " end in Text, in the writer's order
    std::string Text;
};

// Kept between calls: a memory error inside Lua jumps over these frames,
// so nothing in them owns memory.
struct TScratch {
    // The text, grown by realloc: nothing is zeroed first, and a big block
    // moves by remapping its pages rather than copying them.
    char* Out = nullptr;
    size_t Cap = 0;      // bytes at Out
    size_t Len = 0;      // bytes of Out written
    // The lengths of the last texts, the largest the next one's first room:
    // a save's files come in turn, small and big.
    std::array<size_t, 8> Recent{};
    size_t RecentAt = 0;
    std::vector<std::vector<TEntry>> Levels;
    std::vector<std::vector<uint32_t>> Orders;
    bool Bytes = false;  // CollationIsBytes() for this text
    bool Shapes = true;  // false once a Lua string was made during this text
    std::vector<const void*> Open;  // the tables being written, outermost first
    std::string After;              // the text after the table's
    std::vector<TShape> Known;
    std::unordered_map<uint64_t, uint32_t> KnownAt;
};

TScratch& Scratch()
{
    static TScratch s;
    return s;
}

void Grow(TScratch& s, size_t n)
{
    const size_t cap = std::max(s.Cap * 2, s.Len + n + 4096);
    auto* out = static_cast<char*>(std::realloc(s.Out, cap));
    if (!out) throw std::bad_alloc();
    s.Out = out;
    s.Cap = cap;
}

// Room for n more bytes at the end of the text.
char* Room(TScratch& s, size_t n)
{
    if (s.Len + n > s.Cap) Grow(s, n);
    return s.Out + s.Len;
}

void Put(TScratch& s, const char* text, size_t n)
{
    std::memcpy(Room(s, n), text, n);
    s.Len += n;
}

// A piece of text of any length; one of up to 32 bytes (a key's indent
// and brackets) copied in line by two overlapping moves.
void PutPiece(TScratch& s, const char* text, size_t n)
{
    char* out = Room(s, n);
    if (n >= 16 && n <= 32) {
        std::memcpy(out, text, 16);
        std::memcpy(out + n - 16, text + n - 16, 16);
    } else if (n >= 8 && n < 16) {
        std::memcpy(out, text, 8);
        std::memcpy(out + n - 8, text + n - 8, 8);
    } else {
        std::memcpy(out, text, n);
    }
    s.Len += n;
}

// A short text known when built, without a call.
template <size_t N>
void PutShort(TScratch& s, const char (&text)[N])
{
    char* out = Room(s, N);
    for (size_t i = 0; i + 1 < N; ++i) out[i] = text[i];
    s.Len += N - 1;
}

void PutBlanks(TScratch& s, size_t n)
{
    std::memset(Room(s, n), ' ', n);
    s.Len += n;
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
void AppendQuoted(TScratch& s, const char* text, size_t len)
{
    // The bytes %q changes.
    static constexpr auto special = [] {
        std::array<bool, 256> t{};
        for (unsigned char c : {'"', '\\', '\n', '\r', '\0'}) t[c] = true;
        return t;
    }();
    // At most four bytes for each ("\000").
    char* out = Room(s, len * 4 + 2);
    char* const begin = out;
    *out++ = '"';
    for (const char* end = text + len; text < end; ++text) {
        const char c = *text;
        if (!special[static_cast<unsigned char>(c)]) {
            *out++ = c;
        } else if (c == '\r') {
            *out++ = '\\';
            *out++ = 'r';
        } else if (c == '\0') {
            std::memcpy(out, "\\000", 4);
            out += 4;
        } else {
            *out++ = '\\';
            *out++ = c;
        }
    }
    *out++ = '"';
    s.Len += static_cast<size_t>(out - begin);
}

void AppendNumber(TScratch& s, double x)
{
    if (x != x) {
        PutShort(s, "0/0");
    } else if (x == HUGE_VAL) {
        PutShort(s, "1/0");
    } else if (x == -HUGE_VAL) {
        PutShort(s, "-1/0");
    } else {
        char* out = Room(s, 64);
        const double whole = std::trunc(x);
        char* end;
        if (whole == x && std::fabs(x) < 1e15 && (x != 0 || !std::signbit(x))) {
            // "%.17g" of a whole number below 10^17 is its digits.
            end = std::to_chars(out, out + 64, static_cast<long long>(x)).ptr;
        } else {
            // "%.17g" (17 digits give back the same number); to_chars with a
            // precision is printf's conversion in the C locale, without its cost.
            end = std::to_chars(out, out + 64, x, std::chars_format::general, 17).ptr;
        }
        s.Len += static_cast<size_t>(end - out);
    }
}

void AppendKey(TScratch& s, const TEntry& e)
{
    PutShort(s, "[");
    if (e.KeyIsNumber)
        AppendNumber(s, e.KeyNumber);
    else
        AppendQuoted(s, e.KeyText, e.KeyLen);
    PutShort(s, "] = ");
}

// A table walked soon asked for ahead: Lua 5.1 keeps the pointer to a
// table's slots a third of the way into its 64-byte header. Only prefetched:
// were the header laid out otherwise, a useless address would be asked for,
// which is harmless.
constexpr size_t TableSlotsAt = 32;
constexpr size_t TableLines = 4;

void PrefetchSlotsOf(const void* table)
{
    const char* slots;
    std::memcpy(&slots, static_cast<const char*>(table) + TableSlotsAt, sizeof slots);
    for (size_t i = 0; i < TableLines; ++i) __builtin_prefetch(slots + 64 * i);
}

// A table's slots asked for whole (up to a kilobyte): a table of the
// mirror's items holds some twenty lines of them.
constexpr size_t MaxRawLines = 16;

void PrefetchRawSlotsOf(const TRawTable* t)
{
    const char* slots = reinterpret_cast<const char*>(t->Node);
    const size_t lines = std::min(((size_t{1} << (t->LogSizeNode & 31)) * sizeof(TRawNode) + 63) / 64, MaxRawLines);
    for (size_t i = 0; i < lines; ++i) __builtin_prefetch(slots + 64 * i);
}

// One entry of a table walked as lua_next walks it: the array part, then
// the hash part, leaving out nil values (and so the keys taken out).
template <class F>
void RawEach(const TRawTable* t, F&& f)
{
    for (int i = 0; i < t->SizeArray; ++i)
        if (t->Array[i].Type != LUA_TNIL) {
            TRawTValue key;
            key.Value.Number = i + 1;
            key.Type = LUA_TNUMBER;
            f(key, t->Array[i]);
        }
    const size_t nodes = size_t{1} << t->LogSizeNode;
    for (size_t i = 0; i < nodes; ++i) {
        const TRawNode& n = t->Node[i];
        if (n.Val.Type == LUA_TNIL) continue;
        TRawTValue key;
        key.Value = n.KeyValue;
        key.Type = n.KeyType;
        f(key, n.Val);
    }
}

// Whether the walk of the table at the top of L's stack through lua_next
// and the straight walk give the same keys and values in the same order.
bool WalksAlike(lua_State* L)
{
    const void* table = lua_topointer(L, -1);
    std::vector<std::pair<TRawTValue, TRawTValue>> raw;
    if (static_cast<const TRawTable*>(table)->Type != LUA_TTABLE) return false;
    RawEach(static_cast<const TRawTable*>(table),
            [&](const TRawTValue& k, const TRawTValue& v) { raw.emplace_back(k, v); });
    auto same = [](lua_State* l, int at, const TRawTValue& r) {
        const int type = lua_type(l, at);
        if (type != r.Type) return false;
        switch (type) {
        case LUA_TNUMBER: {
            const double n = lua_tonumber(l, at);
            return std::memcmp(&n, &r.Value.Number, sizeof n) == 0;
        }
        case LUA_TBOOLEAN: return lua_toboolean(l, at) == (r.Value.Boolean != 0);
        case LUA_TSTRING: {
            size_t len = 0;
            const char* text = lua_tolstring(l, at, &len);
            const auto* str = static_cast<const TRawString*>(r.Value.Gc);
            return str->Type == LUA_TSTRING && str->Len == len && str->Text() == text;
        }
        case LUA_TTABLE: return lua_topointer(l, at) == r.Value.Gc;
        default: return false;
        }
    };
    size_t i = 0;
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        const bool ok = i < raw.size() && same(L, -2, raw[i].first) && same(L, -1, raw[i].second);
        ++i;
        lua_pop(L, 1);
        if (!ok) {
            lua_pop(L, 1);
            return false;
        }
    }
    return i == raw.size();
}

// Tried once, in a state of its own (the game's collector sees nothing of
// it): tables with array and hash parts, keys taken out, every value kind.
bool ProbeDirectWalk()
{
    if (!LayoutMayMatch) return false;
    lua_State* L = luaL_newstate();
    if (!L) return false;
    const char* const probe =
        "local t = {10, 'a', true, {}, 0.5, -0.0}\n"
        "t[2.5] = 'x' t[-1] = false t.s1 = 'v' t.s2 = 3.25 t['a\\0b'] = 'c\\0d' t.nested = {x = 1}\n"
        "for i = 1, 40 do t['k' .. i] = i end\n"
        "for i = 1, 40, 3 do t['k' .. i] = nil end\n"
        "t[3] = nil t.s1 = nil\n"
        "local u = {} for i = 1, 20 do u[i] = i * 0.25 end u[7] = nil\n"
        "return t, {}, u, {x = 'y'}, {[1] = 1, [3] = 3, [100] = 'far'}";
    bool ok = luaL_loadstring(L, probe) == 0 && lua_pcall(L, 0, 5, 0) == 0;
    for (int i = 1; ok && i <= 5; ++i) {
        lua_pushvalue(L, i);
        ok = WalksAlike(L);
        lua_settop(L, 5);
    }
    lua_close(L);
    return ok;
}

bool DirectWalkOn = true;

bool DirectWalkWorks()
{
    static const bool works = ProbeDirectWalk();
    return works;
}

uint64_t MixKey(uint64_t h, const char* key)
{
    h ^= reinterpret_cast<uintptr_t>(key);
    h *= 0x9e3779b97f4a7c15ull;
    return h ^ (h >> 29);
}

// The index of the shape of entries (all keys strings) at depth with hash
// h, or -1.
int FindShape(const TScratch& s, uint64_t h, int depth, const std::vector<TEntry>& entries)
{
    const auto it = s.KnownAt.find(h);
    if (it == s.KnownAt.end()) return -1;
    const TShape& shape = s.Known[it->second];
    if (shape.Depth != depth || shape.Keys.size() != entries.size()) return -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (shape.Keys[i] != entries[i].KeyText) return -1;
    return static_cast<int>(it->second);
}

// Remembers the writer's order of entries (all keys strings) at depth
// under hash h.
void KeepShape(TScratch& s, uint64_t h, int depth, const std::vector<TEntry>& entries,
               const std::vector<uint32_t>& order)
{
    if (s.Known.size() >= MaxShapes || s.KnownAt.count(h)) return;
    s.KnownAt.emplace(h, static_cast<uint32_t>(s.Known.size()));
    TShape& shape = s.Known.emplace_back();
    shape.Depth = depth;
    shape.Keys.reserve(entries.size());
    for (const TEntry& e : entries) shape.Keys.push_back(e.KeyText);
    shape.Order = order;
    // The keys' text, made in the scratch text past what is written.
    const size_t at = s.Len;
    for (uint32_t i : order) {
        PutBlanks(s, static_cast<size_t>(depth) * 2 + 2);
        AppendKey(s, entries[i]);
        shape.Prefix.push_back(static_cast<uint32_t>(s.Len - at));
    }
    shape.Text.assign(s.Out + at, s.Len - at);
    s.Len = at;
}

enum class TResult { Done, HoldsItself, TooDeep, NotATable };

// Fills e's value from a value of a table walked straight; false for one
// the writer leaves out.
bool RawValueOf(TEntry& e, const TRawTValue& v)
{
    e.ValueType = v.Type;
    switch (v.Type) {
    case LUA_TSTRING: {
        const auto* str = static_cast<const TRawString*>(v.Value.Gc);
        e.ValueText = str->Text();
        e.ValueLen = str->Len;
        return true;
    }
    case LUA_TNUMBER: e.ValueNumber = v.Value.Number; return true;
    case LUA_TBOOLEAN: e.ValueNumber = v.Value.Boolean != 0; return true;
    case LUA_TTABLE:
        e.Table = v.Value.Gc;
        __builtin_prefetch(e.Table);
        return true;
    default: return false;
    }
}

// The entries of the table at the top of the stack (Raw: of table, walked
// straight) in Levels[depth], tables kept on the stack where there is room;
// false when the straight walk meets what is not a table.
template <bool Raw>
bool CollectEntries(lua_State* L, const void* table, int depth, bool& allStrings, uint64_t& hash)
{
    TScratch& s = Scratch();
    std::vector<TEntry>& entries = s.Levels[static_cast<size_t>(depth)];
    entries.clear();
    allStrings = true;
    hash = static_cast<uint64_t>(depth);
    if constexpr (Raw) {
        const auto* t = static_cast<const TRawTable*>(table);
        if (t->Type != LUA_TTABLE) return false;
        // Room for every slot first: each entry is then made in place
        // without a check of its own.
        const size_t slots = static_cast<size_t>(t->SizeArray) + (size_t{1} << t->LogSizeNode);
        if (entries.capacity() < slots) entries.reserve(slots);
        RawEach(t, [&](const TRawTValue& k, const TRawTValue& v) __attribute__((always_inline, flatten)) {
            TEntry& e = entries.emplace_back();
            if (k.Type == LUA_TSTRING) {
                const auto* str = static_cast<const TRawString*>(k.Value.Gc);
                e.KeyText = str->Text();
                e.KeyLen = str->Len;
            } else if (k.Type == LUA_TNUMBER) {
                e.KeyNumber = k.Value.Number;
                e.KeyIsNumber = true;
                e.Rank = 1;
            }
            const bool keyOk = k.Type == LUA_TSTRING || (k.Type == LUA_TNUMBER && e.KeyNumber == e.KeyNumber &&
                                                         e.KeyNumber != HUGE_VAL && e.KeyNumber != -HUGE_VAL);
            if (!keyOk || !RawValueOf(e, v)) {
                entries.pop_back();
                return;
            }
            if (IsEngineType(e)) e.Rank = 0;
            if (e.KeyIsNumber)
                allStrings = false;
            else
                hash = MixKey(hash, e.KeyText);
        });
        return true;
    }
    const int at = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, at) != 0) {
        TEntry& e = entries.emplace_back();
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
        if (!keyOk || !valueOk) {
            entries.pop_back();
            lua_pop(L, 1);
            continue;
        }
        if (e.ValueType == LUA_TSTRING)
            e.ValueText = lua_tolstring(L, -1, &e.ValueLen);
        else if (e.ValueType == LUA_TNUMBER)
            e.ValueNumber = lua_tonumber(L, -1);
        else if (e.ValueType == LUA_TBOOLEAN)
            e.ValueNumber = lua_toboolean(L, -1);
        if (IsEngineType(e)) e.Rank = 0;
        if (e.KeyIsNumber)
            allStrings = false;
        else
            hash = MixKey(hash, e.KeyText);
        if (e.ValueType == LUA_TTABLE && lua_gettop(L) < KeptSlotsEnd && lua_checkstack(L, 3)) {
            e.Table = lua_topointer(L, -1);
            __builtin_prefetch(e.Table);
            // Below the key, which the walk goes on from.
            lua_insert(L, -2);
            e.Slot = lua_gettop(L) - 1;
        } else {
            lua_pop(L, 1);
        }
    }
    return true;
}

// The table at the top of the stack (Raw: table itself, the stack left
// alone), written at indent depth * 2 blanks.
template <bool Raw>
__attribute__((flatten)) TResult AppendTable(lua_State* L, const void* table, int depth)
{
    TScratch& s = Scratch();
    const void* self = Raw ? table : lua_topointer(L, -1);
    if (std::find(s.Open.begin(), s.Open.end(), self) != s.Open.end()) return TResult::HoldsItself;
    if (depth >= MaxDepth || (!Raw && !lua_checkstack(L, 4))) return TResult::TooDeep;
    s.Open.push_back(self);
    const size_t level = static_cast<size_t>(depth);
    if (s.Levels.size() <= level) {
        s.Levels.resize(level + 1);
        s.Orders.resize(level + 1);
    }
    const int top = lua_gettop(L);
    bool allStrings = true;
    uint64_t hash = 0;
    if (!CollectEntries<Raw>(L, table, depth, allStrings, hash)) return TResult::NotATable;
    std::vector<TEntry>& entries = s.Levels[level];
    std::vector<uint32_t>& order = s.Orders[level];
    // An index: a deeper level may add shapes.
    const int shape = allStrings && s.Shapes ? FindShape(s, hash, depth, entries) : -1;
    if (shape < 0) {
        order.resize(entries.size());
        for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        if (s.Bytes)
            std::sort(order.begin(), order.end(),
                      [&](uint32_t a, uint32_t b) { return KeyBefore<true>(entries[a], entries[b]); });
        else
            std::sort(order.begin(), order.end(),
                      [&](uint32_t a, uint32_t b) { return KeyBefore<false>(entries[a], entries[b]); });
        if (allStrings && s.Shapes) KeepShape(s, hash, depth, entries, order);
    }
    PutShort(s, "{\n");
    const size_t inner = level * 2 + 2;
    // A deeper level may grow Levels and Orders: they are read by index.
    const size_t count = entries.size();
    for (size_t i = 0; i < count; ++i) {
        const TShape* known = shape < 0 ? nullptr : &s.Known[static_cast<size_t>(shape)];
        const uint32_t at = known ? known->Order[i] : s.Orders[level][i];
        // The slots of a table written a few entries on, whose header was
        // asked for in the walk above.
        if (i + TablesAhead < count) {
            const uint32_t ahead = known ? known->Order[i + TablesAhead] : s.Orders[level][i + TablesAhead];
            if (const void* t = s.Levels[level][ahead].Table) {
                if constexpr (Raw)
                    PrefetchRawSlotsOf(static_cast<const TRawTable*>(t));
                else
                    PrefetchSlotsOf(t);
            }
        }
        // And the header of one further on again: in a long list the one
        // asked for in the walk has long left the cache.
        if (i + 2 * TablesAhead < count) {
            const uint32_t ahead = known ? known->Order[i + 2 * TablesAhead] : s.Orders[level][i + 2 * TablesAhead];
            if (const void* t = s.Levels[level][ahead].Table) __builtin_prefetch(t);
        }
        // Not read once a deeper level has run (it may move Levels).
        const TEntry& e = s.Levels[level][at];
        if (known) {
            const uint32_t from = i ? known->Prefix[i - 1] : 0;
            PutPiece(s, known->Text.data() + from, known->Prefix[i] - from);
        } else {
            PutBlanks(s, inner);
            AppendKey(s, e);
        }
        switch (e.ValueType) {
        case LUA_TSTRING: AppendQuoted(s, e.ValueText, e.ValueLen); break;
        case LUA_TNUMBER: AppendNumber(s, e.ValueNumber); break;
        case LUA_TBOOLEAN:
            if (e.ValueNumber != 0)
                PutShort(s, "true");
            else
                PutShort(s, "false");
            break;
        default: {
            if constexpr (Raw) {
                const TResult r = AppendTable<true>(L, e.Table, depth + 1);
                if (r != TResult::Done) return r;
                break;
            }
            if (e.Slot) {
                lua_pushvalue(L, e.Slot);
            } else {
                // A Lua string is made: a collection may run, and a
                // finalizer with it.
                s.Shapes = false;
                if (e.KeyIsNumber)
                    lua_pushnumber(L, e.KeyNumber);
                else
                    lua_pushlstring(L, e.KeyText, e.KeyLen);
                lua_rawget(L, top);
            }
            const TResult r = AppendTable<false>(L, nullptr, depth + 1);
            if (r != TResult::Done) {
                lua_settop(L, top);
                return r;
            }
            lua_pop(L, 1);
        }
        }
        PutShort(s, ",\n");
    }
    PutBlanks(s, inner - 2);
    PutShort(s, "}");
    lua_settop(L, top);
    s.Open.pop_back();
    return TResult::Done;
}

}  // namespace

namespace {

// Texts savedTableText kept on the host's side for savedTableWrite, each
// until it is written or its token is collected (a save stopped between).
struct TKeptText {
    uint64_t Serial;
    const void* Registry;  // the state's, whose tokens these are
    char* Data;
    size_t Len;
};
// Never destroyed: texts kept at exit stay the state's, not a leak.
std::vector<TKeptText>& KeptTexts = *new std::vector<TKeptText>();
uint64_t KeptSerial = 0;
// The tokens by their serials, held weakly.
char KeptTokensKey;
const char* const KeptTextType = "savedTableText";

const void* RegistryOf(lua_State* L)
{
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    const void* registry = lua_topointer(L, -1);
    lua_pop(L, 1);
    return registry;
}

// The weak table of tokens pushed, made where there is none.
void PushKeptTokens(lua_State* L)
{
    lua_pushlightuserdata(L, &KeptTokensKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, &KeptTokensKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// The text in the scratch moved to the kept ones, its token pushed.
void KeepText(lua_State* L, TScratch& s)
{
    const void* registry = RegistryOf(L);
    PushKeptTokens(L);
    const int tokens = lua_gettop(L);
    // Texts whose tokens went: a save that stopped before writing.
    for (size_t i = 0; i < KeptTexts.size();) {
        if (KeptTexts[i].Registry == registry) {
            lua_pushnumber(L, static_cast<lua_Number>(KeptTexts[i].Serial));
            lua_rawget(L, tokens);
            const bool gone = lua_isnil(L, -1);
            lua_pop(L, 1);
            if (gone) {
                std::free(KeptTexts[i].Data);
                KeptTexts.erase(KeptTexts.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
        }
        ++i;
    }
    KeptTexts.reserve(KeptTexts.size() + 1);
    auto* serial = static_cast<uint64_t*>(lua_newuserdata(L, sizeof(uint64_t)));
    *serial = ++KeptSerial;
    luaL_newmetatable(L, KeptTextType);
    lua_setmetatable(L, -2);
    lua_pushnumber(L, static_cast<lua_Number>(*serial));
    lua_pushvalue(L, -2);
    lua_rawset(L, tokens);
    // Nothing below allocates: the text changes hands whole.
    KeptTexts.push_back({*serial, registry, s.Out, s.Len});
    s.Out = nullptr;
    s.Cap = 0;
}

}  // namespace

int LuaSavedTableText(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    size_t beforeLen = 0, afterLen = 0;
    const char* before = luaL_optlstring(L, 2, "", &beforeLen);
    const char* after = luaL_optlstring(L, 3, "", &afterLen);
    const bool keep = lua_toboolean(L, 4);
    TScratch& s = Scratch();
    s.Len = 0;
    // Room for the largest of the last few texts (the same game saved again:
    // its big file after its small ones), with some to spare, so it is not
    // grown step by step, each step a copy of what was written.
    const size_t like = *std::max_element(s.Recent.begin(), s.Recent.end());
    if (!s.Out || s.Cap < like + like / 8) Grow(s, like + like / 8);
    Put(s, before, beforeLen);
    s.After.assign(after, afterLen);
    lua_settop(L, 1);
    s.Bytes = CollationIsBytes();
    const size_t start = s.Len;
    auto write = [&](bool raw) {
        s.Len = start;
        s.Open.clear();
        s.Known.clear();
        s.KnownAt.clear();
        s.Shapes = true;
        return raw ? AppendTable<true>(L, lua_topointer(L, 1), 0) : AppendTable<false>(L, nullptr, 0);
    };
    TResult r = write(DirectWalkOn && DirectWalkWorks());
    // The straight walk changed nothing: what it could not read is walked
    // again through the C interface.
    if (r == TResult::NotATable) r = write(false);
    if (r == TResult::HoldsItself) {
        lua_pushliteral(L, "saveData: the table holds itself");
        return lua_error(L);
    }
    if (r == TResult::TooDeep) {
        lua_pushnil(L);
        return 1;
    }
    Put(s, s.After.data(), s.After.size());
    s.Recent[s.RecentAt++ % s.Recent.size()] = s.Len;
    if (keep) {
        KeepText(L, s);
        return 1;
    }
    lua_pushlstring(L, s.Out, s.Len);
    // A big save's text is not kept between saves.
    if (s.Cap > (1u << 20)) {
        std::free(s.Out);
        s.Out = nullptr;
        s.Cap = 0;
    }
    return 1;
}

int LuaSavedTableWrite(lua_State* L)
{
    // As f:write: the file checked first, then the text.
    FILE** f = static_cast<FILE**>(luaL_checkudata(L, 1, LUA_FILEHANDLE));
    if (!*f) luaL_error(L, "attempt to use a closed file");
    const uint64_t serial = *static_cast<const uint64_t*>(luaL_checkudata(L, 2, KeptTextType));
    const auto it = std::find_if(KeptTexts.begin(), KeptTexts.end(),
                                 [serial](const TKeptText& k) { return k.Serial == serial; });
    if (it == KeptTexts.end()) return luaL_error(L, "savedTableWrite: the text was written already");
    const TKeptText kept = *it;
    KeptTexts.erase(it);
    const bool ok = std::fwrite(kept.Data, 1, kept.Len, *f) == kept.Len;
    // f:write's results: true, or nil, the error's text and number.
    const int en = errno;
    std::free(kept.Data);
    if (ok) {
        lua_pushboolean(L, 1);
        return 1;
    }
    lua_pushnil(L);
    lua_pushfstring(L, "%s", std::strerror(en));
    lua_pushinteger(L, en);
    return 3;
}

void LuaForgetSavedTexts(lua_State* L)
{
    const void* registry = RegistryOf(L);
    for (size_t i = KeptTexts.size(); i-- > 0;)
        if (KeptTexts[i].Registry == registry) {
            std::free(KeptTexts[i].Data);
            KeptTexts.erase(KeptTexts.begin() + static_cast<std::ptrdiff_t>(i));
        }
}

size_t LuaSavedTextsKept()
{
    return KeptTexts.size();
}

void LuaSetSavedTableDirectWalk(bool on)
{
    DirectWalkOn = on;
}

bool LuaSavedTableDirectWalkWorks()
{
    return DirectWalkWorks();
}
