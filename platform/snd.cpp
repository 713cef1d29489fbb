/*
 * Plays sound through OpenAL behind DirectSound-style devices, buffers and listeners. CreateDevice
 * claims the single device slot and builds a TALDevice, which makes the buffers and lends them
 * sources from a pool. A static buffer uploads its shadow bytes to one OpenAL buffer in Unlock; a
 * streamed one is a ring, copied in chunks to a queue that the pump keeps full. The device's mutex
 * M guards playback, and once Close has cleared Open such calls fail. Deferred 3D values wait for
 * Commit, which applies the listener before the buffers.
 */
#include "platform/snd.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

#include "platform/al_lib.h"
#include "platform/dxerr.h"

namespace snd {

YORV_AL_NAMES

namespace {

constexpr float SpeedOfSound = 343.3f;  // metres per second, OpenAL's default
constexpr ALCint OutputRate = 44100;
constexpr uint32_t RenderChunkFrames = 441;  // 10 ms: the rings are fed between chunks
// With 16-bit stereo at 44100 Hz one copy holds 4096 frames, about 93 ms, and the full queue about
// 371 ms, so the 10 ms pump has many chances to refill it before it runs dry.
constexpr uint32_t RingChunkBytes = 16384;   // one queued copy of the ring
constexpr size_t RingQueueDepth = 4;         // the one playing and 3 ahead
constexpr auto PumpInterval = std::chrono::milliseconds(10);

// True from the moment CreateDevice claims the slot until opening fails or the device closes. It
// limits the process to one open device, whose context is OpenAL's current one.
std::atomic<bool> DeviceOpen{false};
// The device CreateDevice opened last, for CurrentDevice.
std::mutex CurrentMutex;
// Weak, so that it keeps no device alive; when the last real reference goes, the destructor closes
// OpenAL.
std::weak_ptr<IDevice> Current;

// YORV_SND goes before SDL_AUDIODRIVER, and case is ignored. An unknown YORV_SND value counts as
// unset, so YORV_SND=foo with SDL_AUDIODRIVER=dummy still gives None.
TDeviceKind KindFromEnvironment()
{
    if (const char* chosen = std::getenv("YORV_SND")) {
        if (strcasecmp(chosen, "loopback") == 0) return TDeviceKind::Loopback;
        if (strcasecmp(chosen, "none") == 0) return TDeviceKind::None;
        if (strcasecmp(chosen, "default") == 0) return TDeviceKind::Default;
    }
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (driver && strcasecmp(driver, "dummy") == 0) return TDeviceKind::None;
    return TDeviceKind::Default;
}

std::atomic<TDeviceKind>& Kind()
{
    static std::atomic<TDeviceKind> kind{KindFromEnvironment()};
    return kind;
}

// Keeps NaN and infinity out of the stored vectors; a NaN position would make the distance test in
// UpdateMuteLocked come out false.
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
    // With z negated on the way out, this front becomes (0, 0, -1), OpenAL's own default, so
    // nothing has to be sent before the first change.
    TVec3 Front{0, 0, 1}, Top{0, 1, 0};
    float DistanceFactor = 1, DopplerFactor = 1, RolloffFactor = 1;
};

// Which values wait for the commit.
struct TPending {
    // A flag is enough, since the value itself already sits in TListenerValues; several deferred
    // changes of one property collapse into the latest.
    bool Position = false, Velocity = false, Orientation = false;
    bool DistanceFactor = false, DopplerFactor = false, RolloffFactor = false;
};

class TALBuffer;

// The bytes duplicates share: the shadow and, for a static buffer, the one
// OpenAL buffer it is uploaded to.
struct TSharedData {
    // Lock hands out pointers into this vector, so it is sized once at creation and never resized.
    // OpenAL receives the bytes in Unlock or when a ring chunk is queued.
    std::vector<uint8_t> Shadow;
    ALuint AlBuffer = 0;
};

// Owns the OpenAL device and context, the source pool and the pump thread. It must be held by a
// shared_ptr, because CreateSoundBuffer calls shared_from_this; each secondary buffer keeps such a
// reference, so the device outlives its buffers.
class TALDevice : public IDevice, public std::enable_shared_from_this<TALDevice> {
public:
    // The context must already be current, since the calls here act on it. The pump thread starts
    // last, after everything Pump touches is set up. A loopback device has no thread: its time
    // advances only in RenderSamples, which pumps for itself.
    TALDevice(ALCdevice* device, ALCcontext* context, bool loopback, LPALCRENDERSAMPLESSOFT render)
        : Device_(device), Context_(context), Loopback_(loopback), Render_(render)
    {
        const ALCchar* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
        Name_ = name ? name : "";
        if (alIsExtensionPresent("AL_SOFT_deferred_updates")) {
            DeferUpdates_ = reinterpret_cast<LPALDEFERUPDATESSOFT>(alGetProcAddress("alDeferUpdatesSOFT"));
            ProcessUpdates_ = reinterpret_cast<LPALPROCESSUPDATESSOFT>(alGetProcAddress("alProcessUpdatesSOFT"));
        }
        DirectChannels_ = alIsExtensionPresent("AL_SOFT_direct_channels");
        // The original device's rolloff: each doubling of the distance past
        // the minimum costs rolloff x 6.02 dB. The inverse model would cost
        // only half of that at twice the minimum.
        alDistanceModel(AL_EXPONENT_DISTANCE_CLAMPED);
        alListenerf(AL_GAIN, 1.0f);
        if (!Loopback_) StartPump();
    }

    ~TALDevice() override { Close(); }

    int32_t SetCooperativeLevel(wnd::TWindow*, uint32_t level) override
    {
        if (level < DSSCL_NORMAL || level > 4) return dxerr::DSERR_INVALIDPARAM;
        Level_ = level;
        return dxerr::S_OK;
    }

    int32_t CreateSoundBuffer(const TBufferDesc& desc, std::shared_ptr<ISoundBuffer>& out) override;
    int32_t DuplicateSoundBuffer(const std::shared_ptr<ISoundBuffer>& original,
                                 std::shared_ptr<ISoundBuffer>& out) override;

    // The output is interleaved stereo, so out needs room for 2 * frames floats. A request for
    // 1000 frames is rendered as 441, 441 and 118 with a Pump before each, so ring refills follow
    // the rendered time and not the wall clock.
    int32_t RenderSamples(float* out, uint32_t frames) override
    {
        if (!Loopback_ || !Render_ || !out || !Open) return dxerr::E_FAIL;
        for (uint32_t done = 0; done < frames;) {
            const uint32_t n = std::min(RenderChunkFrames, frames - done);
            Pump();
            Render_(Device_, out + 2 * static_cast<size_t>(done), static_cast<ALCsizei>(n));
            done += n;
        }
        return dxerr::S_OK;
    }

