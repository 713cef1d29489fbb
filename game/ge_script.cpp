#include "game/ge_script.h"

#include "core/VarManager.h"
#include "game/ai_roles.h"
#include "game/ge_bitmaps.h"
#include "game/ge_bodies.h"
#include "game/ge_dialog.h"
#include "game/ge_effects.h"
#include "game/ge_events.h"
#include "game/ge_items.h"
#include "game/ge_phscript.h"
#include "game/ge_player.h"
#include "game/ge_saves.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "game/ge_param.h"
#include "game/ge_pools.h"
#include "physics/PE_BaseAIUnit.h"
#include "platform/rtl.h"
#include "render/RE_BaseRenderUnit.h"

// --- The runner of the mirror ------------------------------------------------------------

namespace {

// The chunk being watched: its text (its chunk name) and whether it returned;
// the count hook that was there before the watch (the host's quit check).
struct TChunkWatch {
    const char* Text;
    bool Returned;
    lua_Hook CountHook = nullptr;
    int ChunkLevel = -1;  // the call-info index the chunk runs at
};
TChunkWatch* CurrentWatch = nullptr;

// The host does not give Lua's status back, so the chunk's own return tells
// that it ran to its end: a chunk that raises an error never returns.
void WatchReturn(lua_State* L, lua_Debug* ar)
{
    // Lua has one hook: without passing counts on, a settings file that
    // never returns would leave SIGTERM and the window's close unheard.
    if (ar->event == LUA_HOOKCOUNT) {
        if (CurrentWatch && CurrentWatch->CountHook) CurrentWatch->CountHook(L, ar);
        return;
    }
    if (!CurrentWatch || CurrentWatch->Returned || ar->event != LUA_HOOKRET) return;
    // Only the chunk's own level can be the chunk: asking every return of
    // the functions it calls for its source cost a save most of its time.
    if (CurrentWatch->ChunkLevel >= 0 && ar->i_ci != CurrentWatch->ChunkLevel) return;
    if (!lua_getinfo(L, "S", ar) || !ar->what || std::strcmp(ar->what, "main") != 0) return;
    if (ar->source && std::strcmp(ar->source, CurrentWatch->Text) == 0) CurrentWatch->Returned = true;
}

// Installs the watch for one run and puts back whatever hook was there (a
// script's own debug hook, or the watch of an outer run).
class TWatchScope {
public:
    TWatchScope(lua_State* L, TChunkWatch* watch)
        : L_(L), Hook_(lua_gethook(L)), Mask_(lua_gethookmask(L)), Count_(lua_gethookcount(L)), Outer_(CurrentWatch)
    {
        // An outer watch passes on its own count hook.
        watch->CountHook = Hook_ == WatchReturn ? (Outer_ ? Outer_->CountHook : nullptr) : Hook_;
        // The chunk is called from here: one level above what runs now.
        lua_Debug now;
        watch->ChunkLevel = lua_getstack(L, 0, &now) ? now.i_ci + 1 : 1;
        CurrentWatch = watch;
        lua_sethook(L_, WatchReturn, LUA_MASKRET | (Mask_ & LUA_MASKCOUNT), Count_);
    }
    ~TWatchScope()
    {
        lua_sethook(L_, Hook_, Mask_, Count_);
        CurrentWatch = Outer_;
    }
    TWatchScope(const TWatchScope&) = delete;
    TWatchScope& operator=(const TWatchScope&) = delete;

private:
    lua_State* L_;
    lua_Hook Hook_;
    int Mask_;
    int Count_;
    TChunkWatch* Outer_;
};

}  // namespace

std::function<void(const std::string& text)>& MirrorChunkTrace()
{
    static std::function<void(const std::string&)> trace;
    return trace;
}

bool RunMirrorChunk(const TBaseGameObject& node, const char* method, const std::string& text, const std::string& what)
{
    if (MirrorChunkTrace()) MirrorChunkTrace()(text);
    bool returned = false;
    if (LuaMachine && LuaMachine->State() && LuaAssignDirectly(LuaMachine->State(), text)) return true;
    if (LuaMachine && LuaMachine->State()) {
        TChunkWatch watch{text.c_str(), false};
        TWatchScope scope(LuaMachine->State(), &watch);
        LuaMachine->RunCommand(text);
        returned = watch.Returned;
    }
    if (returned) return true;
    // Lua refuses an assignment without a word: the mirror would silently
    // lack the field, and a save would lack the value.
    const std::string message =
        std::string(node.ClassName()) + "." + method + " error: " + node.GetDebugPath() + ": " + what + " failed";
    std::fprintf(stderr, "%s\n", message.c_str());
    ReportError(message, "");
    return false;
}

bool GameLuaCall(const std::string& chunk, const std::vector<std::optional<std::string>>& args,
                 const std::string& what)
{
    if (!LuaMachine) return false;
    std::exception_ptr fault;
    try {
        fault = LuaMachine->DoStringWithArgs(chunk, args);
    } catch (...) {
        fault = std::current_exception();
    }
    if (!fault) return true;
    try {
        std::rethrow_exception(fault);
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError(what, "mhl");
    }
    return false;
}

void GameLuaRun(const std::string& chunk, const std::vector<std::optional<std::string>>& args)
{
    if (!LuaMachine) return;
    std::exception_ptr fault;
    try {
        fault = LuaMachine->DoStringWithArgs(chunk, args);
    } catch (...) {
        fault = std::current_exception();
    }
    if (fault) std::rethrow_exception(fault);
}

namespace {

// value is the literal, or with raw the bytes of a text.
bool MirrorSet(const TBaseGameObject& node, const std::string& luaPath, const char* field, const std::string& value,
               bool raw)
{
    // Straight into the tables, without the assignment's text: it is made
    // only for a chunk that runs (or is traced).
    if (!MirrorChunkTrace() && LuaMachine && LuaMachine->State() &&
        LuaAssignPieces(LuaMachine->State(), luaPath, field, value, raw))
        return true;
    const size_t fieldLen = std::strlen(field);
    std::string text;
    text.reserve(luaPath.size() + fieldLen + 3 + value.size());
    text.append(luaPath).append(field, fieldLen).append(1, '=');
    if (raw)
        LuaQuoteAppend(text, value);
    else
        text.append(value);
    return RunMirrorChunk(node, "UpdateToScript", text, "the Lua assignment to " + luaPath + field);
}

}  // namespace

bool MirrorAssign(const TBaseGameObject& node, const std::string& luaPath, const char* field, const std::string& value)
{
    return MirrorSet(node, luaPath, field, value, false);
}

bool MirrorAssignText(const TBaseGameObject& node, const std::string& luaPath, const std::string& text)
{
    return MirrorSet(node, luaPath, "", text, true);
}

