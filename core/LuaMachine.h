#pragma once
// The Lua host: the one Lua state, running text and files, reading values
// back, and the table of engine functions registered in it.
//
// - the engine reaches Lua only through RunCommand / RunScript (and the
//   readers built on them); their Lua status is not acted on;
// - no C++ exception crosses a Lua frame: every engine function runs inside
//   LuaSafe, which turns an escaping exception into a Lua error once the C++
//   scope is left; the host reports it (or re-throws a shut-down request)
//   after the Lua call has returned;
// - every text pasted into Lua code goes through LuaQuote;
// - no script can hang the program or take the machine's memory: a count
//   hook ends the running chunk once the program is asked to quit, and the
//   allocator refuses to pass a cap;
// - a chunk the scripts do not trust (a saved file) runs under an
//   instruction budget: pcallLimited(n, f, ...) is pcall that stops f with
//   an error once it has run about n instructions. The same count hook
//   serves both, so the quit check keeps running inside a budget.
#include <lua5.1/lua.hpp>

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/LuaBlocks.h"

class TLuaMachine {
public:
    TLuaMachine();
    // Closes the state (the global machine is never freed).
    ~TLuaMachine();
    TLuaMachine(const TLuaMachine&) = delete;
    TLuaMachine& operator=(const TLuaMachine&) = delete;

    // Opens the state and the libraries base, io, os, string, debug, table and
    // math in that order, routes dofile, loadfile and the io file openers
    // through the path resolver, and registers the engine functions.
    void Init();
    lua_State* State() const { return L_; }
    // The machine that owns L (nullptr for a foreign state).
    static TLuaMachine* FromState(lua_State* L);

    // Runs DataPath + name. A missing or failing script is not reported; a
    // fault raised by an engine function inside is, with "mhl".
    void RunScript(const std::string& name);
    // Runs text as Lua. The same rules as RunScript.
    void RunCommand(const std::string& text);

    // Low level: run a file (path as given, resolved ignoring case) or a text
    // and give back the fault an engine function raised inside, if any. The
    // stack is left as it was; the Lua status is ignored.
    std::exception_ptr DoFile(const std::string& path);
    std::exception_ptr DoString(const std::string& text);
    // DoString with arguments the chunk reads through "...": each a string,
    // or nil for nullopt. Data reaches Lua as values, never as code, so one
    // compiled chunk serves every caller with the same text.
    std::exception_ptr DoStringWithArgs(const std::string& text, const std::vector<std::optional<std::string>>& args);

    // Lua's own error messages (syntax errors, failed calls) go to stderr, as
    // the 5.0 library printed them; tests switch that off.
    void SetErrorEcho(bool on) { ErrorEcho_ = on; }

    // Asked every million Lua instructions on the main thread: the cause of
    // a quit request waiting, or empty. A cause ends the running chunk with
    // a Lua error naming it. By default the platform's pending events (a
    // quit event, which SIGTERM and SIGINT become, or a window's close);
    // nullptr: never asked.
    void SetQuitCheck(std::function<std::string()> check) { QuitCheck_ = std::move(check); }
    // Once one host call has run Lua for this long (10 s by default), the
    // file and line it is at go to stderr, once for that call; a script
    // author then sees where it hangs. Looked at with the quit check.
    void SetSlowCallLimit(std::chrono::milliseconds limit) { SlowCallLimit_ = limit; }
    // Bytes the scripts may hold (LuaMemoryCap() by default); past it an
    // allocation fails with Lua's "not enough memory", and once the Lua call
    // has returned the host reports it with "mh" (the program ends).
    void SetMemoryCap(size_t bytes) { MemoryCap_ = bytes; }
    size_t MemoryInUse() const { return MemoryInUse_; }
    // True while a chunk stopped for a quit request has not returned to the
    // outermost host call (LuaSafe then ends its caller too).
    static bool QuitStopPending(lua_State* L);
    // True when text compiles as Lua source (a precompiled chunk never
    // does); otherwise error holds Lua's message. Nothing is run.
    // The compiled chunk is kept (the last CheckedSlots of them) until
    // loadstring is asked for the same text under the same name, which gets
    // it without compiling again: a load checks each file of a save before
    // the scripts read it. A text in the saved-table writer's form is not
    // compiled: the table it holds is kept instead, for savedTableRead.
    // The text is kept as given: a caller that hands it over (a load's
    // 3.5 MB of items) spares a copy of it.
    bool Compiles(std::string text, const std::string& chunkName, std::string& error);
    static constexpr int CheckedSlots = 8;

