// Frame capture and screenshots: the 24-bit bitmap layout, file names, the
// timer's due check and its writers, frames read back after presenting, and
// a screenshot taken once after the frame it was asked for in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "platform/fs.h"
#include "render/RE_Capture.h"
#include "support/TestSupport.h"
#include "tests/render/DeviceKit.h"
#include "tests/render/RootTestKit.h"

namespace {

using namespace roottest;

// A file that is missing or can't be opened gives an empty vector, because the stream iterator is
// then at its end from the start. Tests therefore assert the size before they index into the
// result.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Builds the number from single bytes, lowest first, so the result doesn't depend on the host's
// byte order or on alignment. The bytes 0x56, 0x05, 0, 0 give 86 + 5 x 256 = 1366. The caller must
// make sure that at + 3 is still inside the vector.
uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// --- Bitmaps --------------------------------------------------------------------------------

TEST(Bitmap, ThreeByTwoBytes)
{
    // Rows top first, B G R X each.
    const uint8_t pixels[2][12] = {
        {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99},
        {11, 12, 13, 99, 14, 15, 16, 99, 17, 18, 19, 99},
    };
    // The arguments after the pixels are the source pitch, the width and the height. A source row
    // takes 3 x 4 = 12 bytes. A bitmap row drops each fourth byte, leaving 9, and is padded back
    // to 12, so a 99 in the output would mean that the unused byte was copied.
    const std::vector<uint8_t> bmp = MakeBitmap24(&pixels[0][0], 12, 3, 2);
    const std::vector<uint8_t> expected = {
        'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header: size 54 + 2 x 12
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0,  // the bottom row first, padded to 12
        1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0,
    };
    EXPECT_EQ(bmp, expected);
}

// Passes 0 as the file size and expects 0 at byte 2, while the offset to the pixels, the width,
// the height and the bit depth are filled in as usual.
TEST(Bitmap, CaptureHeaderLeavesTheFileSizeUnset)
{
    uint8_t header[BitmapHeaderSize];
    // A non-zero fill makes any byte the writer leaves untouched show up as 0xAB, above all in the
    // loop over bytes 30 to 53.
    std::memset(header, 0xAB, sizeof header);
    WriteBitmapHeader(header, 1366, 768, 0);
    const std::vector<uint8_t> h(header, header + BitmapHeaderSize);
    EXPECT_EQ(U32(h, 2), 0u);
    EXPECT_EQ(U32(h, 10), 54u);
    EXPECT_EQ(U32(h, 18), 1366u);
    EXPECT_EQ(U32(h, 22), 768u);
    EXPECT_EQ(h[28], 24);
    for (size_t i = 30; i < BitmapHeaderSize; ++i) EXPECT_EQ(h[i], 0) << i;
}

TEST(Bitmap, RowsArePaddedToFourBytes)
{
    struct Case {
        uint32_t Width, RowBytes;
    };
    // Three bytes a pixel, rounded up to a multiple of four: 5 x 3 = 15 becomes 16, 1366 x 3 =
    // 4098 becomes 4100, and 4 x 3 = 12 needs no padding.
    const Case cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {7, 24}, {1366, 4100}, {800, 2400}};
    for (const Case& c : cases) EXPECT_EQ(BitmapRowBytes(c.Width), c.RowBytes) << c.Width;
    // The padding is zeros whatever the source holds beyond the row.
    std::vector<uint8_t> pixels(5 * 4, 0xFF);
    // Five pixels give 15 colour bytes and one byte of padding. Byte 54 + 14 is the last colour
    // byte and keeps its 0xFF, and byte 54 + 15 is the padding.
    const std::vector<uint8_t> bmp = MakeBitmap24(pixels.data(), 20, 5, 1);
    ASSERT_EQ(bmp.size(), 54u + 16u);
    EXPECT_EQ(bmp[54 + 14], 0xFF);
    EXPECT_EQ(bmp[54 + 15], 0);
}

