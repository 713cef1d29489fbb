// The sound engine's operations on the loopback device: refusals and their
// log lines, the stream queue, the status text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SoundTestKit.h"
#include "sound/SE_SoundEngine.h"
#include "support/TestSupport.h"

using namespace snd_test;

namespace {

class EngineOps : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The null check covers a test that ends before Open has built an engine. Stopping the
        // thread first means no pass runs while the engine is being destroyed, and the core is
        // still alive at that point.
        if (Engine) Engine->StopThread();
        Engine.reset();
        SoundCore = nullptr;
    }
    int32_t Open(snd::TDeviceKind kind)
    {
        Kind = std::make_unique<DeviceKindScope>(kind);
        Core = std::make_unique<TSoundCore>();
        SoundCore = Core.get();
        Engine = std::make_unique<TSoundEngine>();
        Engine->SetLogCallback([this](const std::string& line) { Lines.push_back(line); });
        const int32_t r = Engine->Init(nullptr);
        Dir = yorv_test::MakeTempDir() + "/";
        Engine->SetFileFolder(Dir);
        // Drops whatever Init and the folder change logged, so a test can compare Lines with the
        // exact lines its own calls produce.
        Lines.clear();
        return r;
    }
    void Sine(const std::string& name, double seconds)
    {
        // Dir is filled in by Open, so this has to be called after it. 0.1 s gives 4410 frames.
        const auto frames = static_cast<uint32_t>(seconds * 44100);
        yorv_test::WriteText(Dir + name, Wave(2, 44100, 16, Sine16(2, 44100, 440, 0.5, frames)));
    }

    std::unique_ptr<DeviceKindScope> Kind;
    std::unique_ptr<TSoundCore> Core;
    std::unique_ptr<TSoundEngine> Engine;
    std::vector<std::string> Lines;
    std::string Dir;
};

TEST_F(EngineOps, AddWhileMusicPlaysQueuesTheFile)
{
    ASSERT_EQ(Open(snd::TDeviceKind::Loopback), 0);
    Sine("a.wav", 1);
    Sine("b.wav", 1);
    EXPECT_EQ(Engine->Play(SG_MUSIC, "a.wav", 0, 0, ""), 0);
    // On loopback the mix advances with Tick, and none is called here, so the one-second a.wav
    // cannot run out before the checks. Add then puts b.wav behind it, and Start on a channel that
    // already plays leaves the current file alone.
    ASSERT_EQ(Engine->GetState(SG_MUSIC), SS_PLAYING);
    EXPECT_EQ(Engine->Add(SG_MUSIC, "b.wav", 0, 0, "", false), 0);
    Engine->Start(SG_MUSIC);
    std::string file;
    Engine->GetCurrentFile(SG_MUSIC, file);
    EXPECT_EQ(file, Dir + "a.wav");
    EXPECT_EQ(Engine->GetState(SG_MUSIC), SS_PLAYING);
    EXPECT_TRUE(Lines.empty());
}

TEST_F(EngineOps, AddOnAllGivesTheLongLineAlone)
{
    ASSERT_EQ(Open(snd::TDeviceKind::Loopback), 0);
    Sine("a.wav", 0.1);
    EXPECT_EQ(Engine->Add(SG_ALL, "a.wav", 1, 2, "cb()", true), -1);
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(Lines[0], "ERR SoundEngine.Add fault. Channel=All, FileName=" + Dir +
                            "a.wav, FadeIn=1, FadeOut=2, CallBack=\"cb()\", Loop=True, S_OK");
}

TEST_F(EngineOps, AMissingFileLogsTwoLines)
{
    ASSERT_EQ(Open(snd::TDeviceKind::Loopback), 0);
    EXPECT_EQ(Engine->Add(SG_INTERFACE, "none.wav", 0, 0, "", false), -1);
    ASSERT_EQ(Lines.size(), 2u);
    EXPECT_EQ(Lines[0], "ERR SoundEngine.Add fault - file not found: " + Dir + "none.wav");
    // rfind from position 0 can match only at the very start, so this checks a prefix and leaves
    // the rest of the line open.
    EXPECT_EQ(Lines[1].rfind("ERR SoundEngine.Add fault. Channel=Interface, FileName=" + Dir + "none.wav", 0), 0u);
}