    // Called by LuaSafe: keeps the first fault until the running Lua call
    // returns to the host. hooks: the HOOKCALL / HOOKLINE positions; detail:
    // the function's name and the fault's text.
    void SetPendingFault(std::exception_ptr fault, std::string hooks, std::string detail);

private:
    struct TFault {
        std::exception_ptr Error;
        std::string Hooks;
        std::string Detail;
    };
    // luaL_loadbuffer through the cache of compiled texts.
    int LoadCached(const std::string& text);
    // pcall of the loaded chunk (when it loaded), stack back to top.
    std::exception_ptr RunLoaded(int top, int loadStatus,
                                 const std::vector<std::optional<std::string>>* args = nullptr);
    void EchoError();
    static void* Allocate(void* ud, void* block, size_t oldSize, size_t newSize);
    static void CountHook(lua_State* L, lua_Debug* ar);
    // pcallLimited(n, f, ...): pcall with an instruction budget of n.
    static int PcallLimited(lua_State* L);
    // The count hook's step: short while a budget runs.
    void SetHookStep(lua_State* L, int step);
    // The quit check's cause, cut to size bytes; false when there is none.
    bool QuitCause(char* out, size_t size) noexcept;
    // Re-throws a shut-down request, reports any other fault with "mhl".
    void HandleFault(const std::string& message);
    // From the count hook: the line for a host call past SlowCallLimit_.
    void WatchSlowCall(lua_State* L) noexcept;

    lua_State* L_ = nullptr;
    struct TChecked {
        std::string Name, Text;
        bool Kept = false;
        bool Table = false;       // the slot holds the text's table, not a chunk
        long Instructions = 0;    // at least what running the text would take
    };
    TChecked Checked_[CheckedSlots];
    int NextChecked_ = 0;
    // loadstring (s [, name]): a chunk Compiles kept for s and name, else
    // Lua's own.
    static int CheckedLoadString(lua_State* L);
    // savedTableRead(text, budget): the table a text in the saved-table
    // writer's form holds (the one Compiles kept, else read now), where
    // running it under pcallLimited with budget would surely return it;
    // nil otherwise, the text being Lua's to compile and run.
    static int SavedTableRead(lua_State* L);
    // Drops slot i's kept chunk or table.
    void DropChecked(lua_State* L, int i);
    int ChunkCacheCount_ = 0;
    bool ErrorEcho_ = true;
    TFault Pending_;    // raised inside the Lua call now running
    TFault LastFault_;  // what the last DoFile / DoString gave back
    std::function<std::string()> QuitCheck_;
    TLuaBlocks Blocks_;  // the state's small blocks; lua_close gives them back first
    size_t MemoryCap_;
    size_t MemoryInUse_ = 0;
    bool MemoryCapHit_ = false;  // an allocation was refused since the last report
    int Depth_ = 0;              // host calls running, nested
    char QuitStop_[256] = {};    // why the running call was stopped, or empty
    void ClearQuitStop();        // empties QuitStop_, counted out of LuaQuitStopsPending
    int HookStep_ = 0;           // instructions between two calls of the hook
    long SinceQuitCheck_ = 0;    // instructions since the quit check last ran
    bool BudgetActive_ = false;  // a pcallLimited is running
    long BudgetLeft_ = 0;        // its instructions left
    unsigned long OuterCalls_ = 0;    // outermost host calls begun
    unsigned long WatchedCall_ = 0;   // the one the slow-call watch times
    std::chrono::steady_clock::time_point WatchedSince_;
    bool SlowCallTold_ = false;
    std::chrono::milliseconds SlowCallLimit_{10000};
};

// YORV_LUA_MAX_MB megabytes (a positive whole number), else 1024 MB.
size_t LuaMemoryCap();

// The global host, made by LUA_Init at start-up.
extern TLuaMachine* LuaMachine;
void LUA_Init();

