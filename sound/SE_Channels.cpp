/*
 * Plays sounds through channels: a volume with a mute fade at the base, a queue of streamed themes
 * on one ring buffer, and lists of whole-file buffers addressed by number. A volume passes from
 * the channel through LogicalVolumeOf to its buffers whenever ApplyVolume runs, and Tick moves the
 * mute fade on. The theme queue is a small state machine under a recursive lock: StartCurrent
 * begins a theme, FadeOut leaves it with a pending action, Tick carries that out and moves to the
 * next theme, and Update refills the ring. The multisound list adds a copy when the buffers of a
 * sound are all busy. The space channel ranks its sounds against the listener on each tick to
 * decide which of them stay audible.
 */
#include "sound/SE_Channels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

#include "core/Errors.h"
#include "platform/rtl.h"
#include "platform/sys.h"
#include "sound/SE_Core.h"
#include "sound/SE_WaveFile.h"

namespace {

// Atomic because the clock can be replaced while another thread is timing a fade. Null selects the
// system tick count.
std::atomic<TSoundClock> Clock{nullptr};

// "The first 7 characters of the shortest text" of a volume.
std::string VolumeText(float volume)
{
    return rtl::SingleToStrShort(volume).substr(0, 7);
}

// The last digits of value + base without its first digit: 7 -> "07".
std::string Digits(int32_t value, int32_t base)
{
    // The base sets the width: 12 with base 10000 becomes 10012 and then "0012". The value has to
    // lie from 0 to base - 1 for its digits to survive intact.
    return rtl::IntToStr(int64_t(value) + base).substr(1);
}

}  // namespace

void SetSoundClock(TSoundClock clock)
{
    Clock = clock;
}

uint32_t SoundClockNow()
{
    // Loaded once, so the null test and the call use the same clock even if SetSoundClock runs in
    // between.
    const TSoundClock clock = Clock.load();
    return clock ? clock() : sys::TickCount();
}

// Linear in hundredths of a decibel: 1 gives 0, 0.5 gives -5000 and 0 gives -10000. The buffer's
// SetVolume bends this into the device's curve afterwards, so -5000 reaches the device as -833.
int32_t LogicalVolumeOf(float volume)
{
    return static_cast<int32_t>(std::trunc((1.0f - volume) * -10000.0f));
}

// --- TCustomSoundChannel -------------------------------------------------------------

void TCustomSoundChannel::SetVolume(float volume)
{
    // NaN needs its own test, because both range comparisons are false for it and it would pass
    // into the volume.
    if (std::isnan(volume) || volume < 0 || volume > 1) {
        Log("TCustomSoundChannel.SetVolume fault. Invalid value = " + rtl::FloatToStrF(volume, 5, 2));
        return;
    }
    // Muted_ stays true until an unmute fade has ended, so a new volume set during such a fade
    // lands here and the next Tick scales it in. The middle branch is for a channel that is fading
    // up without having been muted.
    if (Muted_) {
        SavedVolume_ = volume;
    } else if (FadeDirection_ == 1 && FadeRemaining_ > 0) {
        // The unmute fade ends at the saved volume: without this the first
        // volume on a never-muted channel would be lost and the fade end at 1.
        SavedVolume_ = volume;
        Volume_ = SavedVolume_ * MuteFactor();
    } else {
        Volume_ = volume;
    }
    ApplyVolume();
}

// The share of the saved volume that a mute fade lets through. With a mute time of 1000 and 250
// left, muting gives 0.25 and unmuting 0.75. Nothing left, or no mute time, gives the end value: 0
// for muting, 1 for unmuting.
float TCustomSoundChannel::MuteFactor() const
{
    const float left = FadeRemaining_ > 0 && MuteTime_ > 0
                           ? static_cast<float>(FadeRemaining_) / static_cast<float>(MuteTime_)
                           : 0.0f;
    return FadeDirection_ == 0 ? left : 1.0f - left;
}