// --- Subtrees in one go -------------------------------------------------------------------

namespace {

// What UpdateToScript of a class does, for the classes whose own it is
// known to be: a list's table, a float, an integer or a text, or nothing.
// A class not named here (a subclass included) mirrors through its own.
enum class TMirrorKind : uint8_t { Other, List, Float, Integer, Text, Link, Nothing };
// What UpdateToEngine of a class does, for the classes whose own it is
// known to be: a list's children in order, a rate parameter's children
// between its bounds, a float, an integer or a text read as text into
// stringUpdate, or nothing. A class not named here reads through its own.
enum class TReadKind : uint8_t { Other, List, Param, Float, Integer, Text, Nothing };

template <class C, class Impl>
constexpr bool MirrorsAs = std::is_same_v<decltype(&C::UpdateToScript), void (Impl::*)(const std::string&)>;

// The mirror of each class below is the one it is listed with: a class that
// gains an UpdateToScript of its own fails here and must leave the list.
static_assert(MirrorsAs<TBaseGameObject, TBaseGameObject> && MirrorsAs<TBaseGameObjectList, TBaseGameObject> &&
              MirrorsAs<TSlots, TBaseGameObject> && MirrorsAs<TGameObjectEffectList, TBaseGameObject> &&
              MirrorsAs<TGameEventList, TBaseGameObject> && MirrorsAs<TGameEvent, TBaseGameObject> &&
              MirrorsAs<TonCreated, TBaseGameObject> && MirrorsAs<tOnCollision, TBaseGameObject> &&
              MirrorsAs<TonTick, TBaseGameObject> && MirrorsAs<TGameObjectParamTick, TBaseGameObject> &&
              MirrorsAs<TGameObjectParam, TBaseGameObject>);
// An item's own is MirrorSubtree, the list's mirror made in one go.
static_assert(MirrorsAs<TGameItem, TGameItem>);
static_assert(MirrorsAs<TGameObjectSubParam, TGameObjectSubParam> &&
              MirrorsAs<TGameObjectCurSubParam, TGameObjectSubParam> &&
              MirrorsAs<TGameObjectMinSubParam, TGameObjectSubParam> &&
              MirrorsAs<TGameObjectMaxSubParam, TGameObjectSubParam>);
static_assert(MirrorsAs<TGameObjectIntParam, TGameObjectIntParam> &&
              MirrorsAs<TGameObjectStringParam, TGameObjectStringParam> &&
              MirrorsAs<TGameObjectIntNonSavedParam, TGameObjectIntNonSavedParam> &&
              MirrorsAs<TGameObjectFreeLink, TGameObjectFreeLink>);
// A slot's link to its item: the target's name, nothing without a target.
static_assert(MirrorsAs<TGameSlot, TBaseGameObject> && MirrorsAs<TonDestroyed, TBaseGameObject> &&
              MirrorsAs<TGameItemLink, TGameObjectLinkParam> &&
              std::is_same_v<decltype(&TGameItemLink::stringValue), std::string (TGameObjectLinkParam::*)()> &&
              std::is_same_v<decltype(&TGameItemLink::GetValue), TEngineObject* (TGameObjectLinkParam::*)() const>);

// The classes whose UpdateToScript and UpdateToEngine are known (each
// checked where its kind is used), with what each of the two does.
struct TKnownClass {
    const std::type_info& Type;
    TMirrorKind Mirror;
    TReadKind Read;
};

const TKnownClass* KnownClassOf(const std::type_info& t)
{
    using M = TMirrorKind;
    using R = TReadKind;
    static const TKnownClass rows[] = {
        {typeid(TBaseGameObject), M::List, R::List},
        {typeid(TBaseGameObjectList), M::List, R::List},
        {typeid(TGameItem), M::List, R::List},
        {typeid(TSlots), M::List, R::List},
        {typeid(TGameObjectEffectList), M::List, R::List},
        {typeid(TGameEventList), M::List, R::List},
        {typeid(TGameEvent), M::List, R::List},
        {typeid(TonCreated), M::List, R::List},
        {typeid(tOnCollision), M::List, R::List},
        {typeid(TonTick), M::List, R::List},
        {typeid(TGameObjectParamTick), M::List, R::List},
        {typeid(TGameObjectParam), M::List, R::Param},
        {typeid(TGameObjectSubParam), M::Float, R::Float},
        {typeid(TGameObjectCurSubParam), M::Float, R::Float},
        {typeid(TGameObjectMinSubParam), M::Float, R::Float},
        {typeid(TGameObjectMaxSubParam), M::Float, R::Float},
        {typeid(TGameObjectIntParam), M::Integer, R::Integer},
        {typeid(TGameObjectStringParam), M::Text, R::Text},
        {typeid(TGameObjectIntNonSavedParam), M::Nothing, R::Nothing},
        {typeid(TGameObjectFreeLink), M::Nothing, R::Nothing},
        {typeid(TGameSlot), M::List, R::List},
        {typeid(TonDestroyed), M::List, R::List},
        // Set by name through the linker: read through its own.
        {typeid(TGameItemLink), M::Link, R::Other},
    };
    for (const TKnownClass& r : rows)
        if (r.Type == t) return &r;
    return nullptr;
}

TMirrorKind KindOfType(const std::type_info& t)
{
    const TKnownClass* c = KnownClassOf(t);
    return c ? c->Mirror : TMirrorKind::Other;
}

// By the address of the type's type_info (one type may have two, each
// then with its own place; each is worked out by type_info's own compare);
// siblings take turns among a few classes, so each has its own place.
template <class K, K (*OfType)(const std::type_info&)>
inline K CachedKind(const TBaseGameObject& node)
{
    const std::type_info* const type = &typeid(node);
    struct TSeen {
        const std::type_info* Type = nullptr;
        K Kind{};
    };
    static TSeen seen[64];
    TSeen& slot = seen[(reinterpret_cast<uintptr_t>(type) >> 4) & 63];
    if (slot.Type != type) [[unlikely]]
        slot = {type, OfType(*type)};
    return slot.Kind;
}

inline TMirrorKind KindOf(const TBaseGameObject& node)
{
    return CachedKind<TMirrorKind, KindOfType>(node);
}

// One op and the node it came from; Up is the op of the table it goes
// into (-1: the subtree's own), End the Close of an Open.
struct TOpNode {
    TBaseGameObject* Node;
    int Up;
    int End = -1;
    bool Type = false;  // the table's engineType
};

struct TSubtreeOps {
    std::vector<TMirrorOp> Ops;
    std::vector<TOpNode> Nodes;
    std::string Number;  // scratch for a float's text
    std::deque<std::string> Names;  // links' targets, stable while more are added
    bool PointIsDecimal = true;  // in the C library's numbers now (a script may set the locale)
};

static_assert(std::is_same_v<decltype(&TGameObjectIntParam::stringValue), std::string (TGameObjectIntParam::*)()>);
static_assert(std::is_same_v<decltype(&TGameObjectCurSubParam::stringValue), std::string (TGameObjectSubParam::*)()> &&
              std::is_same_v<decltype(&TGameObjectMinSubParam::stringValue), std::string (TGameObjectSubParam::*)()> &&
              std::is_same_v<decltype(&TGameObjectMaxSubParam::stringValue), std::string (TGameObjectSubParam::*)()>);

// The number a float's text reads back as, without the text, where that
// is sure: a whole number of up to 15 digits is written exactly and read
// back as itself (both zeros as 0, the writer keeps no sign of a zero),
// while the C library reads a point as the decimal one.
bool WholeFloatNumber(float f, bool pointIsDecimal, double& out)
{
    const double v = static_cast<double>(f);
    if (!pointIsDecimal || !(std::fabs(v) < 1e15) || v != std::floor(v)) return false;
    out = v == 0 ? 0.0 : v;
    return true;
}

bool CollectChildren(TBaseGameObject& node, int up, TSubtreeOps& out);

// A table's engineType: the node's class name.
TMirrorOp EngineTypeOp(const TBaseGameObject& node)
{
    TMirrorOp type;
    type.Kind = TMirrorOp::SetText;
    type.Key = "engineType";
    type.KeyLen = 10;
    type.Outside = node.ClassName();
    type.TextLen = std::strlen(type.Outside);
    return type;
}

// The ops of one child, as CollectChildren makes them.
[[gnu::always_inline]] inline bool CollectChild(TBaseGameObject* child, int up, TSubtreeOps& out)
{
    {
        const TMirrorKind kind = KindOf(*child);
        if (kind == TMirrorKind::Nothing) return true;
        if (kind == TMirrorKind::Other) return false;
        TMirrorOp op;
        op.Key = child->Name().data();
        op.KeyLen = child->Name().size();
        const int at = static_cast<int>(out.Ops.size());
        switch (kind) {
        case TMirrorKind::Float:
            if (!WholeFloatNumber(static_cast<TGameObjectSubParam*>(child)->GetValue(), out.PointIsDecimal, op.Number)) {
                out.Number = child->stringValue();
                // A text the direct way refuses (" NAN") goes to Lua's compiler.
                if (!LuaMirrorNumber(out.Number, op.Number)) return false;
            }
            op.Kind = TMirrorOp::SetNumber;
            break;
        case TMirrorKind::Integer: {
            // stringValue's digits (IntToStr32), written in place: at most 11.
            const auto written = std::to_chars(op.Inline, op.Inline + sizeof op.Inline,
                                               static_cast<TGameObjectIntParam*>(child)->GetValue());
            if (written.ec != std::errc()) return false;
            op.InlineLen = static_cast<uint8_t>(written.ptr - op.Inline);
            op.TextLen = op.InlineLen;
            op.Kind = TMirrorOp::SetText;
            break;
        }
        case TMirrorKind::Link: {
            if (!static_cast<TGameItemLink*>(child)->GetValue()) return true;
            const std::string& name = out.Names.emplace_back(child->stringValue());
            op.Outside = name.data();
            op.TextLen = name.size();
            op.Kind = TMirrorOp::SetText;
            break;
        }
        case TMirrorKind::Text: {
            const std::string& text = static_cast<TGameObjectStringParam*>(child)->GetValue();
            op.Outside = text.data();
            op.TextLen = text.size();
            op.Kind = TMirrorOp::SetText;
            break;
        }
        default: {
            op.Kind = TMirrorOp::OpenTable;
            out.Ops.push_back(op);
            out.Nodes.push_back({child, up});
            out.Ops.push_back(EngineTypeOp(*child));
            out.Nodes.push_back({child, at, -1, true});
            if (!CollectChildren(*child, at, out)) return false;
            out.Nodes[static_cast<size_t>(at)].End = static_cast<int>(out.Ops.size());
            TMirrorOp close;
            out.Ops.push_back(close);
            out.Nodes.push_back({child, at});
            return true;
        }
        }
        out.Ops.push_back(op);
        out.Nodes.push_back({child, up});
    }
    return true;
}


// The known classes walk their children as the base class does: one that
// gains a walk of its own fails here.
template <class C>
constexpr bool WalksAsBase =
    std::is_same_v<decltype(&C::FirstChild), void (TBaseGameObject::*)(int32_t&) const> &&
    std::is_same_v<decltype(&C::NextChild), bool (TBaseGameObject::*)(int32_t&, TBaseGameObject*&) const>;
static_assert(WalksAsBase<TBaseGameObject> && WalksAsBase<TBaseGameObjectList> && WalksAsBase<TGameItem> &&
              WalksAsBase<TSlots> && WalksAsBase<TGameObjectEffectList> && WalksAsBase<TGameEventList> &&
              WalksAsBase<TGameEvent> && WalksAsBase<TonCreated> && WalksAsBase<tOnCollision> &&
              WalksAsBase<TonTick> && WalksAsBase<TGameObjectParamTick> && WalksAsBase<TGameObjectParam> &&
              WalksAsBase<TGameSlot> && WalksAsBase<TonDestroyed>);

// The lines of a node the walk reads: the class pointer's, and the name's
// (its short text inside it may run into the next line). Addresses only.
void PrefetchNode(const TBaseGameObject* node)
{
    const char* name = reinterpret_cast<const char*>(&node->Name());
    __builtin_prefetch(node);
    __builtin_prefetch(name);
    __builtin_prefetch(name + sizeof(std::string) - 1);
}

// Children asked for this many places ahead; a child's list a half and a
// quarter of that ahead (its vector, then the vector's slots), so the walk
// into it finds them there.
constexpr size_t WalkAhead = 8;

// The ops of node's children in the order UpdateToScript makes them; false
// when a child mirrors through a class of its own.
bool CollectChildren(TBaseGameObject& node, int up, TSubtreeOps& out)
{
    // A list of a known class is walked straight, its children asked for
    // ahead: the walk is mostly waiting for the nodes, and most lists are
    // short (a parameter's four values, an event's one), so the first ones
    // are asked for together before the walk starts.
    if (KindOf(node) == TMirrorKind::List) {
        const TGameChildList* list = node.Children();
        const size_t count = list ? list->size() : 0;
        for (size_t i = 0; i < count && i < WalkAhead; ++i)
            if (const TBaseGameObject* first = (*list)[i]) PrefetchNode(first);
        for (size_t i = 0; i < count; ++i) {
            if (i + WalkAhead < count)
                if (const TBaseGameObject* ahead = (*list)[i + WalkAhead]) PrefetchNode(ahead);
            // Read only once asked for at least WalkAhead / 2 places ago
            // (before, waiting for it here is no better than in its walk).
            if (i >= WalkAhead / 2 && i + WalkAhead / 2 < count)
                if (const TBaseGameObject* ahead = (*list)[i + WalkAhead / 2]; ahead && ahead->Children())
                    __builtin_prefetch(ahead->Children());
            if (i >= WalkAhead / 2 + WalkAhead / 4 && i + WalkAhead / 4 < count)
                if (const TBaseGameObject* ahead = (*list)[i + WalkAhead / 4]; ahead && ahead->Children())
                    __builtin_prefetch(ahead->Children()->data());
            if (TBaseGameObject* child = (*list)[i]; child && !CollectChild(child, up, out)) return false;
        }
        return true;
    }
    int32_t it;
    node.FirstChild(it);
    TBaseGameObject* child = nullptr;
    while (node.NextChild(it, child))
        if (!CollectChild(child, up, out)) return false;
    return true;
}

// The Lua path of the node of op i.
template <class TNode>
std::string OpPath(const std::vector<TNode>& nodes, const std::string& root, int i)
{
    const auto& n = nodes[static_cast<size_t>(i)];
    const std::string up = n.Up < 0 ? root : OpPath(nodes, root, n.Up);
    return LuaChildPath(up, n.Node->Name());
}

// Ops from first on, one assignment each as UpdateToScript makes them:
// after Lua ran out of memory in the middle of a subtree.
void MakeOneByOne(const TSubtreeOps& s, const std::string& root, size_t first)
{
    for (size_t i = first; i < s.Ops.size(); ++i) {
        const TMirrorOp& op = s.Ops[i];
        const TOpNode& n = s.Nodes[i];
        switch (op.Kind) {
        case TMirrorOp::OpenTable:
            if (!MirrorAssign(*n.Node, OpPath(s.Nodes, root, static_cast<int>(i)), "", "{}")) i = static_cast<size_t>(n.End);
            break;
        case TMirrorOp::CloseTable: break;
        case TMirrorOp::SetText:
            if (n.Type)
                MirrorAssign(*n.Node, OpPath(s.Nodes, root, n.Up), ".engineType", LuaQuote(n.Node->ClassName()));
            else
                MirrorAssignText(*n.Node, OpPath(s.Nodes, root, static_cast<int>(i)), n.Node->stringValue());
            break;
        case TMirrorOp::SetNumber:
            MirrorAssign(*n.Node, OpPath(s.Nodes, root, static_cast<int>(i)), "", n.Node->stringValue());
            break;
        }
    }
}

// The state a subtree goes into in one go (none while chunks are traced,
// which must each run).
lua_State* AtOnceState()
{
    lua_State* L = LuaMachine ? LuaMachine->State() : nullptr;
    return L && !MirrorChunkTrace() ? L : nullptr;
}

// The scratch's ops emptied for a subtree.
TSubtreeOps& FreshOps(TReusedScratch<TSubtreeOps>& scratch)
{
    TSubtreeOps& s = *scratch;
    s.Ops.clear();
    s.Nodes.clear();
    s.Names.clear();
    s.PointIsDecimal = *std::localeconv()->decimal_point == '.';
    return s;
}

// The children of node at luaPath in one go; false, with nothing made, when
// they must go one by one.
bool MirrorChildrenAtOnce(TBaseGameObject& node, const std::string& luaPath)
{
    lua_State* L = AtOnceState();
    if (!L) return false;
    TReusedScratch<TSubtreeOps> scratch;
    TSubtreeOps& s = FreshOps(scratch);
    if (!CollectChildren(node, -1, s)) return false;
    const int made = LuaMirrorBuild(L, luaPath, s.Ops);
    if (made < 0) return false;
    if (static_cast<size_t>(made) < s.Ops.size()) MakeOneByOne(s, luaPath, static_cast<size_t>(made));
    return true;
}

// The node's table with its engineType and children at luaPath in one go
// (reading the children's values has no effect of its own); false, with
// nothing made, when they must go the longer way.
bool MakeSubtreeAtOnce(TBaseGameObject& node, const std::string& luaPath)
{
    lua_State* L = AtOnceState();
    if (!L) return false;
    TReusedScratch<TSubtreeOps> scratch;
    TSubtreeOps& s = FreshOps(scratch);
    s.Ops.push_back(EngineTypeOp(node));
    s.Nodes.push_back({&node, -1, -1, true});
    return CollectChildren(node, -1, s) && LuaMirrorMake(L, luaPath, s.Ops);
}

// --- Reading back in one go

template <class C, class Impl>
constexpr bool ReadsAs = std::is_same_v<decltype(&C::UpdateToEngine), void (Impl::*)(const std::string&)>;
template <class C, class Impl>
constexpr bool SetsAs = std::is_same_v<decltype(&C::stringUpdate), void (Impl::*)(const std::string&)>;

// The read of each class below is the one it is listed with, and so is the
// stringUpdate of the value classes: a class that gains its own fails here
// and must leave the list.
static_assert(ReadsAs<TBaseGameObject, TBaseGameObject> && ReadsAs<TBaseGameObjectList, TBaseGameObject> &&
              ReadsAs<TGameItem, TBaseGameObject> && ReadsAs<TSlots, TBaseGameObject> &&
              ReadsAs<TGameObjectEffectList, TBaseGameObject> && ReadsAs<TGameEventList, TBaseGameObject> &&
              ReadsAs<TGameEvent, TBaseGameObject> && ReadsAs<TonCreated, TBaseGameObject> &&
              ReadsAs<tOnCollision, TBaseGameObject> && ReadsAs<TonTick, TBaseGameObject> &&
              ReadsAs<TGameObjectParamTick, TBaseGameObject>);
static_assert(ReadsAs<TGameObjectParam, TGameObjectParam>);
static_assert(ReadsAs<TGameObjectSubParam, TGameObjectBaseParam> &&
              ReadsAs<TGameObjectCurSubParam, TGameObjectBaseParam> &&
              ReadsAs<TGameObjectMinSubParam, TGameObjectBaseParam> &&
              ReadsAs<TGameObjectMaxSubParam, TGameObjectBaseParam> &&
              SetsAs<TGameObjectSubParam, TGameObjectSubParam> && SetsAs<TGameObjectCurSubParam, TGameObjectSubParam> &&
              SetsAs<TGameObjectMinSubParam, TGameObjectSubParam> &&
              SetsAs<TGameObjectMaxSubParam, TGameObjectSubParam>);
static_assert(ReadsAs<TGameObjectIntParam, TGameObjectBaseParam> && SetsAs<TGameObjectIntParam, TGameObjectIntParam> &&
              ReadsAs<TGameObjectStringParam, TGameObjectBaseParam> &&
              SetsAs<TGameObjectStringParam, TGameObjectStringParam>);
static_assert(ReadsAs<TGameObjectIntNonSavedParam, TGameObjectIntNonSavedParam> &&
              ReadsAs<TGameObjectFreeLink, TGameObjectFreeLink> && ReadsAs<TGameSlot, TBaseGameObject> &&
              ReadsAs<TonDestroyed, TBaseGameObject>);

TReadKind ReadKindOfType(const std::type_info& t)
{
    const TKnownClass* c = KnownClassOf(t);
    return c ? c->Read : TReadKind::Other;
}

TReadKind ReadKindOf(const TBaseGameObject& node)
{
    return CachedKind<TReadKind, ReadKindOfType>(node);
}

// Values one read takes at most: they wait on Lua's stack, which a C
// function may grow to some 8,000 slots. A larger subtree is read child by
// child, each child in one go.
constexpr size_t MaxReadValues = 2000;

// The node of one step, Up the Open of the table it is read in (-1: the
// subtree's own).
struct TReadNode {
    TBaseGameObject* Node;
    int Up;
    TReadKind Kind;
};

struct TSubtreeReads {
    std::vector<TMirrorRead> Ops;
    std::vector<TReadNode> Nodes;
    std::vector<std::string> Texts;
    std::vector<double> Floats;  // a float's text as its setter reads it
    std::vector<TGameObjectParam::TReadBounds> Bounds;
    size_t Values = 0;
};

// The steps of node's children in the order UpdateToEngine reads them;
// false when a child reads through a class of its own or there are too
// many values.
bool CollectReads(TBaseGameObject& node, int up, TSubtreeReads& out)
{
    // Only lists and rate parameters are walked here, which walk their
    // children as the base class does (WalksAsBase): straight down the list.
    const TGameChildList* list = node.Children();
    const size_t count = list ? list->size() : 0;
    for (size_t i = 0; i < count; ++i) {
        TBaseGameObject* child = (*list)[i];
        if (!child) continue;
        const TReadKind kind = ReadKindOf(*child);
        if (kind == TReadKind::Nothing) continue;
        if (kind == TReadKind::Other) return false;
        TMirrorRead op;
        op.Key = child->Name().data();
        op.KeyLen = child->Name().size();
        const int at = static_cast<int>(out.Ops.size());
        if (kind == TReadKind::List || kind == TReadKind::Param) {
            op.Kind = TMirrorRead::Open;
            out.Ops.push_back(op);
            out.Nodes.push_back({child, up, kind});
            if (!CollectReads(*child, at, out)) return false;
            out.Ops.push_back(TMirrorRead{TMirrorRead::Close});
            out.Nodes.push_back({child, at, kind});
            continue;
        }
        if (++out.Values > MaxReadValues) return false;
        op.Kind = TMirrorRead::Value;
        out.Ops.push_back(op);
        out.Nodes.push_back({child, up, kind});
    }
    return true;
}

// True when stringUpdate of node takes text without a report and without
// running anything but its own setter; a float's number left in number.
bool SetsQuietly(const TReadNode& n, const std::string& text, double& number)
{
    TBaseGameObject& node = *n.Node;
    switch (n.Kind) {
    case TReadKind::Float: {
        if (text.empty()) return false;
        const std::optional<double> parsed = rtl::ParseFloat(text);
        if (parsed) number = *parsed;
        return parsed.has_value();
    }
    case TReadKind::Integer:
        return !text.empty() && rtl::ParseInt(text).has_value() &&
               !static_cast<TGameObjectIntParam&>(node).HasChangeHandler();
    case TReadKind::Text: return true;
    default: return false;
    }
}

// The values LuaMirrorRead left from base on checked, then set in order;
// false, with nothing set and the values taken off, when one would be
// refused.
bool SetReadValues(lua_State* L, TSubtreeReads& s, const std::string& luaPath, int base, int count);

}  // namespace

