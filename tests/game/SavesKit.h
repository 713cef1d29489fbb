#pragma once
// Saves and profiles in a temporary data folder: the player with its ship,
// the demo's saveData / loadData wrapped so that a test can make saveData
// fail (or the file it writes come out empty) for one file name, Lua
// stand-ins that record the calls of a load, and a snapshot of the whole
// data tree (names and contents) to compare before and after.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "SceneKit.h"
#include "core/VarManager.h"
#include "game/ge_items.h"
#include "game/ge_saves.h"
#include "platform/fs.h"

namespace savetest {

namespace stdfs = std::filesystem;

class SavesKit : public scenetest::SceneKit {
protected:
    void SetUp() override
    {
        SceneKit::SetUp();
        Root = yorv_test::MakeTempDir() + "/";
        OldData = DataPath;
        OldProfiles = ProfilesPath;
        DataPath = Root;
        ProfilesPath = Root + "profiles/";
        fs::FlushCache();
        M.RunCommand("dofile(" + LuaQuote(std::string(YORV_SOURCE_DIR) + "/data/demo/Scripts/savedata.lua") + ")");
        M.RunCommand(R"lua(
            realSaveData = saveData
            failOn, emptyOn = nil, nil
            function saveData(path, file)
              if failOn and string.find(file, failOn, 1, true) then error("saveData: refused " .. file, 0) end
              if emptyOn and string.find(file, emptyOn, 1, true) then io.open(file, "wb"):close() return end
              realSaveData(path, file)
            end
            uniq = 41
            function getUniqId() uniq = uniq + 1 return uniq end
            service = {}
            function loadPlayershipToLua(f) rec("loadPlayershipToLua", f) end
            function loadSavedScene(a, b) rec("loadSavedScene", a, b) end
            function saveGameAdv(a, b, c) rec("saveGameAdv", a, b, c) end
        )lua");
        Settings = dynamic_cast<TPlayerSettings*>(GetRootList("playerSettings"));
        ASSERT_NE(Settings, nullptr);
        SetIni("curPlayerProfile", "pilot");
        SetIni("playerProfile", "pilot");
        Items = GetRootList("items");
    }
    void TearDown() override
    {
        fs::SetExchangeDisabled(false);
        DataPath = OldData;
        ProfilesPath = OldProfiles;
        std::error_code ec;
        stdfs::remove_all(Root, ec);
        SceneKit::TearDown();
    }
    void SetIni(const char* key, const std::string& value) { GameIniTable()->Find(key)->stringUpdate(value); }
    std::string Ini(const char* key) { return GameIniTable()->Text(key); }
    std::string Setting(const char* child) { return Settings->Find(child)->stringValue(); }
    TBaseGameObject* Saves() { return Settings->Find("saves"); }
    std::string SaveDir(const std::string& profile = "pilot") { return ProfilesPath + profile + "/save/"; }
    TGameItem* Item(const std::string& name, TBaseGameObject* ship)
    {
        auto* item = NewGameNode<TGameItem>(name, Items);
        if (ship) dynamic_cast<TGameObjectFreeLink*>(item->Find("parentShip"))->SetValue(ship);
        return item;
    }
    // Every path under the data folder with its bytes ("<dir>" for a folder).
    std::map<std::string, std::string> Tree() const
    {
        std::map<std::string, std::string> out;
        std::error_code ec;
        for (auto it = stdfs::recursive_directory_iterator(Root, ec); !ec && it != stdfs::recursive_directory_iterator();
             it.increment(ec)) {
            const std::string rel = it->path().string().substr(Root.size());
            if (it->is_directory()) {
                out[rel] = "<dir>";
            } else {
                std::ifstream f(it->path(), std::ios::binary);
                out[rel] = std::string(std::istreambuf_iterator<char>(f), {});
            }
        }
        return out;
    }
    static void Write(const std::string& path, const std::string& text)
    {
        stdfs::create_directories(stdfs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    int Count(TBaseGameObject* list) { return dynamic_cast<TBaseGameObjectList*>(list)->Count(); }

    std::string Root, OldData, OldProfiles;
    TPlayerSettings* Settings = nullptr;
    TBaseGameObject* Items = nullptr;
};

}  // namespace savetest
