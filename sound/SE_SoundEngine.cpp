#include "sound/SE_SoundEngine.h"

#include <ctime>

#include "core/LuaMachine.h"
#include "platform/fs.h"
#include "platform/sys.h"

ISoundEngine* SoundEngine = nullptr;

namespace {

constexpr size_t MaxLogLines = 100;
constexpr int32_t StreamPassInterval = 50;  // ms
constexpr int32_t InitMuteTime = 1000;      // ms, streams and interface channel
constexpr int32_t InitTickMs = 5000;        // lets the 3D channel's mute complete at once

const char* const StreamNames[5] = {"Music", "Ambience", "Radio", "Battle", "Dialog"};

// The time of day, "hh:nn:ss".
std::string TimeOfDay()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

}  // namespace

TSoundEngine::~TSoundEngine()
{
    StopThread();
}

// --- Channels ------------------------------------------------------------------------

TCustomSoundChannel* TSoundEngine::Channel(uint8_t channel) const
{
    if (channel >= SG_MUSIC && channel <= SG_DIALOG) return Streams_[channel - SG_MUSIC].get();
    if (channel == SG_INTERFACE) return InterfaceChannel_.get();
    if (channel == SG_SPACE) return SpaceChannel_.get();
    return nullptr;
}

TStreamSoundChannel* TSoundEngine::StreamChannel(uint8_t channel) const
{
    if (channel >= SG_MUSIC && channel <= SG_DIALOG) return Streams_[channel - SG_MUSIC].get();
    return nullptr;
}

void TSoundEngine::SetVolume(uint8_t channel, float volume)
{
    if (!Initialised_) return;
    if (channel == SG_ALL) {
        for (uint8_t c = SG_MUSIC; c <= SG_SPACE; ++c) Channel(c)->SetVolume(volume);
    } else if (TCustomSoundChannel* ch = Channel(channel)) {
        ch->SetVolume(volume);
    }
}

float TSoundEngine::GetVolume(uint8_t channel)
{
    // Before Init there are no channels to ask.
    TCustomSoundChannel* ch = Channel(channel & 0x7F);
    return ch ? ch->GetVolume() : -1.0f;
}

int32_t TSoundEngine::SetMute(uint8_t channel, bool mute)
{
    if (!Initialised_) return 0;
    if (channel == SG_ALL) {
        for (uint8_t c = SG_MUSIC; c <= SG_SPACE; ++c) Channel(c)->SetMute(mute);
        return 0;
    }
    if (TCustomSoundChannel* ch = Channel(channel)) {
        ch->SetMute(mute);
        return 0;
    }
    return -1;
}

void TSoundEngine::SetMuteTime(uint8_t channel, int32_t ms)
{
    if (!Initialised_) return;
    if (channel == SG_ALL) {
        for (uint8_t c = SG_MUSIC; c <= SG_INTERFACE; ++c) Channel(c)->SetMuteTime(ms);
    } else if (TCustomSoundChannel* ch = Channel(channel)) {
        ch->SetMuteTime(ms);
    }
}

// --- Listener ----------------------------------------------------------------------

void TSoundEngine::SetListenerPosition(const TD3DXVector3& position)
{
    if (SoundCore) SoundCore->SetListenerPosition(position);
}

void TSoundEngine::SetListenerOrientation(const TD3DXVector3& front, const TD3DXVector3& top)
{
    if (SoundCore) SoundCore->SetListenerOrientation(front, top);
}

void TSoundEngine::SetListenerVelocity(const TD3DXVector3& velocity)
{
    if (SoundCore) SoundCore->SetListenerVelocity(velocity);
}

void TSoundEngine::SetRolloffFactor(float factor)
{
    if (Initialised_ && SoundCore) SoundCore->SetRolloffFactor(factor);
}

void TSoundEngine::SetDistanceFactor(float factor)
{
    if (SoundCore) SoundCore->SetDistanceFactor(factor);
}

void TSoundEngine::SetDopplerFactor(float factor)
{
    if (SoundCore) SoundCore->SetDopplerFactor(factor);
}

// --- Life cycle ----------------------------------------------------------------------

int32_t TSoundEngine::Init(wnd::TWindow* window)
{
    // Opened once: a second call would free channels the running sound
    // thread still refills.
    if (Thread_) return InitResult_;

    InitResult_ = SoundCore ? SoundCore->Init(window) : -1;
    Initialised_ = InitResult_ != -1;

    const TSoundLogCallback log = [this](const std::string& line) { Log(line); };
    for (int i = 0; i < 5; ++i) {
        Streams_[i] = std::make_unique<TStreamSoundChannel>(StreamNames[i]);
        Streams_[i]->SetLogCallback(log);
        Streams_[i]->SetThemeEndCallback(&TSoundEngine::ThemeEnd);
    }
    InterfaceChannel_ = std::make_unique<TSoundChannel>();
    InterfaceChannel_->SetLogCallback(log);
    SpaceChannel_ = std::make_unique<TSpaceChannel>();
    SpaceChannel_->SetLogCallback(log);

    Thread_ = std::make_unique<TSoundThread>();
    Thread_->UserData = this;
    Thread_->Interval = StreamPassInterval;
    Thread_->Callback = &TSoundEngine::StreamPass;
    Thread_->Start();

    SetMuteTime(SG_ALL, InitMuteTime);
    // The 3D channel starts muted with saved volume 0: the scripts unmute it
    // and give it its volume.
    SetVolume(SG_SPACE, 0.0f);
    SetMute(SG_SPACE, true);
    Tick(InitTickMs);

    SetFileFolder(sys::ProgramFolder() + "\\");
    return InitResult_;
}

void TSoundEngine::StopThread()
{
    if (!Thread_) return;
    Thread_->Terminate();
    Thread_->WaitFor();
}

void TSoundEngine::StreamPass(void* data)
{
    auto* engine = static_cast<TSoundEngine*>(data);
    ++engine->PassCount_;
    for (auto& stream : engine->Streams_) stream->Update();
}

void TSoundEngine::ThemeEnd(const std::string& callbackText)
{
    if (LuaMachine) LuaMachine->RunCommand(callbackText);
}

void TSoundEngine::Tick(int32_t dt)
{
    if (!Initialised_) return;
    for (auto& stream : Streams_) stream->Tick(dt);
    InterfaceChannel_->Tick(dt);
    SpaceChannel_->Tick(dt);

    CommitAccumulator_ += dt;
    if (CommitAccumulator_ > CommitPeriod_) {
        CommitAccumulator_ = 0;
        if (SoundCore) SoundCore->CommitListener();
    }
}

// --- Folder and log ------------------------------------------------------------------

void TSoundEngine::SetFileFolder(const std::string& folder)
{
    if (!fs::DirExists(folder))
        Log("ERR TSoundEngine.SetFileFolder fault: Directory not exists - \"" + folder + "\"");
    FileFolder_ = folder;
}

void TSoundEngine::Log(const std::string& text)
{
    if (LogCallback_) LogCallback_(text);
    Log_.push_front(TimeOfDay() + " " + text);
    if (Log_.size() > MaxLogLines) Log_.pop_back();
}

void TSoundEngine::GetLog(int32_t count, std::string& out)
{
    out.clear();
    for (int32_t i = 0; i < count && static_cast<size_t>(i) < Log_.size(); ++i) out += Log_[i] + "#R";
}
