// The sound groups, the sound core without a device and on OpenAL's loopback
// device, the sound thread, the channel volume and mute, and the engine's
// start, tick, listener commit and log.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/snd.h"
#include "platform/sys.h"
#include "sound/SE_Channels.h"
#include "sound/SE_Core.h"
#include "sound/SE_SoundEngine.h"
#include "SoundTestKit.h"
#include "support/TestSupport.h"

namespace {

// Chooses the device for one test and puts the previous choice back.
class DeviceKindScope {
public:
    // Saved_ is initialised before the body runs, so it holds the kind from before the switch.
    // Scopes may nest, because destructors run in reverse order and each puts back what it found.
    explicit DeviceKindScope(snd::TDeviceKind kind) : Saved_(snd::DeviceKind()) { snd::SetDeviceKind(kind); }
    ~DeviceKindScope() { snd::SetDeviceKind(Saved_); }
private:
    snd::TDeviceKind Saved_;
};

void ExpectVec(const snd::TVec3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-6);
    EXPECT_NEAR(v.y, y, 1e-6);
    EXPECT_NEAR(v.z, z, 1e-6);
}

void ExpectVec(const TD3DXVector3& v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

// A sound core on the loopback device: a real OpenAL context, no output.
class LoopbackCore : public ::testing::Test {
protected:
    // Runs after the members are built, so the loopback kind is already chosen when Init opens the
    // device. A failed ASSERT here makes gtest skip the test body, which lets the tests use
    // Core.Listener() without a null check.
    void SetUp() override
    {
        // Loopback is part of OpenAL Soft: not having it is a failure.
        ASSERT_EQ(Core.Init(nullptr), 0);
        ASSERT_NE(Core.Listener(), nullptr);
    }
    // Must stay declared before Core: members are built in this order and destroyed in reverse, so
    // the core goes away while the loopback kind is still chosen, and the earlier kind returns
    // only afterwards.
    DeviceKindScope Kind{snd::TDeviceKind::Loopback};
    TSoundCore Core;
};

// --- Sound groups ------------------------------------------------------------------

TEST(SoundGroups, FromNameIgnoresCase)
{
    const struct {
        const char* Name;
        uint8_t Group;
    } cases[] = {
        {"MUSIC", SG_MUSIC},     {"music", SG_MUSIC},          {"MuSiC", SG_MUSIC},     {"all", SG_ALL},
        {"All", SG_ALL},         {"ambience", SG_AMBIENCE},    {"Radio", SG_RADIO},     {"BATTLE", SG_BATTLE},
        {"dialog", SG_DIALOG},   {"Interface", SG_INTERFACE},  {"space", SG_SPACE},     {"", SG_UNKNOWN},
        {"dialogs", SG_UNKNOWN}, {" music", SG_UNKNOWN},       {"3D", SG_UNKNOWN},      {"Unknow", SG_UNKNOWN},
    };
    for (const auto& c : cases) EXPECT_EQ(SoundGroupFromName(c.Name), c.Group) << '"' << c.Name << '"';
}

TEST(SoundGroups, NameLooksAtTheLowSevenBits)
{
    // The top bit is dropped before the lookup: 135 is 128 + 7 and gives "Space", 136 is 128 + 8
    // and gives "Unknow". 255 becomes 127, past the last name, and writes nothing.
    const struct {
        uint8_t Number;
        const char* Name;  // null: out left as it was
    } cases[] = {
        {0, "All"},       {1, "Music"},     {2, "Ambience"},  {3, "Radio"},      {4, "Battle"},
        {5, "Dialog"},    {6, "Interface"}, {7, "Space"},     {8, "Unknow"},     {135, "Space"},
        {128, "All"},     {136, "Unknow"},  {9, nullptr},     {127, nullptr},    {255, nullptr},
    };
    for (const auto& c : cases) {
        std::string out = "before";
        SoundGroupName(c.Number, out);
        EXPECT_EQ(out, c.Name ? c.Name : "before") << int(c.Number);
    }
}

// --- Volume formulas ------------------------------------------------------------------

TEST(SoundVolume, MasterPercentAndBufferVolume)
{
    // The scale runs from 0 (100 percent) down to -10000 (0 percent) and is not linear: 50 percent
    // is already reached at -1591. Results are whole percents, so -9999 gives 0 just as -10000
    // does.
    const struct {
        int32_t Volume, Percent;
    } fromVolume[] = {{0, 100}, {-10000, 0}, {-1591, 50}, {-5000, 6}, {-2000, 41}, {-500, 81}, {-9999, 0}};
    for (const auto& c : fromVolume)
        EXPECT_EQ(TSoundCore::MasterPercentFromVolume(c.Volume), c.Percent) << c.Volume;

    // The inverse, agreeing at both ends and at 50. It does not clamp: 150 percent gives +1067,
    // above full volume, and the core's master volume relies on the device refusing such a value.
    const struct {
        int32_t Percent, Volume;
    } fromPercent[] = {{100, 0}, {0, -10000}, {50, -1591}, {25, -2929}, {10, -4377}, {1, -6838}, {150, 1067}};
    for (const auto& c : fromPercent)
        EXPECT_EQ(TSoundCore::VolumeFromMasterPercent(c.Percent), c.Volume) << c.Percent;
}

TEST(SoundVolume, GainFromHundredthsOfADecibel)
{
    // Between the limits the gain is 10^(MB / 2000), so -2000 gives 10^-1 = 0.1. At -10000 the
    // formula would give 0.00001, ten times the tolerance, so the 0 in the table proves a cut to
    // full silence. A positive volume such as 500 is held at 1.
    const struct {
        int32_t MB;
        float Gain;
    } cases[] = {{0, 1.0f},         {-2000, 0.1f}, {-6000, 0.001f}, {-1591, 0.160140f},
                 {-10000, 0.0f},    {-12000, 0.0f}, {500, 1.0f}};
    for (const auto& c : cases) EXPECT_NEAR(snd::GainFromVolume(c.MB), c.Gain, 1e-6) << c.MB;
}

// --- The core without a device ------------------------------------------------------------

TEST(SoundCoreNoDevice, EveryCallDoesNothing)
{
    DeviceKindScope kind(snd::TDeviceKind::None);
    // Both ways of having no device must look alike to a caller. The core is built inside the
    // loop, so the second round starts with a fresh one.
    for (bool init : {true, false}) {
        SCOPED_TRACE(init ? "after a failed Init" : "never opened");
        TSoundCore core;
        if (init) {
            EXPECT_EQ(core.Init(nullptr), -1);
        }
        EXPECT_EQ(core.Device(), nullptr);
        EXPECT_EQ(core.Listener(), nullptr);

        core.SetListenerPosition(MakeVector3(1, 2, 3));
        core.SetListenerVelocity(MakeVector3(4, 5, 6));
        core.SetListenerOrientation(MakeVector3(0, 1, 0), MakeVector3(0, 0, 1));
        core.SetRolloffFactor(2);
        core.SetDistanceFactor(2);
        core.SetDopplerFactor(2);
        core.CommitListener();
        TD3DXVector3 position = MakeVector3(9, 9, 9);
        core.GetListenerPosition(position);
        ExpectVec(position, 0, 0, 0);

        EXPECT_EQ(core.GetMasterVolume(), 0);
        core.SetMasterVolume(50);
        EXPECT_EQ(core.GetMasterVolume(), 0);
    }
}

TEST(SoundCoreNoDevice, DummyAudioDriverMeansNoDevice)
{
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    // The null test comes first because building a std::string from a null pointer is undefined.
    // No DeviceKindScope is used: the test is about the kind the environment leads to, and a scope
    // would hide it.
    if (!driver || std::string(driver) != "dummy") GTEST_SKIP() << "SDL_AUDIODRIVER is not dummy";
    EXPECT_EQ(snd::DeviceKind(), snd::TDeviceKind::None);
    TSoundCore core;
    EXPECT_EQ(core.Init(nullptr), -1);
}

// --- The core on a real context -----------------------------------------------------------

TEST_F(LoopbackCore, InitSetsTheListenerFactors)
{
    snd::IListener* l = Core.Listener();
    EXPECT_FLOAT_EQ(l->GetRolloffFactor(), 3.0f);
    EXPECT_NEAR(l->GetDistanceFactor(), 1.0f, 1e-6);
    EXPECT_FLOAT_EQ(l->GetDopplerFactor(), 1.0f);
    EXPECT_EQ(Core.GetMasterVolume(), 100);
    EXPECT_FLOAT_EQ(l->GetGain(), 1.0f);
}

TEST_F(LoopbackCore, ListenerSettingsWaitForTheCommit)
{
    snd::IListener* l = Core.Listener();
    Core.SetListenerPosition(MakeVector3(1, 2, 3));
    Core.SetListenerVelocity(MakeVector3(4, 5, 6));
    // Front is not of unit length, and it reaches the device as given apart from the sign of z, so
    // nothing normalises it on the way.
    Core.SetListenerOrientation(MakeVector3(1, 0, 2), MakeVector3(0, 1, 0));

    // The core gives the new position at once; the device still has the old.
    TD3DXVector3 stored;
    Core.GetListenerPosition(stored);
    ExpectVec(stored, 1, 2, 3);
    snd::TVec3 position, velocity, front, top;
    l->GetDevicePosition(position);
    l->GetDeviceVelocity(velocity);
    l->GetDeviceOrientation(front, top);
    ExpectVec(position, 0, 0, 0);
    ExpectVec(velocity, 0, 0, 0);
    ExpectVec(front, 0, 0, -1);
    ExpectVec(top, 0, 1, 0);

    // All of them together at the commit, z negated into OpenAL's right hand.
    Core.CommitListener();
    l->GetDevicePosition(position);
    l->GetDeviceVelocity(velocity);
    l->GetDeviceOrientation(front, top);
    ExpectVec(position, 1, 2, -3);
    ExpectVec(velocity, 4, 5, -6);
    ExpectVec(front, 1, 0, -2);
    ExpectVec(top, 0, 1, 0);
}

TEST_F(LoopbackCore, FactorsApplyAtOnce)
{
    snd::IListener* l = Core.Listener();
    // There is no CommitListener in this test: unlike position, velocity and orientation, the
    // factors go straight to the device. Each new value differs from the one Init set.
    Core.SetRolloffFactor(2);
    Core.SetDopplerFactor(0.5f);
    Core.SetDistanceFactor(4);
    EXPECT_FLOAT_EQ(l->GetRolloffFactor(), 2.0f);
    EXPECT_FLOAT_EQ(l->GetDopplerFactor(), 0.5f);
    EXPECT_NEAR(l->GetDistanceFactor(), 4.0f, 1e-5);

    // Values the device refuses change nothing.
    Core.SetRolloffFactor(-1);
    // NaN needs its own case, because every ordered comparison with it is false and a plain test
    // for a negative value would let it through.
    Core.SetDopplerFactor(std::numeric_limits<float>::quiet_NaN());
    Core.SetDistanceFactor(0);
    EXPECT_FLOAT_EQ(l->GetRolloffFactor(), 2.0f);
    EXPECT_FLOAT_EQ(l->GetDopplerFactor(), 0.5f);
    EXPECT_NEAR(l->GetDistanceFactor(), 4.0f, 1e-5);
}

TEST_F(LoopbackCore, MasterVolumeIsTheListenerGain)
{
    Core.SetMasterVolume(50);
    EXPECT_EQ(Core.GetMasterVolume(), 50);
    // 50 percent becomes -1591 hundredths of a decibel, and 10^(-1591 / 2000) is about 0.160, so
    // half the master volume is far less than half the gain.
    EXPECT_NEAR(Core.Listener()->GetGain(), std::pow(10.0, -1591 / 2000.0), 1e-6);

    Core.SetMasterVolume(0);
    EXPECT_EQ(Core.GetMasterVolume(), 0);
    EXPECT_FLOAT_EQ(Core.Listener()->GetGain(), 0.0f);

    // Out of range: above 100 the device refuses the volume, below 0 the
    // core does; the master volume stays where it was.
    Core.SetMasterVolume(25);
    for (int32_t percent : {150, -20}) {
        Core.SetMasterVolume(percent);
        EXPECT_EQ(Core.GetMasterVolume(), 25) << percent;
    }
}

TEST_F(LoopbackCore, RendersSilenceWhenNothingPlays)
{
    float samples[2 * 64];
    // 64 frames of two floats each. The buffer starts at 0.5 so that a render which reported
    // success but wrote nothing, or only a part, would fail.
    std::fill(std::begin(samples), std::end(samples), 0.5f);
    ASSERT_EQ(Core.Device()->RenderSamples(samples, 64), 0);
    for (float s : samples) EXPECT_EQ(s, 0.0f);
}

TEST_F(LoopbackCore, OneDeviceAtATime)
{
    TSoundCore second;
    EXPECT_EQ(second.Init(nullptr), -1);
    EXPECT_EQ(second.Listener(), nullptr);
}

// --- The sound thread ------------------------------------------------------------------

struct TPassCounter {
    std::atomic<int> Passes{0};
    int StopAfter = 0;  // 0: never stops itself
    TSoundThread* Thread = nullptr;
    static void Pass(void* data)
    {
        auto* c = static_cast<TPassCounter*>(data);
        // Runs on the sound thread itself, so Terminate must be a mere request: waiting there for
        // the thread to end would be waiting for itself.
        if (++c->Passes == c->StopAfter) c->Thread->Terminate();
    }
};

TEST(SoundThread, TerminationIsTestedBeforeEachPass)
{
    for (int stopAfter : {1, 3}) {
        TSoundThread thread;
        // Declared after the thread and so destroyed before it. WaitFor has to return before the
        // block ends, or a late pass could count into a dead object.
        TPassCounter counter;
        counter.StopAfter = stopAfter;
        counter.Thread = &thread;
        thread.Interval = 0;
        thread.Callback = &TPassCounter::Pass;
        thread.UserData = &counter;
        // Callback and UserData are set before Start, because the thread may read them as soon as
        // it runs. With StopAfter 1 the first pass counts to 1 and asks for the end, and the test
        // before the second pass ends the loop, leaving 1.
        thread.Start();
        thread.WaitFor();
        EXPECT_EQ(counter.Passes, stopAfter);
        EXPECT_TRUE(thread.FatalException().empty());
    }
}

TEST(SoundThread, AskedToEndBeforeStartRunsNoPass)
{
    TSoundThread thread;
    TPassCounter counter;
    thread.Callback = &TPassCounter::Pass;
    thread.UserData = &counter;
    // The request comes before the thread runs, and Start must not clear it, or the loop would go
    // on with nothing to end it and WaitFor would hang.
    thread.Terminate();
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(counter.Passes, 0);
}

TEST(SoundThread, NeverStartedOrStoppedTwiceDoesNotHang)
{
    TSoundThread idle;
    idle.WaitFor();  // never started

    TPassCounter counter;
    {
        TSoundThread running;
        running.Interval = 1;
        running.Callback = &TPassCounter::Pass;
        running.UserData = &counter;
        running.Start();
        running.Start();  // only the first start counts
        running.Terminate();
        running.WaitFor();
        running.WaitFor();
    }  // the destructor waits again
    const int passes = counter.Passes;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(counter.Passes, passes);
}

TEST(SoundThread, AnExceptionEndsTheThreadAndIsKept)
{
    TSoundThread thread;
    // An exception leaving a thread's function would end the whole program, so the thread has to
    // catch it and keep its text. WaitFor must come before FatalException is read, as the sound
    // thread produces that text.
    thread.Callback = [](void*) { throw std::runtime_error("refill failed"); };
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(thread.FatalException(), "refill failed");
}

// --- Channel volume and mute --------------------------------------------------------------

TEST(SoundChannel, NewChannel)
{
    TCustomSoundChannel ch;
    EXPECT_FLOAT_EQ(ch.GetVolume(), 0.0f);
    EXPECT_FLOAT_EQ(ch.SavedVolume(), 1.0f);
    EXPECT_EQ(ch.MuteTime(), 2000);
    EXPECT_FALSE(ch.Muted());
}

TEST(SoundChannel, MuteFadesOutAndUnmuteBackToTheSavedVolume)
{
    TCustomSoundChannel ch;
    ch.SetVolume(0.8f);
    ch.SetMuteTime(1000);
    ch.SetMute(true);
    EXPECT_TRUE(ch.Muted());
    EXPECT_FLOAT_EQ(ch.SavedVolume(), 0.8f);

    // With a saved volume of 0.8 and 1000 ms, 250 ms leaves 0.8 * 750 / 1000 = 0.6. While muted, a
    // new volume is only saved, so 0.5 is not heard until the unmute. Half the fade up gives 0.25,
    // and the 600 ms tick overruns the 500 left and stops at 0.5. Muted() turns false only at that
    // point, not when the unmute is asked for.
    const struct {
        const char* Step;
        float Volume;  // after the step
        bool Muted;
    } steps[] = {
        {"tick 250", 0.6f, true},   {"tick 750", 0.0f, true},   {"volume 0.5", 0.0f, true},
        {"unmute", 0.0f, true},     {"tick 500", 0.25f, true},  {"tick 600", 0.5f, false},
        {"tick 100", 0.5f, false},
    };
    for (const auto& s : steps) {
        const std::string step = s.Step;
        if (step == "volume 0.5") ch.SetVolume(0.5f);
        else if (step == "unmute") ch.SetMute(false);
        else ch.Tick(std::stoi(step.substr(5)));
        EXPECT_NEAR(ch.GetVolume(), s.Volume, 1e-6) << step;
        EXPECT_EQ(ch.Muted(), s.Muted) << step;
    }
}

TEST(SoundChannel, UnmutingANeverMutedChannelFadesUpFromZero)
{
    TCustomSoundChannel ch;
    ch.SetMuteTime(1000);
    // SetMute(false) starts a fade even though nothing was muted: from volume 0 to the saved
    // volume of 1, so 500 of 1000 ms gives 0.5.
    ch.SetMute(false);
    ch.Tick(500);
    EXPECT_NEAR(ch.GetVolume(), 0.5f, 1e-6);
    ch.Tick(500);
    EXPECT_NEAR(ch.GetVolume(), 1.0f, 1e-6);
}

TEST(SoundChannel, MuteTimeZeroDuringAFadeEndsIt)
{
    TCustomSoundChannel ch;
    ch.SetVolume(1);
    ch.SetMute(true);
    // The fade began with the default 2000 ms and has not been ticked yet. A mute time of 0 leaves
    // no length to divide by, so the next tick, however short, must finish the fade at exactly 0.
    ch.SetMuteTime(0);
    ch.Tick(10);
    EXPECT_EQ(ch.GetVolume(), 0.0f);
    EXPECT_EQ(ch.FadeRemaining(), 0);
}

TEST(SoundChannel, InvalidVolumeIsLoggedAndIgnored)
{
    const struct {
        float Volume;
        const char* Text;
    } cases[] = {{1.5f, "1.50"}, {-0.1f, "-0.10"}, {std::numeric_limits<float>::quiet_NaN(), "NAN"}};
    for (const auto& c : cases) {
        TCustomSoundChannel ch;
        std::vector<std::string> lines;
        ch.SetLogCallback([&](const std::string& line) { lines.push_back(line); });
        ch.SetVolume(0.3f);
        ch.SetVolume(c.Volume);
        EXPECT_FLOAT_EQ(ch.GetVolume(), 0.3f);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], std::string("TCustomSoundChannel.SetVolume fault. Invalid value = ") + c.Text);
    }
}

