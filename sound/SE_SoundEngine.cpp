/*
 * Turns channel numbers into calls on five stream channels, an interface channel and a 3D channel,
 * and keeps those channels running. Init opens the sound core, builds the channels and picks what
 * drives the stream refills: a sound thread, or, on the loopback device, Tick itself, which
 * renders the mix and runs the same refill pass. Some operations are guarded by Initialised_,
 * others test the channel pointer, because no channel exists before Init. An Init that finds no
 * device still builds them. Faults go through Log, which feeds a callback, an optional file and a
 * short list in memory.
 */
#include "sound/SE_SoundEngine.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <vector>

#include "core/LuaMachine.h"
#include "platform/dxerr.h"
#include "platform/fs.h"
#include "platform/rtl.h"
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
    // Eight characters and the terminating zero fit with room to spare.
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

constexpr int64_t MixRate = 44100;          // frames a second on loopback
// 441 frames, so five chunks fill one stream pass of 44100 * 50 / 1000 = 2205 frames.
constexpr int64_t ChunkFrames = MixRate / 100;  // 10 ms
constexpr int64_t PassFrames = MixRate * StreamPassInterval / 1000;

// The stream fades' clock on loopback: the rendered time.
std::atomic<uint32_t> RenderedMs{0};
// A free function over a file-level counter: it is handed over as a bare address and carries no
// engine pointer. RenderFrame alone advances the counter, and Init sets it back to 0.
uint32_t RenderedClock()
{
    return RenderedMs.load();
}

void PutLe32(std::string& s, uint32_t v)
{
    // Lowest byte first whatever the host's byte order: 36 becomes 24 00 00 00 in hex.
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

// YORV_SND_CAPTURE: the loopback mix as a float32 stereo 44100 Hz WAVE file,
// whole after every render however the run ends.
class TMixCapture {
public:
    explicit TMixCapture(const std::string& path) : File_(path, std::ios::binary | std::ios::trunc | std::ios::out)
    {
        // Written at once, so a run that renders nothing still leaves a valid WAVE file with no
        // samples.
        WriteHeader();
    }
    bool Ok() const { return File_.good(); }
    void Append(const float* samples, size_t count)
    {
        // WriteHeader leaves the write position just behind the 44-byte header; without this seek
        // the next samples would overwrite the first ones.
        File_.seekp(0, std::ios::end);
        File_.write(reinterpret_cast<const char*>(samples), static_cast<std::streamsize>(count * sizeof(float)));
        // count is in floats, not frames: a 10 ms chunk is 441 frames, 882 floats, 3528 bytes.
        DataBytes_ += static_cast<uint32_t>(count * sizeof(float));
        WriteHeader();
    }

private:
    void WriteHeader()
    {
        std::string h = "RIFF";
        // The RIFF size leaves out its own first 8 bytes: 44 bytes of header less 8 is 36, plus
        // the samples.
        PutLe32(h, 36 + DataBytes_);
        h += "WAVEfmt ";
        PutLe32(h, 16);
        PutLe32(h, 3 | (2u << 16));  // IEEE float, two channels
        PutLe32(h, MixRate);
        // Bytes a second: two channels of 4-byte floats make 8 bytes a frame.
        PutLe32(h, MixRate * 8);
        PutLe32(h, 8 | (32u << 16));  // block align 8, 32 bits
        h += "data";
        PutLe32(h, DataBytes_);
        File_.seekp(0);
        File_.write(h.data(), static_cast<std::streamsize>(h.size()));
        File_.flush();
    }

    std::ofstream File_;
    uint32_t DataBytes_ = 0;
};

TSoundEngine::TSoundEngine()
{
    // Read once, at construction; while the name is empty Log writes no file.
    if (const char* log = std::getenv("YORV_SOUNDLOG")) SoundLogFile_ = log;
}

TSoundEngine::~TSoundEngine()
{
    StopThread();
    // The clock must not outlive the engine that advances it.
    if (Loopback_) SetSoundClock(nullptr);
}

// --- Channels ------------------------------------------------------------------------

TCustomSoundChannel* TSoundEngine::Channel(uint8_t channel) const
{
    // The stream groups are consecutive, so the offset from SG_MUSIC is the array index: Battle,
    // 4, is Streams_[3]. StreamNames and Streams_ must keep that order.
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
    // The loop below uses Channel(c) without a null test, so it relies on this guard: once
    // Initialised_ is seen here, Init has built all seven channels.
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
    // SG_ALL also ends here, as no single channel stands for it. The mask above drops the top bit,
    // so 0x87 asks for channel 7.
    return ch ? ch->GetVolume() : -1.0f;
}

int32_t TSoundEngine::SetMute(uint8_t channel, bool mute)
{
    // A silent run reports success, so callers need not treat a missing device as an error.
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
        // Ends at SG_INTERFACE, unlike the loops for volume and mute: the 3D channel's mute time
        // changes only when it is named itself.
        for (uint8_t c = SG_MUSIC; c <= SG_INTERFACE; ++c) Channel(c)->SetMuteTime(ms);
    } else if (TCustomSoundChannel* ch = Channel(channel)) {
        ch->SetMuteTime(ms);
    }
}