TEST_F(EngineOps, InterfaceSoundsGetNumbersAndPlay)
{
    ASSERT_EQ(Open(snd::TDeviceKind::Loopback), 0);
    Sine("a.wav", 0.1);
    Sine("b.wav", 0.1);
    EXPECT_EQ(Engine->Add(SG_INTERFACE, "a.wav", 0, 0, "", false), 0);
    EXPECT_EQ(Engine->Add(SG_INTERFACE, "b.wav", 0, 0, "", false), 1);
    // A file added twice keeps its first number, 0, and takes no second entry, as the two names
    // from Enum below confirm. These numbers are what PlaySound takes.
    EXPECT_EQ(Engine->Add(SG_INTERFACE, "a.wav", 0, 0, "", false), 0);
    EXPECT_EQ(Engine->PlaySound(SG_INTERFACE, 1), 0);
    EXPECT_TRUE(Lines.empty());
    EXPECT_EQ(Engine->PlaySound(SG_MUSIC, 1), -1);
    EXPECT_EQ(Engine->PlaySound(SG_INTERFACE, 9), -1);
    ASSERT_EQ(Lines.size(), 2u);
    EXPECT_EQ(Lines[0], "ERR SoundEngine.PlaySound fault. Channel=Music, ID=1");
    EXPECT_EQ(Lines[1], "ERR SoundEngine.PlaySound fault. Channel=Interface, ID=9");
    std::vector<std::string> names;
    Engine->Enum(SG_INTERFACE, names);
    EXPECT_EQ(names, (std::vector<std::string>{Dir + "a.wav", Dir + "b.wav"}));
}

TEST_F(EngineOps, RefusalsAreLogged)
{
    ASSERT_EQ(Open(snd::TDeviceKind::Loopback), 0);
    const bool battleLoop = Engine->GetLoop(SG_BATTLE);
    Engine->SetLoop(SG_BATTLE, true);
    EXPECT_EQ(Engine->GetLoop(SG_BATTLE), battleLoop);
    Engine->SetLoop(SG_MUSIC, true);
    EXPECT_TRUE(Engine->GetLoop(SG_MUSIC));
    // 9 has no name, so the channel is blank in its log line, while 8 in the next call gives
    // "Unknow".
    Engine->Start(9);
    Engine->Clear(8);
    std::vector<std::string> out;
    Engine->Enum(SG_MUSIC, out);
    Engine->SetMaxPlayCount(SG_INTERFACE, 3);
    // The two Interface calls differ in their result: the missing file is logged and gives 0, the
    // existing one is logged and gives -1.
    EXPECT_EQ(Engine->Play(SG_INTERFACE, "x.wav", 0, 0, ""), 0);
    Sine("a.wav", 0.1);
    EXPECT_EQ(Engine->Play(SG_INTERFACE, "a.wav", 0, 0, ""), -1);
    ISoundObjectController* controller = nullptr;
    Engine->Play3DSound(SG_MUSIC, 4, 10, 20, 1, nullptr, controller);
    const std::vector<std::string> expected = {
        "ERR SoundEngine.SetLoop fault. Channel=Battle, loop=True",
        "ERR SoundEngine.Start fault. Channel=",
        "MSG SoundEngine.Clear fault. Channel=Unknow",
        "MSG SoundEngine.Enum fault. Channel= Music",
        "ERR SoundEngine.SetMaxPlayCount fault. Channel=Interface, MaxCount=3)",
        "ERR SoundEngine.Play fault. File not found. Channel=Interface, Filename=" + Dir + "x.wav",
        "ERR SoundEngine.Play fault. Channel=Interface, Filename=" + Dir + "a.wav",
        "ERR SoundEngine.Play3DSound fault. Channel=Music, ID=4, MinDist=10, MaxDist=20",
    };
    // Comparing the whole lists checks order and count too, so the accepted SetLoop on Music must
    // not have logged anything.
    EXPECT_EQ(Lines, expected);
}