// --- The engine ------------------------------------------------------------------------

// An engine over the global sound core, on the device of the test's choice.
class SoundEngineTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The engine goes first because its log callback writes to Lines. Lines is declared last,
        // so without this reset it would be destroyed before the engine.
        Engine.reset();
        SoundCore = nullptr;
    }
    // Opens the engine on a new core over the given device.
    int32_t Open(snd::TDeviceKind kind)
    {
        // Order matters: the kind is chosen before the core exists, the core is published in
        // SoundCore before the engine's Init needs it, and the log callback is in place before
        // Init so that its lines are caught too.
        Kind = std::make_unique<DeviceKindScope>(kind);
        Core = std::make_unique<TSoundCore>();
        SoundCore = Core.get();
        Engine = std::make_unique<TSoundEngine>();
        Engine->SetLogCallback([this](const std::string& line) { Lines.push_back(line); });
        return Engine->Init(nullptr);
    }

    std::unique_ptr<DeviceKindScope> Kind;
    std::unique_ptr<TSoundCore> Core;
    std::unique_ptr<TSoundEngine> Engine;
    std::vector<std::string> Lines;
};

TEST_F(SoundEngineTest, WithoutADeviceItRunsSilent)
{
    EXPECT_EQ(Open(snd::TDeviceKind::None), -1);
    EXPECT_FALSE(Engine->Initialised());
    EXPECT_TRUE(Engine->IsEnabled());

    // Guarded operations do nothing; the channels are there all the same.
    Engine->SetVolume(SG_ALL, 0.5f);
    // Without a device even channel 42 gives 0, so the device check comes before the channel
    // check. With a device an unknown channel gives -1, as VolumeAndMuteByChannel shows.
    EXPECT_EQ(Engine->SetMute(SG_MUSIC, true), 0);
    EXPECT_EQ(Engine->SetMute(42, true), 0);
    Engine->SetMuteTime(SG_ALL, 10);
    Engine->Tick(1000);
    for (uint8_t c = SG_MUSIC; c <= SG_SPACE; ++c) {
        ASSERT_NE(Engine->Channel(c), nullptr);
        EXPECT_FLOAT_EQ(Engine->GetVolume(c), 0.0f);
        EXPECT_FALSE(Engine->Channel(c)->Muted());
        // 2000 is the channel's own default. It shows that SetMuteTime was dropped, and also that
        // a failed Init does not give the channels the 1000 ms they get with a device.
        EXPECT_EQ(Engine->Channel(c)->MuteTime(), 2000);
    }
    Engine->SetListenerPosition(MakeVector3(1, 2, 3));
    TD3DXVector3 position;
    Core->GetListenerPosition(position);
    ExpectVec(position, 0, 0, 0);

    // The program folder exists: nothing is logged.
    EXPECT_TRUE(Lines.empty());
    std::string folder;
    Engine->GetFileFolder(folder);
    EXPECT_EQ(folder, sys::ProgramFolder() + "\\");
    Engine->StopThread();
}

