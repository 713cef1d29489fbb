#include "game/ge_saves.h"

#include <optional>
#include <utility>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "game/ge_items.h"
#include "game/ge_objectives.h"
#include "game/ge_param.h"
#include "game/ge_player.h"
#include "game/ge_regimes.h"
#include "game/ge_scene.h"
#include "game/ge_script.h"
#include "game/ge_settings.h"
#include "platform/fs.h"
#include "platform/rtl.h"

YORV_REGISTER_GAME_CLASS(TSavedGame)
YORV_REGISTER_GAME_CLASS(TPlayerSettings)

namespace {

// The four files of a save, in the order they are written.
const char* const SaveFiles[] = {"player.lua", "pship.lua", "items.lua", "info.lua"};

[[noreturn]] void Refuse(const std::string& text)
{
    // Logged, then a script error: the caller's chunk stops, the game goes on.
    ReportError(text, "l");
    throw ELuaScriptError(text);
}

void Log(const std::string& text)
{
    ReportError(text, "l");
}

std::string Quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

std::string Setting(const char* key)
{
    tGameIniTable* ini = GameIniTable();
    return ini ? ini->Text(key) : std::string();
}

void SetSetting(const char* key, const std::string& value)
{
    tGameIniTable* ini = GameIniTable();
    if (TBaseGameObject* node = ini ? ini->Find(key) : nullptr) node->stringUpdate(value);
}

std::string Text(TBaseGameObject* node, const char* child)
{
    TBaseGameObject* c = node ? node->Find(child) : nullptr;
    return c ? c->stringValue() : std::string();
}

void SetText(TBaseGameObject* node, const char* child, const std::string& value)
{
    if (TBaseGameObject* c = node ? node->Find(child) : nullptr) c->stringUpdate(value);
}

TPlayerSettings* Settings()
{
    return dynamic_cast<TPlayerSettings*>(GetRootList("playerSettings"));
}

std::vector<TBaseGameObject*> ChildrenOf(const TBaseGameObject* node)
{
    std::vector<TBaseGameObject*> out;
    if (!node) return out;
    int32_t it;
    node->FirstChild(it);
    TBaseGameObject* child = nullptr;
    while (node->NextChild(it, child)) out.push_back(child);
    return out;
}

void DeleteChildren(TBaseGameObject* list)
{
    for (TBaseGameObject* child : ChildrenOf(list)) child->Delete();
}

bool EndsWith(const std::string& s, const char* tail)
{
    const std::string t(tail);
    return s.size() >= t.size() && fs::CompareNames(s.substr(s.size() - t.size()), t) == 0;
}

// The values of a record's children, to put back when a save or load that
// changed them fails.
using TValues = std::vector<std::pair<std::string, std::string>>;
TValues ValuesOf(TBaseGameObject* record)
{
    TValues out;
    for (TBaseGameObject* child : ChildrenOf(record)) out.emplace_back(child->Name(), child->stringValue());
    return out;
}

void RestoreValues(TBaseGameObject* record, const TValues& values)
{
    for (const auto& [name, value] : values) SetText(record, name.c_str(), value);
}

// A fresh list under the root, for items on their way to or from a file.
TBaseGameObject* NewTmpItems()
{
    if (TBaseGameObject* old = GlobalObjects ? GlobalObjects->Find("tmpItems") : nullptr) old->Delete();
    return GlobalObjects ? NewGameNode<TBaseGameObjectList>("tmpItems", GlobalObjects) : nullptr;
}

// Items moved into "tmpItems" go back into "items" however the save ends:
// a failing saveData would otherwise take them out of the game.
class TItemsBack {
public:
    TItemsBack(TBaseGameObject* tmp, TBaseGameObject* items) : Tmp_(tmp), Items_(items) {}
    ~TItemsBack()
    {
        if (!Tmp_) return;
        for (TBaseGameObject* item : ChildrenOf(Tmp_)) item->SetParent(Items_);
        Tmp_->Delete();
    }
    TItemsBack(const TItemsBack&) = delete;
    TItemsBack& operator=(const TItemsBack&) = delete;

private:
    TBaseGameObject* Tmp_;
    TBaseGameObject* Items_;
};

// A file saveData was asked to write: the call must have returned and the
// file be there, non-empty and on the disk. Empty when all is well.
std::string WriteNode(TBaseGameObject* node, const std::string& file)
{
    if (!node->SaveToFile(file)) return "saveData failed";
    if (fs::FileSize(file) <= 0) return "saveData left no file or an empty one";
    if (!fs::SyncFile(file)) return "the file cannot be synced";
    return {};
}

std::string NameRuleText(const char* what, const std::string& name)
{
    return std::string(what) + " " + Quoted(name) +
           " is refused: a name is not empty, \".\" or \"..\", holds no '/', '\\', ':', '.' or control byte and "
           "neither begins nor ends with a blank";
}

const char* const DefaultRefusal =
    "TPlayer.saveProfile error: сохранять дефолтный профиль игрока НЕЛЬЗЯ!!!!! и сейвы туда записывать НЕЛЬЗЯ!!!";

// The saves folder of profile, after the name rules; refused otherwise.
std::string SaveDirOf(const char* operation, const std::string& profile)
{
    const std::string folder = ProfileFolder(profile);
    if (folder.empty()) Refuse(std::string("TPlayer.") + operation + " error: " + NameRuleText("the profile", profile));
    return folder + "/save/";
}

void ResetRegimes(TPlayer& player)
{
    const TClassRef& base = TPlayerShipBaseRegime::StaticClass();
    player.setPShipRegime(base);
    player.setPShipRegime2(base);
    player.setPShipRegimeAuto(base);
    player.setPShipRegimeForsage(base);
}

// Puts the folder fresh in the place of target (which may be missing):
// swapped in one step where the system can, else target to "target.old",
// fresh to target, "target.old" removed. Empty when all is well.
std::string SwapIn(const std::string& fresh, const std::string& target, const std::string& dir)
{
    if (!fs::SyncDir(fresh)) return "the new save folder cannot be synced";
    if (!fs::DirExists(target)) {
        if (!fs::RenameEntry(fresh, target)) return "the new save folder cannot be renamed";
    } else {
        switch (fs::ExchangeDirs(fresh, target)) {
        case fs::TExchange::Done:
            // The old save now lies under the fresh name.
            if (!fs::DeleteTree(fresh)) Log("TPlayer.saveGame: cannot delete the folder " + fresh);
            break;
        case fs::TExchange::Unsupported: {
            const std::string old = target + ".old";
            if (fs::DirExists(old) && !fs::DeleteTree(old)) return "the folder " + old + " cannot be removed";
            if (!fs::RenameEntry(target, old)) return "the old save folder cannot be moved aside";
            if (!fs::RenameEntry(fresh, target)) {
                fs::RenameEntry(old, target);
                return "the new save folder cannot be renamed";
            }
            fs::SyncDir(dir);
            if (!fs::DeleteTree(old)) Log("TPlayer.saveGame: cannot delete the folder " + old);
            break;
        }
        case fs::TExchange::Failed:
            return "the save folders cannot be swapped";
        }
    }
    if (!fs::SyncDir(dir)) return "the saves folder cannot be synced";
    return {};
}

}  // namespace

