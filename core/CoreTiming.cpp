/*
 * Turns measured frame times into the steps that physics and scripts run on.
 */
#include "core/CoreTiming.h"

#include <cstdlib>

#include "platform/rtl.h"

float ClampFrameTime(float measuredMs)
{
    return measuredMs < 1.0f ? 1.0f : measuredMs;
}

std::vector<float> PhysicsSlices(float dt)
{
    std::vector<float> slices;
    if (dt < 0.0001f) {
        slices.push_back(1.0f);
        return slices;
    }
    ForEachTimeSlice(dt, [&slices](float slice) { slices.push_back(slice); });
    return slices;
}

std::optional<uint32_t> AccumulateScriptTick(uint32_t& accumMs, float dt)
{
    // Each dt is rounded before it is added, so fractions are not carried: at 90 gathered, a dt of
    // 16.4 adds 16 and the call answers 106.
    accumMs += static_cast<uint32_t>(rtl::Round(dt));
    if (accumMs < 100) return std::nullopt;
    uint32_t total = accumMs;
    accumMs = 0;
    return total;
}

std::optional<float> FixedFrameTime()
{
    // The variable is read on the first call only; later changes to the environment have no
    // effect.
    static const std::optional<float> value = []() -> std::optional<float> {
        const char* text = std::getenv("YORV_FIXED_FRAME_MS");
        if (!text || !*text) return std::nullopt;
        auto v = rtl::ParseFloat(text);
        if (!v || *v <= 0) return std::nullopt;
        return static_cast<float>(*v);
    }();
    return value;
}
