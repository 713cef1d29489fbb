// The sound script functions through the real Lua host, against a recording
// engine: the keywords, the conversions, the fault texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SoundTestKit.h"
#include "core/LuaMachine.h"
#include "platform/rtl.h"
#include "sound/SE_Script.h"
#include "sound/SE_SoundEngine.h"
#include "support/TestSupport.h"

namespace {

// Every call becomes one line of Calls.
class TRecordingEngine : public ISoundEngine {
public:
    std::vector<std::string> Calls;
    int32_t AddResult = 3;

    static std::string B(bool b) { return b ? "on" : "off"; }
    static std::string I(int64_t v) { return rtl::IntToStr(v); }
    static std::string F(float v) { return rtl::FloatToStrShort(v); }
    void Put(const std::string& s) { Calls.push_back(s); }

    void Start(uint8_t c) override { Put("Start(" + I(c) + ")"); }
    void Stop(uint8_t c) override { Put("Stop(" + I(c) + ")"); }
    int32_t Add(uint8_t c, const std::string& file, int32_t in, int32_t out, const std::string& cb, bool loop) override
    {
        Put("Add(" + I(c) + "," + file + "," + I(in) + "," + I(out) + "," + cb + "," + B(loop) + ")");
        return AddResult;
    }
    void Clear(uint8_t c) override { Put("Clear(" + I(c) + ")"); }
    uint8_t GetState(uint8_t) override { return 0; }
    void GetCurrentFile(uint8_t, std::string& out) override { out.clear(); }
    void SetLoop(uint8_t c, bool loop) override { Put("SetLoop(" + I(c) + "," + B(loop) + ")"); }
    bool GetLoop(uint8_t) override { return false; }
    int32_t Play(uint8_t c, const std::string& file, int32_t in, int32_t out, const std::string& cb) override
    {
        Put("Play(" + I(c) + "," + file + "," + I(in) + "," + I(out) + "," + cb + ")");
        return 0;
    }
    int32_t PlaySound(uint8_t c, int32_t n) override
    {
        Put("PlaySound(" + I(c) + "," + I(n) + ")");
        return 0;
    }
    void Enum(uint8_t c, std::vector<std::string>&) override { Put("Enum(" + I(c) + ")"); }
    void SetMaxPlayCount(uint8_t c, int32_t n) override { Put("SetMaxPlayCount(" + I(c) + "," + I(n) + ")"); }
    void SetSmartStopStep(uint8_t c, int32_t n) override { Put("SetSmartStopStep(" + I(c) + "," + I(n) + ")"); }
    void Play3DSound(uint8_t, int32_t, int32_t, int32_t, int32_t, TEngineObject*, ISoundObjectController*&) override
    {
        Put("Play3DSound");
    }
    void SetTimeFactor(int32_t n) override { Put("SetTimeFactor(" + I(n) + ")"); }
    int32_t GetPlayingCount(uint8_t) override { return -1; }
    void GetCaps() override { Put("GetCaps"); }
    void GetStatus(std::string& out) override { out.clear(); }
    void GetPlayCountText(std::string& out) override { out = "0"; }
    void SetVolume(uint8_t c, float v) override { Put("SetVolume(" + I(c) + "," + F(v) + ")"); }
    float GetVolume(uint8_t) override { return 0; }
    int32_t SetMute(uint8_t c, bool m) override
    {
        Put("SetMute(" + I(c) + "," + B(m) + ")");
        return 0;
    }
    void SetMuteTime(uint8_t c, int32_t ms) override { Put("SetMuteTime(" + I(c) + "," + I(ms) + ")"); }
    void SetListenerPosition(const TD3DXVector3&) override {}
    void SetListenerOrientation(const TD3DXVector3&, const TD3DXVector3&) override {}
    void SetListenerVelocity(const TD3DXVector3&) override {}
    void SetCommitPeriod(int32_t) override {}
    void SetRolloffFactor(float v) override { Put("SetRolloffFactor(" + F(v) + ")"); }
    void SetDistanceFactor(float v) override { Put("SetDistanceFactor(" + F(v) + ")"); }
    void SetDopplerFactor(float v) override { Put("SetDopplerFactor(" + F(v) + ")"); }
    void Tick(int32_t) override {}
    int32_t GetTickCount() override { return 0; }
    int32_t Init(wnd::TWindow*) override { return 0; }
    void StopThread() override {}
    bool IsEnabled() override { return true; }
    void SetLogCallback(TSoundLogCallback) override {}
    TSoundEngine* GetSelf() override { return nullptr; }
    int32_t GetReserved() override { return 0; }
    void SetFileFolder(const std::string&) override {}
    void GetFileFolder(std::string& out) override { out.clear(); }
    void GetLog(int32_t, std::string& out) override { out.clear(); }
};

class SoundScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        SE_RegisterScriptFunctions();
        M.Init();
        M.SetErrorEcho(false);
        LuaMachine = &M;
        SoundEngine = &Engine;
    }
    void TearDown() override
    {
        SoundEngine = nullptr;
        LuaMachine = nullptr;
    }

    TLuaMachine M;
    TRecordingEngine Engine;
};

