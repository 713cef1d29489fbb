#pragma once
// The sound engine's channels.
//
// TCustomSoundChannel, the base of every channel:
// - the channel volume (0..1) and the timed mute: a mute fades the volume
//   to 0 over the mute time, an unmute back up to the saved volume;
// - the channel's log lines, handed to the engine's log.
// TStreamSoundChannel: one of the five named streams (Music, Ambience, Radio,
// Battle, Dialog) with its lock, taken by the sound thread's refill and by the
// main thread's tick. TSoundChannel: the interface channel. TSpaceChannel:
// the 3D channel. Themes, buffers and the 3D ranking arrive with the buffers;
// until then the channels hold no sound and their volume reaches no buffer.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

using TSoundLogCallback = std::function<void(const std::string& line)>;

class TCustomSoundChannel {
public:
    TCustomSoundChannel() = default;
    TCustomSoundChannel(const TCustomSoundChannel&) = delete;
    TCustomSoundChannel& operator=(const TCustomSoundChannel&) = delete;
    virtual ~TCustomSoundChannel() = default;

    // Buffers held, and their bytes.
    virtual int32_t GetCount() const { return 0; }
    virtual int32_t GetTotalBytes() const { return 0; }
    // Passes the channel volume on to the buffers; runs after every change.
    virtual void ApplyVolume() {}
    // Buffers playing now.
    virtual int32_t GetPlayingCount() const { return 0; }
    // dt: elapsed milliseconds; steps the running mute or unmute fade.
    virtual void Tick(int32_t dt);

    // 0..1; anything else is logged and ignored. While muted it becomes the
    // volume heard after the unmute.
    void SetVolume(float volume);
    // The volume applied now.
    float GetVolume() const { return Volume_; }
    // Starts a fade to silence (on) or back to the saved volume (off).
    void SetMute(bool on);
    // Length of a mute or unmute fade, milliseconds.
    void SetMuteTime(int32_t ms) { MuteTime_ = ms; }

    void Log(const std::string& text);
    void SetLogCallback(TSoundLogCallback callback) { LogCallback_ = std::move(callback); }

    bool Muted() const { return Muted_; }
    float SavedVolume() const { return SavedVolume_; }
    int32_t MuteTime() const { return MuteTime_; }
    int32_t FadeRemaining() const { return FadeRemaining_; }
    int32_t LastError() const { return LastError_; }

protected:
    TSoundLogCallback LogCallback_;
    float Volume_ = 0;             // applied now, 0..1
    int32_t FadeRemaining_ = 0;    // ms left of the mute or unmute fade; 0 = none
    int32_t MuteTime_ = 2000;      // ms a mute or unmute fade takes
    uint8_t FadeDirection_ = 0;    // 0 muting, 1 unmuting
    float SavedVolume_ = 1.0f;     // the volume to come back to after a mute
    bool Muted_ = false;
    int32_t LastError_ = 0;        // result of the last failed buffer load
};

// Stream channel states.
enum : uint8_t {
    SS_WAITING = 0,
    SS_PLAYING = 1,
    SS_STOPPING = 2,
};

class TStreamSoundChannel : public TCustomSoundChannel {
public:
    // Called with a theme's callback text when the theme has ended.
    using TThemeEndCallback = std::function<void(const std::string& callbackText)>;

    explicit TStreamSoundChannel(std::string name) : Name_(std::move(name)) {}

    const std::string& Name() const { return Name_; }
    void SetThemeEndCallback(TThemeEndCallback callback) { ThemeEndCallback_ = std::move(callback); }

    uint8_t State() const { return State_; }
    // Whether the queue starts over after its last theme.
    bool Loop = false;

    // Sound thread: refills the streamed buffer while a theme plays.
    void Update();
    // Main thread, under the channel's lock.
    void Tick(int32_t dt) override;

private:
    std::string Name_;  // "Music", "Ambience", "Radio", "Battle" or "Dialog"
    TThemeEndCallback ThemeEndCallback_;
    uint8_t State_ = SS_WAITING;
    std::recursive_mutex Lock_;  // re-entrant: starting a theme happens inside the tick
};

// The interface channel: short sounds loaded once, played by number.
class TSoundChannel : public TCustomSoundChannel {};

// Plays a sound again while it is still playing, on a copy of its buffer.
class TMultisoundChannel : public TSoundChannel {};

// The 3D channel: positioned sounds, of which only the nearest few play.
class TSpaceChannel : public TMultisoundChannel {};
