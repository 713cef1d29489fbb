/*
 * Owns the program's single SDL window and forwards caption, visibility, size and full-screen
 * requests to SDL. CreateMainWindow runs InitVideo first, because the GL attributes set there are
 * read when CreateGLWindow makes the window. The result stays in Main until DestroyMainWindow
 * clears it, and a failure to create leaves its text in Error. The functions taking a TWindow
 * accept null and then do nothing or give back null, false or zero sizes.
 */
#include "platform/window.h"

#include "platform/sdl_lib.h"
#include "platform/window_sdl.h"

namespace wnd {

YORV_SDL_NAMES

struct TWindow {
    SDL_Window* Sdl = nullptr;
};

namespace {

TWindow* Main = nullptr;
std::string Error;

}  // namespace

bool InitVideo()
{
    // A subsystem that already runs is not started again, so a repeated call just sets the
    // attributes anew.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Error = std::string("SDL video: ") + SDL_GetError();
        return false;
    }
    // Set before every window is made: the context the device asks for later
    // must match the pixel format the window was created with.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The device draws straight into the window's framebuffer where it can,
    // with the depth and stencil of the usual back buffer format (D24S8).
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    return true;
}

SDL_Window* CreateGLWindow(const char* caption, int x, int y, int width, int height, unsigned flags)
{
    SDL_Window* w = SDL_CreateWindow(caption, x, y, width, height, flags | SDL_WINDOW_OPENGL);
    if (w) return w;
    // Second try without depth and stencil. GL attributes are global to SDL, so they are put back
    // below whether or not this try works; otherwise later windows would also lose both.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    w = SDL_CreateWindow(caption, x, y, width, height, flags | SDL_WINDOW_OPENGL);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    return w;
}

SDL_Window* SdlWindow(TWindow* w)
{
    return w ? w->Sdl : nullptr;
}

TWindow* CreateMainWindow(const std::string& caption, int width, int height)
{
    if (Main) return Main;
    if (!InitVideo()) return nullptr;
    SDL_Window* sdl = CreateGLWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     width > 0 ? width : 1, height > 0 ? height : 1, SDL_WINDOW_HIDDEN);
    if (!sdl) {
        Error = std::string("SDL_CreateWindow: ") + SDL_GetError();
        return nullptr;
    }
    Main = new TWindow{sdl};
    return Main;
}

TWindow* MainWindow()
{
    return Main;
}

void DestroyMainWindow()
{
    if (!Main) return;
    SDL_DestroyWindow(Main->Sdl);
    delete Main;
    // Cleared so that a later CreateMainWindow makes a new window instead of returning the freed
    // one.
    Main = nullptr;
}

const std::string& LastError()
{
    return Error;
}

void SetCaption(TWindow* w, const std::string& caption)
{
    if (w) SDL_SetWindowTitle(w->Sdl, caption.c_str());
}

void Show(TWindow* w)
{
    if (w) SDL_ShowWindow(w->Sdl);
}

void Minimise(TWindow* w)
{
    if (w) SDL_MinimizeWindow(w->Sdl);
}

void Raise(TWindow* w)
{
    if (w) SDL_RaiseWindow(w->Sdl);
}

void GetClientSize(TWindow* w, int& width, int& height)
{
    width = height = 0;
    if (w) SDL_GL_GetDrawableSize(w->Sdl, &width, &height);
}

bool SetFullScreen(TWindow* w, bool fullScreen, int width, int height, int refreshRate)
{
    if (!w) return false;
    // Going back to a window ignores the size and refresh arguments.
    if (!fullScreen) return SDL_SetWindowFullscreen(w->Sdl, 0) == 0;
    SDL_DisplayMode want{};
    want.w = width;
    want.h = height;
    want.refresh_rate = refreshRate;
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(w->Sdl);
    // The closest mode the display offers; exact sizes are not promised.
    if (SDL_GetClosestDisplayMode(display < 0 ? 0 : display, &want, &mode) == nullptr) mode = want;
    // The mode is set before the switch because SDL_WINDOW_FULLSCREEN takes the window's stored
    // display mode.
    if (SDL_SetWindowDisplayMode(w->Sdl, &mode) != 0) return false;
    return SDL_SetWindowFullscreen(w->Sdl, SDL_WINDOW_FULLSCREEN) == 0;
}

}  // namespace wnd
