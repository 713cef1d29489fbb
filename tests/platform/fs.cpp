// The path resolver, listings, masks and the folder operations.
#include "platform/fs.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/TestSupport.h"

namespace {

namespace stdfs = std::filesystem;

// Makes the missing parent folders and writes behind the back of fs, whose cached listings are not
// told. The file is closed on return, so its size and contents can be checked at once.
void Touch(const std::string& path, const std::string& text = "x")
{
    stdfs::create_directories(stdfs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Keeps the order of the listing, so comparing the result checks the sorting as well as the names.
std::vector<std::string> Names(const std::vector<fs::TDirEntry>& entries)
{
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.Name);
    return names;
}

class FsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Root = yorv_test::MakeTempDir();
        fs::FlushCache();
    }
    std::string Root;
};

TEST_F(FsTest, ResolvesMixedCaseAndBackslashPaths)
{
    Touch(Root + "/Data/Scripts/Main.LUA");
    Touch(Root + "/Data/readme.txt");
    const std::string want = Root + "/Data/Scripts/Main.LUA";
    // Out has the spelling found on disk, with backslashes turned into slashes and doubled
    // separators made single. A trailing separator is kept, so "/data/" gives "/Data/".
    struct Case {
        std::string In, Out;
    } cases[] = {
        {Root + "/Data/Scripts/Main.LUA", want},
        {Root + "/data/scripts/main.lua", want},
        {Root + "\\DATA\\SCRIPTS\\MAIN.lua", want},
        {Root + "//data\\\\Scripts//main.Lua", want},
        {Root + "/DATA/README.TXT", Root + "/Data/readme.txt"},
        {Root + "/data/", Root + "/Data/"},
        // A missing part: the existing prefix resolved, the rest as given.
        {Root + "/data/NoSuch/File.txt", Root + "/Data/NoSuch/File.txt"},
        {Root + "/data/nosuch/../Scripts", Root + "/Data/nosuch/../Scripts"},
    };
    for (const auto& c : cases) EXPECT_EQ(fs::Resolve(c.In), c.Out) << c.In;

    EXPECT_TRUE(fs::FileExists(Root + "\\data\\scripts\\MAIN.LUA"));
    EXPECT_FALSE(fs::FileExists(Root + "/data/scripts"));
    EXPECT_TRUE(fs::DirExists(Root + "/DATA/scripts"));
    EXPECT_EQ(fs::FileSize(Root + "/data/README.txt"), 1);
    // -1 stands for a missing file, since 0 is the size of an empty one.
    EXPECT_EQ(fs::FileSize(Root + "/data/missing.txt"), -1);
    std::string text;
    ASSERT_TRUE(fs::ReadFile(Root + "/DATA/readme.TXT", text));
    EXPECT_EQ(text, "x");
}

TEST_F(FsTest, ResolvesRelativePaths)
{
    Touch(Root + "/Cfg/Game.ini");
    const auto old = stdfs::current_path();
    stdfs::current_path(Root);
    std::string got = fs::Resolve("cfg\\GAME.INI");
    // The current folder is put back before the check. The result stays relative: resolving does
    // not turn it into a full path.
    stdfs::current_path(old);
    EXPECT_EQ(got, "Cfg/Game.ini");
}

TEST_F(FsTest, FindsFilesMadeAfterTheFolderWasCached)
{
    Touch(Root + "/Saves/a.txt");
    ASSERT_TRUE(fs::FileExists(Root + "/saves/A.TXT"));  // the listing of Saves is cached now
    // Made behind the cached listing. A lookup that trusted the cache would call the file missing,
    // so a miss has to look at the disk again.
    Touch(Root + "/Saves/NewFile.Txt");
    EXPECT_TRUE(fs::FileExists(Root + "/saves/newfile.txt"));

    // The cached name went away and came back in another case.
    stdfs::remove(Root + "/Saves/a.txt");
    Touch(Root + "/Saves/A.TXT");
    // The cache still knows "a.txt", which is gone; the answer must be the name that is there now.
    EXPECT_EQ(fs::Resolve(Root + "/saves/a.txt"), Root + "/Saves/A.TXT");

    fs::FlushCache();
    EXPECT_EQ(fs::Resolve(Root + "/SAVES/newFILE.txt"), Root + "/Saves/NewFile.Txt");
}

