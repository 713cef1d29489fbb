// The error reporter: flags, result codes, logs, worker-thread reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "core/Errors.h"
#include "core/StepGuard.h"
#include "platform/dxerr.h"
#include "support/TestSupport.h"

namespace {

// Checks what a report does for each flag, and how faults, result codes and worker threads end up
// as reports. Most tests read the recorder's list, where a halting report throws
// EShutdownRequested instead of ending the program. The death tests take the recorder away in a
// child process and judge the real reporter by its exit status and its stderr text. The log tests
// point the global LogDir at a temporary directory and must put the old value back.
TEST(ReportError, FlagTable)
{
    struct Row {
        const char* flags;
        bool throws;  // "h": the shut-down
    };
    const Row rows[] = {{"mhl", true}, {"mh", true}, {"h", true}, {"m", false}, {"l", false}, {"", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        yorv_test::Reports().clear();
        if (row.throws)
            EXPECT_THROW(ReportError("text", row.flags), EShutdownRequested);
        else
            EXPECT_NO_THROW(ReportError("text", row.flags));
        ASSERT_EQ(yorv_test::Reports().size(), 1u);
        EXPECT_EQ(yorv_test::Reports()[0].Flags, row.flags);
    }
}

// The real reporter, without the recorder, in a child process.
void RealReport(const char* flags, bool withHooks)
{
    SetReportRecorder(nullptr);
    if (withHooks) {
        // The hooks print markers to the same stream as the message, so one pattern can check the
        // order of all three.
        ErrorHooks().ReleaseDevices = [] { fprintf(stderr, "[release]\n"); };
        ErrorHooks().Shutdown = [](int code) { fprintf(stderr, "[shutdown %d]\n", code); };
    }
    ReportError("boom", flags);
    fprintf(stderr, "[returned]\n");
    // Leaves at once, without the exit handlers and static destructors of the test program.
    _exit(0);
}

TEST(ReportErrorDeathTest, HaltEndsWithNonZeroStatusAfterTheMessage)
{
    // This style starts the test program afresh for the child instead of going on from a bare
    // fork, which matters once other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The devices are released before the message is shown and the shut-down hook comes after it.
    // The hook returns here, and the process must still end with status 1.
    EXPECT_EXIT(RealReport("mhl", true), ::testing::ExitedWithCode(1),
                "\\[release\\]\nYORV: error message: boom\n\\[shutdown 1\\]");
    // The empty pattern matches whatever was printed, so only the status counts in this case.
    EXPECT_EXIT(RealReport("h", false), ::testing::ExitedWithCode(1), "");
}

TEST(ReportErrorDeathTest, MessageAloneKeepsTheDeviceAndReturns)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The anchor at the start proves that no release marker came before the message.
    EXPECT_EXIT(RealReport("m", true), ::testing::ExitedWithCode(0), "^YORV: error message: boom\n\\[returned\\]");
    EXPECT_EXIT(RealReport("l", true), ::testing::ExitedWithCode(0), "^\\[returned\\]");
}

// A fault escaping a frame step is fatal and names the step, with the
// fault's own text when it has one; a shut-down request passes through.
TEST(GuardedStep, FaultsNameTheStep)
{
    // The thrown 7 is no std::exception and has no text to add, so its report stops after AV.
    const struct {
        std::function<void()> Body;
        const char* Report;  // nullptr: nothing reported
    } cases[] = {
        {[] {}, nullptr},
        {[] { std::string().insert(5, 1, 'x'); }, "TCore.Frame: DeskTop.Tick AV: basic_string::insert"},
        {[] { throw std::runtime_error("no list"); }, "TCore.Frame: DeskTop.Tick AV: no list"},
        {[] { throw 7; }, "TCore.Frame: DeskTop.Tick AV"},
    };
    for (const auto& c : cases) {
        yorv_test::Reports().clear();
        if (c.Report) {
            EXPECT_THROW(GuardedStep("TCore.Frame: DeskTop.Tick", c.Body), EShutdownRequested);
            ASSERT_EQ(yorv_test::Reports().size(), 1u);
            // Searching backwards from position 0 can only match at the start, so this asks
            // whether the message begins with the text. The wording after basic_string::insert
            // belongs to the standard library and is left open.
            EXPECT_EQ(yorv_test::Reports()[0].Message.rfind(c.Report, 0), 0u) << yorv_test::Reports()[0].Message;
            EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
        } else {
            EXPECT_NO_THROW(GuardedStep("TCore.Frame: DeskTop.Tick", c.Body));
            EXPECT_TRUE(yorv_test::Reports().empty());
        }
    }
    yorv_test::Reports().clear();
    // The request stands for a halt already under way, so wrapping it in another report would name
    // the wrong cause.
    EXPECT_THROW(GuardedStep("step", [] { throw EShutdownRequested(); }), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST(ReportHResult, OnlyFailuresAreReported)
{
    ReportHResult(0, "ok", "mhl");
    // S_FALSE is 1: the sign decides, and only negative codes count as failures.
    ReportHResult(dxerr::S_FALSE, "positive", "mhl");
    EXPECT_TRUE(yorv_test::Reports().empty());
    EXPECT_THROW(ReportHResult(dxerr::D3DERR_INVALIDCALL, "TFoo.Bar: CreateTexture", "mhl"), EShutdownRequested);
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(yorv_test::Reports()[0].Message, "TFoo.Bar: CreateTexture\rD3DERR_INVALIDCALL\n(Invalid call)");
}

TEST(DXErrorText, UnknownCodeGetsTheFallbackText)
{
    const std::string fallback = "dxerr9ab.dll library is not found. Description for 0x8000ffff is not available.";
    // The unknown code has neither a name nor a description, so the fallback fills both places and
    // appears twice.
    EXPECT_EQ(DXErrorText(static_cast<int32_t>(0x8000FFFFu)), fallback + "\n(" + fallback + ")");
    EXPECT_EQ(DXErrorText(dxerr::E_OUTOFMEMORY), "E_OUTOFMEMORY\n(Ran out of memory)");
}

TEST(DXErrorBox, ShowsWithoutShutdown)
{
    DXErrorBox(0, "nothing");
    EXPECT_TRUE(yorv_test::Reports().empty());
    EXPECT_NO_THROW(DXErrorBox(dxerr::DSERR_BUFFERLOST, "SE buffer"));
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(yorv_test::Reports()[0].Flags, "m");
}

TEST(ReportError, WorkerThreadReportWaitsForTheMainLoop)
{
    std::thread worker([] { ReportError("refill failed", "mhl"); });
    // Joining first makes sure the worker has finished reporting before the list is looked at. An
    // exception leaving the thread's function would have ended the whole program.
    worker.join();
    EXPECT_TRUE(yorv_test::Reports().empty()) << "never shown or acted on from the worker";
    EXPECT_THROW(DeliverPendingReports(), EShutdownRequested);
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(yorv_test::Reports()[0].Message, "refill failed");
    // The first delivery took the report out of the queue although it threw, so it is not raised a
    // second time.
    EXPECT_NO_THROW(DeliverPendingReports());
}

TEST(ClearLogs, EmptiesTheTwoFiles)
{
    std::string dir = yorv_test::MakeTempDir();
    std::string old = LogDir;
    LogDir = dir;
    {
        // The unnamed stream closes at the end of the statement, so the old text is on disk before
        // ClearLogs runs.
        std::ofstream(dir + "/log.txt") << "old text";
    }
    ClearLogs();
    WriteLog("more");
    WriteErrLog("more");
    FastLogClass log("x.txt");
    log.AddLine("more");
    FastLogFlushMan().FlushAllAndFree();
    // The calls after ClearLogs add nothing to either file.
    EXPECT_EQ(std::filesystem::file_size(dir + "/log.txt"), 0u);
    EXPECT_EQ(std::filesystem::file_size(dir + "/errlog.txt"), 0u);
    // Only log.txt and errlog.txt exist, so the fast log made no x.txt even when flushed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);
    LogDir = dir + "/missing";
    // ClearLogs does not create a missing directory. It throws, and LogDir is put back afterwards.
    EXPECT_THROW(ClearLogs(), std::runtime_error);
    LogDir = old;
}

}  // namespace

// A damaged file retried every tick is named once, on stderr and in log.txt.
TEST(ReportDamagedFile, NamesEachFileOnceInTheLogAndOnStderr)
{
    const std::string dir = yorv_test::MakeTempDir();
    const std::string old = LogDir;
    LogDir = dir;
    // Gives the test an empty log.txt, so its whole content can be compared.
    ClearLogs();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        ReportDamagedFile("sounds/Theme1.ogg", "Invalid Vorbis bitstream header.");
        ReportDamagedFile("textures/a.dds", "cut short");
    }
    const std::string err = testing::internal::GetCapturedStderr();
    LogDir = old;
    std::ifstream in(dir + "/log.txt");
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    // Six calls give two lines, in the order in which the files were first named.
    const std::string want = "sounds/Theme1.ogg: Invalid Vorbis bitstream header.\ntextures/a.dds: cut short\n";
    EXPECT_EQ(log, want);
    EXPECT_EQ(err, want);
}
