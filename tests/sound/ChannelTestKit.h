#pragma once
// A loopback sound core with a fake fade clock, and a run of rendered sound
// that drives the channels as the engine does: chunks of at most 10 ms, the
// channels ticked after each chunk, the stream pass every 50 ms of sound.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "SoundTestKit.h"
#include "sound/SE_Channels.h"
#include "sound/SE_Core.h"
#include "support/TestSupport.h"

namespace snd_test {

inline std::atomic<uint32_t> FakeMs{1000};
inline uint32_t FakeClock()
{
    return FakeMs.load();
}

class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SoundCore = &Core;
        ASSERT_EQ(Core.Init(nullptr), 0);
        Dir = yorv_test::MakeTempDir();
        SetSoundClock(&FakeClock);
    }
    void TearDown() override
    {
        SetSoundClock(nullptr);
        Core.Close();
        SoundCore = nullptr;
    }
    // A 16-bit WAVE of a sine at amplitude 0.5.
    std::string Sine(const std::string& name, double seconds, uint16_t channels = 2, double hz = 440)
    {
        const auto frames = static_cast<uint32_t>(seconds * 44100);
        yorv_test::WriteText(Dir + "/" + name, Wave(channels, 44100, 16, Sine16(channels, 44100, hz, 0.5, frames)));
        return Dir + "/" + name;
    }
    // Renders ms of sound; after every chunk the tick runs, and after every
    // 50 ms the stream pass.
    TStereo Run(int ms, const std::function<void(int dt)>& tick, const std::function<void()>& pass = {})
    {
        TStereo all;
        for (int done = 0; done < ms; done += 10) {
            const TStereo s = Render(*Core.Device(), FramesOfMs(10));
            all.Samples.insert(all.Samples.end(), s.Samples.begin(), s.Samples.end());
            FakeMs += 10;
            Rendered_ += 10;
            if (tick) tick(10);
            if (Rendered_ % 50 == 0 && pass) pass();
        }
        return all;
    }
    // The level in dB of the last `ms` of s against a sine of amplitude 0.5.
    static double LevelDb(const TStereo& s, int ms = 40)
    {
        const size_t n = FramesOfMs(ms);
        const size_t from = s.Frames() > n ? s.Frames() - n : 0;
        const double l = Rms(s, 0, from, n), r = Rms(s, 1, from, n);
        return Db(std::sqrt((l * l + r * r) / 2) / (0.5 / M_SQRT2));
    }

    DeviceKindScope Kind{snd::TDeviceKind::Loopback};
    TSoundCore Core;
    std::string Dir;
    int Rendered_ = 0;
};

}  // namespace snd_test