    void Pump() override;

    uint32_t SourcesInUse() const override
    {
        std::lock_guard<std::recursive_mutex> lock(M);
        return static_cast<uint32_t>(AllSources_.size() - FreeSources_.size());
    }

    void Close() override;

    const char* Name() const override { return Name_.c_str(); }

    // --- Sources ---

    // A source from the pool; the sources of ended one-shots come back first
    // when OpenAL has no more to give.
    int32_t TakeSource(ALuint& out);
    void GiveSource(ALuint source) { FreeSources_.push_back(source); }
    void ReclaimEnded();

    // --- The listener's state, reached through TALListener ---

    int32_t Stage(uint32_t apply, bool TPending::*flag, void (TALDevice::*applyFn)())
    {
        std::lock_guard<std::recursive_mutex> lock(M);
        if (!Open) return dxerr::DSERR_GENERIC;
        // The listener has already stored the value in Values_; this only picks when applyFn sends
        // it. An apply value other than DS3D_DEFERRED counts as immediate.
        if (apply == DS3D_DEFERRED) {
            Pending_.*flag = true;
        } else {
            // An immediate value replaces one still waiting for the commit.
            Pending_.*flag = false;
            (this->*applyFn)();
        }
        return dxerr::S_OK;
    }

    // ListenerAt_ is a separate copy because Values_.Position may already hold a deferred
    // position, while the distance mute must use the applied one. Negating z turns the engine's
    // axes into OpenAL's right-handed ones, as for the other vectors.
    void ApplyPosition()
    {
        ListenerAt_ = Values_.Position;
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
    // The factor is metres per engine unit, so the division gives the speed of sound in units per
    // second: 0.01 gives 343.3 / 0.01 = 34330. SetDistanceFactor refuses zero and negative
    // factors, which keeps the division defined.
    void ApplyDistanceFactor() { alSpeedOfSound(SpeedOfSound / Values_.DistanceFactor); }
    void ApplyDopplerFactor() { alDopplerFactor(Values_.DopplerFactor); }
    // OpenAL keeps the rolloff per source: every live 3D source gets it now,
    // each new one when it starts.
    void ApplyRolloffFactor();

    int32_t Commit();

    // Recursive because a thread that holds it may destroy a buffer, whose destructor locks it
    // again. CreateSoundBuffer does so when its assignment to out drops the last reference to the
    // buffer held there before.
    mutable std::recursive_mutex M;  // everything below, and every buffer's state
    bool Open = true;
    bool DirectChannels_ = false;
    // Plain pointers without ownership: a TALBuffer inserts itself in its constructor and erases
    // itself in its destructor. Loops over the set may refresh or shut down buffers but must not
    // destroy one.
    std::set<TALBuffer*> Buffers;  // live secondary buffers

    TListenerValues Values_;
    TPending Pending_;
    TVec3 ListenerAt_;  // the committed listener position, engine coordinates
    float AppliedRolloff_ = 1;

    // The primary buffer's state.
    uint32_t PrimaryFlags_ = 0;
    TWaveFormat Format_{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16};
    int32_t Volume_ = DSBVOLUME_MAX;

private:
    // The thread uses a plain this, so it must be joined before the device goes. PumpMutex_ guards
    // PumpStop_ and is released during Pump, so the thread never holds it together with M. A
    // spurious wake-up merely pumps early.
    void StartPump()
    {
        PumpThread_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(PumpMutex_);
            while (!PumpStop_) {
                PumpWake_.wait_for(lock, PumpInterval);
                if (PumpStop_) break;
                lock.unlock();
                Pump();
                lock.lock();
            }
        });
    }
    // Must be called without M held: the thread may be waiting for M inside Pump, and join would
    // then never return. A second call finds nothing to join.
    void StopPump()
    {
        {
            std::lock_guard<std::mutex> lock(PumpMutex_);
            PumpStop_ = true;
        }
        PumpWake_.notify_all();
        if (PumpThread_.joinable()) PumpThread_.join();
    }

    ALCdevice* Device_;
    ALCcontext* Context_;
    bool Loopback_;
    LPALCRENDERSAMPLESSOFT Render_;
    LPALDEFERUPDATESSOFT DeferUpdates_ = nullptr;
    LPALPROCESSUPDATESSOFT ProcessUpdates_ = nullptr;
    std::string Name_;
    uint32_t Level_ = 0;
    std::vector<ALuint> AllSources_, FreeSources_;
    std::thread PumpThread_;
    std::mutex PumpMutex_;
    std::condition_variable PumpWake_;
    bool PumpStop_ = false;
};

// --- Secondary buffers -------------------------------------------------------------

struct T3DValues {
    uint32_t Mode = DS3DMODE_NORMAL;
    TVec3 Position, Velocity;
    float MinDistance = 1.0f, MaxDistance = 1e9f;
};

// The library's format of 4, 6, 7 or 8 channels (an extension, looked up by
// name); AL_NONE where it has none.
ALenum MultiChannelFormat(uint16_t channels, bool eight)
{
    const char* name = nullptr;
    switch (channels) {
    case 4: name = eight ? "AL_FORMAT_QUAD8" : "AL_FORMAT_QUAD16"; break;
    case 6: name = eight ? "AL_FORMAT_51CHN8" : "AL_FORMAT_51CHN16"; break;
    case 7: name = eight ? "AL_FORMAT_61CHN8" : "AL_FORMAT_61CHN16"; break;
    case 8: name = eight ? "AL_FORMAT_71CHN8" : "AL_FORMAT_71CHN16"; break;
    default: return AL_NONE;
    }
    if (!alcGetCurrentContext() || !alIsExtensionPresent("AL_EXT_MCFORMATS")) return AL_NONE;
    const ALenum e = alGetEnumValue(name);
    return e == 0 || e == -1 ? AL_NONE : e;
}

