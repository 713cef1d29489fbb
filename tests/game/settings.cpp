// The settings tables: "ini" and "bal" with every key in order and its
// default; "new.cfg" loaded through the scripts' loadData, command-line pairs
// applied for one run and put back before the save; a broken file reported
// and never written over.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "core/misc.h"
#include "core/eClasses.h"
#include "game/ge_BGU.h"
#include "game/ge_mesh.h"
#include "game/ge_param.h"
#include "game/ge_script.h"
#include "game/ge_settings.h"
#include "render/RE_MeshTable.h"
#include "support/GameChildren.h"
#include "support/TestSupport.h"

namespace {

namespace stdfs = std::filesystem;

const std::string SaveScript = std::string(YORV_SOURCE_DIR) + "/data/demo/Scripts/savedata.lua";
using yorv_test::ReadText;
using yorv_test::WriteText;

// Name and Value are borrowed pointers: whatever owns the text must outlive the rows. A null Value
// means the default is not compared, as for the vector keys, which are checked by class alone.
struct TKeyRow {
    const char* Name;
    const char* Class;
    const char* Value;  // stringValue of the default
};

const char* const Zero = "0";
// Zero as a float parameter prints it: a leading space, 15 digits and an exponent of four digits.
// The comparison is on text, so the layout counts as well as the number.
const char* const ZeroF = " 0.00000000000000E+0000";

// --- The key lists ----------------------------------------------------------------------

class SettingsTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Counted before the tables exist, so that TearDown can demand the same number again and
        // catch any object a test leaves alive.
        LiveAtStart = LiveObjectCount();
        CreateGlobalObjects();
    }
    void TearDown() override
    {
        FreeGlobalObjects();
        // Destruction is put off until the manager runs. Without this call, objects still waiting
        // for it would be counted as live.
        EODestroyManager().Process();
        EXPECT_EQ(LiveObjectCount(), LiveAtStart);
    }
    // Walks the children in table order and compares them row by row, so a key that was moved
    // fails like one that was renamed. A failed ASSERT leaves just this helper; the calling test
    // goes on after it.
    static void ExpectChildren(TBaseGameObject* table, const std::vector<TKeyRow>& rows)
    {
        ASSERT_NE(table, nullptr);
        std::vector<TBaseGameObject*> children;
        int32_t it;
        table->FirstChild(it);
        TBaseGameObject* child;
        while (table->NextChild(it, child)) children.push_back(child);
        // Has to be an ASSERT: the loop below indexes children by the rows, and a shorter table
        // would be read past its end.
        ASSERT_EQ(children.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i].Name);
            EXPECT_EQ(children[i]->Name(), rows[i].Name);
            // Compared as C strings, because EXPECT_EQ on two char pointers would compare
            // addresses.
            EXPECT_STREQ(children[i]->ClassName(), rows[i].Class);
            if (rows[i].Value) {
                EXPECT_EQ(children[i]->stringValue(), rows[i].Value);
            }
        }
    }
    size_t LiveAtStart = 0;
};

TEST_F(SettingsTables, IniHoldsEveryKeyInOrderWithItsDefault)
{
    const char* I = "TGameObjectIntParam";
    const char* S = "TGameObjectStringParam";
    const char* V = "TGameObjectVectorParam";
    const char* F = "TGameObjectSubParam";
    ExpectChildren(GameIniTable(), {
        {"defaultInterface", S, ""},     {"curPlayerProfile", S, ""},    {"turretsEnabled", I, Zero},
        {"playerProfile", S, ""},        {"defPlayerProfile", S, ""},    {"showSubtitles", I, Zero},
        {"cutSceneDebug", I, Zero},      {"showBSpheres", S, ""},        {"startLocation", S, "system_start_core"},
        {"godmode", I, Zero},            {"loadGlobalObjects", I, Zero}, {"useCollision", I, Zero},
        {"poorfx", I, Zero},             {"detailSoundLog", I, Zero},    {"maxstars", I, Zero},
        {"maxbigstars", I, Zero},        {"win_caption", S, ""},         {"sound", I, Zero},
        {"profile", I, Zero},            {"cam_from", V, nullptr},       {"cam_to", V, nullptr},
        {"cam_ori", V, nullptr},         {"cam_fov", I, Zero},           {"cam_angle", I, Zero},
        {"fps", I, Zero},                {"con_h", I, Zero},             {"sensitivity", I, Zero},
        {"filter", I, Zero},             {"dx", I, Zero},                {"dy", I, Zero},
        {"hardware_acceleration", I, Zero}, {"debugkeys", I, Zero},      {"xmode", I, Zero},
        {"path_data", S, ""},            {"spts", S, ""},                {"sound_log", I, Zero},
        {"nozzlesEnable", I, Zero},      {"jSensitivity", F, ZeroF},     {"controllerInversion", I, Zero},
        {"joystick", I, Zero},
    });
    // The rows leave out the values of vectors, so one is opened here through its own class to see
    // that it starts at zero.
    auto* camFrom = dynamic_cast<TGameObjectVectorParam*>(GameIniTable()->Find("cam_from"));
    ASSERT_NE(camFrom, nullptr);
    EXPECT_EQ(camFrom->GetValue().x, 0.0f);
}

