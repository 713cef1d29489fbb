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
    // The length comes from SetupConfigFileSize, so the pattern always passes the size check of
    // DecodeSetupRecord.
    std::string b(SetupConfigFileSize, '\0');
    for (size_t i = 0; i < b.size(); ++i) {
        // A step of 37 between bytes makes a read that is one byte off give another value. The
        // pattern repeats after 256 bytes, as 37 is odd.
        unsigned v = (i * 37 + 11) & 0xFF;
        // The formula gives zero at bytes 145 and 401 (145 * 37 + 11 = 5376 = 21 * 256). Both lie
        // inside the description, which would end there, so they become 1.
        if (v == 0) v = 1;
        b[i] = static_cast<char>(v);
    }
    return b;
}

// Puts the field together from its bytes, lowest first, without using the decoder under test. In
// the pattern record the four bytes at offset 11 are 162, 199, 236 and 17, which give 300730274.
// The sign counts for four-byte fields only: four bytes of 0xFF give -1 when signed and 4294967295
// when not.
int64_t LE(const std::string& b, size_t off, size_t size, bool sign)
{
    uint64_t v = 0;
    // The cast to uint8_t comes first because a plain char may be negative, and its sign bits
    // would then spill over the higher bytes.
    for (size_t i = 0; i < size; ++i) v |= uint64_t(uint8_t(b[off + i])) << (8 * i);
    if (sign && size == 4) return static_cast<int32_t>(static_cast<uint32_t>(v));
    return static_cast<int64_t>(v);
}

// One numeric field as the record stores it. Read widens the member to int64_t, so one comparison
// serves fields of one, two and four bytes.
struct TFieldCase {
    const char* Name;
    size_t Offset, Size;
    bool Signed;
    std::function<int64_t(const TSetupConfig&)> Read;
};

// The rows follow the file, where fields are packed without alignment: DeviceType starts at 7. The
// only gap is the adapter description, 513 bytes from 35 up to TextureDividerLimit at 548, which
// is text and checked by itself. The last row ends at 566 + 1 = 567, the size of the record.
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

// Binary mode keeps the bytes as given, and trunc drops what an earlier case left. The stream
// closes on return, so the bytes are in the file before the caller loads it.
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
        // Names the field in a failure, since the comparison below is the same line for all of
        // them.
        SCOPED_TRACE(f.Name);
        EXPECT_EQ(f.Read(c), LE(b, f.Offset, f.Size, f.Signed));
    }
    // No zero byte: the description is the whole field and no byte more.
    EXPECT_EQ(c.AdapterDescription, b.substr(35, 513));
}

TEST(SetupRecord, DescriptionEndsAtItsZeroByte)
{
    std::string b = PatternRecord();
    // A zero at index 10 of the field leaves ten characters of text, record bytes 35 to 44. The
    // pattern bytes after it must not reach the decoded string.
    b[35 + 10] = '\0';
    TSetupConfig c;
    ASSERT_TRUE(DecodeSetupRecord(b, c));
    EXPECT_EQ(c.AdapterDescription, b.substr(35, 10));
    // Writing back gives the same bytes up to the zero; the rest of the
    // field is zero-filled.
    const std::string again = EncodeSetupRecord(c);
    ASSERT_EQ(again.size(), SetupConfigFileSize);
    // 46 bytes are the 35 before the description, its ten characters and the zero.
    EXPECT_EQ(again.substr(0, 46), b.substr(0, 46));
    EXPECT_EQ(again.substr(35 + 513), b.substr(35 + 513));
    // The field's other 513 - 11 = 502 bytes, 46 to 547, held the pattern before; encoding does
    // not carry them over.
    EXPECT_EQ(again.substr(46, 513 - 11), std::string(513 - 11, '\0'));
}

TEST(SetupRecord, WrongSizesAreRefused)
{
    TSetupConfig c;
    // A value to recognise: a refused record must leave the caller's config as it was.
    c.Width = 77;
    // Besides nothing and a single byte, these are one byte short, one byte long and exactly two
    // records (2 * 567 = 1134), so neither a prefix nor a multiple passes.
    for (size_t size : {0u, 1u, 566u, 568u, 1134u}) {
        EXPECT_FALSE(DecodeSetupRecord(std::string(size, '\1'), c)) << size;
        EXPECT_EQ(c.Width, 77);
    }
}

TEST(SetupRecord, EncodeCutsALongDescriptionAndKeepsItsZeroByte)
{
    TSetupConfig c = DefaultSetupConfig();
    // 600 characters do not fit the 513-byte field. 512 are kept and the last byte, 35 + 512 =
    // 547, stays zero, so the text cannot run into TextureDividerLimit at 548.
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

// Runs LoadSetup on a file in a temporary folder, with the step that starts the setup tool
// replaced by one that notes its reason. The test program thus lives on after a refused record and
// can count the calls.
class LoadSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dir = yorv_test::MakeTempDir();
        // The step is shared by the whole program, so the old one is kept before it is replaced.
        Saved = StartSetupToolAndEnd();
        StartSetupToolAndEnd() = [this](const std::string& reason) { Reasons.push_back(reason); };
    }
    // The replacement holds a pointer to this fixture, so it must be gone before the fixture is
    // destroyed.
    void TearDown() override { StartSetupToolAndEnd() = Saved; }
    std::string File() const { return Dir + "/config.bin"; }

    std::string Dir;
    TSetupToolStep Saved;
    std::vector<std::string> Reasons;
};