// A secondary buffer, either static or a ring. It borrows a source only while it plays: Play takes
// one from the pool, and Stop, the end of a one-shot or shutdown gives it back. Without a source,
// setters just store their values, and ConfigureSourceLocked applies them at the next Play.
// Methods ending in Locked expect the caller to hold D_->M.
class TALBuffer : public ISoundBuffer, public I3DBuffer, public std::enable_shared_from_this<TALBuffer> {
public:
    // Size_ is read from Shared_ and StereoUpload_ from Is3D_, so the order of the member
    // declarations matters: members are initialised in that order. Callers hold the device lock,
    // which the insertion into Buffers needs.
    TALBuffer(std::shared_ptr<TALDevice> device, std::shared_ptr<TSharedData> data, const TWaveFormat& format,
              uint32_t flags, bool ring)
        : D_(std::move(device)), Shared_(std::move(data)), Format_(format), Flags_(flags),
          Size_(static_cast<uint32_t>(Shared_->Shadow.size())), Ring_(ring), Is3D_((flags & DSBCAPS_CTRL3D) != 0),
          StereoUpload_(format.Channels == 1 && !Is3D_)
    {
        D_->Buffers.insert(this);
    }

    // After Close the OpenAL objects are gone and only bookkeeping is left. Shared_ is dropped
    // under the lock so that use_count is exact for the other duplicates. D_ is released after the
    // lock guard, so the mutex still exists when it is unlocked.
    ~TALBuffer() override
    {
        std::lock_guard<std::recursive_mutex> lock(D_->M);
        if (D_->Open) ShutdownLocked();
        D_->Buffers.erase(this);
        Shared_.reset();
    }

    // Called by the device at Close, and by the destructor.
    void ShutdownLocked()
    {
        // The source must let go of its buffers first, as OpenAL refuses to delete a buffer that
        // is attached to a source.
        ReleaseSourceLocked();
        for (ALuint b : RingFree_) alDeleteBuffers(1, &b);
        RingFree_.clear();
        // The last holder deletes the shared OpenAL buffer; while one duplicate is alive use_count
        // is 2 and the buffer stays for it.
        if (Shared_ && Shared_.use_count() == 1 && Shared_->AlBuffer) {
            alDeleteBuffers(1, &Shared_->AlBuffer);
            Shared_->AlBuffer = 0;
        }
    }
    // At Close every shared OpenAL buffer goes, whoever else holds it.
    void DropSharedLocked()
    {
        if (Shared_ && Shared_->AlBuffer) {
            alDeleteBuffers(1, &Shared_->AlBuffer);
            Shared_->AlBuffer = 0;
        }
    }

    // --- Primary-only calls ---
    int32_t SetFormat(const TWaveFormat&) override { return dxerr::DSERR_INVALIDCALL; }
    int32_t GetListener(std::shared_ptr<IListener>&) override { return dxerr::DSERR_INVALIDCALL; }

    int32_t GetFormat(TWaveFormat& out) const override
    {
        out = Format_;
        return dxerr::S_OK;
    }
    uint32_t Size() const override { return Size_; }
    uint32_t Flags() const override { return Flags_; }

    int32_t SetVolume(int32_t mB) override
    {
        std::lock_guard<std::recursive_mutex> lock(D_->M);
        if (!D_->Open) return dxerr::DSERR_GENERIC;
        if (mB < DSBVOLUME_MIN || mB > DSBVOLUME_MAX) return dxerr::DSERR_INVALIDPARAM;
        Volume_ = mB;
        ApplyGainLocked();
        return dxerr::S_OK;
    }
    int32_t GetVolume(int32_t& out) const override
    {
        out = Volume_;
        return dxerr::S_OK;
    }

    int32_t Play(uint32_t, uint32_t, uint32_t flags) override;
    int32_t Stop() override
    {
        std::lock_guard<std::recursive_mutex> lock(D_->M);
        if (!D_->Open) return dxerr::DSERR_GENERIC;
        // Refreshing first lets a one-shot that has just ended rewind to 0, so only a sound still
        // running keeps its place for the next Play. The cursor is read before the source goes
        // back, because the offset is lost with it.
        RefreshLocked();
        if (Source_) Position_ = PlayCursorLocked();
        ReleaseSourceLocked();
        Playing_ = false;
        return dxerr::S_OK;
    }
    int32_t GetStatus(uint32_t& out) override
    {
        std::lock_guard<std::recursive_mutex> lock(D_->M);
        if (!D_->Open) return dxerr::DSERR_GENERIC;
        RefreshLocked();
        out = Playing_ ? DSBSTATUS_PLAYING | (Looping_ ? DSBSTATUS_LOOPING : 0) : 0;
        return dxerr::S_OK;
    }
    int32_t GetCurrentPosition(uint32_t* play, uint32_t* write) override
    {
        std::lock_guard<std::recursive_mutex> lock(D_->M);
        if (!D_->Open) return dxerr::DSERR_GENERIC;
        RefreshLocked();
        const uint32_t p = PlayCursorLocked();
        if (play) *play = p;
        if (write) *write = WriteCursorLocked(p);
        return dxerr::S_OK;
    }
    int32_t SetCurrentPosition(uint32_t position) override
    {
        std::lock_guard<std::recursive_mutex> lock(D_->M);
        if (!D_->Open) return dxerr::DSERR_GENERIC;
        if (position >= Size_) return dxerr::DSERR_INVALIDPARAM;
        // OpenAL takes the offset in frames, so a position inside a frame moves back to its start:
        // 1001 with 4-byte frames becomes 1000.
        Position_ = position - position % Format_.BlockAlign;
        RefreshLocked();
        if (!Source_) return dxerr::S_OK;
        if (Ring_) {
            RequeueLocked(Position_);
        } else {
            alSourcei(Source_, AL_SAMPLE_OFFSET, static_cast<ALint>(Position_ / Format_.BlockAlign));
        }
        return dxerr::S_OK;
    }

