/*
 * Loads SDL2 and the functions listed in YORV_SDL_FUNCTIONS during static initialisation, before
 * main runs.
 */
#include "platform/sdl_lib.h"

namespace sdl {

YORV_SDL_FUNCTIONS(YORV_DYNLIB_DEFINE)

namespace {

[[maybe_unused]] const bool Loaded = [] {
    const char* const soname = "libSDL2-2.0.so.0";
    void* library = dynlib::OpenOrEnd(soname);
    YORV_SDL_FUNCTIONS(YORV_DYNLIB_LOAD)
    return true;
}();

}  // namespace

}  // namespace sdl
