/*
 * Turns script calls into calls on the sound engine. A general call takes a service name, a
 * channel name and then the service's own parameters. It gathers the arguments, resolves the
 * channel to its group number and picks the engine method by comparing the service name with a
 * chain of literals. Arguments are checked before the engine is touched, and a bad one ends in a
 * fault text that quotes the whole call. With no engine present, services are neither checked nor
 * run, though a wrong channel name is still a fault.
 */
#include "sound/SE_Script.h"

#include <cmath>
#include <limits>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "platform/rtl.h"
#include "sound/SE_SoundEngine.h"
#include "sound/SE_WaveFile.h"

namespace {

// What one engine_Sound call is about, for its fault texts.
struct TSoundCall {
    lua_State* L = nullptr;
    int Count = 0;
    std::string Command;
    std::string ChannelText;
    // With one argument no channel is named: 8, which the engine refuses,
    // rather than whatever an earlier call left.
    uint8_t Channel = SG_UNKNOWN;

    // Ends the program (ReportError "h" does not come back).
    void Fault(const std::string& message) const
    {
        ReportError("engine_Sound fault - " + message + "; Service: " + Command + ", Channel: " + ChannelText +
                        ", ParamCount= " + rtl::IntToStr(Count),
                    "mhl");
    }
    std::string Text(int index) const { return LuaArgStr(L, index); }
    double Number(int index) const { return LuaArgNum(L, index); }
    int32_t Truncated(int index) const
    {
        // Clamped while still 64 bits wide, so that narrowing cannot wrap: 3000000000 becomes
        // 2147483647.
        const int64_t v = rtl::Trunc(Number(index));
        return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
    }
    // Text that does not parse gives the fallback, so each caller picks one that it either refuses
    // later or can work with.
    int32_t Integer(int index, int32_t fallback) const { return rtl::ParseInt(Text(index)).value_or(fallback); }
    // The fade times of ADD and PLAY; false after a fault.
    bool Fades(int32_t& fadeIn, int32_t& fadeOut) const
    {
        // Here -1 stands for text that is not a number, so a script that passes -1 itself is
        // refused as well.
        fadeIn = Integer(4, -1);
        fadeOut = Integer(5, -1);
        if (fadeIn == -1) {
            Fault("incorrect fadein time");
            return false;
        }
        if (fadeOut == -1) {
            Fault("incorrect fadeout time");
            return false;
        }
        return true;
    }
};

// Expects the service name already in capitals. Script parameters start at index 3, behind service
// and channel; services that act on the whole engine ignore the channel.
void Dispatch(const TSoundCall& c, ISoundEngine& e)
{
    const std::string& s = c.Command;
    const uint8_t ch = c.Channel;
    if (s == "CAPABILITES") {
        e.GetCaps();
    } else if (s == "SMARTSTOPSTEP") {
        e.SetSmartStopStep(ch, c.Truncated(3));
    } else if (s == "ROLLOFF") {
        e.SetRolloffFactor(static_cast<float>(c.Number(3)));
    } else if (s == "MAXPLAYCOUNT") {
        e.SetMaxPlayCount(ch, c.Truncated(3));
    } else if (s == "DISTANCE") {
        e.SetDistanceFactor(static_cast<float>(c.Number(3)));
    } else if (s == "DOPPLER") {
        e.SetDopplerFactor(static_cast<float>(c.Number(3)));
    } else if (s == "TIMEFACTOR") {
        e.SetTimeFactor(c.Truncated(3));
    } else if (s == "ENUM") {
        // The engine needs a list to fill, but the script gets no result from this service.
        std::vector<std::string> discarded;
        e.Enum(ch, discarded);
    } else if (s == "START") {
        e.Start(ch);
    } else if (s == "LOOP") {
        e.SetLoop(ch, c.Text(3) == "1");
    } else if (s == "VOLUME") {
        // The fallback -1 lies outside 1..100, so unreadable text and a level of 0 end in the same
        // fault; silence is asked for with MUTE.
        const int32_t volume = c.Integer(3, -1);
        if (volume < 1 || volume > 100) return c.Fault("wrong level value. Volume=" + rtl::IntToStr(volume));
        if (ch != SG_ALL) {
            // The mute is lifted first, because a muted channel only keeps a new volume for its
            // later unmute. A level of 50 is passed on as 0.5.
            e.SetMute(ch, false);
            e.SetVolume(ch, static_cast<float>(volume) / 100.0f);
        }
    } else if (s == "MUTE") {
        const std::string p = rtl::UpperCase(c.Text(3));
        if (p == "ON") {
            e.SetMute(ch, true);
        } else if (p == "OFF") {
            e.SetMute(ch, false);
        } else {
            c.Fault("incorrect param - \"" + p + "\"");
        }
    } else if (s == "MUTETIME") {
        // Unreadable text gives a fade of 1 ms, in effect an immediate change.
        e.SetMuteTime(ch, c.Integer(3, 1));
    } else if (s == "STOP") {
        e.Stop(ch);
    } else if (s == "ADD") {
        // The count includes service and channel, so 7 means five parameters of its own: file, two
        // fade times, callback text and a flag that is on only for "1".
        if (c.Count < 7) return c.Fault("be shy of params");
        int32_t fadeIn = 0, fadeOut = 0;
        if (c.Fades(fadeIn, fadeOut)) e.Add(ch, c.Text(3), fadeIn, fadeOut, c.Text(6), c.Text(7) == "1");
    } else if (s == "CLEAR") {
        e.Clear(ch);
    } else if (s == "PLAY") {
        // One fewer than ADD, as PLAY has no flag at the end.
        if (c.Count < 6) return c.Fault("be shy of params");
        int32_t fadeIn = 0, fadeOut = 0;
        if (c.Fades(fadeIn, fadeOut)) e.Play(ch, c.Text(3), fadeIn, fadeOut, c.Text(6));
    } else if (s == "PLAYSOUND") {
        e.PlaySound(ch, c.Integer(3, 0));
    } else {
        c.Fault("incorrect service");
    }
}

int DoNothing(lua_State*)
{
    return 0;
}

}  // namespace