    // Gives pointers into the shadow bytes; OpenAL learns of the change in Unlock. A range past
    // the end wraps to the start as part 2: in a 1000-byte buffer, offset 900 with 300 bytes gives
    // 100 bytes at 900 and 200 at 0. The mutex is released on return, but the pointers stay valid
    // because the shadow keeps its size.
    int32_t Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2, uint32_t* bytes2,
                 uint32_t flags) override
    {
        std::lock_guard<std::recursive_mutex> lock(D_->M);
        if (!D_->Open) return dxerr::DSERR_GENERIC;
        if (!part1 || !bytes1) return dxerr::DSERR_INVALIDPARAM;
        if (flags & DSBLOCK_FROMWRITECURSOR) {
            RefreshLocked();
            offset = WriteCursorLocked(PlayCursorLocked());
        }
        if (flags & DSBLOCK_ENTIREBUFFER) bytes = Size_;
        if (offset >= Size_ || bytes == 0 || bytes > Size_) return dxerr::DSERR_INVALIDPARAM;
        const uint32_t first = std::min(bytes, Size_ - offset);
        const uint32_t rest = bytes - first;
        // A caller that takes no second part is refused only when the range really wraps.
        if (rest > 0 && (!part2 || !bytes2)) return dxerr::DSERR_INVALIDPARAM;
        *part1 = Shared_->Shadow.data() + offset;
        *bytes1 = first;
        if (part2) *part2 = rest > 0 ? Shared_->Shadow.data() : nullptr;
        if (bytes2) *bytes2 = rest;
        return dxerr::S_OK;
    }

    int32_t Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) override;

    int32_t Get3DBuffer(std::shared_ptr<I3DBuffer>& out) override
    {
        if (!Is3D_) return dxerr::DSERR_INVALIDCALL;
        // Shares ownership with the buffer, so holding only the 3D interface keeps the whole
        // buffer alive.
        out = std::shared_ptr<I3DBuffer>(shared_from_this(), static_cast<I3DBuffer*>(this));
        return dxerr::S_OK;
    }

    // --- 3D ---
    int32_t SetMode(uint32_t mode, uint32_t apply) override
    {
        if (mode > DS3DMODE_DISABLE) return dxerr::DSERR_INVALIDPARAM;
        return Set3D(apply, [mode](T3DValues& v) { v.Mode = mode; });
    }
    int32_t SetPosition(const TVec3& position, uint32_t apply) override
    {
        if (!Finite(position)) return dxerr::DSERR_INVALIDPARAM;
        return Set3D(apply, [&](T3DValues& v) { v.Position = position; });
    }
    int32_t SetVelocity(const TVec3& velocity, uint32_t apply) override
    {
        if (!Finite(velocity)) return dxerr::DSERR_INVALIDPARAM;
        return Set3D(apply, [&](T3DValues& v) { v.Velocity = velocity; });
    }
    int32_t SetMinDistance(float distance, uint32_t apply) override
    {
        if (!std::isfinite(distance) || distance < 0) return dxerr::DSERR_INVALIDPARAM;
        return Set3D(apply, [distance](T3DValues& v) { v.MinDistance = distance; });
    }
    int32_t SetMaxDistance(float distance, uint32_t apply) override
    {
        if (!std::isfinite(distance) || distance < 0) return dxerr::DSERR_INVALIDPARAM;
        return Set3D(apply, [distance](T3DValues& v) { v.MaxDistance = distance; });
    }
    void GetCommitted(TVec3& position, TVec3& velocity, float& minDistance, float& maxDistance) const override
    {
        std::lock_guard<std::recursive_mutex> lock(D_->M);
        position = Committed_.Position;
        velocity = Committed_.Velocity;
        minDistance = Committed_.MinDistance;
        maxDistance = Committed_.MaxDistance;
    }
    bool MutedAtMaxDistance() const override
    {
        std::lock_guard<std::recursive_mutex> lock(D_->M);
        return Muted_;
    }

    // --- For the device, under its lock ---

    // The pending 3D values become the committed ones.
    void CommitLocked()
    {
        // All staged properties are taken over at once. The mute is worked out again even with
        // nothing pending, because the listener may have moved in the same commit.
        if (HasPending_) {
            Committed_ = Pending3D_;
            HasPending_ = false;
            Apply3DLocked();
        }
        if (Is3D_ && UpdateMuteLocked()) ApplyGainLocked();
    }
    void ApplyRolloffLocked()
    {
        // A disabled buffer keeps its rolloff of 0, so the new factor must not overwrite it.
        // Buffers without a source pick it up at their next Play.
        if (Is3D_ && Source_ && Committed_.Mode != DS3DMODE_DISABLE)
            alSourcef(Source_, AL_ROLLOFF_FACTOR, D_->AppliedRolloff_);
    }
    // A one-shot at its end gives its source back; a ring is fed.
    void RefreshLocked()
    {
        if (!Source_) return;
        if (Ring_) {
            FeedLocked();
            return;
        }
        ALint state = AL_STOPPED;
        alGetSourcei(Source_, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED) {
            // It is no longer playing and starts from the beginning next time.
            ReleaseSourceLocked();
            Playing_ = false;
            Position_ = 0;
        }
    }
    bool IsRing() const { return Ring_; }
    bool HasSource() const { return Source_ != 0; }

    std::shared_ptr<TALBuffer> MakeDuplicateLocked()
    {
        // The copy starts stopped at position 0, with the original's volume and committed 3D
        // values but not its pending ones. Static duplicates use one OpenAL buffer, so an Unlock
        // on either changes the sound of both.
        auto copy = std::make_shared<TALBuffer>(D_, Shared_, Format_, Flags_, Ring_);
        copy->Volume_ = Volume_;
        copy->Committed_ = Committed_;
        copy->Pending3D_ = Committed_;
        if (Ring_) copy->Shared_ = std::make_shared<TSharedData>(*Shared_);  // a ring refills its own bytes
        return copy;
    }

