#include "platform/snd.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "platform/dxerr.h"

namespace snd {

namespace {

constexpr float SpeedOfSound = 343.3f;  // metres per second, OpenAL's default
constexpr ALCint LoopbackRate = 44100;

std::atomic<bool> DeviceOpen{false};

TDeviceKind InitialKind()
{
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (driver && strcasecmp(driver, "dummy") == 0) return TDeviceKind::None;
    return TDeviceKind::Default;
}

TDeviceKind& Kind()
{
    static TDeviceKind kind = InitialKind();
    return kind;
}

bool Finite(const TVec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool InRange(float f, float lo, float hi)
{
    return std::isfinite(f) && f >= lo && f <= hi;
}

// Every listener value, in the engine's coordinates.
struct TListenerValues {
    TVec3 Position, Velocity;
    TVec3 Front{0, 0, 1}, Top{0, 1, 0};
    float DistanceFactor = 1, DopplerFactor = 1, RolloffFactor = 1;
};

// Which values wait for the commit.
struct TPending {
    bool Position = false, Velocity = false, Orientation = false;
    bool DistanceFactor = false, DopplerFactor = false, RolloffFactor = false;
    bool Any() const
    {
        return Position || Velocity || Orientation || DistanceFactor || DopplerFactor || RolloffFactor;
    }
};

class TALDevice : public IDevice, public std::enable_shared_from_this<TALDevice> {
public:
    TALDevice(ALCdevice* device, ALCcontext* context, bool loopback, LPALCRENDERSAMPLESSOFT render)
        : Device_(device), Context_(context), Loopback_(loopback), Render_(render)
    {
        const ALCchar* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
        Name_ = name ? name : "";
        if (alIsExtensionPresent("AL_SOFT_deferred_updates")) {
            DeferUpdates_ = reinterpret_cast<LPALDEFERUPDATESSOFT>(alGetProcAddress("alDeferUpdatesSOFT"));
            ProcessUpdates_ = reinterpret_cast<LPALPROCESSUPDATESSOFT>(alGetProcAddress("alProcessUpdatesSOFT"));
        }
        // Sound fades between the minimum and maximum distance of each 3D
        // buffer and stays level inside the minimum.
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        alListenerf(AL_GAIN, 1.0f);
    }

    ~TALDevice() override
    {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(Context_);
        alcCloseDevice(Device_);
        DeviceOpen = false;
    }

    int32_t SetCooperativeLevel(wnd::TWindow*, uint32_t level) override
    {
        if (level < DSSCL_NORMAL || level > 4) return dxerr::DSERR_INVALIDPARAM;
        Level_ = level;
        return dxerr::S_OK;
    }

    int32_t CreateSoundBuffer(const TBufferDesc& desc, std::shared_ptr<ISoundBuffer>& out) override;

    int32_t RenderSamples(int16_t* out, uint32_t frames) override
    {
        if (!Loopback_ || !Render_ || !out) return dxerr::E_FAIL;
        Render_(Device_, out, static_cast<ALCsizei>(frames));
        return dxerr::S_OK;
    }

    const char* Name() const override { return Name_.c_str(); }

    // --- The listener's state, reached through TALListener ---

    int32_t Stage(uint32_t apply, bool TPending::*flag, void (TALDevice::*applyFn)())
    {
        if (apply == DS3D_DEFERRED) {
            Pending_.*flag = true;
        } else {
            // An immediate value replaces one still waiting for the commit.
            Pending_.*flag = false;
            (this->*applyFn)();
        }
        return dxerr::S_OK;
    }

    void ApplyPosition()
    {
        alListener3f(AL_POSITION, Values_.Position.x, Values_.Position.y, -Values_.Position.z);
    }
    void ApplyVelocity()
    {
        alListener3f(AL_VELOCITY, Values_.Velocity.x, Values_.Velocity.y, -Values_.Velocity.z);
    }
    void ApplyOrientation()
    {
        const ALfloat v[6] = {Values_.Front.x, Values_.Front.y, -Values_.Front.z,
                              Values_.Top.x,   Values_.Top.y,   -Values_.Top.z};
        alListenerfv(AL_ORIENTATION, v);
    }
    void ApplyDistanceFactor() { alSpeedOfSound(SpeedOfSound / Values_.DistanceFactor); }
    void ApplyDopplerFactor() { alDopplerFactor(Values_.DopplerFactor); }
    // OpenAL keeps the rolloff per source: the 3D buffers read it from here.
    void ApplyRolloffFactor() { AppliedRolloff_ = Values_.RolloffFactor; }

    int32_t Commit()
    {
        if (!Pending_.Any()) return dxerr::S_OK;
        // Batched so that the mixer sees every change in the same update.
        if (DeferUpdates_) DeferUpdates_();
        if (Pending_.Position) ApplyPosition();
        if (Pending_.Velocity) ApplyVelocity();
        if (Pending_.Orientation) ApplyOrientation();
        if (Pending_.DistanceFactor) ApplyDistanceFactor();
        if (Pending_.DopplerFactor) ApplyDopplerFactor();
        if (Pending_.RolloffFactor) ApplyRolloffFactor();
        if (ProcessUpdates_) ProcessUpdates_();
        Pending_ = {};
        return dxerr::S_OK;
    }

    TListenerValues Values_;
    TPending Pending_;
    float AppliedRolloff_ = 1;

    // The primary buffer's state.
    uint32_t PrimaryFlags_ = 0;
    TWaveFormat Format_{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16};
    int32_t Volume_ = DSBVOLUME_MAX;

private:
    ALCdevice* Device_;
    ALCcontext* Context_;
    bool Loopback_;
    LPALCRENDERSAMPLESSOFT Render_;
    LPALDEFERUPDATESSOFT DeferUpdates_ = nullptr;
    LPALPROCESSUPDATESSOFT ProcessUpdates_ = nullptr;
    std::string Name_;
    uint32_t Level_ = 0;
};

class TALListener : public IListener {
public:
    explicit TALListener(std::shared_ptr<TALDevice> device) : D_(std::move(device)) {}

    int32_t SetPosition(const TVec3& position, uint32_t apply) override
    {
        if (!Finite(position)) return dxerr::DSERR_INVALIDPARAM;
        D_->Values_.Position = position;
        return D_->Stage(apply, &TPending::Position, &TALDevice::ApplyPosition);
    }
    int32_t SetVelocity(const TVec3& velocity, uint32_t apply) override
    {
        if (!Finite(velocity)) return dxerr::DSERR_INVALIDPARAM;
        D_->Values_.Velocity = velocity;
        return D_->Stage(apply, &TPending::Velocity, &TALDevice::ApplyVelocity);
    }
    int32_t SetOrientation(const TVec3& front, const TVec3& top, uint32_t apply) override
    {
        if (!Finite(front) || !Finite(top)) return dxerr::DSERR_INVALIDPARAM;
        D_->Values_.Front = front;
        D_->Values_.Top = top;
        return D_->Stage(apply, &TPending::Orientation, &TALDevice::ApplyOrientation);
    }
    int32_t SetDistanceFactor(float factor, uint32_t apply) override
    {
        if (!std::isfinite(factor) || factor <= 0) return dxerr::DSERR_INVALIDPARAM;
        D_->Values_.DistanceFactor = factor;
        return D_->Stage(apply, &TPending::DistanceFactor, &TALDevice::ApplyDistanceFactor);
    }
    int32_t SetDopplerFactor(float factor, uint32_t apply) override
    {
        if (!InRange(factor, 0, 10)) return dxerr::DSERR_INVALIDPARAM;
        D_->Values_.DopplerFactor = factor;
        return D_->Stage(apply, &TPending::DopplerFactor, &TALDevice::ApplyDopplerFactor);
    }
    int32_t SetRolloffFactor(float factor, uint32_t apply) override
    {
        if (!InRange(factor, 0, 10)) return dxerr::DSERR_INVALIDPARAM;
        D_->Values_.RolloffFactor = factor;
        return D_->Stage(apply, &TPending::RolloffFactor, &TALDevice::ApplyRolloffFactor);
    }
    int32_t CommitDeferredSettings() override { return D_->Commit(); }

    void GetDevicePosition(TVec3& out) const override { alGetListener3f(AL_POSITION, &out.x, &out.y, &out.z); }
    void GetDeviceVelocity(TVec3& out) const override { alGetListener3f(AL_VELOCITY, &out.x, &out.y, &out.z); }
    void GetDeviceOrientation(TVec3& front, TVec3& top) const override
    {
        ALfloat v[6] = {};
        alGetListenerfv(AL_ORIENTATION, v);
        front = {v[0], v[1], v[2]};
        top = {v[3], v[4], v[5]};
    }
    float GetDistanceFactor() const override { return SpeedOfSound / alGetFloat(AL_SPEED_OF_SOUND); }
    float GetDopplerFactor() const override { return alGetFloat(AL_DOPPLER_FACTOR); }
    float GetRolloffFactor() const override { return D_->AppliedRolloff_; }
    float GetGain() const override
    {
        ALfloat gain = 0;
        alGetListenerf(AL_GAIN, &gain);
        return gain;
    }

private:
    std::shared_ptr<TALDevice> D_;
};

class TALPrimaryBuffer : public ISoundBuffer {
public:
    explicit TALPrimaryBuffer(std::shared_ptr<TALDevice> device) : D_(std::move(device)) {}

    int32_t SetFormat(const TWaveFormat& f) override
    {
        const bool valid = f.FormatTag == WAVE_FORMAT_PCM && (f.Channels == 1 || f.Channels == 2) &&
                           (f.BitsPerSample == 8 || f.BitsPerSample == 16) && f.SamplesPerSec >= 100 &&
                           f.SamplesPerSec <= 200000 && f.BlockAlign == f.Channels * f.BitsPerSample / 8 &&
                           f.AvgBytesPerSec == f.BlockAlign * f.SamplesPerSec;
        if (!valid) return dxerr::DSERR_INVALIDPARAM;
        // OpenAL mixes at the device's own rate; the format is kept for the
        // buffers that ask for it.
        D_->Format_ = f;
        return dxerr::S_OK;
    }
    int32_t GetFormat(TWaveFormat& out) const override
    {
        out = D_->Format_;
        return dxerr::S_OK;
    }
    int32_t SetVolume(int32_t mB) override
    {
        if (!(D_->PrimaryFlags_ & DSBCAPS_CTRLVOLUME)) return dxerr::E_FAIL;
        if (mB < DSBVOLUME_MIN || mB > DSBVOLUME_MAX) return dxerr::DSERR_INVALIDPARAM;
        D_->Volume_ = mB;
        alListenerf(AL_GAIN, GainFromVolume(mB));
        return dxerr::S_OK;
    }
    int32_t GetVolume(int32_t& out) const override
    {
        if (!(D_->PrimaryFlags_ & DSBCAPS_CTRLVOLUME)) return dxerr::E_FAIL;
        out = D_->Volume_;
        return dxerr::S_OK;
    }
    int32_t GetListener(std::shared_ptr<IListener>& out) override
    {
        if (!(D_->PrimaryFlags_ & DSBCAPS_CTRL3D)) return dxerr::E_FAIL;
        out = std::make_shared<TALListener>(D_);
        return dxerr::S_OK;
    }

private:
    std::shared_ptr<TALDevice> D_;
};

int32_t TALDevice::CreateSoundBuffer(const TBufferDesc& desc, std::shared_ptr<ISoundBuffer>& out)
{
    if (!(desc.Flags & DSBCAPS_PRIMARYBUFFER)) return dxerr::E_NOTIMPL;
    if (desc.BufferBytes != 0 || desc.Format != nullptr) return dxerr::DSERR_INVALIDPARAM;
    PrimaryFlags_ = desc.Flags;
    out = std::make_shared<TALPrimaryBuffer>(shared_from_this());
    return dxerr::S_OK;
}

int32_t OpenDefault(std::shared_ptr<IDevice>& out)
{
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) return dxerr::DSERR_NODRIVER;
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return dxerr::DSERR_NODRIVER;
    }
    out = std::make_shared<TALDevice>(device, context, false, nullptr);
    return dxerr::S_OK;
}

int32_t OpenLoopback(std::shared_ptr<IDevice>& out)
{
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return dxerr::DSERR_NODRIVER;
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!open || !supported || !render) return dxerr::DSERR_NODRIVER;
    ALCdevice* device = open(nullptr);
    if (!device) return dxerr::DSERR_NODRIVER;
    if (!supported(device, LoopbackRate, ALC_STEREO_SOFT, ALC_SHORT_SOFT)) {
        alcCloseDevice(device);
        return dxerr::DSERR_NODRIVER;
    }
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                            ALC_FREQUENCY, LoopbackRate, 0};
    ALCcontext* context = alcCreateContext(device, attrs);
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return dxerr::DSERR_NODRIVER;
    }
    out = std::make_shared<TALDevice>(device, context, true, render);
    return dxerr::S_OK;
}

}  // namespace

float GainFromVolume(int32_t mB)
{
    if (mB <= DSBVOLUME_MIN) return 0.0f;
    if (mB >= DSBVOLUME_MAX) return 1.0f;
    return static_cast<float>(std::pow(10.0, mB / 2000.0));
}

void SetDeviceKind(TDeviceKind kind)
{
    Kind() = kind;
}

TDeviceKind DeviceKind()
{
    return Kind();
}

int32_t CreateDevice(std::shared_ptr<IDevice>& out)
{
    if (Kind() == TDeviceKind::None) return dxerr::DSERR_NODRIVER;
    bool expected = false;
    if (!DeviceOpen.compare_exchange_strong(expected, true)) return dxerr::E_FAIL;
    const int32_t r = Kind() == TDeviceKind::Loopback ? OpenLoopback(out) : OpenDefault(out);
    if (r != dxerr::S_OK) DeviceOpen = false;
    return r;
}

}  // namespace snd