// --- Names and folders -----------------------------------------------------------------------

bool ValidSaveName(const std::string& name)
{
    // ".." would name the data folder (a deleted profile took it along), ""
    // the profiles folder itself; '.' reserves ".tmp" and ".old".
    if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == '/' || c == '\\' || c == ':' || c == '.') return false;
    return true;
}

bool IsDefaultProfile(const std::string& name)
{
    const std::string word = "default";
    if (name.size() != word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if ((name[i] | 0x20) != word[i]) return false;
    return true;
}

std::string ProfileFolder(const std::string& name)
{
    if (!ValidSaveName(name)) return {};
    // Both in the player's folder: the shipped profiles lie in the game folder.
    std::string root = fs::WritePath(ProfilesPath);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    const std::string path = fs::WritePath(ProfilesPath + name);
    // The rules keep the name one component; the resolver must not lead
    // elsewhere either.
    if (path.size() <= root.size() + 1 || path.compare(0, root.size() + 1, root + "/") != 0 ||
        path.find('/', root.size() + 1) != std::string::npos)
        return {};
    return ProfilesPath + name;
}

std::string SaveFileCheck(const std::string& file)
{
    std::string text;
    if (!fs::ReadFile(file, text)) return "the file is missing";
    if (text.empty()) return "the file is empty";
    std::string error;
    // Handed over: the check keeps the text for the scripts' read of the file.
    if (!LuaMachine || !LuaMachine->Compiles(std::move(text), "=" + file, error))
        return "the file is no Lua source: " + error;
    return {};
}

void RecoverSaveFolders(const std::string& dir)
{
    if (!fs::DirExists(dir)) return;
    // The folder is synced only when something in it was put back or
    // removed: every save and load passes here, and a sync of an unchanged
    // folder makes nothing more durable.
    bool changed = false;
    for (const fs::TDirEntry& e : fs::ListDir(dir, "*")) {
        if (!e.IsDir || e.IsLink) continue;
        const std::string path = dir + e.Name;
        if (EndsWith(e.Name, ".old")) {
            // A crash between moving the old save aside and putting the new
            // one in: the old one is the save.
            const std::string base = path.substr(0, path.size() - 4);
            changed = true;
            if (!fs::DirExists(base) && fs::RenameEntry(path, base)) continue;
            if (!fs::DeleteTree(path)) Log("RecoverSaveFolders: cannot delete the folder " + path);
        } else if (EndsWith(e.Name, ".tmp")) {
            changed = true;
            if (!fs::DeleteTree(path)) Log("RecoverSaveFolders: cannot delete the folder " + path);
        }
    }
    if (changed) fs::SyncDir(dir);
}

// --- TSavedGame, TPlayerSettings -------------------------------------------------------------

void TSavedGame::MakeChildren()
{
    NewGameNode<TGameObjectStringParam>("name", this);
    NewGameNode<TGameObjectIntParam>("mission", this);
    NewGameNode<TGameObjectIntParam>("intermission", this);
    NewGameNode<TGameObjectStringParam>("missionDescription", this);
    NewGameNode<TGameObjectStringParam>("missionName", this);
    NewGameNode<TGameObjectStringParam>("missionId", this);
}

void TSavedGame::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TSavedGame::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

void TPlayerSettings::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    NewGameNode<TGameObjectStringParam>("curSave", this);
    NewGameNode<TGameObjectIntParam>("numberSaves", this);
    // Records and names read back from settings.lua are of these classes.
    NewGameNode<TBaseGameObjectList>("saves", this)->SetDefaultChildClass(&TSavedGame::StaticClass());
    NewGameNode<TBaseGameObjectList>("profiles", this)->SetDefaultChildClass(&TGameObjectStringParam::StaticClass());
    NewGameNode<TBaseGameObjectList>("userData", this);
    NewGameNode<TSavedGame>("newSaveData", this);
    NewGameNode<TGameObjectStringParam>("PlayerName", this);
}