private:
    // An immediate change goes to both copies, so Pending3D_ has the newest value of every
    // property and a later commit cannot bring back an older one. Defer a position, then set
    // MinDistance to 5 at once: Committed_ gets only the 5, and the commit adds the position and
    // keeps the 5. The mute is left to the next commit or start.
    template <class F>
    int32_t Set3D(uint32_t apply, F change)
    {
        std::lock_guard<std::recursive_mutex> lock(D_->M);
        if (!D_->Open) return dxerr::DSERR_GENERIC;
        change(Pending3D_);
        if (apply == DS3D_DEFERRED) {
            HasPending_ = true;
        } else {
            change(Committed_);
            Apply3DLocked();
        }
        return dxerr::S_OK;
    }

    // Whether the mute changed. Worked out from committed values only.
    bool UpdateMuteLocked()
    {
        bool muted = false;
        if ((Flags_ & DSBCAPS_MUTE3DATMAXDISTANCE) && Committed_.Mode != DS3DMODE_DISABLE) {
            // A head-relative position is already an offset from the listener, so only normal mode
            // subtracts the listener's place.
            TVec3 d = Committed_.Position;
            if (Committed_.Mode == DS3DMODE_NORMAL) {
                d.x -= D_->ListenerAt_.x;
                d.y -= D_->ListenerAt_.y;
                d.z -= D_->ListenerAt_.z;
            }
            // Doubles keep the squares of large coordinates from overflowing. The comparison is
            // strict: an offset of (60, 80, 0) is 100 away and still audible with a MaxDistance of
            // 100.
            const double distance = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
            muted = distance > Committed_.MaxDistance;
        }
        const bool changed = muted != Muted_;
        Muted_ = muted;
        return changed;
    }

    // The mute overrides the volume without changing Volume_, so the old loudness returns when the
    // sound comes back into range.
    void ApplyGainLocked()
    {
        if (Source_) alSourcef(Source_, AL_GAIN, Muted_ ? 0.0f : GainFromVolume(Volume_));
    }

    void Apply3DLocked()
    {
        if (!Source_ || !Is3D_) return;
        const T3DValues& v = Committed_;
        if (v.Mode == DS3DMODE_DISABLE) {
            // Pinned to the listener without rolloff, the sound has no direction and loses nothing
            // with distance.
            alSourcei(Source_, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(Source_, AL_POSITION, 0, 0, 0);
            alSource3f(Source_, AL_VELOCITY, 0, 0, 0);
            alSourcef(Source_, AL_ROLLOFF_FACTOR, 0);
            return;
        }
        alSourcei(Source_, AL_SOURCE_RELATIVE, v.Mode == DS3DMODE_HEADRELATIVE ? AL_TRUE : AL_FALSE);
        alSource3f(Source_, AL_POSITION, v.Position.x, v.Position.y, -v.Position.z);
        alSource3f(Source_, AL_VELOCITY, v.Velocity.x, v.Velocity.y, -v.Velocity.z);
        alSourcef(Source_, AL_REFERENCE_DISTANCE, v.MinDistance);
        alSourcef(Source_, AL_MAX_DISTANCE, v.MaxDistance);
        alSourcef(Source_, AL_ROLLOFF_FACTOR, D_->AppliedRolloff_);
    }

    // Every property the engine relies on, set afresh on a pooled source.
    void ConfigureSourceLocked()
    {
        alSourcef(Source_, AL_PITCH, 1.0f);
        // A ring never uses AL_LOOPING: OpenAL would repeat the queued copies and report none as
        // processed, and FeedLocked could not replace them.
        alSourcei(Source_, AL_LOOPING, !Ring_ && Looping_ ? AL_TRUE : AL_FALSE);
        if (D_->DirectChannels_) alSourcei(Source_, AL_DIRECT_CHANNELS_SOFT, Is3D_ ? AL_FALSE : AL_TRUE);
        if (Is3D_) {
            Apply3DLocked();
            // The mute must be up to date before ApplyGainLocked reads it, or a sound started out
            // of range would be heard until the next commit.
            UpdateMuteLocked();
        } else {
            // Centred at 0 dB a side: left to itself OpenAL would pan a
            // centred source at -4.5 dB.
            alSourcei(Source_, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(Source_, AL_POSITION, 0, 0, 0);
            alSource3f(Source_, AL_VELOCITY, 0, 0, 0);
            alSourcef(Source_, AL_ROLLOFF_FACTOR, 0);
        }
        ApplyGainLocked();
    }

    // Uploads whole frames, mono data of a non-3D buffer duplicated to stereo.
    void UploadLocked(ALuint buffer, const uint8_t* data, uint32_t bytes)
    {
        const uint32_t align = Format_.BlockAlign;
        bytes -= bytes % align;
        const bool eight = Format_.BitsPerSample == 8;
        const bool stereo = Format_.Channels == 2 || StereoUpload_;
        const ALenum format = Format_.Channels > 2 ? MultiChannelFormat(Format_.Channels, eight)
                              : eight ? (stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8)
                                      : (stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16);
        const void* upload = data;
        ALsizei size = static_cast<ALsizei>(bytes);
        if (StereoUpload_) {
            Scratch_.resize(static_cast<size_t>(bytes) * 2);
            // Each frame is written twice, as left and right: with 2-byte frames the one at 2 goes
            // to 4 and 6. alBufferData copies the data, so Scratch_ can be reused for the next
            // chunk.
            for (uint32_t i = 0; i < bytes; i += align) {
                std::memcpy(&Scratch_[2 * i], data + i, align);
                std::memcpy(&Scratch_[2 * i + align], data + i, align);
            }
            upload = Scratch_.data();
            size *= 2;
        }
        alBufferData(buffer, format, upload, size, static_cast<ALsizei>(Format_.SamplesPerSec));
    }

    uint32_t PlayCursorLocked()
    {
        if (!Source_) return Position_;
        if (Ring_) {
            if (Queue_.empty()) return NextOffset_;
            ALint offset = 0;
            alGetSourcei(Source_, AL_SAMPLE_OFFSET, &offset);
            // OpenAL counts the offset from the start of the first buffer still queued, which is
            // the front of Queue_. In a 65536-byte ring with 4-byte frames, front 49152 and offset
            // 5000 give 49152 + 20000 = 69152, which wraps to 3616.
            const uint64_t at = Queue_.front().Offset + uint64_t(std::max(offset, 0)) * Format_.BlockAlign;
            return static_cast<uint32_t>(at % Size_);
        }
        ALint offset = 0;
        alGetSourcei(Source_, AL_SAMPLE_OFFSET, &offset);
        const uint64_t at = uint64_t(std::max(offset, 0)) * Format_.BlockAlign;
        return static_cast<uint32_t>(at % Size_);
    }

    // Runs 10 ms ahead of the play cursor in whole frames and wraps at the end: at 88200 bytes per
    // second the lead is 882, cut to 880 for 4-byte frames. In a stopped buffer both cursors are
    // in one place.
    uint32_t WriteCursorLocked(uint32_t play) const
    {
        if (!Playing_) return play;
        uint32_t lead = Format_.AvgBytesPerSec / 100;
        lead -= lead % Format_.BlockAlign;
        return static_cast<uint32_t>((uint64_t(play) + lead) % Size_);
    }

    // The source is stopped before AL_BUFFER is cleared, because OpenAL refuses that on a playing
    // source. The ring's OpenAL buffers are kept for reuse. Playing_ and Position_ are left to the
    // caller, and a second call does nothing.
    void ReleaseSourceLocked()
    {
        if (!Source_) return;
        alSourceStop(Source_);
        alSourcei(Source_, AL_BUFFER, 0);  // unqueues the ring's copies too
        for (const TQueued& q : Queue_) RingFree_.push_back(q.Buffer);
        Queue_.clear();
        D_->GiveSource(Source_);
        Source_ = 0;
    }

    // --- The ring ---

    struct TQueued {
        ALuint Buffer;
        uint32_t Offset, Span;  // where in the ring, and the ring bytes it stands for
    };

    // Copies the next stretch of the ring to an OpenAL buffer and appends it to the queue. A chunk
    // stops at the ring's end: a 40000-byte ring is queued as 16384, 16384 and 7232 bytes, then
    // starts again at 0. If no OpenAL buffer can be made the queue stays as it was, which
    // FeedLocked takes as the sign to stop.
    void QueueChunkLocked()
    {
        ALuint buffer = 0;
        if (!RingFree_.empty()) {
            buffer = RingFree_.back();
            RingFree_.pop_back();
        } else {
            alGenBuffers(1, &buffer);
            if (alGetError() != AL_NO_ERROR) return;
        }
        const uint32_t offset = NextOffset_;
        uint32_t span = std::min(RingChunkBytes, Size_ - offset);
        if (span < Format_.BlockAlign) span = Size_ - offset;  // a tail shorter than a frame is skipped
        UploadLocked(buffer, Shared_->Shadow.data() + offset, span);
        alSourceQueueBuffers(Source_, 1, &buffer);
        Queue_.push_back({buffer, offset, span});
        NextOffset_ = (offset + span) % Size_;
    }

    // Hands back what was played and copies fresh bytes behind it, so a half
    // refilled after the cursor left it is never sent stale.
    void FeedLocked()
    {
        if (!Source_) return;
        ALint processed = 0;
        alGetSourcei(Source_, AL_BUFFERS_PROCESSED, &processed);
        // OpenAL returns buffers in the order they were queued, so popping the front keeps Queue_
        // in step with it, and PlayCursorLocked depends on that.
        for (; processed > 0 && !Queue_.empty(); --processed) {
            ALuint b = 0;
            alSourceUnqueueBuffers(Source_, 1, &b);
            RingFree_.push_back(b);
            Queue_.pop_front();
        }
        // A small ring is queued more than once: one of 16384 bytes fills all four places with
        // copies of the same bytes.
        while (Queue_.size() < RingQueueDepth) {
            const size_t before = Queue_.size();
            QueueChunkLocked();
            if (Queue_.size() == before) break;
        }
        // First start, or an underrun: the queue ran dry and now holds the
        // bytes from where it stopped.
        ALint state = AL_STOPPED;
        alGetSourcei(Source_, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) alSourcePlay(Source_);
    }

    // Throws away the queued copies and begins a new queue at the given offset. The source is
    // stopped here, and FeedLocked starts it again once the queue is filled.
    void RequeueLocked(uint32_t from)
    {
        alSourceStop(Source_);
        alSourcei(Source_, AL_BUFFER, 0);
        for (const TQueued& q : Queue_) RingFree_.push_back(q.Buffer);
        Queue_.clear();
        NextOffset_ = from - from % Format_.BlockAlign;
        FeedLocked();
    }

    // Both ranges are half open, so a write from 32768 does not touch a copy of 16384 to 32767.
    // One comparison per entry is enough because no chunk wraps.
    bool OverlapsQueued(uint32_t begin, uint32_t bytes) const
    {
        for (const TQueued& q : Queue_)
            if (begin < q.Offset + q.Span && q.Offset < begin + bytes) return true;
        return false;
    }

    friend class TALDevice;

    std::shared_ptr<TALDevice> D_;  // first: it outlives the shared data
    std::shared_ptr<TSharedData> Shared_;
    TWaveFormat Format_;
    uint32_t Flags_;
    uint32_t Size_;
    bool Ring_, Is3D_, StereoUpload_;
    int32_t Volume_ = DSBVOLUME_MAX;
    ALuint Source_ = 0;
    bool Playing_ = false, Looping_ = false;
    uint32_t Position_ = 0;  // bytes; where the next Play starts
    T3DValues Committed_, Pending3D_;
    bool HasPending_ = false;
    bool Muted_ = false;  // beyond max at the last commit
    std::deque<TQueued> Queue_;
    std::vector<ALuint> RingFree_;
    uint32_t NextOffset_ = 0;  // ring offset of the next copy to queue
    std::vector<uint8_t> Scratch_;
};

// Refreshing first makes an ended one-shot count as stopped, so it starts anew. A stopped buffer
// takes a source, configures it and starts at Position_, which is 0 after a natural end and the
// saved place after Stop.
int32_t TALBuffer::Play(uint32_t, uint32_t, uint32_t flags)
{
    std::lock_guard<std::recursive_mutex> lock(D_->M);
    if (!D_->Open) return dxerr::DSERR_GENERIC;
    RefreshLocked();
    Looping_ = (flags & DSBPLAY_LOOPING) != 0;
    if (Playing_) {
        // Playing again would restart it; the original device only changed
        // the loop flag.
        if (!Ring_) alSourcei(Source_, AL_LOOPING, Looping_ ? AL_TRUE : AL_FALSE);
        return dxerr::S_OK;
    }
    ALuint source = 0;
    const int32_t r = D_->TakeSource(source);
    if (r != dxerr::S_OK) return r;
    Source_ = source;
    // Clears an older error, so that the check below reports only what starting this sound caused.
    alGetError();
    ConfigureSourceLocked();
    if (Ring_) {
        NextOffset_ = Position_;
        FeedLocked();
    } else {
        // The offset refers to the attached buffer, so it is set after AL_BUFFER, and before the
        // start so that the skipped part is not heard.
        alSourcei(Source_, AL_BUFFER, static_cast<ALint>(Shared_->AlBuffer));
        if (Position_ > 0) alSourcei(Source_, AL_SAMPLE_OFFSET, static_cast<ALint>(Position_ / Format_.BlockAlign));
        alSourcePlay(Source_);
    }
    if (alGetError() != AL_NO_ERROR) {
        ReleaseSourceLocked();
        return dxerr::DSERR_GENERIC;
    }
    Playing_ = true;
    return dxerr::S_OK;
}

// Brings bytes written through Lock to OpenAL. A ring needs work only when the written range is
// already queued, as other bytes are copied when their turn comes. A static buffer is uploaded
// again as a whole, whatever part was written.
int32_t TALBuffer::Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2)
{
    std::lock_guard<std::recursive_mutex> lock(D_->M);
    if (!D_->Open) return dxerr::DSERR_GENERIC;
    const uint8_t* base = Shared_->Shadow.data();
    const auto* p1 = static_cast<const uint8_t*>(part1);
    if (!p1 || p1 < base || p1 >= base + Size_ || bytes1 > Size_ - uint32_t(p1 - base)) return dxerr::DSERR_INVALIDPARAM;
    if (bytes2 > 0 && (part2 != base || bytes2 > Size_)) return dxerr::DSERR_INVALIDPARAM;
    if (Ring_) {
        RefreshLocked();
        const uint32_t begin = static_cast<uint32_t>(p1 - base);
        // The queued copies hold the old bytes, so the queue is built again from the play cursor,
        // and the new bytes are heard without waiting a full round.
        if (Source_ && (OverlapsQueued(begin, bytes1) || (bytes2 > 0 && OverlapsQueued(0, bytes2))))
            RequeueLocked(PlayCursorLocked());
        return dxerr::S_OK;
    }
    alGetError();
    UploadLocked(Shared_->AlBuffer, base, Size_);
    // OpenAL refuses new data for a buffer a source is playing.
    return alGetError() == AL_NO_ERROR ? dxerr::S_OK : dxerr::DSERR_GENERIC;
}

