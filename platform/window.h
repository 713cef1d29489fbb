#pragma once
// The program's one main window (an SDL window that can carry an OpenGL
// context). Start-up creates it; the graphics device draws into it; the error
// path minimises it. With SDL_VIDEODRIVER=offscreen the window is invisible
// but still has a real context.
#include <string>

namespace wnd {

// Opaque: engine code only passes it on.
struct TWindow;

// Creates the main window hidden, with a client area of width x height
// pixels. A second call returns the existing window (caption and size are
// then left as they are). Null when no window can be made; error() tells why.
TWindow* CreateMainWindow(const std::string& caption, int width, int height);
// The main window, or null before CreateMainWindow.
TWindow* MainWindow();
// Destroys the main window (and with it any context made for it).
void DestroyMainWindow();
// The text of the last failure of CreateMainWindow.
const std::string& LastError();

void SetCaption(TWindow* w, const std::string& caption);
void Show(TWindow* w);
void Minimise(TWindow* w);
void Raise(TWindow* w);
// The drawable size of the client area in pixels.
void GetClientSize(TWindow* w, int& width, int& height);
// Full screen at width x height and refresh (0 = any) or back to a window.
// False when the display refuses the mode.
bool SetFullScreen(TWindow* w, bool fullScreen, int width, int height, int refreshRate);

}  // namespace wnd