void TCustomSoundChannel::SetMute(bool on)
{
    if (on) {
        // A repeated mute must not restart the fade, which would bring the sound back to full
        // level first.
        if (Muted_ && FadeDirection_ == 0) return;
        FadeDirection_ = 0;
        FadeRemaining_ = MuteTime_;
        // Saved only on the way in from the unmuted state. When a mute interrupts the unmute fade
        // of a muted channel, Volume_ holds a partly faded value, and saving that would lose the
        // user's level.
        if (!Muted_) SavedVolume_ = Volume_;
        Muted_ = true;
    } else {
        if (FadeDirection_ == 1) return;
        // The muted flag is not asked: unmuting a channel that was never
        // muted fades it from 0 up to its saved volume.
        FadeDirection_ = 1;
        FadeRemaining_ = MuteTime_;
    }
    // Without a mute time no fade would run, and an unmute would never
    // clear "muted": the change is made at once instead.
    if (MuteTime_ <= 0) {
        // With nothing remaining, Tick returns at its first line, so the final volume has to be
        // set and applied right here.
        FadeRemaining_ = 0;
        if (!on) Muted_ = false;
        Volume_ = on ? 0.0f : SavedVolume_;
        ApplyVolume();
    }
}

void TCustomSoundChannel::Tick(int32_t dt)
{
    // Zero means no mute fade is running, and Volume_ must be left alone: recomputing it from
    // SavedVolume_ would undo a volume set since the last fade.
    if (FadeRemaining_ == 0) return;
    FadeRemaining_ -= dt;
    // A mute time set to 0 during a fade would divide by zero below: the
    // fade ends here instead.
    if (FadeRemaining_ <= 0 || MuteTime_ <= 0) {
        FadeRemaining_ = 0;
        if (FadeDirection_ == 1) Muted_ = false;
    }
    // Computed from the saved volume rather than from the previous step, so rounding does not
    // build up and the last step lands exactly on 0 or on the saved volume, even when dt
    // overshoots the time left.
    Volume_ = SavedVolume_ * MuteFactor();
    ApplyVolume();
}

void TCustomSoundChannel::Log(const std::string& text)
{
    if (LogCallback_) LogCallback_(text);
}

// --- TStreamSoundChannel -------------------------------------------------------------

TStreamSoundChannel::TStreamSoundChannel(std::string name)
    : Name_(std::move(name)), Buffer_(std::make_unique<TStreamSoundBuffer>())
{
    Buffer_->SetLogCallback([this](const std::string& text) { Log(text); });
}

uint8_t TStreamSoundChannel::State()
{
    std::lock_guard<std::recursive_mutex> lock(Lock_);
    return State_;
}

void TStreamSoundChannel::SetLoop(bool loop)
{
    std::lock_guard<std::recursive_mutex> lock(Lock_);
    Loop_ = loop;
}

bool TStreamSoundChannel::GetLoop()
{
    std::lock_guard<std::recursive_mutex> lock(Lock_);
    return Loop_;
}

float TStreamSoundChannel::FadeFactor()
{
    std::lock_guard<std::recursive_mutex> lock(Lock_);
    return Fade_;
}

void TStreamSoundChannel::SetVolume(float volume)
{
    // The lock must be recursive: the base method calls the virtual ApplyVolume, which takes the
    // same lock again on this thread.
    std::lock_guard<std::recursive_mutex> lock(Lock_);
    TCustomSoundChannel::SetVolume(volume);
}

float TStreamSoundChannel::GetVolume()
{
    std::lock_guard<std::recursive_mutex> lock(Lock_);
    return Volume_;
}

void TStreamSoundChannel::SetMute(bool on)
{
    std::lock_guard<std::recursive_mutex> lock(Lock_);
    TCustomSoundChannel::SetMute(on);
}

void TStreamSoundChannel::SetMuteTime(int32_t ms)
{
    std::lock_guard<std::recursive_mutex> lock(Lock_);
    TCustomSoundChannel::SetMuteTime(ms);
}

// Two independent fades meet here: Volume_ already contains the mute fade, Fade_ is that of the
// theme. Volume 0.5 with a theme half faded in gives 0.25, which is -7500 for the buffer.
void TStreamSoundChannel::ApplyVolume()
{
    std::lock_guard<std::recursive_mutex> lock(Lock_);
    Buffer_->SetVolume(LogicalVolumeOf(Volume_ * Fade_));
}

int32_t TStreamSoundChannel::GetTotalBytes()
{
    std::lock_guard<std::recursive_mutex> lock(Lock_);
    return Buffer_->BufferSize();
}

