// The channel volume and timed mute heard in the mix, the interface channel's
// list of sounds, and the 3D channel's ranking, pause, smart stop, copies
// and enumeration.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ChannelTestKit.h"

namespace {

using namespace snd_test;

class Channels : public ChannelTest {};

// --- Mute and volume -------------------------------------------------------------------

TEST_F(Channels, MuteAndVolumeAsHeard)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Volume, Saved and Muted are the state after the last step. In the row that ends at 0.72, the
    // unmute has reached 0.4 of 0.8 when the mute comes; the new fade starts from the full 0.8,
    // and 100 of 1000 ms take off a tenth. In the row that ends at 0.15, a quarter of the fade is
    // done when the volume becomes 0.6.
    const struct {
        const char* Name;
        int32_t MuteTime;
        std::vector<std::string> Steps;  // "volume X", "mute", "unmute", "tick N"
        // Saved is what an unmute returns to. A volume set on a channel that is neither muted nor
        // fading leaves it alone, hence 0.3 beside 0.7 or 1.0 in some rows.
        float Volume, Saved;
        bool Muted;
        // The value as the message prints it; an empty text means that nothing may be logged.
        const char* Logged;
        float Bad = 0;  // a volume refused by the last step "bad"
    } rows[] = {
        {"unmute of a new channel ramps 0 to 1", 1000, {"unmute", "tick 500"}, 0.5f, 1.0f, false, ""},
        {"... and ends at 1", 1000, {"unmute", "tick 500", "tick 500"}, 1.0f, 1.0f, false, ""},
        {"mute then tick 5000", 2000, {"volume 0.8", "mute", "tick 5000"}, 0.0f, 0.8f, true, ""},
        {"volume while muted is saved", 1000, {"volume 0.8", "mute", "tick 5000", "volume 0.4"}, 0.0f, 0.4f, true, ""},
        {"... and heard after the unmute", 1000,
         {"volume 0.8", "mute", "tick 5000", "volume 0.4", "unmute", "tick 1000"}, 0.4f, 0.4f, false, ""},
        {"mute during an unmute jumps to the saved volume", 1000,
         {"volume 0.8", "mute", "tick 5000", "unmute", "tick 500", "mute", "tick 100"}, 0.72f, 0.8f, true, ""},
        // The first volume on a never-muted channel that is fading in stays.
        {"volume during an unmute fade", 1000, {"unmute", "tick 250", "volume 0.6", "tick 750"}, 0.6f, 0.6f, false, ""},
        {"... and the fade from 0 goes on", 1000, {"unmute", "tick 250", "volume 0.6"}, 0.15f, 0.6f, false, ""},
        // Without a mute time the change is made at once.
        {"mute time 0 mutes at once", 0, {"volume 0.7", "mute"}, 0.0f, 0.7f, true, ""},
        {"mute time 0 unmutes at once", 0, {"volume 0.7", "mute", "unmute", "volume 0.3"}, 0.3f, 0.7f, false, ""},
        {"1.5 is refused", 1000, {"volume 0.3", "bad"}, 0.3f, 1.0f, false, "1.50", 1.5f},
        {"NaN is refused", 1000, {"volume 0.3", "bad"}, 0.3f, 1.0f, false, "NAN", nan},
    };
    const std::string wav = Sine("loop.wav", 0.5);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        TSoundChannel ch;
        std::vector<std::string> lines;
        ch.SetLogCallback([&](const std::string& line) { lines.push_back(line); });
        ch.SetMuteTime(row.MuteTime);
        ASSERT_EQ(ch.Load(wav, true), 0);
        ASSERT_EQ(ch.Play(0), 0);
        for (const std::string& step : row.Steps) {
            // Whatever is none of the other steps is read as "tick N", with the number starting at
            // the sixth character. No step renders sound or moves FakeMs: only Tick carries the
            // fades on.
            if (step == "mute") ch.SetMute(true);
            else if (step == "unmute") ch.SetMute(false);
            else if (step == "bad") ch.SetVolume(row.Bad);
            else if (step.rfind("volume ", 0) == 0) ch.SetVolume(std::stof(step.substr(7)));
            else ch.Tick(std::stoi(step.substr(5)));
        }
        EXPECT_NEAR(ch.GetVolume(), row.Volume, 1e-6);
        EXPECT_NEAR(ch.SavedVolume(), row.Saved, 1e-6);
        EXPECT_EQ(ch.Muted(), row.Muted);
        if (*row.Logged) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], std::string("TCustomSoundChannel.SetVolume fault. Invalid value = ") + row.Logged);
        } else {
            EXPECT_TRUE(lines.empty());
        }
        // The mix: the buffer plays at the device volume of the channel's.
        const int32_t d = DeviceVolumeOf(LogicalVolumeOf(ch.GetVolume()));
        // LevelDb measures the last 40 of these 60 ms, which leaves 20 ms for the volume to
        // settle.
        const TStereo s = Render(*Core.Device(), FramesOfMs(60));
        // d is in hundredths of a decibel, hence the division by 100. Silence has no exact level
        // to compare with, as Db returns -400 for it, so only an upper bound is checked.
        if (d <= -10000)
            EXPECT_LT(LevelDb(s), -100);
        else
            EXPECT_NEAR(LevelDb(s), d / 100.0, 0.05);
        // The rows share one device, so a loop left playing would be mixed into the next row's
        // level.
        ch.Clear();
    }
}

