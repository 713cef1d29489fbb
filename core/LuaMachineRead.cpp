// The host's side of loading a saved file: the table a text in the saved
// table writer's own form holds, built straight from the text as compiling
// and running it would build it (savedTableRead), and the scripts' walk for
// the nodes a loaded table names that the tree lacks (savedTableAddMissing).
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/LuaMachine.h"
#include "core/LuaRawLayout.h"
#include "core/LuaShortStrings.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Deeper tables are left to Lua, which meets its own limits there (a
// register a level; its parser's levels, which count the host's C calls
// too).
constexpr int MaxDepth = 64;
// Lua keeps a chunk's constants in one array of at most 2^18 - 1; a text
// with more of them than this, or near it, is left to Lua's compiler.
constexpr size_t MaxConstants = 262000;

enum class TKind : uint8_t { Table, StringKey, NumberKey, String, Number, Boolean };

// One token of the text; a table's Size is its fields, its subtrees follow.
// Sixteen bytes: the tokens of a save's items file fill 9 MB, written once
// and read once, so every byte of one is a cache line's worth of misses.
struct TItem {
    TKind Kind;
    bool Decoded = false;  // the string's bytes are in the scratch's Decoded
    uint32_t Size = 0;     // a string's length, a table's fields
    union {
        size_t At = 0;  // a string's first byte
        double Number;  // a number, or a boolean as 0 / 1
    };
    static TItem Table() { return {TKind::Table, false, 0, {}}; }
    static TItem String(TKind kind, bool decoded, uint32_t size, size_t at) { return {kind, decoded, size, {at}}; }
    static TItem Value(TKind kind, double number)
    {
        TItem item{kind, false, 0, {}};
        item.Number = number;
        return item;
    }
};
static_assert(sizeof(TItem) == 16);

// Kept between calls: a memory error inside Lua jumps over the frames that
// build the tables, so nothing in them owns memory.
struct TScratch {
    std::vector<TItem> Items;
    std::string Decoded;
    bool Busy = false;  // a collection's finaliser may run Lua, which may read again
};

TScratch& Scratch()
{
    thread_local TScratch scratch;
    return scratch;
}

// Byte classes: 1 a blank, 2 a byte that ends a string's plain run.
struct TClasses {
    uint8_t Of[256] = {};
    constexpr TClasses()
    {
        for (unsigned char c : {' ', '\n', '\r', '\t', '\f', '\v'}) Of[c] |= 1;
        for (unsigned char c : {'"', '\\', '\n', '\r'}) Of[c] |= 2;
    }
};
constexpr TClasses Classes;

bool IsBlank(char c)
{
    return Classes.Of[static_cast<unsigned char>(c)] & 1;
}

