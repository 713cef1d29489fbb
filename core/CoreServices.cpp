/*
 * Keeps two replaceable callbacks, one that ends the process and one that supplies the frame time,
 * so callers need not know who installed them. Each sits in a function-local static, built on
 * first use, so setting one during another file's static initialisation works.
 */
#include "core/CoreServices.h"

#include <cstdio>
#include <unistd.h>

#include "core/Errors.h"

namespace {
std::function<void(int)>& ShutdownHandler()
{
    static std::function<void(int)> handler;
    return handler;
}
std::function<float()>& DeltaSource()
{
    static std::function<float()> source;
    return source;
}
}  // namespace

void SetCoreShutdownHandler(std::function<void(int)> handler)
{
    ShutdownHandler() = std::move(handler);
}

void CoreShutdown(int exitCode)
{
    if (ShutdownHandler()) ShutdownHandler()(exitCode);
    // The handler ends the process; a test handler may throw instead.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(exitCode);
}

void SetCoreDeltaTimeSource(std::function<float()> source)
{
    DeltaSource() = std::move(source);
}

float CoreDeltaTime()
{
    // Reads 0 until a source is set.
    return DeltaSource() ? DeltaSource()() : 0.0f;
}

float ScreenScaleX = 1.0f;
float ScreenScaleY = 1.0f;
