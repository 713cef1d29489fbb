/*
 * Plays wave files through device buffers in three ways: read whole into one buffer, streamed
 * through a ring of two halves, or read whole and placed in 3D. Load stores the file name and loop
 * flag, then LoadSound reads the header and sets the format and size before CreateBuffer describes
 * the buffer to the device. A stream goes on only while Refill is called at least once per half of
 * the ring. A 3D buffer can follow an engine object through a TDynamicLink; the two point at each
 * other, so whichever goes first has to clear the other's pointer.
 */
#include "sound/SE_Buffers.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/Errors.h"
#include "platform/dxerr.h"
#include "sound/SE_Core.h"

namespace {

constexpr snd::TAlgorithmId DS3DALG_NO_VIRTUALIZATION = {
    0xC241333F, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};

snd::TVec3 ToSnd(const TD3DXVector3& v)
{
    return {v.x, v.y, v.z};
}

// The time of day in 1/100,000,000 of a day.
int32_t DayStamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // Noon is 43200 s, so it gives 43200 / 86400 * 100000000 = 50000000, and one step is 0.864 ms.
    // A full day fits in int32_t. The stamp uses local time and starts again at midnight, so a
    // later start can have a smaller stamp.
    const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + ms / 1000.0;
    return static_cast<int32_t>(seconds / 86400.0 * 100000000.0);
}

bool SameFormat(const snd::TWaveFormat& a, const snd::TWaveFormat& b)
{
    // BlockAlign is left out: for PCM it follows from the channels and the bits per sample.
    return a.Channels == b.Channels && a.FormatTag == b.FormatTag && a.SamplesPerSec == b.SamplesPerSec &&
           a.AvgBytesPerSec == b.AvgBytesPerSec && a.BitsPerSample == b.BitsPerSample;
}

}  // namespace

// Bends the logical volume, in hundredths of a decibel, into a gentler curve: 0 stays 0, -1000
// gives -1000 / 10 = -100, -5000 gives -5000 / 6 = -833, and near the bottom -9999 gives -9989, so
// it meets the minimum almost without a step.
int32_t DeviceVolumeOf(int32_t v)
{
    // At -11000 the curve divides by zero, and below it d turns positive; a
    // large smart-stop step gets there.
    if (v <= snd::DSBVOLUME_MIN) return snd::DSBVOLUME_MIN;
    return static_cast<int32_t>(v / (11.0 + v / 1000.0));
}

// --- TCustomSoundBuffer ------------------------------------------------------------------

void TCustomSoundBuffer::FillDescription()
{
    Desc_ = snd::TBufferDesc{};
    Desc_.Flags = BufferFlags_;
    Desc_.BufferBytes = static_cast<uint32_t>(std::max(BufferSize_, 0));
    // Desc_ only points at Format_, so LoadSound has to fill Format_ before CreateBuffer is
    // called.
    Desc_.Format = &Format_;
}

int32_t TCustomSoundBuffer::StopDevice()
{
    return Buffer_ ? Buffer_->Stop() : -1;
}

int32_t TCustomSoundBuffer::Load(const std::string& fileName, bool loop)
{
    FileName_ = fileName;
    // Changes the looping bit alone and keeps the other play flags.
    PlayFlags_ = loop ? (PlayFlags_ | snd::DSBPLAY_LOOPING) : (PlayFlags_ & ~snd::DSBPLAY_LOOPING);
    return LoadSound();
}

int32_t TCustomSoundBuffer::CreateBuffer()
{
    FillDescription();
    snd::IDevice* device = SoundCore ? SoundCore->Device() : nullptr;
    if (!device) return -1;
    std::shared_ptr<snd::ISoundBuffer> buffer;
    const int32_t r = device->CreateSoundBuffer(Desc_, buffer);
    if (r != 0) return r;
    // Buffer_ is replaced only once the device has made the new one. QueryInterfaces can still
    // fail after that, so an error result may come with Buffer_ already set.
    Buffer_ = std::move(buffer);
    return QueryInterfaces();
}

int32_t TCustomSoundBuffer::Play()
{
    if (!Buffer_) return -1;
    // The logical volume itself, not the curve: the original played so.
    Buffer_->SetVolume(std::max(Volume_, snd::DSBVOLUME_MIN));
    return Buffer_->Play(0, 0, PlayFlags_);
}

int32_t TCustomSoundBuffer::Resume()
{
    Paused_ = false;
    return Play();
}