TEST_F(EngineOps, Play3DOfAnUnknownSoundLogsTwice)
{
    ASSERT_EQ(Open(snd::TDeviceKind::Loopback), 0);
    ISoundObjectController* controller = nullptr;
    Engine->Play3DSound(SG_SPACE, 3, 1, 2, 1, nullptr, controller);
    ASSERT_EQ(Lines.size(), 2u);
    EXPECT_EQ(Lines[0], "ERR SoundEngine.Play3DSound fault. Channel=Space, SoundID=3, MinDist=1, MaxDist=2");
    EXPECT_EQ(Lines[1], "ERR SoundEngine.Play3DSound fault. Channel=Space, ID=3, MinDist=1, MaxDist=2");
}

TEST_F(EngineOps, WithoutADeviceAddGivesZeroAndLogsNothing)
{
    EXPECT_EQ(Open(snd::TDeviceKind::None), -1);
    EXPECT_EQ(Engine->Add(SG_INTERFACE, "none.wav", 0, 0, "", false), 0);
    EXPECT_EQ(Engine->Play(SG_MUSIC, "none.wav", 0, 0, ""), 0);
    EXPECT_EQ(Engine->PlaySound(SG_INTERFACE, 0), 0);
    EXPECT_TRUE(Lines.empty());
}

TEST(EngineBeforeInit, OperationsFindNoChannelAndDoNothing)
{
    TSoundEngine engine;
    std::vector<std::string> lines;
    engine.SetLogCallback([&](const std::string& line) { lines.push_back(line); });
    engine.Start(SG_MUSIC);
    engine.Stop(SG_ALL);
    engine.Stop(SG_SPACE);
    engine.Clear(SG_ALL);
    engine.SetLoop(SG_MUSIC, true);
    EXPECT_FALSE(engine.GetLoop(SG_MUSIC));
    EXPECT_EQ(engine.GetState(SG_MUSIC), 0);
    // Before Init there is no Space channel and the count is -1; after it the same call gives 0
    // while nothing plays.
    EXPECT_EQ(engine.GetPlayingCount(SG_SPACE), -1);
    std::string text;
    engine.GetCurrentFile(SG_MUSIC, text);
    EXPECT_EQ(text, "--");
    engine.GetPlayCountText(text);
    EXPECT_EQ(text, "0");
    engine.GetStatus(text);
    EXPECT_EQ(text, "Sound Engine Status: #R");
    std::vector<std::string> out;
    engine.Enum(SG_SPACE, out);
    engine.SetMaxPlayCount(SG_SPACE, 2);
    EXPECT_TRUE(out.empty());
}

TEST_F(EngineOps, GetStateOutsideTheStreamsIsZero)
{
    ASSERT_EQ(Open(snd::TDeviceKind::Loopback), 0);
    for (uint8_t c : {0, 6, 7, 8, 200}) EXPECT_EQ(Engine->GetState(c), 0) << int(c);
    EXPECT_EQ(Engine->GetPlayingCount(SG_SPACE), 0);
    EXPECT_EQ(Engine->GetPlayingCount(SG_SPACE | 0x80), 0);
    EXPECT_EQ(Engine->GetPlayingCount(SG_MUSIC), -1);
}

TEST_F(EngineOps, StatusKeepsItsOrder)
{
    ASSERT_EQ(Open(snd::TDeviceKind::Loopback), 0);
    std::string status;
    Engine->GetStatus(status);
    std::vector<size_t> at;
    for (const char* name : {"Sound Engine Status: #R", "Ambience", "Battle", "Dialog", "Music", "Radio", "Space"})
        at.push_back(status.find(name));
    // Must come before the sort check: npos is the largest size_t, so a missing last name would
    // still count as sorted.
    for (size_t i = 0; i < at.size(); ++i) ASSERT_NE(at[i], std::string::npos) << i;
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << status;
    EXPECT_EQ(status.substr(status.size() - 2), "#R");
}