// --- The device's own calls ------------------------------------------------------------

int32_t TALDevice::TakeSource(ALuint& out)
{
    // The pool grows by one source at a time, on demand. Only when OpenAL gives no more are ended
    // one-shots searched for; if none has ended, the caller gets DSERR_OUTOFMEMORY and no playing
    // sound is cut off.
    if (FreeSources_.empty()) {
        alGetError();
        ALuint source = 0;
        alGenSources(1, &source);
        if (alGetError() == AL_NO_ERROR) {
            AllSources_.push_back(source);
            FreeSources_.push_back(source);
        } else {
            ReclaimEnded();
        }
    }
    if (FreeSources_.empty()) return dxerr::DSERR_OUTOFMEMORY;
    out = FreeSources_.back();
    FreeSources_.pop_back();
    return dxerr::S_OK;
}

void TALDevice::ReclaimEnded()
{
    for (TALBuffer* b : Buffers)
        if (b->HasSource() && !b->IsRing()) b->RefreshLocked();
}

// Called by the pump thread, or before each chunk in RenderSamples. Besides feeding rings it frees
// ended one-shots, so a sound whose owner never asks for its status still gives its source back.
void TALDevice::Pump()
{
    std::lock_guard<std::recursive_mutex> lock(M);
    if (!Open) return;
    for (TALBuffer* b : Buffers)
        if (b->HasSource()) b->RefreshLocked();
}