void TCustomSoundBuffer::Pause()
{
    // Stopping the device keeps its play position, so Resume carries on from the same place. Stop
    // differs by going back to the start.
    Paused_ = true;
    StopDevice();
}

int32_t TCustomSoundBuffer::Stop()
{
    if (!Buffer_) return -1;
    Paused_ = false;
    const int32_t r = StopDevice();
    Buffer_->SetCurrentPosition(0);
    return r;
}

void TCustomSoundBuffer::SetVolume(int32_t v)
{
    // Kept even without a buffer, because Play applies it later.
    Volume_ = v;
    if (!Buffer_) return;
    if (Buffer_->SetVolume(DeviceVolumeOf(v)) != 0) Volume_ = 0;
}

int32_t TCustomSoundBuffer::GetVolume() const
{
    // Asks the device, so the answer is on the curve of DeviceVolumeOf: after SetVolume(-1000) it
    // is about -100. Without a buffer it is 0.
    int32_t v = 0;
    if (Buffer_) Buffer_->GetVolume(v);
    return v;
}

bool TCustomSoundBuffer::GetPlaying() const
{
    if (!Buffer_) return false;
    uint32_t status = 0;
    if (Buffer_->GetStatus(status) != 0) {
        ReportError("TCustomSoundBuffer.GetPlaying: fdsb8.GetStatus", "mhl");
        return false;
    }
    return (status & snd::DSBSTATUS_PLAYING) != 0;
}

float TCustomSoundBuffer::GetPlayFraction() const
{
    // A looped sound never gets near its end, so it stays at 0; without a buffer the answer is 1,
    // as for a sound that is over. Otherwise 22050 bytes played of 88200 give 0.25.
    if (IsLooped()) return 0.0f;
    if (!Buffer_ || BufferSize_ <= 0) return 1.0f;
    uint32_t play = 0;
    Buffer_->GetCurrentPosition(&play, nullptr);
    return static_cast<float>(play) / static_cast<float>(BufferSize_);
}

std::unique_ptr<TCustomSoundBuffer> TCustomSoundBuffer::Duplicate()
{
    snd::IDevice* device = SoundCore ? SoundCore->Device() : nullptr;
    if (!device || !Buffer_) return nullptr;
    // The copy has the same class as this buffer, so its own QueryInterfaces fetches the matching
    // interfaces. The duplicate shares the sample data on the device, which is why no file is
    // read. Volume and 3D settings are not carried over here.
    std::unique_ptr<TCustomSoundBuffer> copy = NewOfSameClass();
    if (device->DuplicateSoundBuffer(Buffer_, copy->Buffer_) != 0) return nullptr;
    copy->FileName_ = FileName_;
    copy->BufferSize_ = BufferSize_;
    copy->PlayFlags_ = PlayFlags_;
    copy->Format_ = Format_;
    copy->QueryInterfaces();
    return copy;
}

void TCustomSoundBuffer::Log(const std::string& text) const
{
    if (LogCallback_) LogCallback_(text);
}

// --- TStreamSoundBuffer ------------------------------------------------------------------

void TStreamSoundBuffer::FillDescription()
{
    TCustomSoundBuffer::FillDescription();
    Desc_.Streamed = true;
}

int32_t TStreamSoundBuffer::FillHalf(uint8_t* p)
{
    // The result counts the bytes that came from the file, not the bytes written. A last read of
    // 1000 bytes returns 1000 and the rest of the half becomes silence; Refill takes 0 as the sign
    // that the file is used up.
    const int32_t n = Reader_ ? Reader_->Read(p, HalfSize) : 0;
    // The rest of the half would otherwise replay what it held before.
    if (n < HalfSize) std::memset(p + n, Reader_ ? Reader_->GetSilenceByte() : 0, size_t(HalfSize - n));
    return n;
}

void TStreamSoundBuffer::Silence()
{
    if (!Buffer_) return;
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (Buffer_->Lock(0, 0, &p1, &n1, &p2, &n2, snd::DSBLOCK_ENTIREBUFFER) != 0) return;
    // 8-bit samples are unsigned with their middle at 128, wider PCM samples are signed around 0.
    // The lock starts at 0 and covers the whole buffer, so it does not wrap and there is no second
    // piece to fill.
    std::memset(p1, Format_.BitsPerSample == 8 ? 128 : 0, n1);
    Buffer_->Unlock(p1, n1, p2, n2);
}