TEST_F(SoundEngineTest, WithoutASoundCoreItRunsSilent)
{
    // Open is not used, so the global SoundCore is still null and Init has to cope with that. The
    // tick of 200 is above the default commit period of 100, enough to commit the listener if
    // there were a core.
    Engine = std::make_unique<TSoundEngine>();
    EXPECT_EQ(Engine->Init(nullptr), -1);
    EXPECT_FALSE(Engine->Initialised());
    Engine->SetListenerPosition(MakeVector3(1, 2, 3));
    Engine->Tick(200);
}

TEST_F(SoundEngineTest, BeforeInitThereAreNoChannels)
{
    Engine = std::make_unique<TSoundEngine>();
    EXPECT_EQ(Engine->Channel(SG_MUSIC), nullptr);
    EXPECT_FLOAT_EQ(Engine->GetVolume(SG_MUSIC), -1.0f);
    Engine->StopThread();
    EXPECT_EQ(Engine->GetTickCount(), 0);
}

TEST_F(SoundEngineTest, InitStartsTheChannels)
{
    ASSERT_EQ(Open(snd::TDeviceKind::Loopback), 0);
    EXPECT_TRUE(Engine->Initialised());
    const char* names[] = {"Music", "Ambience", "Radio", "Battle", "Dialog"};
    for (uint8_t c = SG_MUSIC; c <= SG_DIALOG; ++c) {
        ASSERT_NE(Engine->StreamChannel(c), nullptr);
        EXPECT_EQ(Engine->StreamChannel(c)->Name(), names[c - 1]);
        EXPECT_EQ(Engine->StreamChannel(c)->State(), SS_WAITING);
    }
    for (uint8_t c = SG_MUSIC; c <= SG_INTERFACE; ++c) {
        EXPECT_EQ(Engine->Channel(c)->MuteTime(), 1000) << int(c);
        EXPECT_FLOAT_EQ(Engine->GetVolume(c), 0.0f) << int(c);
        EXPECT_FALSE(Engine->Channel(c)->Muted()) << int(c);
    }
    // The 3D channel: muted at once, saved volume 0, its own mute time.
    TCustomSoundChannel* space = Engine->Channel(SG_SPACE);
    EXPECT_EQ(space->MuteTime(), 2000);
    EXPECT_TRUE(space->Muted());
    EXPECT_EQ(space->FadeRemaining(), 0);
    EXPECT_FLOAT_EQ(space->SavedVolume(), 0.0f);
    EXPECT_FLOAT_EQ(space->GetVolume(), 0.0f);
    EXPECT_EQ(Engine->StreamChannel(SG_INTERFACE), nullptr);
    EXPECT_EQ(Engine->Channel(SG_UNKNOWN), nullptr);

    // A second Init opens nothing more.
    EXPECT_EQ(Engine->Init(nullptr), 0);
    EXPECT_EQ(Engine->Channel(SG_SPACE), space);
}

