/*
 * Opens shared libraries and looks up their functions by name during static initialisation, ending
 * the program with status 127 if either step fails. By the time main runs, no pointer in the
 * tables is null.
 */
#include "platform/dynlib.h"

#include "platform/al_lib.h"
#include "platform/sdl_lib.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace dynlib {

void* OpenOrEnd(const char* soname)
{
    void* library = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (!library) {
        // dlerror describes the latest failure and then clears it, so it is read before any other
        // dl call.
        std::fprintf(stderr, "%s: error while loading shared libraries: %s\n", program_invocation_name, dlerror());
        std::exit(127);
    }
    return library;
}

void* SymbolOrEnd(void* library, const char* soname, const char* name)
{
    void* symbol = dlsym(library, name);
    if (!symbol) {
        std::fprintf(stderr, "%s: symbol lookup error: %s: undefined symbol: %s\n", program_invocation_name, soname,
                     name);
        std::exit(127);
    }
    return symbol;
}

}  // namespace dynlib

// The leading :: takes the type from the library header's declaration; decltype does not evaluate
// it, so no link-time reference arises.
#define YORV_DYNLIB_DEFINE(name) decltype(&::name) name = nullptr;
// Expects locals named library and soname where it is expanded.
#define YORV_DYNLIB_LOAD(name) name = reinterpret_cast<decltype(name)>(dynlib::SymbolOrEnd(library, soname, #name));
// One table's pointers, filled before main; SDL first, as the loader took it.
#define YORV_DYNLIB_TABLE(ns, libname, functions) \
    namespace ns {                                 \
    functions(YORV_DYNLIB_DEFINE)                  \
    namespace {                                    \
    [[maybe_unused]] const bool Loaded = [] {      \
        const char* const soname = libname;        \
        void* library = dynlib::OpenOrEnd(soname); \
        functions(YORV_DYNLIB_LOAD)                \
        return true;                               \
    }();                                           \
    }                                              \
    }

// Initialisers within one source file run in order of definition, so moving this line below the
// next would open OpenAL first.
YORV_DYNLIB_TABLE(sdl, "libSDL2-2.0.so.0", YORV_SDL_FUNCTIONS)
YORV_DYNLIB_TABLE(openal, "libopenal.so.1", YORV_AL_FUNCTIONS)