bool ReadSubtreeAtOnce(TBaseGameObject& node, const std::string& luaPath)
{
    lua_State* L = LuaMachine ? LuaMachine->State() : nullptr;
    // As for the mirror: a trace asks for one step at a time.
    if (!L || MirrorChunkTrace() || ReadKindOf(node) != TReadKind::List) return false;
    TReusedScratch<TSubtreeReads> scratch;
    TSubtreeReads& s = *scratch;
    s.Ops.clear();
    s.Nodes.clear();
    s.Values = 0;
    if (!CollectReads(node, -1, s) || s.Values == 0) return false;
    const int count = LuaMirrorRead(L, luaPath, s.Ops);
    if (count < 0) return false;
    const int base = lua_gettop(L) - count + 1;
    try {
        return SetReadValues(L, s, luaPath, base, count);
    } catch (...) {
        lua_settop(L, base - 1);
        throw;
    }
}

namespace {

bool SetReadValues(lua_State* L, TSubtreeReads& s, const std::string& luaPath, int base, int count)
{
    if (s.Texts.size() < s.Values) s.Texts.resize(s.Values);
    if (s.Floats.size() < s.Values) s.Floats.resize(s.Values);
    // Every value is checked before the first is set: a refused one is
    // reported by the reads one by one, in their order.
    size_t v = 0;
    for (size_t i = 0; i < s.Ops.size(); ++i) {
        if (s.Ops[i].Kind != TMirrorRead::Value) continue;
        // A float given as digits sets the number they read back as: the
        // number itself, without its text.
        if (s.Nodes[i].Kind == TReadKind::Float && LuaMirrorWholeNumber(L, base + static_cast<int>(v), s.Floats[v])) {
            ++v;
            continue;
        }
        std::string& text = s.Texts[v];
        LuaMirrorText(L, base + static_cast<int>(v), text);
        const bool quiet = SetsQuietly(s.Nodes[i], text, s.Floats[v]);
        ++v;
        if (!quiet) {
            lua_pop(L, count);
            return false;
        }
    }
    // The setters run no Lua, so the values read first are the ones each
    // read in turn would have found.
    s.Bounds.clear();
    v = 0;
    int last = -1;
    for (size_t i = 0; i < s.Ops.size(); ++i) {
        TBaseGameObject* n = s.Nodes[i].Node;
        const bool param = s.Nodes[i].Kind == TReadKind::Param;
        switch (s.Ops[i].Kind) {
        case TMirrorRead::Open:
            if (param) s.Bounds.push_back(static_cast<TGameObjectParam*>(n)->OpenBoundsForRead());
            break;
        case TMirrorRead::Close:
            if (param) {
                static_cast<TGameObjectParam*>(n)->CloseBoundsAfterRead(s.Bounds.back());
                s.Bounds.pop_back();
            }
            break;
        case TMirrorRead::Value:
            // A float as its stringUpdate sets the number it parsed.
            if (s.Nodes[i].Kind == TReadKind::Float)
                static_cast<TGameObjectSubParam*>(n)->SetValue(static_cast<float>(s.Floats[v]));
            else
                n->stringUpdate(s.Texts[v]);
            ++v;
            last = static_cast<int>(i);
            break;
        }
    }
    // Lua out of memory while setting the global a: as the last read would
    // have gone on, through Lua's compiler.
    if (!LuaMirrorReadEnd(L, count) && last >= 0) LuaMirrorEvalStr(OpPath(s.Nodes, luaPath, last));
    return true;
}

}  // namespace

