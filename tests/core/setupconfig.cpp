// config.bin: the field layout, damaged records, the load step and the
// setup tool that writes the record.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/VarManager.h"
#include "platform/sys.h"
#include "support/TestSupport.h"

namespace {

// A record whose bytes differ from their neighbours everywhere, and never
// zero inside the adapter description.
std::string PatternRecord()
{
    std::string b(SetupConfigFileSize, '\0');
    for (size_t i = 0; i < b.size(); ++i) {
        unsigned v = (i * 37 + 11) & 0xFF;
        if (v == 0) v = 1;
        b[i] = static_cast<char>(v);
    }
    return b;
}

int64_t LE(const std::string& b, size_t off, size_t size, bool sign)
{
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i) v |= uint64_t(uint8_t(b[off + i])) << (8 * i);
    if (sign && size == 4) return static_cast<int32_t>(static_cast<uint32_t>(v));
    return static_cast<int64_t>(v);
}

struct TFieldCase {
    const char* Name;
    size_t Offset, Size;
    bool Signed;
    std::function<int64_t(const TSetupConfig&)> Read;
};

const std::vector<TFieldCase>& Fields()
{
    static const std::vector<TFieldCase> f = {
        {"Reserved0", 0, 4, true, [](const TSetupConfig& c) { return c.Reserved0; }},
        {"Fullscreen", 4, 1, false, [](const TSetupConfig& c) { return c.Fullscreen; }},
        {"Reserved5", 5, 1, false, [](const TSetupConfig& c) { return c.Reserved5; }},
        {"Sound", 6, 1, false, [](const TSetupConfig& c) { return c.Sound; }},
        {"DeviceType", 7, 4, true, [](const TSetupConfig& c) { return c.DeviceType; }},
        {"Width", 11, 4, true, [](const TSetupConfig& c) { return c.Width; }},
        {"Height", 15, 4, true, [](const TSetupConfig& c) { return c.Height; }},
        {"RefreshRate", 19, 4, true, [](const TSetupConfig& c) { return c.RefreshRate; }},
        {"BackBufferFormat", 23, 4, true, [](const TSetupConfig& c) { return c.BackBufferFormat; }},
        {"Reserved27", 27, 4, true, [](const TSetupConfig& c) { return c.Reserved27; }},
        {"DepthStencilFormat", 31, 4, true, [](const TSetupConfig& c) { return c.DepthStencilFormat; }},
        {"TextureDividerLimit", 548, 4, true, [](const TSetupConfig& c) { return c.TextureDividerLimit; }},
        {"NozzlesEnable", 552, 1, false, [](const TSetupConfig& c) { return c.NozzlesEnable; }},
        {"ShowLowpoly", 553, 1, false, [](const TSetupConfig& c) { return c.ShowLowpoly; }},
        {"ShowBSpheres", 554, 1, false, [](const TSetupConfig& c) { return c.ShowBSpheres; }},
        {"Reserved555", 555, 2, false, [](const TSetupConfig& c) { return c.Reserved555; }},
        {"MemLog", 557, 1, false, [](const TSetupConfig& c) { return c.MemLog; }},
        {"MultiSampleType", 558, 4, true, [](const TSetupConfig& c) { return c.MultiSampleType; }},
        {"AdapterOrdinal", 562, 4, true, [](const TSetupConfig& c) { return c.AdapterOrdinal; }},
        {"PostProcess", 566, 1, false, [](const TSetupConfig& c) { return c.PostProcess; }},
    };
    return f;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(SetupRecord, EveryFieldAtItsOffset)
{
    const std::string b = PatternRecord();
    TSetupConfig c;
    ASSERT_TRUE(DecodeSetupRecord(b, c));
    for (const auto& f : Fields()) {
        SCOPED_TRACE(f.Name);
        EXPECT_EQ(f.Read(c), LE(b, f.Offset, f.Size, f.Signed));
    }
    // No zero byte: the description is the whole field and no byte more.
    EXPECT_EQ(c.AdapterDescription, b.substr(35, 513));
}

TEST(SetupRecord, DescriptionEndsAtItsZeroByte)
{
    std::string b = PatternRecord();
    b[35 + 10] = '\0';
    TSetupConfig c;
    ASSERT_TRUE(DecodeSetupRecord(b, c));
    EXPECT_EQ(c.AdapterDescription, b.substr(35, 10));
    // Writing back gives the same bytes up to the zero; the rest of the
    // field is zero-filled.
    const std::string again = EncodeSetupRecord(c);
    ASSERT_EQ(again.size(), SetupConfigFileSize);
    EXPECT_EQ(again.substr(0, 46), b.substr(0, 46));
    EXPECT_EQ(again.substr(35 + 513), b.substr(35 + 513));
    EXPECT_EQ(again.substr(46, 513 - 11), std::string(513 - 11, '\0'));
}

TEST(SetupRecord, WrongSizesAreRefused)
{
    TSetupConfig c;
    c.Width = 77;
    for (size_t size : {0u, 1u, 566u, 568u, 1134u}) {
        EXPECT_FALSE(DecodeSetupRecord(std::string(size, '\1'), c)) << size;
        EXPECT_EQ(c.Width, 77);
    }
}

TEST(SetupRecord, EncodeCutsALongDescriptionAndKeepsItsZeroByte)
{
    TSetupConfig c = DefaultSetupConfig();
    c.AdapterDescription = std::string(600, 'x');
    const std::string b = EncodeSetupRecord(c);
    ASSERT_EQ(b.size(), SetupConfigFileSize);
    EXPECT_EQ(b[35 + 511], 'x');
    EXPECT_EQ(b[35 + 512], '\0');
    TSetupConfig back;
    ASSERT_TRUE(DecodeSetupRecord(b, back));
    EXPECT_EQ(back.AdapterDescription, std::string(512, 'x'));
    EXPECT_EQ(back.Width, 1024);
}

class LoadSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dir = yorv_test::MakeTempDir();
        Saved = StartSetupToolAndEnd();
        StartSetupToolAndEnd() = [this](const std::string& reason) { Reasons.push_back(reason); };
    }
    void TearDown() override { StartSetupToolAndEnd() = Saved; }
    std::string File() const { return Dir + "/config.bin"; }

    std::string Dir;
    TSetupToolStep Saved;
    std::vector<std::string> Reasons;
};

