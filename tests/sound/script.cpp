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
#include "support/RecordingSound.h"
#include "support/TestSupport.h"

namespace {

using yorv_test::TRecordingEngine;

// Gives each test a fresh Lua machine and recording engine, and points the two globals at them so
// that script calls end in Engine.Calls.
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
        // The globals point at members of the fixture, or at a local of the test, and must not
        // outlive them.
        SoundEngine = nullptr;
        LuaMachine = nullptr;
    }

    TLuaMachine M;
    TRecordingEngine Engine;
};

// Well-formed calls: the engine must receive exactly the listed calls in this order, with no fault
// reported. An empty list means that nothing may reach the engine.
TEST_F(SoundScript, Commands)
{
    // Keywords match in either case. A volume is a percentage, 75 becoming 0.75, and unmutes the
    // channel first. For LOOP and ADD 1 switches on, while the word 'true' counts as off.
    // Fractions are cut toward zero: 2500.9 gives 2500 and -3.7 gives -3. Text that is no number
    // falls back to a value that depends on the service: 0 for DISTANCE, 1 for MUTETIME.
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
        // The shutdown exception is swallowed so that a row that faults shows up below as wrong
        // calls or an unexpected report, under its own text, and the remaining rows still run.
        try {
            M.RunCommand(c.Call);
        } catch (const EShutdownRequested&) {
        }
        EXPECT_EQ(Engine.Calls, c.Calls) << c.Call;
        EXPECT_TRUE(yorv_test::Reports().empty()) << c.Call;
    }
}

// Each bad call must end in the shutdown exception, leave one report with the exact text, and not
// touch the engine.
TEST_F(SoundScript, Faults)
{
    // The texts show the keywords in capitals, whatever the script wrote, and ParamCount includes
    // the service and the channel. PLAY needs 6 arguments and ADD 7. Volumes 0 and 101 are refused
    // as given; a fractional or absent one is reported as -1.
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
        // Fatal, because the lines below index the first report.
        ASSERT_EQ(yorv_test::Reports().size(), 1u) << c.Call;
        EXPECT_EQ(yorv_test::Reports()[0].Message, c.Report);
        EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
        // The arguments must be checked before the engine is called, so a refused command has no
        // partial effect.
        EXPECT_TRUE(Engine.Calls.empty()) << c.Call;
    }
}

// An engine that throws: the caught-fault text, and no exception crosses Lua.
class TThrowingEngine : public TRecordingEngine {
public:
    // Stands for any failure inside the engine; the other commands still record as usual.
    void Stop(uint8_t) override { throw std::runtime_error("broken"); }
};

TEST_F(SoundScript, AFaultInsideTheDispatchIsCaught)
{
    TThrowingEngine thrower;
    // Replaces the fixture's engine with a local object. TearDown then only resets the pointer and
    // does not use the object, which is gone by that time.
    SoundEngine = &thrower;
    // The runtime_error must not come out as itself: the dispatch turns it into a report and the
    // shutdown exception.
    EXPECT_THROW(M.RunCommand("engine_Sound('stop', 'music')"), EShutdownRequested);
    ASSERT_FALSE(yorv_test::Reports().empty());
    EXPECT_EQ(yorv_test::Reports()[0].Message, "function engine_Sound fault! Service - STOP, Channel - MUSIC");
    EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
}

TEST_F(SoundScript, SoundLengthUsesTheNameUnchanged)
{
    const std::string dir = yorv_test::MakeTempDir();
    // 32000 bytes are 16000 mono samples, which at 8000 Hz last 2000 ms.
    yorv_test::WriteText(dir + "/two.wav", snd_test::Wave(1, 8000, 16, std::string(32000, '\0')));
    // Quoting turns the path into a Lua literal, so separators or quotes in it reach the function
    // as they are. The file sits in a temporary directory, so a changed name might not be found.
    M.RunCommand("length = engine_SoundLength(" + LuaQuote(dir + "/two.wav") + ")");
    EXPECT_EQ(LuaEvalStr("length"), "2000");
}

}  // namespace
