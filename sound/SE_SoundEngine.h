#pragma once
// The sound engine: the one object through which the program reaches sound.
//
// TSoundEngine:
// - owns the seven channels (five streams, the interface channel, the 3D
//   channel) and the sound thread that refills the streams every 50 ms;
// - ticks the channels each frame and commits the 3D listener every commit
//   period (100 ms);
// - keeps the sound folder and its own log (the 100 newest lines);
// - until Init has found a sound device, the guarded operations do nothing
//   and give 0, so the game runs silent.
// Channel arguments are sound-group numbers (SE_Core.h): 0 all, 1 Music,
// 2 Ambience, 3 Radio, 4 Battle, 5 Dialog, 6 Interface, 7 Space.
// All operations run on the main thread.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "render/RE_Math.h"
#include "sound/SE_Channels.h"
#include "sound/SE_Core.h"

namespace wnd {
struct TWindow;
}

class TSoundEngine;

class ISoundEngine {
public:
    virtual ~ISoundEngine() = default;

    // 1-5: the stream starts its current theme; 0, 6, 7: nothing; above 7: logged.
    virtual void Start(uint8_t channel) = 0;
    // 0: the five streams fade out and the interface channel stops; 1-5: that
    // stream fades out; 6, 7: every sound of that channel stops.
    virtual void Stop(uint8_t channel) = 0;
    // Guarded. The file (behind the sound folder) queued on a stream, or
    // loaded on channel 6 or 7 (its sound number); -1 on a refusal, logged.
    virtual int32_t Add(uint8_t channel, const std::string& file, int32_t fadeIn, int32_t fadeOut,
                        const std::string& callback, bool loop) = 0;
    // 0: every channel; 1-7: that one; other: logged.
    virtual void Clear(uint8_t channel) = 0;
    // 1-5 (low seven bits): the stream's state; other: 0.
    virtual uint8_t GetState(uint8_t channel) = 0;
    // 1-5: the current theme's file; other: "--".
    virtual void GetCurrentFile(uint8_t channel, std::string& out) = 0;
    // 1, 2, 3, 5: the stream's loop flag; other (Battle too): logged.
    virtual void SetLoop(uint8_t channel, bool loop) = 0;
    virtual bool GetLoop(uint8_t channel) = 0;
    // Guarded. The file (behind the sound folder) replaces a stream's queue;
    // other channels: -1, logged.
    virtual int32_t Play(uint8_t channel, const std::string& file, int32_t fadeIn, int32_t fadeOut,
                         const std::string& callback) = 0;
    // Guarded. Channel 6 only: plays sound number; -1 (logged) otherwise.
    virtual int32_t PlaySound(uint8_t channel, int32_t number) = 0;
    // 6: the interface channel's files; 7: the 3D ranking lines; other: logged.
    virtual void Enum(uint8_t channel, std::vector<std::string>& out) = 0;
    // 7 only; other: logged.
    virtual void SetMaxPlayCount(uint8_t channel, int32_t count) = 0;
    // Guarded. The 3D channel's, whatever the channel.
    virtual void SetSmartStopStep(uint8_t channel, int32_t step) = 0;
    // Guarded. Channel 7: plays sound number placed by the distances; the
    // controller follows source. Refusals are logged.
    virtual void Play3DSound(uint8_t channel, int32_t number, int32_t minDistance, int32_t maxDistance,
                             int32_t priority, TEngineObject* source, ISoundObjectController*& controller) = 0;
    // Guarded. The 3D channel's time factor.
    virtual void SetTimeFactor(int32_t factor) = 0;
    // 7 (low seven bits): the 3D buffers playing now; other: -1.
    virtual int32_t GetPlayingCount(uint8_t channel) = 0;
    // Guarded; the device keeps nothing to report.
    virtual void GetCaps() = 0;
    // The streams' status lines (Ambience, Battle, Dialog, Music, Radio),
    // then the 3D channel's, each followed by "#R".
    virtual void GetStatus(std::string& out) = 0;
    // The 3D channel's last ranked count.
    virtual void GetPlayCountText(std::string& out) = 0;