TEST_F(SoundScript, Commands)
{
    const struct {
        const char* Call;
        std::vector<std::string> Calls;
    } cases[] = {
        {"engine_Sound('volume', 'music', 75)", {"SetMute(1,off)", "SetVolume(1,0.75)"}},
        {"engine_Sound('VOLUME', 'ALL', 50)", {}},
        {"engine_Sound('MUTE', 'space', 'on')", {"SetMute(7,on)"}},
        {"engine_Sound('MUTE', 'Radio', 'Off')", {"SetMute(3,off)"}},
        {"engine_Sound('LOOP', 'MUSIC', 'true')", {"SetLoop(1,off)"}},
        {"engine_Sound('LOOP', 'MUSIC', 1)", {"SetLoop(1,on)"}},
        {"engine_Sound('CAPABILITES', 'ALL')", {"GetCaps"}},
        {"engine_Sound('SMARTSTOPSTEP', 'SPACE', 2500.9)", {"SetSmartStopStep(7,2500)"}},
        {"engine_Sound('ROLLOFF', 'SPACE', 2.5)", {"SetRolloffFactor(2.5)"}},
        {"engine_Sound('MAXPLAYCOUNT', 'SPACE', '7')", {"SetMaxPlayCount(7,7)"}},
        {"engine_Sound('DISTANCE', 'SPACE', 'x')", {"SetDistanceFactor(0)"}},
        {"engine_Sound('DOPPLER', 'SPACE', 2)", {"SetDopplerFactor(2)"}},
        {"engine_Sound('TIMEFACTOR', 'SPACE', -3.7)", {"SetTimeFactor(-3)"}},
        {"engine_Sound('ENUM', 'INTERFACE')", {"Enum(6)"}},
        {"engine_Sound('START', 'DIALOG')", {"Start(5)"}},
        {"engine_Sound('STOP', 'BATTLE')", {"Stop(4)"}},
        {"engine_Sound('CLEAR', 'AMBIENCE')", {"Clear(2)"}},
        {"engine_Sound('MUTETIME', 'MUSIC', 'x')", {"SetMuteTime(1,1)"}},
        {"engine_Sound('MUTETIME', 'MUSIC', 300)", {"SetMuteTime(1,300)"}},
        {"engine_Sound('PLAYSOUND', 'INTERFACE', 'x')", {"PlaySound(6,0)"}},
        {"engine_Sound('ADD', 'MUSIC', 'a.ogg', 100, 200, 'f()', '1')", {"Add(1,a.ogg,100,200,f(),on)"}},
        {"engine_Sound('ADD', 'MUSIC', 'a.ogg', 100, 200, 'f()', 'true')", {"Add(1,a.ogg,100,200,f(),off)"}},
        {"engine_Sound('PLAY', 'RADIO', 'b.ogg', 0, 50, '')", {"Play(3,b.ogg,0,50,)"}},
        // One argument: channel 8, which the engine refuses.
        {"engine_Sound('STOP')", {"Stop(8)"}},
        {"engine_PlaySound('click.wav', 'interface', 1, 2, 3, 4)",
         {"Add(6,click.wav,0,0,,off)", "PlaySound(6,3)"}},
        {"engine_PlaySound('click.wav', 'Interface')", {}},
        {"engine_LoadSound('a.wav', 'interface') engine_UnloadSound(1) engine_UnloadAllSounds()"
         " engine_StopSound(1) engine_SetSoundPan(1, 2)",
         {}},
    };
    for (const auto& c : cases) {
        Engine.Calls.clear();
        yorv_test::Reports().clear();
        try {
            M.RunCommand(c.Call);
        } catch (const EShutdownRequested&) {
        }
        EXPECT_EQ(Engine.Calls, c.Calls) << c.Call;
        EXPECT_TRUE(yorv_test::Reports().empty()) << c.Call;
    }
}