int TPlayerSettings::Execute(lua_State* L)
{
    const std::string action = LuaArgStr(L, 2);
    if (action == "updateProfileNames")
        updateProfileNames();
    else if (action == "updateSaveNames")
        updateSaveNames();
    else
        ReportError("TPlayerSettings.Execute error: action- \"" + action + "\" не используется", "mhl");
    return 0;
}

void TPlayerSettings::updateProfileNames()
{
    TBaseGameObject* profiles = Find("profiles");
    if (!profiles) return;
    DeleteChildren(profiles);
    for (const fs::TDirEntry& e : fs::ListDir(ProfilesPath, "*.*"))
        if (e.Name.find('.') == std::string::npos)
            NewGameNode<TGameObjectStringParam>(e.Name, profiles)->SetValue(e.Name);
}

void TPlayerSettings::updateSaveNames()
{
    TBaseGameObject* saves = Find("saves");
    if (!saves) return;
    DeleteChildren(saves);
    const std::string profile = Setting("playerProfile");
    const std::string folder = ProfileFolder(profile);
    if (folder.empty()) {
        Log("TPlayerSettings.updateSaveNames error: " + NameRuleText("the profile", profile));
        return;
    }
    const std::string dir = folder + "/save/";
    RecoverSaveFolders(dir);
    for (const fs::TDirEntry& e : fs::ListDir(dir, "save*")) {
        if (e.Name.find('.') != std::string::npos) continue;
        NewGameNode<TSavedGame>(e.Name, saves)->LoadFromFile(dir + e.Name + "/info.lua");
    }
}