void TALDevice::ApplyRolloffFactor()
{
    AppliedRolloff_ = Values_.RolloffFactor;
    for (TALBuffer* b : Buffers) b->ApplyRolloffLocked();
}

int32_t TALDevice::Commit()
{
    std::lock_guard<std::recursive_mutex> lock(M);
    if (!Open) return dxerr::DSERR_GENERIC;
    // One batch: the mixer sees every change in the same update.
    if (DeferUpdates_) DeferUpdates_();
    // The listener goes before the buffers: CommitLocked measures the mute from ListenerAt_, and
    // Apply3DLocked reads AppliedRolloff_.
    if (Pending_.Position) ApplyPosition();
    if (Pending_.Velocity) ApplyVelocity();
    if (Pending_.Orientation) ApplyOrientation();
    if (Pending_.DistanceFactor) ApplyDistanceFactor();
    if (Pending_.DopplerFactor) ApplyDopplerFactor();
    if (Pending_.RolloffFactor) ApplyRolloffFactor();
    Pending_ = {};
    for (TALBuffer* b : Buffers) b->CommitLocked();
    if (ProcessUpdates_) ProcessUpdates_();
    return dxerr::S_OK;
}

void TALDevice::Close()
{
    StopPump();
    std::lock_guard<std::recursive_mutex> lock(M);
    if (!Open) return;
    for (TALBuffer* b : Buffers) b->ShutdownLocked();
    // A second pass, because duplicates share an OpenAL buffer: all their sources must have let go
    // of it before it can be deleted.
    for (TALBuffer* b : Buffers) b->DropSharedLocked();
    // OpenAL objects are deleted while the context is still current. With Open false afterwards,
    // the destructors of buffers that are still held make no more OpenAL calls.
    for (ALuint s : AllSources_) alDeleteSources(1, &s);
    AllSources_.clear();
    FreeSources_.clear();
    Open = false;
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(Context_);
    alcCloseDevice(Device_);
    // Comes last, so that a new CreateDevice cannot make its context current while this one is
    // still being torn down.
    DeviceOpen = false;
}

// Its values live in the device, so listeners obtained separately act on the same ones. Its
// reference keeps the device alive.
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

    // The vector getters read OpenAL's own state, so deferred values do not show, and z has the
    // opposite sign to the one given to the setters.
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

// Controls the whole mix and holds no sound of its own. Format, volume and flags are kept in the
// device, so all primary buffer objects share them, and the flags of the last one created decide
// which calls are allowed.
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
        std::lock_guard<std::recursive_mutex> lock(D_->M);
        if (!D_->Open) return dxerr::DSERR_GENERIC;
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

    // Only secondary buffers play.
    int32_t Play(uint32_t, uint32_t, uint32_t) override { return dxerr::DSERR_INVALIDCALL; }
    int32_t Stop() override { return dxerr::DSERR_INVALIDCALL; }
    int32_t GetStatus(uint32_t&) override { return dxerr::DSERR_INVALIDCALL; }
    int32_t GetCurrentPosition(uint32_t*, uint32_t*) override { return dxerr::DSERR_INVALIDCALL; }
    int32_t SetCurrentPosition(uint32_t) override { return dxerr::DSERR_INVALIDCALL; }
    int32_t Lock(uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*, uint32_t) override
    {
        return dxerr::DSERR_INVALIDCALL;
    }
    int32_t Unlock(void*, uint32_t, void*, uint32_t) override { return dxerr::DSERR_INVALIDCALL; }
    int32_t Get3DBuffer(std::shared_ptr<I3DBuffer>&) override { return dxerr::DSERR_INVALIDCALL; }
    uint32_t Size() const override { return 0; }
    uint32_t Flags() const override { return D_->PrimaryFlags_; }

private:
    std::shared_ptr<TALDevice> D_;
};

// The checks of a secondary buffer's description, in the order the device
// made them.
int32_t CheckSecondary(const TBufferDesc& desc)
{
    if (!desc.Format) return dxerr::DSERR_INVALIDPARAM;
    const TWaveFormat& f = *desc.Format;
    if (f.FormatTag != WAVE_FORMAT_PCM) return dxerr::DSERR_BADFORMAT;
    // Quad, 5.1, 6.1 and 7.1 play where the library has their layouts.
    if (f.Channels != 1 && f.Channels != 2 &&
        (f.Channels > 8 || (desc.Flags & DSBCAPS_CTRL3D) || MultiChannelFormat(f.Channels, false) == AL_NONE))
        return dxerr::DSERR_BADFORMAT;
    if (f.BitsPerSample != 8 && f.BitsPerSample != 16) return dxerr::DSERR_BADFORMAT;
    if (f.BlockAlign != f.Channels * f.BitsPerSample / 8) return dxerr::DSERR_INVALIDPARAM;
    // Worked out in 64 bits, so that a huge sample rate cannot wrap round and match by chance; the
    // rate's own range is tested only afterwards.
    if (f.AvgBytesPerSec != uint64_t(f.BlockAlign) * f.SamplesPerSec) return dxerr::DSERR_INVALIDPARAM;
    if (f.SamplesPerSec < 100 || f.SamplesPerSec > 200000) return dxerr::DSERR_INVALIDPARAM;
    if (desc.BufferBytes < DSBSIZE_MIN || desc.BufferBytes > DSBSIZE_MAX) return dxerr::DSERR_INVALIDPARAM;
    // The original device made no stereo 3D buffers; OpenAL would play one
    // without any attenuation.
    if ((desc.Flags & DSBCAPS_CTRL3D) && f.Channels == 2) return dxerr::DSERR_INVALIDPARAM;
    return dxerr::S_OK;
}

