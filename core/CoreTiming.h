#pragma once
// The frame-time rules of the main loop, apart from the loop so they can be
// tested with a fake clock.
#include <cstdint>
#include <optional>
#include <vector>

// A measured frame time in ms: below 1 it becomes 1.
float ClampFrameTime(float measuredMs);

// The slices of dt ms that physics and the camera step in: 30 ms slices
// while more than 30 is left, then the rest as a last slice, so stepped time
// keeps up with frame time (45 -> 30 + 15, 60 -> 30 + 30, 61 -> 30 + 30 + 1;
// 20 -> 20). step(slice) runs once per slice, in order.
inline constexpr float MaxTimeSlice = 30.0f;
template <class F>
void ForEachTimeSlice(float dt, F&& step)
{
    float t = dt;
    if (t <= MaxTimeSlice) {
        step(t);
        return;
    }
    while (t > MaxTimeSlice) {
        step(MaxTimeSlice);
        t -= MaxTimeSlice;
    }
    // Stepping the rest keeps stepped time equal to frame time; dropping it
    // would make every long frame lose up to 30 ms.
    if (t > 0.0f) step(t);
}

// The physics slices of a tick of dt ms (ForEachTimeSlice); a dt below
// 0.0001 steps 1 ms.
std::vector<float> PhysicsSlices(float dt);

// The script tick: accumulates dt rounded to whole ms; when 100 or more has
// gathered, answers the total to pass to obj_Tick and starts again from 0.
std::optional<uint32_t> AccumulateScriptTick(uint32_t& accumMs, float dt);

// YORV_FIXED_FRAME_MS: every frame measures exactly this many ms (whole or
// fractional); nullopt when the variable is not set or not a number.
std::optional<float> FixedFrameTime();
