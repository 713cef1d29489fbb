#pragma once
// Inside platform/ only: the SDL window behind a wnd::TWindow.
#include "platform/window.h"

struct SDL_Window;

namespace wnd {

SDL_Window* SdlWindow(TWindow* w);
// Makes sure the SDL video subsystem runs and the GL attributes for a 3.3 core
// context are set. False (with LastError) when SDL video cannot start.
bool InitVideo();

}  // namespace wnd