int32_t TStreamSoundBuffer::LoadSound()
{
    if (!SoundExists(FileName_)) return 0;
    if (Reader_) Reader_->Close();
    else Reader_ = std::make_unique<TWaveFile3>();
    if (!Reader_->LoadHeader(FileName_)) {
        Log("ERR TStreamSoundBuffer.LoadSound fault: " + Reader_->GetFileName() + " - " + Reader_->GetFailReason());
        // The ring must not go on with the previous theme in its place.
        StopDevice();
        Silence();
        EndReached_ = Finished_ = true;
        return dxerr::DSERR_BADFORMAT;
    }
    Format_ = Reader_->GetFormat();
    // The size of the ring, not of the file, so the play position says nothing about how far the
    // theme has got.
    BufferSize_ = RingSize;

    if (Buffer_) {
        snd::TWaveFormat current;
        Buffer_->GetFormat(current);
        // The format of a buffer is fixed when it is made, so the next theme can reuse the buffer
        // only if the formats match.
        if (!SameFormat(current, Format_)) {
            StopDevice();
            Buffer_.reset();
        }
    }
    if (!Buffer_) {
        // A failed re-creation is reported like the first one: locking a
        // buffer that is not there would fault.
        const int32_t r = CreateBuffer();
        if (r != 0) {
            // CreateBuffer may have set Buffer_ before it failed, so it is cleared for the next
            // load to start afresh.
            Buffer_.reset();
            DXErrorBox(r, "TStreamSoundBuffer.LoadSound: " + FileName_);
            return r;
        }
    }

    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // Just the first half is filled. With playback in half 0 and NextHalf_ at 1, the first Refill
    // fills the second half, so it has to come before the play position gets there.
    int32_t r = Buffer_->Lock(0, HalfSize, &p1, &n1, &p2, &n2, 0);
    if (r == 0) {
        FillHalf(static_cast<uint8_t*>(p1));
        r = Buffer_->Unlock(p1, n1, p2, n2);
    }
    NextHalf_ = 1;
    // The device must loop over the ring whatever Load was told; the end of the theme is signalled
    // by Finished_ instead.
    PlayFlags_ |= snd::DSBPLAY_LOOPING;
    Finished_ = EndReached_ = false;
    Buffer_->SetCurrentPosition(0);
    return r;
}

int32_t TStreamSoundBuffer::Refill()
{
    if (!GetPlaying()) return 0;
    uint32_t play = 0;
    int32_t r = Buffer_->GetCurrentPosition(&play, nullptr);
    if (r != 0) {
        DXErrorBox(r, "Streamsound error: fdsb8.GetCurrentPosition()");
        return r;
    }
    // NextHalf_ is the half to write next, and it may be written only while the other one plays.
    // If playback is already inside it, there is nothing to do yet.
    const int32_t half = play >= uint32_t(HalfSize) ? 1 : 0;
    if (half == NextHalf_) return 0;
    // EndReached_ means the last half written was pure silence. Playback has now moved on into
    // that half, so the last real samples have been heard. The ring keeps turning; this only sets
    // the flag.
    if (EndReached_) {
        Finished_ = true;
        return 0;
    }
    const uint32_t offset = uint32_t(NextHalf_) * HalfSize;
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    r = Buffer_->Lock(offset, HalfSize, &p1, &n1, &p2, &n2, 0);
    if (r != 0) {
        DXErrorBox(r, "Streamsound error: fdsb8.Lock(): " + FileName_ + ", offset: " + std::to_string(offset));
        return r;
    }
    const int32_t n = FillHalf(static_cast<uint8_t*>(p1));
    // A short last read still carries sound, so the end is noted when a read brings nothing at
    // all.
    if ((!Reader_ || Reader_->IsAtEnd()) && n == 0) EndReached_ = true;
    r = Buffer_->Unlock(p1, n1, p2, n2);
    if (r != 0) {
        DXErrorBox(r, "Streamsound error: fdsb8.UnLock()");
        return r;
    }
    // The half now playing is the next one to write, once playback has left it.
    NextHalf_ = half;
    return 0;
}

// --- TFastSoundBuffer ---------------------------------------------------------------------

