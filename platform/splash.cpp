/*
 * Shows a borderless start-up window with a picture and one line of stage text over its bottom
 * rows, and echoes each text to stdout. Show builds the window, SetState stores the text and
 * repaints, and Hide frees window and picture. All three share unlocked file-level variables, so
 * they belong on one thread. Without a window SetState still keeps the text, and a later Show
 * paints it.
 */
#include "platform/splash.h"

#include <cstddef>
#include <cstdio>

#include "platform/fs.h"
#include "platform/glyph.h"
#include "platform/sdl_lib.h"
#include "platform/sys.h"

namespace splash {

YORV_SDL_NAMES

namespace {
SDL_Window* Window = nullptr;
SDL_Surface* Logo = nullptr;
std::string State = "Loading:";

void Repaint()
{
    if (!Window) return;
    SDL_Surface* screen = SDL_GetWindowSurface(Window);
    if (!screen) return;
    // The system button colour behind the picture.
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0xF0, 0xF0, 0xF0));
    if (Logo) SDL_BlitSurface(Logo, nullptr, screen, nullptr);
    // DrawLabel writes 32-bit pixels directly, so at other depths the picture appears without its
    // label.
    if (screen->format->BytesPerPixel == 4 && SDL_LockSurface(screen) == 0) {
        DrawLabel(static_cast<uint8_t*>(screen->pixels), screen->w, screen->h, screen->pitch, State);
        SDL_UnlockSurface(screen);
    }
    SDL_UpdateWindowSurface(Window);
}
}  // namespace

void DrawLabel(uint8_t* pixels, int32_t w, int32_t h, int32_t pitch, const std::string& text)
{
    // A shorter area would put the label's first row above the buffer; a height of 91 starts it at
    // row 75.
    if (!pixels || h < LabelHeight) return;
    // The label's box: the whole width, the last rows of the client area.
    uint8_t* label = pixels + std::ptrdiff_t(h - LabelHeight) * pitch;
    glyph::DrawText(label, w, LabelHeight, pitch, -1, -1, LabelFontSize, LabelColour, text);
}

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
    State = text;
    if (Window) {
        Repaint();
        SDL_PumpEvents();
    }
}

void Hide()
{
    // Both pointers end up null, so a second Hide does nothing and Show can build the window
    // again.
    if (Logo) SDL_FreeSurface(Logo);
    if (Window) SDL_DestroyWindow(Window);
    Logo = nullptr;
    Window = nullptr;
}

}  // namespace splash