TEST_F(SoundEngineTest, VolumeAndMuteByChannel)
{
    ASSERT_EQ(Open(snd::TDeviceKind::Loopback), 0);
    Engine->SetVolume(SG_ALL, 0.5f);
    for (uint8_t c = SG_MUSIC; c <= SG_INTERFACE; ++c) EXPECT_FLOAT_EQ(Engine->GetVolume(c), 0.5f);
    EXPECT_FLOAT_EQ(Engine->GetVolume(SG_SPACE), 0.0f);  // muted: kept for the unmute
    EXPECT_FLOAT_EQ(Engine->Channel(SG_SPACE)->SavedVolume(), 0.5f);

    Engine->SetVolume(SG_RADIO, 0.25f);
    EXPECT_FLOAT_EQ(Engine->GetVolume(SG_RADIO), 0.25f);
    EXPECT_FLOAT_EQ(Engine->GetVolume(SG_RADIO | 0x80), 0.25f);
    EXPECT_FLOAT_EQ(Engine->GetVolume(SG_ALL), -1.0f);
    EXPECT_FLOAT_EQ(Engine->GetVolume(SG_UNKNOWN), -1.0f);

    EXPECT_EQ(Engine->SetMute(SG_SPACE, false), 0);
    Engine->Tick(1000);
    EXPECT_FLOAT_EQ(Engine->GetVolume(SG_SPACE), 0.25f);  // half of the 2000 ms fade
    Engine->Tick(1000);
    EXPECT_FLOAT_EQ(Engine->GetVolume(SG_SPACE), 0.5f);
    EXPECT_EQ(Engine->SetMute(SG_UNKNOWN, true), -1);

    Engine->SetMuteTime(SG_SPACE, 300);
    EXPECT_EQ(Engine->Channel(SG_SPACE)->MuteTime(), 300);
    // SG_ALL reaches fewer channels here than in SetVolume: the mute time leaves Space alone at
    // its 300, whereas the volume of 0.5 above also reached Space as its saved volume.
    Engine->SetMuteTime(SG_ALL, 700);
    EXPECT_EQ(Engine->Channel(SG_DIALOG)->MuteTime(), 700);
    EXPECT_EQ(Engine->Channel(SG_SPACE)->MuteTime(), 300);
}

