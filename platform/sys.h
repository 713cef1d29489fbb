#pragma once
// Stand-in for the Win32 services the engine calls: message box, clock,
// sleep, program folder, single instance, process start.
#include <cstdint>
#include <string>
#include <vector>

namespace sys {

// True when a real display is there (not the offscreen or dummy driver).
bool HasDisplay();
// A blocking SDL message box when there is a display; otherwise caption and
// text on stderr, never blocking.
void MessageBox(const std::string& caption, const std::string& text);

// Performance counter and its frequency (ticks per second).
int64_t PerformanceCounter();
int64_t PerformanceFrequency();
// Milliseconds since an arbitrary start (GetTickCount).
uint32_t TickCount();
void SleepMs(uint32_t ms);
// Sleeps until the performance counter reaches counter (no wait when it has).
void SleepUntil(int64_t counter);
// Yield the processor to another thread.
void YieldThread();

// Folder of the program file, without a trailing separator.
std::string ProgramFolder();

// The game folder holds the program's data and is only read; the player's
// folder takes every file the program writes. The rule (README, "Where the
// game keeps its files"):
// - the game folder is $YORV_DATA, else the working folder or the program's
//   folder when it holds Scripts/main.lua, else <program>/../share/yorv;
// - the player's folder is $YORV_HOME when set; else the game folder itself
//   when that is writable and holds no "yorv.installed" marker (a folder
//   made by hand keeps its own profiles/, new.cfg and logs); else
//   $XDG_DATA_HOME/yorv (~/.local/share/yorv), with the logs in
//   $XDG_STATE_HOME/yorv/logs (~/.local/state/yorv/logs).
// YORV_READONLY_GAME=1 (tests) treats the game folder as unwritable.
struct TFolders {
    std::string Game;      // absolute
    std::string Player;    // absolute: the working folder once set up
    std::string Logs;      // absolute
    bool Separate = false; // the player's folder is not the game folder
};
// Finds the folders, makes the missing player's folders (mode 0700),
// changes into the player's folder and gives the game folder to fs. False,
// with why, when the player's folder cannot be had.
bool SetUpFolders(TFolders& out, std::string& why);
// The folders set up last; before SetUpFolders, the program's folder.
std::string GameFolder();
std::string LogFolder();

// The single-instance rule: takes a lock file named after the window class
// and caption. False when another running copy holds it. The lock is held
// until the process ends.
bool AcquireInstanceLock(const std::string& windowClass, const std::string& caption);
// The lock file of that rule, for telling a player where it is.
std::string InstanceLockPath(const std::string& windowClass, const std::string& caption);

// Starts a program with arguments, without a shell. False when it failed.
bool StartProcess(const std::string& path, const std::vector<std::string>& args);

}  // namespace sys