TEST_F(FsTest, ListsSortedIgnoringCaseWithMasks)
{
    // "_x.txt" tells the two ways of ignoring case apart: '_' is 0x5F, after 'Z' (0x5A) but before
    // 'a' (0x61), so it comes last only when names are compared in upper case.
    for (const char* n : {"b.txt", "A.txt", "_x.txt", "C.lua", "a2.LUA", "main.lua.bak"}) Touch(Root + "/" + n);
    stdfs::create_directory(Root + "/Sub");

    // Upper-case order, as the original file system listed: '_' after letters.
    EXPECT_EQ(Names(fs::ListDir(Root)),
              (std::vector<std::string>{"A.txt", "a2.LUA", "b.txt", "C.lua", "main.lua.bak", "Sub", "_x.txt"}));
    EXPECT_EQ(Names(fs::ListDir(Root, "*.lua")), (std::vector<std::string>{"a2.LUA", "C.lua"}));
    EXPECT_EQ(Names(fs::ListDir(Root, "?.TXT")), (std::vector<std::string>{"A.txt", "b.txt"}));
    // Seven is the six files and Sub. "*.*" takes names without a dot too, or Sub would be left
    // out.
    EXPECT_EQ(fs::ListDir(Root, "*.*").size(), 7u);
    EXPECT_EQ(Names(fs::ListDir(Root + "\\SUB")), std::vector<std::string>{});
    EXPECT_TRUE(fs::ListDir(Root + "/missing").empty());

    for (const auto& e : fs::ListDir(Root)) EXPECT_EQ(e.IsDir, e.Name == "Sub") << e.Name;
}

// '?' takes exactly one character and '*' any number, none included, so "a" fits "?*" but "" does
// not fit "?". An empty mask and "*.*" match every name, "noext" among them.
TEST(FsMask, MatchesIgnoringCase)
{
    struct Case {
        const char* Name;
        const char* Mask;
        bool Match;
    } cases[] = {
        {"Main.LUA", "*.lua", true},     {"main.lua.bak", "*.lua", false}, {"noext", "*.*", true},
        {"noext", "", true},             {"abc", "a?c", true},             {"ac", "a?c", false},
        {"aXbYc", "a*b*c", true},        {"abd", "a*c", false},            {"ship_01.cm", "SHIP_*.CM", true},
        {"x.lua", "*.lua*", true},       {"", "*", true},                  {"a", "?*", true},
        {"", "?", false},
    };
    for (const auto& c : cases) EXPECT_EQ(fs::MatchMask(c.Name, c.Mask), c.Match) << c.Name << " / " << c.Mask;
}

TEST_F(FsTest, DeleteNeverFollowsASymlinkedFolder)
{
    Touch(Root + "/Outside/keep.txt");
    Touch(Root + "/Victim/inner/file.txt");
    Touch(Root + "/Victim/top.txt");
    // Both links point at Outside, whose keep.txt is the witness: it would vanish if a delete went
    // through a link instead of removing it.
    stdfs::create_directory_symlink(Root + "/Outside", Root + "/Victim/link");
    stdfs::create_directory_symlink(Root + "/Outside", Root + "/Link2");

    auto entries = fs::ListDir(Root + "/victim");
    ASSERT_EQ(entries.size(), 3u);
    // A link to a folder reports both flags, so code that walks a tree has to test IsLink before
    // going into an entry with IsDir.
    EXPECT_TRUE(entries[1].IsDir && entries[1].IsLink);  // "inner", "link", "top.txt"
    EXPECT_FALSE(entries[0].IsLink);

    EXPECT_TRUE(fs::DeleteTree(Root + "/VICTIM"));
    EXPECT_FALSE(stdfs::exists(Root + "/Victim"));
    EXPECT_TRUE(stdfs::exists(Root + "/Outside/keep.txt"));

    // The link itself, even written with a trailing separator.
    EXPECT_TRUE(fs::DeleteTree(Root + "/link2/"));
    // symlink_status looks at the link itself, where a plain exists would follow it.
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(Root + "/Link2")));
    EXPECT_TRUE(stdfs::exists(Root + "/Outside/keep.txt"));

    EXPECT_FALSE(fs::DeleteTree(Root + "/missing"));
}

TEST_F(FsTest, FolderOperations)
{
    // CreateDir makes the whole chain and accepts one that exists; MakeDir makes a single folder
    // whose parent must be there and which must be new.
    EXPECT_TRUE(fs::CreateDir(Root + "\\a\\b\\c"));
    EXPECT_TRUE(stdfs::is_directory(Root + "/a/b/c"));
    EXPECT_TRUE(fs::CreateDir(Root + "/A/B"));  // exists already: still true
    EXPECT_FALSE(fs::MakeDir(Root + "/A"));     // one folder, must be new
    EXPECT_FALSE(fs::MakeDir(Root + "/nope/x"));
    EXPECT_TRUE(fs::MakeDir(Root + "/a/New"));

    // RemoveDir takes only an empty folder: "b" still holds "c", which the next call can remove.
    EXPECT_FALSE(fs::RemoveDir(Root + "/a/b"));  // not empty
    EXPECT_TRUE(fs::RemoveDir(Root + "/A/B/C"));
    EXPECT_FALSE(stdfs::exists(Root + "/a/b/c"));

    Touch(Root + "/a/File.txt", "hello");
    EXPECT_FALSE(fs::DeleteFile(Root + "/a/b"));  // a folder is not a file
    EXPECT_TRUE(fs::CopyFile(Root + "/A/file.TXT", Root + "/a/copy.txt"));
    std::string text;
    ASSERT_TRUE(fs::ReadFile(Root + "/a/copy.txt", text));
    EXPECT_EQ(text, "hello");
    Touch(Root + "/a/other.txt", "other");
    // The target resolves to copy.txt ignoring case, so that file is overwritten and no second one
    // appears beside it.
    EXPECT_TRUE(fs::CopyFile(Root + "/a/other.txt", Root + "/a/COPY.txt"));  // replaces copy.txt
    ASSERT_TRUE(fs::ReadFile(Root + "/a/copy.txt", text));
    EXPECT_EQ(text, "other");
    EXPECT_FALSE(fs::CopyFile(Root + "/a/missing.txt", Root + "/a/x.txt"));

    EXPECT_TRUE(fs::DeleteFile(Root + "/A/FILE.txt"));
    EXPECT_FALSE(stdfs::exists(Root + "/a/File.txt"));
    EXPECT_FALSE(fs::DeleteFile(Root + "/a/File.txt"));
}