void MirrorSubtree(TBaseGameObject& node, const std::string& luaPath)
{
    // As TBaseGameObject::UpdateToScript, the children's values gathered
    // first and made in one protected Lua call rather than one each.
    if (MakeSubtreeAtOnce(node, luaPath)) return;
    if (!MirrorAssign(node, luaPath, "", "{}")) return;
    MirrorAssign(node, luaPath, ".engineType", LuaQuote(node.ClassName()));
    if (MirrorChildrenAtOnce(node, luaPath)) return;
    int32_t it;
    node.FirstChild(it);
    TBaseGameObject* child = nullptr;
    while (node.NextChild(it, child)) child->UpdateToScript(LuaChildPath(luaPath, child->Name()));
}

void MirrorSiblingsAhead(const std::vector<TBaseGameObject*>& list, size_t i)
{
    auto at = [&](size_t k) -> const TBaseGameObject* { return k < list.size() ? list[k] : nullptr; };
    // Each step reads only what the step before asked for a sibling earlier.
    if (const TBaseGameObject* n = at(i + 4)) PrefetchNode(n);
    if (const TBaseGameObject* n = at(i + 3); n && n->Children()) __builtin_prefetch(n->Children());
    if (const TBaseGameObject* n = at(i + 2); n && n->Children()) {
        const TGameChildList& c = *n->Children();
        for (size_t j = 0; j < c.size() && j < 2 * WalkAhead; j += 8) __builtin_prefetch(c.data() + j);
    }
    if (const TBaseGameObject* n = at(i + 1); n && n->Children()) {
        const TGameChildList& c = *n->Children();
        for (size_t j = 0; j < c.size() && j < 2 * WalkAhead; ++j)
            if (c[j]) PrefetchNode(c[j]);
    }
}

