/*
 * Gives the program its system services on Linux: display check, messages, clocks, folders, the
 * single-instance lock and process start. SetUpFolders finds the game folder, chooses the player's
 * and log folders, creates them and changes into the player's one, then publishes the set under a
 * mutex for GameFolder and LogFolder. Until that has succeeded, those two answer from the
 * program's folder. The search starts from the working folder, which a successful set-up changes,
 * so relative paths mean something else afterwards.
 */
#include "platform/sys.h"

#include "platform/fs.h"
#include "platform/sdl_lib.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

extern char** environ;

namespace sys {

YORV_SDL_NAMES

bool HasDisplay()
{
    // These two SDL drivers show nothing on a screen, so they count as no display even when
    // DISPLAY is set; a message box there would have nobody to close it.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

void MessageBox(const std::string& caption, const std::string& text)
{
    // A box that SDL fails to show falls through to stderr, so the text still comes out.
    if (HasDisplay() &&
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr) == 0)
        return;
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
}

int64_t PerformanceCounter()
{
    // Nanoseconds of the steady clock. SleepUntil turns such a value back into a time point and
    // PerformanceFrequency states its unit, so the three must change together.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t PerformanceFrequency()
{
    return 1000000000;
}

uint32_t TickCount()
{
    // The first call fixes the start and returns about 0. The 32-bit result wraps after some 49.7
    // days, so elapsed time is best taken as an unsigned difference.
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

void SleepMs(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SleepUntil(int64_t counter)
{
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(counter)));
}

void YieldThread()
{
    std::this_thread::yield();
}

std::string ProgramFolder()
{
    std::error_code ec;
    // The link names the running binary whatever the working folder is; when it cannot be read,
    // the working folder is used instead.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path().string();
    return exe.parent_path().string();
}

namespace {

std::mutex FoldersMutex;
std::optional<TFolders> CurrentFolders;

std::string EnvText(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Relative paths are taken from the working folder, so this has to run before the chdir in
// SetUpFolders. Normalising works on the text alone: /opt/bin/../share/yorv becomes
// /opt/share/yorv. Trailing slashes go too, but a lone / stays.
std::string Absolute(const std::string& path)
{
    std::error_code ec;
    const auto abs = std::filesystem::absolute(path, ec).lexically_normal();
    std::string s = ec ? path : abs.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool IsGameFolder(const std::string& dir)
{
    return !dir.empty() && fs::FileExists(dir + "/Scripts/main.lua");
}

std::string FindGameFolder()
{
    const std::string given = EnvText("YORV_DATA");
    // An explicit folder is taken without looking for main.lua, so a wrong setting is not quietly
    // replaced by another folder.
    if (!given.empty()) return Absolute(given);
    std::error_code ec;
    const std::string here = std::filesystem::current_path(ec).string();
    if (IsGameFolder(here)) return here;
    const std::string program = ProgramFolder();
    if (IsGameFolder(program)) return program;
    // Installed: <prefix>/bin/yorv (or games/) beside <prefix>/share/yorv.
    const std::string installed = Absolute(program + "/../share/yorv");
    if (IsGameFolder(installed)) return installed;
    // Nothing was found: the caller gets the working folder, although it holds no main.lua.
    return here;
}

// XDG base folders: an unset or relative value means the default.
std::string XdgHome(const char* variable, const char* fallback)
{
    const std::string v = EnvText(variable);
    if (!v.empty() && v[0] == '/') return v;
    std::string home = EnvText("HOME");
    if (home.empty())
        if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir ? pw->pw_dir : "";
    // Empty means that neither the variable, HOME nor the user database gave a folder;
    // SetUpFolders reports that as an error.
    return home.empty() ? std::string() : home + "/" + fallback;
}

// Each missing component made private to the player.
bool MakePrivateDirs(const std::string& path, std::string& why)
{
    std::string sofar;
    size_t start = 0;
    // Walks the growing prefixes: /a/b gives an empty one, which is skipped, then /a and /a/b.
    // After the last, start is one past the length and ends the loop.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        sofar = path.substr(0, end);
        start = end + 1;
        if (sofar.empty()) continue;
        if (::mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST) {
            why = "cannot create the folder " + sofar + ": " + std::strerror(errno);
            return false;
        }
    }
    // mkdir also reports EEXIST for a plain file, so the finished path is checked to be a folder.
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) {
        why = path + " is not a folder";
        return false;
    }
    return true;
}

bool TruthyEnv(const char* name)
{
    const std::string v = EnvText(name);
    // Only an unset or empty value and exactly 0 mean off; even the word false turns the switch
    // on.
    return !v.empty() && v != "0";
}

}  // namespace

bool SetUpFolders(TFolders& out, std::string& why)
{
    const bool readOnly = TruthyEnv("YORV_READONLY_GAME");
    fs::SetGameReadOnly(readOnly);
    TFolders f;
    f.Game = FindGameFolder();
    const std::string home = EnvText("YORV_HOME");
    if (!home.empty()) {
        f.Player = Absolute(home);
        f.Logs = f.Player + "/logs";
    } else if (!readOnly && ::access(f.Game.c_str(), W_OK) == 0 && !fs::FileExists(f.Game + "/yorv.installed")) {
        f.Player = f.Game;
        f.Logs = f.Game + "/logs";
    } else {
        const std::string data = XdgHome("XDG_DATA_HOME", ".local/share");
        const std::string state = XdgHome("XDG_STATE_HOME", ".local/state");
        if (data.empty() || state.empty()) {
            why = "no player's folder: neither YORV_HOME nor HOME is set";
            return false;
        }
        f.Player = data + "/yorv";
        f.Logs = state + "/yorv/logs";
    }
    // Compares text, which works for a given YORV_HOME because Absolute has removed its trailing
    // slash.
    f.Separate = f.Player != f.Game;
    // A failure from here on leaves out and CurrentFolders as they were, but folders already
    // created remain.
    if (!MakePrivateDirs(f.Player, why) || !MakePrivateDirs(f.Logs, why)) return false;
    if (::chdir(f.Player.c_str()) != 0) {
        why = "cannot work in the folder " + f.Player + ": " + std::strerror(errno);
        return false;
    }
    fs::SetGameFolder(f.Separate ? f.Game : std::string());
    fs::FlushCache();
    {
        std::lock_guard<std::mutex> lock(FoldersMutex);
        CurrentFolders = f;
    }
    out = std::move(f);
    return true;
}

std::string GameFolder()
{
    std::lock_guard<std::mutex> lock(FoldersMutex);
    return CurrentFolders ? CurrentFolders->Game : ProgramFolder();
}

std::string LogFolder()
{
    {
        std::lock_guard<std::mutex> lock(FoldersMutex);
        if (CurrentFolders) return CurrentFolders->Logs;
    }
    return ProgramFolder() + "/logs";
}

std::string InstanceLockPath(const std::string& windowClass, const std::string& caption)
{
    // The caption comes from settings: only safe characters reach the file
    // name, the rest as hex, so no caption can name another path.
    std::string name = windowClass + "-";
    for (unsigned char c : caption) {
        if (std::isalnum(c) || c == '-' || c == '_') {
            name += static_cast<char>(c);
        } else {
            // Percent sign, two hex digits and the terminator fill the four bytes. A space becomes
            // %20 and a percent sign %25, so different captions of one class keep different names.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            name += buf;
        }
    }
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name + ".lock";
}

bool AcquireInstanceLock(const std::string& windowClass, const std::string& caption)
{
    const std::string path = InstanceLockPath(windowClass, caption);
    // Without O_CLOEXEC a program begun by StartProcess would inherit the descriptor and could
    // hold the lock after this process ends.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return true;  // no lock possible: do not refuse to run
    // LOCK_NB fails at once instead of waiting. The lock decides, not the file, so one left by an
    // earlier run does not block a start.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    return true;  // fd stays open: the lock lives as long as the process
}

bool StartProcess(const std::string& path, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    // By convention the first argument is the program itself, and a null pointer must end the
    // list. The pointers borrow from path and args, which outlive the call.
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The path is used as given, without a search through PATH. Success says that the child was
    // started, not how it ended.
    pid_t pid = 0;
    // posix_spawn runs the program itself: no shell ever sees the path.
    return posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

}  // namespace sys