TEST_F(SoundScript, Faults)
{
    const struct {
        const char* Call;
        const char* Report;
    } cases[] = {
        {"engine_Sound('VOLUME', 'MUSIC', 0)",
         "engine_Sound fault - wrong level value. Volume=0; Service: VOLUME, Channel: MUSIC, ParamCount= 3"},
        {"engine_Sound('VOLUME', 'MUSIC', 101)",
         "engine_Sound fault - wrong level value. Volume=101; Service: VOLUME, Channel: MUSIC, ParamCount= 3"},
        {"engine_Sound('VOLUME', 'MUSIC', 75.5)",
         "engine_Sound fault - wrong level value. Volume=-1; Service: VOLUME, Channel: MUSIC, ParamCount= 3"},
        {"engine_Sound('MUTE', 'SPACE', 'yes')",
         "engine_Sound fault - incorrect param - \"YES\"; Service: MUTE, Channel: SPACE, ParamCount= 3"},
        {"engine_Sound('PLAY', 'MUSIC', 'a.ogg', 1, 2)",
         "engine_Sound fault - be shy of params; Service: PLAY, Channel: MUSIC, ParamCount= 5"},
        {"engine_Sound('ADD', 'MUSIC', 'a.ogg', 1, 2, '')",
         "engine_Sound fault - be shy of params; Service: ADD, Channel: MUSIC, ParamCount= 6"},
        {"engine_Sound('ADD', 'MUSIC', 'a.ogg', -1, 2, '', '0')",
         "engine_Sound fault - incorrect fadein time; Service: ADD, Channel: MUSIC, ParamCount= 7"},
        {"engine_Sound('PLAY', 'MUSIC', 'a.ogg', 1, 'x', '')",
         "engine_Sound fault - incorrect fadeout time; Service: PLAY, Channel: MUSIC, ParamCount= 6"},
        {"engine_Sound('FLY', 'MUSIC')",
         "engine_Sound fault - incorrect service; Service: FLY, Channel: MUSIC, ParamCount= 2"},
        {"engine_Sound('STOP', 'DRUMS')",
         "engine_Sound fault - incorrect channel; Service: STOP, Channel: DRUMS, ParamCount= 2"},
        {"engine_Sound('volume')",
         "engine_Sound fault - wrong level value. Volume=-1; Service: VOLUME, Channel: , ParamCount= 1"},
    };
    for (const auto& c : cases) {
        Engine.Calls.clear();
        yorv_test::Reports().clear();
        EXPECT_THROW(M.RunCommand(c.Call), EShutdownRequested) << c.Call;
        ASSERT_EQ(yorv_test::Reports().size(), 1u) << c.Call;
        EXPECT_EQ(yorv_test::Reports()[0].Message, c.Report);
        EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
        EXPECT_TRUE(Engine.Calls.empty()) << c.Call;
    }
}

// An engine that throws: the caught-fault text, and no exception crosses Lua.
class TThrowingEngine : public TRecordingEngine {
public:
    void Stop(uint8_t) override { throw std::runtime_error("broken"); }
};

TEST_F(SoundScript, AFaultInsideTheDispatchIsCaught)
{
    TThrowingEngine thrower;
    SoundEngine = &thrower;
    EXPECT_THROW(M.RunCommand("engine_Sound('stop', 'music')"), EShutdownRequested);
    ASSERT_FALSE(yorv_test::Reports().empty());
    EXPECT_EQ(yorv_test::Reports()[0].Message, "function engine_Sound fault! Service - STOP, Channel - MUSIC");
    EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
}

TEST_F(SoundScript, SoundLengthUsesTheNameUnchanged)
{
    const std::string dir = yorv_test::MakeTempDir();
    yorv_test::WriteText(dir + "/two.wav", snd_test::Wave(1, 8000, 16, std::string(32000, '\0')));
    M.RunCommand("length = engine_SoundLength(" + LuaQuote(dir + "/two.wav") + ")");
    EXPECT_EQ(LuaEvalStr("length"), "2000");
}

}  // namespace