// --- The interface channel -----------------------------------------------------------------

TEST_F(Channels, TheSameFileLoadedTwiceIsOneBuffer)
{
    TSoundChannel ch;
    const std::string a = Sine("a.wav", 0.2), b = Sine("b.wav", 0.1);
    EXPECT_EQ(ch.Load(a, false), 0);
    EXPECT_EQ(ch.Load(b, false), 1);
    // Load returns the sound's place in the list, and the second load of a file gives the place of
    // the first.
    EXPECT_EQ(ch.Load(a, false), 0);
    EXPECT_EQ(ch.GetCount(), 2);
    EXPECT_EQ(ch.IndexOf(b), 1);
    EXPECT_EQ(ch.IndexOf(Dir + "/A.wav"), -1);  // names compare with case
    // 0.2 s are 8820 frames and 0.1 s are 4410, at 4 bytes a frame: 52920 bytes. The file loaded
    // twice counts once.
    EXPECT_EQ(ch.GetTotalBytes(), 8820 * 4 + 4410 * 4);
    std::vector<std::string> names;
    ch.Enum(names);
    EXPECT_EQ(names, (std::vector<std::string>{a, b}));

    EXPECT_EQ(ch.Play(1), 0);
    EXPECT_EQ(ch.Play(2), -1);
    EXPECT_EQ(ch.Play(-1), -1);
    EXPECT_EQ(ch.GetPlayingCount(), 1);
    ch.Clear();
    EXPECT_EQ(ch.GetCount(), 0);
    EXPECT_EQ(ch.GetPlayingCount(), 0);
    // Clear has to give every source back to the device, including that of the sound still
    // playing.
    EXPECT_EQ(Core.Device()->SourcesInUse(), 0u);
    names.clear();
    ch.Enum(names);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(ch.Load(b, false), 0);
}

TEST_F(Channels, ADamagedFileIsNotListed)
{
    TSoundChannel ch;
    yorv_test::WriteText(Dir + "/bad.wav", "RIFF\x04\0\0\0WAVE");
    // The result is -1 instead of a place in the list, and the reason is kept in LastError.
    EXPECT_EQ(ch.Load(Dir + "/bad.wav", false), -1);
    EXPECT_NE(ch.LastError(), 0);
    EXPECT_EQ(ch.GetCount(), 0);
}

TEST_F(Channels, AnInterfaceSoundPlaysAtTheLogicalVolume)
{
    TSoundChannel ch;
    ch.SetVolume(0.9f);
    ASSERT_EQ(ch.Load(Sine("a.wav", 0.5), true), 0);
    ch.Play(0);
    // Volume 0.9 is logical -1000, which Play hands over as it is: -10 dB. Through the curve it
    // would be only -1 dB.
    EXPECT_NEAR(LevelDb(Render(*Core.Device(), FramesOfMs(60))), -10.0, 0.05);
}

// --- The 3D channel --------------------------------------------------------------------

class Space : public ChannelTest {
protected:
    // Sound 0 played count times as loops at x = 10, 20, ...
    void Loops(int count)
    {
        // A failed ASSERT in this helper leaves only the helper, and the test goes on.
        ASSERT_EQ(Ch.Load(Sine("loop.wav", 0.5, 1), true), 0);
        for (int i = 0; i < count; ++i) {
            ISoundObjectController* c = nullptr;
            // Loops do not end, so each play finds the earlier ones busy and gets the next number.
            // There is no source to move them, so Place sets the positions.
            ASSERT_EQ(Ch.Play3D(0, 10, 100000, 1, nullptr, c), i);
            Place(i, 10.0f * float(i + 1), 0);
        }
    }
    void Place(int number, float x, float y)
    {
        auto* b = dynamic_cast<TCustom3DSoundBuffer*>(Ch.BufferAt(number));
        ASSERT_NE(b, nullptr);
        b->SetPosition(TD3DXVector3{x, y, 0});
    }
    // number has to be one that Load or Play3D returned for this channel, since the result of the
    // cast is used directly.
    TCustom3DSoundBuffer& At(int number) { return *dynamic_cast<TCustom3DSoundBuffer*>(Ch.BufferAt(number)); }
    void Listener(float x)
    {
        Core.SetListenerPosition(TD3DXVector3{x, 0, 0});
        Core.CommitListener();
    }
    // As a member it still exists when TearDown closes the core; its destructor runs afterwards,
    // with SoundCore already null.
    TSpaceChannel Ch;
};