// --- TPlayer: saves --------------------------------------------------------------------------

std::string TPlayer::saveGame(const std::string& id)
{
    TPlayerSettings* settings = Settings();
    TBaseGameObject* ship = getShip();
    if (!settings) Refuse("TPlayer.saveGame error: no playerSettings");
    if (!ship) Refuse("TPlayer.saveGame error: Player.ship=nil");
    if (!ValidSaveName(id)) Refuse("TPlayer.saveGame error: " + NameRuleText("the save id", id));
    const std::string profile = Setting("curPlayerProfile");
    // Checked before anything is written: a save went into the read-only
    // profile, then the program ended.
    if (IsDefaultProfile(profile)) Refuse(DefaultRefusal);
    const std::string dir = SaveDirOf("saveGame", profile);
    if (!fs::CreateDir(dir)) Refuse("TPlayer.saveGame error: cannot create the folder " + dir);
    RecoverSaveFolders(dir);

    ResetRegimes(*this);
    TBaseGameObject* params = ship->Find("param");
    if (auto* t = dynamic_cast<TGameObjectParam*>(params ? params->Find("temperature") : nullptr)) t->Cur()->SetValue(0.0f);
    SetText(this, "gObjsNum", LuaEvalStr("getUniqId()"));

    TBaseGameObject* numberSaves = settings->Find("numberSaves");
    TBaseGameObject* curSave = settings->Find("curSave");
    TBaseGameObject* saves = settings->Find("saves");
    TBaseGameObject* newSaveData = settings->Find("newSaveData");
    if (!numberSaves || !curSave || !saves) Refuse("TPlayer.saveGame error: playerSettings lacks its children");
    const std::string oldNumber = numberSaves->stringValue();
    const std::string oldCur = curSave->stringValue();
    DeleteChildren(settings->Find("profiles"));
    numberSaves->stringUpdate(rtl::IntToStr(rtl::ParseInt(oldNumber).value_or(0) + 1));
    curSave->stringUpdate(id);

    TBaseGameObject* record = saves->Find(id);
    const bool made = record == nullptr;
    if (made) record = NewGameNode<TSavedGame>(id, saves);
    const TValues oldRecord = ValuesOf(record);
    const std::string tmp = dir + id + ".tmp";
    const std::string target = dir + id;
    try {
        // newSaveData stays until the save is whole: a failed save can be
        // tried again with the same description.
        if (newSaveData) newSaveData->CopyStructureTo(record);
        if (Text(record, "name").empty())
            SetText(record, "name", rtl::Utf8ToCp1251("непоименованный сейв с идентификатором ") + id);
        if (TBaseGameObject* locations = Find("loadedLocations")) {
            for (TBaseGameObject* entry : ChildrenOf(locations)) {
                TBaseGameObject* scene = GetRootList("scene");
                TBaseGameObject* sub = scene ? scene->Get(Text(this, "subsystem")) : nullptr;
                TBaseGameObject* list = sub ? sub->Get("locations") : nullptr;
                TBaseGameObject* loc = list ? list->Get(entry->stringValue()) : nullptr;
                if (!loc) continue;
                if (!Text(loc, "name").empty()) SetText(record, "missionName", Text(loc, "name"));
                if (!Text(loc, "description").empty()) SetText(record, "missionDescription", Text(loc, "description"));
                SetText(record, "missionId", loc->Name());
            }
        }

        // The files go into a fresh folder: overwritten one by one, a crash
        // or a failing saveData left half a new game on the old save.
        if (fs::DirExists(tmp)) fs::DeleteTree(tmp);
        if (!fs::MakeDir(tmp)) Refuse("TPlayer.saveGame error: save " + Quoted(id) + ": cannot create " + tmp);
        auto check = [&](const char* file, const std::string& why) {
            if (!why.empty())
                Refuse("TPlayer.saveGame error: save " + Quoted(id) + ", file " + Quoted(file) + ": " + why);
        };
        check(SaveFiles[0], WriteNode(this, tmp + "/player.lua"));
        stopUsingItems();
        check(SaveFiles[1], WriteNode(ship, tmp + "/pship.lua"));
        {
            TBaseGameObject* items = GetRootList("items");
            TBaseGameObject* tmpItems = NewTmpItems();
            if (!items || !tmpItems) Refuse("TPlayer.saveGame error: no list items");
            TItemsBack back(tmpItems, items);
            for (TBaseGameObject* item : ChildrenOf(items)) {
                // An item's own remembered look-up: a scan of each item's
                // children by name waits on every child's line.
                const auto* gameItem = CachedCast<TGameItem>(item);
                auto* owner = gameItem ? gameItem->ParentShipLink()
                                       : dynamic_cast<TGameObjectFreeLink*>(item->Find("parentShip"));
                TEngineObject* of = owner ? owner->GetValue() : nullptr;
                if (of == nullptr || of == ship) item->SetParent(tmpItems);
            }
            check(SaveFiles[2], WriteNode(tmpItems, tmp + "/items.lua"));
        }
        check(SaveFiles[3], WriteNode(record, tmp + "/info.lua"));
        const std::string why = SwapIn(tmp, target, dir);
        if (!why.empty()) Refuse("TPlayer.saveGame error: save " + Quoted(id) + ": " + why);
    } catch (...) {
        // The old save is untouched; so is what the save counted.
        numberSaves->stringUpdate(oldNumber);
        curSave->stringUpdate(oldCur);
        if (made)
            record->Delete();
        else
            RestoreValues(record, oldRecord);
        if (fs::DirExists(tmp) && !fs::DeleteTree(tmp)) Log("TPlayer.saveGame: cannot delete the folder " + tmp);
        throw;
    }
    if (newSaveData) newSaveData->Delete();
    NewGameNode<TSavedGame>("newSaveData", settings);
    saveProfile(profile);
    return id;
}

