// The game folder and the player's folder: reads look in the player's folder
// first, writes never reach the game folder, names the player gives stay
// inside the player's folder, and the rule that picks the folders.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/fs.h"
#include "platform/sys.h"
#include "support/TestSupport.h"

namespace {

namespace stdfs = std::filesystem;

// Writes through std::filesystem, not fs, so the set-up does not lean on the code under test and
// the name keeps its exact case. The stream is a temporary: it is flushed and closed when the
// statement ends, before a test reads the file.
void Touch(const std::string& path, const std::string& text = "x")
{
    stdfs::create_directories(stdfs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string Text(const std::string& path)
{
    std::string s;
    return fs::ReadFile(path, s) ? s : "<none>";
}

// A game folder and a player's folder; the test works in the player's one.
class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Base = yorv_test::MakeTempDir();
        Game = Base + "/game";
        Player = Base + "/player";
        stdfs::create_directories(Game);
        stdfs::create_directories(Player);
        // The current folder belongs to the whole process, so it is saved before the switch for
        // TearDown to put back.
        Old = stdfs::current_path();
        stdfs::current_path(Player);
        fs::SetGameFolder(Game);
        // Relative names now mean another folder, so listings cached by an earlier test must go
        // before the first lookup.
        fs::FlushCache();
    }
    void TearDown() override
    {
        // These settings outlive the fixture; left as they are, they would steer the tests that
        // run after it.
        fs::SetGameFolder("");
        fs::SetGameReadOnly(false);
        stdfs::current_path(Old);
        fs::FlushCache();
    }
    std::string Base, Game, Player;
    stdfs::path Old;
};

TEST_F(FoldersTest, ReadsThePlayersFileFirstThenTheShippedOne)
{
    Touch(Game + "/New.cfg", "shipped");
    Touch(Game + "/Profiles/Default/settings.lua", "default");
    Touch(Game + "/data/only.txt", "game");
    Touch(Player + "/new.CFG", "mine");
    Touch(Player + "/profiles/pilot/settings.lua", "pilot");
    // "NEW.cfg" fits New.cfg in the game folder and new.CFG in the player's, ignoring case in
    // both; the player's one must win.
    EXPECT_EQ(Text("NEW.cfg"), "mine");
    // The player's folder has "profiles" but no "default" in it, so the lookup has to fall back
    // for the whole path, not settle on the first folder that matches.
    EXPECT_EQ(Text("profiles/default/SETTINGS.lua"), "default");
    EXPECT_EQ(Text("profiles/Pilot/settings.lua"), "pilot");
    EXPECT_EQ(Text("DATA\\only.txt"), "game");
    EXPECT_TRUE(fs::DirExists("profiles/DEFAULT"));
    EXPECT_TRUE(fs::FileExists("data/ONLY.txt"));
    EXPECT_FALSE(fs::FileExists("data/none.txt"));
    // A name in neither folder stays in the player's folder.
    EXPECT_EQ(fs::Resolve("data/none.txt"), "data/none.txt");
}

TEST_F(FoldersTest, ListsBothFoldersThePlayersEntryWinning)
{
    Touch(Game + "/profiles/default/settings.lua");
    Touch(Game + "/profiles/Pilot/settings.lua");
    Touch(Player + "/profiles/pilot/settings.lua");
    Touch(Player + "/profiles/zed/settings.lua");
    std::vector<std::string> names;
    // "default" is only shipped, "zed" only the player's and "pilot" is in both with different
    // case. The merged list must hold "pilot" once, spelled as in the player's folder.
    for (const auto& e : fs::ListDir("Profiles")) names.push_back(e.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"default", "pilot", "zed"}));
    // With no folder in the player's folder, the shipped one alone.
    names.clear();
    for (const auto& e : fs::ListDir("profiles/default")) names.push_back(e.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"settings.lua"}));
}

TEST_F(FoldersTest, WritesGoToThePlayersFolderEvenOverAShippedFile)
{
    Touch(Game + "/new.cfg", "shipped");
    Touch(Game + "/profiles/default/settings.lua", "default");
    // The write path ignores the shipped new.cfg, although a read of the same name would still
    // find it at this point.
    EXPECT_EQ(fs::WritePath("new.cfg"), "new.cfg");
    ASSERT_TRUE(fs::WriteFileAtomic("new.cfg", "mine"));
    ASSERT_TRUE(fs::CreateDir("profiles/default/save"));
    ASSERT_TRUE(fs::WriteFileAtomic("profiles/default/settings.lua", "changed"));
    EXPECT_EQ(Text(Game + "/new.cfg"), "shipped");
    EXPECT_EQ(Text(Game + "/profiles/default/settings.lua"), "default");
    EXPECT_EQ(Text(Player + "/new.cfg"), "mine");
    EXPECT_EQ(Text(Player + "/profiles/default/settings.lua"), "changed");
    // The same relative name that read "shipped" before now reads the player's copy, so a write
    // hides the shipped file without changing it.
    EXPECT_EQ(Text("new.cfg"), "mine");
    // A folder only the game folder has is made in the player's folder; one
    // that neither has is not.
    Touch(Game + "/Models/hull.cm");
    EXPECT_TRUE(fs::WriteFileAtomic("models/hull.cm2", "cache"));
    EXPECT_EQ(Text(Player + "/models/hull.cm2"), "cache");
    EXPECT_FALSE(fs::WriteFileAtomic("nosuch/x.txt", "x"));
    EXPECT_FALSE(stdfs::exists(Player + "/nosuch"));
    // Deleting a name the player's folder lacks leaves the shipped file.
    EXPECT_FALSE(fs::DeleteFile("profiles/default/settings.lua") && fs::DeleteFile("profiles/default/settings.lua"));
    EXPECT_EQ(Text(Game + "/profiles/default/settings.lua"), "default");
}