TEST_F(SettingsTables, BalHoldsEveryConstantInOrderWithItsDefault)
{
    const char* F = "TGameObjectSubParam";
    // Narrows to float before printing, as the parameters hold single precision. 0.7 becomes
    // 0.699999988079071 that way, so printing the double 0.7 would give another text; 50 or 0.5
    // are exact and come out the same either way.
    auto f = [](double v) { return FloatToStrSci(static_cast<double>(static_cast<float>(v))); };
    const std::string z = f(0);
    const std::vector<std::pair<const char*, std::string>> values = {
        {"maxOverheatValue", z},          {"forsageMaxSpeedCoefficient", z},
        {"forsageAccselerationTime", z},  {"forsageDecelerationTime", z},
        {"forsageQuakeTime", z},          {"forsageQuakeAmplitude", z},
        {"forsageQuakeFrequency", z},     {"lastBoomRangeKoeff", z},
        {"cockpitMaxLeftAngle", z},       {"cockpitMaxRightAngle", z},
        {"cockpitMaxUpAngle", z},         {"cockpitMaxDownAngle", z},
        {"cockpitVelocity", z},           {"playerShipMaxAttackers", "1"},
        {"defenceRegimeOverheatCoeff", z}, {"defenceRegimeDamageCoeff", z},
        {"defenceRegimeWeaponOverheatCoeff", z}, {"defenceRegimeRegenKoeff", z},
        {"defenceRegimeStartOverheat", z}, {"playerShipDamagedProcent", f(50)},
        {"collisionDamageCoefficient", z}, {"t_limit", f(100)},
        {"t_mode", f(50)},                {"t_force", f(5)},
        {"t_normalize", f(2)},            {"t_damage_crash", f(3)},
        {"t_damage_enemy", f(2)},         {"t_damage_attack", f(1)},
        {"t_freeze", f(5)},               {"t_low_speed_freeze_speed", f(0.5)},
        {"t_stealth_speed", f(0.5)},      {"t_stealth_reload", f(0.7)},
        {"t_berserker_reload", f(1.3)},   {"t_berserker_attack", f(2)},
        {"t_berserker_damage", f(5)},     {"f_attackMyTargetDelay", z},
        {"f_attackMyAttackerDelay", z},   {"f_rocketShotDelay", z},
        {"f_guardMeDelay", z},            {"f_escapeDelay", z},
    };
    std::vector<TKeyRow> rows;
    // Bound by reference on purpose: the row keeps value.c_str(), which must point into the
    // strings held by values. With a copy the pointer would dangle after each turn of the loop.
    for (const auto& [name, value] : values)
        rows.push_back({name, std::string(name) == "playerShipMaxAttackers" ? "TGameObjectIntParam" : F, value.c_str()});
    ExpectChildren(GameConstants(), rows);
    // The single-precision value nearest to 0.7, widened.
    EXPECT_EQ(GameConstants()->Find("t_stealth_reload")->singleValue(), 0.7f);
    EXPECT_EQ(GameConstants()->Find("t_berserker_reload")->singleValue(), 1.3f);
}