// --- Listener ----------------------------------------------------------------------

void TSoundEngine::SetListenerPosition(const TD3DXVector3& position)
{
    // Tests only the core, not Initialised_. The new value waits for the CommitListener call in
    // Tick.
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
    // Only -1 counts as failure. The channels below are built either way, so operations that test
    // just the pointer still reach real channels in a silent run.
    Initialised_ = InitResult_ != -1;

    // Holds a bare this, which is sound only because the engine owns the channels that keep the
    // callback.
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
    // The thread's settings are all in place before Start, since the running thread uses them.
    Thread_->UserData = this;
    Thread_->Interval = StreamPassInterval;
    Thread_->Callback = &TSoundEngine::StreamPass;
    // The order of the tests matters: the device kind is asked only once a device is known to
    // exist.
    Loopback_ = Initialised_ && SoundCore && SoundCore->Device() && snd::DeviceKind() == snd::TDeviceKind::Loopback;
    if (Loopback_) {
        // Zeroed before the clock is handed over, so that time starts with the first rendered
        // frame.
        RenderedMs = 0;
        SetSoundClock(&RenderedClock);
        if (const char* path = std::getenv("YORV_SND_CAPTURE")) {
            Capture_ = std::make_unique<TMixCapture>(path);
            // The run goes on without a usable file: writes to a stream that failed to open do
            // nothing.
            if (!Capture_->Ok()) Log(std::string("ERR SoundEngine capture fault: cannot write \"") + path + "\"");
        }
    } else {
        // Also taken when no device was found, so passes are still counted for GetTickCount.
        Thread_->Start();
    }

    SetMuteTime(SG_ALL, InitMuteTime);
    // The 3D channel starts muted with saved volume 0: the scripts unmute it
    // and give it its volume.
    SetVolume(SG_SPACE, 0.0f);
    SetMute(SG_SPACE, true);
    // Ticks the other channels too and, being far over the commit period, commits the listener
    // once.
    Tick(InitTickMs);
    // Set only now: on loopback the tick above would otherwise render 5 s of mix, 220500 frames
    // and 100 stream passes, before the program has started.
    RenderTicks_ = true;

    // The trailing separator is needed, because Add and Play put the file name directly behind the
    // folder.
    SetFileFolder(sys::GameFolder() + "\\");
    return InitResult_;
}

void TSoundEngine::StopThread()
{
    // The destructor calls this even if Init never ran. Thread_ is kept after a stop, so a later
    // Init still returns the first result and does not reopen anything.
    if (!Thread_) return;
    Thread_->Terminate();
    Thread_->WaitFor();
}

// Called by the sound thread, or by RenderFrame on loopback; static, so the engine arrives as the
// user data. PassCount_ is atomic because the main thread reads it while the sound thread counts.
void TSoundEngine::StreamPass(void* data)
{
    auto* engine = static_cast<TSoundEngine*>(data);
    ++engine->PassCount_;
    for (auto& stream : engine->Streams_) stream->Update();
}

void TSoundEngine::ThemeEnd(const std::string& callbackText)
{
    // Without a Lua machine the callback text is dropped.
    if (LuaMachine) LuaMachine->RunCommand(callbackText);
}