bool EndsPlainRun(char c)
{
    return Classes.Of[static_cast<unsigned char>(c)] & 2;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Where a string's plain run from p ends: its first '"', '\\', '\n' or
// '\r', else end. Sixteen or eight bytes a step: a saved table is mostly
// short quoted names, scanned byte by byte they took a sixth of its reading.
const char* PlainRunEnd(const char* p, const char* end)
{
    static_assert(std::endian::native == std::endian::little);
    constexpr uint64_t Ones = 0x0101010101010101ull;
    constexpr uint64_t Highs = 0x8080808080808080ull;
    // The lowest flagged byte of each test is its first zero byte, exactly
    // (a borrow flags only bytes above a zero one).
    const auto zeroBytes = [](uint64_t x) { return (x - Ones) & ~x & Highs; };
#ifdef __SSE2__
    // Sixteen at a time where sixteen are left: most names end in the first.
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                                          _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
        if (const int mask = _mm_movemask_epi8(hits)) return p + std::countr_zero(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        const uint64_t hit = zeroBytes(w ^ (Ones * '"')) | zeroBytes(w ^ (Ones * '\\')) |
                             zeroBytes(w ^ (Ones * '\n')) | zeroBytes(w ^ (Ones * '\r'));
        if (hit) return p + (std::countr_zero(hit) >> 3);
        p += 8;
    }
    while (p != end && !EndsPlainRun(*p)) ++p;
    return p;
}

// What may follow a number, a boolean or "return" here: anything Lua's
// lexer might take into the same token is refused.
bool EndsToken(char c)
{
    return IsBlank(c) || c == ',' || c == ';' || c == '}' || c == ']' || c == '{' || c == '/' || c == '"';
}

// The text's tokens as Lua's lexer and parser take them, for the forms the
// writer makes: "return", one table constructor of "[key] = value" fields,
// keys strings or numbers, values strings, numbers (also 0/0, 1/0 and
// -1/0, divided when run), booleans and tables. Anything else is refused.
class TParser {
public:
    TParser(const char* text, size_t len, TScratch& s) : Begin_(text), P_(text), End_(text + len), S_(s) {}

    bool Chunk()
    {
        Blanks();
        if (End_ - P_ < 7 || std::memcmp(P_, "return", 6) != 0 || !(IsBlank(P_[6]) || P_[6] == '{')) return false;
        P_ += 6;
        Blanks();
        if (P_ == End_ || *P_ != '{' || !Table()) return false;
        Blanks();
        if (P_ != End_ && *P_ == ';') {
            ++P_;
            Blanks();
        }
        return P_ == End_;
    }

    long Fields = 0;
    long Tables = 0;
    size_t Constants = 0;  // constants' uses; the distinct ones are fewer

private:
    void Blanks()
    {
        while (P_ != End_ && IsBlank(*P_)) ++P_;
    }

    // Blanks where the writer breaks a line: its indentation is a run of
    // spaces, passed over eight at a time.
    void LineBlanks()
    {
        static_assert(std::endian::native == std::endian::little);
        for (;;) {
            if (End_ - P_ >= 8) {
                uint64_t w;
                std::memcpy(&w, P_, 8);
                // Zero bytes are spaces; the first other byte ends the run.
                const uint64_t other = w ^ 0x2020202020202020ull;
                if (other == 0) {
                    P_ += 8;
                    continue;
                }
                P_ += std::countr_zero(other) >> 3;
            }
            if (P_ == End_ || !IsBlank(*P_)) return;
            ++P_;
        }
    }

    bool Table()
    {
        if (++Depth_ > MaxDepth) return false;
        const size_t open = S_.Items.size();
        S_.Items.push_back(TItem::Table());
        ++P_;
        uint32_t fields = 0;
        for (;;) {
            LineBlanks();
            if (P_ == End_) return false;
            if (*P_ == '}') break;
            if (*P_ != '[') return false;
            ++P_;
            Blanks();
            if (!Key()) return false;
            if (End_ - P_ >= 4 && std::memcmp(P_, "] = ", 4) == 0) {
                // The writer's own "] = ": the blanks and checks below, passed.
                P_ += 4;
            } else {
                Blanks();
                if (P_ == End_ || *P_ != ']') return false;
                ++P_;
                Blanks();
                if (P_ == End_ || *P_ != '=') return false;
                ++P_;
                if (P_ != End_ && *P_ == '=') return false;
            }
            Blanks();
            if (!Value()) return false;
            if (++fields == 0) return false;
            Blanks();
            if (P_ != End_ && (*P_ == ',' || *P_ == ';')) {
                ++P_;
                continue;
            }
            if (P_ == End_ || *P_ != '}') return false;
            break;
        }
        ++P_;
        S_.Items[open].Size = fields;
        Fields += fields;
        ++Tables;
        --Depth_;
        return true;
    }

    bool Key()
    {
        if (P_ == End_) return false;
        ++Constants;
        if (*P_ == '"') return String(TKind::StringKey);
        double v;
        if (!SignedNumber(v)) return false;
        S_.Items.push_back(TItem::Value(TKind::NumberKey, v));
        return true;
    }

    bool Value()
    {
        if (P_ == End_) return false;
        const char c = *P_;
        if (c == '{') return Table();
        ++Constants;
        if (c == '"') return String(TKind::String);
        if (c == 't' || c == 'f') {
            const std::string_view word = c == 't' ? "true" : "false";
            if (static_cast<size_t>(End_ - P_) <= word.size() || std::memcmp(P_, word.data(), word.size()) != 0 ||
                !EndsToken(P_[word.size()]) || P_[word.size()] == '/')
                return false;
            P_ += word.size();
            S_.Items.push_back(TItem::Value(TKind::Boolean, c == 't' ? 1.0 : 0.0));
            return true;
        }
        double v;
        if (!SignedNumber(v)) return false;
        if (P_ != End_ && *P_ == '/') {
            // The writer's NaN and infinities: Lua folds no division by
            // zero, the run divides (which gives the machine's own NaN).
            if (v != 0 && v != 1 && v != -1) return false;
            ++P_;
            if (P_ == End_ || *P_ != '0') return false;
            ++P_;
            if (P_ != End_ && (!EndsToken(*P_) || *P_ == '/')) return false;
            volatile double zero = 0;
            v = v / zero;
            ++Constants;
        }
        S_.Items.push_back(TItem::Value(TKind::Number, v));
        return true;
    }

    // An optional minus, then a numeral of digits, a point and an exponent
    // as Lua's lexer reads it (strtod, the point being the C library's).
    bool SignedNumber(double& out)
    {
        bool negative = false;
        if (*P_ == '-') {
            negative = true;
            ++P_;
        }
        if (P_ == End_ || !IsDigit(*P_)) return false;
        const char* start = P_;
        uint64_t whole = 0;
        while (P_ != End_ && IsDigit(*P_)) whole = whole * 10 + static_cast<uint64_t>(*P_++ - '0');
        const bool digitsOnly = P_ == End_ || (*P_ != '.' && *P_ != 'e' && *P_ != 'E');
        if (digitsOnly && P_ - start <= 15 && (P_ == End_ || EndsToken(*P_))) {
            // Up to 15 digits are a whole number below 2^53, which strtod
            // gives exactly.
            if (whole == 0 && negative) return false;
            out = negative ? -static_cast<double>(whole) : static_cast<double>(whole);
            return true;
        }
        if (P_ != End_ && *P_ == '.') {
            ++P_;
            while (P_ != End_ && IsDigit(*P_)) ++P_;
        }
        if (P_ != End_ && (*P_ == 'e' || *P_ == 'E')) {
            ++P_;
            if (P_ != End_ && (*P_ == '+' || *P_ == '-')) ++P_;
            if (P_ == End_ || !IsDigit(*P_)) return false;
            while (P_ != End_ && IsDigit(*P_)) ++P_;
        }
        // More of the numeral ("1.2.3", "0x1", "1e5f") is Lua's to judge.
        if (P_ != End_ && !EndsToken(*P_)) return false;
        char digits[64];
        const size_t len = static_cast<size_t>(P_ - start);
        if (len >= sizeof digits) return false;
        std::memcpy(digits, start, len);
        digits[len] = '\0';
        char* end = nullptr;
        const double v = std::strtod(digits, &end);
        if (end != digits + len) return false;
        // Lua keeps one constant for 0 and -0: which sign a zero gets
        // depends on the first in the text.
        if (v == 0 && negative) return false;
        out = negative ? -v : v;
        return true;
    }

    // A string in double quotes, escapes as Lua 5.1 reads them.
    bool String(TKind kind)
    {
        ++P_;
        const char* start = P_;
        P_ = PlainRunEnd(P_, End_);
        if (P_ == End_ || *P_ == '\n' || *P_ == '\r') return false;
        if (*P_ == '"') {
            if (P_ - start > static_cast<ptrdiff_t>(UINT32_MAX)) return false;
            S_.Items.push_back(TItem::String(kind, false, static_cast<uint32_t>(P_ - start), static_cast<size_t>(start - Begin_)));
            ++P_;
            return true;
        }
        const size_t at = S_.Decoded.size();
        S_.Decoded.append(start, static_cast<size_t>(P_ - start));
        while (P_ != End_) {
            const char c = *P_;
            if (c == '"') break;
            if (c == '\n' || c == '\r') return false;
            if (c != '\\') {
                S_.Decoded.push_back(c);
                ++P_;
                continue;
            }
            if (++P_ == End_) return false;
            const size_t took = LuaStringEscape(P_, End_, S_.Decoded);
            if (took == 0) return false;
            P_ += took;
        }
        if (P_ == End_) return false;
        const size_t len = S_.Decoded.size() - at;
        if (len > UINT32_MAX) return false;
        S_.Items.push_back(TItem::String(kind, true, static_cast<uint32_t>(len), at));
        ++P_;
        return true;
    }

    const char* Begin_;
    const char* P_;
    const char* End_;
    TScratch& S_;
    int Depth_ = 0;
};

// Lua's constructor sizes its table by its field count in its own
// floating-point byte.
int TableSize(uint32_t fields)
{
    unsigned x = fields;
    int e = 0;
    while (x >= 16) {
        x = (x + 1) >> 1;
        ++e;
    }
    if (x < 8) return static_cast<int>(x);
    const int fb = ((e + 1) << 3) | (static_cast<int>(x) - 8);
    const int fe = (fb >> 3) & 31;
    return fe == 0 ? fb : ((fb & 7) + 8) << (fe - 1);
}

// The distinct constants the text's chunk would hold.
size_t DistinctConstants(const char* text, const TScratch& s)
{
    std::unordered_set<std::string_view> strings;
    std::unordered_set<double> numbers;
    for (const TItem& item : s.Items) {
        switch (item.Kind) {
        case TKind::StringKey:
        case TKind::String:
            strings.insert(std::string_view((item.Decoded ? s.Decoded.data() : text) + item.At, item.Size));
            break;
        case TKind::NumberKey:
        case TKind::Number:
            // A division's two operands, whatever it gave.
            if (item.Number != item.Number || item.Number == 1 / 0.0 || item.Number == -1 / 0.0) {
                numbers.insert(0.0);
                numbers.insert(1.0);
                numbers.insert(-1.0);
            } else {
                numbers.insert(item.Number);
            }
            break;
        case TKind::Boolean:
            numbers.insert(item.Number + 0.5);  // stands apart from every number
            break;
        case TKind::Table:
            break;
        }
    }
    return strings.size() + numbers.size();
}

// Pushes the value of Items[i] (a table with its subtree), i past it.
void Push(lua_State* L, const char* text, const TScratch& s, TLuaShortStrings& strings, size_t& i)
{
    const TItem& item = s.Items[i++];
    switch (item.Kind) {
    case TKind::Table: {
        lua_createtable(L, 0, TableSize(item.Size));
        for (uint32_t f = 0; f < item.Size; ++f) {
            Push(L, text, s, strings, i);
            Push(L, text, s, strings, i);
            lua_rawset(L, -3);
        }
        break;
    }
    case TKind::StringKey:
    case TKind::String:
        strings.Push((item.Decoded ? s.Decoded.data() : text) + item.At, item.Size);
        break;
    case TKind::NumberKey:
    case TKind::Number:
        lua_pushnumber(L, item.Number);
        break;
    case TKind::Boolean:
        lua_pushboolean(L, item.Number != 0);
        break;
    }
}

}  // namespace