// Every field away from the setup tool's default, and within its values.
TSetupConfig UnusualRecord()
{
    // Starting from the tool's defaults and changing the fields makes any field that is wrongly
    // reset, or not read at all, show up in a comparison.
    TSetupConfig c = SetupToolDefaults();
    c.Reserved0 = 123456;
    c.Fullscreen = 1;
    c.Reserved5 = 200;
    c.Sound = 0;
    c.DeviceType = 2;
    // Several values sit on the very edge of their range, to show that the limits themselves are
    // accepted: Width 32768, Height 1, RefreshRate 1000, TextureDividerLimit 2147483647,
    // MultiSampleType 16 and AdapterOrdinal 64.
    c.Width = 32768;
    c.Height = 1;
    c.RefreshRate = 1000;
    c.BackBufferFormat = 21;
    c.Reserved27 = -7;
    c.DepthStencilFormat = 80;
    c.AdapterDescription = "Test GPU";
    c.TextureDividerLimit = 0x7FFFFFFF;
    c.NozzlesEnable = 0;
    c.ShowLowpoly = 1;
    c.ShowBSpheres = 1;
    c.Reserved555 = 0xFFFF;
    c.MemLog = 1;
    c.MultiSampleType = 16;
    c.AdapterOrdinal = 64;
    c.PostProcess = 1;
    return c;
}