    // Guarded. 0: all seven channels; 1-7: that channel; other: nothing.
    virtual void SetVolume(uint8_t channel, float volume) = 0;
    // 1-7 (low seven bits): the channel's present volume; other: -1.
    virtual float GetVolume(uint8_t channel) = 0;
    // Guarded. 0: all seven channels, 1-7: that one, result 0; other: -1.
    virtual int32_t SetMute(uint8_t channel, bool mute) = 0;
    // Guarded. 0: the five streams and the interface channel; 1-7: that one.
    virtual void SetMuteTime(uint8_t channel, int32_t ms) = 0;

    // The 3D listener, in world coordinates; committed with the next commit.
    virtual void SetListenerPosition(const TD3DXVector3& position) = 0;
    virtual void SetListenerOrientation(const TD3DXVector3& front, const TD3DXVector3& top) = 0;
    virtual void SetListenerVelocity(const TD3DXVector3& velocity) = 0;
    // Milliseconds between two listener commits.
    virtual void SetCommitPeriod(int32_t ms) = 0;
    virtual void SetRolloffFactor(float factor) = 0;  // guarded
    virtual void SetDistanceFactor(float factor) = 0;
    virtual void SetDopplerFactor(float factor) = 0;

    // Guarded. dt: elapsed milliseconds of the frame.
    virtual void Tick(int32_t dt) = 0;
    // Passes of the sound thread so far.
    virtual int32_t GetTickCount() = 0;
    // Opens the sound core on the window, makes the channels and starts the
    // sound thread; the core's result (-1: no device, a silent run).
    virtual int32_t Init(wnd::TWindow* window) = 0;
    // Asks the sound thread to end and waits for it.
    virtual void StopThread() = 0;
    // Always true: asked before effects create their sounds.
    virtual bool IsEnabled() = 0;
    // Called with every log line.
    virtual void SetLogCallback(TSoundLogCallback callback) = 0;
    virtual TSoundEngine* GetSelf() = 0;
    // Always 0.
    virtual int32_t GetReserved() = 0;
    // The folder put before every file name; a missing folder is logged and
    // set all the same.
    virtual void SetFileFolder(const std::string& folder) = 0;
    virtual void GetFileFolder(std::string& out) = 0;
    // The newest count lines, newest first, each followed by "#R".
    virtual void GetLog(int32_t count, std::string& out) = 0;
};

class TSoundEngine : public ISoundEngine {
public:
    TSoundEngine();
    TSoundEngine(const TSoundEngine&) = delete;
    TSoundEngine& operator=(const TSoundEngine&) = delete;
    // Stops the sound thread before the channels go.
    ~TSoundEngine() override;

    void Start(uint8_t channel) override;
    void Stop(uint8_t channel) override;
    int32_t Add(uint8_t channel, const std::string& file, int32_t fadeIn, int32_t fadeOut,
                const std::string& callback, bool loop) override;
    void Clear(uint8_t channel) override;
    uint8_t GetState(uint8_t channel) override;
    void GetCurrentFile(uint8_t channel, std::string& out) override;
    void SetLoop(uint8_t channel, bool loop) override;
    bool GetLoop(uint8_t channel) override;
    int32_t Play(uint8_t channel, const std::string& file, int32_t fadeIn, int32_t fadeOut,
                 const std::string& callback) override;
    int32_t PlaySound(uint8_t channel, int32_t number) override;
    void Enum(uint8_t channel, std::vector<std::string>& out) override;
    void SetMaxPlayCount(uint8_t channel, int32_t count) override;
    void SetSmartStopStep(uint8_t channel, int32_t step) override;
    void Play3DSound(uint8_t channel, int32_t number, int32_t minDistance, int32_t maxDistance, int32_t priority,
                     TEngineObject* source, ISoundObjectController*& controller) override;
    void SetTimeFactor(int32_t factor) override;
    int32_t GetPlayingCount(uint8_t channel) override;
    void GetCaps() override {}
    void GetStatus(std::string& out) override;
    void GetPlayCountText(std::string& out) override;