// A Lua string literal (in double quotes) that reads back as exactly text,
// whatever bytes it holds.
std::string LuaQuote(const std::string& text);
// LuaQuote (text) appended to out.
void LuaQuoteAppend(std::string& out, const std::string& text);

// The value readers: run a="", then a=<expr>, and read the global a.
// Strings and numbers come back as text (numbers in Lua's own form); nil,
// booleans and other values as the empty text.
std::string LuaEvalStr(const std::string& expr);
// LuaEvalStr for the mirror's reads of a node's values (mirror true): the
// tables of the last path read are remembered for the next, as for
// LuaAssignDirectly, so siblings are not looked up from the globals each.
std::string LuaMirrorEvalStr(const std::string& expr, bool mirror = true);
std::string LuaEvalStr2(const std::string& expr);
// Lua's truth value of a (nil and false are false).
bool LuaEvalBool(const std::string& expr);
// LuaEvalStr2 split on '^': each piece ended by '^' is one item; text after
// the last '^' is dropped.
std::vector<std::string> LuaEvalList(const std::string& expr);
// The split used by LuaEvalList.
std::vector<std::string> SplitCaretList(const std::string& text);
// LuaEvalList of GetGameTable("name").
std::vector<std::string> LuaGetGameTable(const std::string& name);
// obj_Tick(ms).
void ScriptObjTick(int32_t ms);
// Runs "Scripts/main.lua".
void script_Init();

// --- Engine functions -------------------------------------------------------------

// Arguments by position (1 = first): texts through Lua's to-string
// conversion, numbers through its to-number conversion; a missing argument
// reads as the empty text or 0.
std::string LuaArgStr(lua_State* L, int index);
double LuaArgNum(lua_State* L, int index);
int LuaArgCount(lua_State* L);
void LuaPushStr(lua_State* L, const std::string& s);

// An engine function: reads its arguments, pushes its results, returns their
// count; it may throw.
using TEngineFunc = int (*)(lua_State* L);

// Thrown by an engine function for a plain script error: the calling chunk
// sees a Lua error with this text (pcall catches it, otherwise the host
// echoes it and play goes on), and no fault is kept for the host to report.
class ELuaScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Made straight in plain tables, without Lua's compiler, when text is
// "PATH=VALUE" of the forms the game's mirror writes (PATH a global name
// and then keys .name or ["..."] as LuaQuote writes them; VALUE {}, nil, a
// quoted text or a number) and PATH runs through plain tables only; false,
// with nothing done, for any other text. A save of a thousand items wrote
// some 20,000 such texts, each compiled once and thrown away (and pushing
// the hot chunks out of the host's cache).
// The tables of the last path are remembered for the next one (a node's
// children are written one after the other), as long as no Lua has run in
// between: LuaHostRuns counts every host call and engine function call.
bool LuaAssignDirectly(lua_State* L, const std::string& text);
// LuaAssignDirectly of path + field + "=" + value without the text: value
// the literal, or with raw the bytes of a text (what LuaQuote of them reads
// back as). False, with nothing done, where LuaAssignDirectly would be.
bool LuaAssignPieces(lua_State* L, const std::string& path, const char* field, const std::string& value, bool raw);
extern unsigned long LuaHostRuns;

// One T for the outermost user, kept for the next; a use inside another (a
// Lua finalizer that mirrors, say) gets one of its own.
template <class T>
class TReusedScratch {
public:
    TReusedScratch()
    {
        static T shared;
        static bool busy = false;
        if (busy) {
            own_.emplace();
            at_ = &*own_;
        } else {
            busy = true;
            busy_ = &busy;
            at_ = &shared;
        }
    }
    ~TReusedScratch()
    {
        if (busy_) *busy_ = false;
    }
    TReusedScratch(const TReusedScratch&) = delete;
    TReusedScratch& operator=(const TReusedScratch&) = delete;
    T& operator*() { return *at_; }

private:
    std::optional<T> own_;
    T* at_ = nullptr;
    bool* busy_ = nullptr;
};

