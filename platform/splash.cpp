#include "platform/splash.h"

#include <SDL.h>

#include <cstdio>

#include "platform/fs.h"
#include "platform/sys.h"

namespace splash {

namespace {
SDL_Window* Window = nullptr;
SDL_Surface* Logo = nullptr;

void Repaint()
{
    if (!Window) return;
    SDL_Surface* screen = SDL_GetWindowSurface(Window);
    if (!screen) return;
    // The system button colour behind the picture.
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0xF0, 0xF0, 0xF0));
    if (Logo) SDL_BlitSurface(Logo, nullptr, screen, nullptr);
    SDL_UpdateWindowSurface(Window);
}
}  // namespace

void Show()
{
    if (!sys::HasDisplay() || Window) return;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    std::string logo = fs::Resolve("Logo.bmp");
    if (fs::FileExists(logo)) Logo = SDL_LoadBMP(logo.c_str());
    int w = Logo ? Logo->w : 344, h = Logo ? Logo->h : 91;
    Window = SDL_CreateWindow("Loading:", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                              SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
    Repaint();
}

void SetState(const std::string& text)
{
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    if (Window) {
        SDL_SetWindowTitle(Window, text.c_str());
        Repaint();
        SDL_PumpEvents();
    }
}

void Hide()
{
    if (Logo) SDL_FreeSurface(Logo);
    if (Window) SDL_DestroyWindow(Window);
    Logo = nullptr;
    Window = nullptr;
}

}  // namespace splash