size_t LuaStringEscape(const char* p, const char* end, std::string& out)
{
    const char e = *p;
    switch (e) {
    case 'a': out.push_back('\a'); return 1;
    case 'b': out.push_back('\b'); return 1;
    case 'f': out.push_back('\f'); return 1;
    case 'n': out.push_back('\n'); return 1;
    case 'r': out.push_back('\r'); return 1;
    case 't': out.push_back('\t'); return 1;
    case 'v': out.push_back('\v'); return 1;
    case '\n':
    case '\r':
        // A line break; a "\n\r" or "\r\n" pair is one.
        out.push_back('\n');
        return p + 1 != end && (p[1] == '\n' || p[1] == '\r') && p[1] != e ? 2 : 1;
    default: break;
    }
    if (IsDigit(e)) {
        int v = 0;
        size_t k = 0;
        for (; k < 3 && p + k != end && IsDigit(p[k]); ++k) v = v * 10 + (p[k] - '0');
        if (v > 255) return 0;
        out.push_back(static_cast<char>(v));
        return k;
    }
    // "\\", "\"", "\'" and any other byte: the byte itself.
    out.push_back(e);
    return 1;
}

bool LuaReadSavedTable(lua_State* L, const char* text, size_t len, long& instructions)
{
    TScratch& s = Scratch();
    if (s.Busy) return false;
    // Lua reads a numeral in the C library's numbers, trying its locale's
    // point when "." fails: strtod here is that only with a point.
    const lconv* lc = std::localeconv();
    if (!lc || !lc->decimal_point || std::strcmp(lc->decimal_point, ".") != 0) return false;
    s.Items.clear();
    s.Decoded.clear();
    TParser parser(text, len, s);
    if (!parser.Chunk()) return false;
    if (parser.Constants >= MaxConstants && DistinctConstants(text, s) >= MaxConstants) return false;
    // A field runs at most a key's and a value's load, a division and the
    // store; a table its creation; the chunk its two returns.
    instructions = 5 * parser.Fields + parser.Tables + 2;
    // Two levels a table, the kept strings' two.
    if (!lua_checkstack(L, 2 * MaxDepth + 10)) return false;
    s.Busy = true;
    const int top = lua_gettop(L);
    TLuaShortStrings strings(L);
    size_t i = 0;
    Push(L, text, s, strings, i);
    lua_replace(L, top + 1);
    lua_settop(L, top + 1);
    s.Busy = false;
    return true;
}

