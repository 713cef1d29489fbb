#pragma once
// Inside platform/ only: the SDL window behind a wnd::TWindow.
#include "platform/window.h"

struct SDL_Window;

namespace wnd {

SDL_Window* SdlWindow(TWindow* w);
// Makes sure the SDL video subsystem runs and the GL attributes for a 3.3 core
// context are set. False (with LastError) when SDL video cannot start.
bool InitVideo();
// An OpenGL window; where no pixel format has the depth and stencil the
// device would draw into directly, one without them (the device then draws
// into a framebuffer object of its own). Null with SDL's error when neither.
SDL_Window* CreateGLWindow(const char* caption, int x, int y, int width, int height, unsigned flags);

}  // namespace wnd