std::string LuaChildPath(const std::string& luaPath, const std::string& name)
{
    std::string path;
    path.reserve(luaPath.size() + name.size() + 4);
    path.append(luaPath).append("[", 1);
    LuaQuoteAppend(path, name);
    path.append("]", 1);
    return path;
}

// --- Path look-ups ----------------------------------------------------------------------

namespace {

// The steps of the last path walked: each child as found under its parent,
// remembered as LinkedChild remembers it (the parent's list unchanged, the
// child still in its slot). The parent is taken for the same node only by
// its handle too: a node freed and another made at its address has another.
struct TPathStep {
    std::string Name;
    TBaseGameObject* Parent = nullptr;
    uint32_t ParentHandle = 0;
    TBaseGameObject::TChildLink<TBaseGameObject> Link;
};
std::vector<TPathStep> PathSteps;
bool PathWalking = false;

TBaseGameObject* WalkRemembered(std::string_view path)
{
    TBaseGameObject* node = GlobalObjects;
    size_t start = 0;
    for (size_t k = 0; node; ++k) {
        const size_t dot = path.find('.', start);
        const size_t end = dot == std::string::npos ? path.size() : dot;
        const size_t len = end - start;
        const std::string_view name = path.substr(start, len);
        if (k < PathSteps.size()) {
            const TPathStep& step = PathSteps[k];
            if (step.Parent != node || step.ParentHandle != node->Handle() || step.Name != name) PathSteps.resize(k);
        }
        if (k == PathSteps.size()) PathSteps.push_back({std::string(name), node, node->Handle(), {}});
        TPathStep& step = PathSteps[k];
        // A child that was missing is asked for again: Find may bring in
        // what it lacks (the mesh table loads a mesh so).
        if (!step.Link.Node) step.Link.Gen = 0;
        node = node->LinkedChild(step.Link, step.Name.c_str());
        if (dot == std::string::npos) return node;
        start = dot + 1;
    }
    PathSteps.clear();
    return nullptr;
}

}  // namespace