TEST_F(FsTest, ReadFileGivesEveryByteOfTheFile)
{
    // As a plain stream's read of the whole file, for sizes about the
    // stream's buffer and far beyond it.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{4095}, size_t{8192}, size_t{8193}, size_t{(1 << 20) + 7}}) {
        std::string data(size, '\0');
        // i * 131 alone repeats every 256 bytes; i / 7 breaks the repeat. Byte 0 is 0 and byte 256
        // is 36, so a block read twice or put in the wrong place shows up.
        for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
        const std::string path = Root + "/Sized" + std::to_string(size) + ".bin";
        Touch(path, data);
        std::ifstream plain(path, std::ios::binary);
        const std::string want{std::istreambuf_iterator<char>(plain), std::istreambuf_iterator<char>()};
        ASSERT_EQ(want.size(), size);
        // Old contents must be replaced, not added to, also when the file is empty.
        std::string text = "left over";
        ASSERT_TRUE(fs::ReadFile(Root + "/SIZED" + std::to_string(size) + ".BIN", text)) << size;
        EXPECT_EQ(text, want) << size;
    }
    // A file whose measured size is not its length (the system's own files
    // tell 0) is read on to its end.
    std::string status;
    ASSERT_TRUE(fs::ReadFile("/proc/self/status", status));
    EXPECT_EQ(status.rfind("Name:", 0), 0u) << status;
    EXPECT_EQ(status.back(), '\n');
    std::string text = "kept";
    EXPECT_FALSE(fs::ReadFile(Root + "/missing.bin", text));
    // Reading a folder fails like a missing file, and neither failure may touch the caller's
    // string.
    EXPECT_FALSE(fs::ReadFile(Root, text));
    EXPECT_EQ(text, "kept");
}

TEST_F(FsTest, AtomicWriteReplacesTheFileInItsOwnCase)
{
    // The length is given because the data holds a zero byte; built from the bare literal the
    // string would stop after "bin".
    const std::string data("bin\0ary\r\n", 9);
    Touch(Root + "/Config.BIN", "old");
    ASSERT_TRUE(fs::WriteFileAtomic(Root + "\\config.bin", data));
    std::string back;
    ASSERT_TRUE(fs::ReadFile(Root + "/CONFIG.bin", back));
    EXPECT_EQ(back, data);
    // One file, in the case it had; no temporary left behind.
    EXPECT_EQ(Names(fs::ListDir(Root)), std::vector<std::string>{"Config.BIN"});

    // Empty data still makes a file, of size 0.
    ASSERT_TRUE(fs::WriteFileAtomic(Root + "/new.txt", ""));
    EXPECT_EQ(fs::FileSize(Root + "/new.txt"), 0);

    EXPECT_FALSE(fs::WriteFileAtomic(Root + "/no/such/folder/x.txt", data));
    EXPECT_FALSE(stdfs::exists(Root + "/no"));
}

// An atomic write ends in a rename, which would put a regular file in the place of a device node.
// The test therefore checks the kind of the target after the failure, not just the result.
TEST_F(FsTest, AtomicWriteNeverRenamesOverANonRegularFile)
{
    // /dev/full refuses the data: the write fails and the node stays a device.
    EXPECT_FALSE(fs::WriteFileAtomic("/dev/full", "x"));
    EXPECT_TRUE(stdfs::is_character_file("/dev/full"));
    stdfs::create_directory(Root + "/folder");
    EXPECT_FALSE(fs::WriteFileAtomic(Root + "/folder", "x"));
    EXPECT_TRUE(stdfs::is_directory(Root + "/folder"));
    EXPECT_EQ(Names(fs::ListDir(Root)), std::vector<std::string>{"folder"}) << "no temporary left behind";
}

}  // namespace
