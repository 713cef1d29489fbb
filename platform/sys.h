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

// The single-instance rule: takes a lock file named after the window class
// and caption. False when another running copy holds it. The lock is held
// until the process ends.
bool AcquireInstanceLock(const std::string& windowClass, const std::string& caption);
// The lock file of that rule, for telling a player where it is.
std::string InstanceLockPath(const std::string& windowClass, const std::string& caption);

// Starts a program with arguments, without a shell. False when it failed.
bool StartProcess(const std::string& path, const std::vector<std::string>& args);

}  // namespace sys
