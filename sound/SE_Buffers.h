#pragma once
// The sound buffers: one device buffer each, with the file it plays.
//
// TCustomSoundBuffer: the logical volume and the device volume curve, play,
//   pause, resume and stop, duplicates sharing the sound data, the log.
// TStreamSoundBuffer: the 256 KB ring refilled in two halves of 128 KB on
//   the sound thread; it tells its channel when a file has played out.
// TFastSoundBuffer: the whole file decoded once (the interface channel),
//   with the chain of copies a multisound channel plays.
// TCustom3DSoundBuffer / TFast3DSoundBuffer: a positioned static buffer:
//   distances, a priority for the 3D channel's ranking, position and
//   velocity committed with the listener, and the controller link.
// TDynamicLink: the controller a moving object feeds; it lives until its
//   source or its buffer goes.
// Results are the device's codes (0 success); -1: there is no device buffer.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/eClasses.h"
#include "platform/snd.h"
#include "render/RE_Math.h"
#include "sound/SE_SoundObjectController.h"
#include "sound/SE_WaveFile.h"

using TSoundBufferLog = std::function<void(const std::string& text)>;

// The device volume for a logical volume v (hundredths of a decibel):
// trunc(v / (11 + v / 1000)), and -10000 at or below -10000.
int32_t DeviceVolumeOf(int32_t v);

class TCustomSoundBuffer {
public:
    TCustomSoundBuffer() = default;
    TCustomSoundBuffer(const TCustomSoundBuffer&) = delete;
    TCustomSoundBuffer& operator=(const TCustomSoundBuffer&) = delete;
    virtual ~TCustomSoundBuffer() = default;

    virtual void FillDescription();
    virtual int32_t QueryInterfaces() { return 0; }
    virtual int32_t StopDevice();
    // The base loads nothing.
    virtual int32_t LoadSound() { return 0; }
    // The device volume := the logical volume as it is, then play.
    virtual int32_t Play();

    // Stores the name (sound folder already in front) and the loop bit.
    int32_t Load(const std::string& fileName, bool loop);
    int32_t CreateBuffer();
    int32_t Resume();
    void Pause();
    // Back to position 0.
    int32_t Stop();
    // Stores v; the device gets DeviceVolumeOf(v). A refused value leaves
    // the stored volume 0.
    void SetVolume(int32_t v);
    // The device's present volume, 0 without a device buffer.
    int32_t GetVolume() const;
    bool GetPlaying() const;
    bool IsLooped() const { return (PlayFlags_ & snd::DSBPLAY_LOOPING) != 0; }
    bool IsPaused() const { return Paused_; }
    // 0 when looped; the play cursor over the size; 1 without a size.
    float GetPlayFraction() const;
    // A new buffer of the same class sharing the sound data, with the same
    // file name, size and play flags; null when the device refuses.
    std::unique_ptr<TCustomSoundBuffer> Duplicate();
    void Log(const std::string& text) const;
    void SetLogCallback(TSoundBufferLog callback) { LogCallback_ = std::move(callback); }

    int32_t LogicalVolume() const { return Volume_; }
    const std::string& FileName() const { return FileName_; }
    int32_t BufferSize() const { return BufferSize_; }
    const snd::TWaveFormat& Format() const { return Format_; }
    snd::ISoundBuffer* DeviceBuffer() const { return Buffer_.get(); }
    int32_t Index = 0;  // the buffer's place in its channel's list

protected:
    // A new, empty buffer of this class (for Duplicate).
    virtual std::unique_ptr<TCustomSoundBuffer> NewOfSameClass() const = 0;

    TSoundBufferLog LogCallback_;
    int32_t Volume_ = -10000;  // logical, hundredths of a decibel
    bool Paused_ = false;
    uint32_t PlayFlags_ = 0;   // DSBPLAY_LOOPING
    uint32_t BufferFlags_ = snd::DSBCAPS_CTRLVOLUME;
    snd::TBufferDesc Desc_;
    std::shared_ptr<snd::ISoundBuffer> Buffer_;
    std::string FileName_;
    std::unique_ptr<TWaveFile3> Reader_;
    snd::TWaveFormat Format_{0, 0, 0, 0, 0, 0};
    int32_t BufferSize_ = 0;   // bytes
};

class TStreamSoundBuffer : public TCustomSoundBuffer {
public:
    static constexpr int32_t RingSize = 0x40000;
    static constexpr int32_t HalfSize = RingSize / 2;