void TSoundEngine::RenderFrame(int32_t dt)
{
    snd::IDevice* device = SoundCore ? SoundCore->Device() : nullptr;
    if (!device || dt <= 0) return;
    // The running total is converted, not dt: ticks of 16 ms ask for 705 frames, then 706, as the
    // total goes from 705 to 1411. Converting each dt alone would lose a fraction every time and
    // drift behind.
    TickedMs_ += dt;
    // Fractions of a frame carry over to the next tick.
    const int64_t due = TickedMs_ * MixRate / 1000;
    std::vector<float> mix;
    while (RenderedFrames_ < due) {
        // Chunks of at most 10 ms, none across a stream-pass boundary.
        const int64_t toPass = PassFrames - RenderedFrames_ % PassFrames;
        // With 16 ms ticks the fourth starts at frame 2116 and is due at 2822: it renders 89
        // frames up to the pass boundary at 2205, then 441, then 176.
        const auto n = static_cast<uint32_t>(std::min({due - RenderedFrames_, ChunkFrames, toPass}));
        mix.resize(size_t(n) * 2);
        // A failed render counts as silence of the same length, so the clock, the passes and the
        // capture stay in step.
        if (device->RenderSamples(mix.data(), n) != 0) std::fill(mix.begin(), mix.end(), 0.0f);
        if (Capture_) Capture_->Append(mix.data(), mix.size());
        RenderedFrames_ += n;
        // Rounded: the frames of 64 ms are 63.99 ms of sound.
        RenderedMs = static_cast<uint32_t>((RenderedFrames_ * 1000 + MixRate / 2) / MixRate);
        // The equality is reliable only because toPass ends a chunk exactly on the boundary. The
        // clock is moved first, so the pass at frame 2205 sees 50 ms.
        if (RenderedFrames_ % PassFrames == 0) StreamPass(this);
    }
}

void TSoundEngine::Tick(int32_t dt)
{
    if (!Initialised_) return;
    // Rendering comes first: the stream passes that fall within dt run before the channels are
    // ticked by it.
    if (Loopback_ && RenderTicks_) RenderFrame(dt);
    for (auto& stream : Streams_) stream->Tick(dt);
    InterfaceChannel_->Tick(dt);
    SpaceChannel_->Tick(dt);

    CommitAccumulator_ += dt;
    // Strictly greater, and the excess is dropped: with a 100 ms period and 16 ms frames the sum
    // passes 96 without a commit and commits at 112, every seventh frame.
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
    if (!SoundLogFile_.empty()) {
        // Opened in append mode and closed for each line, so earlier runs' lines stay and each
        // line is written out before the program goes on. The time of day goes only into the list
        // below.
        std::ofstream file(SoundLogFile_, std::ios::binary | std::ios::app);
        file << text << "\n";
    }
    Log_.push_front(TimeOfDay() + " " + text);
    // One line comes in per call, so dropping one is enough to hold the limit.
    if (Log_.size() > MaxLogLines) Log_.pop_back();
}

void TSoundEngine::GetLog(int32_t count, std::string& out)
{
    out.clear();
    // A zero or negative count gives an empty text; one beyond the list's size gives the whole
    // list.
    for (int32_t i = 0; i < count && static_cast<size_t>(i) < Log_.size(); ++i) out += Log_[i] + "#R";
}

// --- Operations ----------------------------------------------------------------------

namespace {

std::string GroupName(uint8_t channel)
{
    std::string name;
    SoundGroupName(channel, name);
    return name;
}

const char* BoolText(bool b)
{
    return b ? "True" : "False";
}

// The name the Add fault line shows for a device result.
std::string ErrorName(int32_t code)
{
    std::string name, description;
    if (dxerr::Describe(code, name, description)) return name;
    // The unsigned cast keeps the bit pattern of negative results, which is how such codes are
    // usually written.
    return "0x" + rtl::IntToHex(static_cast<uint32_t>(code), 8);
}

}  // namespace

void TSoundEngine::Start(uint8_t channel)
{
    if (TStreamSoundChannel* s = StreamChannel(channel)) {
        s->Start();
    } else if (channel > SG_SPACE) {
        Log("ERR SoundEngine.Start fault. Channel=" + GroupName(channel));
    }
}