namespace {

// Registry key of the base functions the scripts' addMissing calls, as the
// libraries made them.
char BaseKey;

bool Intact(lua_State* L)
{
    lua_pushlightuserdata(L, &BaseKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    bool same = true;
    lua_rawgeti(L, -1, 1);
    lua_getglobal(L, "pairs");
    same = same && lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    lua_rawgeti(L, -1, 2);
    lua_getglobal(L, "type");
    same = same && lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    lua_rawgeti(L, -1, 3);
    lua_getglobal(L, "string");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "find");
        same = same && lua_rawequal(L, -1, -3);
        lua_pop(L, 1);
    } else {
        same = false;
    }
    lua_pop(L, 3);
    return same;
}

// Stack slots of the string "engineType", of the path buffer and of the
// two functions' names, made once a walk.
constexpr int TypeSlot = 3, PathSlot = 4, IsVarSlot = 5, AddVarSlot = 6;

// The global named at slot, as lua_getglobal gets it.
void GetGlobalAt(lua_State* L, int slot)
{
    lua_pushvalue(L, slot);
    lua_gettable(L, LUA_GLOBALSINDEX);
}

// The host's engine_IsVar as registered and its answer for a path without a
// Lua call (LuaSetIsVarDirect).
lua_CFunction IsVarRegistered = nullptr;
TIsVarDirect IsVarDirect = nullptr;
lua_Hook IsVarQuietHook = nullptr;