TEST_F(LoadSetupTest, AGoodRecordIsRead)
{
    WriteBytes(File(), EncodeSetupRecord(UnusualRecord()));
    // The global config is set to other values first, so the comparison after the load can only
    // hold if the record was read into it.
    SetupConfig = DefaultSetupConfig();
    yorv_test::Reports().clear();
    EXPECT_EQ(LoadSetup(File()), TSetupLoadResult::Ok);
    EXPECT_EQ(SetupConfig, UnusualRecord());
    EXPECT_TRUE(Reasons.empty());
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(LoadSetupTest, AFieldOutOfItsValuesTakesTheSetupToolsDefault)
{
    struct TCase {
        const char* Field;
        size_t Offset, Size;
        int64_t Value;
        const char* Line;
    };
    // Each row puts one bad value at a field's offset and gives the whole line to be reported,
    // with the value, the allowed range and the default taken instead.
    const TCase cases[] = {
        {"Width", 11, 4, -1, "config.bin: Width is -1, not 1 to 32768; the setup tool's default 1024 is used"},
        {"Width", 11, 4, 0, "config.bin: Width is 0, not 1 to 32768; the setup tool's default 1024 is used"},
        {"Height", 15, 4, 40000, "config.bin: Height is 40000, not 1 to 32768; the setup tool's default 768 is used"},
        {"RefreshRate", 19, 4, -60, "config.bin: RefreshRate is -60, not 0 to 1000; the setup tool's default 60 is used"},
        {"DepthStencilFormat", 31, 4, 12345,
         "config.bin: DepthStencilFormat is 12345, not one of 71, 75, 77, 80; the setup tool's default 75 is used"},
        {"BackBufferFormat", 23, 4, 0,
         "config.bin: BackBufferFormat is 0, not one of 21, 22, 23, 24, 25; the setup tool's default 22 is used"},
        {"DeviceType", 7, 4, 9, "config.bin: DeviceType is 9, not 1 to 3; the setup tool's default 1 is used"},
        {"AdapterOrdinal", 562, 4, -3, "config.bin: AdapterOrdinal is -3, not 0 to 64; the setup tool's default 0 is used"},
        {"MultiSampleType", 558, 4, 17,
         "config.bin: MultiSampleType is 17, not 0 to 16; the setup tool's default 0 is used"},
        {"TextureDividerLimit", 548, 4, -1,
         "config.bin: TextureDividerLimit is -1, not 0 to 2147483647; the setup tool's default 0 is used"},
        {"Fullscreen", 4, 1, 2, "config.bin: Fullscreen is 2, not 0 to 1; the setup tool's default 0 is used"},
        {"Sound", 6, 1, 255, "config.bin: Sound is 255, not 0 to 1; the setup tool's default 1 is used"},
        {"PostProcess", 566, 1, 7, "config.bin: PostProcess is 7, not 0 to 1; the setup tool's default 0 is used"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        // A fresh valid record for each case, so exactly one field is out of range and exactly one
        // report is due.
        std::string b = EncodeSetupRecord(UnusualRecord());
        // Writes the low Size bytes, lowest first. Going through uint64_t keeps the two's
        // complement pattern of a negative value: -3 becomes FD FF FF FF.
        for (size_t i = 0; i < c.Size; ++i) b[c.Offset + i] = static_cast<char>((uint64_t(c.Value) >> (8 * i)) & 0xFF);
        WriteBytes(File(), b);
        yorv_test::Reports().clear();
        Reasons.clear();
        ASSERT_EQ(LoadSetup(File()), TSetupLoadResult::Ok);
        EXPECT_TRUE(Reasons.empty()) << "the game starts";
        ASSERT_EQ(yorv_test::Reports().size(), 1u);
        EXPECT_EQ(yorv_test::Reports()[0].Message, c.Line);
        EXPECT_EQ(yorv_test::Reports()[0].Flags, "l");
        // That field alone changes.
        TSetupConfig expected = UnusualRecord();
        // The expected config is the record with the named field alone set to the tool's default,
        // found by name in SetupFields. A second field reset by mistake would break the equality.
        for (const TSetupField& f : SetupFields())
            if (std::string(f.Name) == c.Field) f.Set(expected, f.Get(SetupToolDefaults()));
        EXPECT_EQ(SetupConfig, expected);
    }
    // The list of reports outlives the test, so the last case's line is taken out of it.
    yorv_test::Reports().clear();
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
        // Removing a file that is not there is no error, so this also serves the first case, which
        // needs the folder without one.
        std::filesystem::remove(File());
        if (c.Size >= 0) WriteBytes(File(), std::string(static_cast<size_t>(c.Size), '\7'));
        // Width 5 is not the default, so the comparison below shows that a failed load sets the
        // global config to the defaults and does not merely leave it alone.
        SetupConfig = TSetupConfig{};
        SetupConfig.Width = 5;
        Reasons.clear();
        EXPECT_EQ(LoadSetup(File()), c.Result);
        EXPECT_EQ(SetupConfig, DefaultSetupConfig());
        ASSERT_EQ(Reasons.size(), 1u);
        EXPECT_NE(Reasons[0].find("config.bin"), std::string::npos) << Reasons[0];
    }
    // The defaults are checked against plain numbers too, as the loop compares them only with
    // themselves.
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
    // Many of the pattern's values are out of range, Width among them with 300730274, but the size
    // is right. Such a record still loads as Ok, with the bad fields replaced, and does not start
    // the setup tool.
    WriteBytes(Dir + "/Config.BIN", PatternRecord());
    EXPECT_EQ(LoadSetup(File()), TSetupLoadResult::Ok);
    EXPECT_TRUE(Reasons.empty());
}

TEST(SetupToolStep, EndsWithAStatusAndAMessageNamingConfigBin)
{
    // The threadsafe style runs the test program anew for the child instead of going on from a
    // bare fork, which matters if other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child must end with status 1 and print the message on stderr. The pattern is a regular
    // expression, hence the escaped dot.
    EXPECT_EXIT(DefaultStartSetupToolAndEnd("config.bin is missing in the current folder"),
                ::testing::ExitedWithCode(1), "config\\.bin is missing");
}

// The setup tool beside the test programs' build folder.
std::string SetupToolPath()
{
    return sys::ProgramFolder() + "/../tools/yorv-setup";
}

// Runs the tool from within dir, because it writes config.bin to the current folder. The shell
// splits args, so a value with blanks needs its own quotes, and dir must not contain a single
// quote. Gives the exit status, or -1 when the shell did not end normally.
int RunTool(const std::string& dir, const std::string& args)
{
    const std::string cmd = "cd '" + dir + "' && '" + SetupToolPath() + "' " + args + " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the real setup tool as a separate process and reads back the file it wrote. GTEST_SKIP in
// SetUp keeps the test body from running where the tool is not built.
class SetupToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(SetupToolPath())) GTEST_SKIP() << "yorv-setup is not built";
        Dir = yorv_test::MakeTempDir();
    }
    // Loads into a local config, so the tests look at what the file holds and not at the global
    // SetupConfig.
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
    // The check resets bad fields in place and so needs a copy it may change. An empty result
    // means that no field had to be reset.
    TSetupConfig read = c;
    EXPECT_TRUE(ResetSetupFieldsOutOfRange(read).empty()) << "the game takes the tool's record as it is";
}

TEST_F(SetupToolTest, OptionsOverrideTheDefaults)
{
    // Covers both ways to give a value, after a blank and after an equals sign, and switches that
    // take none. The quotes keep the adapter name one argument.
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
    // 640 is not the default width, so a bad call that wrote a default record would be noticed
    // below.
    ASSERT_EQ(RunTool(Dir, "--width 640"), 0);
    // In turn: not a number, no value, out of range, an unknown option, a stray word, a value for
    // a switch, and two formats that are not in the lists.
    for (const char* bad : {"--width abc", "--width", "--height 0", "--bogus", "extra", "--fullscreen=1",
                            "--depth-format 12345", "--back-buffer-format 0"})
        EXPECT_EQ(RunTool(Dir, bad), 2) << bad;
    EXPECT_EQ(Read().Width, 640);
    EXPECT_EQ(RunTool(Dir, "--help"), 0);
}

}  // namespace