TEST_F(SoundEngineTest, ListenerIsCommittedWhenTheCommitPeriodIsExceeded)
{
    ASSERT_EQ(Open(snd::TDeviceKind::Loopback), 0);
    snd::IListener* l = Core->Listener();
    Engine->SetListenerPosition(MakeVector3(5, 0, 0));
    // The period is 100 and has to be exceeded: 60 + 40 = 100 does not commit, one more makes 101
    // and does. The last row cannot show by itself that nothing was committed, since x is 5 either
    // way; the move to 7 below settles it.
    const struct {
        int32_t Dt;
        float X;  // the device's listener x after the tick
    } ticks[] = {{60, 0}, {40, 0}, {1, 5}, {100, 5}};
    for (const auto& t : ticks) {
        Engine->Tick(t.Dt);
        snd::TVec3 p;
        l->GetDevicePosition(p);
        EXPECT_FLOAT_EQ(p.x, t.X) << "after tick " << t.Dt;
    }
    // The accumulator restarted at 0 after the commit, so 100 more did not commit.
    Engine->SetListenerPosition(MakeVector3(7, 0, 0));
    // The 100 from the last row plus 1 is 101, so this tick commits. Had that row committed, the
    // accumulator would only be at 1 and x would still be 5.
    Engine->Tick(1);
    snd::TVec3 p;
    l->GetDevicePosition(p);
    EXPECT_FLOAT_EQ(p.x, 7);

    Engine->SetCommitPeriod(0);
    Engine->SetListenerVelocity(MakeVector3(0, 3, 0));
    Engine->SetListenerOrientation(MakeVector3(0, 1, 0), MakeVector3(0, 0, 1));
    Engine->Tick(1);
    snd::TVec3 v, front, top;
    l->GetDeviceVelocity(v);
    l->GetDeviceOrientation(front, top);
    ExpectVec(v, 0, 3, 0);
    ExpectVec(front, 0, 1, 0);
    ExpectVec(top, 0, 0, -1);
}

