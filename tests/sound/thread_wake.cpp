// The sound thread's wait between passes ends when it is asked to end: a
// shut-down does not sit out the rest of the interval.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "sound/SE_Core.h"

namespace {

std::atomic<int> Passes{0};

void Pass(void*)
{
    ++Passes;
}

TEST(SoundThreadWake, TerminateCutsTheWaitShort)
{
    TSoundThread thread;
    thread.Interval = 600000;  // ten minutes: only a wake-up ends this in time
    thread.Callback = &Pass;
    thread.Start();
    while (Passes == 0) std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    thread.Terminate();
    thread.WaitFor();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(Passes, 1);
}

}  // namespace