void TPlayer::loadGame(const std::string& id)
{
    TPlayerSettings* settings = Settings();
    TBaseGameObject* saves = settings ? settings->Find("saves") : nullptr;
    TBaseGameObject* items = GetRootList("items");
    if (!saves || !items) Refuse("TPlayer.loadGame error: no playerSettings or items");
    if (!ValidSaveName(id)) Refuse("TPlayer.loadGame error: " + NameRuleText("the save id", id));
    const std::string dir = SaveDirOf("loadGame", Setting("curPlayerProfile"));
    RecoverSaveFolders(dir);
    const std::string folder = dir + id + "/";
    // Every check before anything changes: the load cleared objectives,
    // locations and items first, and a broken save left the game empty.
    if (!fs::DirExists(folder)) Refuse("TPlayer.loadGame error: save " + Quoted(id) + ": the folder is missing");
    for (const char* file : SaveFiles) {
        const std::string why = SaveFileCheck(folder + file);
        if (!why.empty()) Refuse("TPlayer.loadGame error: save " + Quoted(id) + ", file " + Quoted(file) + ": " + why);
    }

    TBaseGameObject* record = saves->Find(id);
    const bool made = record == nullptr;
    if (made) record = NewGameNode<TSavedGame>(id, saves);
    const TValues oldRecord = ValuesOf(record);
    TBaseGameObject* tmpItems = NewTmpItems();
    if (!tmpItems || !record->LoadFromFile(folder + "info.lua") || !tmpItems->LoadFromFile(folder + "items.lua")) {
        if (tmpItems) tmpItems->Delete();
        if (made)
            record->Delete();
        else
            RestoreValues(record, oldRecord);
        Refuse("TPlayer.loadGame error: save " + Quoted(id) + ": loadData failed on info.lua or items.lua");
    }

    if (auto* objectives = dynamic_cast<TGameObjectives*>(Find("objectives"))) objectives->Clear();
    DeleteChildren(Find("loadedLocations"));
    const bool playerLoaded = LoadFromFile(folder + "player.lua");
    auto* objs = dynamic_cast<TGameObjectIntParam*>(Find("gObjsNum"));
    GameLuaCall("service.objcount = " + rtl::IntToStr(objs ? objs->GetValue() : 0), {},
                "TPlayer.loadGame error: service.objcount");
    UpdateToScript("player");
    GameLuaCall("loadPlayershipToLua(...)", {folder + "pship.lua"}, "TPlayer.loadGame error: loadPlayershipToLua");
    DeleteChildren(items);
    for (TBaseGameObject* item : ChildrenOf(tmpItems)) item->SetParent(items);
    tmpItems->Delete();
    GameLuaCall("loadSavedScene(...)", {Text(this, "subsystem"), std::string()},
                "TPlayer.loadGame error: loadSavedScene");
    if (!playerLoaded) Refuse("TPlayer.loadGame error: save " + Quoted(id) + ", file \"player.lua\": loadData failed");
}

