// The real program from exec to the end of its first frame, and from its
// quit to the process's exit, with an empty game and with the demo, each
// run beside a plain SDL2 + OpenGL program (bench/plain) that opens the same
// window and presents one frame. Every iteration runs both once, one after
// the other; the counters are the medians over the iterations and their
// ratios, with the peak resident set and the processor time of each. Take at least 11 runs:
//   bench_startup --benchmark_min_time=30
// The plain program also runs once more each iteration drawing one textured
// triangle through a shader of its own (counters plain_draw_*): the driver's
// first shader and first draw, which the game's first frame pays and the
// clear-only yardstick does not.
// YORV_STARTUP_BEFORE=PATH runs another build of the program too (an older
// one, say) in every iteration, with counters before_*; the two builds run
// in turns first and second after the plain program.
// The game says where its first frame ends: a line the script prints from
// the script tick of the second frame (fixed 100 ms frames give one script
// tick a frame), right before it asks for the quit.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace stdfs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr int Width = 1024, Height = 768;
const char* const Marker = "first frame";

// Appended to the game's main.lua: the second frame's script tick prints
// the marker and quits.
const char* const MarkerScript = R"(
local benchNextTick = obj_Tick
local benchTicks = 0
function obj_Tick(ms)
  if benchNextTick then benchNextTick(ms) end
  benchTicks = benchTicks + 1
  if benchTicks == 2 then
    io.stdout:write("first frame\n")
    io.stdout:flush()
    engine_Serv("GAME", "QUIT")
  end
end
)";

struct TRun {
    bool Ok = false;
    std::string Error;
    double FirstFrameMs = 0, QuitMs = 0, RssMb = 0, CpuMs = 0;
};

double Ms(TClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Runs argv in dir, stdout through a pipe, stderr into dir/stderr.txt.
TRun RunOnce(const std::vector<std::string>& args, const std::string& dir)
{
    TRun run;
    int fds[2];
    if (pipe(fds) != 0) {
        run.Error = "pipe failed";
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, 2, (dir + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const TClock::time_point start = TClock::now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        run.Error = "cannot start " + args[0];
        return run;
    }
    TClock::time_point marked{};
    bool seen = false;
    std::string text;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 120000) <= 0) {
            kill(pid, SIGKILL);
            run.Error = "no end within two minutes";
            break;
        }
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, size_t(n));
        if (!seen && text.find(std::string(Marker) + "\n") != std::string::npos) {
            marked = TClock::now();
            seen = true;
        }
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const TClock::time_point end = TClock::now();
    if (!run.Error.empty()) return run;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        run.Error = args[0] + " ended with status " + std::to_string(status) + " (see " + dir + "/stderr.txt)";
        return run;
    }
    if (!seen) {
        run.Error = args[0] + " printed no \"first frame\" (see " + dir + "/stderr.txt)";
        return run;
    }
    run.Ok = true;
    run.FirstFrameMs = Ms(marked - start);
    run.QuitMs = Ms(end - marked);
    run.RssMb = double(usage.ru_maxrss) / 1024.0;
    run.CpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return run;
}