TEST(CaptureNames, FramesAndScreenshots)
{
    EXPECT_EQ(CaptureFrameFileName(0), "000000.bmp");
    EXPECT_EQ(CaptureFrameFileName(1), "000001.bmp");
    EXPECT_EQ(CaptureFrameFileName(123456), "123456.bmp");
    // Six digits are the least width, not a limit: a seventh digit is kept rather than cut off.
    EXPECT_EQ(CaptureFrameFileName(1234567), "1234567.bmp");
    std::tm t{};
    t.tm_mday = 7;
    t.tm_mon = 2;
    t.tm_year = 106;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 9;
    // std::tm counts months from 0 and years from 1900, so month 2 is written as 03 and year 106
    // as 06. The milliseconds are padded to three digits (7 becomes 007), while the number after
    // the underscore is not padded.
    EXPECT_EQ(ScreenshotFileName(t, 123, 57), "screenshots/yorv_7-03-06_14-05-09-123_57.bmp");
    t.tm_mday = 28;
    t.tm_mon = 11;
    t.tm_year = 99;
    EXPECT_EQ(ScreenshotFileName(t, 7, 0), "screenshots/yorv_28-12-99_14-05-09-007_0.bmp");
}

// --- Capture ----------------------------------------------------------------------------------

// The recording device, a Lua machine with the "ini" table, a working folder.
class CaptureTest : public devkit::TRecordTest {
protected:
    // The order matters. The Lua machine must be running before Ini can fill its table, and the
    // change to the temporary folder must come before any capture object exists, since the capture
    // paths are relative to the working folder.
    void SetUp() override
    {
        TRecordTest::SetUp();
        Lua.Init();
        Lua.SetErrorEcho(false);
        LuaMachine = &Lua;
        Dir = yorv_test::MakeTempDir();
        // getcwd returns its buffer on success and null on failure, hence the comparison with the
        // buffer itself. TearDown needs this path to get back.
        ASSERT_EQ(getcwd(SavedDir, sizeof SavedDir), SavedDir);
        ASSERT_EQ(chdir(Dir.c_str()), 0);
        Ini("capture_fps", "25");
        Ini("capture_num_devices", "1");
        Ini("capture_path_0", "cap0/");
        Ini("capture_path_1", "cap1/");
        // Left empty on purpose: the path is needed only when three writers are asked for, so
        // tests that use three must set it first.
        Ini("capture_path_2", "");
        Ini("capture_init", "1");
        // Matches the back buffer in size and format and lies in system memory, as
        // GetRenderTargetData demands of its destination.
        d3dd->CreateTexture(800, 600, 1, 0, gfx::D3DFMT_X8R8G8B8, gfx::D3DPOOL_SYSTEMMEM, Texture);
    }
    void TearDown() override
    {
        if (HasFailure()) std::fprintf(stderr, "%s", ReportsText().c_str());
        // Tests leave their capture object to this line. Its destructor sets the global back to
        // null, so a test that has already deleted the object makes this a harmless delete of
        // null.
        delete Capture;
        Texture.reset();
        LuaMachine = nullptr;
        ASSERT_EQ(chdir(SavedDir), 0);
        TRecordTest::TearDown();
    }
    void Ini(const std::string& key, const std::string& value)
    {
        // The table is created by the first call and kept by later ones, so a test can change one
        // key and leave the others as SetUp made them. Values are stored as Lua strings, numbers
        // too.
        Lua.RunCommand("ini = ini or {} ini[" + LuaQuote(key) + "] = " + LuaQuote(value));
    }
    // Clears the back buffer to colour.
    void Frame(uint32_t colour) { d3dd->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, colour, 1.0f, 0); }
    std::shared_ptr<gfx::ISurface> BackBuffer()
    {
        std::shared_ptr<gfx::ISurface> bb;
        d3dd->GetBackBuffer(0, 0, gfx::D3DBACKBUFFER_TYPE_MONO, bb);
        return bb;
    }

    TLuaMachine Lua;
    std::string Dir;
    char SavedDir[4096] = {};
    std::shared_ptr<gfx::ITexture> Texture;
};

