#pragma once
// Inside platform/ only: the event pump hands every input event to the input
// stand-in here.
#include <SDL.h>

namespace input {

// Keyboard, mouse and joystick events become device records; other events
// are ignored.
void FeedEvent(const SDL_Event& event);

}  // namespace input
