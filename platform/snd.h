#pragma once
// The sound device the sound engine plays through, over OpenAL Soft, shaped
// by the calls the engine makes: a device, the primary buffer (format and
// master volume), the 3D listener with deferred settings and one commit, and
// secondary buffers: static, 3D and the streamed ring, with Lock/Unlock over a
// CPU copy of their bytes (the shadow), a play cursor and duplicates.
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
// - one device at a time per process (the OpenAL context is process-wide);
// - every call may come from any thread: the device's state is under one lock.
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

// Play flags, status bits and lock flags of secondary buffers.
inline constexpr uint32_t DSBPLAY_LOOPING = 0x00000001;
inline constexpr uint32_t DSBSTATUS_PLAYING = 0x00000001;
inline constexpr uint32_t DSBSTATUS_LOOPING = 0x00000004;
inline constexpr uint32_t DSBLOCK_FROMWRITECURSOR = 0x00000001;
inline constexpr uint32_t DSBLOCK_ENTIREBUFFER = 0x00000002;

// 3D modes.
inline constexpr uint32_t DS3DMODE_NORMAL = 0;
inline constexpr uint32_t DS3DMODE_HEADRELATIVE = 1;
inline constexpr uint32_t DS3DMODE_DISABLE = 2;

// Secondary buffer sizes the device accepts, bytes.
inline constexpr uint32_t DSBSIZE_MIN = 4;
inline constexpr uint32_t DSBSIZE_MAX = 0x0FFFFFFF;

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

// A 3D algorithm identifier: accepted and kept; the device never virtualises.
struct TAlgorithmId {
    uint32_t D1 = 0;
    uint16_t D2 = 0, D3 = 0;
    uint8_t D4[8] = {};
};

// What CreateSoundBuffer makes.
struct TBufferDesc {
    uint32_t Flags = 0;            // DSBCAPS_ bits
    uint32_t BufferBytes = 0;      // 0 for the primary buffer
    const TWaveFormat* Format = nullptr;  // null for the primary buffer
    TAlgorithmId Algorithm3D;
    // The engine's streamed ring: it always plays looping and is refilled
    // behind its cursor, so it is fed to OpenAL as a queue of small copies.
    bool Streamed = false;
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

// The 3D side of a secondary buffer made with DSBCAPS_CTRL3D. A new buffer
// is at min 1, max 1e9, position and velocity 0, mode normal. Values that
// are not finite (or a negative distance) are refused and the old one stays.
// While the distance to the listener exceeds max, a buffer made with
// DSBCAPS_MUTE3DATMAXDISTANCE plays silent (worked out at every commit).
class I3DBuffer {
public:
    virtual ~I3DBuffer() = default;
    virtual int32_t SetMode(uint32_t mode, uint32_t apply) = 0;
    virtual int32_t SetPosition(const TVec3& position, uint32_t apply) = 0;
    virtual int32_t SetVelocity(const TVec3& velocity, uint32_t apply) = 0;
    virtual int32_t SetMinDistance(float distance, uint32_t apply) = 0;
    virtual int32_t SetMaxDistance(float distance, uint32_t apply) = 0;
    // The committed values (what plays), in the engine's coordinates.
    virtual void GetCommitted(TVec3& position, TVec3& velocity, float& minDistance, float& maxDistance) const = 0;
    // True while the beyond-max mute holds the source silent.
    virtual bool MutedAtMaxDistance() const = 0;
};

// A sound buffer: the primary buffer (output format, master volume, the
// listener) or a secondary one (static, 3D or the streamed ring). A call that
// does not belong to the kind gives DSERR_INVALIDCALL.
class ISoundBuffer {
public:
    virtual ~ISoundBuffer() = default;
    // Primary buffer: the output format (PCM, 1 or 2 channels, 8 or 16 bits,
    // 100..200000 Hz, consistent block alignment and rate).
    virtual int32_t SetFormat(const TWaveFormat& format) = 0;
    // The stored format (a secondary buffer's own).
    virtual int32_t GetFormat(TWaveFormat& out) const = 0;
    // mB in DSBVOLUME_MIN..DSBVOLUME_MAX; anything else is refused and
    // changes nothing. Needs DSBCAPS_CTRLVOLUME. GetVolume answers the
    // integer last set.
    virtual int32_t SetVolume(int32_t mB) = 0;
    virtual int32_t GetVolume(int32_t& out) const = 0;
    // The listener of a primary buffer made with DSBCAPS_CTRL3D.
    virtual int32_t GetListener(std::shared_ptr<IListener>& out) = 0;