TEST_F(SoundEngineTest, FolderAndLog)
{
    EXPECT_EQ(Open(snd::TDeviceKind::None), -1);
    Engine->SetFileFolder("/no/such/folder");
    std::string folder;
    Engine->GetFileFolder(folder);
    EXPECT_EQ(folder, "/no/such/folder");
    const std::string line = "ERR TSoundEngine.SetFileFolder fault: Directory not exists - \"/no/such/folder\"";
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(Lines[0], line);

    // Each line: the time of day, a blank, the text and "#R"; newest first.
    const std::regex time(R"(\d\d:\d\d:\d\d )");
    std::string log;
    Engine->GetLog(1, log);
    ASSERT_GE(log.size(), 9u);
    EXPECT_TRUE(std::regex_match(log.substr(0, 9), time)) << log;
    EXPECT_EQ(log.substr(9), line + "#R");

    Engine->Log("second");
    Engine->GetLog(3, log);  // more than there are: both
    // "second#R" has 8 characters, so the newest entry is 9 + 8 = 17 long. The older entry starts
    // there, and its text 9 further on, after its own time.
    const std::string first = log.substr(0, 9 + 8);
    EXPECT_TRUE(std::regex_match(first.substr(0, 9), time)) << log;
    EXPECT_EQ(first.substr(9), "second#R");
    EXPECT_EQ(log.substr(17 + 9), line + "#R");
    Engine->GetLog(0, log);
    EXPECT_EQ(log, "");
}

