// Profiles: hostile names refused before any folder is touched, "default"
// read-only, a new profile, loading with the fallback to "default", the
// profile listing, and the two save-folder functions of the scripts.
#include "SavesKit.h"

using yorv_test::Reported;
using yorv_test::Reports;

namespace {

namespace stdfs = std::filesystem;

// The data folder, the player and the settings come from SavesKit. Most tests change files or
// settings, call a profile function and then look at the folder tree, the ini values and the
// reports.
class Profiles : public savetest::SavesKit {
protected:
    void SetUp() override
    {
        SavesKit::SetUp();
        // Something to lose: a profile with a save, another profile, a file
        // beside the data folder.
        Player->saveGame("save_1");
        Write(ProfilesPath + "other/settings.lua", "return {}\n");
        Write(Root + "keep.txt", "keep");
        Write(Root + "save/slot/a.lua", "a");
        // The files were just written to disk, so the cache is dropped for the code under test to
        // see them. The tests below do the same after their own writes.
        fs::FlushCache();
        // Reports from the set-up are dropped, since tests check the number, the order or the
        // absence of reports.
        Reports().clear();
    }
};

// Covers path separators of both kinds, the colon, a dot anywhere, control characters, and a space
// at either end. A space inside a name is allowed, as the valid names further down show.
const char* const Hostile[] = {
    "", ".", "..", "a/b", "../keep", "a\\b", "..\\..", "a:b", "a.b", "x.tmp", "\x01", "a\x1f", "tab\t", " a", "a ",
};

TEST_F(Profiles, HostileNamesAreRefusedAndTouchNothing)
{
    // One snapshot serves all names: a single file changed by any of the calls makes the
    // comparison after the loop fail.
    const auto before = Tree();
    for (const char* name : Hostile) {
        // PrintToString escapes control characters, so a failure shows which name it was.
        SCOPED_TRACE(testing::PrintToString(std::string(name)));
        EXPECT_FALSE(ValidSaveName(name));
        EXPECT_EQ(ProfileFolder(name), "");
        EXPECT_THROW(Player->deleteProfile(name), ELuaScriptError);
        EXPECT_THROW(Player->saveProfile(name), ELuaScriptError);
        EXPECT_THROW(Player->newProfile(name, "pilot"), ELuaScriptError);
        EXPECT_THROW(Player->loadProfile(name), ELuaScriptError);
        EXPECT_THROW(Player->saveGame(name), ELuaScriptError);
        EXPECT_THROW(Player->loadGame(name), ELuaScriptError);
        // The name can also arrive through the ini file. The save name is a good one here, so the
        // refusal comes from the current profile, which is then set back for the next round.
        SetIni("curPlayerProfile", name);
        EXPECT_THROW(Player->saveGame("save_2"), ELuaScriptError);
        SetIni("curPlayerProfile", "pilot");
        // Through the script, the run goes on after the error.
        M.RunCommand("ok = pcall(engine_Execute, 'player', 'delProfile', " + LuaQuote(name) + ")");
        EXPECT_EQ(LuaEvalStr("tostring(ok)"), "false");
        M.RunCommand("ok = pcall(engine_DeleteSaveDir, " + LuaQuote(name) + ")");
        EXPECT_EQ(LuaEvalStr("tostring(ok)"), "false");
        // The source folder exists, so it is the target name that is refused.
        M.RunCommand("ok = pcall(engine_CopySaveDir, 'slot', " + LuaQuote(name) + ")");
        EXPECT_EQ(LuaEvalStr("tostring(ok)"), "false");
    }
    EXPECT_EQ(Tree(), before);
    for (const auto& r : Reports()) EXPECT_EQ(r.Flags.find('h'), std::string::npos) << r.Message;
}

TEST_F(Profiles, DefaultInAnyCaseIsReadOnly)
{
    // Gives "default" a settings file, so the calls meet an existing profile and are refused for
    // its name rather than for missing files.
    Write(ProfilesPath + "default/settings.lua", Read(ProfilesPath + "pilot/settings.lua"));
    fs::FlushCache();
    const auto before = Tree();
    for (const char* name : {"default", "DEFAULT", "Default"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(Player->saveProfile(name), ELuaScriptError);
        EXPECT_THROW(Player->deleteProfile(name), ELuaScriptError);
        EXPECT_THROW(Player->newProfile(name, "x"), ELuaScriptError);
        // Saving a game writes into the current profile, so it is refused as well while that
        // profile is "default" in any spelling.
        SetIni("curPlayerProfile", name);
        EXPECT_THROW(Player->saveGame("save_2"), ELuaScriptError);
    }
    EXPECT_EQ(Tree(), before);
    EXPECT_TRUE(Reported("TPlayer.saveProfile error: сохранять дефолтный профиль игрока НЕЛЬЗЯ!!!!! и сейвы туда "
                         "записывать НЕЛЬЗЯ!!!"));
}

TEST_F(Profiles, ValidNamesResolveInsideTheProfilesFolder)
{
    // Bytes above 0x7F, capitals, inner spaces, hyphens and underscores pass. The folder is the
    // name appended unchanged, with no trailing slash.
    for (const char* name : {"pilot", "Pilot", "\xcf\xe8\xeb\xee\xf2", "a b", "save_1", "x-y_z"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(ValidSaveName(name));
        EXPECT_EQ(ProfileFolder(name), ProfilesPath + name);
    }
}

TEST_F(Profiles, ANewProfileStartsFromDefaultAndAnExistingNameIsRefused)
{
    // The shipped profile's settings: those of a profile with one save.
    Write(ProfilesPath + "default/settings.lua", Read(ProfilesPath + "pilot/settings.lua"));
    fs::FlushCache();
    // The settings copied from "default" say one save. The new profile must still start with
    // numberSaves at 0 and with the given player name, and it becomes the current one.
    Player->newProfile("\xcf\xe8\xeb\xee\xf2", "Ann");
    const std::string folder = ProfilesPath + "\xcf\xe8\xeb\xee\xf2";
    EXPECT_TRUE(fs::FileExists(folder + "/settings.lua"));
    EXPECT_TRUE(fs::DirExists(folder + "/save"));
    EXPECT_EQ(Setting("PlayerName"), "Ann");
    EXPECT_EQ(Setting("numberSaves"), "0");
    EXPECT_EQ(Ini("curPlayerProfile"), "\xcf\xe8\xeb\xee\xf2");
    EXPECT_NE(Calls().find("saveGameAdv(\"main\",nil,nil)"), std::string::npos) << Calls();
    // The listing gives back the name as written.
    Settings->updateProfileNames();
    EXPECT_NE(Settings->Find("profiles")->Find("\xcf\xe8\xeb\xee\xf2"), nullptr);

    const auto before = Tree();
    EXPECT_THROW(Player->newProfile("pilot", "Bob"), ELuaScriptError);
    // Another case of an existing name counts as the same profile, so nothing is made beside or
    // over "pilot".
    EXPECT_THROW(Player->newProfile("PILOT", "Bob"), ELuaScriptError);
    EXPECT_EQ(Tree(), before);
}

TEST_F(Profiles, AMissingProfileFallsBackToDefault)
{
    // A valid name without a profile does not throw, unlike a hostile name passed to the same
    // function: the load goes on with "default".
    Player->loadProfile("nobody");
    EXPECT_EQ(Ini("curPlayerProfile"), "default");
    Player->loadProfile("pilot");
    EXPECT_EQ(Ini("curPlayerProfile"), "pilot");
    EXPECT_EQ(Setting("numberSaves"), "1");
    EXPECT_EQ(Setting("curSave"), "save_1");
}

TEST_F(Profiles, ARefusedStartProfileFallsBackToDefaultWithALogLine)
{
    // A bad name from the ini setting is handled more mildly than one passed to loadProfile: no
    // exception, "default" is loaded, and the first report carries the "l" flag alone.
    SetIni("defPlayerProfile", "..");
    Player->loadDefaultProfile();
    EXPECT_EQ(Ini("curPlayerProfile"), "default");
    ASSERT_FALSE(Reports().empty());
    EXPECT_NE(Reports()[0].Message.find("\"default\" is loaded"), std::string::npos);
    EXPECT_EQ(Reports()[0].Flags, "l");
}

TEST_F(Profiles, ABrokenSettingsFileIsRefusedAndTheProfileKept)
{
    // The table is cut off in the middle, so it cannot be parsed. The load must fail before it
    // replaces the current profile's name or settings.
    Write(ProfilesPath + "other/settings.lua", "return { [\"numberSaves\"] = ");
    fs::FlushCache();
    EXPECT_THROW(Player->loadProfile("other"), ELuaScriptError);
    EXPECT_EQ(Ini("curPlayerProfile"), "pilot");
    EXPECT_EQ(Setting("numberSaves"), "1");
}

TEST_F(Profiles, DeletingAProfileTakesOnlyItsFolder)
{
    // This is the current profile, and it has a save in it, so the folder goes with its contents.
    Player->deleteProfile("pilot");
    EXPECT_FALSE(fs::DirExists(ProfilesPath + "pilot"));
    EXPECT_TRUE(fs::DirExists(ProfilesPath + "other"));
    EXPECT_TRUE(fs::FileExists(Root + "keep.txt"));
}

TEST_F(Profiles, TheProfileListingSkipsNamesWithADot)
{
    stdfs::create_directories(ProfilesPath + "pilot.old");
    Write(ProfilesPath + "readme.txt", "x");
    fs::FlushCache();
    Settings->updateProfileNames();
    // The two are "pilot" and "other". Neither the folder with a dot nor the plain file is listed.
    EXPECT_EQ(Count(Settings->Find("profiles")), 2);
    EXPECT_EQ(Settings->Find("profiles")->Find("other")->stringValue(), "other");
}

TEST_F(Profiles, SettingsActionsAndTheirUnknownWord)
{
    M.RunCommand("engine_Execute('playerSettings', 'updateProfileNames')");
    EXPECT_EQ(Count(Settings->Find("profiles")), 2);
    // An unknown action asks for a shutdown, while a refused profile name raises a script error
    // that a script can catch.
    EXPECT_THROW(M.RunCommand("engine_Execute('playerSettings', 'fly')"), EShutdownRequested);
    EXPECT_TRUE(Reported("TPlayerSettings.Execute error: action- \"fly\" не используется"));
}

TEST_F(Profiles, CopyAndDeleteASaveFolder)
{
    M.RunCommand("engine_CopySaveDir('slot', 'copy')");
    EXPECT_EQ(Read(Root + "save/copy/a.lua"), "a");
    // Onto an existing folder: the fault, and nothing copied.
    Write(Root + "save/slot/b.lua", "b");
    fs::FlushCache();
    EXPECT_THROW(M.RunCommand("engine_CopySaveDir('slot', 'copy')"), EShutdownRequested);
    EXPECT_TRUE(Reported("Function \"engine_CopySaveDir\" fault: can not create dir " + Root + "save/copy/"));
    EXPECT_FALSE(fs::FileExists(Root + "save/copy/b.lua"));

    Reports().clear();
    M.RunCommand("engine_DeleteSaveDir('copy')");
    EXPECT_FALSE(fs::DirExists(Root + "save/copy"));
    EXPECT_TRUE(Reports().empty());
    // A folder left behind (it holds a folder) is logged.
    stdfs::create_directories(Root + "save/slot/inner");
    fs::FlushCache();
    // The folder's own files are deleted even though the folder has to stay: the deletion does not
    // go into inner folders, and it logs the leftover instead of throwing.
    M.RunCommand("engine_DeleteSaveDir('slot')");
    EXPECT_FALSE(fs::FileExists(Root + "save/slot/a.lua"));
    EXPECT_TRUE(fs::DirExists(Root + "save/slot/inner"));
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].Flags, "l");
}

}  // namespace