TBaseGameObject* FindObjectByPathRemembered(std::string_view path)
{
    // A Find that runs scripts may ask again from inside; a name with a
    // zero byte is no name LinkedChild can take.
    if (PathWalking || path.find('\0') != std::string_view::npos) return FindObjectByPath(std::string(path));
    PathWalking = true;
    struct TDone {
        ~TDone() { PathWalking = false; }
    } done;
    try {
        return WalkRemembered(path);
    } catch (const EShutdownRequested&) {
        PathSteps.clear();
        throw;
    } catch (...) {
        PathSteps.clear();
        return nullptr;
    }
}

// --- The tree functions ------------------------------------------------------------------

namespace {

// The guard of every tree function: a fault of its own is reported as the
// function's, and a shut-down request goes on to the host.
template <class Body>
int Guarded(const char* function, Body body)
{
    try {
        return body();
    } catch (const EShutdownRequested&) {
        throw;
    } catch (const ELuaScriptError&) {
        // A refusal meant for the calling script (a save that cannot be
        // written, a hostile name): an error there, the game goes on.
        throw;
    } catch (const std::exception& e) {
        ReportError(std::string(function) + " error: AV: " + e.what(), "mhl");
    } catch (...) {
        ReportError(std::string(function) + " error: AV", "mhl");
    }
    return 0;
}

bool ArgGiven(lua_State* L, int index)
{
    return !lua_isnoneornil(L, index);
}

// "_G" for an empty path, else the node at the path (a missing part is fatal).
TBaseGameObject* ParentByPath(const std::string& path)
{
    return path.empty() ? GlobalObjects : GetObjectByPath(path);
}

// The node behind a handle argument. Handles are numbers scripts keep: the
// node may have been freed since, so the number is looked up in the handle
// table and never taken as the node itself.
TBaseGameObject* NodeFromHandle(lua_State* L, int index, const char* function)
{
    const std::string text = LuaArgStr(L, index);
    const int32_t handle = ads2i(text, std::string(function) + " error:");
    auto* node = CachedCast<TBaseGameObject>(FindObjectByHandle(static_cast<uint32_t>(handle)));
    if (!node)
        ReportError(std::string(function) + " error: no live node of the object tree has the handle " + text, "mhl");
    return node;
}

int AddNode(lua_State* L, const char* function, bool pooled)
{
    const std::string parentPath = LuaArgStr(L, 1);
    const std::string name = LuaArgStr(L, 2);
    TBaseGameObject* parent = ParentByPath(parentPath);
    if (!parent) return 0;
    const TClassRef* defaultClass = parent->DefaultChildClass();
    std::string className = defaultClass && defaultClass->Name ? defaultClass->Name : "TBaseGameObject";
    // nil stands for "not given": scripts pass it to name a template without a class.
    if (ArgGiven(L, 3)) className = LuaArgStr(L, 3);
    // The template before anything is made: a missing one ends the call with
    // nothing half-built.
    TBaseGameObject* source = nullptr;
    if (ArgGiven(L, 4)) {
        source = GetObjectByPath(LuaArgStr(L, 4));
        if (!source) return 0;
    }
    // Without a child list the parent has nowhere to keep the node, which would
    // be left outside the tree and never freed.
    if (!parent->HasChildList()) {
        ReportError(std::string(function) + " error: " + parent->GetDebugPath() + " has no child list for " + name,
                    "mhl");
        return 0;
    }
    const TClassRef* cls = GameClassManager().FindClass(className);
    if (!cls) return 0;
    TBaseGameObject* node = nullptr;
    if (pooled) {
        if (!goman) {
            ReportError(std::string(function) + " error: the object pools do not exist", "mhl");
            return 0;
        }
        node = goman->GetObject(*cls);
        if (node) node->Init(name, parent);
    } else {
        node = CreateGameNode(*cls, name, parent);
    }
    if (node && source) source->CopyStructureTo(node);
    return 0;
}

int engine_SetVar(lua_State* L)
{
    return Guarded("engine_SetVar", [L] {
        // Checked first: a call with a third argument changes nothing.
        if (LuaArgCount(L) != 2) {
            ReportError("engine_SetVar error: lua_gettop(L)<>2", "mhl");
            return 0;
        }
        const std::string text = LuaArgStr(L, 2);
        if (TBaseGameObject* node = GetObjectByPath(LuaArgStr(L, 1))) node->stringUpdate(text);
        return 0;
    });
}

int engine_GetVar(lua_State* L)
{
    return Guarded("engine_GetVar", [L] {
        const std::string path = LuaArgStr(L, 1);
        TBaseGameObject* node = FindObjectByPath(path);
        if (!node) {
            ReportError("engine_GetVar error: элемента " + path + " не существует", "mhl");
            return 0;
        }
        LuaPushStr(L, node->stringValue());
        return 1;
    });
}

int engine_AddVar(lua_State* L)
{
    return Guarded("engine_AddVar", [L] { return AddNode(L, "engine_AddVar", false); });
}

int engine_AddCashedVar(lua_State* L)
{
    return Guarded("engine_AddCashedVar", [L] { return AddNode(L, "engine_AddCashedVar", true); });
}

int engine_SpawnVar(lua_State* L)
{
    return Guarded("engine_SpawnVar", [L] {
        const std::string name = LuaArgStr(L, 3);
        TBaseGameObject* parent = ParentByPath(LuaArgStr(L, 2));
        if (!parent) return 0;
        TBaseGameObject* source = GetObjectByPath(LuaArgStr(L, 1));
        if (!source) return 0;
        void* spawner = nullptr;
        if (!source->QueryInterface(IID_IGameObjectSpawner, &spawner) || !spawner) {
            ReportError("engine_SpawnVar error: " + source->GetDebugPath() + " cannot spawn objects", "mhl");
            return 0;
        }
        static_cast<IGameObjectSpawner*>(spawner)->Spawn(name, parent);
        return 0;
    });
}

int engine_UpdateToScript(lua_State* L)
{
    return Guarded("engine_UpdateToScript", [L] {
        const std::string luaPath = LuaArgStr(L, 2);
        if (TBaseGameObject* node = GetObjectByPath(LuaArgStr(L, 1))) node->UpdateToScript(luaPath);
        return 0;
    });
}

int engine_UpdateToEngine(lua_State* L)
{
    return Guarded("engine_UpdateToEngine", [L] {
        const std::string luaPath = LuaArgStr(L, 2);
        if (TBaseGameObject* node = GetObjectByPath(LuaArgStr(L, 1))) node->UpdateToEngine(luaPath);
        return 0;
    });
}

int engine_SaveToFile(lua_State* L)
{
    return Guarded("engine_SaveToFile", [L] {
        const std::string fileName = LuaArgStr(L, 2);
        if (TBaseGameObject* node = GetObjectByPath(LuaArgStr(L, 1))) node->SaveToFile(fileName);
        return 0;
    });
}

int engine_LoadFromFile(lua_State* L)
{
    return Guarded("engine_LoadFromFile", [L] {
        const std::string fileName = LuaArgStr(L, 2);
        if (TBaseGameObject* node = GetObjectByPath(LuaArgStr(L, 1))) node->LoadFromFile(fileName);
        return 0;
    });
}

int engine_DelVar(lua_State* L)
{
    return Guarded("engine_DelVar", [L] {
        if (TBaseGameObject* node = GetObjectByPath(LuaArgStr(L, 1))) node->Delete();
        return 0;
    });
}

// engine_IsVar's answer: a live node at the path.
bool LiveAt(std::string_view path)
{
    TBaseGameObject* node = FindObjectByPathRemembered(path);
    return node && !node->IsDeleted();
}

int engine_IsVar(lua_State* L)
{
    return Guarded("engine_IsVar", [L] {
        lua_pushnumber(L, LiveAt(LuaArgStr(L, 1)) ? 1 : 0);
        return 1;
    });
}

// engine_IsVar as LuaSafe guards it, for a walk that asks without a Lua
// call: the answer, -1 where it pushes none.
int IsVarDirect(lua_State* L, const char* path, size_t len)
{
    int answer = -1;
    LuaGuarded(L, [&](lua_State*) {
        return Guarded("engine_IsVar", [&] {
            answer = LiveAt(std::string_view(path, len)) ? 1 : 0;
            return 1;
        });
    });
    return answer;
}

int engine_Execute(lua_State* L)
{
    return Guarded("engine_Execute", [L] {
        const std::string path = LuaArgStr(L, 1);
        TBaseGameObject* node = FindObjectByPath(path);
        if (!node) {
            ReportError("engine_Execute error: элемента " + path + " не существует", "mhl");
            return 0;
        }
        return node->Execute(L);
    });
}

int engine_SetParent(lua_State* L)
{
    return Guarded("engine_SetParent", [L] {
        TBaseGameObject* node = GetObjectByPath(LuaArgStr(L, 1));
        if (!node) return 0;
        TBaseGameObject* parent = GetObjectByPath(LuaArgStr(L, 2));
        if (!parent) return 0;
        node->SetParent(parent);
        return 0;
    });
}

int engine_GetHex(lua_State* L)
{
    return Guarded("engine_GetHex", [L] {
        TBaseGameObject* node = GetObjectByPath(LuaArgStr(L, 1));
        if (!node) return 0;
        LuaPushStr(L, IntToStr32(static_cast<int32_t>(node->Handle())));
        return 1;
    });
}

int engine_GetPath(lua_State* L)
{
    return Guarded("engine_GetPath", [L] {
        TBaseGameObject* node = NodeFromHandle(L, 1, "engine_GetPath");
        if (!node) return 0;
        LuaPushStr(L, node->GetPath());
        return 1;
    });
}

int engine_GetId(lua_State* L)
{
    return Guarded("engine_GetId", [L] {
        TBaseGameObject* node = NodeFromHandle(L, 1, "engine_GetId");
        if (!node) return 0;
        LuaPushStr(L, node->Name());
        return 1;
    });
}

int engine_GetTable(lua_State* L)
{
    return Guarded("engine_GetTable", [L] {
        TBaseGameObject* node = GetObjectByPath(LuaArgStr(L, 1));
        if (!node) return 0;
        // Scripts run this text as Lua: a name in long brackets would end the
        // string at its own "]]" and run the rest as code.
        std::string text = "{";
        int32_t it;
        node->FirstChild(it);
        TBaseGameObject* child;
        while (node->NextChild(it, child)) text += LuaQuote(child->Name()) + ",";
        text += "}";
        LuaPushStr(L, text);
        return 1;
    });
}

}  // namespace

