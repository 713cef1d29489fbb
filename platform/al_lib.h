#pragma once
// Inside platform/ only: OpenAL opened before main (platform/dynlib.h says
// why). Each namespace that calls OpenAL says YORV_AL_NAMES.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include "platform/dynlib.h"

// Every OpenAL function the platform calls; extensions come through
// alGetProcAddress and alcGetProcAddress.
#define YORV_AL_FUNCTIONS(X)                                                                                       \
    X(alBufferData) X(alDeleteBuffers) X(alDeleteSources) X(alDistanceModel) X(alDopplerFactor) X(alGenBuffers)    \
    X(alGenSources) X(alGetEnumValue) X(alGetError) X(alGetFloat) X(alGetListener3f) X(alGetListenerf)             \
    X(alGetListenerfv) X(alGetProcAddress) X(alGetSourcei) X(alIsExtensionPresent) X(alListener3f) X(alListenerf)  \
    X(alListenerfv) X(alSource3f) X(alSourcePlay) X(alSourcePlayv) X(alSourceQueueBuffers) X(alSourceStop)         \
    X(alSourceStopv) X(alSourceUnqueueBuffers) X(alSourcef) X(alSourcei) X(alSpeedOfSound) X(alcCloseDevice)      \
    X(alcCreateContext) X(alcDestroyContext) X(alcGetCurrentContext) X(alcGetProcAddress) X(alcGetString)         \
    X(alcIsExtensionPresent) X(alcMakeContextCurrent) X(alcOpenDevice)

namespace openal {
YORV_AL_FUNCTIONS(YORV_DYNLIB_DECLARE)
}  // namespace openal

#define YORV_AL_USING(name) YORV_DYNLIB_USING(openal::name)
#define YORV_AL_NAMES YORV_AL_FUNCTIONS(YORV_AL_USING)