int32_t TFastSoundBuffer::LoadSound()
{
    if (!SoundExists(FileName_)) return 0;
    Reader_ = std::make_unique<TWaveFile3>();
    if (!Reader_->LoadHeader(FileName_)) {
        Log("ERR TFastSoundBuffer.LoadSound fault: " + Reader_->GetFileName() + " - " + Reader_->GetFailReason());
        return dxerr::DSERR_BADFORMAT;
    }
    Format_ = Reader_->GetFormat();
    // What is delivered, not what the header claims: a claim of more would
    // allocate that much and play silence.
    std::vector<uint8_t> data;
    std::vector<uint8_t> chunk(65536);
    while (data.size() < size_t(Reader_->GetDataSize())) {
        const int32_t n = Reader_->Read(chunk.data(), static_cast<int32_t>(chunk.size()));
        if (n <= 0) break;
        data.insert(data.end(), chunk.begin(), chunk.begin() + n);
    }
    // The last chunk may run past the declared size; what lies beyond it is not sound data and is
    // cut off.
    data.resize(std::min(data.size(), size_t(Reader_->GetDataSize())));
    // Whole frames, and the smallest buffer the device makes.
    const size_t align = std::max<size_t>(Format_.BlockAlign, 1);
    // Rounds up to whole frames: 10 bytes with 4-byte frames give (10 + 3) / 4 * 4 = 12. The added
    // bytes are filled with the silence byte below.
    size_t size = (data.size() + align - 1) / align * align;
    size = std::max<size_t>(size, snd::DSBSIZE_MIN);
    data.resize(size, Reader_->GetSilenceByte());
    BufferSize_ = static_cast<int32_t>(size);

    int32_t r = CreateBuffer();
    if (r == 0) {
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        r = Buffer_->Lock(0, uint32_t(size), &p1, &n1, &p2, &n2, snd::DSBLOCK_FROMWRITECURSOR);
        if (r == 0) {
            // A lock may come back in two pieces; the second continues in data where the first
            // ended.
            std::memcpy(p1, data.data(), n1);
            if (n2) std::memcpy(p2, data.data() + n1, n2);
            r = Buffer_->Unlock(p1, n1, p2, n2);
        }
    } else {
        std::string name, description;
        dxerr::Describe(r, name, description);
        Log("ERR TFastSoundBuffer.LoadSound fault: " + FileName_ + " - " + name);
        // A file the mixer cannot play in this buffer (a 3D sound of more than
        // one channel) is skipped: its author learns why.
        ReportDamagedFile(Reader_->GetFileName(), std::to_string(Format_.Channels) + " channels, " +
                                                      std::to_string(Format_.BitsPerSample) +
                                                      " bits: not playable here (" + name + ")");
    }
    // Closed whether or not the buffer was made, since all samples have been read by now.
    Reader_->Close();
    return r;
}

int32_t TFastSoundBuffer::Play()
{
    InUse = true;
    return TCustomSoundBuffer::Play();
}

// --- TCustom3DSoundBuffer -----------------------------------------------------------------

TCustom3DSoundBuffer::~TCustom3DSoundBuffer()
{
    if (TDynamicLink* link = Link_) {
        // Both pointers are cut before Free. Free calls LeaveBuffer, which would otherwise call
        // back into a buffer that is being destroyed.
        Link_ = nullptr;
        link->ForgetBuffer();
        link->Free();
    }
}

int32_t TCustom3DSoundBuffer::Play()
{
    StartStamp_ = DayStamp();
    return TFastSoundBuffer::Play();
}

void TCustom3DSoundBuffer::ReleaseLink()
{
    if (TDynamicLink* link = Link_) {
        Link_ = nullptr;
        link->ForgetBuffer();
        // A link already on its way to destruction must not be released again.
        if (!link->InDestroyList()) link->Release();
    }
    // Without a source nothing would ever end a looped sound. A one-shot sound may play out at its
    // last position.
    if (IsLooped()) Stop();
}

void TCustom3DSoundBuffer::GetController(TEngineObject* source, ISoundObjectController*& out)
{
    // Cleared first, so a caller gets nullptr when there is no source or a link already exists; a
    // buffer has at most one link.
    out = nullptr;
    if (Link_) {
        Log("TCustom3DSoundBuffer.GetController fault: link already exist. Index=" + std::to_string(StartStamp_) +
            ", filename=" + FileName_);
        return;
    }
    if (!source) return;
    Link_ = new TDynamicLink(this);
    Link_->Link(source);
    out = Link_;
}

