#pragma once
// The settings tables of the object tree: "ini" (game settings, file
// "new.cfg", overridden for one run by command-line pairs) and "bal"
// (gameplay constants).
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "game/ge_BGU.h"

class tGameIniTable : public TBaseGameObjectList {
    YORV_GAME_CLASS(tGameIniTable)
public:
    // Find("poorfx"): every ship asks each tick.
    TBaseGameObject* PoorFxValue() { return LinkedChild(HotLinks_[0], HotKeys[0]); }
    // Find("turretsEnabled"): every turret asks each tick.
    TBaseGameObject* TurretsEnabledValue() { return LinkedChild(TurretsLink_, "turretsEnabled"); }
    // Every key, in order, with its default.
    void Create(const std::string& name, TBaseGameObject* parent) override;
    // loadData("ini", "new.cfg") of the scripts. Whatever was kept from
    // earlier overrides is forgotten: the file's values are the ones the
    // command line then overrides.
    void Load();
    // Pairs of arguments (name, value), any number; a trailing name without a
    // value is ignored. A name that is no key, or a value its key cannot
    // take, is fatal. What each key held before its first override is kept
    // for Save.
    void ApplyCommandLine(const std::vector<std::string>& args);
    // Sets a key for good (the core's own setup values): not put back by Save.
    void SetSetting(const std::string& key, const std::string& value);
    // The engine's own start-up is done with the settings (the default
    // profile is in): a change from here on is the player's or a script's.
    void StartRun();
    // Only when the variable "autoSaveIni" is 1: puts back what the command
    // line overrode, and what the player and the scripts did not change
    // since StartRun (everything, before it) as Load left it; then
    // saveData("ini", "new.cfg"). Never writes over a file that Load did not
    // read to its end.
    void Save();
    // The text of a setting; empty when there is none.
    std::string Text(const std::string& key);
    // Text(key) == text, compared in place for the classes the keys are made of.
    bool TextIs(std::string_view key, std::string_view text);
    // The keys the engine's units ask for by name every tick (every jet, every
    // nozzle controller): Text finds them through remembered look-ups.
    static constexpr const char* HotKeys[] = {"poorfx", "nozzlesEnable", "showBSpheres", "useCollision"};

    // The file name; tests point it elsewhere.
    std::string FileName = "new.cfg";

    // Moves on with every table freed: while it stands still, a table seen
    // live is still live (GameIniTable's look-up).
    static uint64_t FreedCount() { return Freed_; }

protected:
    ~tGameIniTable() override { ++Freed_; }

private:
    static inline uint64_t Freed_ = 0;
    TChildLink<TBaseGameObject> HotLinks_[std::size(HotKeys)];
    TChildLink<TBaseGameObject> TurretsLink_;
    struct TOverride {
        std::string Key;
        std::string Previous;
    };
    enum class TLoadState { NotLoaded, Loading, Loaded, Failed };
    // One value node of a key (a vector's x, y or z) and its text.
    struct TValue {
        const char* Key;
        const char* Part;  // nullptr: the key's own node
        std::string Text;
    };
    std::vector<TValue> Values();
    // Find(key), the hot keys through their links.
    TBaseGameObject* SettingNode(std::string_view key);
    [[gnu::noinline]] TBaseGameObject* FindSetting(std::string_view key);
    TBaseGameObject* ValueNode(const TValue& v);

    std::vector<TOverride> Overrides_;
    std::vector<TValue> Loaded_;
    std::vector<TValue> AtStart_;
    bool Started_ = false;
    TLoadState LoadState_ = TLoadState::NotLoaded;
};

class TGameConstants : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameConstants)
public:
    // Every constant, in order, with its default.
    void Create(const std::string& name, TBaseGameObject* parent) override;

protected:
    ~TGameConstants() override = default;
};

// "_G.ini" as the table class, or nullptr.
tGameIniTable* GameIniTable();
// "_G.bal" as the constants class, or nullptr.
TGameConstants* GameConstants();
// A constant of "bal" read with Get: a missing one (or a missing "bal") is fatal.
float GameConstant(const char* name);