// The interval is in microseconds: 1000000 / 25 = 40000. The empty third path is no error while
// one writer is in use, and becomes fatal once the device count reaches it.
TEST_F(CaptureTest, OneAtATimeAndEveryUsedFolderSet)
{
    CaptureClass* c = CaptureClass::Create(Texture, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetWidth(), 800u);
    EXPECT_EQ(c->GetHeight(), 600u);
    EXPECT_FLOAT_EQ(c->GetFrameInterval(), 40000.0f);
    EXPECT_STREQ(CaptureClass::Version(), "capture v1.0");
    EXPECT_THROW(CaptureClass::Create(Texture, nullptr), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("Only one copy of CaptureClass may exists at time"));
    delete c;
    EXPECT_EQ(Capture, nullptr);

    Ini("capture_num_devices", "3");
    EXPECT_THROW(CaptureClass::Create(Texture, nullptr), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("CaptureClass.Init: CapturePaths[2]=\"\": ini[\"capture_path_2\"]"));
    EXPECT_EQ(Capture, nullptr);

    // The empty third path from the step before is still in place, yet the report names the rate,
    // so the rate is read before the paths are checked.
    Ini("capture_fps", "");
    EXPECT_THROW(CaptureClass::Create(Texture, nullptr), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("ads2i: _str=\"\": ini[\"capture_fps\"]"));
}

