// The sound device's secondary buffers on OpenAL's loopback device: levels,
// cursors, 3D rolloff and the beyond-max mute, duplicates, the source pool,
// the streamed ring, and the device choice.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dxerr.h"
#include "platform/snd.h"
#include "sound/SE_Core.h"
#include "SoundTestKit.h"

namespace {

using namespace snd_test;

// About 0.354. Levels below are divided by it before Db, so 0 dB means the tone came through at
// unity gain and a negative figure is the attenuation.
constexpr double SineRms = 0.5 / M_SQRT2;  // of the test tone, amplitude 0.5

// A loopback device with its listener, as the sound core opens it.
struct TLoopback {
    // Declared first, so the kind is in place before the constructor body calls CreateDevice and
    // is destroyed only after the destructor has closed the device.
    DeviceKindScope Kind{snd::TDeviceKind::Loopback};
    std::shared_ptr<snd::IDevice> Device;
    std::shared_ptr<snd::ISoundBuffer> Primary;
    std::shared_ptr<snd::IListener> Listener;

    TLoopback()
    {
        // Loopback is part of OpenAL Soft: not having it is a failure.
        EXPECT_EQ(snd::CreateDevice(Device), 0);
        // EXPECT does not leave the constructor, so without a device it returns here with Primary
        // and Listener null; OnLoopback asserts Device before it runs a check.
        if (!Device) return;
        snd::TBufferDesc desc;
        desc.Flags = snd::DSBCAPS_PRIMARYBUFFER | snd::DSBCAPS_CTRL3D | snd::DSBCAPS_CTRLVOLUME;
        EXPECT_EQ(Device->CreateSoundBuffer(desc, Primary), 0);
        EXPECT_EQ(Primary->GetListener(Listener), 0);
        // The 3D cases start from this factor: the 18 dB step in the rolloff case is 2 to the
        // power of 3.
        Listener->SetRolloffFactor(3.0f, snd::DS3D_IMMEDIATE);
    }
    ~TLoopback()
    {
        // Some checks have closed the device already, so this relies on Close accepting a repeated
        // call, which ClosedDeviceRefusesEveryCall exercises.
        if (Device) Device->Close();
    }

    // Creates a 16-bit 44100 Hz buffer exactly as long as data and fills it. A refusal is not
    // reported as a test failure here: the caller gets nullptr and, if it passed result, the code,
    // so cases can expect the error. The code is stored before the early return for that reason.
    std::shared_ptr<snd::ISoundBuffer> Make(uint32_t flags, uint16_t channels, const std::string& data,
                                            bool streamed = false, int32_t* result = nullptr)
    {
        snd::TWaveFormat f{snd::WAVE_FORMAT_PCM, channels, 44100, 0, static_cast<uint16_t>(channels * 2), 16};
        f.AvgBytesPerSec = f.BlockAlign * f.SamplesPerSec;
        snd::TBufferDesc desc;
        desc.Flags = flags;
        desc.BufferBytes = static_cast<uint32_t>(data.size());
        desc.Format = &f;
        desc.Streamed = streamed;
        std::shared_ptr<snd::ISoundBuffer> b;
        const int32_t r = Device->CreateSoundBuffer(desc, b);
        if (result) *result = r;
        if (r != 0) return nullptr;
        Write(*b, 0, data);
        return b;
    }

    // A locked range that runs past the end of the buffer comes back in two pieces, the second one
    // starting at the buffer's beginning, so data is split at n1. The ASSERTs leave only this
    // function, not the check that called it.
    static void Write(snd::ISoundBuffer& b, uint32_t offset, const std::string& data)
    {
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        ASSERT_EQ(b.Lock(offset, static_cast<uint32_t>(data.size()), &p1, &n1, &p2, &n2, 0), 0);
        std::memcpy(p1, data.data(), n1);
        if (n2) std::memcpy(p2, data.data() + n1, n2);
        ASSERT_EQ(b.Unlock(p1, n1, p2, n2), 0);
    }

