#pragma once
// The frame-time rules of the main loop, apart from the loop so they can be
// tested with a fake clock.
#include <cstdint>
#include <optional>
#include <vector>

// A measured frame time in ms: below 1 it becomes 1.
float ClampFrameTime(float measuredMs);

// The physics slices of a tick of dt ms: 30 ms slices while more than 30 is
// left, then the rest as a last slice, so physics time keeps up with frame
// time (60 -> 30 + 30, 75 -> 30 + 30 + 15). A dt below 0.0001 steps 1 ms.
std::vector<float> PhysicsSlices(float dt);

// The script tick: accumulates dt rounded to whole ms; when 100 or more has
// gathered, answers the total to pass to obj_Tick and starts again from 0.
std::optional<uint32_t> AccumulateScriptTick(uint32_t& accumMs, float dt);

// YORV_FIXED_FRAME_MS: every frame measures exactly this many ms (whole or
// fractional); nullopt when the variable is not set or not a number.
std::optional<float> FixedFrameTime();