    TStreamSoundBuffer() { BufferSize_ = RingSize; }
    void FillDescription() override;
    int32_t LoadSound() override;
    // Sound thread, every 50 ms: writes the half the cursor has left.
    int32_t Refill();
    // The file has played out: the cursor left its tail's half and entered
    // a half of silence. The ring itself plays on.
    bool IsFinished() const { return Finished_; }
    bool EndReached() const { return EndReached_; }

protected:
    std::unique_ptr<TCustomSoundBuffer> NewOfSameClass() const override
    {
        return std::make_unique<TStreamSoundBuffer>();
    }

private:
    // Reads up to a half into p; the rest of the half becomes silence.
    int32_t FillHalf(uint8_t* p);
    void Silence();

    int32_t NextHalf_ = 0;
    bool Finished_ = false;
    bool EndReached_ = false;
};

class TFastSoundBuffer : public TCustomSoundBuffer {
public:
    int32_t LoadSound() override;
    int32_t Play() override;
    virtual void ReleaseLink() {}

    bool InUse = false;                  // cleared by the channel when it has stopped
    bool Copy = false;                   // made by Duplicate for a multisound channel
    TFastSoundBuffer* NextCopy = nullptr;  // the chain of copies of one sound

protected:
    std::unique_ptr<TCustomSoundBuffer> NewOfSameClass() const override
    {
        return std::make_unique<TFastSoundBuffer>();
    }
};

class TDynamicLink;

class TCustom3DSoundBuffer : public TFastSoundBuffer {
public:
    // Frees the link at once.
    ~TCustom3DSoundBuffer() override;

    int32_t Play() override;
    // Queues the link for release and forgets it; a looped buffer stops, a
    // one-shot plays on where it is.
    void ReleaseLink() override;
    virtual void Apply3DPosition() = 0;
    virtual void Apply3DDistances() = 0;

    // A link fed by source: out is its controller, or null (no source, or a
    // link exists already, which is logged).
    void GetController(TEngineObject* source, ISoundObjectController*& out);
    // A negative minimum becomes 0; a minimum not below the maximum makes
    // the maximum minimum + 1000; a priority below 1 becomes 1.
    void SetDistances(int32_t minimum, int32_t maximum, int32_t priority);
    void SetPosition(const TD3DXVector3& position);
    void SetVelocity(const TD3DXVector3& velocity);
    // Hands position and velocity to the device when they changed.
    void Commit3D();
    void GetPosition(TD3DXVector3& out) const { out = Position_; }

    int32_t Priority() const { return Priority_; }
    int32_t MinDistance() const { return MinDistance_; }
    int32_t MaxDistance() const { return MaxDistance_; }
    bool Dirty() const { return Dirty_; }
    TDynamicLink* Link() const { return Link_; }
    int32_t StartStamp() const { return StartStamp_; }

    // The link is going on its own: forget it.
    void ForgetLink(const TDynamicLink* link)
    {
        if (Link_ == link) Link_ = nullptr;
    }

protected:
    int32_t Priority_ = 1;
    bool Dirty_ = true;
    TDynamicLink* Link_ = nullptr;
    int32_t StartStamp_ = 0;  // time of day in 1/100,000,000 of a day
    int32_t MinDistance_ = 1, MaxDistance_ = 1000000000;  // world units
    TD3DXVector3 Position_, Velocity_;
};

class TFast3DSoundBuffer : public TCustom3DSoundBuffer {
public:
    TFast3DSoundBuffer();
    void FillDescription() override;
    int32_t QueryInterfaces() override;
    void Apply3DPosition() override;
    void Apply3DDistances() override;
    snd::I3DBuffer* Device3D() const { return Buffer3D_.get(); }

protected:
    std::unique_ptr<TCustomSoundBuffer> NewOfSameClass() const override
    {
        return std::make_unique<TFast3DSoundBuffer>();
    }

private:
    std::shared_ptr<snd::I3DBuffer> Buffer3D_;
};

// Feeds a 3D buffer from a moving object; subscribed both ways with it.
class TDynamicLink : public TEngineObject, public ISoundObjectController {
public:
    explicit TDynamicLink(TCustom3DSoundBuffer* buffer) : Buffer_(buffer) {}
    const char* ClassName() const override { return "TDynamicLink"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Update(const TD3DXVector3& position, const TD3DXVector3& velocity) override;
    // Code 1 (the source is gone) releases the link from its buffer; for
    // every code the link then tells its own subscribers code 1.
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Release() override;
    void Free() override;

    TCustom3DSoundBuffer* Buffer() const { return Buffer_; }
    void ForgetBuffer() { Buffer_ = nullptr; }

private:
    void LeaveBuffer();

    TCustom3DSoundBuffer* Buffer_;  // null once released
};