// The keys the engine's units ask for every tick are found through
// remembered look-ups: after any run of adds, renames, removals and value
// changes in the table, each text is the one a plain Find gives.
TEST_F(SettingsTables, HotKeysGiveWhatFindGivesThroughEveryChangeOfTheTable)
{
    // The fixture makes the tables but not the root lists, and the "deleted" list is needed below
    // to free removed nodes.
    CreateGlobalLists();
    tGameIniTable* ini = GameIniTable();
    ASSERT_NE(ini, nullptr);
    ASSERT_NE(GetRootList("deleted"), nullptr);
    // Two names beyond the hot keys join the pool, so the changes also touch children that the
    // remembered look-ups do not ask for.
    std::vector<std::string> names(std::begin(tGameIniTable::HotKeys), std::end(tGameIniTable::HotKeys));
    names.push_back("sound");
    names.push_back("spare");
    // The two makers differ in class and in value, 1 against "2", so a look-up still holding a
    // replaced node gives a text that can be told from the right one.
    const std::vector<yorv_test::TChildMaker> makers{
        {"add an int",
         [&](const std::string& name) { NewGameNode<TGameObjectIntParam>(name, ini)->SetValue(1); }},
        {"add a string",
         [&](const std::string& name) { NewGameNode<TGameObjectStringParam>(name, ini)->SetValue("2"); }},
    };
    // A fixed seed gives the same run of changes each time, so a failure can be repeated; what
    // names the change that led to it.
    std::mt19937 random(93);
    int found = 0, missing = 0;
    for (int i = 0; i < 1500; ++i) {
        const std::string what = yorv_test::ChangeNamedChildren(
            ini, names, makers, random, [](TBaseGameObject*) { return true; },
            [&](TBaseGameObject* some) {
                if (auto* n = dynamic_cast<TGameObjectIntParam*>(some)) n->SetValue(static_cast<int32_t>(random() % 3));
                if (auto* t = dynamic_cast<TGameObjectStringParam*>(some)) t->SetValue(std::to_string(random() % 3));
            });
        for (const char* key : tGameIniTable::HotKeys) {
            TBaseGameObject* node = ini->Find(key);
            (node ? found : missing) += 1;
            // A key with no node must give the same text as a default std::string, not the text of
            // the node that was there before.
            ASSERT_EQ(ini->Text(key), node ? node->stringValue() : std::string()) << key << " after " << what;
        }
        // Compares the nodes themselves and not their texts, so a remembered pointer to an old
        // node is caught even when both print the same.
        ASSERT_EQ(ini->PoorFxValue(), ini->Find("poorfx")) << what;
        // Removed nodes stay allocated until this tick. Running it on each 40th step, 38 times in
        // all, tests the look-ups both while an old node is still in memory and after it has gone.
        if (i % 40 == 0) GetRootList("deleted")->Tick(0);
    }
    // Both outcomes must have come up, or the comparisons above would have covered half the
    // question.
    EXPECT_GT(found, 0);
    EXPECT_GT(missing, 0);
}

TEST_F(SettingsTables, TheTableLookUpAnswersAsTheRootListsOwnThroughFreesAndNewHandles)
{
    CreateGlobalLists();
    // A link of its own, so lookUp() does its own remembering and can be held against what
    // GameIniTable() remembers.
    TRootListLink plain;
    auto lookUp = [&] { return LinkedRootList<tGameIniTable>(plain, "ini"); };
    tGameIniTable* ini = GameIniTable();
    ASSERT_NE(ini, nullptr);
    EXPECT_EQ(GameIniTable(), lookUp());
    // Other objects made and freed move the handle table's version.
    for (int i = 0; i < 3; ++i) {
        // Delete alone does not free the object. It takes the tick of the "deleted" list and then
        // the destroy manager, in that order, here and in the steps below.
        NewGameNode<TGameObjectIntParam>("other", GetRootList("obj"))->Delete();
        GetRootList("deleted")->Tick(0);
        EODestroyManager().Process();
        EXPECT_EQ(GameIniTable(), ini);
    }
    // A table of its own freed elsewhere leaves the root's alone.
    NewGameNode<tGameIniTable>("spare", GetRootList("obj"))->Delete();
    GetRootList("deleted")->Tick(0);
    EODestroyManager().Process();
    EXPECT_EQ(GameIniTable(), ini);
    // The node under a new handle is no longer the root list's entry.
    ini->RenewHandle();
    // The table is still in memory at this point; it is the changed handle that makes both
    // look-ups answer null.
    EXPECT_EQ(lookUp(), nullptr);
    EXPECT_EQ(GameIniTable(), nullptr);
}

TEST_F(SettingsTables, TheTableLookUpFindsNoTableOnceItIsFreed)
{
    CreateGlobalLists();
    tGameIniTable* ini = GameIniTable();
    ASSERT_NE(ini, nullptr);
    // Also makes the look-up remember the table before it is deleted. Without an earlier
    // successful call, the null at the end would not show that a remembered answer is dropped.
    ASSERT_EQ(GameIniTable(), ini);
    ini->Delete();
    GetRootList("deleted")->Tick(0);
    EODestroyManager().Process();
    EXPECT_EQ(GameIniTable(), nullptr);
}