bool Shell(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

// A folder with the game beside its data, as a player runs it.
std::string GameDir(const char* name, bool demo, std::string& error)
{
    // One folder a process, so two runs at once do not share one.
    const stdfs::path dir = stdfs::temp_directory_path() /
                            ("yorv_bench_startup_" + std::string(name) + "_" + std::to_string(getpid()));
    std::error_code ec;
    stdfs::remove_all(dir, ec);
    stdfs::create_directories(dir / "Scripts");
    const std::string d = Quote(dir.string());
    const std::string source = YORV_SOURCE_DIR;
    bool ok = true;
    if (demo) {
        ok = Shell("cp -r " + Quote(source + "/data/demo") + "/. " + d) &&
             Shell("python3 " + Quote(source + "/tools/make_demo_data.py") + " " + d + " > /dev/null") &&
             Shell(Quote(YORV_WORLDGEN_EXE) + " " + d + " > /dev/null");
    } else {
        // Nothing but the names start-up calls and the HUD screen the
        // desktop binds.
        ok = Shell("cp " + Quote(source + "/data/demo/Scripts/hud.lua") + " " + d + "/Scripts/");
        std::ofstream(dir / "Scripts" / "main.lua")
            << "dofile(\"Scripts/hud.lua\")\n"
               "iProfiles = {Save = function() end}\niRootMenu = {}\niLoading = {Open = function() end}\n"
               "function beh_Init() end\nfunction obj_Tick(ms) end\n"
               "function SetPPParam(e, p, v) end\nfunction DisablePPEffect(e) end\n";
    }
    std::ofstream(dir / "Scripts" / "main.lua", std::ios::app) << MarkerScript;
    ok = ok && Shell("ln -f " + Quote(YORV_EXE) + " " + d + "/yorv 2>/dev/null || cp " + Quote(YORV_EXE) + " " + d +
                     "/yorv");
    ok = ok && Shell("cd " + d + " && " + Quote(YORV_SETUP_EXE) + " --windowed --width " + std::to_string(Width) +
                     " --height " + std::to_string(Height) + " > /dev/null");
    if (!ok) error = "cannot set up " + dir.string();
    return dir.string();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void SideBySide(benchmark::State& state, const char* name, bool demo)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("YORV_FIXED_FRAME_MS", "100", 1);
    std::string error;
    const std::string dir = GameDir(name, demo, error);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    const std::vector<std::string> plain = {YORV_PLAIN_EXE, std::to_string(Width), std::to_string(Height)};
    std::vector<std::vector<std::string>> programs = {plain, {dir + "/yorv"}};
    const bool before = [&] {
        const char* path = std::getenv("YORV_STARTUP_BEFORE");
        if (!path || !*path) return false;
        Shell("cp " + Quote(path) + " " + Quote(dir + "/yorv-before"));
        programs.push_back({dir + "/yorv-before"});
        return true;
    }();
    const size_t drawn = programs.size();
    programs.push_back({YORV_PLAIN_EXE, std::to_string(Width), std::to_string(Height), "draw"});
    const size_t count = programs.size();
    std::vector<double> frame[4], quit[4], rss[4], cpu[4];
    bool swap = false;
    for (auto _ : state) {
        TRun runs[4];
        // The two builds take turns right after the plain program: the
        // program that follows it starts slower on a loaded machine.
        for (size_t i = 0; i < count; ++i) {
            const size_t at = before && swap && (i == 1 || i == 2) ? 3 - i : i;
            runs[at] = RunOnce(programs[at], dir);
        }
        swap = !swap;
        for (size_t i = 0; i < count; ++i) {
            if (!runs[i].Ok) {
                state.SkipWithError(runs[i].Error.c_str());
                return;
            }
            frame[i].push_back(runs[i].FirstFrameMs);
            quit[i].push_back(runs[i].QuitMs);
            rss[i].push_back(runs[i].RssMb);
            cpu[i].push_back(runs[i].CpuMs);
        }
        state.SetIterationTime(runs[1].FirstFrameMs / 1000.0);
    }
    const double pf = Median(frame[0]), gf = Median(frame[1]);
    const double pq = Median(quit[0]), gq = Median(quit[1]);
    const double pr = Median(rss[0]), gr = Median(rss[1]);
    state.counters["plain_frame_ms"] = pf;
    state.counters["game_frame_ms"] = gf;
    state.counters["frame_ratio"] = pf > 0 ? gf / pf : 0;
    state.counters["plain_quit_ms"] = pq;
    state.counters["game_quit_ms"] = gq;
    state.counters["quit_ratio"] = pq > 0 ? gq / pq : 0;
    state.counters["plain_rss_mb"] = pr;
    state.counters["game_rss_mb"] = gr;
    state.counters["rss_ratio"] = pr > 0 ? gr / pr : 0;
    // The whole run's processor time, less disturbed by a loaded machine.
    const double pc = Median(cpu[0]), gc = Median(cpu[1]);
    state.counters["plain_cpu_ms"] = pc;
    state.counters["game_cpu_ms"] = gc;
    state.counters["cpu_ratio"] = pc > 0 ? gc / pc : 0;
    const double pd = Median(frame[drawn]);
    state.counters["plain_draw_frame_ms"] = pd;
    state.counters["plain_draw_cpu_ms"] = Median(cpu[drawn]);
    state.counters["draw_frame_ratio"] = pd > 0 ? gf / pd : 0;
    if (before) {
        state.counters["before_frame_ms"] = Median(frame[2]);
        state.counters["before_quit_ms"] = Median(quit[2]);
        state.counters["before_rss_mb"] = Median(rss[2]);
        state.counters["before_cpu_ms"] = Median(cpu[2]);
        state.counters["before_frame_ratio"] = pf > 0 ? Median(frame[2]) / pf : 0;
    }
    // A failed run keeps its folder for its stderr.txt.
    std::error_code ec;
    stdfs::remove_all(dir, ec);
}

void BM_StartupEmptyGame(benchmark::State& state)
{
    SideBySide(state, "empty", false);
}
BENCHMARK(BM_StartupEmptyGame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartupDemo(benchmark::State& state)
{
    SideBySide(state, "demo", true);
}
BENCHMARK(BM_StartupDemo)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
