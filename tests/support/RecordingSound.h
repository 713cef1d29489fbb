#pragma once
// A sound engine that records every call as one line of Calls; the 3D plays
// can hand out controllers that record their updates and that a test ends
// as the sound engine would when the sound has played out.
#include <memory>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "platform/rtl.h"
#include "sound/SE_SoundEngine.h"
#include "sound/SE_SoundObjectController.h"

namespace yorv_test {

// A playing sound's controller: linked both ways with its source.
class TFakeSoundController : public TEngineObject, public ISoundObjectController {
public:
    const char* ClassName() const override { return "TFakeSoundController"; }
    bool QueryInterface(const TGUID& iid, void** out) override
    {
        // The cast is needed because out is untyped: with two base classes the interface part may
        // lie at another address than the object itself.
        if (iid == IID_ISoundObjectController) {
            *out = static_cast<ISoundObjectController*>(this);
            return true;
        }
        return TEngineObject::QueryInterface(iid, out);
    }
    // Keeps only the last position and velocity; Updates counts the calls, so a repeat with equal
    // values can still be told from no update.
    void Update(const TD3DXVector3& position, const TD3DXVector3& velocity) override
    {
        Position = position;
        Velocity = velocity;
        ++Updates;
    }
    // The source went: a looped sound stops, a one-shot plays on.
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override
    {
        // Nothing here sets the flag back to false, and the base class gets the message as well,
        // whichever it is.
        if (msg == EM_SENDER_IS_NO_LONGER_EXISTS) SourceGone = true;
        TEngineObject::Message(sender, msg, param);
    }
    TD3DXVector3 Position{}, Velocity{};
    int32_t Updates = 0;
    bool SourceGone = false;

protected:
    // Protected, so outside code cannot delete a controller or keep one on the stack; it is ended
    // through Free().
    ~TFakeSoundController() override = default;
};

// Every call becomes one line of Calls.
class TRecordingEngine : public ISoundEngine {
public:
    std::vector<std::string> Calls;
    // What Add returns whatever its arguments; a test changes it to steer the calling code.
    int32_t AddResult = 3;
    // Only the answer of IsEnabled: calls are recorded just the same when it is false.
    bool Enabled = true;
    bool GiveControllers = false;  // 3D plays get a controller
    // Handles and not pointers, since a controller can be freed elsewhere first. Nothing here
    // removes an entry, so an index keeps meaning the same controller.
    std::vector<uint32_t> ControllerHandles;

    ~TRecordingEngine() override
    {
        // A handle whose controller is already gone finds nothing and is skipped, so none is freed
        // twice.
        for (uint32_t h : ControllerHandles)
            if (TEngineObject* c = FindObjectByHandle(h)) c->Free();
    }
    // The n-th controller handed out, nullptr once it is gone.
    TFakeSoundController* Controller(size_t n) const
    {
        // The size check comes first: with two controllers handed out, Controller(2) gives nullptr
        // and does not read past the end.
        return n < ControllerHandles.size() ? FindObjectByHandleAs<TFakeSoundController>(ControllerHandles[n])
                                            : nullptr;
    }

    static std::string B(bool b) { return b ? "on" : "off"; }
    // The 64-bit parameter takes the uint8_t, int32_t and uint32_t values without loss.
    static std::string I(int64_t v) { return rtl::IntToStr(v); }
    static std::string F(float v) { return rtl::FloatToStrShort(v); }
    void Put(const std::string& s) { Calls.push_back(s); }

    void Start(uint8_t c) override { Put("Start(" + I(c) + ")"); }
    void Stop(uint8_t c) override { Put("Stop(" + I(c) + ")"); }
    int32_t Add(uint8_t c, const std::string& file, int32_t in, int32_t out, const std::string& cb, bool loop) override
    {
        // Fields are joined by bare commas, so Add(1, "a.wav", 0, 500, "", true) becomes
        // "Add(1,a.wav,0,500,,on)"; an empty text leaves nothing between its commas.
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
    // The caller's list stays as it was passed; only the call is noted.
    void Enum(uint8_t c, std::vector<std::string>&) override { Put("Enum(" + I(c) + ")"); }
    void SetMaxPlayCount(uint8_t c, int32_t n) override { Put("SetMaxPlayCount(" + I(c) + "," + I(n) + ")"); }
    void SetSmartStopStep(uint8_t c, int32_t n) override { Put("SetSmartStopStep(" + I(c) + "," + I(n) + ")"); }
    void Play3DSound(uint8_t c, int32_t n, int32_t lo, int32_t hi, int32_t priority, TEngineObject* source,
                     ISoundObjectController*& controller) override
    {
        // Recorded before any early return, so the line is there with or without a controller. The
        // source is not part of the line.
        Put("Play3DSound(" + I(c) + "," + I(n) + "," + I(lo) + "," + I(hi) + "," + I(priority) + ")");
        // Cleared first, so the caller does not keep an old pointer when no controller is made.
        controller = nullptr;
        if (!GiveControllers || !source) return;
        auto* made = new TFakeSoundController();
        made->Link(source);
        // Indices count controllers made, not plays: a play without a source takes no index.
        ControllerHandles.push_back(made->Handle());
        controller = made;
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
    // No line for this and the next three setters, so tests comparing Calls need not allow for
    // them.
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
    bool IsEnabled() override { return Enabled; }
    void SetLogCallback(TSoundLogCallback) override {}
    // There is no real engine behind this one, so code under test that asks for it gets nullptr.
    TSoundEngine* GetSelf() override { return nullptr; }
    int32_t GetReserved() override { return 0; }
    void SetFileFolder(const std::string&) override {}
    void GetFileFolder(std::string& out) override { out.clear(); }
    void GetLog(int32_t, std::string& out) override { out.clear(); }
};

}  // namespace yorv_test
