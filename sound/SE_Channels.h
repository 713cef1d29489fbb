#pragma once
// The sound engine's channels.
//
// TCustomSoundChannel, the base of every channel:
// - the channel volume (0..1) and the timed mute: a mute fades the volume
//   to 0 over the mute time, an unmute back up to the saved volume;
// - the channel's log lines, handed to the engine's log.
// TStreamSoundChannel: one of the five named streams (Music, Ambience, Radio,
//   Battle, Dialog): a queue of themes played one after another through one
//   streamed buffer, with fade-in and fade-out. Its lock is taken by the
//   sound thread's refill and by every operation of the main thread.
// TSoundChannel: the interface channel, short sounds loaded once and played
//   by number. TMultisoundChannel plays a sound again while it still plays,
//   on a copy of its buffer. TSpaceChannel: the 3D channel; each tick it
//   ranks its sounds by distance and lets only the best few play.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "sound/SE_Buffers.h"

using TSoundLogCallback = std::function<void(const std::string& line)>;

// The milliseconds the stream fades are timed by. The engine chooses the
// clock: the system tick count by default, the rendered time on loopback, a
// fake in tests. Null puts the system tick count back.
using TSoundClock = uint32_t (*)();
void SetSoundClock(TSoundClock clock);
uint32_t SoundClockNow();

// The buffer's logical volume for a channel volume (times a stream's fade).
int32_t LogicalVolumeOf(float volume);

class TCustomSoundChannel {
public:
    TCustomSoundChannel() = default;
    TCustomSoundChannel(const TCustomSoundChannel&) = delete;
    TCustomSoundChannel& operator=(const TCustomSoundChannel&) = delete;
    virtual ~TCustomSoundChannel() = default;

    // Buffers held, and their bytes.
    virtual int32_t GetCount() { return 0; }
    virtual int32_t GetTotalBytes() { return 0; }
    // Passes the channel volume on to the buffers; runs after every change.
    virtual void ApplyVolume() {}
    // Buffers playing now.
    virtual int32_t GetPlayingCount() { return 0; }
    // dt: elapsed milliseconds; steps the running mute or unmute fade.
    virtual void Tick(int32_t dt);

    // 0..1; anything else is logged and ignored. While muted, or while an
    // unmute fades in, it becomes the volume the unmute ends at.
    virtual void SetVolume(float volume);
    // The volume applied now.
    virtual float GetVolume() { return Volume_; }
    // Starts a fade to silence (on) or back to the saved volume (off); with
    // a mute time of 0 or less the change is made at once.
    virtual void SetMute(bool on);
    // Length of a mute or unmute fade, milliseconds.
    virtual void SetMuteTime(int32_t ms) { MuteTime_ = ms; }

    void Log(const std::string& text);
    void SetLogCallback(TSoundLogCallback callback) { LogCallback_ = std::move(callback); }

    bool Muted() const { return Muted_; }
    float SavedVolume() const { return SavedVolume_; }
    int32_t MuteTime() const { return MuteTime_; }
    int32_t FadeRemaining() const { return FadeRemaining_; }
    int32_t LastError() const { return LastError_; }

protected:
    // The share of the saved volume the running mute fade stands at now.
    float MuteFactor() const;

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

// One file of a stream channel's queue.
class TSoundTheme {
public:
    std::string FileName;
    int32_t FadeInTime = 0;   // ms
    int32_t FadeOutTime = 0;  // ms
    std::string CallbackText;
};

class TStreamSoundChannel : public TCustomSoundChannel {
public:
    // Called with a theme's callback text when the theme has ended.
    using TThemeEndCallback = std::function<void(const std::string& callbackText)>;

    explicit TStreamSoundChannel(std::string name);

    const std::string& Name() const { return Name_; }
    void SetThemeEndCallback(TThemeEndCallback callback) { ThemeEndCallback_ = std::move(callback); }

    uint8_t State();
    // Whether the queue starts over after its last theme.
    void SetLoop(bool loop);
    bool GetLoop();

    // Queues a theme behind the others; nothing starts.
    void AddTheme(const std::string& file, int32_t fadeIn, int32_t fadeOut, const std::string& callback);
    // Replaces the queue by this one theme: it starts now, or after the
    // playing theme has faded out.
    void SetTheme(const std::string& file, int32_t fadeIn, int32_t fadeOut, const std::string& callback);
    // Starts the current theme unless one plays.
    void Start();
    // Fades the playing theme out; the channel then waits.
    void Stop();
    // Empties the queue and fades the playing theme out.
    void Clear();

    // Sound thread: refills the streamed buffer while a theme plays.
    void Update();
    // Main thread: the mute fade, the theme fade, and the move to the next
    // theme when one has played out.
    void Tick(int32_t dt) override;

    void SetVolume(float volume) override;
    float GetVolume() override;
    void SetMute(bool on) override;
    void SetMuteTime(int32_t ms) override;
    void ApplyVolume() override;
    int32_t GetCount() override { return 1; }
    int32_t GetTotalBytes() override;

    // The current theme's file, empty when there is none.
    std::string GetCurrentFile();
    // Name, state, volume, file and the fade times of the playing theme.
    std::string GetStatusText();

    float FadeFactor();
    TStreamSoundBuffer& Buffer() { return *Buffer_; }

private:
    void FadeOut();
    // Starts the current theme with its fade-in.
    void StartCurrent();
    void FinishFadeOut();
    // Moves to the next theme; false when the queue has ended.
    bool NextTheme();
    std::string CurrentFileLocked() const;

