// The sound buffers on the loopback device: the streamed ring's end of file,
// the volume curve, 3D distances, the controller link, duplicates and loads
// of files that cannot be played.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SoundTestKit.h"
#include "core/Errors.h"
#include "platform/dxerr.h"
#include "sound/SE_Buffers.h"
#include "sound/SE_Core.h"
#include "support/TestSupport.h"

namespace {

using namespace snd_test;

// The RMS of a sine is its amplitude over the square root of 2, here about 0.354. A measured level
// divided by this is the gain applied.
constexpr double SineRms = 0.5 / M_SQRT2;

class SoundBuffers : public ::testing::Test {
protected:
    void SetUp() override
    {
        SoundCore = &Core;
        // Loopback is part of OpenAL Soft: not having it is a failure.
        ASSERT_EQ(Core.Init(nullptr), 0);
        Dir = yorv_test::MakeTempDir();
    }
    void TearDown() override
    {
        // The buffers are locals of the test bodies and are gone by now. The pointer is cleared
        // after Close so that it does not outlive the fixture.
        Core.Close();
        SoundCore = nullptr;
    }
    std::string File(const std::string& name, const std::string& bytes)
    {
        yorv_test::WriteText(Dir + "/" + name, bytes);
        return Dir + "/" + name;
    }
    // Rendering is what makes time pass on a loopback device: without it no play position moves.
    TStereo RenderMs(double ms) { return Render(*Core.Device(), FramesOfMs(ms)); }
    double LevelNow()
    {
        const TStereo s = RenderMs(80);
        // The first 20 of the 80 ms are left out so that a volume change made just before has
        // settled. Each call also moves the sound on by 80 ms.
        const double l = Rms(s, 0, FramesOfMs(20), FramesOfMs(60)), r = Rms(s, 1, FramesOfMs(20), FramesOfMs(60));
        return std::sqrt((l * l + r * r) / 2);
    }
    template <class B>
    void Logged(B& b)
    {
        // Every buffer given this callback writes to the same Lines, so a test with several has to
        // clear it or look at the last line. The callback holds `this`, so the buffer must not
        // outlive the fixture.
        b.SetLogCallback([this](const std::string& line) { Lines.push_back(line); });
    }