TEST_F(LoadSetupTest, AGoodRecordIsRead)
{
    const std::string b = PatternRecord();
    WriteBytes(File(), b);
    SetupConfig = DefaultSetupConfig();
    EXPECT_EQ(LoadSetup(File()), TSetupLoadResult::Ok);
    TSetupConfig expected;
    ASSERT_TRUE(DecodeSetupRecord(b, expected));
    EXPECT_EQ(SetupConfig, expected);
    EXPECT_TRUE(Reasons.empty());
}

TEST_F(LoadSetupTest, DamagedOrMissingRecordsStartTheSetupTool)
{
    struct {
        int64_t Size;  // -1: no file
        TSetupLoadResult Result;
    } cases[] = {
        {-1, TSetupLoadResult::Missing},
        {0, TSetupLoadResult::WrongSize},
        {566, TSetupLoadResult::WrongSize},
        {568, TSetupLoadResult::WrongSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Size);
        std::filesystem::remove(File());
        if (c.Size >= 0) WriteBytes(File(), std::string(static_cast<size_t>(c.Size), '\7'));
        SetupConfig = TSetupConfig{};
        SetupConfig.Width = 5;
        Reasons.clear();
        EXPECT_EQ(LoadSetup(File()), c.Result);
        EXPECT_EQ(SetupConfig, DefaultSetupConfig());
        ASSERT_EQ(Reasons.size(), 1u);
        EXPECT_NE(Reasons[0].find("config.bin"), std::string::npos) << Reasons[0];
    }
    const TSetupConfig d = DefaultSetupConfig();
    EXPECT_EQ(d.Reserved0, -1);
    EXPECT_EQ(d.DeviceType, 1);
    EXPECT_EQ(d.Width, 1024);
    EXPECT_EQ(d.Height, 768);
    EXPECT_EQ(d.RefreshRate, 60);
    EXPECT_EQ(d.BackBufferFormat, 22);
    EXPECT_EQ(d.NozzlesEnable, 1);
    EXPECT_EQ(d.Fullscreen, 0);
    EXPECT_EQ(d.PostProcess, 0);
}