TEST_F(Space, SevenLoopsSixPlayTheSeventhWaits)
{
    Ch.SetVolume(1);
    Loops(7);
    Listener(0);
    Ch.Tick(20);
    EXPECT_EQ(Ch.LastRankedCount(), 7);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(At(i).GetPlaying()) << i;
    // The seventh, at x = 70, is paused and not stopped: it keeps its number and can go on once it
    // comes near enough.
    EXPECT_TRUE(At(6).IsPaused());
    EXPECT_FALSE(At(6).GetPlaying());
    EXPECT_EQ(Ch.GetPlayingCount(), 6);

    // The listener moves past the far end: the nearest sound is now the
    // farthest one.
    Listener(75);
    Ch.Tick(20);
    EXPECT_TRUE(At(6).GetPlaying());
    EXPECT_FALSE(At(6).IsPaused());
    EXPECT_TRUE(At(0).IsPaused());
    EXPECT_EQ(Ch.LastRankedCount(), 7);
    Ch.MaxPlayCount = 7;
    Ch.Tick(20);
    EXPECT_EQ(Ch.GetPlayingCount(), 7);
}

TEST_F(Space, EqualRanksKeepListOrder)
{
    Loops(3);
    // All three are 30 from the listener in different directions, so only their order in the list
    // can decide.
    Place(0, 0, 30);
    Place(1, 30, 0);
    Place(2, 0, -30);
    Listener(0);
    Ch.Tick(20);
    ASSERT_EQ(Ch.Ranking().size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Ch.Ranking()[size_t(i)].Number, i);
}

TEST_F(Space, RankingUsesTheStoredListenerPositionAndPriority)
{
    Loops(2);
    // Committed or not, the stored position counts.
    Core.SetListenerPosition(TD3DXVector3{100, 0, 0});
    Ch.Tick(20);
    EXPECT_EQ(Ch.Ranking()[0].Number, 1);
    // The rank is the distance divided by the priority, and the lowest comes first: 90 / 10 = 9
    // now beats 80.
    At(0).SetDistances(10, 100000, 10);
    Ch.Tick(20);
    EXPECT_EQ(Ch.Ranking()[0].Number, 0);
    EXPECT_FLOAT_EQ(Ch.Ranking()[0].Rank, 9.0f);
}

TEST_F(Space, SmartStopFadesAOneShotBeyondTheAudibleCount)
{
    // The figures fit a tick that subtracts Step from the device volume and sends the result
    // through the curve: -100 - 2000 = -2100 gives -2100 / 8.9 = -235, then -2235 gives -254. At
    // -258 the result is -258 again, so this step never reaches a stop. With 9000, -9100 / 1.9
    // gives -4789 and the sound ends in that tick.
    const struct {
        int32_t Step;
        std::vector<int32_t> Volumes;  // device volume after each tick
        bool Stops;                    // in the last tick
    } rows[] = {
        {2000, {-235, -254, -257, -258, -258, -258}, false},
        {9000, {-4789}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Step);
        // The rows share the fixture's channel; emptying it makes the numbers start at 0 again.
        Ch.Clear();
        Ch.SetVolume(0.9f);
        // Even with 0 the nearest sound plays on, as the last check shows; the loop at distance 1
        // takes that place and leaves the one-shot at 100 outside.
        Ch.MaxPlayCount = 0;
        Ch.SetSmartStopStep(row.Step);
        ASSERT_EQ(Ch.Load(Sine("near.wav", 0.5, 1), true), 0);
        ASSERT_EQ(Ch.Load(Sine("far.wav", 5.0, 1), false), 1);
        ISoundObjectController* c = nullptr;
        ASSERT_EQ(Ch.Play3D(0, 10, 100000, 1, nullptr, c), 0);
        ASSERT_EQ(Ch.Play3D(1, 10, 100000, 1, nullptr, c), 1);
        Place(0, 1, 0);
        Place(1, 100, 0);
        Listener(0);
        // Volume 0.9 reaches a 3D sound through the curve, logical -1000 to device -100, unlike
        // the plain channel's Play.
        EXPECT_EQ(At(1).GetVolume(), -100);
        for (int32_t v : row.Volumes) {
            Ch.Tick(20);
            EXPECT_EQ(At(1).GetVolume(), v);
        }
        EXPECT_EQ(At(1).GetPlaying(), !row.Stops);
        EXPECT_TRUE(At(0).GetPlaying());
    }
}