TEST_F(FoldersTest, TheReadOnlySwitchRefusesEveryWriteIntoTheGameFolder)
{
    Touch(Game + "/new.cfg", "shipped");
    Touch(Game + "/a/b.txt", "b");
    // The names below are absolute paths into the game folder, so they get past the rule that
    // relative writes go to the player's folder; only the switch can refuse them.
    fs::SetGameReadOnly(true);
    EXPECT_FALSE(fs::WriteFileAtomic(Game + "/new.cfg", "x"));
    EXPECT_FALSE(fs::CreateDir(Game + "/made"));
    EXPECT_FALSE(fs::MakeDir(Game + "/made"));
    EXPECT_FALSE(fs::DeleteFile(Game + "/a/b.txt"));
    EXPECT_FALSE(fs::DeleteTree(Game + "/a"));
    EXPECT_FALSE(fs::CopyFile(Game + "/new.cfg", Game + "/copy.cfg"));
    EXPECT_FALSE(fs::RenameEntry(Game + "/a", Game + "/c"));
    EXPECT_FALSE(fs::ReplaceFile(Game + "/a/b.txt", Game + "/new.cfg"));
    // WritePath has no bool to return, so a refusal is an empty path.
    EXPECT_EQ(fs::WritePath(Game + "/new.cfg"), "");
    // A false result alone does not show that nothing was touched, so the contents are read again
    // after the refused calls.
    EXPECT_EQ(Text(Game + "/new.cfg"), "shipped");
    EXPECT_EQ(Text(Game + "/a/b.txt"), "b");
    EXPECT_FALSE(stdfs::exists(Game + "/made"));
    // The player's folder is written as ever, a shipped file copied into it.
    EXPECT_TRUE(fs::CopyFile("new.cfg", "copy.cfg"));
    EXPECT_EQ(Text(Player + "/copy.cfg"), "shipped");
}

TEST(PlayerPathFault, RefusesPathsLeavingThePlayersFolder)
{
    struct Case {
        const char* Name;
        bool Refused;
    } cases[] = {
        {"capture0/", false},
        {"screenshots/yorv_1.bmp", false},
        {"a..b/c", false},
        {"..x", false},
        {"../../x", true},
        {"..", true},
        {"a/../../b", true},
        {"a\\..\\b", true},
        {"/tmp/x", true},
        {"\\\\server\\x", true},
        {"C:\\x", true},
        {"", true},
    };
    // An empty text means the name is accepted, any other text is the reason for refusal. A part
    // that is exactly ".." is refused wherever it leads: "a\..\b" would come out as "b", still
    // inside, and is refused, while "a..b" and "..x" are plain names.
    for (const auto& c : cases) EXPECT_EQ(!fs::PlayerPathFault(c.Name).empty(), c.Refused) << c.Name;
    EXPECT_EQ(fs::PlayerPathFault("../../x"), "\"../../x\" is refused: \"..\" leads outside the player's folder");
}