// Only queues the theme; playing begins with Start. The first entry makes itself current, and
// later ones leave the current position where it is.
void TStreamSoundChannel::AddTheme(const std::string& file, int32_t fadeIn, int32_t fadeOut,
                                   const std::string& callback)
{
    std::lock_guard<std::recursive_mutex> lock(Lock_);
    Themes_.push_back({file, fadeIn, fadeOut, callback});
    if (Themes_.size() == 1) Current_ = 0;
}

// Replaces the whole queue. If a theme is playing it fades out first and pending action 2 then
// starts the new one; in the waiting or stopping state the new theme starts at once.
void TStreamSoundChannel::SetTheme(const std::string& file, int32_t fadeIn, int32_t fadeOut,
                                   const std::string& callback)
{
    std::lock_guard<std::recursive_mutex> lock(Lock_);
    Themes_.clear();
    Themes_.push_back({file, fadeIn, fadeOut, callback});
    Current_ = 0;
    if (State_ == SS_PLAYING) {
        PendingAction_ = 2;
        FadeOut();
    } else {
        StartCurrent();
    }
}

void TStreamSoundChannel::Start()
{
    std::lock_guard<std::recursive_mutex> lock(Lock_);
    // A theme that is still fading out is started again too, since only the playing state is
    // excluded. After Clear the index is -1 and nothing happens.
    if (State_ != SS_PLAYING && Current_ >= 0) StartCurrent();
}

void TStreamSoundChannel::Stop()
{
    std::lock_guard<std::recursive_mutex> lock(Lock_);
    if (State_ == SS_PLAYING) {
        // Action 0 ends in the waiting state and leaves the queue and Current_ as they are, so a
        // later Start begins the same theme again.
        PendingAction_ = 0;
        FadeOut();
    }
}

void TStreamSoundChannel::Clear()
{
    std::lock_guard<std::recursive_mutex> lock(Lock_);
    Themes_.clear();
    Current_ = -1;
    if (State_ == SS_PLAYING) {
        PendingAction_ = 1;
        FadeOut();
    }
}

void TStreamSoundChannel::FadeOut()
{
    // A fade still running is cut short: the buffer goes silent at once.
    if (FadeSign_ != 0) Buffer_->Stop();
    // This is the time of the theme now sounding, kept by StartCurrent. It cannot be read from the
    // queue, because SetTheme and Clear have already emptied or replaced that.
    FadeDuration_ = FadeOutTime_;
    FadeLastTime_ = SoundClockNow();
    FadeSign_ = -1;
    ApplyVolume();
    State_ = SS_STOPPING;
}

// Loads and plays the theme at Current_ and always leaves the channel in the playing state when
// there is such a theme, even if its file fails. The fade-in carries on from the value Fade_ has,
// so a theme that interrupts a fade-out rises from the level reached.
void TStreamSoundChannel::StartCurrent()
{
    std::lock_guard<std::recursive_mutex> lock(Lock_);
    // A queue cleared during a fade-out has no theme left to start.
    if (Current_ < 0 || Current_ >= static_cast<int32_t>(Themes_.size())) {
        Buffer_->Stop();
        FadeSign_ = 0;
        State_ = SS_WAITING;
        return;
    }
    const TSoundTheme& theme = Themes_[size_t(Current_)];
    FadeInTime_ = theme.FadeInTime;
    FadeOutTime_ = theme.FadeOutTime;
    CallbackText_ = theme.CallbackText;
    FadeDuration_ = FadeInTime_;
    FadeLastTime_ = SoundClockNow();
    FadeSign_ = 1;
    ApplyVolume();
    // A file that is gone or damaged counts as ended at once: otherwise the
    // channel would play on in silence (or the previous theme's data) and
    // the queue never move.
    int32_t r = 0;
    if (FailedFiles_.count(theme.FileName)) {
        // Tried and reported already: a looping queue of broken files
        // retried it every tick and filled the log.
        r = -1;
    } else if (!SoundExists(theme.FileName)) {
        Log("TStreamSoundChannel.StartTheme fault. Name=" + Name_ + ", file not found: " + theme.FileName);
        r = -1;
    } else {
        // The loop flag is for the ring, not for the theme: the device has to run round the ring
        // while Update rewrites it. The end of the file is recognised by IsFinished instead.
        r = Buffer_->Load(theme.FileName, true);
        if (r == 0) r = Buffer_->Play();
        if (r != 0)
            Log("TStreamSoundChannel.StartTheme fault. Name=" + Name_ + ", File=" + theme.FileName +
                ", ErrCode=" + rtl::IntToStr(r));
    }
    if (r != 0) {
        Buffer_->Stop();
        FailedFiles_.insert(theme.FileName);
    }
    // Playing together with ThemeFailed_ is what lets Tick treat the theme as ended and move the
    // queue on; the waiting state would leave the queue standing.
    ThemeFailed_ = r != 0;
    State_ = SS_PLAYING;
}

