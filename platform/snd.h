#pragma once
// The sound device the sound engine plays through, over OpenAL Soft, shaped
// by the calls the engine makes: a device, the primary buffer (format and
// master volume), the 3D listener with deferred settings and one commit.
//
// Conventions:
// - results are the codes of platform/dxerr.h (0 = success);
// - volumes are in hundredths of a decibel, DSBVOLUME_MIN (-10000, silent)
//   to DSBVOLUME_MAX (0); the device gain is 10^(mB / 2000), 0 at -10000;
// - vectors come in the engine's left-handed world; the device is
//   right-handed, so the z of every position, velocity and orientation
//   vector is negated on the way in (left stays left);
// - a deferred setting (DS3D_DEFERRED) reaches the device only at
//   IListener::CommitDeferredSettings, all of them together; an immediate one
//   (DS3D_IMMEDIATE) at once;
// - one device at a time per process (the OpenAL context is process-wide).
// No sound device is normal: CreateDevice fails and the engine runs silent.
#include <cstdint>
#include <memory>

namespace wnd {
struct TWindow;
}

namespace snd {

// --- Numbers the engine passes ---------------------------------------------------

inline constexpr uint32_t DSSCL_NORMAL = 1;
inline constexpr uint32_t DSSCL_PRIORITY = 2;

// Buffer description flags.
inline constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x00000001;
inline constexpr uint32_t DSBCAPS_STATIC = 0x00000002;
inline constexpr uint32_t DSBCAPS_LOCSOFTWARE = 0x00000008;
inline constexpr uint32_t DSBCAPS_CTRL3D = 0x00000010;
inline constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x00000080;
inline constexpr uint32_t DSBCAPS_MUTE3DATMAXDISTANCE = 0x00020000;

// How a 3D setting is applied.
inline constexpr uint32_t DS3D_IMMEDIATE = 0;
inline constexpr uint32_t DS3D_DEFERRED = 1;

inline constexpr int32_t DSBVOLUME_MIN = -10000;
inline constexpr int32_t DSBVOLUME_MAX = 0;

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;

// --- Records -----------------------------------------------------------------------

// A vector in the engine's left-handed world.
struct TVec3 {
    float x = 0, y = 0, z = 0;
};

// PCM format: BlockAlign = Channels x BitsPerSample / 8, AvgBytesPerSec =
// BlockAlign x SamplesPerSec.
struct TWaveFormat {
    uint16_t FormatTag = WAVE_FORMAT_PCM;
    uint16_t Channels = 0;
    uint32_t SamplesPerSec = 0;
    uint32_t AvgBytesPerSec = 0;
    uint16_t BlockAlign = 0;
    uint16_t BitsPerSample = 0;
};

// What CreateSoundBuffer makes. Secondary buffers (static, streamed, 3D)
// will add their size and format here.
struct TBufferDesc {
    uint32_t Flags = 0;            // DSBCAPS_ bits
    uint32_t BufferBytes = 0;      // 0 for the primary buffer
    const TWaveFormat* Format = nullptr;  // null for the primary buffer
};

// gain = 10^(mB / 2000), clamped to DSBVOLUME_MIN..DSBVOLUME_MAX; 0 at -10000.
float GainFromVolume(int32_t mB);

// --- Interfaces ----------------------------------------------------------------------

// The 3D listener of the device. Rolloff, distance and Doppler factors start
// at 1 on a new device.
class IListener {
public:
    virtual ~IListener() = default;
    virtual int32_t SetPosition(const TVec3& position, uint32_t apply) = 0;
    virtual int32_t SetVelocity(const TVec3& velocity, uint32_t apply) = 0;
    virtual int32_t SetOrientation(const TVec3& front, const TVec3& top, uint32_t apply) = 0;
    // World units per metre, > 0: the speed of sound becomes 343.3 / factor
    // units per second.
    virtual int32_t SetDistanceFactor(float factor, uint32_t apply) = 0;
    // 0..10; 1 is the real world's Doppler shift.
    virtual int32_t SetDopplerFactor(float factor, uint32_t apply) = 0;
    // 0..10; how fast 3D sounds fade with distance (every 3D buffer's).
    virtual int32_t SetRolloffFactor(float factor, uint32_t apply) = 0;
    // Applies every deferred setting of the device at once.
    virtual int32_t CommitDeferredSettings() = 0;

    // What the device uses now, in its own right-handed coordinates (z
    // negated); a deferred setting shows here only after the commit.
    virtual void GetDevicePosition(TVec3& out) const = 0;
    virtual void GetDeviceVelocity(TVec3& out) const = 0;
    virtual void GetDeviceOrientation(TVec3& front, TVec3& top) const = 0;
    virtual float GetDistanceFactor() const = 0;
    virtual float GetDopplerFactor() const = 0;
    virtual float GetRolloffFactor() const = 0;
    // The master gain (the primary buffer's volume as a gain).
    virtual float GetGain() const = 0;
};

// A sound buffer. Only the primary buffer exists so far: its format and its
// volume, which is the master volume of everything the device plays.
class ISoundBuffer {
public:
    virtual ~ISoundBuffer() = default;
    // Primary buffer: the output format (PCM, 1 or 2 channels, 8 or 16 bits,
    // 100..200000 Hz, consistent block alignment and rate).
    virtual int32_t SetFormat(const TWaveFormat& format) = 0;
    virtual int32_t GetFormat(TWaveFormat& out) const = 0;
    // mB in DSBVOLUME_MIN..DSBVOLUME_MAX; anything else is refused and
    // changes nothing. Needs DSBCAPS_CTRLVOLUME.
    virtual int32_t SetVolume(int32_t mB) = 0;
    virtual int32_t GetVolume(int32_t& out) const = 0;
    // The listener of a primary buffer made with DSBCAPS_CTRL3D.
    virtual int32_t GetListener(std::shared_ptr<IListener>& out) = 0;
};

class IDevice {
public:
    virtual ~IDevice() = default;
    // Accepted and kept; OpenAL needs no window.
    virtual int32_t SetCooperativeLevel(wnd::TWindow* window, uint32_t level) = 0;
    // The primary buffer: every one made shares the device's one volume,
    // format and listener. Secondary buffers are not made yet: E_NOTIMPL.
    virtual int32_t CreateSoundBuffer(const TBufferDesc& desc, std::shared_ptr<ISoundBuffer>& out) = 0;
    // Loopback devices only: mixes `frames` frames of 16-bit stereo at
    // 44100 Hz into out (2 x frames samples). E_FAIL on other devices.
    virtual int32_t RenderSamples(int16_t* out, uint32_t frames) = 0;
    // The device's name as OpenAL gives it.
    virtual const char* Name() const = 0;
};

// --- The device ------------------------------------------------------------------------

enum class TDeviceKind {
    Default,   // the system's default output
    Loopback,  // ALC_SOFT_loopback: a real context that renders on request (tests)
    None,      // as if there were no sound device
};
// Which device CreateDevice opens: Default, or None when the environment
// variable SDL_AUDIODRIVER is "dummy" (headless runs and tests: no device).
void SetDeviceKind(TDeviceKind kind);
TDeviceKind DeviceKind();

// Opens the device of DeviceKind() and makes its context current.
// DSERR_NODRIVER when there is no device (or the kind is None), E_FAIL while
// another device is open.
int32_t CreateDevice(std::shared_ptr<IDevice>& out);

}  // namespace snd
