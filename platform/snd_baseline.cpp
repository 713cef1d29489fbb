/*
 * Loops one mono sample through many 3D sources on an OpenAL loopback device and mixes the result
 * into caller memory on request. Init builds the device, context, shared buffer and playing
 * sources, and has to succeed before the other calls. A frame then runs as BeginFrame, the source
 * and listener moves, EndFrame and Render. The context is made current for the whole process, and
 * the AL calls rely on it staying so.
 */
#include "platform/snd_baseline.h"

#include <algorithm>

#include "platform/al_lib.h"

namespace sndbase {

YORV_AL_NAMES

namespace {

constexpr ALCint Rate = 44100;
constexpr uint32_t Chunk = 441;  // 10 ms

}  // namespace

// Releases in reverse order of creation: OpenAL refuses to delete a buffer still attached to a
// source, and a device is closed only after its contexts are gone. Each check lets this also clean
// up after an Init that stopped halfway.
TBaseline::~TBaseline()
{
    if (!Sources_.empty()) {
        alSourceStopv(static_cast<ALsizei>(Sources_.size()), Sources_.data());
        alDeleteSources(static_cast<ALsizei>(Sources_.size()), Sources_.data());
    }
    if (Buffer_) alDeleteBuffers(1, &Buffer_);
    if (Context_) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(Context_));
    }
    if (Device_) alcCloseDevice(static_cast<ALCdevice*>(Device_));
}

bool TBaseline::Init(const std::vector<int16_t>& mono, uint32_t rate, int count, float minDistance,
                     float maxDistance, std::string& error)
{
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    RenderFn_ = alcGetProcAddress(nullptr, "alcRenderSamplesSOFT");
    if (!open || !RenderFn_) {
        error = "no loopback";
        return false;
    }
    auto* device = open(nullptr);
    if (!device) {
        error = "loopback open failed";
        return false;
    }
    // Stored before the context is made, so the destructor closes the device if a later step
    // fails.
    Device_ = device;
    const ALCint attrs[] = {ALC_FREQUENCY,    Rate,       ALC_HRTF_SOFT,      ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT,
                            ALC_FALSE,        ALC_MONO_SOURCES, 2048,        ALC_STEREO_SOURCES, 16,
                            ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, 0};
    auto* context = alcCreateContext(device, attrs);
    if (!context || !alcMakeContextCurrent(context)) {
        // Context_ is not set yet, so the destructor would not destroy this context.
        if (context) alcDestroyContext(context);
        error = "context failed";
        return false;
    }
    Context_ = context;
    alDistanceModel(AL_EXPONENT_DISTANCE_CLAMPED);
    Defer_ = alGetProcAddress("alDeferUpdatesSOFT");
    Process_ = alGetProcAddress("alProcessUpdatesSOFT");
    alGenBuffers(1, &Buffer_);
    alBufferData(Buffer_, AL_FORMAT_MONO16, mono.data(), static_cast<ALsizei>(mono.size() * sizeof(int16_t)),
                 static_cast<ALsizei>(rate));
    Sources_.resize(size_t(count));
    alGenSources(count, Sources_.data());
    for (ALuint s : Sources_) {
        alSourcei(s, AL_BUFFER, static_cast<ALint>(Buffer_));
        alSourcei(s, AL_LOOPING, AL_TRUE);
        alSourcef(s, AL_REFERENCE_DISTANCE, minDistance);
        alSourcef(s, AL_MAX_DISTANCE, maxDistance);
        alSourcef(s, AL_ROLLOFF_FACTOR, 3.0f);
    }
    alSourcePlayv(count, Sources_.data());
    // OpenAL keeps the first error until it is read, so this one check covers the buffer, source
    // and play calls above.
    if (alGetError() != AL_NO_ERROR) {
        error = "source set-up failed";
        return false;
    }
    return true;
}

void TBaseline::BeginFrame()
{
    // Without the extension the pointer is null and each move simply takes effect on its own.
    if (auto defer = reinterpret_cast<LPALDEFERUPDATESSOFT>(Defer_)) defer();
}

// The index is not checked: i must be from 0 to count - 1.
void TBaseline::MoveSource(int i, const float position[3], const float velocity[3])
{
    const ALuint s = Sources_[size_t(i)];
    alSource3f(s, AL_POSITION, position[0], position[1], -position[2]);
    alSource3f(s, AL_VELOCITY, velocity[0], velocity[1], -velocity[2]);
}

void TBaseline::SetListener(const float position[3])
{
    alListener3f(AL_POSITION, position[0], position[1], -position[2]);
}

void TBaseline::EndFrame()
{
    if (auto process = reinterpret_cast<LPALPROCESSUPDATESSOFT>(Process_)) process();
}

void TBaseline::Render(float* out, uint32_t frames)
{
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(RenderFn_);
    // For 1000 frames the chunks are 441, 441 and 118, written at float offsets 0, 882 and 1764,
    // since a frame is two floats.
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(Chunk, frames - done);
        render(static_cast<ALCdevice*>(Device_), out + 2 * size_t(done), static_cast<ALCsizei>(n));
        done += n;
    }
}

}  // namespace sndbase