void TStreamSoundChannel::FinishFadeOut()
{
    // Only action 2 starts something. Stop and Clear, actions 0 and 1, both end in silence here,
    // as Clear has already emptied the queue by itself.
    if (PendingAction_ == 2) {
        StartCurrent();
        return;
    }
    Buffer_->Stop();
    State_ = SS_WAITING;
}

// Moves to the next theme and tells whether it should play. Past the end the index returns to 0
// whatever Loop_ says: with three themes it goes 2, 3, 0. Without looping the result is false, but
// a later Start begins with the first theme again.
bool TStreamSoundChannel::NextTheme()
{
    if (Current_ < 0) return false;
    ++Current_;
    if (Current_ < static_cast<int32_t>(Themes_.size())) return true;
    Current_ = 0;
    return Loop_;
}

void TStreamSoundChannel::Tick(int32_t dt)
{
    // A unique_lock, because the lock is given up around the callback. Unlocking releases one
    // level only, so a caller must not hold the lock already when it calls Tick, or the callback
    // would still run locked.
    std::unique_lock<std::recursive_mutex> lock(Lock_);
    TCustomSoundChannel::Tick(dt);

    if (FadeSign_ != 0) {
        // The theme fade follows the sound clock, not dt as the mute fade does. The unsigned
        // difference stays right when the clock wraps past its 32-bit end. With a duration of
        // 2000, a step of 50 changes Fade_ by 0.025.
        const uint32_t now = SoundClockNow();
        // A fade of no length would compute 0 / 0: it ends at this step.
        if (FadeDuration_ <= 0)
            Fade_ = FadeSign_ > 0 ? 1.0f : 0.0f;
        else
            Fade_ += static_cast<float>(now - FadeLastTime_) / static_cast<float>(FadeDuration_) *
                     static_cast<float>(FadeSign_);
        FadeLastTime_ = now;
        if (Fade_ >= 1.0f) {
            Fade_ = 1.0f;
            FadeSign_ = 0;
        } else if (Fade_ <= 0.0f) {
            Fade_ = 0.0f;
            // Only a fade-out ends here: a fade-in starting from 0 in a tick
            // where the clock did not move would otherwise stop its theme.
            if (FadeSign_ < 0) {
                FadeSign_ = 0;
                FinishFadeOut();
            }
        }
        ApplyVolume();
    } else if (State_ == SS_STOPPING) {
        FinishFadeOut();
    }

    const auto ended = [this] { return State_ == SS_PLAYING && (ThemeFailed_ || Buffer_->IsFinished()); };
    if (!ended()) return;
    if (ThemeEndCallback_ && !CallbackText_.empty()) {
        // The callback runs unlocked: a fatal report inside it shuts down,
        // and the shut-down waits for the sound thread, which would wait
        // for this lock.
        const std::string text = CallbackText_;
        // The text was copied while locked, because a theme started from now on overwrites
        // CallbackText_.
        lock.unlock();
        ThemeEndCallback_(text);
        lock.lock();
        // The callback may have replaced, stopped or refilled the queue.
        if (!ended()) return;
    }
    // One playable file is enough to keep the queue going: with a broken and a good theme the
    // broken one is passed over. An empty queue counts as all failed and goes to waiting.
    const bool allFailed = std::all_of(Themes_.begin(), Themes_.end(),
                                       [this](const TSoundTheme& t) { return FailedFiles_.count(t.FileName) > 0; });
    // A queue of nothing but broken files waits instead of cycling through them.
    if (!allFailed && NextTheme()) {
        StartCurrent();
    } else {
        State_ = SS_WAITING;
        ThemeFailed_ = false;
        // The ring loops by itself and has to be stopped explicitly once no theme follows.
        Buffer_->Stop();
    }
}