void TSoundEngine::Stop(uint8_t channel)
{
    // Before Init there is no channel to stop.
    if (channel == SG_ALL) {
        // The 3D channel is not part of SG_ALL here; its sounds go on until Stop is called with
        // SG_SPACE.
        for (auto& stream : Streams_)
            if (stream) stream->Stop();
        if (InterfaceChannel_) InterfaceChannel_->StopAll();
    } else if (TStreamSoundChannel* s = StreamChannel(channel)) {
        s->Stop();
    } else if (channel == SG_INTERFACE && InterfaceChannel_) {
        InterfaceChannel_->StopAll();
    } else if (channel == SG_SPACE && SpaceChannel_) {
        SpaceChannel_->StopAll();
    }
}

int32_t TSoundEngine::Add(uint8_t channel, const std::string& fileName, int32_t fadeIn, int32_t fadeOut,
                          const std::string& callback, bool loop)
{
    if (!Initialised_) return 0;
    const std::string file = FileFolder_ + fileName;
    int32_t result = 0;
    // An .ogg file of the same name is enough: a .wav name passes when only its .ogg twin is
    // there.
    if (!SoundExists(file)) {
        Log("ERR SoundEngine.Add fault - file not found: " + file);
        result = -1;
    } else if (channel == SG_ALL) {
        result = -1;
    } else if (TStreamSoundChannel* s = StreamChannel(channel)) {
        // Only streams use the fades and the callback, and only the 3D channel uses loop. A stream
        // gives 0, while the other two give what Load returns.
        s->AddTheme(file, fadeIn, fadeOut, callback);
    } else if (channel == SG_INTERFACE) {
        result = InterfaceChannel_->Load(file, false);
    } else if (channel == SG_SPACE) {
        result = SpaceChannel_->Load(file, loop);
    }
    if (result == -1)
        Log("ERR SoundEngine.Add fault. Channel=" + GroupName(channel) + ", FileName=" + file +
            ", FadeIn=" + rtl::IntToStr(fadeIn) + ", FadeOut=" + rtl::IntToStr(fadeOut) + ", CallBack=\"" +
            callback + "\", Loop=" + BoolText(loop) + ", " + ErrorName(SpaceChannel_->LastError()));
    return result;
}

void TSoundEngine::Clear(uint8_t channel)
{
    if (channel == SG_ALL) {
        for (uint8_t c = SG_MUSIC; c <= SG_SPACE; ++c) Clear(c);
    } else if (TStreamSoundChannel* s = StreamChannel(channel)) {
        s->Clear();
    } else if (channel == SG_INTERFACE || channel == SG_SPACE) {
        // The cast holds for channels 6 and 7 alone, streams having been taken by the branch
        // above; before Init the pointer is null and nothing happens.
        if (auto* ch = static_cast<TSoundChannel*>(Channel(channel))) ch->Clear();
    } else {
        Log("MSG SoundEngine.Clear fault. Channel=" + GroupName(channel));
    }
}

uint8_t TSoundEngine::GetState(uint8_t channel)
{
    TStreamSoundChannel* s = StreamChannel(channel & 0x7F);
    return s ? s->State() : uint8_t(SS_WAITING);
}

void TSoundEngine::GetCurrentFile(uint8_t channel, std::string& out)
{
    TStreamSoundChannel* s = StreamChannel(channel);
    out = s ? s->GetCurrentFile() : "--";
}

void TSoundEngine::SetLoop(uint8_t channel, bool loop)
{
    // Battle's loop flag cannot be changed here, though GetLoop still reads it.
    TStreamSoundChannel* s = channel == SG_BATTLE ? nullptr : StreamChannel(channel);
    if (s) {
        s->SetLoop(loop);
    } else {
        Log("ERR SoundEngine.SetLoop fault. Channel=" + GroupName(channel) + ", loop=" + BoolText(loop));
    }
}

bool TSoundEngine::GetLoop(uint8_t channel)
{
    TStreamSoundChannel* s = StreamChannel(channel & 0x7F);
    return s && s->GetLoop();
}