// engine_BitMapList (Command, Name): "CLEAR", "ADD" and "GET", compared with
// their letter case.
int engine_BitMapList(lua_State* L)
{
    const int count = LuaArgCount(L);
    if (count < 1) {
        ReportError("engine_BitMapList fault - parameters not found", "mhl");
        return 0;
    }
    const std::string command = LuaArgStr(L, 1);
    try {
        if (command == "CLEAR") {
            if (BitmapList) BitmapList->Clear();
        } else if (command == "ADD") {
            if (count < 2) {
                ReportError("engine_BitMapList fault - filename not found", "mhl");
                return 0;
            }
            if (BitmapList) BitmapList->LoadBitMap(DataPath + LuaArgStr(L, 2));
        } else if (command == "GET") {
            ReportError(" Команда engine_BitMapList(GET) временно отключена ...", "mhl");
        } else {
            ReportError("engine_BitMapList fault - unknow command: " + command, "mhl");
        }
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError("engine_BitMapList fault...", "mhl");
    }
    return 0;
}

// engine_GetObjSpeed (Handle): the speed of the object's flight unit, rounded
// (halves to even), as decimal text.
int engine_GetObjSpeed(lua_State* L)
{
    const std::string text = LuaArgStr(L, 1);
    const char* missing = nullptr;
    IPhVector* velocity = nullptr;
    // Each step checked: a handle whose object is gone, or an object without
    // a body or a flight unit, would be read through nothing.
    auto* object = CachedCast<TBaseGameObject>(
        FindObjectByHandle(static_cast<uint32_t>(ads2i(text, "engine_GetObjSpeed fault"))));
    auto* hex = object ? CachedCast<TGameObjectFreeLink>(object->Find("hex")) : nullptr;
    auto* body = hex ? CachedCast<TBaseRenderUnit>(hex->GetValue()) : nullptr;
    TEngineObject* bpu = nullptr;
    auto* flight = body && body->GetBPU(bpu) ? CachedCast<IPhObjInfo>(bpu) : nullptr;
    if (flight) velocity = flight->GetVelocityVector();
    if (!object)
        missing = "no game object has the handle ";
    else if (!body)
        missing = "no body for the object ";
    else if (!velocity)
        missing = "no flight unit for the object ";
    if (missing) {
        ReportError(std::string("engine_GetObjSpeed fault - ") + missing + text, "mhl");
        return 0;
    }
    LuaPushStr(L, rtl::IntToStr(rtl::Round(velocity->GetLength())));
    return 1;
}