int32_t TALDevice::CreateSoundBuffer(const TBufferDesc& desc, std::shared_ptr<ISoundBuffer>& out)
{
    std::lock_guard<std::recursive_mutex> lock(M);
    if (!Open) return dxerr::DSERR_GENERIC;
    if (desc.Flags & DSBCAPS_PRIMARYBUFFER) {
        if (desc.BufferBytes != 0 || desc.Format != nullptr) return dxerr::DSERR_INVALIDPARAM;
        PrimaryFlags_ = desc.Flags;
        out = std::make_shared<TALPrimaryBuffer>(shared_from_this());
        return dxerr::S_OK;
    }
    const int32_t r = CheckSecondary(desc);
    if (r != dxerr::S_OK) return r;
    auto data = std::make_shared<TSharedData>();
    try {
        // Fills with silence: 8-bit samples are unsigned with their middle at 0x80, 16-bit ones
        // are signed around 0.
        data->Shadow.assign(desc.BufferBytes, desc.Format->BitsPerSample == 8 ? 0x80 : 0);
    } catch (const std::bad_alloc&) {
        return dxerr::DSERR_OUTOFMEMORY;
    }
    if (!desc.Streamed) {
        alGetError();
        alGenBuffers(1, &data->AlBuffer);
        if (alGetError() != AL_NO_ERROR) return dxerr::DSERR_OUTOFMEMORY;
    }
    out = std::make_shared<TALBuffer>(shared_from_this(), std::move(data), *desc.Format, desc.Flags, desc.Streamed);
    return dxerr::S_OK;
}

int32_t TALDevice::DuplicateSoundBuffer(const std::shared_ptr<ISoundBuffer>& original,
                                        std::shared_ptr<ISoundBuffer>& out)
{
    std::lock_guard<std::recursive_mutex> lock(M);
    if (!Open) return dxerr::DSERR_GENERIC;
    // The cast refuses null and primary buffers, and the lookup refuses a buffer of another
    // device.
    auto* source = dynamic_cast<TALBuffer*>(original.get());
    if (!source || !Buffers.count(source)) return dxerr::DSERR_INVALIDPARAM;
    out = source->MakeDuplicateLocked();
    return dxerr::S_OK;
}

// Every context gets them: the engine's output rate, no virtualisation, no
// limiter, and more sources than OpenAL's default 256 (a battle plays more).
std::vector<ALCint> ContextAttributes(bool loopback)
{
    // Pairs of attribute and value, ended by a single 0, so the loopback pairs must go in before
    // it. They name the same stereo float format that OpenLoopback checks for support.
    std::vector<ALCint> a = {ALC_FREQUENCY,       OutputRate, ALC_HRTF_SOFT,      ALC_FALSE,
                             ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, ALC_MONO_SOURCES, 2048,
                             ALC_STEREO_SOURCES,  16};
    if (loopback) {
        a.insert(a.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT});
    }
    a.push_back(0);
    return a;
}

// Takes over the device: on failure it is closed here, so callers must not close it again, and on
// success the TALDevice owns it with the context. The context becomes current first, as the
// constructor already calls OpenAL.
int32_t MakeContext(ALCdevice* device, bool loopback, LPALCRENDERSAMPLESSOFT render, std::shared_ptr<IDevice>& out)
{
    const std::vector<ALCint> attrs = ContextAttributes(loopback);
    ALCcontext* context = alcCreateContext(device, attrs.data());
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return dxerr::DSERR_NODRIVER;
    }
    out = std::make_shared<TALDevice>(device, context, loopback, render);
    return dxerr::S_OK;
}

int32_t OpenDefault(std::shared_ptr<IDevice>& out)
{
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) return dxerr::DSERR_NODRIVER;
    return MakeContext(device, false, nullptr, out);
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
    if (!supported(device, OutputRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
        alcCloseDevice(device);
        return dxerr::DSERR_NODRIVER;
    }
    return MakeContext(device, true, render, out);
}

}  // namespace

// The volume is in hundredths of a decibel, so the gain is 10 to the power mB / 2000: -600, or -6
// dB, gives about 0.501, and -2000 gives 0.1. The lowest volume is full silence, and values out of
// range are clamped.
float GainFromVolume(int32_t mB)
{
    if (mB <= DSBVOLUME_MIN) return 0.0f;
    if (mB >= DSBVOLUME_MAX) return 1.0f;
    return static_cast<float>(std::pow(10.0, mB / 2000.0));
}

// Takes effect at the next CreateDevice; a device already open is left alone.
void SetDeviceKind(TDeviceKind kind)
{
    Kind() = kind;
}

void ChooseDeviceKindFromEnvironment()
{
    Kind() = KindFromEnvironment();
}

TDeviceKind DeviceKind()
{
    return Kind();
}

int32_t CreateDevice(std::shared_ptr<IDevice>& out)
{
    if (Kind() == TDeviceKind::None) return dxerr::DSERR_NODRIVER;
    bool expected = false;
    // Checks and claims the slot in one atomic step, so of two threads calling together only one
    // goes on to open OpenAL and the other gets E_FAIL.
    if (!DeviceOpen.compare_exchange_strong(expected, true)) return dxerr::E_FAIL;
    const int32_t r = Kind() == TDeviceKind::Loopback ? OpenLoopback(out) : OpenDefault(out);
    if (r != dxerr::S_OK) DeviceOpen = false;
    if (r == dxerr::S_OK) {
        std::lock_guard<std::mutex> lock(CurrentMutex);
        Current = out;
    }
    return r;
}

std::shared_ptr<IDevice> CurrentDevice()
{
    // A closed device may still be held by its buffers, so a weak pointer that locks does not
    // prove that the device is open.
    if (!DeviceOpen) return nullptr;
    std::lock_guard<std::mutex> lock(CurrentMutex);
    return Current.lock();
}

}  // namespace snd