// --- Command line, load and save --------------------------------------------------------

class IniFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        LiveAtStart = LiveObjectCount();
        GE_RegisterScriptFunctions();
        M.Init();
        M.SetErrorEcho(false);
        // The global points at a member of the fixture, so TearDown has to clear it before M is
        // destroyed. It is still set while the global objects are being freed.
        LuaMachine = &M;
        CreateGlobalObjects();
        CreateGlobalLists();
        ASSERT_EQ(M.DoFile(SaveScript), nullptr);
        Ini = GameIniTable();
        ASSERT_NE(Ini, nullptr);
        Dir = yorv_test::MakeTempDir();
        // Sends loads and saves to a fresh directory, so no test sees the file of another or
        // touches real settings.
        Ini->FileName = Dir + "/new.cfg";
        // iniVars outlives the fixture, so the variable may already be there from an earlier test
        // in the same process.
        if (!iniVars.Exists("autoSaveIni")) iniVars.Declare("autoSaveIni", TVarType::Integer);
        // Saving is off unless a test turns it on, so each write to the file is one the test asked
        // for.
        AutoSave(0);
    }
    void TearDown() override
    {
        AutoSave(0);
        FreeGlobalObjects();
        EODestroyManager().Process();
        LuaMachine = nullptr;
        EXPECT_EQ(LiveObjectCount(), LiveAtStart);
    }
    static void AutoSave(int32_t v) { iniVars.Put("autoSaveIni", TVariant(v)); }
    std::string Value(const std::string& key) { return Ini->Find(key)->stringValue(); }
    // A file as the engine itself would save it, with some keys changed.
    std::string SavedFile(const std::vector<std::pair<std::string, std::string>>& values)
    {
        // Goes through SetSetting and not through command-line pairs, because a save would put
        // pairs back and these values would not reach the file.
        for (const auto& [k, v] : values) Ini->SetSetting(k, v);
        AutoSave(1);
        // The order matters: Save writes nothing until a Load has gone through, and finding no
        // file counts as one.
        Ini->Load();  // no file yet: nothing read, the file may be written
        Ini->Save();
        AutoSave(0);
        std::string text = ReadText(Ini->FileName);
        EXPECT_FALSE(text.empty());
        // Back to the defaults, as a new run starts.
        for (const auto& [k, v] : values) Ini->SetSetting(k, k == "startLocation" ? "system_start_core" : "0");
        return text;
    }

    size_t LiveAtStart = 0;
    TLuaMachine M;
    tGameIniTable* Ini = nullptr;
    std::string Dir;
};

TEST_F(IniFile, LoadReadsTheFileAndTheCommandLineWinsForTheRun)
{
    SavedFile({{"godmode", "0"}, {"fps", "60"}, {"playerProfile", "pilot"}});
    // Shows that the table is back at 0, so the 60 seen after the load must come from the file.
    ASSERT_EQ(Value("fps"), "0");
    Ini->Load();
    EXPECT_EQ(Value("fps"), "60");
    EXPECT_EQ(Value("playerProfile"), "pilot");
    // The list is flat, with key and value in turn. It is applied after Load, because a load
    // forgets the pairs given before it.
    Ini->ApplyCommandLine({"godmode", "1", "playerProfile", "guest"});
    EXPECT_EQ(Value("godmode"), "1");
    EXPECT_EQ(Value("playerProfile"), "guest");
}

TEST_F(IniFile, SaveRestoresWhatTheCommandLineOverrode)
{
    const std::string before = SavedFile({{"godmode", "0"}, {"fps", "60"}});
    Ini->Load();
    Ini->ApplyCommandLine({"godmode", "1"});
    AutoSave(1);
    Ini->Save();
    // The save changes the live table too: godmode goes back to 0 in memory as well as in the
    // file.
    EXPECT_EQ(Value("godmode"), "0");
    EXPECT_EQ(ReadText(Ini->FileName), before);
    // The save may leave nothing behind under the temporary name.
    EXPECT_FALSE(stdfs::exists(Ini->FileName + ".tmp"));
}

