#pragma once
// The whole engine started headless on an empty game, once per process, and
// its empty frame: the yardstick the per-frame benchmarks are read against.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "app/Core.h"
#include "core/VarManager.h"

namespace benchgame {

inline void StartEmptyGame()
{
    static bool started = false;
    if (started) return;
    started = true;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // A folder of its own: benchmarks run side by side under ctest, and the
    // game's one-copy lock (in XDG_RUNTIME_DIR) turned the second away.
    auto dir = std::filesystem::temp_directory_path() / ("yorv_bench_game_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "Scripts");
    std::filesystem::current_path(dir);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    // The demo's HUD screen: the desktop binds its controls at start-up and
    // ends the program when one is missing.
    std::ofstream(dir / "Scripts" / "main.lua") << "dofile(\"" YORV_SOURCE_DIR "/data/demo/Scripts/hud.lua\")\n"
                                                   "function beh_Init() end\nfunction obj_Tick(ms) end\n"
                                                   "iProfiles = {Save = function() end}\n"
                                                   "iRootMenu = {}\niLoading = {Open = function() end}\n"
                                                   "function SetPPParam(e, p, v) end\n"
                                                   "function DisablePPEffect(e) end\n";
    SaveSetupFile((dir / "config.bin").string(), DefaultSetupConfig());
    Core = new TCore();
    Core->Startup({});
}

inline void BM_EmptyFrame(benchmark::State& state)
{
    StartEmptyGame();
    for (auto _ : state) Core->Frame();
}

}  // namespace benchgame