int32_t TSoundEngine::Play(uint8_t channel, const std::string& fileName, int32_t fadeIn, int32_t fadeOut,
                           const std::string& callback)
{
    if (!Initialised_) return 0;
    const std::string file = FileFolder_ + fileName;
    // Checked before the stream is touched, so a missing file leaves its present queue alone. The
    // result is then 0; only a channel that is no stream gives -1.
    if (!SoundExists(file)) {
        Log("ERR SoundEngine.Play fault. File not found. Channel=" + GroupName(channel) + ", Filename=" + file);
        return 0;
    }
    if (TStreamSoundChannel* s = StreamChannel(channel)) {
        s->SetTheme(file, fadeIn, fadeOut, callback);
        return 0;
    }
    Log("ERR SoundEngine.Play fault. Channel=" + GroupName(channel) + ", Filename=" + file);
    return -1;
}

int32_t TSoundEngine::PlaySound(uint8_t channel, int32_t number)
{
    if (!Initialised_) return 0;
    const int32_t result = channel == SG_INTERFACE ? InterfaceChannel_->Play(number) : -1;
    if (result == -1)
        Log("ERR SoundEngine.PlaySound fault. Channel=" + GroupName(channel) + ", ID=" + rtl::IntToStr(number));
    return result;
}

void TSoundEngine::Enum(uint8_t channel, std::vector<std::string>& out)
{
    if (channel == SG_INTERFACE && InterfaceChannel_) {
        InterfaceChannel_->Enum(out);
    } else if (channel == SG_SPACE && SpaceChannel_) {
        SpaceChannel_->Enum(out);
    } else {
        Log("MSG SoundEngine.Enum fault. Channel= " + GroupName(channel));
    }
}

void TSoundEngine::SetMaxPlayCount(uint8_t channel, int32_t count)
{
    if (channel == SG_SPACE && SpaceChannel_) {
        SpaceChannel_->MaxPlayCount = count;
    } else {
        Log("ERR SoundEngine.SetMaxPlayCount fault. Channel=" + GroupName(channel) +
            ", MaxCount=" + rtl::IntToStr(count) + ")");
    }
}

void TSoundEngine::SetSmartStopStep(uint8_t, int32_t step)
{
    // The guard also covers the pointer, which is null before Init.
    if (Initialised_) SpaceChannel_->SetSmartStopStep(step);
}

void TSoundEngine::Play3DSound(uint8_t channel, int32_t number, int32_t minDistance, int32_t maxDistance,
                               int32_t priority, TEngineObject* source, ISoundObjectController*& controller)
{
    if (!Initialised_) return;
    const std::string where = "Channel=" + GroupName(channel);
    const std::string dists = ", MinDist=" + rtl::IntToStr(minDistance) + ", MaxDist=" + rtl::IntToStr(maxDistance);
    // Starts as a refusal, so any channel but the 3D one reaches the log line at the end;
    // controller then keeps the value the caller passed.
    int32_t result = -1;
    if (channel == SG_SPACE) {
        result = SpaceChannel_->Play3D(number, minDistance, maxDistance, priority, source, controller);
        if (result == -1)
            Log("ERR SoundEngine.Play3DSound fault. " + where + ", SoundID=" + rtl::IntToStr(number) + dists);
    }
    if (result == -1) Log("ERR SoundEngine.Play3DSound fault. " + where + ", ID=" + rtl::IntToStr(number) + dists);
}

void TSoundEngine::SetTimeFactor(int32_t factor)
{
    if (Initialised_) SpaceChannel_->SetTimeFactor(factor);
}

int32_t TSoundEngine::GetPlayingCount(uint8_t channel)
{
    if ((channel & 0x7F) == SG_SPACE && SpaceChannel_) return SpaceChannel_->GetPlayingCount();
    return -1;
}

void TSoundEngine::GetStatus(std::string& out)
{
    out = "Sound Engine Status: #R";
    // Before Init there is nothing to report on.
    if (!SpaceChannel_) return;
    // No null test is needed: Init makes the streams before the 3D channel, which was found above.
    for (uint8_t c : {SG_AMBIENCE, SG_BATTLE, SG_DIALOG, SG_MUSIC, SG_RADIO})
        out += StreamChannel(c)->GetStatusText() + "#R";
    out += SpaceChannel_->GetStatusText() + "#R";
}

void TSoundEngine::GetPlayCountText(std::string& out)
{
    out = rtl::IntToStr(SpaceChannel_ ? SpaceChannel_->LastRankedCount() : 0);
}