// Environment variables set for one test, and the old values back after.
class EnvGuard {
public:
    void Set(const char* name, const std::optional<std::string>& value)
    {
        const char* old = std::getenv(name);
        // The old value is copied before Apply runs, since getenv's pointer may not survive a
        // setenv. nullopt records a variable that was not set, which differs from one set to "".
        Saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        Apply(name, value);
    }
    ~EnvGuard()
    {
        // Undone newest first, because one name can be set twice. YORV_READONLY_GAME, cleared in
        // SetUp and then set to "1", goes back to cleared and then to its first value; in the
        // other order it would end up cleared.
        for (auto it = Saved_.rbegin(); it != Saved_.rend(); ++it) Apply(it->first.c_str(), it->second);
    }
private:
    static void Apply(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> Saved_;
};

// Env is a member, so its destructor puts the environment back after TearDown has run.
class SetUpFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Base = yorv_test::MakeTempDir();
        Game = Base + "/game";
        Touch(Game + "/Scripts/main.lua");
        Old = stdfs::current_path();
        stdfs::current_path(Game);
        // Cleared so that the settings of whoever runs the tests cannot choose the folders. HOME
        // then points into the temporary folder, where the default XDG paths end up.
        for (const char* name : {"YORV_HOME", "YORV_DATA", "YORV_READONLY_GAME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            Env.Set(name, std::nullopt);
        Env.Set("HOME", Base + "/user");
    }
    void TearDown() override
    {
        fs::SetGameFolder("");
        fs::SetGameReadOnly(false);
        stdfs::current_path(Old);
        fs::FlushCache();
    }
    sys::TFolders Run()
    {
        sys::TFolders f;
        std::string why;
        // EXPECT and not ASSERT, as ASSERT can only be used in a function returning void.
        EXPECT_TRUE(sys::SetUpFolders(f, why)) << why;
        return f;
    }
    static unsigned Mode(const std::string& path)
    {
        struct stat st {};
        // The mask keeps the permission bits and drops the file type. A failed stat gives 0, which
        // cannot pass for 0700.
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
    }
    std::string Base, Game;
    stdfs::path Old;
    EnvGuard Env;
};

TEST_F(SetUpFoldersTest, AWritableGameFolderKeepsThePlayersFiles)
{
    const sys::TFolders f = Run();
    EXPECT_EQ(f.Game, Game);
    EXPECT_EQ(f.Player, Game);
    EXPECT_EQ(f.Logs, Game + "/logs");
    EXPECT_FALSE(f.Separate);
    EXPECT_EQ(fs::GameFolder(), "");
    EXPECT_EQ(stdfs::current_path().string(), Game);
}

TEST_F(SetUpFoldersTest, YorvHomeTakesThePlayersFilesMadePrivate)
{
    Env.Set("YORV_HOME", Base + "/home/one");
    const sys::TFolders f = Run();
    EXPECT_EQ(f.Player, Base + "/home/one");
    EXPECT_EQ(f.Logs, Base + "/home/one/logs");
    EXPECT_TRUE(f.Separate);
    EXPECT_EQ(Mode(f.Player), 0700u);
    EXPECT_EQ(fs::GameFolder(), Game);
    // The current folder is now the player's, so relative writes land there, while the shipped
    // script below is still found through the game folder.
    EXPECT_EQ(stdfs::current_path().string(), f.Player);
    EXPECT_TRUE(fs::FileExists("Scripts/main.lua"));
}

TEST_F(SetUpFoldersTest, AnInstalledOrReadOnlyGameFolderSendsThePlayerToXdgFolders)
{
    struct Case {
        const char* What;
        bool Marker, ReadOnly;
        const char* DataHome;
        std::string WantPlayer, WantLogs;
    } cases[] = {
        {"marker", true, false, nullptr, "/user/.local/share/yorv", "/user/.local/state/yorv/logs"},
        {"read-only", false, true, nullptr, "/user/.local/share/yorv", "/user/.local/state/yorv/logs"},
        {"XDG_DATA_HOME", false, true, "/xdg", "/xdg/yorv", "/user/.local/state/yorv/logs"},
        // A relative value is not a base folder: the default stands.
        {"relative XDG_DATA_HOME", false, true, "rel", "/user/.local/share/yorv", "/user/.local/state/yorv/logs"},
    };
    for (const auto& c : cases) {
        // The row before left the current folder in the player's one, and without YORV_DATA the
        // game folder is taken from the current folder.
        stdfs::current_path(Game);
        stdfs::remove(Game + "/yorv.installed");
        if (c.Marker) Touch(Game + "/yorv.installed");
        Env.Set("YORV_READONLY_GAME", c.ReadOnly ? std::optional<std::string>("1") : std::nullopt);
        std::optional<std::string> dataHome;
        // An absolute value is moved under the temporary folder, "/xdg" becoming Base + "/xdg";
        // "rel" is passed as it is, to be ignored.
        if (c.DataHome) dataHome = c.DataHome[0] == '/' ? Base + c.DataHome : c.DataHome;
        Env.Set("XDG_DATA_HOME", dataHome);
        const sys::TFolders f = Run();
        EXPECT_EQ(f.Game, Game) << c.What;
        EXPECT_EQ(f.Player, Base + c.WantPlayer) << c.What;
        EXPECT_EQ(f.Logs, Base + c.WantLogs) << c.What;
        EXPECT_EQ(Mode(f.Player), 0700u) << c.What;
        // The marker separates the folders without turning on the read-only switch; only the
        // variable does both.
        EXPECT_EQ(fs::GameReadOnly(), c.ReadOnly) << c.What;
    }
}

TEST_F(SetUpFoldersTest, YorvDataNamesTheGameFolderFromAnywhere)
{
    const std::string elsewhere = Base + "/elsewhere";
    stdfs::create_directories(elsewhere);
    // Starting outside the game folder shows that YORV_DATA decides, and that set-up moves the
    // current folder there itself.
    stdfs::current_path(elsewhere);
    Env.Set("YORV_DATA", Game);
    const sys::TFolders f = Run();
    EXPECT_EQ(f.Game, Game);
    EXPECT_EQ(f.Player, Game);
    EXPECT_EQ(stdfs::current_path().string(), Game);
}

}  // namespace