void TStreamSoundChannel::Update()
{
    std::lock_guard<std::recursive_mutex> lock(Lock_);
    // A failed theme has had its buffer stopped, so there is nothing to refill; Tick moves the
    // queue on.
    if (State_ != SS_PLAYING || ThemeFailed_) return;
    const int32_t r = Buffer_->Refill();
    if (r != 0)
        ReportError("TStreamSoundChannel.Update fault. Name=" + Name_ + ", File=" + CurrentFileLocked() +
                        ", ErrCode=" + rtl::IntToStr(r),
                    "mhl");
}

std::string TStreamSoundChannel::CurrentFileLocked() const
{
    if (Current_ < 0 || Current_ >= static_cast<int32_t>(Themes_.size())) return {};
    return Themes_[size_t(Current_)].FileName;
}

std::string TStreamSoundChannel::GetCurrentFile()
{
    std::lock_guard<std::recursive_mutex> lock(Lock_);
    return CurrentFileLocked();
}

std::string TStreamSoundChannel::GetStatusText()
{
    std::lock_guard<std::recursive_mutex> lock(Lock_);
    static const char* const States[] = {" Waiting", " Playing", " Stopping"};
    // The volume shown includes the mute fade but not the theme fade. The remainder keeps the
    // index inside the three state texts.
    return Name_ + States[State_ % 3] + ", Vol=" + VolumeText(Volume_) + ", File=" + CurrentFileLocked() +
           ", FIT=" + rtl::IntToStr(FadeInTime_) + ", FOT=" + rtl::IntToStr(FadeOutTime_);
}

// --- TSoundChannel -------------------------------------------------------------------

TCustomSoundBuffer* TSoundChannel::BufferAt(int32_t number) const
{
    // A number out of range gives null, so the -1 of a failed Load or PlayIndex can be passed in
    // without a test.
    if (number < 0 || number >= static_cast<int32_t>(Buffers_.size())) return nullptr;
    return Buffers_[size_t(number)].get();
}

// Returns the buffer's number, or -1 with the reason in LastError_. A file already in the list is
// found by its exact name and returned as it is, so it keeps the loop setting of its first load. A
// buffer that fails to load is dropped and the list stays unchanged.
int32_t TSoundChannel::Load(const std::string& fileName, bool loop)
{
    const int32_t known = IndexOf(fileName);
    if (known >= 0) return known;
    std::unique_ptr<TCustomSoundBuffer> buffer = NewBuffer();
    buffer->SetLogCallback([this](const std::string& text) { Log(text); });
    const int32_t r = buffer->Load(fileName, loop);
    if (r != 0) {
        LastError_ = r;
        return -1;
    }
    return AddBuffer(std::move(buffer));
}

// The number is the position in the list and callers keep it, so a single buffer must not be
// erased from the middle: the later numbers would then point to other sounds.
int32_t TSoundChannel::AddBuffer(std::unique_ptr<TCustomSoundBuffer> buffer)
{
    const auto number = static_cast<int32_t>(Buffers_.size());
    buffer->Index = number;
    buffer->SetVolume(LogicalVolumeOf(Volume_));
    Buffers_.push_back(std::move(buffer));
    return number;
}

int32_t TSoundChannel::PlayIndex(int32_t number)
{
    TCustomSoundBuffer* buffer = BufferAt(number);
    if (!buffer) return -1;
    buffer->SetVolume(LogicalVolumeOf(Volume_));
    buffer->Resume();
    return 0;
}

void TSoundChannel::StopAll()
{
    for (auto& buffer : Buffers_)
        if (buffer) buffer->Stop();
}

void TSoundChannel::Clear()
{
    StopAll();
    Buffers_.clear();
}

void TSoundChannel::Enum(std::vector<std::string>& out) const
{
    for (const auto& buffer : Buffers_)
        if (buffer) out.push_back(buffer->FileName());
}

