#pragma once
// The event pump: window events of the main window mapped to what the
// engine's window procedure reacts to; input events go to the input stand-in.
#include <functional>
#include <string>

namespace events {

struct THandlers {
    std::function<void()> OnClose;      // the window is being destroyed
    std::function<void()> OnMinimised;  // activation with the minimised state
    std::function<void()> OnActivated;  // shown, restored or activated
    std::function<void()> OnFocusLost;
};

// Handles every pending event.
void Pump(const THandlers& handlers);

// Looks, leaving them queued for Pump, for a quit event (SIGTERM and SIGINT
// become one) or a window's close among the pending events: a short cause,
// or empty. Main thread only.
std::string PeekQuitRequest();

}  // namespace events