// --- TPlayer: profiles -----------------------------------------------------------------------

void TPlayer::loadProfile(const std::string& name)
{
    TPlayerSettings* settings = Settings();
    if (!settings) Refuse("TPlayer.loadProfile error: no playerSettings");
    if (!ValidSaveName(name)) Refuse("TPlayer.loadProfile error: " + NameRuleText("the profile", name));
    settings->updateProfileNames();
    TBaseGameObject* profiles = settings->Find("profiles");
    const std::string profile = profiles && profiles->Find(name) ? name : std::string("default");
    const std::string file = ProfilesPath + profile + "/settings.lua";
    // A broken settings file is refused before the profile in use is left.
    if (fs::FileExists(file)) {
        const std::string why = SaveFileCheck(file);
        if (!why.empty()) Refuse("TPlayer.loadProfile error: profile " + Quoted(profile) + ", settings.lua: " + why);
    }
    SetSetting("curPlayerProfile", profile);
    // What a crash inside saveProfile left; settings.lua itself is whole.
    if (fs::FileExists(file + ".tmp") && !fs::DeleteFile(file + ".tmp")) Log("TPlayer.loadProfile: cannot delete " + file + ".tmp");
    DeleteChildren(settings->Find("saves"));
    // A profile without settings (the shipped default may have none) has
    // nothing to load.
    if (fs::FileExists(file)) settings->LoadFromFile(file);
}

void TPlayer::loadDefaultProfile()
{
    std::string name = Setting("defPlayerProfile");
    if (!ValidSaveName(name)) {
        Log("TPlayer.loadDefaultProfile: " + NameRuleText("the profile", name) + "; \"default\" is loaded");
        name = "default";
    }
    try {
        loadProfile(name);
    } catch (const ELuaScriptError&) {
        // Logged already; start-up goes on without a profile.
    }
}

void TPlayer::saveProfile(const std::string& name)
{
    TPlayerSettings* settings = Settings();
    if (!settings) Refuse("TPlayer.saveProfile error: no playerSettings");
    if (IsDefaultProfile(name)) Refuse(DefaultRefusal);
    const std::string folder = ProfileFolder(name);
    if (folder.empty()) Refuse("TPlayer.saveProfile error: " + NameRuleText("the profile", name));
    SetSetting("curPlayerProfile", name);
    if (!fs::CreateDir(folder + "/save")) Refuse("TPlayer.saveProfile error: cannot create the folder " + folder);
    // Through a temporary file: a crash inside saveData would leave the
    // profile without its settings.
    const std::string file = folder + "/settings.lua";
    const std::string tmp = file + ".tmp";
    if (fs::FileExists(tmp)) fs::DeleteFile(tmp);
    std::string why = WriteNode(settings, tmp);
    if (why.empty() && !fs::ReplaceFile(tmp, file)) why = "cannot replace settings.lua";
    if (!why.empty()) {
        fs::DeleteFile(tmp);
        Refuse("TPlayer.saveProfile error: profile " + Quoted(name) + ", file \"settings.lua\": " + why);
    }
    fs::SyncDir(folder);
}