// One assignment of a subtree the mirror writes in one go: OpenTable
// makes a table at Key and the ops up to its CloseTable go into it;
// SetText and SetNumber set the value at Key. Key and an outside text stay valid until made.
struct TMirrorOp {
    enum TKind : uint8_t { OpenTable, CloseTable, SetText, SetNumber };
    TKind Kind = CloseTable;
    uint8_t InlineLen = 0;  // a short text kept here (an integer's digits)
    char Inline[14] = {};
    const char* Key = nullptr;
    size_t KeyLen = 0;
    const char* Outside = nullptr;
    size_t TextLen = 0;
    double Number = 0;
    const char* TextData() const { return InlineLen ? Inline : Outside; }
};
// The ops made, in order, in the table the mirror's last assignments made
// or reached at path (LuaAssignDirectly's remembered tables): the count
// made, all of them or fewer when Lua ran out of memory at the next one; -1
// with nothing done when path is not among those tables (Lua ran since, or
// a failure dropped them).
// A table below the top is made whole before it goes into its table.
int LuaMirrorBuild(lua_State* L, const std::string& path, const std::vector<TMirrorOp>& ops);
// path={} and the ops into that table in one go, as LuaAssignDirectly and
// LuaMirrorBuild would make them: true when made; false with nothing made
// (the path not reached through plain tables, or Lua out of memory).
// Tables are made at their final size where the layout Lua's growing gives
// them is known (see the shapes in LuaMachine.cpp), so pairs walks them alike.
bool LuaMirrorMake(lua_State* L, const std::string& path, const std::vector<TMirrorOp>& ops);
// Off: the strings LuaMirrorMake keeps for repeated keys and texts are
// checked through Lua's C interface only, not read straight (for tests).
void LuaSetMirrorReadsStraight(bool on);
// One step of a subtree the mirror reads in one go: Open enters the table
// at Key, Close leaves it, Value reads the value at Key.
struct TMirrorRead {
    enum TKind : uint8_t { Open, Close, Value };
    TKind Kind = Value;
    const char* Key = nullptr;
    size_t KeyLen = 0;
};
// The values of the Value ops under the plain table at path, pushed in
// order, read as LuaMirrorEvalStr reads each (without the global a, which
// LuaMirrorReadEnd sets): their count; -1 with nothing pushed when a table
// on the way is not a plain one, path goes through the global a, or there
// are no values.
int LuaMirrorRead(lua_State* L, const std::string& path, const std::vector<TMirrorRead>& ops);
// True, with the number in out, when the value at index is a number whose
// LuaMirrorText is its digits alone (which read back as the number itself).
bool LuaMirrorWholeNumber(lua_State* L, int index, double& out);
// The value at index as LuaMirrorEvalStr gives it back.
void LuaMirrorText(lua_State* L, int index, std::string& out);
// The count values LuaMirrorRead pushed taken off, the global a set to the
// last as its read would have left it; false when that failed (Lua out of
// memory).
bool LuaMirrorReadEnd(lua_State* L, int count);
// A number text as LuaAssignDirectly takes it (the float writer's form).
bool LuaMirrorNumber(const std::string& text, double& out);

