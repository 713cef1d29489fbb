// The folder operations of saves: renaming without replacing, replacing a
// file, swapping two folders (and its refusal when switched off), syncs.
#include <filesystem>
#include <fstream>

#include "platform/fs.h"
#include "support/TestSupport.h"

namespace {

namespace stdfs = std::filesystem;

void Touch(const std::string& path, const std::string& text)
{
    stdfs::create_directories(stdfs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Reads past fs, so neither its resolver nor its cache can hide which file now lies under a name.
std::string Read(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class FsSwap : public ::testing::Test {
protected:
    void SetUp() override
    {
        Root = yorv_test::MakeTempDir() + "/";
        fs::FlushCache();
    }
    // The switch holds for the whole process; left on, it would make later swaps report
    // Unsupported.
    void TearDown() override { fs::SetExchangeDisabled(false); }
    std::string Root;
};

TEST_F(FsSwap, ExchangeSwapsTwoFolders)
{
    Touch(Root + "a/x", "old");
    Touch(Root + "b/x", "new");
    // "A" finds the folder "a", so a swap resolves case like the other calls.
    ASSERT_EQ(fs::ExchangeDirs(Root + "A", Root + "b"), fs::TExchange::Done);
    EXPECT_EQ(Read(Root + "a/x"), "new");
    EXPECT_EQ(Read(Root + "b/x"), "old");
    // A missing side or a file is a failure, not a half swap.
    Touch(Root + "f", "file");
    EXPECT_EQ(fs::ExchangeDirs(Root + "a", Root + "nosuch"), fs::TExchange::Failed);
    EXPECT_EQ(fs::ExchangeDirs(Root + "a", Root + "f"), fs::TExchange::Failed);
    fs::SetExchangeDisabled(true);
    // The pair is valid, so Unsupported and not Failed: the caller can tell that it needs another
    // way to swap. The folders stay as the first swap left them.
    EXPECT_EQ(fs::ExchangeDirs(Root + "a", Root + "b"), fs::TExchange::Unsupported);
    EXPECT_EQ(Read(Root + "a/x"), "new");
}

TEST_F(FsSwap, RenameNeverReplacesAndReplaceFileDoes)
{
    Touch(Root + "a/x", "1");
    stdfs::create_directories(Root + "empty");
    Touch(Root + "f", "f");
    // A plain POSIX rename replaces an empty folder, so this refusal needs more than the system's
    // default.
    EXPECT_FALSE(fs::RenameEntry(Root + "a", Root + "empty"));
    EXPECT_FALSE(fs::RenameEntry(Root + "nosuch", Root + "c"));
    EXPECT_TRUE(fs::RenameEntry(Root + "A", Root + "c"));
    EXPECT_EQ(Read(Root + "c/x"), "1");
    EXPECT_TRUE(fs::ReplaceFile(Root + "c/x", Root + "f"));
    EXPECT_EQ(Read(Root + "f"), "1");
    // ReplaceFile works on files only: a folder is refused as the target here and as the source
    // below.
    EXPECT_FALSE(fs::ReplaceFile(Root + "f", Root + "empty"));
    EXPECT_FALSE(fs::ReplaceFile(Root + "c", Root + "g"));
}

TEST_F(FsSwap, SyncsTakeFilesAndFolders)
{
    Touch(Root + "d/x", "1");
    EXPECT_TRUE(fs::SyncFile(Root + "D/X"));
    EXPECT_TRUE(fs::SyncDir(Root + "d"));
    // Each sync checks the kind of its target: SyncDir fails on a file, though the file exists.
    EXPECT_FALSE(fs::SyncDir(Root + "d/x"));
    EXPECT_FALSE(fs::SyncFile(Root + "nosuch"));
}

}  // namespace