void TPlayer::deleteProfile(const std::string& name)
{
    // Before any folder is touched: "" deleted every profile, ".." the data
    // folder.
    if (IsDefaultProfile(name)) Refuse("TPlayer.deleteProfile error: the profile \"default\" is read-only");
    const std::string folder = ProfileFolder(name);
    if (folder.empty()) Refuse("TPlayer.deleteProfile error: " + NameRuleText("the profile", name));
    if (!fs::DirExists(folder)) return;
    if (fs::DirExists(folder + "/save") && !fs::DeleteTree(folder + "/save"))
        Log("TPlayer.deleteProfile: cannot delete the folder " + folder + "/save");
    if (!fs::DeleteTree(folder)) Log("TPlayer.deleteProfile: cannot delete the folder " + folder);
}

void TPlayer::newProfile(const std::string& name, const std::string& playerName)
{
    TPlayerSettings* settings = Settings();
    if (!settings) Refuse("TPlayer.newProfile error: no playerSettings");
    if (IsDefaultProfile(name)) Refuse(DefaultRefusal);
    const std::string folder = ProfileFolder(name);
    if (folder.empty()) Refuse("TPlayer.newProfile error: " + NameRuleText("the profile", name));
    // Its new count would write over the saves it has.
    if (fs::DirExists(folder)) Refuse("TPlayer.newProfile error: the profile " + Quoted(name) + " exists already");
    loadProfile("default");
    DeleteChildren(settings->Find("saves"));
    SetText(settings, "numberSaves", "0");
    SetText(settings, "PlayerName", playerName);
    saveProfile(name);
    GameLuaCall("saveGameAdv(...)", {std::string("main"), std::nullopt, std::nullopt},
                "TPlayer.newProfile error: saveGameAdv");
}

void TPlayer::fastSave()
{
    TBaseGameObject* ship = getShip();
    if (!ship) return;
    ResetRegimes(*this);
    stopUsingItems();
    ship->UpdateToScript("playership");
}

std::string TPlayer::getNewSaveId()
{
    return "save_" + Text(Settings(), "numberSaves");
}

// --- Script functions ------------------------------------------------------------------------

namespace {

template <class Body>
int SaveDirGuard(const char* fault, Body body)
{
    try {
        body();
    } catch (const EShutdownRequested&) {
        throw;
    } catch (const ELuaScriptError&) {
        throw;
    } catch (...) {
        ReportError(fault, "mhl");
    }
    return 0;
}

std::string SaveDirFolder(const char* function, const std::string& name)
{
    if (!ValidSaveName(name)) Refuse(std::string(function) + " error: " + NameRuleText("the save folder", name));
    return DataPath + "save/" + name + "/";
}

int engine_CopySaveDir(lua_State* L)
{
    return SaveDirGuard("engine_CopySaveDir fault", [L] {
        const std::string from = SaveDirFolder("engine_CopySaveDir", LuaArgStr(L, 1));
        const std::string to = SaveDirFolder("engine_CopySaveDir", LuaArgStr(L, 2));
        if (!fs::MakeDir(to)) {
            ReportError("Function \"engine_CopySaveDir\" fault: can not create dir " + to, "mhl");
            return;
        }
        for (const fs::TDirEntry& e : fs::ListDir(from, "*.*"))
            if (!e.IsDir && !e.IsLink) fs::CopyFile(from + e.Name, to + e.Name);
    });
}

int engine_DeleteSaveDir(lua_State* L)
{
    return SaveDirGuard("engine_DeleteSaveDir fault", [L] {
        const std::string folder = SaveDirFolder("engine_DeleteSaveDir", LuaArgStr(L, 1));
        for (const fs::TDirEntry& e : fs::ListDir(folder, "*.*"))
            if (!e.IsDir && !fs::DeleteFile(folder + e.Name))
                ReportError("engine_DeleteSaveDir fault - can`t delete file " + e.Name + " in " + folder, "mhl");
        if (!fs::RemoveDir(folder) && fs::DirExists(folder))
            Log("engine_DeleteSaveDir: cannot remove the folder " + folder);
    });
}

}  // namespace

void GE_RegisterSaveFunctions()
{
    SetEngineFunction("engine_CopySaveDir", LuaSafe<engine_CopySaveDir>);
    SetEngineFunction("engine_DeleteSaveDir", LuaSafe<engine_DeleteSaveDir>);
}