    // A loopback device mixes only when asked for frames, so these calls are the clock of the
    // tests: cursors and one-shot ends move by the milliseconds rendered, not by real time.
    TStereo RenderMs(double ms) { return Render(*Device, FramesOfMs(ms)); }
};

// RMS of both sides together.
double Level(const TStereo& s, size_t from, size_t count)
{
    // Averages the power of the sides, not their amplitudes. Two sides at 0.354 give 0.354, while
    // the same tone on one side alone gives 0.25, 3 dB less.
    const double l = Rms(s, 0, from, count), r = Rms(s, 1, from, count);
    return std::sqrt((l * l + r * r) / 2);
}

// The position is in bytes, so the stereo cases multiply frames by 4 before comparing.
uint32_t PlayCursor(snd::ISoundBuffer& b)
{
    uint32_t play = 0;
    EXPECT_EQ(b.GetCurrentPosition(&play, nullptr), 0);
    return play;
}

// One second holds 1000 whole periods of the tone, so a looping buffer joins end to start without
// a jump that would disturb the measured level.
const std::string OneSecondStereo = Sine16(2, 44100, 1000, 0.5, 44100);
const std::string OneSecondMono = Sine16(1, 44100, 1000, 0.5, 44100);

// One check on a fresh loopback device.
struct TCase {
    const char* Name;
    std::function<void(TLoopback&)> Check;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const TCase& c, std::ostream* os) { *os << c.Name; }

const TCase Cases[] = {
    {"VolumeRowsGiveTheirGain",
     [](TLoopback& l) {
         // Volumes are hundredths of a decibel: -833 must measure -8.33 dB against SineRms.
         for (int32_t mB : {0, -100, -222, -833, -2000, -4500}) {
             auto b = l.Make(snd::DSBCAPS_CTRLVOLUME, 2, OneSecondStereo);
             ASSERT_EQ(b->SetVolume(mB), 0);
             ASSERT_EQ(b->Play(0, 0, snd::DSBPLAY_LOOPING), 0);
             const TStereo s = l.RenderMs(120);
             // The first 20 ms are left out so that the start of playback does not weigh on the
             // level; the remaining 100 ms hold 100 whole periods of the tone.
             const double got = Db(Level(s, FramesOfMs(20), FramesOfMs(100)) / SineRms);
             EXPECT_NEAR(got, mB / 100.0, 0.05) << mB;
             // Whatever still plays is mixed into the same output, so a loop left running would
             // add to the next row's level.
             b->Stop();
         }
         auto b = l.Make(snd::DSBCAPS_CTRLVOLUME, 2, OneSecondStereo);
         int32_t v = 0;
         // Both values lie one step outside the range -10000 to 0. They must be refused without
         // touching the stored volume, which is why a fresh buffer still reads 0 afterwards.
         EXPECT_EQ(b->SetVolume(-10001), dxerr::DSERR_INVALIDPARAM);
         EXPECT_EQ(b->SetVolume(1), dxerr::DSERR_INVALIDPARAM);
         EXPECT_EQ(b->GetVolume(v), 0);
         EXPECT_EQ(v, 0);
         ASSERT_EQ(b->SetVolume(-833), 0);
         EXPECT_EQ(b->GetVolume(v), 0);
         EXPECT_EQ(v, -833);
     }},
    {"PlayWhilePlayingKeepsTheOffset",
     [](TLoopback& l) {
         auto b = l.Make(snd::DSBCAPS_CTRLVOLUME, 2, OneSecondStereo);
         ASSERT_EQ(b->Play(0, 0, 0), 0);
         l.RenderMs(200);
         const uint32_t before = PlayCursor(*b);
         // 200 ms of stereo are 35280 bytes; the bound of 150 ms, 26460 bytes, leaves room for a
         // cursor that trails the rendered frames.
         EXPECT_GT(before, 4u * FramesOfMs(150));
         // A second Play only changes the looping flag: the cursor must not go back to 0.
         ASSERT_EQ(b->Play(0, 0, snd::DSBPLAY_LOOPING), 0);
         EXPECT_GE(PlayCursor(*b), before);
         uint32_t status = 0;
         b->GetStatus(status);
         EXPECT_EQ(status, snd::DSBSTATUS_PLAYING | snd::DSBSTATUS_LOOPING);
         // Stop keeps the position; a one-shot at its end is back at 0.
         ASSERT_EQ(b->Stop(), 0);
         const uint32_t stopped = PlayCursor(*b);
         EXPECT_GE(stopped, before);
         ASSERT_EQ(b->Play(0, 0, 0), 0);
         // About 200 ms of the second have been played and this Play does not loop, so 1000 ms
         // runs well past the end. The finished buffer must then report no status, rewind and hand
         // its source back.
         l.RenderMs(1000);
         b->GetStatus(status);
         EXPECT_EQ(status, 0u);
         EXPECT_EQ(PlayCursor(*b), 0u);
         EXPECT_EQ(l.Device->SourcesInUse(), 0u);
     }},
    {"MonoNon3DPlaysAtZeroDecibelsEachSide",
     [](TLoopback& l) {
         auto b = l.Make(snd::DSBCAPS_CTRLVOLUME, 1, OneSecondMono);
         ASSERT_EQ(b->Play(0, 0, snd::DSBPLAY_LOOPING), 0);
         const TStereo s = l.RenderMs(120);
         // Each side is measured alone, since a mono sound spread at -3 dB per side would be wrong
         // here although it is audible on both.
         for (int side : {0, 1})
             EXPECT_NEAR(Db(Rms(s, side, FramesOfMs(20), FramesOfMs(100)) / SineRms), 0.0, 0.05) << side;
     }},
    {"RolloffThreeCosts18DecibelsAtTwiceTheMinimum",
     [](TLoopback& l) {
         // The gain follows (distance / minimum) to the power of minus the rolloff. At 10 it is 1;
         // at 20 with factor 3 it is 1/8, or -18.06 dB. A plain inverse law, 10 / (10 + 3 * 10),
         // would give only -12.04 dB.
         double level[2] = {};
         for (int i = 0; i < 2; ++i) {
             auto b = l.Make(snd::DSBCAPS_CTRLVOLUME | snd::DSBCAPS_CTRL3D, 1, OneSecondMono);
             std::shared_ptr<snd::I3DBuffer> b3;
             ASSERT_EQ(b->Get3DBuffer(b3), 0);
             b3->SetMinDistance(10, snd::DS3D_IMMEDIATE);
             b3->SetPosition({0, 0, 10.0f * (i + 1)}, snd::DS3D_IMMEDIATE);
             ASSERT_EQ(b->Play(0, 0, snd::DSBPLAY_LOOPING), 0);
             const TStereo s = l.RenderMs(120);
             level[i] = Level(s, FramesOfMs(20), FramesOfMs(100));
             b->Stop();
         }
         EXPECT_NEAR(Db(level[1] / level[0]), -18.06, 0.05);

         // The listener's rolloff reaches a source that is playing already.
         auto b = l.Make(snd::DSBCAPS_CTRLVOLUME | snd::DSBCAPS_CTRL3D, 1, OneSecondMono);
         std::shared_ptr<snd::I3DBuffer> b3;
         ASSERT_EQ(b->Get3DBuffer(b3), 0);
         b3->SetMinDistance(10, snd::DS3D_IMMEDIATE);
         b3->SetPosition({0, 0, 20}, snd::DS3D_IMMEDIATE);
         ASSERT_EQ(b->Play(0, 0, snd::DSBPLAY_LOOPING), 0);
         l.RenderMs(50);
         l.Listener->SetRolloffFactor(1.0f, snd::DS3D_IMMEDIATE);
         const TStereo s = l.RenderMs(120);
         // level[0] was taken at the minimum distance, where the gain is 1 for every rolloff, so
         // it still serves as the reference. With factor 1, twice the distance gives 1/2, or -6.02
         // dB.
         EXPECT_NEAR(Db(Level(s, FramesOfMs(20), FramesOfMs(100)) / level[0]), -6.02, 0.05);
     }},
    {"ASoundOnTheRightIsHeardOnTheRight",
     [](TLoopback& l) {
         // The engine's world is left-handed: x is to the right of a
         // listener looking along z with y up.
         for (float x : {10.0f, -10.0f}) {
             auto b = l.Make(snd::DSBCAPS_CTRLVOLUME | snd::DSBCAPS_CTRL3D, 1, OneSecondMono);
             std::shared_ptr<snd::I3DBuffer> b3;
             ASSERT_EQ(b->Get3DBuffer(b3), 0);
             b3->SetMinDistance(10, snd::DS3D_IMMEDIATE);
             b3->SetPosition({x, 0, 0}, snd::DS3D_IMMEDIATE);
             ASSERT_EQ(b->Play(0, 0, snd::DSBPLAY_LOOPING), 0);
             const TStereo s = l.RenderMs(120);
             const double left = Rms(s, 0, FramesOfMs(20), FramesOfMs(100));
             const double right = Rms(s, 1, FramesOfMs(20), FramesOfMs(100));
             // A factor of two, 6 dB, settles which side is louder without fixing the exact
             // panning. Swapped sides would fail for both positions.
             if (x > 0) EXPECT_GT(right, 2 * left);
             else EXPECT_GT(left, 2 * right);
             b->Stop();
         }
     }},
    {"SilentBeyondMaxOnlyAfterTheCommit",
     [](TLoopback& l) {
         auto b = l.Make(snd::DSBCAPS_CTRLVOLUME | snd::DSBCAPS_CTRL3D | snd::DSBCAPS_MUTE3DATMAXDISTANCE, 1,
                         OneSecondMono);
         std::shared_ptr<snd::I3DBuffer> b3;
         ASSERT_EQ(b->Get3DBuffer(b3), 0);
         b3->SetMinDistance(40, snd::DS3D_DEFERRED);
         b3->SetMaxDistance(100, snd::DS3D_DEFERRED);
         b3->SetPosition({0, 0, 50}, snd::DS3D_DEFERRED);
         // Puts the deferred distances and position into force before Play. The source is then at
         // 50, past the minimum of 40 but inside the maximum of 100, so it is quieter yet audible.
         l.Listener->CommitDeferredSettings();
         ASSERT_EQ(b->Play(0, 0, snd::DSBPLAY_LOOPING), 0);
         const double near = Level(l.RenderMs(60), FramesOfMs(20), FramesOfMs(40));
         EXPECT_GT(near, 1e-4);

         b3->SetPosition({0, 0, 200}, snd::DS3D_DEFERRED);
         // The move to 200 is still pending, so the level has to stay within one percent of the
         // earlier one and the mute must not show yet.
         EXPECT_NEAR(Level(l.RenderMs(60), FramesOfMs(20), FramesOfMs(40)), near, near * 0.01);
         EXPECT_FALSE(b3->MutedAtMaxDistance());
         l.Listener->CommitDeferredSettings();
         EXPECT_TRUE(b3->MutedAtMaxDistance());
         // The 20 ms skipped here give the level time to drop after the commit; from then on the
         // output has to be silence, not just a heavily attenuated tone.
         EXPECT_LT(Peak(l.RenderMs(60), 0, FramesOfMs(20), FramesOfMs(40)), 1e-6);
         // It plays on, and its cursor moves.
         uint32_t status = 0;
         b->GetStatus(status);
         EXPECT_TRUE(status & snd::DSBSTATUS_PLAYING);
         const uint32_t at = PlayCursor(*b);
         l.RenderMs(20);
         EXPECT_NE(PlayCursor(*b), at);
         // The listener coming close brings it back at the next commit.
         l.Listener->SetPosition({0, 0, 150}, snd::DS3D_DEFERRED);
         l.Listener->CommitDeferredSettings();
         EXPECT_FALSE(b3->MutedAtMaxDistance());
         EXPECT_GT(Level(l.RenderMs(60), FramesOfMs(20), FramesOfMs(40)), 1e-4);
     }},
    {"Stereo3DAndBadFormatsAreRefused",
     [](TLoopback& l) {
         int32_t r = 0;
         EXPECT_EQ(l.Make(snd::DSBCAPS_CTRLVOLUME | snd::DSBCAPS_CTRL3D, 2, OneSecondStereo, false, &r), nullptr);
         EXPECT_EQ(r, dxerr::DSERR_INVALIDPARAM);
         // Fields run tag, channels, rate, bytes per second, block align, bits. Each refused row
         // breaks one thing: the tag, three channels, 24 bits, a block align of 2 where stereo
         // needs 4, a byte rate of 17640 for 176400, a rate of 50, or a buffer of 2 bytes. The
         // last row is a valid 8-bit format with a 4-byte buffer.
         const struct {
             snd::TWaveFormat Format;
             uint32_t Bytes;
             int32_t Result;
         } rows[] = {
             {{3, 1, 44100, 88200, 2, 16}, 100, dxerr::DSERR_BADFORMAT},
             {{1, 3, 44100, 264600, 6, 16}, 100, dxerr::DSERR_BADFORMAT},
             {{1, 1, 44100, 132300, 3, 24}, 100, dxerr::DSERR_BADFORMAT},
             {{1, 2, 44100, 176400, 2, 16}, 100, dxerr::DSERR_INVALIDPARAM},
             {{1, 2, 44100, 17640, 4, 16}, 100, dxerr::DSERR_INVALIDPARAM},
             {{1, 1, 50, 100, 2, 16}, 100, dxerr::DSERR_INVALIDPARAM},
             {{1, 1, 44100, 88200, 2, 16}, 2, dxerr::DSERR_INVALIDPARAM},
             {{1, 1, 8000, 8000, 1, 8}, 4, dxerr::S_OK},
         };
         for (const auto& row : rows) {
             snd::TBufferDesc desc;
             desc.Flags = snd::DSBCAPS_CTRLVOLUME;
             desc.BufferBytes = row.Bytes;
             desc.Format = &row.Format;
             std::shared_ptr<snd::ISoundBuffer> b;
             EXPECT_EQ(l.Device->CreateSoundBuffer(desc, b), row.Result) << row.Format.FormatTag << " "
                                                                         << row.Format.Channels;
         }
     }},
    {"DuplicatesPlayOnTheirOwn",
     [](TLoopback& l) {
         auto a = l.Make(snd::DSBCAPS_CTRLVOLUME, 2, OneSecondStereo);
         ASSERT_EQ(a->SetVolume(-2000), 0);
         std::shared_ptr<snd::ISoundBuffer> b;
         ASSERT_EQ(l.Device->DuplicateSoundBuffer(a, b), 0);
         int32_t v = 0;
         // The copy takes over the volume set on the original before the duplication.
         b->GetVolume(v);
         EXPECT_EQ(v, -2000);
         EXPECT_EQ(b->Size(), a->Size());
         ASSERT_EQ(a->Play(0, 0, 0), 0);
         l.RenderMs(100);
         ASSERT_EQ(b->Play(0, 0, 0), 0);
         EXPECT_EQ(PlayCursor(*b), 0u);
         l.RenderMs(50);
         // The original had a lead of 100 ms; asking for 80 leaves 20 ms of slack for how the
         // cursors advance.
         EXPECT_GT(PlayCursor(*a), PlayCursor(*b) + 4u * FramesOfMs(80));
         a->Stop();
         uint32_t status = 0;
         b->GetStatus(status);
         EXPECT_EQ(status, snd::DSBSTATUS_PLAYING);
         // The duplicate plays the shared bytes at its own volume.
         b->SetVolume(0);
         const TStereo s = l.RenderMs(60);
         // The original is stopped, so only the duplicate is heard. A volume shared between the
         // two would show up as -20 dB.
         EXPECT_NEAR(Db(Level(s, FramesOfMs(20), FramesOfMs(40)) / SineRms), 0.0, 0.05);
     }},
    {"OutOfSourcesGivesOutOfMemory",
     [](TLoopback& l) {
         auto first = l.Make(snd::DSBCAPS_CTRLVOLUME, 2, OneSecondStereo);
         std::vector<std::shared_ptr<snd::ISoundBuffer>> playing = {first};
         ASSERT_EQ(first->Play(0, 0, snd::DSBPLAY_LOOPING), 0);
         int32_t r = 0;
         // The bound only keeps the loop finite: if no Play ever failed, r would still be 0 and
         // the check below would fail. The vector holds every playing copy so that none is
         // released and its source freed.
         while (playing.size() < 5000) {
             std::shared_ptr<snd::ISoundBuffer> copy;
             ASSERT_EQ(l.Device->DuplicateSoundBuffer(first, copy), 0);
             r = copy->Play(0, 0, snd::DSBPLAY_LOOPING);
             if (r != 0) {
                 // Starts at 1 so that a GetStatus that wrote nothing would be noticed; a buffer
                 // that got no source must not count as playing.
                 uint32_t status = 1;
                 copy->GetStatus(status);
                 EXPECT_EQ(status, 0u);
                 break;
             }
             playing.push_back(copy);
         }
         EXPECT_EQ(r, dxerr::DSERR_OUTOFMEMORY);
         // The count includes first, so 2063 duplicates play besides it.
         EXPECT_EQ(playing.size(), 2048u + 16u);  // the context's sources
         // A stopped buffer gives its source back.
         playing.back()->Stop();
         std::shared_ptr<snd::ISoundBuffer> copy;
         ASSERT_EQ(l.Device->DuplicateSoundBuffer(first, copy), 0);
         EXPECT_EQ(copy->Play(0, 0, 0), 0);
     }},
    {"AHalfRefilledAfterTheCursorLeftItPlaysTheNewData",
     [](TLoopback& l) {
         // Half a ring in bytes: 32768 stereo frames, about 743 ms. The quiet tone is a tenth of
         // the loud one, so stale data would measure -20 dB at the end.
         constexpr uint32_t Half = 131072;
         const std::string quiet = Sine16(2, 44100, 1000, 0.05, Half / 4);
         auto ring = l.Make(snd::DSBCAPS_CTRLVOLUME, 2, quiet + quiet, true);
         ASSERT_EQ(ring->Play(0, 0, snd::DSBPLAY_LOOPING), 0);
         // Into the second half, then 50 ms more, as the sound thread would.
         for (int i = 0; i < 200 && PlayCursor(*ring) < Half; ++i) l.RenderMs(10);
         ASSERT_GE(PlayCursor(*ring), Half);
         for (int i = 0; i < 5; ++i) l.RenderMs(10);
         l.Write(*ring, 0, Sine16(2, 44100, 1000, 0.5, Half / 4));
         // Round to the start of the ring again.
         for (int i = 0; i < 200 && PlayCursor(*ring) >= Half; ++i) l.RenderMs(10);
         ASSERT_LT(PlayCursor(*ring), Half);
         // Skips the seam, so the 100 ms measured next lie wholly inside the rewritten half.
         l.RenderMs(20);
         const TStereo s = l.RenderMs(100);
         EXPECT_NEAR(Db(Level(s, 0, s.Frames()) / SineRms), 0.0, 0.05);
         uint32_t status = 0;
         ring->GetStatus(status);
         EXPECT_EQ(status, snd::DSBSTATUS_PLAYING | snd::DSBSTATUS_LOOPING);
     }},
    {"ClosedDeviceRefusesEveryCall",
     [](TLoopback& l) {
         auto b = l.Make(snd::DSBCAPS_CTRLVOLUME, 2, OneSecondStereo);
         ASSERT_EQ(b->Play(0, 0, 0), 0);
         l.Device->Close();
         l.Device->Close();
         // The buffer outlives its device here: calls on it must return an error code, even though
         // it was playing when the device closed.
         EXPECT_EQ(b->Play(0, 0, 0), dxerr::DSERR_GENERIC);
         uint32_t status = 0;
         EXPECT_EQ(b->GetStatus(status), dxerr::DSERR_GENERIC);
         // A new device may open now.
         std::shared_ptr<snd::IDevice> again;
         EXPECT_EQ(snd::CreateDevice(again), 0);
         if (again) again->Close();
     }},
    {"EnvironmentChoosesTheDevice",
     [](TLoopback& l) {
         // The fixture's device makes way for the one that the core opens in Init.
         l.Device->Close();
         const struct {
             const char* Value;
             int32_t Init;
         } rows[] = {{"none", -1}, {"loopback", 0}, {"NONE", -1}};
         for (const auto& row : rows) {
             // Built from the kind in force before the environment changes it, so each row has its
             // own scope around the choice.
             DeviceKindScope restore(snd::DeviceKind());
             setenv("YORV_SND", row.Value, 1);
             snd::ChooseDeviceKindFromEnvironment();
             TSoundCore core;
             EXPECT_EQ(core.Init(nullptr), row.Init) << row.Value;
             core.Close();
         }
         // The environment belongs to the whole process, so the variable must not stay set for
         // later tests.
         unsetenv("YORV_SND");
     }},
    // 5.1 plays (front left and right heard), a 3D buffer stays mono.
    {"FivePointOnePlaysAndThreeDStaysMono",
     [](TLoopback& l) {
         std::string six;
         const std::string mono = Sine16(1, 44100, 1000, 0.5, 44100 / 4);
         // Copies each 2-byte mono sample into the first two of six channels and leaves the other
         // four silent. The result is 11025 frames of 12 bytes, 250 ms.
         for (size_t i = 0; i + 1 < mono.size(); i += 2)
             for (int c = 0; c < 6; ++c) six += c < 2 ? mono.substr(i, 2) : std::string(2, '\0');
         auto b = l.Make(snd::DSBCAPS_CTRLVOLUME, 6, six);
         ASSERT_NE(b, nullptr);
         ASSERT_EQ(b->Play(0, 0, 0), 0);
         const TStereo s = l.RenderMs(300);
         EXPECT_GT(Rms(s, 0, FramesOfMs(20), FramesOfMs(100)), 0.1);
         EXPECT_GT(Rms(s, 1, FramesOfMs(20), FramesOfMs(100)), 0.1);
         // This window runs from 260 to 290 ms, past the end of the sound. Data read as stereo
         // would last 750 ms and still be heard here.
         EXPECT_LT(Rms(s, 0, FramesOfMs(260), FramesOfMs(30)), 1e-4) << "a quarter second long";
         int32_t r = 0;
         // The code differs from the stereo 3D refusal, which is DSERR_INVALIDPARAM.
         EXPECT_EQ(l.Make(snd::DSBCAPS_CTRL3D, 6, six, false, &r), nullptr);
         EXPECT_EQ(r, dxerr::DSERR_BADFORMAT);
         // 6000 bytes are 1000 whole frames of three channels, so the channel count is what gets
         // refused, not the size.
         EXPECT_EQ(l.Make(snd::DSBCAPS_CTRLVOLUME, 3, std::string(6000, '\0'), false, &r), nullptr);
         EXPECT_EQ(r, dxerr::DSERR_BADFORMAT);
     }},
    {"TheDefaultDevicePumpsItsRings",
     [](TLoopback& l) {
         l.Device->Close();
         DeviceKindScope kind(snd::TDeviceKind::Default);
         std::shared_ptr<snd::IDevice> device;
         ASSERT_EQ(snd::CreateDevice(device), 0);  // the null driver of our configuration
         snd::TWaveFormat f{snd::WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16};
         snd::TBufferDesc desc;
         desc.Flags = snd::DSBCAPS_CTRLVOLUME;
         desc.BufferBytes = 262144;
         desc.Format = &f;
         desc.Streamed = true;
         std::shared_ptr<snd::ISoundBuffer> ring;
         ASSERT_EQ(device->CreateSoundBuffer(desc, ring), 0);
         ASSERT_EQ(ring->Play(0, 0, snd::DSBPLAY_LOOPING), 0);
         // This device is not driven by Render, so the test has to wait in real time. The ring
         // holds about 1.5 seconds, and its contents do not matter: only the playing status is
         // checked.
         std::this_thread::sleep_for(std::chrono::milliseconds(100));
         uint32_t status = 0;
         ring->GetStatus(status);
         EXPECT_TRUE(status & snd::DSBSTATUS_PLAYING);
         // The fixture's destructor closes only its own device, so this one is closed here.
         device->Close();
     }},
};

class SndCase : public ::testing::TestWithParam<TCase> {};

TEST_P(SndCase, OnLoopback)
{
    TLoopback l;
    ASSERT_NE(l.Device, nullptr);
    // An ASSERT that fails inside a check returns from that lambda only; l is still destroyed
    // afterwards and closes the device.
    GetParam().Check(l);
}

// GoogleTest needs these names to be unique and made of letters, digits or underscores, so a new
// case must follow that.
INSTANTIATE_TEST_SUITE_P(Snd, SndCase, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TCase>& p) { return std::string(p.param.Name); });

TEST(SndVolume, GainOfHundredthsOfADecibel)
{
    const struct {
        int32_t MB;
        double Db;
    } rows[] = {{0, 0}, {-100, -1}, {-833, -8.33}, {-4500, -45}, {-9999, -99.99}};
    for (const auto& r : rows) EXPECT_NEAR(Db(snd::GainFromVolume(r.MB)), r.Db, 0.05) << r.MB;
    // The lowest volume is exact silence, not the 0.00001 that -100 dB would give, while -9999 one
    // step above still follows the curve.
    EXPECT_EQ(snd::GainFromVolume(-10000), 0.0f);
}

}  // namespace