// The walk's path, in a userdata at PathSlot (a Lua error jumps over the
// walk's frames, so they own no memory; a walk run from inside a call has
// its own): room for size bytes, its first bytes kept.
char* PathRoom(lua_State* L, size_t size)
{
    const size_t room = lua_objlen(L, PathSlot);
    char* path = static_cast<char*>(lua_touserdata(L, PathSlot));
    if (size <= room) return path;
    char* grown = static_cast<char*>(lua_newuserdata(L, std::max(size, 2 * room)));
    std::memcpy(grown, path, room);
    lua_replace(L, PathSlot);
    return grown;
}

void PushPath(lua_State* L, size_t len)
{
    lua_pushlstring(L, static_cast<const char*>(lua_touserdata(L, PathSlot)), len);
}

// engine_IsVar(path) == value, as the script compares, for the path's first
// len bytes. The host's own function, while no hook would see the call,
// answers directly; any other is called.
bool IsVarIs(lua_State* L, size_t len, lua_Number value)
{
    GetGlobalAt(L, IsVarSlot);
    if (IsVarDirect && lua_tocfunction(L, -1) == IsVarRegistered &&
        ((lua_gethookmask(L) & (LUA_MASKCALL | LUA_MASKRET)) == 0 || lua_gethook(L) == IsVarQuietHook)) {
        lua_pop(L, 1);
        return IsVarDirect(L, static_cast<const char*>(lua_touserdata(L, PathSlot)), len) == value;
    }
    PushPath(L, len);
    lua_call(L, 1, 1);
    const bool is = lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) == value;
    lua_pop(L, 1);
    return is;
}

// engine_AddVar(path, key[, engineType at index type]) for the path's
// first len bytes.
void AddVar(lua_State* L, size_t len, int k, int type)
{
    GetGlobalAt(L, AddVarSlot);
    PushPath(L, len);
    lua_pushvalue(L, k);
    if (type != 0) lua_pushvalue(L, type);
    lua_call(L, type != 0 ? 3 : 2, 0);
}

bool RawMissingWalkOn = true;

// Lua 5.1's tag of a key whose value the collector found cleared.
constexpr int DeadKeyType = LUA_TTHREAD + 3;