TEST_F(EngineOps, SixteenMillisecondFramesCommitAt112)
{
    ASSERT_EQ(Open(snd::TDeviceKind::Loopback), 0);
    Engine->SetListenerPosition(MakeVector3(5, 0, 0));
    snd::TVec3 p;
    // Six frames make 96 ms and the seventh 112, the first total over the commit period of 100.
    for (int frame = 1; frame <= 7; ++frame) {
        Engine->Tick(16);
        Core->Listener()->GetDevicePosition(p);
        EXPECT_FLOAT_EQ(p.x, frame < 7 ? 0.0f : 5.0f) << "at " << frame * 16 << " ms";
    }
}

}  // namespace

namespace {

TEST_F(EngineOps, OnLoopbackTheTicksRenderTheMix)
{
    const std::string capture = std::string(YORV_TEST_TMP) + "/engine_ops.mix.wav";
    // Read while the engine opens, so it is set just for Open and removed right after, or a later
    // test in this process would record as well.
    setenv("YORV_SND_CAPTURE", capture.c_str(), 1);
    ASSERT_EQ(Open(snd::TDeviceKind::Loopback), 0);
    unsetenv("YORV_SND_CAPTURE");
    // No thread: Init's own tick rendered nothing and passed nothing.
    EXPECT_EQ(Engine->GetTickCount(), 0);
    EXPECT_EQ(SoundClockNow(), 0u);
    // 48 ms give no pass, 64 one and 101 two. The 37 ms tick alone is shorter than the 48 that
    // gave none, so time left over after a pass must be carried on. A tick of 0 moves nothing.
    const struct {
        int32_t Dt;
        int32_t Passes;  // stream passes so far
    } ticks[] = {{16, 0}, {16, 0}, {16, 0}, {16, 1}, {37, 2}, {0, 2}, {1, 2}};
    int32_t total = 0;
    for (const auto& t : ticks) {
        Engine->Tick(t.Dt);
        total += t.Dt;
        EXPECT_EQ(Engine->GetTickCount(), t.Passes) << "after " << total << " ms";
        EXPECT_EQ(SoundClockNow(), static_cast<uint32_t>(total)) << "after " << total << " ms";
    }
    // Every frame of the 102 ms, with a header that says so.
    const std::string wav = yorv_test::ReadText(capture);
    // At 44.1 frames a millisecond, 102 * 441 = 44982, and a tenth of that in whole numbers is
    // 4498. A 16 ms tick is 705.6 frames, and cutting each tick to whole frames would total only
    // 4495, so the fraction has to carry from tick to tick. Each frame takes 8 bytes.
    const uint32_t frames = 102 * 441 / 10;
    ASSERT_EQ(wav.size(), 44 + size_t(frames) * 8);
    uint32_t dataBytes = 0;
    // The data size sits at byte 40 of the 44-byte header. The engine is still open here, so the
    // header must be kept up to date while recording, not only at the end.
    std::memcpy(&dataBytes, wav.data() + 40, 4);
    EXPECT_EQ(dataBytes, frames * 8);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
}

TEST_F(EngineOps, TheSoundLogFileGetsEveryLine)
{
    const std::string log = std::string(YORV_TEST_TMP) + "/engine_ops.sound.log";
    // A file left by an earlier run could add its lines to the comparison below.
    std::remove(log.c_str());
    setenv("YORV_SOUNDLOG", log.c_str(), 1);
    ASSERT_EQ(Open(snd::TDeviceKind::Loopback), 0);
    unsetenv("YORV_SOUNDLOG");
    Engine->SetLoop(SG_BATTLE, false);
    Engine->Start(9);
    // Read with the engine still open, so each line must reach the file as it is logged. The
    // Lines.clear() in Open does not touch the file, so the exact match also needs Open to log
    // nothing.
    EXPECT_EQ(yorv_test::ReadText(log),
              "ERR SoundEngine.SetLoop fault. Channel=Battle, loop=False\nERR SoundEngine.Start fault. Channel=\n");
}

}  // namespace
