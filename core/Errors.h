#pragma once
// The single error reporter and the log entry points.
//
// ReportError is not a logger: "m" shows the message box, "h" shuts the
// program down (and does not return). "l" is not examined.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// Folder of the log files: the program folder + "/logs". Set by start-up.
extern std::string LogDir;

void ReportError(const std::string& message, const std::string& flags);
// Reports only failures (result < 0): success codes are not errors.
void ReportHResult(int32_t result, const std::string& message, const std::string& flags);
// Name, a line feed, "(", description, ")".
std::string DXErrorText(int32_t result);
// The message box of ReportError without release or shut-down.
void DXErrorBox(int32_t result, const std::string& message);
// A plain message box (not the error reporter's); the caller goes on.
void ShowPlainBox(const std::string& caption, const std::string& text);
// A plain message box, then the process ends at once (status 1).
[[noreturn]] void FatalPlainBox(const std::string& caption, const std::string& text);

// Creates or empties "log.txt" and "errlog.txt" in LogDir.
void ClearLogs();

// A data file the game skips or plays only in part because it is damaged:
// "<file>: <why>" on stderr and at the end of LogDir's "log.txt", once a
// run for each file (any thread). The name as the caller has it on disk.
void ReportDamagedFile(const std::string& fileName, const std::string& why);

// Log entry points: they take their arguments and write nothing.
void WriteLog(const std::string& text);
void WriteErrLog(const std::string& text);
void WriteMemLog(const std::string& text);
void AppendLineToLogFile(const std::string& fileName, const std::string& line);

class FastLogClass {
public:
    explicit FastLogClass(std::string fileName);
    FastLogClass(const FastLogClass&) = delete;
    FastLogClass& operator=(const FastLogClass&) = delete;
    void AddLine(const std::string& text);
    void Flush();
    const std::string& FileName() const { return FileName_; }
private:
    std::string FileName_;
};

class FastLogFlushManClass {
public:
    void Register(FastLogClass* log);
    // Flushes every registered log (which writes nothing) and forgets them.
    void FlushAllAndFree();
private:
    std::vector<FastLogClass*> Logs_;
};

class LogProviderClass {
public:
    LogProviderClass();
    FastLogClass* GetLog() { return &Log_; }
private:
    FastLogClass Log_;
};

FastLogFlushManClass& FastLogFlushMan();
LogProviderClass& LogProvider();

// --- Wiring for higher layers and tests -------------------------------------

// Thrown by ReportError after an "h" report when no process exit is wanted
// (tests, or a shut-down handler that returns). Engine functions called from
// Lua must catch it and raise a Lua error; the Lua host re-throws it once the
// Lua call has returned.
struct EShutdownRequested : std::runtime_error {
    EShutdownRequested() : std::runtime_error("shutdown requested") {}
};

struct TErrorHooks {
    // Ends the scene and releases the device (render engine); before "mh".
    std::function<void()> ReleaseDevices;
    // TCore.Shutdown with the exit status; runs for "h" with status 1 and is
    // expected to end the process (it is ended here if it returns).
    std::function<void(int exitCode)> Shutdown;
};
TErrorHooks& ErrorHooks();

// One recorded report, for tests.
struct TReportRecord {
    std::string Message;
    std::string Flags;
};

// Test mode: every report is recorded instead of shown; "h" throws
// EShutdownRequested instead of ending the process.
void SetReportRecorder(std::vector<TReportRecord>* sink);

// Reports made on a thread other than the main one are queued; the main loop
// delivers them here (the sound thread must never shut the program down).
void DeliverPendingReports();
bool IsMainThread();
void MarkMainThread();

// Runs body; any fault but a shut-down request becomes the fatal report
// text ("mhl"): the guard of engine functions whose faults have one message.
template <class F>
void GuardedAs(const std::string& text, F&& body)
{
    try {
        body();
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError(text, "mhl");
    }
}