void TCustom3DSoundBuffer::SetDistances(int32_t minimum, int32_t maximum, int32_t priority)
{
    // Keeps the minimum at 0 or more and the maximum above it: (500, 200) becomes (500, 1500), and
    // (-5, 0) becomes (0, 1000). A priority below 1 becomes 1.
    if (minimum < 0) minimum = 0;
    if (minimum >= maximum) maximum = minimum + 1000;
    MinDistance_ = minimum;
    MaxDistance_ = maximum;
    Priority_ = priority > 0 ? priority : 1;
    Apply3DDistances();
}

void TCustom3DSoundBuffer::SetPosition(const TD3DXVector3& position)
{
    // Only stored here. Commit3D sends position and velocity together, and skips buffers where
    // neither was set since the last time.
    Position_ = position;
    Dirty_ = true;
}

void TCustom3DSoundBuffer::SetVelocity(const TD3DXVector3& velocity)
{
    Velocity_ = velocity;
    Dirty_ = true;
}

void TCustom3DSoundBuffer::Commit3D()
{
    if (!Dirty_) return;
    Apply3DPosition();
    Dirty_ = false;
}

// --- TFast3DSoundBuffer -------------------------------------------------------------------

TFast3DSoundBuffer::TFast3DSoundBuffer()
{
    // Volume control is needed for SetVolume and 3D control for Get3DBuffer. The mute flag
    // silences the sound beyond its maximum distance, where it would otherwise stay faintly
    // audible.
    BufferFlags_ = snd::DSBCAPS_CTRLVOLUME | snd::DSBCAPS_CTRL3D | snd::DSBCAPS_MUTE3DATMAXDISTANCE |
                   snd::DSBCAPS_LOCSOFTWARE | snd::DSBCAPS_STATIC;
}

void TFast3DSoundBuffer::FillDescription()
{
    // The base call comes first because it resets the whole description, which would wipe out the
    // algorithm.
    TCustomSoundBuffer::FillDescription();
    Desc_.Algorithm3D = DS3DALG_NO_VIRTUALIZATION;
}

int32_t TFast3DSoundBuffer::QueryInterfaces()
{
    if (!Buffer_) return -1;
    // The 3D interface belongs to one device buffer, so it is fetched again for each new or
    // duplicated one.
    const int32_t r = Buffer_->Get3DBuffer(Buffer3D_);
    if (r != 0) return r;
    return Buffer3D_->SetMode(snd::DS3DMODE_NORMAL, snd::DS3D_DEFERRED);
}

void TFast3DSoundBuffer::Apply3DPosition()
{
    if (!Buffer3D_) return;
    // Deferred settings wait until the listener commits them, so the sounds moved in one frame
    // change together.
    Buffer3D_->SetPosition(ToSnd(Position_), snd::DS3D_DEFERRED);
    Buffer3D_->SetVelocity(ToSnd(Velocity_), snd::DS3D_DEFERRED);
}

void TFast3DSoundBuffer::Apply3DDistances()
{
    if (!Buffer3D_) return;
    Buffer3D_->SetMinDistance(static_cast<float>(MinDistance_), snd::DS3D_DEFERRED);
    Buffer3D_->SetMaxDistance(static_cast<float>(MaxDistance_), snd::DS3D_DEFERRED);
}

// --- TDynamicLink -------------------------------------------------------------------------

bool TDynamicLink::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_ISoundObjectController) {
        *out = static_cast<ISoundObjectController*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void TDynamicLink::Update(const TD3DXVector3& position, const TD3DXVector3& velocity)
{
    // Updates may still arrive after the link has let go of its buffer; they are ignored.
    if (!Buffer_) return;
    Buffer_->SetPosition(position);
    Buffer_->SetVelocity(velocity);
}

void TDynamicLink::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    // ReleaseLink can release this very link, yet the lines below still use it, so Release must
    // not delete the object at once.
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && Buffer_) Buffer_->ReleaseLink();
    TEngineObject::Message(sender, msg, param);
    NotifyAllSubscribers(EM_SENDER_IS_NO_LONGER_EXISTS, 0);
}

void TDynamicLink::LeaveBuffer()
{
    // The buffer would otherwise keep a link that is gone.
    if (Buffer_) Buffer_->ForgetLink(this);
    // Cleared so that a second call, such as Free after Release, does nothing.
    Buffer_ = nullptr;
}

void TDynamicLink::Release()
{
    // The buffer is left before the base class starts to tear the link down.
    LeaveBuffer();
    TEngineObject::Release();
}

void TDynamicLink::Free()
{
    LeaveBuffer();
    TEngineObject::Free();
}
