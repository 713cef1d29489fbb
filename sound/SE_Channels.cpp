#include "sound/SE_Channels.h"

#include <cmath>

#include "platform/rtl.h"

// --- TCustomSoundChannel -------------------------------------------------------------

void TCustomSoundChannel::SetVolume(float volume)
{
    if (std::isnan(volume) || volume < 0 || volume > 1) {
        Log("TCustomSoundChannel.SetVolume fault. Invalid value = " + rtl::FloatToStrF(volume, 5, 2));
        return;
    }
    if (Muted_)
        SavedVolume_ = volume;
    else
        Volume_ = volume;
    ApplyVolume();
}

void TCustomSoundChannel::SetMute(bool on)
{
    if (on) {
        if (Muted_ && FadeDirection_ == 0) return;
        FadeDirection_ = 0;
        FadeRemaining_ = MuteTime_;
        if (!Muted_) SavedVolume_ = Volume_;
        Muted_ = true;
    } else {
        if (FadeDirection_ == 1) return;
        // The muted flag is not asked: unmuting a channel that was never
        // muted fades it from 0 up to its saved volume.
        FadeDirection_ = 1;
        FadeRemaining_ = MuteTime_;
    }
}

void TCustomSoundChannel::Tick(int32_t dt)
{
    if (FadeRemaining_ == 0) return;
    FadeRemaining_ -= dt;
    // A mute time set to 0 during a fade would divide by zero below: the
    // fade ends here instead.
    if (FadeRemaining_ <= 0 || MuteTime_ <= 0) {
        FadeRemaining_ = 0;
        if (FadeDirection_ == 1) Muted_ = false;
    }
    const float left = FadeRemaining_ > 0 ? static_cast<float>(FadeRemaining_) / static_cast<float>(MuteTime_) : 0.0f;
    const float factor = FadeDirection_ == 0 ? left : 1.0f - left;
    Volume_ = SavedVolume_ * factor;
    ApplyVolume();
}

void TCustomSoundChannel::Log(const std::string& text)
{
    if (LogCallback_) LogCallback_(text);
}

// --- TStreamSoundChannel -------------------------------------------------------------

void TStreamSoundChannel::Update()
{
    std::lock_guard<std::recursive_mutex> lock(Lock_);
    // The refill of the playing theme's buffer comes with the streamed buffers.
    if (State_ != SS_PLAYING) return;
}

void TStreamSoundChannel::Tick(int32_t dt)
{
    std::lock_guard<std::recursive_mutex> lock(Lock_);
    TCustomSoundChannel::Tick(dt);
}
