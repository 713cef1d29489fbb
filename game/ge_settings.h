#pragma once
// The settings tables of the object tree: "ini" (game settings, file
// "new.cfg", overridden for one run by command-line pairs) and "bal"
// (gameplay constants).
#include <string>
#include <vector>

#include "game/ge_BGU.h"

class tGameIniTable : public TBaseGameObjectList {
    YORV_GAME_CLASS(tGameIniTable)
public:
    // Loads the table from "new.cfg" (the keys and the loader come with the
    // object tree's Lua mirror).
    void Load();
    // Pairs of arguments (name, value): each named setting takes the value as
    // text for this run; what it held before is kept for Save.
    void ApplyCommandLine(const std::vector<std::string>& args);
    // Only when the variable "autoSaveIni" is 1: restores what the command
    // line overrode, then saves to "new.cfg".
    void Save();
    // The text of a setting; empty when there is none.
    std::string Text(const std::string& key);

protected:
    ~tGameIniTable() override = default;

private:
    struct TOverride {
        std::string Key;
        std::string Previous;
    };
    std::vector<TOverride> Overrides_;
};

class TGameConstants : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameConstants)
protected:
    ~TGameConstants() override = default;
};

// "_G.ini" as the table class, or nullptr.
tGameIniTable* GameIniTable();