// A device count of 7 is lowered to 3 and a rate of 0 is raised to one frame a second. Each step
// of 2000000 exceeds the one-second interval, so three steps make three frames due and take three
// writers.
TEST_F(CaptureTest, DeviceCountAndRateStayInRange)
{
    Ini("capture_num_devices", "7");
    Ini("capture_path_2", "cap2/");
    Ini("capture_fps", "0");
    CaptureClass* c = CaptureClass::Create(Texture, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(CaptureSettings().NumDevices, 3);
    EXPECT_FLOAT_EQ(c->GetFrameInterval(), 1000000.0f);
    for (int i = 0; i < 3; ++i) c->TimerStep(2000000);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(c->IsBusy(i)) << "three writers, not seven";
}

// 30 ms timer cycles at 25 frames a second: after the first frame, three
// frames in every four cycles, one every 40 ms on average. Each frame is
// served without a target, which skips it and frees its writer.
TEST_F(CaptureTest, DueCheckKeepsTheRate)
{
    Ini("capture_num_devices", "3");
    Ini("capture_path_2", "cap2/");
    CaptureClass* c = CaptureClass::Create(Texture, nullptr);
    ASSERT_NE(c, nullptr);
    c->DueCheck(0);
    EXPECT_FALSE(c->IsBusy(0)) << "nothing before time has passed";
    for (int cycle = 0; cycle < 400; ++cycle) {
        c->TimerStep(30000);
        c->ServeDueFrames(nullptr);
    }
    EXPECT_EQ(c->GetSkippedFrames(), 301u) << "12 s of cycles: 300 intervals and the frame at the start";
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(c->IsBusy(i));
}

// The writer is taken when the frame is due, before it is handed over: the
// next due frame goes to the next writer, and with none free it is counted.
TEST_F(CaptureTest, BusyWritersAreTakenAtOnceAndFullWritersCountSkips)
{
    CaptureClass* c = CaptureClass::Create(Texture, nullptr);
    ASSERT_NE(c, nullptr);
    c->TimerStep(30000);
    EXPECT_TRUE(c->IsBusy(0));
    // Nothing serves the frames here, so the first writer stays taken. Nine cycles make 270 ms,
    // which holds six whole intervals of 40 ms. With the frame at the start seven frames are due:
    // one took the writer and six are skipped.
    for (int i = 0; i < 8; ++i) c->TimerStep(30000);
    EXPECT_EQ(c->GetSkippedFrames(), 6u) << "seven frames due in nine cycles, one writer";
    // Only one capture object may exist, and the device count is taken up when it is created, so
    // the old one has to go first.
    delete c;

    Ini("capture_num_devices", "2");
    c = CaptureClass::Create(Texture, nullptr);
    ASSERT_NE(c, nullptr);
    c->TimerStep(30000);
    c->TimerStep(30000);
    EXPECT_TRUE(c->IsBusy(0));
    EXPECT_TRUE(c->IsBusy(1)) << "the second frame went to the second writer";
    EXPECT_EQ(c->GetSkippedFrames(), 0u);
}

// A due frame is read back by the main thread and written by its writer as
// 000000.bmp, 000001.bmp ... in the writer's folder.
TEST_F(CaptureTest, DueFramesAreReadBackAndWritten)
{
    CaptureClass* c = CaptureClass::Create(Texture, nullptr);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(fs::CreateDir("cap0/run"));
    // Start isn't called in this test, so the run folder is made and set by hand. It ends in a
    // slash because the file name is put right behind it.
    CaptureSettings().RunFolders[0] = "cap0/run/";
    auto bb = BackBuffer();
    Frame(0xFF0D1A26);
    c->ServeDueFrames(bb.get());
    EXPECT_EQ(CountPrefix("GetRenderTargetData"), 0u) << "nothing due: no read-back";
    c->TimerStep(30000);
    c->ServeDueFrames(bb.get());
    // Without this wait the only writer could still be busy at the next step, which would count a
    // skip instead of a second frame, and the file might be read before it is complete.
    c->WaitForWriters();
    EXPECT_EQ(CountPrefix("GetRenderTargetData"), 1u);
    Frame(0xFF00FF00);
    c->TimerStep(30000);
    c->ServeDueFrames(bb.get());
    c->WaitForWriters();
    EXPECT_EQ(c->GetTotalFrames(), 2u);
    EXPECT_FALSE(c->IsBusy(0));

    const std::vector<uint8_t> first = ReadBytes("cap0/run/000000.bmp");
    const std::vector<uint8_t> second = ReadBytes("cap0/run/000001.bmp");
    ASSERT_EQ(first.size(), 54u + 2400u * 600u);
    ASSERT_EQ(second.size(), first.size());
    EXPECT_EQ(first[0], 'B');
    EXPECT_EQ(U32(first, 2), 0u);
    EXPECT_EQ(U32(first, 18), 800u);
    EXPECT_EQ(first[28], 24);
    // Looks at the first and the last pixel of the file. A row of 800 x 3 = 2400 bytes has no
    // padding, so the last pixel is exactly the last three bytes. The colour 0xFF0D1A26 is stored
    // as blue 0x26, green 0x1A, red 0x0D.
    for (size_t at : {size_t(54), first.size() - 3}) {
        EXPECT_EQ(first[at], 0x26) << "blue";
        EXPECT_EQ(first[at + 1], 0x1A) << "green";
        EXPECT_EQ(first[at + 2], 0x0D) << "red";
        EXPECT_EQ(second[at], 0);
        EXPECT_EQ(second[at + 1], 0xFF);
    }
}

TEST_F(CaptureTest, AFrameThatCannotBeReadIsSkipped)
{
    CaptureClass* c = CaptureClass::Create(Texture, nullptr);
    ASSERT_NE(c, nullptr);
    c->TimerStep(30000);
    c->ServeDueFrames(nullptr);
    EXPECT_EQ(c->GetSkippedFrames(), 1u);
    EXPECT_FALSE(c->IsBusy(0)) << "the writer is free again";
    EXPECT_EQ(c->GetTotalFrames(), 0u);
}

// Start and Stop each read the switch from the table when they are called, so changing it in
// between takes effect at once. A capture that is running when the switch goes off stays running.
TEST_F(CaptureTest, StartAndStopObeyTheSwitch)
{
    CaptureClass* c = CaptureClass::Create(Texture, nullptr);
    ASSERT_NE(c, nullptr);
    Ini("capture_init", "0");
    c->Start();
    EXPECT_FALSE(c->IsStarted());
    EXPECT_FALSE(fs::DirExists("cap0")) << "no run folder";
    Ini("capture_init", "1");
    c->Start();
    EXPECT_TRUE(c->IsStarted());
    const std::string run = CaptureSettings().RunFolders[0];
    EXPECT_EQ(run.back(), '/');
    EXPECT_TRUE(fs::DirExists(run));
    Ini("capture_init", "0");
    c->Stop();
    EXPECT_TRUE(c->IsStarted()) << "the switch is off: Stop does nothing";
    Ini("capture_init", "1");
    c->Stop();
    EXPECT_FALSE(c->IsStarted());
}

// --- Through the root and the script functions -------------------------------------------------

class RootCapture : public CaptureTest {
protected:
    void SetUp() override
    {
        CaptureTest::SetUp();
        // The root makes a capture texture of its own, so the one from the base fixture is dropped
        // before the root exists.
        Texture.reset();
        Scope = std::make_unique<TRootScope>();
        Root = Scope->Root;
        Root->CreateDrawObjects();
    }
    void TearDown() override
    {
        // Has to run before the base TearDown, which deletes whatever the global still points to.
        // By then the root has freed the object and the global is null.
        Scope.reset();  // frees the capture object too
        CaptureTest::TearDown();
    }
    std::vector<std::string> Screenshots() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::ListDir("screenshots")) names.push_back(e.Name);
        return names;
    }
    TEnvironmentScope World;
    std::unique_ptr<TRootScope> Scope;
    TEngineClass* Root = nullptr;
};