// Whether the walk may take the entries it wants straight from the table:
// a fresh item's table is mostly values, each a lua_next the walk drops.
bool RawMissingWalk()
{
    return RawMissingWalkOn && LuaSavedTableDirectWalkWorks();
}

// The walk takes string keys, but neither "engineType" nor a dotted one.
bool TakenKey(const char* key, size_t keyLen)
{
    return !((keyLen == 10 && std::memcmp(key, "engineType", 10) == 0) || std::memchr(key, '.', keyLen));
}

// From node from on, the first entry the walk takes (a string key, a value
// a table or, not fresh, a string or number), in lua_next's order: the
// array part holds no string key. Its node, or the node count.
size_t NextTaken(const TRawTable& t, size_t from, bool fresh)
{
    const size_t nodes = size_t{1} << t.LogSizeNode;
    for (size_t i = from; i < nodes; ++i) {
        const TRawNode& n = t.Node[i];
        if (n.KeyType != LUA_TSTRING) continue;
        const int vt = n.Val.Type;
        if (!(vt == LUA_TTABLE || (!fresh && (vt == LUA_TSTRING || vt == LUA_TNUMBER)))) continue;
        const auto* key = static_cast<const TRawString*>(n.KeyValue.Gc);
        if (TakenKey(key->Text(), key->Len)) return i;
    }
    return nodes;
}

// The node lua_next(key) goes on after, found as Lua finds it (the first
// of the key's chain holding it, or holding it dead), or -1.
ptrdiff_t NodeOfKey(const TRawTable& t, const TRawString* key)
{
    const size_t mask = (size_t{1} << t.LogSizeNode) - 1;
    for (const TRawNode* n = &t.Node[key->Hash & mask]; n; n = n->Next)
        if (n->KeyValue.Gc == key && (n->KeyType == LUA_TSTRING || n->KeyType == DeadKeyType)) return n - t.Node;
    return -1;
}

// The scripts' addMissing(path, t, depth, fresh) step by step: the same
// calls of engine_IsVar and engine_AddVar (looked up at each call), with
// the same arguments, in the same order. The path is the buffer's first
// len bytes; a child's is made after it, once per key. While the table's
// layout is Lua's own, the entries the walk takes are found in it straight
// (a fresh item's table is mostly values, each a lua_next the walk drops),
// each key pushed from the kept strings and its value read by it: nothing
// allocates, so no collector step comes earlier than through lua_next.
// After the calls (which may grow the table or move its keys) the walk
// goes on where lua_next would; a key not kept, or not found, goes on
// through lua_next from the last key taken.
void AddMissing(lua_State* L, size_t len, int t, int depth, bool fresh, TLuaShortStrings* kept)
{
    if (depth > 64) return;
    luaL_checkstack(L, 8, "savedTableAddMissing");
    const int k = lua_gettop(L) + 1, v = k + 1;
    const auto* table = kept ? static_cast<const TRawTable*>(lua_topointer(L, t)) : nullptr;
    // Straight from the table while raw; else through lua_next, back to
    // straight once past the key (target) it could not push.
    bool raw = table != nullptr;
    const TRawString* target = nullptr;
    size_t from = 0;
    lua_pushnil(L);
    for (;;) {
        if (raw) {
            from = NextTaken(*table, from, fresh);
            if (from >= size_t{1} << table->LogSizeNode) return;
            target = static_cast<const TRawString*>(table->Node[from].KeyValue.Gc);
            if (kept->PushKept(target->Text(), target->Len)) {
                lua_replace(L, k);
                lua_pushvalue(L, k);
                lua_rawget(L, t);
            } else {
                // lua_next from the last key taken (nil before the first),
                // still at k.
                raw = false;
            }
        }
        if (!raw && !lua_next(L, t)) return;
        const int tv = lua_type(L, v);
        size_t keyLen = 0;
        const char* key = lua_type(L, k) == LUA_TSTRING ? lua_tolstring(L, k, &keyLen) : nullptr;
        if ((tv == LUA_TTABLE || (!fresh && (tv == LUA_TSTRING || tv == LUA_TNUMBER))) && key &&
            TakenKey(key, keyLen)) {
            const size_t childLen = len + 1 + keyLen;
            char* path = PathRoom(L, childLen);
            path[len] = '.';
            std::memcpy(path + len + 1, key, keyLen);
            if (tv == LUA_TTABLE) {
                if (IsVarIs(L, childLen, 0)) {
                    lua_pushvalue(L, TypeSlot);
                    lua_gettable(L, v);
                    if (lua_type(L, -1) == LUA_TSTRING) AddVar(L, len, k, lua_gettop(L));
                    lua_pop(L, 1);
                    // The call may have run a walk of its own, over another
                    // buffer: this one still holds the child's path.
                    if (IsVarIs(L, childLen, 1)) AddMissing(L, childLen, v, depth + 1, true, kept);
                } else {
                    AddMissing(L, childLen, v, depth + 1, fresh, kept);
                }
            } else if (IsVarIs(L, childLen, 0)) {
                AddVar(L, len, k, 0);
            }
        }
        lua_settop(L, k);
        if (!raw && (!target || key != target->Text())) continue;
        // The calls may have grown the table or moved its keys: on from
        // where lua_next(key) would go on, or with lua_next itself.
        const ptrdiff_t at = NodeOfKey(*table, target);
        raw = at >= 0;
        if (raw) from = static_cast<size_t>(at) + 1;
        target = nullptr;
    }
}

}  // namespace