int32_t TSoundChannel::IndexOf(const std::string& fileName) const
{
    for (size_t i = 0; i < Buffers_.size(); ++i)
        if (Buffers_[i] && Buffers_[i]->FileName() == fileName) return static_cast<int32_t>(i);
    return -1;
}

void TSoundChannel::Cleanup()
{
    for (auto& buffer : Buffers_) {
        auto* fast = dynamic_cast<TFastSoundBuffer*>(buffer.get());
        // A paused buffer is not playing either, but it is due to continue and must keep its mark
        // and its link. Only one that has really stopped becomes free for the next PlayIndex.
        if (!fast || !fast->InUse || fast->IsPaused() || fast->GetPlaying()) continue;
        // The link goes before the buffer is offered again; otherwise the previous object would
        // keep moving a sound that now belongs to another one.
        fast->ReleaseLink();
        fast->InUse = false;
    }
}

void TSoundChannel::ApplyVolume()
{
    const int32_t v = LogicalVolumeOf(Volume_);
    for (auto& buffer : Buffers_)
        if (buffer) buffer->SetVolume(v);
}

int32_t TSoundChannel::GetTotalBytes()
{
    // Copies count with their full size, although they share the sound data with their original.
    int32_t total = 0;
    for (const auto& buffer : Buffers_)
        if (buffer) total += buffer->BufferSize();
    return total;
}

int32_t TSoundChannel::GetPlayingCount()
{
    int32_t n = 0;
    for (const auto& buffer : Buffers_)
        if (buffer && buffer->GetPlaying()) ++n;
    return n;
}

// --- TMultisoundChannel --------------------------------------------------------------

int32_t TMultisoundChannel::PlayIndex(int32_t number)
{
    // Walks the chain of copies for a free buffer and adds a new copy at its end when all are in
    // use. The result is the number of the buffer that plays, which can differ from the number
    // asked for. If sound 4 is busy and the list holds 10 buffers, its first copy becomes number
    // 10.
    auto* first = dynamic_cast<TFastSoundBuffer*>(BufferAt(number));
    if (!first) return -1;
    TFastSoundBuffer* last = first;
    for (TFastSoundBuffer* b = first; b; b = b->NextCopy) {
        if (!b->InUse) {
            // Set again before each start, because the space channel's Optimize may have left this
            // buffer turned down.
            b->SetVolume(LogicalVolumeOf(Volume_));
            b->Resume();
            return b->Index;
        }
        last = b;
    }
    std::unique_ptr<TCustomSoundBuffer> copy = first->Duplicate();
    auto* fast = dynamic_cast<TFastSoundBuffer*>(copy.get());
    if (!fast) return -1;
    fast->Copy = true;
    fast->SetLogCallback([this](const std::string& text) { Log(text); });
    fast->Play();
    last->NextCopy = fast;
    // In the list the copy is reached by volume changes, Cleanup and StopAll. Moving the pointer
    // does not move the buffer, so NextCopy stays valid. The original stands before its copies, so
    // Load still finds the original by name.
    return AddBuffer(std::move(copy));
}

// --- TSpaceChannel -------------------------------------------------------------------

int32_t TSpaceChannel::Play3D(int32_t number, int32_t minDistance, int32_t maxDistance, int32_t priority,
                              TEngineObject* source, ISoundObjectController*& controller)
{
    // Cleared first, so the caller gets null when no buffer starts or no link can be made.
    controller = nullptr;
    const int32_t c = PlayIndex(number);
    // Looked up by c, the buffer that was really started, so that distances and controller do not
    // go to the one first asked for while it still plays for another object.
    if (auto* buffer = dynamic_cast<TCustom3DSoundBuffer*>(BufferAt(c))) {
        buffer->SetLogCallback([this](const std::string& text) { Log(text); });
        buffer->SetDistances(minDistance, maxDistance, priority);
        buffer->SetVolume(LogicalVolumeOf(Volume_));
        buffer->GetController(source, controller);
    }
    if (SoundCore) SoundCore->CommitListener();
    return c;
}

void TSpaceChannel::Tick(int32_t dt)
{
    TCustomSoundChannel::Tick(dt);
    try {
        Optimize();
    } catch (const EShutdownRequested&) {
        // A shutdown request has to reach the caller and is not turned into a report like other
        // standard exceptions.
        throw;
    } catch (const std::exception&) {
        ReportError("TSpaceChannel.Tick: Optimize", "mhl");
    }
}

