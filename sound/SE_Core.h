#pragma once
// The sound core, the sound groups and the sound thread.
//
// TSoundCore:
// - owns the one sound device of the program, its primary buffer and the 3D
//   listener; every buffer of the sound engine is made on this device;
// - keeps the listener's last position, velocity and orientation (the 3D
//   channel ranks its sounds by the stored position);
// - the master volume, in percent, on the primary buffer.
// Without a device (or before Init) every operation does nothing and gives 0,
// so the game runs silent.
//
// TSoundThread: the sound engine's one worker thread; it runs a callback,
// then waits out its interval, until it is asked to end (which cuts the
// wait short).
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/snd.h"
#include "render/RE_Math.h"

namespace wnd {
struct TWindow;
}

// --- Sound groups: the channel numbers of the whole sound engine ------------------

enum : uint8_t {
    SG_ALL = 0,
    SG_MUSIC = 1,
    SG_AMBIENCE = 2,
    SG_RADIO = 3,
    SG_BATTLE = 4,
    SG_DIALOG = 5,
    SG_INTERFACE = 6,
    SG_SPACE = 7,
    SG_UNKNOWN = 8,  // any other name; the script layer refuses it
};

// "ALL", "MUSIC" ... "SPACE" in any case; any other text gives SG_UNKNOWN.
uint8_t SoundGroupFromName(const std::string& name);
// The display name ("All", "Music" ... "Space", "Unknow") of the low seven
// bits of number; for a value above 8 out is left as it is.
void SoundGroupName(uint8_t number, std::string& out);

// --- The core ----------------------------------------------------------------------

class TSoundCore {
public:
    TSoundCore() = default;
    TSoundCore(const TSoundCore&) = delete;
    TSoundCore& operator=(const TSoundCore&) = delete;

    // Opens the default device for the window: 0 on success, -1 when there is
    // no device, else the result of the step that failed (the device then
    // stays without a listener, and so silent).
    int32_t Init(wnd::TWindow* window);

    // Stored, and handed to the listener as deferred settings: they take
    // effect together at CommitListener.
    void SetListenerPosition(const TD3DXVector3& position);
    void SetListenerVelocity(const TD3DXVector3& velocity);
    void SetListenerOrientation(const TD3DXVector3& front, const TD3DXVector3& top);
    // The last position given, committed or not (no device call).
    void GetListenerPosition(TD3DXVector3& out) const;

    // Set at once.
    void SetDistanceFactor(float factor);
    void SetDopplerFactor(float factor);
    void SetRolloffFactor(float factor);
    // Applies every deferred 3D setting of the device (listener and buffers).
    void CommitListener();

    // Percent: 100 x (1 + v / 10000)^4 of the primary buffer's volume v
    // (hundredths of a decibel), rounded, halves to even.
    int32_t GetMasterVolume() const;
    // v = 10000 x ((percent / 100)^0.25 - 1), rounded the same way; not
    // clamped (the caller keeps to 0..100; the device refuses v above 0).
    void SetMasterVolume(int32_t percent);

    // The formulas of the two above, on their own.
    static int32_t MasterPercentFromVolume(int32_t volume);
    static int32_t VolumeFromMasterPercent(int32_t percent);

    // Closes the device, the last step of the shut-down (after the sound
    // thread has stopped); every buffer is silent after it.
    void Close();

    // For the buffers: the device they are made on (null without one).
    snd::IDevice* Device() const { return Device_.get(); }
    // For tests: the listener (null until Init succeeded).
    snd::IListener* Listener() const { return Listener_.get(); }

private:
    TD3DXVector3 ListenerPosition_;
    TD3DXVector3 ListenerVelocity_;
    TD3DXVector3 ListenerTop_;
    TD3DXVector3 ListenerFront_;
    std::shared_ptr<snd::IDevice> Device_;
    std::shared_ptr<snd::ISoundBuffer> PrimaryBuffer_;
    std::shared_ptr<snd::IListener> Listener_;  // null: no device, all calls do nothing
};

// The one core, created by start-up before any sound is played; null before.
extern TSoundCore* SoundCore;

// --- The sound thread -----------------------------------------------------------

class TSoundThread {
public:
    using TCallback = void (*)(void* data);

    // Created suspended: set the fields, then Start.
    TSoundThread() = default;
    TSoundThread(const TSoundThread&) = delete;
    TSoundThread& operator=(const TSoundThread&) = delete;
    // Asks the thread to end and waits for it.
    ~TSoundThread();

    int32_t Interval = 0;         // milliseconds slept after each pass
    TCallback Callback = nullptr; // called once per pass with UserData
    void* UserData = nullptr;

    // Starts the thread; only the first call does anything.
    void Start();
    // Asks the thread to end after its current pass; a wait in progress ends at once.
    void Terminate();
    bool Terminated() const { return Terminated_; }
    // Waits for the thread's end (at once when it never started).
    void WaitFor();
    // The text of an exception that ended the thread, empty when none did.
    const std::string& FatalException() const { return FatalException_; }

private:
    void Execute();

    std::thread Thread_;
    std::atomic<bool> Terminated_{false};
    std::mutex WaitMutex_;
    std::condition_variable Wake_;
    bool Started_ = false;
    std::string FatalException_;  // written by the thread, read after WaitFor
};