// savedTableText(t [, before [, after]]), a global of every machine: the
// text the scripts' saved table writer gives for t (keys sorted,
// "engineType" first, strings as %q, numbers as %.17g), byte for byte,
// between the texts before and after (a whole file's text is one string,
// not three joined); nil for tables nested deeper than it goes, which are
// left to the scripts' writer. A table that holds itself raises
// "saveData: the table holds itself". With keep (a fourth argument, true)
// the text stays on the host's side and a token for it is returned.
int LuaSavedTableText(lua_State* L);
// savedTableWrite(f, token), a global of every machine: f:write of the text
// savedTableText kept for token (the same bytes, results and errors), once.
int LuaSavedTableWrite(lua_State* L);
// The texts kept for tokens not yet written (a token collected lets go of
// its text at the next one kept).
size_t LuaSavedTextsKept();
// The texts kept for L's tokens let go of, before L is closed.
void LuaForgetSavedTexts(lua_State* L);
// Whether savedTableText reads tables straight in Lua 5.1's layout (checked
// once against lua_next), and a switch to walk them through the C
// interface only, for tests.
bool LuaSavedTableDirectWalkWorks();
void LuaSetSavedTableDirectWalk(bool on);
// Pushes the table text holds when it is in the form savedTableText writes
// (any blanks between the tokens, the keys in any order): built key by key
// in the text's order into tables of the sizes Lua's constructors give
// them, so it is the table compiling and running the text makes, walked by
// `pairs` alike. False, with nothing pushed, for any other text and for one
// that might meet a limit of Lua's compiler (nesting, constants) or whose
// numbers the C library's locale would read otherwise; instructions is
// then at least what running the chunk would take.
bool LuaReadSavedTable(lua_State* L, const char* text, size_t len, long& instructions);
// savedTableAddMissing(path, t), a global of every machine: the walk of the
// scripts' addMissing(path, t, 0, false) (savedata.lua), which makes the
// nodes a loaded table names that the tree lacks, run here with the same
// calls of engine_IsVar and engine_AddVar in the same order; true when it
// ran, false (nothing done) when pairs, type or string.find are not the
// libraries' own or the arguments are no path and table.
int LuaSavedTableAddMissing(lua_State* L);
// Whether that walk takes a table's entries straight from Lua's layout
// where it can (on), or each through lua_next; for tests.
void LuaSetSavedTableRawMissingWalk(bool on);
// Keeps the base functions LuaSavedTableAddMissing and LuaSavedFileRead
// stand in for.
void LuaKeepBaseFunctions(lua_State* L);
// savedFileRead(f), a global of every machine: true and what f:read("*a")
// gives, read in one go, for an open file of the io library's with its own
// read method and no hook to see the call; false, with nothing read,
// leaves it to f:read.
int LuaSavedFileRead(lua_State* L);
// engine_IsVar's answer for a path without a Lua call: 1 or 0, anything
// else where the function answers nothing; it runs as the guarded function
// would, raising the same Lua errors.
using TIsVarDirect = int (*)(lua_State* L, const char* path, size_t len);
// The host's engine_IsVar as it registers it (the global's C function) and
// its direct form, which LuaSavedTableAddMissing asks while the global is
// that function and no call or return hook is set but quiet (a hook that
// does nothing for an engine function's call or return).
void LuaSetIsVarDirect(lua_CFunction registered, TIsVarDirect direct, lua_Hook quiet = nullptr);
// One escape of a Lua 5.1 string as its lexer reads it, p at the byte
// after the backslash (before end): appends the byte it stands for and
// returns the bytes it took; 0 for a decimal escape past 255.
size_t LuaStringEscape(const char* p, const char* end, std::string& out);

// The guard's own steps, out of line. Inside a catch: the fault as the
// script's error (on the stack) or kept for the host.
void LuaGuardKeepFault(lua_State* L) noexcept;
// Quit stops set in any machine: while none is, a returning engine function
// has nothing to look up.
extern int LuaQuitStopsPending;
// The error a returning engine function raises for a quit stop, or results.
int LuaGuardQuitStop(lua_State* L, int results);
// The guard every engine function runs in: f called directly, and the quit
// stop looked up only when one is set, so the guard costs a script's call
// next to nothing.
template <class F>
int LuaGuarded(lua_State* L, F f)
{
    int results = 0;
    bool failed = false;
    ++LuaHostRuns;
    try {
        results = f(L);
    } catch (...) {
        failed = true;
        LuaGuardKeepFault(L);
    }
    // Outside every C++ scope: lua_error unwinds with longjmp.
    if (failed) return lua_error(L);
    if (LuaQuitStopsPending != 0) return LuaGuardQuitStop(L, results);
    return results;
}
int LuaCallGuarded(lua_State* L, TEngineFunc f);
template <TEngineFunc F>
int LuaSafe(lua_State* L)
{
    return LuaGuarded(L, F);
}

// One row of the registration table: a name and its function (already
// guarded), or the name of the row whose function it shares. A row without
// either is registered as a stub that reports "<name>: not implemented yet"
// with "m".
struct TEngineFunctionEntry {
    const char* Name;
    lua_CFunction Func;
    const char* SameAs;
};

// The registration table in registration order.
std::vector<TEngineFunctionEntry>& EngineFunctionTable();
// Sets the function of every row named name (higher layers fill in theirs
// before LUA_Init); false when the table has no such row.
bool SetEngineFunction(const std::string& name, lua_CFunction f);
// RegisterLuaFunction for every row, in order.
void RegisterEngineFunctions(lua_State* L);
// Pushes f as a closure without upvalues and stores it as the global name.
void RegisterLuaFunction(lua_State* L, const char* name, lua_CFunction f);