TEST_F(Space, OverlappingPlaysUseCopiesAndReuseThem)
{
    Ch.SetVolume(1);
    ASSERT_EQ(Ch.Load(Sine("shot.wav", 0.2, 1), false), 0);
    ISoundObjectController* c = nullptr;
    EXPECT_EQ(Ch.Play3D(0, 10, 100000, 1, nullptr, c), 0);
    Render(*Core.Device(), FramesOfMs(100));
    // Only 100 of the 200 ms have passed, so number 0 is busy and a copy is added at the end of
    // the list.
    EXPECT_EQ(Ch.Play3D(0, 10, 100000, 1, nullptr, c), 1);
    EXPECT_EQ(Ch.Play3D(0, 10, 100000, 1, nullptr, c), 2);
    EXPECT_EQ(Ch.GetCount(), 3);
    EXPECT_FALSE(At(0).Copy);
    EXPECT_TRUE(At(1).Copy);
    EXPECT_TRUE(At(2).Copy);
    // The copies hang in a chain from the original, in the order they were made.
    EXPECT_EQ(At(0).NextCopy, &At(1));
    EXPECT_EQ(At(1).NextCopy, &At(2));
    std::vector<std::string> files;
    // The qualified name picks the base class's list of file names instead of the 3D channel's own
    // lines.
    Ch.TSoundChannel::Enum(files);
    EXPECT_EQ(files, std::vector<std::string>(3, Dir + "/shot.wav"));

    // The original ends first; the tick's clean-up frees it for the next play.
    Render(*Core.Device(), FramesOfMs(130));
    EXPECT_FALSE(At(0).GetPlaying());
    EXPECT_TRUE(At(1).GetPlaying());
    Ch.Tick(20);
    EXPECT_FALSE(At(0).InUse);
    EXPECT_EQ(Ch.Play3D(0, 10, 100000, 1, nullptr, c), 0);
    EXPECT_EQ(Ch.GetCount(), 3);
    EXPECT_EQ(Ch.Play3D(5, 10, 100000, 1, nullptr, c), -1);
}

TEST_F(Space, EnumerationLines)
{
    Loops(2);
    Place(0, 3, 4);
    At(1).SetPosition(TD3DXVector3{0, 0, 12});
    Listener(0);
    Ch.Tick(20);
    std::vector<std::string> lines;
    Ch.Enum(lines);
    const std::string file = Dir + "/loop.wav";
    // The first figure fits the full distance and the second the distance in x and y alone: (3, 4,
    // 0) gives 5 and 5, (0, 0, 12) gives 12 and 0.
    EXPECT_EQ(lines, (std::vector<std::string>{"00 - 0000  5.00  5.00  " + file, "01 - 0001  12.00  0.00  " + file}));
    Ch.SetVolume(0.25f);
    EXPECT_EQ(Ch.GetStatusText(), "Space: Playing, Vol=0.25");
    Ch.SetVolume(1.0f / 3);
    // Five significant digits, without trailing zeros: 0.25 above stays short.
    EXPECT_EQ(Ch.GetStatusText(), "Space: Playing, Vol=0.33333");
}

TEST_F(Space, AOneShotAddsItsPlayedPartToItsRank)
{
    ASSERT_EQ(Ch.Load(Sine("shot.wav", 1.0, 1), false), 0);
    ISoundObjectController* c = nullptr;
    Ch.SetTimeFactor(100);
    ASSERT_EQ(Ch.Play3D(0, 10, 100000, 1, nullptr, c), 0);
    Place(0, 10, 0);
    Listener(0);
    Render(*Core.Device(), FramesOfMs(500));
    Ch.Tick(20);
    ASSERT_EQ(Ch.Ranking().size(), 1u);
    // Distance 10 plus the time factor 100 times the played half. A one-shot therefore falls back
    // in the ranking as it nears its end.
    EXPECT_NEAR(Ch.Ranking()[0].Rank, 10 + 50, 1.0);
}

TEST_F(Space, ASoundBeyondTheTableIsNeverAudible)
{
    // Far more than the sounds played here, so that this limit is not what silences the last two.
    Ch.MaxPlayCount = 1000;
    ASSERT_EQ(Ch.Load(Sine("loop.wav", 0.1, 1), true), 0);
    ISoundObjectController* c = nullptr;
    for (int i = 0; i < 203; ++i) {
        ASSERT_EQ(Ch.Play3D(0, 10, 100000, 1, nullptr, c), i);
        // The distance equals the number, so the ranking follows the list.
        Place(i, float(i), 0);
    }
    Listener(0);
    Ch.Tick(20);
    EXPECT_EQ(Ch.LastRankedCount(), 203);
    // All 203 are ranked, but only numbers 0 to 200 are heard; the rest are paused however high
    // MaxPlayCount is.
    EXPECT_TRUE(At(200).GetPlaying());
    EXPECT_TRUE(At(201).IsPaused());
    EXPECT_TRUE(At(202).IsPaused());
}

}  // namespace
