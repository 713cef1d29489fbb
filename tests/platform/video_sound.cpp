// A video's sound track on the loopback sound device: it plays with the
// picture, pauses with it, is absent from a clip without one, and is skipped
// when no sound device is open.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/snd.h"
#include "platform/video.h"
#include "support/TestSupport.h"
#include "tests/render/VideoKit.h"

namespace {

// Sets the sound device kind for one test and puts the former one back. Device stays null for the
// kind None or when none could be created, so tests that need sound check it first. Declare the
// scope before the video: locals are destroyed in reverse order, so the video goes while the
// device is still open.
class LoopbackScope {
public:
    // The former kind is read in the initializer list, before the body replaces it.
    explicit LoopbackScope(snd::TDeviceKind kind) : Saved_(snd::DeviceKind())
    {
        snd::SetDeviceKind(kind);
        if (kind != snd::TDeviceKind::None) snd::CreateDevice(Device);
    }
    ~LoopbackScope()
    {
        // The device is closed and released before the kind is restored, so that nothing of this
        // test remains under the old setting.
        if (Device) Device->Close();
        Device.reset();
        snd::SetDeviceKind(Saved_);
    }
    std::shared_ptr<snd::IDevice> Device;

private:
    snd::TDeviceKind Saved_;
};

// A 440 Hz tone with a peak of 16000, about 0.49 of full scale; the level expected in the playing
// test is worked out from that peak.
std::vector<int16_t> Sine(double seconds)
{
    std::vector<int16_t> out(size_t(seconds * video::SoundRate));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(std::lround(16000 * std::sin(2 * M_PI * 440 * double(i) / video::SoundRate)));
    return out;
}

// Ten pictures at 10 a second last exactly as long as the one-second tone. A null sound pointer
// writes the clip without a track.
std::string WriteWithSound(const std::string& path, uint32_t size, bool withSound)
{
    std::vector<std::vector<uint32_t>> pictures(10, std::vector<uint32_t>(size_t(size) * size, 0xFF406080));
    const std::vector<int16_t> sound = Sine(1.0);
    std::string why;
    EXPECT_TRUE(video::WriteClip(path, size, size, 10, pictures, 4, why, withSound ? &sound : nullptr)) << why;
    return path;
}

// RMS of the left channel over `steps` frames of 20 ms, the video moved on
// with each.
double PlayAndMeasure(video::IVideo& v, snd::IDevice& device, int steps)
{
    // A fiftieth of a second, matching the 0.02 s the video advances per step, so that sound and
    // picture move at the same pace. The buffer holds left and right samples in turn, hence the
    // factor 2 and the step of 2 in the sum.
    const uint32_t frames = video::SoundRate / 50;
    std::vector<float> out(size_t(frames) * 2);
    double sum = 0;
    size_t n = 0;
    for (int i = 0; i < steps; ++i) {
        v.Advance(0.02);
        v.Update();
        EXPECT_EQ(device.RenderSamples(out.data(), frames), 0);
        for (size_t k = 0; k < out.size(); k += 2, ++n) sum += double(out[k]) * out[k];
    }
    return std::sqrt(sum / double(std::max<size_t>(n, 1)));
}

class VideoSound : public ::testing::TestWithParam<videokit::TKind> {};

TEST_P(VideoSound, TrackPlaysAndPausesWithThePicture)
{
    LoopbackScope scope(snd::TDeviceKind::Loopback);
    if (!scope.Device) GTEST_SKIP() << "no loopback sound device";
    const auto kind = GetParam();
    std::string why;
    auto v = video::Open(WriteWithSound(yorv_test::MakeTempDir() + "/s" + kind.Ext, kind.Size, true), 2048, why);
    ASSERT_TRUE(v) << why;
    EXPECT_TRUE(v->HasSound());
    v->Update();
    v->Run();
    // The first 100 ms are played but not measured, so the start of the track does not pull the
    // level down.
    PlayAndMeasure(*v, *scope.Device, 5);
    // The expected level is 16000 / 32768 = 0.488, divided by the square root of 2 for the RMS of
    // a sine and again for the 3 dB, which gives 0.244. All running steps together take 0.7 s, so
    // the clip does not reach its end during the test.
    const double playing = PlayAndMeasure(*v, *scope.Device, 20);
    // A mono track reaches each side of the stereo ring 3 dB down.
    EXPECT_NEAR(playing, 16000.0 / 32768 / std::sqrt(2.0) / std::sqrt(2.0), 0.03) << "the sine plays";
    v->Pause();
    EXPECT_LT(PlayAndMeasure(*v, *scope.Device, 5), 0.01) << "paused: silent";
    v->Run();
    EXPECT_GT(PlayAndMeasure(*v, *scope.Device, 10), 0.2) << "on again";
    v->Stop();
    EXPECT_LT(PlayAndMeasure(*v, *scope.Device, 5), 0.01) << "stopped: silent";
}

TEST_P(VideoSound, WithoutATrackThePicturePlaysSilent)
{
    LoopbackScope scope(snd::TDeviceKind::Loopback);
    if (!scope.Device) GTEST_SKIP() << "no loopback sound device";
    const auto kind = GetParam();
    std::string why;
    auto v = video::Open(WriteWithSound(yorv_test::MakeTempDir() + "/q" + kind.Ext, kind.Size, false), 2048, why);
    ASSERT_TRUE(v) << why;
    EXPECT_FALSE(v->HasSound());
    v->Run();
    // Exactly zero, without the tolerance of the paused case: with no track, nothing at all may be
    // mixed in.
    EXPECT_EQ(PlayAndMeasure(*v, *scope.Device, 10), 0.0);
}

// The clip does have a track here, yet HasSound must be false and the picture must still appear.
TEST_P(VideoSound, NoSoundDeviceSkipsTheTrack)
{
    LoopbackScope scope(snd::TDeviceKind::None);
    const auto kind = GetParam();
    std::string why;
    auto v = video::Open(WriteWithSound(yorv_test::MakeTempDir() + "/n" + kind.Ext, kind.Size, true), 2048, why);
    ASSERT_TRUE(v) << why;
    EXPECT_FALSE(v->HasSound());
    v->Run();
    v->Advance(0.5);
    v->Update();
    EXPECT_TRUE(v->HasPicture());
}

// At its end the track falls silent by itself: the ring would otherwise loop
// its last second for ever once the video is no longer updated.
TEST_P(VideoSound, TrackFallsSilentAtTheEnd)
{
    LoopbackScope scope(snd::TDeviceKind::Loopback);
    if (!scope.Device) GTEST_SKIP() << "no loopback sound device";
    const auto kind = GetParam();
    std::string why;
    auto v = video::Open(WriteWithSound(yorv_test::MakeTempDir() + "/e" + kind.Ext, kind.Size, true), 2048, why);
    ASSERT_TRUE(v) << why;
    v->Run();
    // Fifty steps of 20 ms cover the clip's whole second.
    PlayAndMeasure(*v, *scope.Device, 50);
    EXPECT_EQ(v->GetPosition(), v->GetStopTime());
    // Half a second is rendered in one call with no Update between, so the silence has to come
    // from what the device already holds.
    const uint32_t frames = video::SoundRate / 2;
    std::vector<float> out(size_t(frames) * 2);
    ASSERT_EQ(scope.Device->RenderSamples(out.data(), frames), 0);
    // The peak over both channels is taken, not the RMS, so that a short leftover burst is not
    // averaged away.
    double peak = 0;
    for (float x : out) peak = std::max(peak, double(std::fabs(x)));
    EXPECT_LT(peak, 0.01) << "no update after the end, and still silent";
}

// Skipping the first character drops the extension's dot, which GoogleTest does not allow in a
// test name: ".avi" gives "avi".
INSTANTIATE_TEST_SUITE_P(Kinds, VideoSound, ::testing::ValuesIn(videokit::Kinds),
                         [](const auto& p) { return std::string(p.param.Ext + 1); });

}  // namespace