TEST_F(IniFile, FivePairsAndARepeatedKeyAllComeBack)
{
    const std::string before =
        SavedFile({{"godmode", "0"}, {"fps", "60"}, {"dx", "3"}, {"playerProfile", "pilot"}, {"jSensitivity", "1.5"}});
    Ini->Load();
    // fps comes twice. The later pair wins for the run, giving 15, but the value to go back to is
    // the 60 taken before the first of them.
    Ini->ApplyCommandLine({"godmode", "1", "fps", "30", "dx", "9", "playerProfile", "guest", "jSensitivity", "0.25",
                           "fps", "15", "startLocation", "elsewhere"});
    EXPECT_EQ(Value("fps"), "15");
    EXPECT_EQ(Value("startLocation"), "elsewhere");
    // 0.25 is exact in binary, so it can be compared without a tolerance.
    EXPECT_EQ(Ini->Find("jSensitivity")->singleValue(), 0.25f);
    AutoSave(1);
    Ini->Save();
    // The value from before the run, not the first one-run value 30.
    EXPECT_EQ(Value("fps"), "60");
    EXPECT_EQ(Value("startLocation"), "system_start_core");
    EXPECT_EQ(ReadText(Ini->FileName), before);
}

TEST_F(IniFile, WithoutAutoSaveTheFileIsNotTouched)
{
    const std::string before = SavedFile({{"godmode", "0"}});
    Ini->Load();
    Ini->ApplyCommandLine({"godmode", "1"});
    // Only 1 turns saving on; 2 and -1 count as off, just like 0.
    for (int32_t v : {0, 2, -1}) {
        AutoSave(v);
        Ini->Save();
    }
    EXPECT_EQ(Value("godmode"), "1") << "nothing is put back without a save";
    EXPECT_EQ(ReadText(Ini->FileName), before);
}

// StartRun is not called here, so the change to curPlayerProfile counts as part of the start-up
// and the file keeps "pilot", although the table says "default" when it is saved.
TEST_F(IniFile, ARunEndedInItsStartUpWritesBackWhatItLoaded)
{
    const std::string before = SavedFile({{"curPlayerProfile", "pilot"}, {"fps", "60"}});
    Ini->Load();
    Ini->ApplyCommandLine({"godmode", "1"});
    // The start-up's own profile load, then a fatal end before the game runs.
    Ini->SetSetting("curPlayerProfile", "default");
    AutoSave(1);
    Ini->Save();
    EXPECT_EQ(ReadText(Ini->FileName), before);
}

TEST_F(IniFile, OnlyWhatChangedAfterTheStartUpIsWritten)
{
    SavedFile({{"curPlayerProfile", "pilot"}, {"fps", "60"}});
    Ini->Load();
    Ini->SetSetting("curPlayerProfile", "default");
    // The dividing line for the save. A key changed before it is written as it was loaded, a key
    // changed after it as it now stands: curPlayerProfile goes out as "pilot" and fps as 30.
    Ini->StartRun();
    // The player and the scripts, once the game runs.
    Ini->SetSetting("fps", "30");
    // Reaches a component of the vector directly, without SetSetting, so the save has to notice
    // changes made inside a node as well.
    Ini->Find("cam_from")->Find("y")->stringUpdate("4");
    AutoSave(1);
    Ini->Save();
    // Moves the table away from 30, so that the value checked after the load can only be the one
    // in the file.
    Ini->SetSetting("fps", "0");
    Ini->Load();
    EXPECT_EQ(Value("curPlayerProfile"), "pilot");
    EXPECT_EQ(Value("fps"), "30");
    EXPECT_EQ(Ini->Find("cam_from")->Find("y")->singleValue(), 4.0f);
}

TEST_F(IniFile, AProfileTheScriptsLoadIsWritten)
{
    SavedFile({{"curPlayerProfile", "pilot"}});
    Ini->Load();
    Ini->SetSetting("curPlayerProfile", "default");
    Ini->StartRun();
    // The same key was changed on both sides of StartRun; the later change makes it count as the
    // player's, and "guest" replaces "pilot" in the file.
    Ini->SetSetting("curPlayerProfile", "guest");
    AutoSave(1);
    Ini->Save();
    // The table holds "guest" already. The reload is the test: a file still saying "pilot" would
    // bring that back.
    Ini->Load();
    EXPECT_EQ(Value("curPlayerProfile"), "guest");
}