    // Declared before Core, so the loopback choice is in force when Core is built and is put back
    // only after Core is destroyed.
    DeviceKindScope Kind{snd::TDeviceKind::Loopback};
    TSoundCore Core;
    std::string Dir;
    std::vector<std::string> Lines;
};

uint32_t Cursor(const TCustomSoundBuffer& b)
{
    // A byte offset inside the device buffer; for a ring it falls back towards 0 at each turn.
    uint32_t play = 0;
    b.DeviceBuffer()->GetCurrentPosition(&play, nullptr);
    return play;
}

TEST_F(SoundBuffers, TheRingFinishesAtTheFirstRefillPastTheHalfOfSilence)
{
    // Nothing, part of a 131072-byte block, exactly one block, one byte more, and more than two
    // blocks.
    const uint32_t rows[] = {0, 52920, 131072, 131073, 300000};
    for (uint32_t n : rows) {
        SCOPED_TRACE(n);
        std::string pcm = Sine16(2, 44100, 1000, 0.5, n / 4 + 1);
        // n / 4 + 1 whole frames are at least n bytes; the cut then gives exactly n, even where
        // that splits a frame, as with 131073.
        pcm.resize(n);
        TStreamSoundBuffer b;
        ASSERT_EQ(b.Load(File("s" + std::to_string(n) + ".wav", Wave(2, 44100, 16, pcm)), true), 0);
        ASSERT_EQ(b.Play(), 0);
        // n rounded up to whole blocks, with one block for an empty file: 131072 stays, 131073
        // gives 262144 and 300000 gives 393216.
        const uint64_t finishAt = n == 0 ? 131072 : (uint64_t(n) + 131071) / 131072 * 131072;
        // The play position counted from the start, rings included.
        uint64_t wraps = 0, played = 0, previous = 0;
        uint32_t last = 0;
        bool finished = false;
        for (int pass = 0; pass < 200 && !finished; ++pass) {
            for (int i = 0; i < 5; ++i) {
                RenderMs(10);
                const uint32_t c = Cursor(b);
                // 10 ms are only 1764 bytes, far less than a ring, so a cursor lower than the last
                // one means exactly one turn.
                if (c < last) wraps += TStreamSoundBuffer::RingSize;
                last = c;
            }
            // previous and played enclose the last 50 ms. The checks after the loop want finishAt
            // between them, which shows that the end is reported by the first refill past it and
            // not by an earlier one.
            previous = played;
            played = wraps + last;
            ASSERT_EQ(b.Refill(), 0);
            finished = b.IsFinished();
        }
        ASSERT_TRUE(finished);
        EXPECT_LT(previous, finishAt);
        EXPECT_GE(played, finishAt);
        // Nobody stops it: it plays on.
        const uint32_t at = Cursor(b);
        // 100 ms are 17640 bytes, too few for a whole turn, so a cursor that moves cannot land on
        // the same place.
        RenderMs(100);
        EXPECT_TRUE(b.GetPlaying());
        EXPECT_NE(Cursor(b), at);
        EXPECT_TRUE(b.IsLooped());
    }
}

TEST_F(SoundBuffers, SetVolumeGivesTheCurveAndPlayTheLogicalVolume)
{
    TFastSoundBuffer b;
    ASSERT_EQ(b.Load(File("tone.wav", Wave(2, 44100, 16, Sine16(2, 44100, 1000, 0.5, 44100))), true), 0);
    ASSERT_EQ(b.Play(), 0);
    // Device volumes are hundredths of a decibel: -833 is a factor of 10^(-8.33 / 20) = 0.383. The
    // 0.6 % tolerance is about 0.05 dB.
    b.SetVolume(-5000);
    EXPECT_EQ(b.GetVolume(), -833);
    EXPECT_NEAR(LevelNow() / SineRms, 0.383, 0.383 * 0.006);
    // Play hands over the logical volume without the curve, so the same setting now sounds at -50
    // dB, a factor of 0.00316.
    ASSERT_EQ(b.Play(), 0);
    EXPECT_EQ(b.GetVolume(), -5000);
    EXPECT_NEAR(LevelNow() / SineRms, 0.00316, 0.00316 * 0.006);
    EXPECT_EQ(b.LogicalVolume(), -5000);

    const struct {
        // V is the logical volume, D the device's. The rows fit D = V / (11 + V / 1000) cut toward
        // zero: -2000 / 9 gives -222 and -9500 / 1.5 gives -6333. From -10000 down, D stays at
        // -10000.
        int32_t V, D;
    } curve[] = {{0, 0},          {-1000, -100},   {-2000, -222},   {-5000, -833},  {-9000, -4500},
                 {-9500, -6333},  {-10000, -10000}, {-11000, -10000}, {-20000, -10000}};
    for (const auto& row : curve) {
        EXPECT_EQ(DeviceVolumeOf(row.V), row.D) << row.V;
        b.SetVolume(row.V);
        EXPECT_EQ(b.GetVolume(), row.D) << row.V;
        // The logical volume keeps the number it was given, even -20000; only the device value is
        // limited.
        EXPECT_EQ(b.LogicalVolume(), row.V);
    }
    // Play never hands the device a volume below silence.
    b.SetVolume(-20000);
    b.Play();
    EXPECT_EQ(b.GetVolume(), -10000);
}

TEST_F(SoundBuffers, SetDistancesRows)
{
    // A negative minimum becomes 0, a maximum not above the minimum becomes minimum + 1000, and a
    // priority below 1 becomes 1. So 200 and 100 give 200 and 1200.
    const struct {
        int32_t Min, Max, Priority;
        int32_t WantMin, WantMax, WantPriority;
    } rows[] = {{-5, 3, 0, 0, 3, 1}, {200, 100, 2, 200, 1200, 2}, {10, 10, -4, 10, 1010, 1}};
    for (const auto& row : rows) {
        TFast3DSoundBuffer b;
        ASSERT_EQ(b.Load(File("m.wav", Wave(1, 22050, 16, Sine16(1, 22050, 500, 0.5, 2205))), false), 0);
        b.SetDistances(row.Min, row.Max, row.Priority);
        EXPECT_EQ(b.MinDistance(), row.WantMin);
        EXPECT_EQ(b.MaxDistance(), row.WantMax);
        EXPECT_EQ(b.Priority(), row.WantPriority);
        // Deferred: the device has them after the commit.
        snd::TVec3 p, v;
        float mn = 0, mx = 0;
        b.Device3D()->GetCommitted(p, v, mn, mx);
        EXPECT_EQ(mn, 1.0f);
        Core.CommitListener();
        b.Device3D()->GetCommitted(p, v, mn, mx);
        EXPECT_EQ(mn, float(row.WantMin));
        EXPECT_EQ(mx, float(row.WantMax));
    }
}

TEST_F(SoundBuffers, ASecondControllerIsRefusedAndLogged)
{
    TFast3DSoundBuffer b;
    Logged(b);
    const std::string name = File("m.wav", Wave(1, 22050, 16, Sine16(1, 22050, 500, 0.5, 2205)));
    ASSERT_EQ(b.Load(name, false), 0);
    TEngineObject* source = new TEngineObject();
    ISoundObjectController* first = nullptr;
    // Starts as a pointer that is not null and is never followed, so the null found later proves
    // that a refusal writes to the variable.
    ISoundObjectController* second = reinterpret_cast<ISoundObjectController*>(&b);
    // Without a source there is no link and no complaint: the log checked further down holds only
    // the refusal's line.
    b.GetController(nullptr, first);
    EXPECT_EQ(first, nullptr);
    b.GetController(source, first);
    ASSERT_NE(first, nullptr);
    b.GetController(source, second);
    EXPECT_EQ(second, nullptr);
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(Lines[0], "TCustom3DSoundBuffer.GetController fault: link already exist. Index=" +
                            std::to_string(b.StartStamp()) + ", filename=" + name);

    // The controller moves the sound; the move reaches the device with the
    // 3D channel's commit and the listener's.
    first->Update(MakeVector3(1, 2, 3), MakeVector3(0, 0, 4));
    EXPECT_TRUE(b.Dirty());
    b.Commit3D();
    EXPECT_FALSE(b.Dirty());
    Core.CommitListener();
    snd::TVec3 p, v;
    float mn = 0, mx = 0;
    b.Device3D()->GetCommitted(p, v, mn, mx);
    EXPECT_EQ(p.z, 3.0f);
    EXPECT_EQ(v.z, 4.0f);
    void* found = nullptr;
    // Asking the link for the interface gives the same pointer that GetController handed out.
    ASSERT_TRUE(b.Link()->QueryInterface(IID_ISoundObjectController, &found));
    EXPECT_EQ(found, first);
    source->Free();
    EODestroyManager().Process();
}

TEST_F(SoundBuffers, FreeingTheSourceStopsALoopAndAOneShotPlaysOn)
{
    const std::string name = File("m.wav", Wave(1, 22050, 16, Sine16(1, 22050, 500, 0.5, 22050)));
    for (bool loop : {true, false}) {
        SCOPED_TRACE(loop ? "loop" : "one-shot");
        TFast3DSoundBuffer b;
        ASSERT_EQ(b.Load(name, loop), 0);
        TEngineObject* source = new TEngineObject();
        ISoundObjectController* c = nullptr;
        b.GetController(source, c);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(b.Play(), 0);
        RenderMs(50);
        // Another message: the link answers code 1 from inside the
        // source's own pass over its subscribers.
        source->NotifyAllSubscribers(EM_FOLLOW_ME, 0);
        TEngineObject* second = new TEngineObject();
        // A buffer with a link refuses another controller, so the old link has to go before the
        // second source can get one.
        b.ReleaseLink();
        b.GetController(second, c);
        ASSERT_NE(c, nullptr);
        // The one-shot lasts 1 s and only 50 ms have been rendered, so it is still sounding from
        // the first Play.
        if (loop) {
            ASSERT_EQ(b.Play(), 0);
        }
        second->Free();  // the link hears code 1 inside second's Free
        EXPECT_EQ(b.Link(), nullptr);
        // A loop would sound on for ever without its source, while a one-shot comes to its own
        // end. The link is gone in both cases.
        EXPECT_EQ(b.GetPlaying(), !loop);
        source->Free();
        EODestroyManager().Process();
    }
}

TEST_F(SoundBuffers, DestroyingTheBufferFreesItsLink)
{
    TEngineObject* source = new TEngineObject();
    {
        TFast3DSoundBuffer b;
        ASSERT_EQ(b.Load(File("m.wav", Wave(1, 22050, 16, Sine16(1, 22050, 500, 0.5, 2205))), false), 0);
        ISoundObjectController* c = nullptr;
        b.GetController(source, c);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(source->Subscribers().size(), 1u);
    }
    // The subscription ends with the buffer; otherwise the Free below would notify a link that no
    // longer exists.
    EXPECT_TRUE(source->Subscribers().empty());
    source->Free();
}

TEST_F(SoundBuffers, UnplayableFilesFailWithBadFormatAndStaySilent)
{
    const std::string bad = File("bad.wav", Riff(Chunk("data", std::string(400, 'x'))));
    TFastSoundBuffer fast;
    Logged(fast);
    EXPECT_EQ(fast.Load(bad, false), dxerr::DSERR_BADFORMAT);
    // Play fails too but adds no line of its own: the log still holds only the one from Load.
    EXPECT_EQ(fast.Play(), -1);
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(Lines[0], "ERR TFastSoundBuffer.LoadSound fault: " + bad + " - no fmt chunk");

    // A missing file loads nothing and says nothing.
    Lines.clear();
    // The result is 0 as for a good file, so a 0 from Load does not prove that there is something
    // to play.
    EXPECT_EQ(fast.Load(Dir + "/none.wav", false), 0);
    EXPECT_TRUE(Lines.empty());

    // A ring playing a theme goes silent instead of replaying it.
    TStreamSoundBuffer ring;
    Logged(ring);
    ASSERT_EQ(ring.Load(File("tone.wav", Wave(2, 44100, 16, Sine16(2, 44100, 1000, 0.5, 88200))), true), 0);
    ring.SetVolume(0);
    ASSERT_EQ(ring.Play(), 0);
    EXPECT_GT(LevelNow(), 0.3);
    EXPECT_EQ(ring.Load(bad, true), dxerr::DSERR_BADFORMAT);
    EXPECT_TRUE(ring.IsFinished());
    ring.Play();
    // The peak has to be exactly 0 over the whole 200 ms, because even one sample left over from
    // the 2 s tone would show up here.
    EXPECT_EQ(Peak(RenderMs(200), 0, 0, FramesOfMs(200)), 0.0);
    EXPECT_EQ(Lines.back(), "ERR TStreamSoundBuffer.LoadSound fault: " + bad + " - no fmt chunk");
}

TEST_F(SoundBuffers, ARingThatCannotBeMadeAnewIsReported)
{
    TStreamSoundBuffer ring;
    ASSERT_EQ(ring.Load(File("a.wav", Wave(1, 44100, 16, Sine16(1, 44100, 1000, 0.5, 4410))), true), 0);
    ASSERT_NE(ring.DeviceBuffer(), nullptr);
    // A rate the device does not play: the new buffer is refused.
    const std::string odd = File("b.wav", Wave(2, 50, 16, std::string(400, '\0')));
    EXPECT_EQ(ring.Load(odd, true), dxerr::DSERR_INVALIDPARAM);
    // The old device buffer is gone as well, so the failed load leaves the ring with none.
    EXPECT_EQ(ring.DeviceBuffer(), nullptr);
    EXPECT_TRUE(yorv_test::Reported("TStreamSoundBuffer.LoadSound: " + odd));
    // Without a device buffer Refill still returns 0, so a regular pass over the rings sees no
    // failure here; only Play returns -1.
    EXPECT_EQ(ring.Refill(), 0);
    EXPECT_EQ(ring.Play(), -1);
    // The next good file makes the ring again.
    EXPECT_EQ(ring.Load(Dir + "/a.wav", true), 0);
    EXPECT_EQ(ring.Play(), 0);
}

TEST_F(SoundBuffers, AStaticBufferIsTheSizeOfWhatWasDelivered)
{
    std::string wave = Wave(1, 8000, 8, std::string(1000, '\x90'));
    // Offset 40 is the data chunk's size field: 12 bytes of RIFF header, 24 of fmt chunk and 4 of
    // id come first. The bytes are 0x000F4240 with the low one first, and the length 4 is passed
    // because the last is a zero.
    wave.replace(40, 4, std::string("\x40\x42\x0F\x00", 4));  // the data chunk claims 1000000 bytes
    TFastSoundBuffer b;
    ASSERT_EQ(b.Load(File("claim.wav", wave), false), 0);
    EXPECT_EQ(b.BufferSize(), 1000);
    EXPECT_EQ(b.DeviceBuffer()->Size(), 1000u);

    // A sound shorter than the smallest buffer is padded with silence.
    TFastSoundBuffer tiny;
    ASSERT_EQ(tiny.Load(File("tiny.wav", Wave(1, 8000, 8, "\x90")), false), 0);
    // The file holds a single byte of sound; the buffer is filled up to 4.
    EXPECT_EQ(tiny.BufferSize(), 4);
}

TEST_F(SoundBuffers, DuplicatesShareTheSoundAndPlayOnTheirOwn)
{
    TFast3DSoundBuffer b;
    const std::string name = File("m.wav", Wave(1, 22050, 16, Sine16(1, 22050, 500, 0.5, 22050)));
    ASSERT_EQ(b.Load(name, true), 0);
    std::unique_ptr<TCustomSoundBuffer> copy = b.Duplicate();
    ASSERT_NE(copy, nullptr);
    // Duplicate returns the base type, yet the copy has to be a 3D buffer with a 3D interface of
    // its own.
    auto* copy3D = dynamic_cast<TFast3DSoundBuffer*>(copy.get());
    ASSERT_NE(copy3D, nullptr);
    EXPECT_NE(copy3D->Device3D(), nullptr);
    EXPECT_EQ(copy->FileName(), name);
    EXPECT_EQ(copy->BufferSize(), b.BufferSize());
    EXPECT_TRUE(copy->IsLooped());
    EXPECT_EQ(copy->LogicalVolume(), -10000);
    ASSERT_EQ(b.Play(), 0);
    RenderMs(100);
    ASSERT_EQ(copy->Play(), 0);
    // The original is 100 ms ahead, 4410 bytes into a loop of 44100, so it has not wrapped and the
    // cursors can be compared.
    EXPECT_LT(Cursor(*copy), Cursor(b));
    b.Stop();
    EXPECT_TRUE(copy->GetPlaying());
    EXPECT_FALSE(b.GetPlaying());
}

TEST_F(SoundBuffers, PlayFractionPauseAndResume)
{
    TFastSoundBuffer b;
    ASSERT_EQ(b.Load(File("t.wav", Wave(2, 44100, 16, Sine16(2, 44100, 1000, 0.5, 44100))), false), 0);
    EXPECT_FLOAT_EQ(b.GetPlayFraction(), 0.0f);
    ASSERT_EQ(b.Play(), 0);
    RenderMs(500);
    // Half of a 1 s sound; the tolerance of 0.02 allows 20 ms.
    EXPECT_NEAR(b.GetPlayFraction(), 0.5, 0.02);
    b.Pause();
    EXPECT_TRUE(b.IsPaused());
    EXPECT_FALSE(b.GetPlaying());
    const float at = b.GetPlayFraction();
    RenderMs(100);
    // The device has rendered another 100 ms, but a paused sound keeps its place.
    EXPECT_FLOAT_EQ(b.GetPlayFraction(), at);
    b.Resume();
    EXPECT_FALSE(b.IsPaused());
    EXPECT_TRUE(b.GetPlaying());
    EXPECT_EQ(b.Stop(), 0);
    EXPECT_FLOAT_EQ(b.GetPlayFraction(), 0.0f);

    TFastSoundBuffer looped;
    ASSERT_EQ(looped.Load(Dir + "/t.wav", true), 0);
    looped.Play();
    RenderMs(300);
    // A loop has no played part: the fraction is 0 even after 300 ms.
    EXPECT_EQ(looped.GetPlayFraction(), 0.0f);

    TFastSoundBuffer empty;
    EXPECT_EQ(empty.Play(), -1);
    EXPECT_EQ(empty.Stop(), -1);
    EXPECT_EQ(empty.GetVolume(), 0);
    EXPECT_FALSE(empty.GetPlaying());
    // With nothing loaded the fraction is 1, as for a sound that has ended, rather than 0.
    EXPECT_EQ(empty.GetPlayFraction(), 1.0f);
}

}  // namespace
