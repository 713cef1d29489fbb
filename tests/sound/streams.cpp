// The stream channels on the loopback device with a fake fade clock: every
// move of the state table, the queue with and without loop, the theme-end
// callbacks, files that cannot be played, and the sound thread's refill
// against the main thread's operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ChannelTestKit.h"
#include "core/Errors.h"

namespace {

using namespace snd_test;

class Streams : public ChannelTest {
protected:
    void SetUp() override
    {
        ChannelTest::SetUp();
        Ch.SetThemeEndCallback([this](const std::string& text) {
            Ended.push_back(text);
            if (OnEnd) OnEnd(text);
        });
        Ch.SetLogCallback([this](const std::string& line) { Lines.push_back(line); });
        Ch.SetVolume(1);
    }
    TStereo Play(int ms)
    {
        return Run(ms, [this](int dt) { Ch.Tick(dt); }, [this] { Ch.Update(); });
    }
    // Runs until the state is `state` or `limit` ms have passed; the ms run.
    int RunUntil(uint8_t state, int limit)
    {
        int ms = 0;
        while (Ch.State() != state && ms < limit) {
            Play(10);
            ms += 10;
        }
        return ms;
    }

    TStreamSoundChannel Ch{"Music"};
    std::vector<std::string> Ended, Lines;
    std::function<void(const std::string&)> OnEnd;
};

TEST_F(Streams, AThemeFadesInToTheCurveOfTheVolume)
{
    Ch.SetVolume(0.8f);
    Ch.AddTheme(Sine("a.wav", 3), 400, 300, "a()");
    EXPECT_EQ(Ch.State(), SS_WAITING);
    Ch.Start();
    EXPECT_EQ(Ch.State(), SS_PLAYING);
    EXPECT_EQ(Ch.GetCurrentFile(), Dir + "/a.wav");
    Play(200);
    EXPECT_NEAR(Ch.FadeFactor(), 0.5f, 1e-4);
    const TStereo s = Play(300);
    EXPECT_FLOAT_EQ(Ch.FadeFactor(), 1.0f);
    // The fade-in ends at the device volume of the curve: v -2000, d -222.
    EXPECT_NEAR(LevelDb(s), -2.22, 0.05);
    EXPECT_EQ(Ch.GetStatusText(), "Music Playing, Vol=0.8, File=" + Dir + "/a.wav, FIT=400, FOT=300");
}

TEST_F(Streams, SetThemeWhilePlayingFadesOutThenIn)
{
    Ch.SetTheme(Sine("a.wav", 5), 100, 300, "");
    EXPECT_EQ(Ch.State(), SS_PLAYING);
    Play(200);
    EXPECT_FLOAT_EQ(Ch.FadeFactor(), 1.0f);
    Ch.SetTheme(Sine("b.wav", 5, 2, 880), 200, 100, "");
    EXPECT_EQ(Ch.State(), SS_STOPPING);
    // The old theme goes out over its own fade-out time.
    const TStereo half = Play(150);
    EXPECT_NEAR(Ch.FadeFactor(), 0.5f, 1e-4);
    EXPECT_LT(LevelDb(half, 10), -5);
    EXPECT_EQ(RunUntil(SS_PLAYING, 1000), 150);
    EXPECT_EQ(Ch.GetCurrentFile(), Dir + "/b.wav");
    Play(100);
    EXPECT_NEAR(Ch.FadeFactor(), 0.5f, 1e-4);
    EXPECT_NEAR(LevelDb(Play(200)), 0.0, 0.05);
}

TEST_F(Streams, StopAndClearFadeOutToWaiting)
{
    for (const char* how : {"stop", "clear"}) {
        SCOPED_TRACE(how);
        Ch.SetTheme(Sine("a.wav", 5), 0, 200, "");
        Play(50);
        EXPECT_FLOAT_EQ(Ch.FadeFactor(), 1.0f);
        if (std::string(how) == "stop") Ch.Stop();
        else Ch.Clear();
        EXPECT_EQ(Ch.State(), SS_STOPPING);
        EXPECT_EQ(RunUntil(SS_WAITING, 1000), 200);
        EXPECT_LT(LevelDb(Play(50)), -100);
        EXPECT_EQ(Ch.GetCurrentFile(), std::string(how) == "stop" ? Dir + "/a.wav" : "");
        // A stopped channel starts its current theme again; a cleared one has none.
        Ch.Start();
        EXPECT_EQ(Ch.State(), std::string(how) == "stop" ? SS_PLAYING : SS_WAITING);
        Ch.Clear();
        RunUntil(SS_WAITING, 1000);
    }
}

TEST_F(Streams, SetThemeWhileStoppingStartsAtOnce)
{
    Ch.SetTheme(Sine("a.wav", 5), 0, 400, "");
    Play(50);
    Ch.Stop();
    Play(100);
    EXPECT_NEAR(Ch.FadeFactor(), 0.75f, 1e-4);
    Ch.SetTheme(Sine("b.wav", 5), 400, 400, "");
    EXPECT_EQ(Ch.State(), SS_PLAYING);
    EXPECT_EQ(Ch.GetCurrentFile(), Dir + "/b.wav");
    // The fade goes on from where the fade-out left it.
    Play(100);
    EXPECT_NEAR(Ch.FadeFactor(), 1.0f, 1e-4);
}

TEST_F(Streams, AQueueClearedWhileANewThemeWaitsEndsInWaiting)
{
    Ch.SetTheme(Sine("a.wav", 5), 0, 100, "");
    Play(20);
    Ch.SetTheme(Sine("b.wav", 5), 0, 100, "");
    Ch.Clear();
    EXPECT_EQ(Ch.State(), SS_STOPPING);
    EXPECT_EQ(RunUntil(SS_WAITING, 1000), 100);
    EXPECT_EQ(Ch.GetCurrentFile(), "");
    EXPECT_LT(LevelDb(Play(50)), -100);
}

TEST_F(Streams, StartWhilePlayingChangesNothing)
{
    Ch.AddTheme(Sine("a.wav", 5), 400, 100, "");
    Ch.AddTheme(Sine("b.wav", 5), 400, 100, "");
    Ch.Start();
    Play(100);
    const float fade = Ch.FadeFactor();
    Ch.Start();
    EXPECT_EQ(Ch.State(), SS_PLAYING);
    EXPECT_EQ(Ch.GetCurrentFile(), Dir + "/a.wav");
    EXPECT_FLOAT_EQ(Ch.FadeFactor(), fade);
}

TEST_F(Streams, AQueueEndsOrLoops)
{
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop);
        Ended.clear();
        Ch.Clear();
        RunUntil(SS_WAITING, 1000);
        Ch.SetLoop(loop);
        Ch.AddTheme(Sine("a.wav", 0.3), 0, 0, "a()");
        Ch.AddTheme(Sine("b.wav", 0.3, 2, 880), 0, 0, "b()");
        EXPECT_EQ(Ch.GetCount(), 1);
        EXPECT_EQ(Ch.GetTotalBytes(), 262144);
        Ch.Start();
        // Each theme plays out its half of the ring, then the channel moves on.
        Play(500);
        EXPECT_EQ(Ch.GetCurrentFile(), Dir + "/a.wav");
        Play(500);
        EXPECT_EQ(Ch.GetCurrentFile(), Dir + "/b.wav");
        EXPECT_EQ(Ended, std::vector<std::string>{"a()"});
        Play(800);
        EXPECT_EQ(Ended, (std::vector<std::string>{"a()", "b()"}));
        if (loop) {
            EXPECT_EQ(Ch.State(), SS_PLAYING);
            EXPECT_EQ(Ch.GetCurrentFile(), Dir + "/a.wav");
        } else {
            EXPECT_EQ(Ch.State(), SS_WAITING);
            EXPECT_LT(LevelDb(Play(100)), -100);
            EXPECT_EQ(Ended.size(), 2u);
        }
    }
}