int engine_Sound(lua_State* L)
{
    TSoundCall c;
    c.L = L;
    c.Count = LuaArgCount(L);
    c.Command = rtl::UpperCase(LuaArgStr(L, 1));
    try {
        if (c.Count >= 2) {
            // Stored before the lookup, so that the fault text can quote the name that was
            // refused.
            c.ChannelText = rtl::UpperCase(LuaArgStr(L, 2));
            c.Channel = SoundGroupFromName(c.ChannelText);
            if (c.Channel == SG_UNKNOWN) {
                c.Fault("incorrect channel");
                return 0;
            }
        }
        // Without an engine the run is silent, as without a device.
        if (SoundEngine) Dispatch(c, *SoundEngine);
    } catch (const EShutdownRequested&) {
        // A shut-down request has to travel on to the caller; the handler below would swallow it
        // and report it as a script fault.
        throw;
    } catch (...) {
        ReportError("function engine_Sound fault! Service - " + c.Command + ", Channel - " + c.ChannelText, "mhl");
    }
    return 0;
}

int engine_PlaySound(lua_State* L)
{
    // Only this spelling: "Interface" plays nothing.
    if (LuaArgStr(L, 2) != "interface" || !SoundEngine) return 0;
    const int32_t number = SoundEngine->Add(SG_INTERFACE, LuaArgStr(L, 1), 0, 0, "", false);
    SoundEngine->PlaySound(SG_INTERFACE, number);
    return 0;
}

int engine_SoundLength(lua_State* L)
{
    // The length goes back to Lua as text, and the 1 returned is the count of results pushed.
    LuaPushStr(L, rtl::IntToStr(SoundDuration(LuaArgStr(L, 1))));
    return 1;
}

void PlayInterfaceSound(const std::string&, bool) {}

void StopInterfaceSound(const std::string&) {}

void SE_RegisterScriptFunctions()
{
    SetEngineFunction("engine_Sound", LuaSafe<engine_Sound>);
    SetEngineFunction("engine_PlaySound", LuaSafe<engine_PlaySound>);
    SetEngineFunction("engine_SoundLength", LuaSafe<engine_SoundLength>);
    // These names stay callable, so a script that uses them runs on and gets no result.
    for (const char* name :
         {"engine_LoadSound", "engine_UnloadSound", "engine_UnloadAllSounds", "engine_StopSound", "engine_SetSoundPan"})
        SetEngineFunction(name, LuaSafe<DoNothing>);
}