TEST_F(RootCapture, ScreenshotAskedMidFrameIsTakenOnceAfterPresent)
{
    Root->BeginScene();
    Root->RenderFrame();
    Root->RequestScreenshot();
    Root->EndScene();
    EXPECT_TRUE(Screenshots().empty()) << "not before the frame is presented";
    // Emptied so that the first call in the log afterwards belongs to Present, which lets the test
    // check that nothing touches the device before it.
    Log->Clear();
    Root->Present();
    const auto calls = Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "Present()") << "the screenshot comes after presenting";
    const std::vector<std::string> names = Screenshots();
    ASSERT_EQ(names.size(), 1u);
    // With a start position of 0, rfind matches at the beginning only, so this tests the prefix.
    EXPECT_EQ(names[0].rfind("yorv_", 0), 0u);
    EXPECT_EQ(names[0].substr(names[0].size() - 4), ".bmp");
    EXPECT_FALSE(Root->IsScreenshotRequested());
    const std::vector<uint8_t> bmp = ReadBytes("screenshots/" + names[0]);
    ASSERT_EQ(bmp.size(), 54u + 2400u * 600u);
    // A screenshot carries its real size in the header, unlike the captured frames, whose size
    // field stays 0.
    EXPECT_EQ(U32(bmp, 2), bmp.size()) << "a whole file of its own";
    EXPECT_EQ(bmp[54], 38);
    EXPECT_EQ(bmp[55], 26);
    EXPECT_EQ(bmp[56], 13);
    Root->Present();
    EXPECT_EQ(Screenshots().size(), 1u) << "once";
}

// The screenshot doesn't depend on the capture switch: it is still written with the switch off,
// and the same Present turns the copying off.
TEST_F(RootCapture, ScreenshotWithCaptureSwitchedOffStopsTheCopy)
{
    Root->EnableCopyRenderDataToTexture(true);
    EXPECT_TRUE(Root->IsCaptureOn());
    Ini("capture_init", "0");
    Root->RequestScreenshot();
    Root->Present();
    EXPECT_FALSE(Root->IsCaptureOn());
    EXPECT_EQ(Screenshots().size(), 1u);
}

TEST_F(RootCapture, ScriptFunctionsStartAndStopCapture)
{
    RE_RegisterScriptFunctions();
    TLuaMachine lua;
    lua.Init();
    lua.SetErrorEcho(false);
    LuaMachine = &lua;
    lua.RunCommand("ini = {capture_fps = '10', capture_num_devices = '1', capture_path_0 = 'frames/', "
                   "capture_init = '1'}");
    lua.RunCommand("engine_CaptureOn()");
    ASSERT_NE(Root->GetCapture(), nullptr);
    EXPECT_TRUE(Root->GetCapture()->IsStarted());
    EXPECT_TRUE(Root->IsCaptureOn());
    EXPECT_EQ(Root->GetCapture()->GetWidth(), 800u);
    lua.RunCommand("engine_CaptureOff()");
    EXPECT_FALSE(Root->GetCapture()->IsStarted());
    EXPECT_FALSE(Root->IsCaptureOn());
    // Two starts in quick succession must not share a folder, so the run folder's name has to
    // differ even when hardly any time has passed.
    lua.RunCommand("engine_CaptureOn() engine_CaptureOff()");
    EXPECT_EQ(fs::ListDir("frames").size(), 2u) << "one run folder for each start";
    // The global must point to the fixture's machine again before the local one is destroyed at
    // the end of this test.
    LuaMachine = &Lua;
}

// The object is created by the first call whether it turns copying on or off. Stopping a capture
// that was never started is allowed and leaves it stopped.
TEST_F(RootCapture, CaptureObjectIsMadeOnTheFirstSwitch)
{
    Log->Clear();
    Root->EnableCopyRenderDataToTexture(false);
    EXPECT_EQ(CountPrefix("CreateTexture(800,600,1,0,22,2)=tex"), 1u) << "back-buffer size, in system memory";
    ASSERT_NE(Root->GetCapture(), nullptr) << "made on the first call, either way";
    EXPECT_FALSE(Root->IsCaptureOn());
    Root->StopCapture();
    EXPECT_FALSE(Root->GetCapture()->IsStarted());
}

}  // namespace
