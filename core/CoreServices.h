#pragma once
// What lower layers may ask of the engine core (TCore lives above every
// subsystem and registers itself here at start-up).
#include <functional>

// TCore.Shutdown: ends the process with exitCode and does not return. Before
// the core exists (unit tests) the registered handler is empty and the
// process simply ends; tests install their own handler.
[[noreturn]] void CoreShutdown(int exitCode);
void SetCoreShutdownHandler(std::function<void(int)> handler);

// The frame time of the current frame in ms (TCore.GetDeltaTime).
float CoreDeltaTime();
void SetCoreDeltaTimeSource(std::function<float()> source);

// The interface scale from the screen size against 1024 x 768; set by start-up.
extern float ScreenScaleX;  // screen width / 1024
extern float ScreenScaleY;  // screen height / 768
