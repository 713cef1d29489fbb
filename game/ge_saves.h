#pragma once
// Player profiles and save games.
//
// - TSavedGame: the description of one save (its record under "saves" and
//   its "info.lua");
// - TPlayerSettings ("playerSettings"): the profile's settings, its saves
//   list, the list of profile folders and the description the scripts fill
//   in before a save;
// - the rules a profile name or save id passes before any folder is
//   touched, and the recovery of a save-folder swap a crash cut short;
// - engine_CopySaveDir and engine_DeleteSaveDir.
// The player's save and profile routines are TPlayer's (ge_player.h); they
// are defined in ge_saves.cpp. A save is written into a fresh "<id>.tmp"
// folder and swapped in whole, so a crash or a failing script leaves the
// old save as it was. Names are bytes from the scripts and stay so on disk.
#include <string>

#include "game/ge_BGU.h"

class TSavedGame : public TBaseGameObjectList {
    YORV_GAME_CLASS(TSavedGame)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

protected:
    ~TSavedGame() override = default;
    void MakeChildren();
};

class TPlayerSettings : public TBaseGameObjectList {
    YORV_GAME_CLASS(TPlayerSettings)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    // "updateProfileNames", "updateSaveNames"; no Lua results.
    int Execute(lua_State* L) override;
    // "profiles" := one string node per profile folder.
    void updateProfileNames();
    // "saves" := one record per save folder of the profile "playerProfile".
    void updateSaveNames();

protected:
    ~TPlayerSettings() override = default;
};

// A profile name or save id that may name a folder: not empty, not "." or
// "..", no '/', '\\', ':', '.' or byte below 0x20, no blank at either end.
bool ValidSaveName(const std::string& name);
// "default" in any letter case: the read-only profile.
bool IsDefaultProfile(const std::string& name);
// ProfilesPath + name, or empty when name breaks the rules or the resolved
// path would lie outside the profiles folder.
std::string ProfileFolder(const std::string& name);
// Empty when file may be handed to loadData: there, not empty and Lua
// source that compiles (nothing is run); otherwise why not.
std::string SaveFileCheck(const std::string& file);
// Puts back what a save cut short left in the saves folder dir: "S.old"
// without "S" becomes "S" again, every other ".old" and every ".tmp" folder
// goes. A folder that cannot be removed is logged.
void RecoverSaveFolders(const std::string& dir);

// engine_CopySaveDir and engine_DeleteSaveDir into their rows.
void GE_RegisterSaveFunctions();