void GE_RegisterScriptFunctions()
{
    struct TRow {
        const char* Name;
        lua_CFunction Func;
    };
    // Registration order.
    static const TRow rows[] = {
        {"engine_SetVar", LuaSafe<engine_SetVar>},
        {"engine_GetVar", LuaSafe<engine_GetVar>},
        {"engine_AddVar", LuaSafe<engine_AddVar>},
        {"engine_AddCashedVar", LuaSafe<engine_AddCashedVar>},
        {"engine_SpawnVar", LuaSafe<engine_SpawnVar>},
        {"engine_UpdateToScript", LuaSafe<engine_UpdateToScript>},
        {"engine_UpdateToEngine", LuaSafe<engine_UpdateToEngine>},
        {"engine_SaveToFile", LuaSafe<engine_SaveToFile>},
        {"engine_LoadFromFile", LuaSafe<engine_LoadFromFile>},
        {"engine_DelVar", LuaSafe<engine_DelVar>},
        {"engine_IsVar", LuaSafe<engine_IsVar>},
        {"engine_Execute", LuaSafe<engine_Execute>},
        {"engine_SetParent", LuaSafe<engine_SetParent>},
        {"engine_GetHex", LuaSafe<engine_GetHex>},
        {"engine_GetPath", LuaSafe<engine_GetPath>},
        {"engine_GetId", LuaSafe<engine_GetId>},
        {"engine_GetTable", LuaSafe<engine_GetTable>},
        {"engine_BitMapList", LuaSafe<engine_BitMapList>},
        {"engine_GetObjSpeed", LuaSafe<engine_GetObjSpeed>},
        {"engine_LoadDialog", LuaSafe<engine_LoadDialog>},
        {"engine_GetDialog", LuaSafe<engine_GetDialog>},
    };
    for (const TRow& row : rows) SetEngineFunction(row.Name, row.Func);
    // The chunk watch looks only at the chunk's own return.
    LuaSetIsVarDirect(LuaSafe<engine_IsVar>, IsVarDirect, WatchReturn);
    GE_RegisterBodyFunctions();
    GE_RegisterPhysicsFunctions();
    GE_RegisterAiFunctions();
    GE_RegisterPlayerFunctions();
    GE_RegisterSaveFunctions();
}
