#pragma once
// The object tree's side of Lua.
//
// - the runner of the mirror: every assignment of UpdateToScript and every
//   call of the scripts' saveData / loadData is one chunk of its own; a chunk
//   that Lua refuses is logged with its Lua path and the caller goes on;
// - the seventeen tree functions scripts call (engine_SetVar ...
//   engine_GetTable) and their registration, with the game's other rows
//   (bitmaps, dialogs, engine_GetObjSpeed: a game object's flight speed);
// - the spawn interface that engine_SpawnVar asks templates for.
// Handles are handle-table ids as signed decimal text; a handle that names no
// live node is refused with a report naming the function. Every text pasted
// into Lua goes through LuaQuote.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/ge_BGU.h"

inline constexpr TGUID IID_IGameObjectSpawner = {
    0x0E54EF59, 0x4461, 0x4F48, {0x94, 0xE3, 0x76, 0x79, 0x79, 0xF6, 0xC7, 0xB2}};

// A template that makes copies of itself (engine_SpawnVar).
class IGameObjectSpawner {
public:
    virtual void Spawn(const std::string& name, TBaseGameObject* parent) = 0;

protected:
    virtual ~IGameObjectSpawner() = default;
};

// Runs text as one chunk of the mirror for node. False when Lua did not run it
// to its end (a syntax or run-time error, or no Lua host); that is logged as
// "<class>.<method> error: <debug path>: <what> failed" without ending the
// program. A fault of an engine function inside is the host's, as for any
// RunCommand.
bool RunMirrorChunk(const TBaseGameObject& node, const char* method, const std::string& text, const std::string& what);
// The mirror's assignment luaPath + field + "=" + value for node's
// UpdateToScript, field empty or ".name"; what is "the Lua assignment to "
// and the path. The text of the failure is made only on a failure: a save
// writes one assignment per value.
bool MirrorAssign(const TBaseGameObject& node, const std::string& luaPath, const char* field, const std::string& value);
// MirrorAssign of LuaQuote(text) at luaPath, the text given as it stands.
bool MirrorAssignText(const TBaseGameObject& node, const std::string& luaPath, const std::string& text);

// What TBaseGameObject::UpdateToScript does for node at luaPath, with the
// children of the classes whose mirror is known made in one protected Lua
// call rather than one call each (the same tables, values and failures).
void MirrorSubtree(TBaseGameObject& node, const std::string& luaPath);
// Before the child at index i of list is mirrored: the siblings after it
// asked for ahead, a step of the way a sibling (their nodes, lists and
// first children), as a subtree's own walk asks for its children.
void MirrorSiblingsAhead(const std::vector<TBaseGameObject*>& list, size_t i);

// What TBaseGameObject::UpdateToEngine does for node at luaPath, its values
// read in one protected Lua call and then set in the same order (the same
// values, bounds and global a); false, with nothing done, when a class
// below reads through its own, a value would be refused or could run Lua
// when set, a table on the way is not a plain one, or a trace is set.
bool ReadSubtreeAtOnce(TBaseGameObject& node, const std::string& luaPath);

// When set, sees the text of every chunk RunMirrorChunk runs, in order.
std::function<void(const std::string& text)>& MirrorChunkTrace();

// Runs a Lua call whose data arrives as chunk arguments (read through
// "..."). A fault raised inside is reported as what ("mhl"); a shut-down
// request goes on. False when the call faulted or there is no Lua host.
bool GameLuaCall(const std::string& chunk, const std::vector<std::optional<std::string>>& args,
                 const std::string& what);
// The same call with the fault passed on to the caller's guard.
void GameLuaRun(const std::string& chunk, const std::vector<std::optional<std::string>>& args);

// The Lua path of a child: luaPath["name"]. Any name reads back, not only a
// Lua identifier.
std::string LuaChildPath(const std::string& luaPath, const std::string& name);

// FindObjectByPath, the steps of the last path walked remembered: the
// paths of a saved table are asked for one after the other, and each walk
// scanned the whole list of items again.
TBaseGameObject* FindObjectByPathRemembered(std::string_view path);

// Fills the registration rows of the game's script functions; the core calls
// it before LUA_Init.
void GE_RegisterScriptFunctions();