TEST_F(SoundEngineTest, LogKeepsTheNewestHundredLines)
{
    Engine = std::make_unique<TSoundEngine>();
    for (int i = 0; i < 105; ++i) Engine->Log("line " + std::to_string(i));
    std::string log;
    Engine->GetLog(1000, log);
    size_t count = 0;
    for (size_t at = log.find("#R"); at != std::string::npos; at = log.find("#R", at + 2)) ++count;
    EXPECT_EQ(count, 100u);
    EXPECT_EQ(log.substr(9, 10), "line 104#R");
    EXPECT_NE(log.find(" line 5#R"), std::string::npos);
    EXPECT_EQ(log.find(" line 4#R"), std::string::npos);
}

TEST_F(SoundEngineTest, TheSoundThreadPassesUntilStopped)
{
    Open(snd::TDeviceKind::None);
    // The thread runs whether or not there is a device.
    for (int i = 0; i < 500 && Engine->GetTickCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above gives up after 500 * 10 ms = 5 s, so a thread that does not run fails here
    // and does not hang the test.
    EXPECT_GT(Engine->GetTickCount(), 0);
    Engine->StopThread();
    // Read only after StopThread has returned. If the stop merely asked and did not wait, a pass
    // still under way could raise the count during the sleep.
    const int32_t passes = Engine->GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(Engine->GetTickCount(), passes);
    Engine->StopThread();  // a second stop is harmless
}

}  // namespace