    // --- Secondary buffers ---
    // Starts at the stored position; while playing only the loop flag
    // changes. DSERR_OUTOFMEMORY when every source is busy: nothing plays.
    virtual int32_t Play(uint32_t reserved, uint32_t priority, uint32_t flags) = 0;
    // Keeps the position.
    virtual int32_t Stop() = 0;
    // DSBSTATUS_ bits. A one-shot that reached its end is stopped at 0.
    virtual int32_t GetStatus(uint32_t& out) = 0;
    // Bytes from the start; write = play + about 10 ms. Either may be null.
    virtual int32_t GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
    virtual int32_t SetCurrentPosition(uint32_t position) = 0;
    // Pointers into the shadow; the second part is set when the range wraps.
    virtual int32_t Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                         uint32_t* bytes2, uint32_t flags) = 0;
    // A static buffer uploads its shadow; the ring re-queues written data it
    // had already queued.
    virtual int32_t Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) = 0;
    // The 3D side of a buffer made with DSBCAPS_CTRL3D.
    virtual int32_t Get3DBuffer(std::shared_ptr<I3DBuffer>& out) = 0;
    // Bytes, and the DSBCAPS_ flags it was made with.
    virtual uint32_t Size() const = 0;
    virtual uint32_t Flags() const = 0;
};

class IDevice {
public:
    virtual ~IDevice() = default;
    // Accepted and kept; OpenAL needs no window.
    virtual int32_t SetCooperativeLevel(wnd::TWindow* window, uint32_t level) = 0;
    // The primary buffer (every one made shares the device's one volume,
    // format and listener), or a secondary buffer. A secondary format is
    // checked in this order: tag 1, 1 or 2 channels, 8 or 16 bits
    // (DSERR_BADFORMAT); block align, average rate, 100..200000 Hz, size
    // DSBSIZE_MIN..DSBSIZE_MAX, no stereo 3D buffer (DSERR_INVALIDPARAM).
    virtual int32_t CreateSoundBuffer(const TBufferDesc& desc, std::shared_ptr<ISoundBuffer>& out) = 0;
    // A new buffer sharing the original's bytes: same format, size, flags,
    // volume and committed 3D values, stopped at 0.
    virtual int32_t DuplicateSoundBuffer(const std::shared_ptr<ISoundBuffer>& original,
                                         std::shared_ptr<ISoundBuffer>& out) = 0;
    // Loopback devices only: mixes `frames` frames of float stereo at
    // 44100 Hz into out (2 x frames samples), in chunks of at most 10 ms with
    // the rings fed between them. E_FAIL on other devices.
    virtual int32_t RenderSamples(float* out, uint32_t frames) = 0;
    // Feeds the rings and takes back the sources of ended one-shots (the
    // pump thread does this every 10 ms on a real device).
    virtual void Pump() = 0;
    // Sources playing now.
    virtual uint32_t SourcesInUse() const = 0;
    // Stops the pump thread and closes the device; every buffer call then
    // gives DSERR_GENERIC. Closing twice is harmless.
    virtual void Close() = 0;
    // The device's name as OpenAL gives it.
    virtual const char* Name() const = 0;
};

// --- The device ------------------------------------------------------------------------

enum class TDeviceKind {
    Default,   // the system's default output
    Loopback,  // ALC_SOFT_loopback: float32 stereo at 44100 Hz, rendered on request
    None,      // as if there were no sound device
};
// Which device CreateDevice opens. At start (and at
// ChooseDeviceKindFromEnvironment) YORV_SND=default|loopback|none decides;
// without it SDL_AUDIODRIVER=dummy means None and anything else Default.
void SetDeviceKind(TDeviceKind kind);
TDeviceKind DeviceKind();
void ChooseDeviceKindFromEnvironment();

// Opens the device of DeviceKind() and makes its context current.
// DSERR_NODRIVER when there is no device (or the kind is None), E_FAIL while
// another device is open.
int32_t CreateDevice(std::shared_ptr<IDevice>& out);
// The device open now, or null: what plays beside the sound engine (a
// video's sound track) plays through the engine's one device.
std::shared_ptr<IDevice> CurrentDevice();

}  // namespace snd