TEST_F(Streams, AThemeAddedWhilePlayingWaitsItsTurn)
{
    Ch.SetTheme(Sine("a.wav", 0.3), 0, 0, "");
    Play(100);
    Ch.AddTheme(Sine("b.wav", 0.3), 0, 0, "");
    Ch.Start();
    EXPECT_EQ(Ch.GetCurrentFile(), Dir + "/a.wav");
    Play(900);
    EXPECT_EQ(Ch.GetCurrentFile(), Dir + "/b.wav");
    EXPECT_EQ(Ch.State(), SS_PLAYING);
}

TEST_F(Streams, AFatalReportInTheCallbackDoesNotDeadlock)
{
    OnEnd = [](const std::string& text) { ReportError("callback " + text, "mhl"); };
    Ch.SetTheme(Sine("a.wav", 0.2), 0, 0, "x()");
    EXPECT_THROW(Play(1500), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("callback x()"));
    // The shut-down waits for the sound thread: its pass must get the lock.
    auto pass = std::async(std::launch::async, [this] { Ch.Update(); });
    EXPECT_EQ(pass.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST_F(Streams, AFileThatCannotBePlayedCountsAsEnded)
{
    const std::string gone = Sine("gone.wav", 1);
    yorv_test::WriteText(Dir + "/bad.wav", "RIFF\x04\0\0\0WAVEjunk");
    Ch.AddTheme(gone, 0, 0, "gone()");
    Ch.AddTheme(Dir + "/bad.wav", 0, 0, "bad()");
    Ch.AddTheme(Sine("good.wav", 2), 0, 0, "good()");
    std::remove(gone.c_str());
    Ch.Start();
    Play(10);
    EXPECT_EQ(Ended, std::vector<std::string>{"gone()"});
    Play(10);
    EXPECT_EQ(Ended, (std::vector<std::string>{"gone()", "bad()"}));
    EXPECT_EQ(Ch.GetCurrentFile(), Dir + "/good.wav");
    EXPECT_EQ(Ch.State(), SS_PLAYING);
    EXPECT_NEAR(LevelDb(Play(100)), 0.0, 0.05);
    ASSERT_GE(Lines.size(), 2u);
    EXPECT_NE(Lines[0].find(gone), std::string::npos);
}

// A looping queue of broken files is tried once, logged once, then waits;
// one of broken and good files plays the good ones without retrying the rest.
TEST_F(Streams, ABrokenThemeIsTriedAndReportedOnce)
{
    yorv_test::WriteText(Dir + "/bad.ogg", "OggS this is no Vorbis stream at all");
    Ch.SetLoop(true);
    Ch.AddTheme(Dir + "/bad.wav", 0, 0, "bad()");
    testing::internal::CaptureStderr();
    Ch.Start();
    Play(500);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Ch.State(), SS_WAITING);
    EXPECT_EQ(Ended, std::vector<std::string>{"bad()"});
    size_t faults = 0;
    for (const std::string& line : Lines) faults += line.find("fault") != std::string::npos;
    EXPECT_LE(faults, 2u) << "each fault line once";
    // Named as it is on disk: the Ogg twin, not the name the script gave.
    EXPECT_NE(err.find(Dir + "/bad.ogg: "), std::string::npos) << err;
    EXPECT_EQ(err.find("bad.wav"), std::string::npos) << err;

    Ended.clear();
    Ch.AddTheme(Sine("good.wav", 0.3), 0, 0, "good()");
    Ch.Start();
    Play(3000);
    EXPECT_EQ(Ch.State(), SS_PLAYING);
    const auto good = std::count(Ended.begin(), Ended.end(), "good()");
    EXPECT_GE(good, 2);
    EXPECT_LE(std::count(Ended.begin(), Ended.end(), "bad()"), good + 1);
}

TEST_F(Streams, AFadeOfNoLengthEndsAtOnce)
{
    Ch.SetTheme(Sine("a.wav", 2), 0, 0, "");
    Play(10);
    EXPECT_FLOAT_EQ(Ch.FadeFactor(), 1.0f);
    Ch.Stop();
    Play(10);
    EXPECT_EQ(Ch.State(), SS_WAITING);
    EXPECT_FLOAT_EQ(Ch.FadeFactor(), 0.0f);
}

TEST_F(Streams, AFadeInSurvivesATickWithoutTime)
{
    Ch.SetTheme(Sine("a.wav", 2), 500, 0, "");
    Ch.Tick(0);
    EXPECT_EQ(Ch.State(), SS_PLAYING);
    Play(250);
    EXPECT_NEAR(Ch.FadeFactor(), 0.5f, 1e-4);
}

// The sound thread refills while the main thread works the channel. Under
// ThreadSanitizer this must report no race.
TEST_F(Streams, TheRefillRacesNothing)
{
    const std::string a = Sine("a.wav", 0.3), b = Sine("b.wav", 0.3);
    std::atomic<bool> done{false};
    std::thread sound([&] {
        while (!done) {
            Ch.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int i = 0; i < 300; ++i) {
        switch (i % 7) {
        case 0: Ch.SetTheme(a, 20, 20, "a"); break;
        case 1: Ch.AddTheme(b, 0, 10, "b"); break;
        case 2: Ch.SetVolume(float(i % 10) / 10); break;
        case 3: Ch.Stop(); break;
        case 4: Ch.Clear(); break;
        case 5: Ch.Start(); break;
        default: Ch.SetMute(i % 2 == 0); break;
        }
        Play(10);
        (void)Ch.GetStatusText();
    }
    done = true;
    sound.join();
    SUCCEED();
}

}  // namespace