TEST_F(IniFile, AnOddLastArgumentIsIgnored)
{
    // Three arguments make one pair and a key without a value. The lone key is dropped without a
    // report and its setting stays as it was.
    Ini->ApplyCommandLine({"fps", "60", "godmode"});
    EXPECT_EQ(Value("fps"), "60");
    EXPECT_EQ(Value("godmode"), "0");
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(IniFile, BadPairsAreFatal)
{
    struct TCase {
        std::vector<std::string> Args;
        const char* Message;
    };
    // An unknown key, a text that is no integer and a text that is no float: each is refused by a
    // different class, with its own message.
    const TCase cases[] = {
        {{"nosuchkey", "1"}, "TBaseGameObject.Get error: в элементе ->ini->_G не найден элемент nosuchkey"},
        {{"fps", "abc"}, "TGameObjectIntParam.stringUpdate error ->fps->ini->_G"},
        {{"jSensitivity", "fast"}, "TGameObjectSubParam.stringUpdate error"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Args[0]);
        // Emptied for each case, so a message left by the one before cannot satisfy the check.
        yorv_test::Reports().clear();
        // A fatal report arrives here as an exception, which lets the test go on and look at the
        // table.
        EXPECT_THROW(Ini->ApplyCommandLine(c.Args), EShutdownRequested);
        EXPECT_TRUE(yorv_test::Reported(c.Message));
    }
    EXPECT_EQ(Value("fps"), "0");
}

TEST_F(IniFile, ABadValueStillLeavesTheFileAsItWas)
{
    const std::string before = SavedFile({{"fps", "60"}});
    Ini->Load();
    // Pairs are applied from left to right, so godmode is already 1 when fps fails. The save can
    // restore it only if each old value was kept before the next pair was tried.
    EXPECT_THROW(Ini->ApplyCommandLine({"godmode", "1", "fps", "abc"}), EShutdownRequested);
    // The shut-down that follows the fatal report.
    AutoSave(1);
    Ini->Save();
    EXPECT_EQ(ReadText(Ini->FileName), before);
}

TEST_F(IniFile, SetupValuesAreNotPutBack)
{
    // SetSetting records nothing to go back to, unlike a command-line pair, so the value survives
    // the save and is written to the file.
    Ini->SetSetting("nozzlesEnable", "1");
    // The core's setup may still come in as pairs before the load: the load
    // forgets them, so they are not put back either.
    Ini->ApplyCommandLine({"showBSpheres", "1"});
    AutoSave(1);
    Ini->Load();
    Ini->Save();
    EXPECT_EQ(Value("nozzlesEnable"), "1");
    EXPECT_EQ(Value("showBSpheres"), "1");
    // Puts the table at 0 first, so the 1 after the load can only come from the file.
    Ini->Find("nozzlesEnable")->stringUpdate("0");
    Ini->Load();
    EXPECT_EQ(Value("nozzlesEnable"), "1") << "the saved file holds the setup value";
}

TEST_F(IniFile, ABrokenFileIsReportedAndNeverWrittenOver)
{
    // The text breaks off after "fps =", so Lua cannot parse it. The godmode before the break must
    // not be taken over either: a file is used whole or not at all at this stage.
    const std::string broken = "return { godmode = \"1\", fps = ";
    WriteText(Ini->FileName, broken);
    Ini->Load();
    EXPECT_TRUE(yorv_test::Reported("tGameIniTable.Load error: " + Ini->FileName + " cannot be read"));
    EXPECT_EQ(Value("godmode"), "0");
    Ini->ApplyCommandLine({"fps", "30"});
    AutoSave(1);
    // Both the pair and autoSaveIni would give the save a reason to write; it has to refuse with a
    // report, because the file was not read.
    Ini->Save();
    EXPECT_TRUE(yorv_test::Reported("was not read at start-up and is left as it is"));
    EXPECT_EQ(ReadText(Ini->FileName), broken);
}

TEST_F(IniFile, NoSaveBeforeTheFileWasRead)
{
    // The content need not be valid Lua, as nothing reads it: Save is called without a Load and
    // has to leave the file alone.
    WriteText(Ini->FileName, "players' settings");
    AutoSave(1);
    Ini->Save();
    EXPECT_EQ(ReadText(Ini->FileName), "players' settings");
}

TEST_F(IniFile, AHalfReadFileIsNotSavedAtTheFatalShutdown)
{
    // The file lacks a number: the read stops at it with a fatal report.
    WriteText(Ini->FileName, "return { engineType = \"tGameIniTable\", fps = \"60\" }\n");
    // Valid Lua this time, so the read begins and fails part way. A load that was cut short gives
    // no more right to save than one that was not tried.
    EXPECT_THROW(Ini->Load(), EShutdownRequested);
    AutoSave(1);
    Ini->Save();
    EXPECT_EQ(ReadText(Ini->FileName), "return { engineType = \"tGameIniTable\", fps = \"60\" }\n");
}

TEST_F(IniFile, ScriptsWithoutALoaderReadNothing)
{
    // Takes away the function Load relies on. Missing scripts are no error, so nothing is
    // reported, but the file counts as unread and the save leaves it alone.
    M.RunCommand("loadData = nil");
    WriteText(Ini->FileName, "kept");
    Ini->Load();
    EXPECT_TRUE(yorv_test::Reports().empty());
    AutoSave(1);
    Ini->Save();
    EXPECT_EQ(ReadText(Ini->FileName), "kept");
}

// Value classes that print their value otherwise than the class they come
// from: an in-place compare must not take them for it.
class TWordText : public TGameObjectStringParam {
public:
    // The stored text "one" prints as "1", so comparing the stored value with "1" would say no
    // where the printed text says yes.
    std::string stringValue() override { return GetValue() == "one" ? "1" : GetValue(); }
};
class TNextInt : public TGameObjectIntParam {
public:
    // A stored 0 prints as "1", the same trap for an integer compared in place.
    std::string stringValue() override { return IntToStr32(GetValue() + 1); }
};

TEST_F(IniFile, SettingIsAnswersWhatTheSettingsTextComparedAnswersThroughEveryChange)
{
    // Puts the global pointer back however the test ends, including an early return from an
    // ASSERT. It must stand before the install below, since it copies the pointer when it is made.
    struct TRestore {
        IGameMeshTable* Saved = GameMeshTable;
        ~TRestore() { GameMeshTable = Saved; }
    } restore;
    GE_InstallMeshTable();
    // Note the two tables: this one is the mesh table that answers GetSetting and SettingIs, while
    // Ini is the settings table being changed.
    IGameMeshTable& table = *GameMeshTable;
    ASSERT_NE(GetRootList("deleted"), nullptr);
    std::vector<std::string> names(std::begin(tGameIniTable::HotKeys), std::end(tGameIniTable::HotKeys));
    names.push_back("sound");
    names.push_back("spare");
    const std::vector<std::string> asked{"poorfx", "nozzlesEnable", "showBSpheres", "useCollision", "sound",
                                         "spare", "no such key"};
    // Several of these equal 1 as numbers but not as text, such as "01", "1.0" and " 1", so an
    // answer reached by comparing numbers would be found out.
    const std::vector<std::string> texts{"1", "0", "", "1 ", " 1", "01", "1.0", "one", "10", "-1", "2"};
    // Integer parameters get texts from this shorter list, because one that does not parse is a
    // fatal report and would end the run.
    const std::vector<std::string> intTexts{"0", "1", "01", "10", "-1", "2"};
    std::mt19937 random(94);
    auto text = [&] { return texts[random() % texts.size()]; };
    auto intText = [&] { return intTexts[random() % intTexts.size()]; };
    // Gives -1 to 2. The cast comes before the subtraction, as the generator's result is unsigned
    // and 0 - 1 would wrap.
    auto intValue = [&] { return static_cast<int32_t>(random() % 4) - 1; };
    // Names can repeat and classes vary, so a setting may turn from a number into a text, a class
    // with its own printing, or a list that has no text at all.
    const std::vector<yorv_test::TChildMaker> makers{
        {"add an int", [&](const std::string& name) { NewGameNode<TGameObjectIntParam>(name, Ini)->SetValue(intValue()); }},
        {"add a string", [&](const std::string& name) { NewGameNode<TGameObjectStringParam>(name, Ini)->SetValue(text()); }},
        {"add a float", [&](const std::string& name) { NewGameNode<TGameObjectSubParam>(name, Ini)->SetValue(1.0f); }},
        {"add an unsaved int",
         [&](const std::string& name) { NewGameNode<TGameObjectIntNonSavedParam>(name, Ini)->SetValue(intValue()); }},
        {"add a worded text", [&](const std::string& name) { NewGameNode<TWordText>(name, Ini)->SetValue("one"); }},
        {"add a next int", [&](const std::string& name) { NewGameNode<TNextInt>(name, Ini)->SetValue(0); }},
        {"add a list", [&](const std::string& name) { NewGameNode<TBaseGameObjectList>(name, Ini); }},
    };
    // Every way a value changes: its own setters, the mesh table's text, the
    // scripts, the command line, the core's setup values, a load.
    auto change = [&](TBaseGameObject* some) -> std::string {
        const std::string key = names[random() % names.size()];
        const bool isInt = dynamic_cast<TGameObjectIntParam*>(some) != nullptr;
        const bool isText = dynamic_cast<TGameObjectStringParam*>(some) != nullptr;
        // Floats and lists are left as they are; classes derived from the integer and string ones
        // pass the casts and are changed.
        if (!isInt && !isText) return "untouched";
        const std::string value = isInt ? intText() : text();
        switch (random() % 6) {
        case 0:
            some->stringUpdate(value);
            return "stringUpdate";
        case 1:
            table.SetText(some, value);
            return "SetText";
        case 2:
            // By path: the first child of the name.
            if (Ini->Find(some->Name()) != some) return "untouched";
            // The path and the value are both quoted for Lua, so spaces in a text arrive
            // unchanged.
            M.RunCommand("engine_SetVar(" + LuaQuote(some->GetPath()) + ", " + LuaQuote(value) + ")");
            return "engine_SetVar";
        case 3:
            // The command line reaches a node by key, so the step counts only if the key drawn
            // leads to this very node. Otherwise a text chosen for this class could land on a node
            // of another class and be refused as fatal.
            if (Ini->Find(key) != some) return "untouched";
            Ini->ApplyCommandLine({key, value});
            return "command line";
        case 4:
            if (Ini->Find(key) != some) return "untouched";
            Ini->SetSetting(key, value);
            return "SetSetting";
        default:
            if (auto* n = dynamic_cast<TGameObjectIntParam*>(some)) n->SetValue(intValue());
            if (auto* t = dynamic_cast<TGameObjectStringParam*>(some)) t->SetValue(text());
            return "SetValue";
        }
    };
    // The file read by the random loads below. "1 " keeps its trailing space, so it must not pass
    // for "1".
    WriteText(Ini->FileName, SavedFile({{"poorfx", "1"}, {"nozzlesEnable", "1"}, {"showBSpheres", "1 "}}));
    int same = 0, differ = 0, reported = 0, loaded = 0;
    // Asks both ways for 7 keys and 11 texts, 77 pairs after each step. The plain way fetches the
    // setting's text and compares it; SettingIs must give the same answer.
    auto compare = [&](const std::string& what) {
        for (const std::string& key : asked) {
            for (const std::string& t : texts) {
                // A node without a text (a list) is reported: both ways.
                int plain = 2, is = 2;
                // Each answer is 0, 1 or, when the call throws, the 2 it started with. Comparing
                // the two numbers therefore also demands that both calls throw or neither does.
                try {
                    plain = table.GetSetting(key) == t;
                } catch (const EShutdownRequested&) {
                }
                try {
                    is = table.SettingIs(key, t);
                } catch (const EShutdownRequested&) {
                }
                (plain == 1 ? same : plain == 0 ? differ : reported) += 1;
                ASSERT_EQ(is, plain) << key << " = " << LuaQuote(t) << " after " << what;
            }
        }
    };
    for (int i = 0; i < 3000; ++i) {
        std::string what, how;
        // The first step is always a load, while the table still has its full set of keys, so at
        // least one load can finish. Later a load comes up about once in 12 steps.
        switch (i == 0 ? 0 : random() % 12) {
        case 0:
            // A file read over whatever the table now holds; a key the file
            // cannot fill is fatal, and the table stays as the read left it.
            what = "load";
            try {
                // May stop half way with some keys already replaced. The comparison then runs on
                // that mixed table, which is a state worth testing.
                Ini->Load();
                ++loaded;
            } catch (const EShutdownRequested&) {
                what += " (stopped)";
            }
            break;
        default:
            what = yorv_test::ChangeNamedChildren(
                Ini, names, makers, random, [](TBaseGameObject*) { return true; },
                [&](TBaseGameObject* some) { how = change(some); });
            what += " " + how;
        }
        compare(what);
        // An ASSERT inside the lambda returns from the lambda alone, so the test has to look for
        // the failure itself or it would go on through the remaining steps.
        if (HasFatalFailure()) return;
        if (i % 40 == 0) GetRootList("deleted")->Tick(0);
    }
    // And with the table gone.
    Ini->Delete();
    GetRootList("deleted")->Tick(0);
    EODestroyManager().Process();
    ASSERT_EQ(GameIniTable(), nullptr);
    // With no settings table left, the two ways must still agree for each key and text.
    compare("the table deleted");
    // Floors that keep the test honest: equal, different and refused answers, and finished loads,
    // must all have come up for the agreement to mean anything.
    EXPECT_GT(same, 1000);
    EXPECT_GT(differ, 1000);
    EXPECT_GT(reported, 0);
    EXPECT_GT(loaded, 0);
}

}  // namespace

