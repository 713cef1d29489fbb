#pragma once
// Inside platform/ only: SDL opened before main (platform/dynlib.h says why).
// Each namespace that calls SDL says YORV_SDL_NAMES.
#include <SDL.h>

#include "platform/dynlib.h"

// Every SDL function the platform calls; SDL_LoadBMP and SDL_BlitSurface are
// macros over SDL_RWFromFile, SDL_LoadBMP_RW and SDL_UpperBlit.
#define YORV_SDL_FUNCTIONS(X)                                                                                   \
    X(SDL_WasInit) X(SDL_InitSubSystem) X(SDL_GetError) X(SDL_PeepEvents) X(SDL_PollEvent) X(SDL_PumpEvents)    \
    X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_ShowWindow) X(SDL_RaiseWindow) X(SDL_MinimizeWindow)         \
    X(SDL_SetWindowTitle) X(SDL_SetWindowFullscreen) X(SDL_SetWindowDisplayMode) X(SDL_GetWindowDisplayIndex)   \
    X(SDL_GetClosestDisplayMode) X(SDL_GetCurrentDisplayMode) X(SDL_GetCurrentVideoDriver)                      \
    X(SDL_GetDisplayName) X(SDL_GetNumVideoDisplays) X(SDL_GL_CreateContext) X(SDL_GL_DeleteContext)            \
    X(SDL_GL_GetAttribute) X(SDL_GL_SetAttribute) X(SDL_GL_GetCurrentContext) X(SDL_GL_GetCurrentWindow)        \
    X(SDL_GL_GetDrawableSize) X(SDL_GL_GetProcAddress) X(SDL_GL_MakeCurrent) X(SDL_GL_SetSwapInterval)          \
    X(SDL_GL_SwapWindow) X(SDL_NumJoysticks) X(SDL_JoystickOpen) X(SDL_JoystickClose)                           \
    X(SDL_JoystickGetAttached) X(SDL_JoystickGetAxis) X(SDL_JoystickGetButton) X(SDL_JoystickNumAxes)           \
    X(SDL_JoystickNumButtons) X(SDL_SetRelativeMouseMode) X(SDL_GetWindowSurface) X(SDL_UpdateWindowSurface)    \
    X(SDL_FillRect) X(SDL_MapRGB) X(SDL_LockSurface) X(SDL_UnlockSurface) X(SDL_UpperBlit) X(SDL_FreeSurface)   \
    X(SDL_RWFromFile) X(SDL_LoadBMP_RW) X(SDL_ShowSimpleMessageBox)

namespace sdl {
YORV_SDL_FUNCTIONS(YORV_DYNLIB_DECLARE)
}  // namespace sdl

#define YORV_SDL_USING(name) YORV_DYNLIB_USING(sdl::name)
#define YORV_SDL_NAMES YORV_SDL_FUNCTIONS(YORV_SDL_USING)
