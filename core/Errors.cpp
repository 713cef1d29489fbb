#include "core/Errors.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

#include "platform/dxerr.h"
#include "platform/fs.h"
#include "platform/sys.h"

std::string LogDir;

namespace {

const char* const ErrorCaption = "YORV: error message";

std::thread::id& MainThreadId()
{
    // Static initialisation runs on the main thread.
    static std::thread::id id = std::this_thread::get_id();
    return id;
}
[[maybe_unused]] const std::thread::id& MainThreadAtStart = MainThreadId();

std::vector<TReportRecord>* Recorder = nullptr;
bool ShuttingDown = false;

std::mutex PendingMutex;
std::vector<TReportRecord> Pending;

bool HasFlag(const std::string& flags, char f)
{
    return flags.find(f) != std::string::npos;
}

[[noreturn]] void EndProcess(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}

}  // namespace

TErrorHooks& ErrorHooks()
{
    static TErrorHooks hooks;
    return hooks;
}

bool IsMainThread()
{
    return std::this_thread::get_id() == MainThreadId();
}

void MarkMainThread()
{
    MainThreadId() = std::this_thread::get_id();
}

void SetReportRecorder(std::vector<TReportRecord>* sink)
{
    Recorder = sink;
}

void ReportError(const std::string& message, const std::string& flags)
{
    WriteErrLog(message);
    if (!IsMainThread()) {
        // A worker thread (sound refill, capture) must never tear the program
        // down under the main loop: the main loop delivers the report.
        std::lock_guard<std::mutex> lock(PendingMutex);
        Pending.push_back({message, flags});
        return;
    }
    const bool show = HasFlag(flags, 'm');
    const bool halt = HasFlag(flags, 'h');
    if (Recorder) {
        Recorder->push_back({message, flags});
        if (halt) throw EShutdownRequested();
        return;
    }
    if (show) {
        // Only a report that ends the program releases the device: after "m"
        // alone the caller goes on and the frame still needs its device.
        if (halt && ErrorHooks().ReleaseDevices) {
            ErrorHooks().ReleaseDevices();
            if (sys::HasDisplay()) sys::SleepMs(2000);
        }
        sys::MessageBox(ErrorCaption, message);
    }
    if (halt) {
        if (!ShuttingDown && ErrorHooks().Shutdown) {
            ShuttingDown = true;
            ErrorHooks().Shutdown(1);
        }
        EndProcess(1);
    }
}

void ShowPlainBox(const std::string& caption, const std::string& text)
{
    if (Recorder) {
        Recorder->push_back({text, ""});
        return;
    }
    sys::MessageBox(caption, text);
}

void FatalPlainBox(const std::string& caption, const std::string& text)
{
    if (Recorder) {
        Recorder->push_back({text, "h"});
        throw EShutdownRequested();
    }
    sys::MessageBox(caption, text);
    EndProcess(1);
}

void DeliverPendingReports()
{
    std::vector<TReportRecord> reports;
    {
        std::lock_guard<std::mutex> lock(PendingMutex);
        reports.swap(Pending);
    }
    for (const auto& r : reports) ReportError(r.Message, r.Flags);
}

std::string DXErrorText(int32_t result)
{
    std::string name, description;
    if (!dxerr::Describe(result, name, description)) {
        char buf[128];
        std::snprintf(buf, sizeof buf,
                      "dxerr9ab.dll library is not found. Description for 0x%x is not available.",
                      static_cast<unsigned>(result));
        name = description = buf;
    }
    if (name.size() > 255) name.resize(255);
    return name + "\n(" + description + ")";
}

void ReportHResult(int32_t result, const std::string& message, const std::string& flags)
{
    // Success codes (S_FALSE and other positives) are not failures.
    if (result >= 0) return;
    ReportError(message + "\r" + DXErrorText(result), flags);
}

void DXErrorBox(int32_t result, const std::string& message)
{
    if (result == 0) return;
    ReportError(message + "\r" + DXErrorText(result), "m");
}

void ClearLogs()
{
    for (const char* name : {"log.txt", "errlog.txt"}) {
        std::string path = LogDir + "/" + name;
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        if (!f) throw std::runtime_error("ClearLogs: cannot create " + path);
    }
}

void ReportDamagedFile(const std::string& fileName, const std::string& why)
{
    static std::mutex mutex;
    static std::set<std::string> asked, named;
    // A file retried every tick or every block comes back by the name it came
    // by: answered without resolving it on disk again.
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!asked.insert(fileName).second) return;
    }
    // The name as it is on disk: the engine's own names carry backslashes
    // and any case.
    const std::string onDisk = fs::Resolve(fileName);
    std::lock_guard<std::mutex> lock(mutex);
    // Two spellings of one file: one line.
    if (!named.insert(onDisk).second) return;
    const std::string line = onDisk + ": " + why;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    if (LogDir.empty()) return;
    std::ofstream f(LogDir + "/log.txt", std::ios::binary | std::ios::app);
    if (f) f << line << "\n";
}

void WriteLog(const std::string&) {}
void WriteErrLog(const std::string&) {}
void WriteMemLog(const std::string&) {}
void AppendLineToLogFile(const std::string&, const std::string&) {}

FastLogClass::FastLogClass(std::string fileName) : FileName_(std::move(fileName))
{
    FastLogFlushMan().Register(this);
}
void FastLogClass::AddLine(const std::string&) {}
void FastLogClass::Flush() {}

void FastLogFlushManClass::Register(FastLogClass* log)
{
    Logs_.push_back(log);
}

void FastLogFlushManClass::FlushAllAndFree()
{
    for (auto* log : Logs_) log->Flush();
    Logs_.clear();
}

LogProviderClass::LogProviderClass() : Log_("engine_log.txt") {}

FastLogFlushManClass& FastLogFlushMan()
{
    static FastLogFlushManClass man;
    return man;
}

LogProviderClass& LogProvider()
{
    static LogProviderClass provider;
    return provider;
}