void TSpaceChannel::AddToList(int32_t number, TCustom3DSoundBuffer& buffer, const TD3DXVector3& listener)
{
    TD3DXVector3 p;
    buffer.GetPosition(p);
    const float dx = p.x - listener.x, dy = p.y - listener.y, dz = p.z - listener.z;
    TRankEntry e;
    // A smaller rank is more audible. At distance 50 with priority 2 and a time factor of 20, a
    // sound played halfway gets 25 + 10 = 35. Looped sounds have fraction 0 and rank by distance
    // and priority alone. Priority is at least 1, so the division is defined.
    e.Rank = std::sqrt(dx * dx + dy * dy + dz * dz) / static_cast<float>(buffer.Priority()) +
             buffer.GetPlayFraction() * static_cast<float>(TimeFactor_);
    // Horizontal distance only; it is shown by Enum and does not influence the order.
    e.Distance = std::sqrt(dx * dx + dy * dy);
    e.Number = number;
    e.Buffer = &buffer;
    // Before the first greater one: equal ranks keep list order.
    const auto at = std::upper_bound(Ranking_.begin(), Ranking_.end(), e.Rank,
                                     [](float rank, const TRankEntry& x) { return rank < x.Rank; });
    Ranking_.insert(at, e);
}

void TSpaceChannel::Optimize()
{
    // Runs before the ranking, so finished sounds give up their links and become free for reuse.
    Cleanup();
    Ranking_.clear();
    TD3DXVector3 listener;
    if (SoundCore) SoundCore->GetListenerPosition(listener);
    for (size_t i = 0; i < Buffers_.size(); ++i) {
        auto* buffer = dynamic_cast<TCustom3DSoundBuffer*>(Buffers_[i].get());
        // Paused sounds are ranked as well, as this is the only way they can rise into the audible
        // group again and be resumed.
        if (!buffer || !(buffer->IsPaused() || buffer->GetPlaying())) continue;
        try {
            AddToList(static_cast<int32_t>(i), *buffer, listener);
        } catch (const EShutdownRequested&) {
            throw;
        } catch (const std::exception&) {
            ReportError("TSpaceChannel.AddToList: AV", "mhl");
        }
    }
    LastRankedCount_ = static_cast<int32_t>(Ranking_.size());
    for (size_t i = 0; i < Ranking_.size(); ++i) {
        TCustom3DSoundBuffer& b = *Ranking_[i].Buffer;
        // Past the table's capacity a sound is never among the audible ones.
        if (static_cast<int32_t>(i) <= MaxPlayCount && static_cast<int32_t>(i) < RankCapacity) {
            // Position and velocity go to the device before a paused sound resumes, so it does not
            // start from where it was when paused.
            b.Commit3D();
            if (b.IsPaused()) b.Resume();
        } else if (b.IsLooped()) {
            // Paused rather than stopped: Cleanup then leaves its link alone, and it continues
            // once its rank improves.
            if (!b.IsPaused()) b.Pause();
        } else {
            b.SetVolume(b.GetVolume() - SmartStopStep_);
            if (b.GetVolume() <= SmartStopStep_ - 10000) b.Stop();
        }
    }
}

void TSpaceChannel::Enum(std::vector<std::string>& out) const
{
    for (size_t i = 0; i < Ranking_.size(); ++i) {
        const TRankEntry& e = Ranking_[i];
        // The place in the ranking comes first, then the buffer's number: place 3 and buffer 12
        // give "03 - 0012". The list is that of the last Optimize, not the present state.
        out.push_back(Digits(static_cast<int32_t>(i), 100) + " - " + Digits(e.Number, 10000) + "  " +
                      rtl::FloatToStrFixed(e.Rank, 2) + "  " + rtl::FloatToStrFixed(e.Distance, 2) + "  " +
                      e.Buffer->FileName());
    }
}

std::string TSpaceChannel::GetStatusText() const
{
    return "Space: Playing, Vol=" + VolumeText(Volume_);
}

void TSpaceChannel::Clear()
{
    // The ranking points at the buffers about to go.
    Ranking_.clear();
    TSoundChannel::Clear();
}
