#include "sound/SE_Core.h"

#include <chrono>
#include <cmath>
#include <exception>

#include "platform/rtl.h"

TSoundCore* SoundCore = nullptr;

// --- Sound groups ------------------------------------------------------------------

namespace {

struct TGroupName {
    const char* Accepted;  // compared with the upper-cased name
    const char* Display;
};

const TGroupName GroupNames[] = {
    {"ALL", "All"},       {"MUSIC", "Music"},         {"AMBIENCE", "Ambience"},
    {"RADIO", "Radio"},   {"BATTLE", "Battle"},       {"DIALOG", "Dialog"},
    {"INTERFACE", "Interface"}, {"SPACE", "Space"},   {nullptr, "Unknow"},
};

snd::TVec3 ToSnd(const TD3DXVector3& v)
{
    return {v.x, v.y, v.z};
}

}  // namespace

uint8_t SoundGroupFromName(const std::string& name)
{
    const std::string upper = rtl::UpperCase(name);
    for (uint8_t i = SG_ALL; i < SG_UNKNOWN; ++i)
        if (upper == GroupNames[i].Accepted) return i;
    return SG_UNKNOWN;
}

void SoundGroupName(uint8_t number, std::string& out)
{
    const uint8_t group = number & 0x7F;
    if (group <= SG_UNKNOWN) out = GroupNames[group].Display;
}

// --- TSoundCore ------------------------------------------------------------------------

int32_t TSoundCore::Init(wnd::TWindow* window)
{
    if (snd::CreateDevice(Device_) != 0) {
        Device_.reset();
        return -1;
    }
    int32_t r = Device_->SetCooperativeLevel(window, snd::DSSCL_PRIORITY);
    if (r != 0) return r;

    snd::TBufferDesc desc;
    desc.Flags = snd::DSBCAPS_PRIMARYBUFFER | snd::DSBCAPS_CTRL3D | snd::DSBCAPS_CTRLVOLUME |
                 snd::DSBCAPS_MUTE3DATMAXDISTANCE;
    r = Device_->CreateSoundBuffer(desc, PrimaryBuffer_);
    if (r != 0) return r;

    snd::TWaveFormat format;
    format.FormatTag = snd::WAVE_FORMAT_PCM;
    format.Channels = 2;
    format.SamplesPerSec = 44100;
    format.BitsPerSample = 16;
    format.BlockAlign = format.BitsPerSample / 8 * format.Channels;
    format.AvgBytesPerSec = format.BlockAlign * format.SamplesPerSec;
    r = PrimaryBuffer_->SetFormat(format);
    if (r != 0) return r;

    std::shared_ptr<snd::IListener> listener;
    r = PrimaryBuffer_->GetListener(listener);
    if (r != 0) return r;
    Listener_ = listener;

    r = Listener_->SetRolloffFactor(3.0f, snd::DS3D_DEFERRED);
    if (r == 0) r = Listener_->SetDistanceFactor(1.0f, snd::DS3D_DEFERRED);
    if (r == 0) r = Listener_->SetDopplerFactor(1.0f, snd::DS3D_DEFERRED);
    if (r == 0) r = Listener_->CommitDeferredSettings();
    return r;
}

void TSoundCore::Close()
{
    if (Device_) Device_->Close();
}

void TSoundCore::SetListenerPosition(const TD3DXVector3& position)
{
    if (!Listener_) return;
    ListenerPosition_ = position;
    Listener_->SetPosition(ToSnd(position), snd::DS3D_DEFERRED);
}

void TSoundCore::SetListenerVelocity(const TD3DXVector3& velocity)
{
    if (!Listener_) return;
    ListenerVelocity_ = velocity;
    Listener_->SetVelocity(ToSnd(velocity), snd::DS3D_DEFERRED);
}

void TSoundCore::SetListenerOrientation(const TD3DXVector3& front, const TD3DXVector3& top)
{
    if (!Listener_) return;
    ListenerFront_ = front;
    ListenerTop_ = top;
    Listener_->SetOrientation(ToSnd(front), ToSnd(top), snd::DS3D_DEFERRED);
}

void TSoundCore::GetListenerPosition(TD3DXVector3& out) const
{
    // Without a listener nothing was ever stored: this is the zero vector.
    out = ListenerPosition_;
}

void TSoundCore::SetDistanceFactor(float factor)
{
    if (Listener_) Listener_->SetDistanceFactor(factor, snd::DS3D_IMMEDIATE);
}

void TSoundCore::SetDopplerFactor(float factor)
{
    if (Listener_) Listener_->SetDopplerFactor(factor, snd::DS3D_IMMEDIATE);
}

void TSoundCore::SetRolloffFactor(float factor)
{
    if (Listener_) Listener_->SetRolloffFactor(factor, snd::DS3D_IMMEDIATE);
}

void TSoundCore::CommitListener()
{
    if (Listener_) Listener_->CommitDeferredSettings();
}

int32_t TSoundCore::MasterPercentFromVolume(int32_t volume)
{
    return static_cast<int32_t>(rtl::Round(100.0 * std::pow(1.0 + volume / 10000.0, 4.0)));
}

int32_t TSoundCore::VolumeFromMasterPercent(int32_t percent)
{
    return static_cast<int32_t>(rtl::Round(10000.0 * (std::pow(percent / 100.0, 0.25) - 1.0)));
}

int32_t TSoundCore::GetMasterVolume() const
{
    if (!Listener_) return 0;
    int32_t volume = 0;
    if (PrimaryBuffer_->GetVolume(volume) != 0) return 0;
    return MasterPercentFromVolume(volume);
}

void TSoundCore::SetMasterVolume(int32_t percent)
{
    if (!Listener_) return;
    // The fourth root of a negative percentage is NaN, which rounds to 0:
    // full volume for a request below silence. Refused like values above 100.
    if (percent < 0) return;
    PrimaryBuffer_->SetVolume(VolumeFromMasterPercent(percent));
}

// --- TSoundThread ------------------------------------------------------------------

TSoundThread::~TSoundThread()
{
    Terminate();
    WaitFor();
}

void TSoundThread::Start()
{
    if (Started_) return;
    Started_ = true;
    Thread_ = std::thread([this] { Execute(); });
}

void TSoundThread::Terminate()
{
    {
        // Under the lock: set between the thread's check and its wait, the
        // flag would go unseen for a whole interval.
        std::lock_guard<std::mutex> lock(WaitMutex_);
        Terminated_ = true;
    }
    Wake_.notify_all();
}

void TSoundThread::WaitFor()
{
    if (Thread_.joinable()) Thread_.join();
}

void TSoundThread::Execute()
{
    // An exception ends the thread and is kept, as the platform's thread
    // class did; it must not take the process down from here.
    try {
        while (!Terminated_) {
            if (Callback) Callback(UserData);
            // A negative interval would have slept forever. A plain sleep
            // would hold the shut-down up for the rest of the interval.
            std::unique_lock<std::mutex> lock(WaitMutex_);
            Wake_.wait_for(lock, std::chrono::milliseconds(Interval > 0 ? Interval : 0),
                           [this] { return Terminated_.load(); });
        }
    } catch (const std::exception& e) {
        FatalException_ = e.what();
    } catch (...) {
        FatalException_ = "unknown exception";
    }
}