TEST_F(LoadSetupTest, TheFileNameIsMatchedIgnoringCase)
{
    WriteBytes(Dir + "/Config.BIN", PatternRecord());
    EXPECT_EQ(LoadSetup(File()), TSetupLoadResult::Ok);
    EXPECT_TRUE(Reasons.empty());
}

TEST(SetupToolStep, EndsWithAStatusAndAMessageNamingConfigBin)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(DefaultStartSetupToolAndEnd("config.bin is missing in the current folder"),
                ::testing::ExitedWithCode(1), "config\\.bin is missing");
}

// The setup tool beside the test programs' build folder.
std::string SetupToolPath()
{
    return sys::ProgramFolder() + "/../tools/yorv-setup";
}

int RunTool(const std::string& dir, const std::string& args)
{
    const std::string cmd = "cd '" + dir + "' && '" + SetupToolPath() + "' " + args + " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SetupToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(SetupToolPath())) GTEST_SKIP() << "yorv-setup is not built";
        Dir = yorv_test::MakeTempDir();
    }
    TSetupConfig Read()
    {
        TSetupConfig c;
        EXPECT_EQ(LoadSetupFile(Dir + "/config.bin", c), TSetupLoadResult::Ok);
        return c;
    }
    std::string Dir;
};

TEST_F(SetupToolTest, DefaultsGiveAValidRecord)
{
    ASSERT_EQ(RunTool(Dir, ""), 0);
    struct stat st {};
    ASSERT_EQ(stat((Dir + "/config.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 567);
    const TSetupConfig c = Read();
    EXPECT_EQ(c.Fullscreen, 0);
    EXPECT_EQ(c.Width, 1024);
    EXPECT_EQ(c.Height, 768);
    EXPECT_EQ(c.RefreshRate, 60);
    EXPECT_EQ(c.BackBufferFormat, 22);
    EXPECT_EQ(c.Sound, 1);
    EXPECT_EQ(c.PostProcess, 0);
    EXPECT_EQ(c.DeviceType, 1);
    EXPECT_EQ(c.NozzlesEnable, 1);
}

TEST_F(SetupToolTest, OptionsOverrideTheDefaults)
{
    ASSERT_EQ(RunTool(Dir, "--width 800 --height=600 --refresh 75 --fullscreen --no-sound --postprocess "
                           "--multisample 4 --adapter 1 --adapter-name 'Test GPU'"),
              0);
    const TSetupConfig c = Read();
    EXPECT_EQ(c.Width, 800);
    EXPECT_EQ(c.Height, 600);
    EXPECT_EQ(c.RefreshRate, 75);
    EXPECT_EQ(c.Fullscreen, 1);
    EXPECT_EQ(c.Sound, 0);
    EXPECT_EQ(c.PostProcess, 1);
    EXPECT_EQ(c.MultiSampleType, 4);
    EXPECT_EQ(c.AdapterOrdinal, 1);
    EXPECT_EQ(c.AdapterDescription, "Test GPU");
}

TEST_F(SetupToolTest, BadOptionsLeaveTheOldRecord)
{
    ASSERT_EQ(RunTool(Dir, "--width 640"), 0);
    for (const char* bad : {"--width abc", "--width", "--height 0", "--bogus", "extra", "--fullscreen=1"})
        EXPECT_EQ(RunTool(Dir, bad), 2) << bad;
    EXPECT_EQ(Read().Width, 640);
    EXPECT_EQ(RunTool(Dir, "--help"), 0);
}

}  // namespace