    void SetVolume(uint8_t channel, float volume) override;
    float GetVolume(uint8_t channel) override;
    int32_t SetMute(uint8_t channel, bool mute) override;
    void SetMuteTime(uint8_t channel, int32_t ms) override;

    void SetListenerPosition(const TD3DXVector3& position) override;
    void SetListenerOrientation(const TD3DXVector3& front, const TD3DXVector3& top) override;
    void SetListenerVelocity(const TD3DXVector3& velocity) override;
    void SetCommitPeriod(int32_t ms) override { CommitPeriod_ = ms; }
    void SetRolloffFactor(float factor) override;
    void SetDistanceFactor(float factor) override;
    void SetDopplerFactor(float factor) override;

    void Tick(int32_t dt) override;
    int32_t GetTickCount() override { return PassCount_; }
    int32_t Init(wnd::TWindow* window) override;
    void StopThread() override;
    bool IsEnabled() override { return true; }
    void SetLogCallback(TSoundLogCallback callback) override { LogCallback_ = std::move(callback); }
    TSoundEngine* GetSelf() override { return this; }
    TSoundChannel* InterfaceChannel() const { return InterfaceChannel_.get(); }
    TSpaceChannel* SpaceChannel() const { return SpaceChannel_.get(); }
    int32_t GetReserved() override { return 0; }
    void SetFileFolder(const std::string& folder) override;
    void GetFileFolder(std::string& out) override { out = FileFolder_; }
    void GetLog(int32_t count, std::string& out) override;

    // The text goes to the log callback, then becomes the newest log line
    // with the time of day in front.
    void Log(const std::string& text);

    bool Initialised() const { return Initialised_; }
    // Channel 1-7, or null (other numbers, or before Init).
    TCustomSoundChannel* Channel(uint8_t channel) const;
    // Channel 1-5, or null.
    TStreamSoundChannel* StreamChannel(uint8_t channel) const;

private:
    // The sound thread's pass: refills the five streams in order.
    static void StreamPass(void* data);
    // A theme has ended: its callback text runs as Lua.
    static void ThemeEnd(const std::string& callbackText);

    std::deque<std::string> Log_;  // newest first, at most 100
    int32_t CommitAccumulator_ = 0;  // ms since the last listener commit
    int32_t CommitPeriod_ = 100;     // ms
    TSoundLogCallback LogCallback_;
    std::string FileFolder_;
    std::atomic<int32_t> PassCount_{0};
    // Music, Ambience, Radio, Battle, Dialog (groups 1-5).
    std::unique_ptr<TStreamSoundChannel> Streams_[5];
    std::unique_ptr<TSoundChannel> InterfaceChannel_;
    std::unique_ptr<TSpaceChannel> SpaceChannel_;
    // After the channels, so that it goes first: it refills them.
    std::unique_ptr<TSoundThread> Thread_;
    // On the loopback device the ticks render the mix themselves: no thread,
    // the stream pass every 50 ms of rendered sound.
    void RenderFrame(int32_t dt);
    bool Loopback_ = false;
    bool RenderTicks_ = false;     // off during Init's own tick, which is no time of mix
    int64_t TickedMs_ = 0;         // ms of mix asked for so far
    int64_t RenderedFrames_ = 0;   // frames of mix rendered so far
    std::unique_ptr<class TMixCapture> Capture_;
    std::string SoundLogFile_;     // YORV_SOUNDLOG: every log line is appended there
    bool Initialised_ = false;
    int32_t InitResult_ = -1;
};

// The sound engine's one interface, created at start-up; null before that.
extern ISoundEngine* SoundEngine;
