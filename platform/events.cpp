/*
 * Drains the SDL event queue, turning window changes into optional callbacks and passing other
 * event types to the input side. The quit check reads the same queue without removing anything, so
 * a later pump still delivers the close.
 */
#include "platform/events.h"

#include "platform/input_feed.h"
#include "platform/sdl_lib.h"

namespace events {

YORV_SDL_NAMES

void Pump(const THandlers& h)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            // Calling an empty std::function throws, so a handler is tested before its call.
            if (h.OnClose) h.OnClose();
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                // SDL normally also queues SDL_QUIT when the last window closes, so OnClose can
                // run twice in one pump and must tolerate it.
                if (h.OnClose) h.OnClose();
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN:
                if (h.OnMinimised) h.OnMinimised();
                break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                if (h.OnActivated) h.OnActivated();
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                if (h.OnFocusLost) h.OnFocusLost();
                break;
            default:
                break;
            }
            break;
        default:
            input::FeedEvent(e);
            break;
        }
    }
}

std::string PeekQuitRequest()
{
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return {};
    SDL_PumpEvents();  // turns a caught SIGTERM or SIGINT into the quit event
    SDL_Event e[64];
    if (SDL_PeepEvents(e, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return "the program is asked to quit";
    // A negative count on error skips the loop, giving the same empty answer as no close.
    const int n = SDL_PeepEvents(e, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < n; ++i)
        if (e[i].window.event == SDL_WINDOWEVENT_CLOSE) return "the window is closed";
    return {};
}

}  // namespace events
