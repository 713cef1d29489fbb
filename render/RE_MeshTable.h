#pragma once
// What the code below the game logic reads of the game's mesh table (the
// object-tree list "mesh", mirror of the script table mesh) and of the game
// settings. The game logic implements IGameMeshTable and sets GameMeshTable
// at start-up; until then there is no table (nullptr).
//
// - a model record by model name, exactly as the table's Get finds it: a model
//   that is not in the tree yet is brought over from the scripts; one that
//   nobody knows ends the program;
// - the values and lists of a record, children in their stored order;
// - the record's "BSContainer" free link (read, and set once by the ship
//   builder);
// - the texts of the game settings ("showBSpheres", "poorfx" ...);
// - IGameMeshedObject: the mesh record of a game object;
// - MeshEntryExpr / FxEntryExpr: the only way to name an entry of the script
//   tables mesh and fx in Lua text.
//
// Nodes travel as engine objects. They are tree nodes: valid until the tree
// deletes them, so code that keeps one past the current call keeps its
// handle (Handle(), FindObjectByHandle) instead.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/eClasses.h"

class IGameMeshTable {
public:
    // The record of model (TGameMeshTable.Get). A model neither the tree nor
    // the scripts know is reported fatally; should the reporter return, nullptr.
    virtual TEngineObject* GetMesh(const std::string& model) = 0;
    // The child of node named name exactly; nullptr when none (or no node).
    virtual TEngineObject* GetChild(TEngineObject* node, const std::string& name) = 0;
    // The children of node that are not empty slots, in stored order.
    virtual std::vector<TEngineObject*> GetChildren(TEngineObject* node) = 0;
    // The node's own name ("" for no node).
    virtual std::string GetNodeName(TEngineObject* node) = 0;
    // The node's class name as scripts see it ("" for no node).
    virtual std::string GetNodeClass(TEngineObject* node) = 0;
    // A value node's value as text or as a float. A node without a value of
    // that kind is reported by the tree.
    virtual std::string GetText(TEngineObject* node) = 0;
    virtual float GetFloat(TEngineObject* node) = 0;
    // A value node takes text through its own setter (a string parameter's
    // value setter, a number parsed ...).
    virtual void SetText(TEngineObject* node, const std::string& text) = 0;
    // The object held by the record's "BSContainer"; nullptr when empty.
    virtual TEngineObject* GetBSContainer(TEngineObject* mesh) = 0;
    virtual void SetBSContainer(TEngineObject* mesh, TEngineObject* container) = 0;
    // The text of a game setting ("" when there is no such setting).
    virtual std::string GetSetting(const std::string& key) = 0;
    // GetSetting(key) == text. Units ask every tick: a table that can answers
    // without making the text.
    virtual bool SettingIs(std::string_view key, std::string_view text) { return GetSetting(std::string(key)) == text; }

protected:
    virtual ~IGameMeshTable() = default;
};

// nullptr: no mesh table yet.
extern IGameMeshTable* GameMeshTable;

// The game setting "poorfx" is 1: effects spare lamps, sounds and impact spawns.
bool FXPoorEffects();

// The text of the value child name of node; "" without a table, a node or
// such a child.
std::string MeshChildText(TEngineObject* node, const std::string& name);
// The same as a float; 0 when missing.
float MeshChildFloat(TEngineObject* node, const std::string& name);

// A mesh entry's folder as the start of a file name: path + "/", nothing for an
// empty path ("/" + name would leave the data folder for the file system's root).
std::string MeshFolderPrefix(const std::string& path);
// The entry's model file: path/name.cm, or name.cm for an empty path.
std::string MeshModelFile(const std::string& path, const std::string& name);

// The game object's mesh record: game objects, rockets and wrecks answer it.
inline constexpr TGUID IID_IGameMeshedObject = {
    0x2AF89218, 0xF74F, 0x4CF8, {0x9A, 0xB4, 0xF9, 0xF4, 0xEF, 0x89, 0x07, 0x25}};

class IGameMeshedObject {
public:
    // The record (a TGameMesh node); nullptr when the object has none.
    virtual TEngineObject* GetGameMesh() = 0;

protected:
    virtual ~IGameMeshedObject() = default;
};

// The Lua expression of the script table entry mesh[<name>], the name as a
// quoted literal: any bytes in a model name read back as themselves and run
// nothing. Append fields to it: MeshEntryExpr(m) + ".adsubobjects".
std::string MeshEntryExpr(const std::string& model);
// The scripts' list of a model's extra sub-objects: mesh[<name>].adsubobjects.
std::string MeshSubObjectsExpr(const std::string& model);
// The same for the effect table: fx[<name>]; FxEntryExpr(n) + ".hex".
std::string FxEntryExpr(const std::string& name);
