// Frame-time rules of the main loop: the clamp, physics slices, script tick.
#include <gtest/gtest.h>

#include <numeric>

#include "core/CoreTiming.h"

namespace {

TEST(CoreTiming, FrameTimeBelowOneBecomesOne)
{
    EXPECT_EQ(ClampFrameTime(0.4f), 1.0f);
    EXPECT_EQ(ClampFrameTime(0.0f), 1.0f);
    EXPECT_EQ(ClampFrameTime(1.0f), 1.0f);
    EXPECT_EQ(ClampFrameTime(16.7f), 16.7f);
}

TEST(CoreTiming, PhysicsSlicesKeepUpWithFrameTime)
{
    struct Row {
        float dt;
        std::vector<float> slices;
    };
    // A time is cut into full 30 ms slices plus the rest: 75 gives 30, 30, 15, while 60 leaves no
    // empty slice behind. Times below 0.0001 still give one slice of 1.
    const Row rows[] = {
        {75.0f, {30, 30, 15}}, {60.0f, {30, 30}}, {60.5f, {30, 30, 0.5f}}, {30.0f, {30}},
        {20.0f, {20}},         {0.0f, {1}},       {0.00005f, {1}},          {1000.0f, std::vector<float>(33, 30)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dt);
        std::vector<float> expected = row.slices;
        // The table holds just the 33 full slices, 990 ms; the remaining 10 ms are added here.
        if (row.dt == 1000.0f) expected.push_back(10.0f);
        auto got = PhysicsSlices(row.dt);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-4);
        for (float s : got) EXPECT_LE(s, 30.0f) << "no slice is longer than 30 ms";
        // Below this limit the single slice of 1 is longer than the frame, so the sum cannot
        // match.
        if (row.dt >= 0.0001f) {
            EXPECT_NEAR(std::accumulate(got.begin(), got.end(), 0.0f), row.dt, 1e-3);
        }
    }
}

TEST(CoreTiming, ScriptTickEvery100Ms)
{
    struct Row {
        float dt;
        int ticks;
        std::vector<int> calls;  // the value passed at each tick, 0 = none
    };
    // The time is rounded to whole milliseconds and summed. At 100 or more the whole sum is passed
    // on and counting restarts from 0: 40 + 40 + 40 fires with 120, and 99.4 counts as 99, firing
    // with 198 on the second call.
    const Row rows[] = {
        {40.0f, 6, {0, 0, 120, 0, 0, 120}},
        {150.0f, 3, {150, 150, 150}},
        {100.0f, 2, {100, 100}},
        {99.4f, 2, {0, 198}},
        {0.5f, 4, {0, 0, 0, 0}},  // halves to even: 0.5 adds nothing
        {1.5f, 2, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dt);
        // The caller keeps the sum between calls, so each row starts with a fresh one.
        uint32_t acc = 0;
        for (int i = 0; i < row.ticks; ++i) {
            auto fired = AccumulateScriptTick(acc, row.dt);
            // 0 can stand for no tick because a tick that fires passes at least 100.
            EXPECT_EQ(fired.value_or(0), static_cast<uint32_t>(row.calls[i])) << "tick " << i;
        }
    }
}

}  // namespace