    std::string Name_;  // "Music", "Ambience", "Radio", "Battle" or "Dialog"
    TThemeEndCallback ThemeEndCallback_;
    uint8_t State_ = SS_WAITING;
    uint8_t PendingAction_ = 0;  // what ends a fade-out: 0 or 1 stop, 2 start the current theme
    std::unique_ptr<TStreamSoundBuffer> Buffer_;
    std::vector<TSoundTheme> Themes_;
    int32_t Current_ = -1;
    int32_t FadeDuration_ = 0;   // ms
    uint32_t FadeLastTime_ = 0;  // clock ms at the last fade step
    int32_t FadeSign_ = 0;       // +1 fading in, -1 fading out, 0 none
    int32_t FadeInTime_ = 0, FadeOutTime_ = 0;  // of the playing theme
    std::string CallbackText_;                  // of the playing theme
    float Fade_ = 0;             // 0..1
    bool ThemeFailed_ = false;   // the playing theme's file could not be loaded
    std::set<std::string> FailedFiles_;  // theme files that could not be loaded, tried once
    bool Loop_ = false;
    std::recursive_mutex Lock_;  // re-entrant: starting a theme happens inside the tick
};

// The interface channel: short sounds loaded once, played by number.
class TSoundChannel : public TCustomSoundChannel {
public:
    TSoundChannel() { Buffers_.reserve(50); }

    // The number of the buffer holding exactly this file name, loading it
    // first when there is none; -1 when the load fails (kept as last error).
    int32_t Load(const std::string& fileName, bool loop);
    // Appends a buffer and gives it the channel's volume; its number.
    int32_t AddBuffer(std::unique_ptr<TCustomSoundBuffer> buffer);
    // 0 (or the copy's number on a multisound channel); -1 for a number out
    // of range or an empty slot.
    int32_t Play(int32_t number) { return PlayIndex(number); }
    virtual int32_t PlayIndex(int32_t number);
    // Every buffer back to its start.
    virtual void StopAll();
    // Stops and frees every buffer.
    virtual void Clear();
    // Appends every buffer's file name.
    void Enum(std::vector<std::string>& out) const;
    int32_t IndexOf(const std::string& fileName) const;
    // Buffers that have played out are no longer in use (their links go).
    void Cleanup();

    void ApplyVolume() override;
    int32_t GetCount() override { return static_cast<int32_t>(Buffers_.size()); }
    int32_t GetTotalBytes() override;
    int32_t GetPlayingCount() override;

    TCustomSoundBuffer* BufferAt(int32_t number) const;

protected:
    // A new buffer of the channel's buffer class.
    virtual std::unique_ptr<TCustomSoundBuffer> NewBuffer() const
    {
        return std::make_unique<TFastSoundBuffer>();
    }

    std::vector<std::unique_ptr<TCustomSoundBuffer>> Buffers_;
};

// Plays a sound again while it is still playing, on a copy of its buffer.
class TMultisoundChannel : public TSoundChannel {
public:
    // Plays the first copy of the sound not in use, making a new copy when
    // all are; the number of the buffer that plays.
    int32_t PlayIndex(int32_t number) override;
};

// The 3D channel: positioned sounds, of which only the nearest few play.
class TSpaceChannel : public TMultisoundChannel {
public:
    // Entries the ranking holds; sounds ranked past it count as inaudible.
    static constexpr int32_t RankCapacity = 201;

    struct TRankEntry {
        float Rank = 0;      // distance / priority + play fraction x time factor
        float Distance = 0;  // on x and y only, for display
        int32_t Number = 0;
        // Gives the file name when listed; the buffers stay until Clear,
        // which empties the ranking too.
        TCustom3DSoundBuffer* Buffer = nullptr;
    };

    // Plays sound n on a free or new copy placed by the distances and
    // priority; controller is fed by source (null without one). The number
    // of the copy, or -1.
    int32_t Play3D(int32_t number, int32_t minDistance, int32_t maxDistance, int32_t priority, TEngineObject* source,
                   ISoundObjectController*& controller);
    // The mute fade, then the ranking: the best MaxPlayCount + 1 sounds
    // play, looped ones beyond are paused and one-shots faded away.
    void Tick(int32_t dt) override;
    // One line per sound ranked in the last tick.
    void Enum(std::vector<std::string>& out) const;
    std::string GetStatusText() const;
    void SetSmartStopStep(int32_t step) { SmartStopStep_ = step; }
    void SetTimeFactor(int32_t factor) { TimeFactor_ = factor; }
    void Clear() override;

    int32_t MaxPlayCount = 5;
    int32_t LastRankedCount() const { return LastRankedCount_; }
    const std::vector<TRankEntry>& Ranking() const { return Ranking_; }

protected:
    std::unique_ptr<TCustomSoundBuffer> NewBuffer() const override
    {
        return std::make_unique<TFast3DSoundBuffer>();
    }

private:
    void Optimize();
    void AddToList(int32_t number, TCustom3DSoundBuffer& buffer, const TD3DXVector3& listener);

    int32_t SmartStopStep_ = 2000;  // hundredths of a decibel per tick
    int32_t TimeFactor_ = 20;
    std::vector<TRankEntry> Ranking_;  // sorted by rank; equal ranks in list order
    int32_t LastRankedCount_ = 0;
};