void LuaSetSavedTableRawMissingWalk(bool on)
{
    RawMissingWalkOn = on;
}

void LuaSetIsVarDirect(lua_CFunction registered, TIsVarDirect direct, lua_Hook quiet)
{
    IsVarRegistered = registered;
    IsVarDirect = direct;
    IsVarQuietHook = quiet;
}

void LuaKeepBaseFunctions(lua_State* L)
{
    lua_pushlightuserdata(L, &BaseKey);
    lua_createtable(L, 3, 0);
    lua_getglobal(L, "pairs");
    lua_rawseti(L, -2, 1);
    lua_getglobal(L, "type");
    lua_rawseti(L, -2, 2);
    lua_getglobal(L, "string");
    if (lua_istable(L, -1)) lua_getfield(L, -1, "find");
    else lua_pushnil(L);
    lua_rawseti(L, -3, 3);
    lua_pop(L, 1);
    // The io library's read method of its files.
    luaL_getmetatable(L, LUA_FILEHANDLE);
    if (lua_istable(L, -1)) {
        lua_pushliteral(L, "read");
        lua_rawget(L, -2);
    } else {
        lua_pushnil(L);
    }
    lua_rawseti(L, -3, 4);
    lua_pop(L, 1);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

namespace {

// Argument 1 is a file of the io library's, open, whose read method is
// the library's own, found without running anything; and no hook but the
// load's own chunk watch would see f:read called.
bool PlainOpenFile(lua_State* L)
{
    if ((lua_gethookmask(L) & (LUA_MASKCALL | LUA_MASKRET)) != 0 && lua_gethook(L) != IsVarQuietHook) return false;
    if (lua_type(L, 1) != LUA_TUSERDATA || !lua_getmetatable(L, 1)) return false;
    const int mt = lua_gettop(L);
    luaL_getmetatable(L, LUA_FILEHANDLE);
    bool plain = lua_rawequal(L, mt, -1);
    lua_pop(L, 1);
    if (plain) {
        // f.read: the metatable is its own __index, as the library made it.
        lua_pushliteral(L, "__index");
        lua_rawget(L, mt);
        plain = lua_rawequal(L, mt, -1);
        lua_pop(L, 1);
    }
    if (plain) {
        lua_pushliteral(L, "read");
        lua_rawget(L, mt);
        lua_pushlightuserdata(L, &BaseKey);
        lua_rawget(L, LUA_REGISTRYINDEX);
        if (lua_istable(L, -1)) {
            lua_rawgeti(L, -1, 4);
            plain = !lua_isnil(L, -1) && lua_rawequal(L, -1, -3);
            lua_pop(L, 1);
        } else {
            plain = false;
        }
        lua_pop(L, 2);
    }
    lua_settop(L, mt - 1);
    return plain && lua_objlen(L, 1) >= sizeof(FILE*) && *static_cast<FILE**>(lua_touserdata(L, 1)) != nullptr;
}

// Registry key of the boxes' metatable.
char ReadBoxKey;

bool IsReadBox(lua_State* L, int index)
{
    if (!lua_getmetatable(L, index)) return false;
    lua_pushlightuserdata(L, &ReadBoxKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool box = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return box;
}

int FreeReadBoxGc(lua_State* L)
{
    if (IsReadBox(L, 1)) {
        auto* box = static_cast<char**>(lua_touserdata(L, 1));
        std::free(*box);
        *box = nullptr;
    }
    return 0;
}

// A box for one read's buffer, at the stack's top.
char** NewReadBox(lua_State* L)
{
    auto* box = static_cast<char**>(lua_newuserdata(L, sizeof(char*)));
    *box = nullptr;
    lua_pushlightuserdata(L, &ReadBoxKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, FreeReadBoxGc);
        lua_setfield(L, -2, "__gc");
        lua_pushlightuserdata(L, &ReadBoxKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_setmetatable(L, -2);
    return box;
}

void FreeReadBox(char** box)
{
    std::free(*box);
    *box = nullptr;
}

// Bytes from where f stands to its end, or 0 when that is not known.
size_t RestOf(FILE* f)
{
    // errno is what f:read's error reports: these asks leave it as it was.
    const int saved = errno;
    size_t rest = 0;
    struct stat st;
    if (::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode)) {
        const long at = std::ftell(f);
        if (at >= 0 && st.st_size > at) rest = static_cast<size_t>(st.st_size - at);
    }
    errno = saved;
    return rest;
}

}  // namespace

int LuaSavedFileRead(lua_State* L)
{
    lua_settop(L, 1);
    if (!PlainOpenFile(L)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    FILE* f = *static_cast<FILE**>(lua_touserdata(L, 1));
    // As f:read("*a"): the error state cleared, then reads until a read
    // comes back short, into one buffer (a memory error leaks nothing)
    // where the library's pieces were joined again and again.
    std::clearerr(f);
    size_t room = RestOf(f) + 1;
    if (room < 8192) room = 8192;
    // The bytes lie in the host's memory, owned by a small box the
    // collector frees them with should a memory error jump past the end
    // here: as a userdata the 3.5 MB of a save's items were as much again
    // for Lua's collector to catch up with.
    // Without host memory the rest goes into userdata, as it went before.
    char** box = NewReadBox(L);
    char* buf = *box = static_cast<char*>(std::malloc(room));
    if (!buf) buf = static_cast<char*>(lua_newuserdata(L, room));
    size_t len = 0;
    for (;;) {
        len += std::fread(buf + len, 1, room - len, f);
        if (len < room) break;
        char* grown = *box ? static_cast<char*>(std::realloc(buf, 2 * room)) : nullptr;
        if (grown) {
            *box = grown;
        } else {
            grown = static_cast<char*>(lua_newuserdata(L, 2 * room));
            std::memcpy(grown, buf, len);
            FreeReadBox(box);
            // One buffer on the stack, above the file and the box.
            if (lua_gettop(L) > 3) lua_replace(L, 3);
        }
        buf = grown;
        room *= 2;
    }
    lua_pushboolean(L, 1);
    if (std::ferror(f)) {
        // The library's own failure: nil, the message and the number.
        const int en = errno;
        lua_pushnil(L);
        lua_pushfstring(L, "%s", std::strerror(en));
        lua_pushinteger(L, en);
        FreeReadBox(box);
        return 4;
    }
    lua_pushlstring(L, buf, len);
    FreeReadBox(box);
    return 2;
}

int LuaSavedTableAddMissing(lua_State* L)
{
    // What the script's own walk would do with other arguments, or with
    // pairs, type or string.find replaced, is left to it.
    if (lua_type(L, 1) != LUA_TSTRING || !lua_istable(L, 2) || !Intact(L)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    lua_settop(L, 2);
    lua_pushliteral(L, "engineType");
    size_t len = 0;
    const char* path = lua_tolstring(L, 1, &len);
    std::memcpy(lua_newuserdata(L, std::max<size_t>(len + 64, 256)), path, len);
    lua_pushliteral(L, "engine_IsVar");
    lua_pushliteral(L, "engine_AddVar");
    // Only kept strings already made: making them would allocate.
    if (RawMissingWalk() && TLuaShortStrings::Made(L)) {
        TLuaShortStrings kept(L);
        AddMissing(L, len, 2, 0, false, &kept);
    } else {
        AddMissing(L, len, 2, 0, false, nullptr);
    }
    lua_pushboolean(L, 1);
    return 1;
}
