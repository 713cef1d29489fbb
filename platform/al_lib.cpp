/*
 * Opens the OpenAL library before main and fills the function pointers its callers go through.
 */
#include "platform/al_lib.h"

namespace openal {

YORV_AL_FUNCTIONS(YORV_DYNLIB_DEFINE)

namespace {

[[maybe_unused]] const bool Loaded = [] {
    const char* const soname = "libopenal.so.1";
    void* library = dynlib::OpenOrEnd(soname);
    YORV_AL_FUNCTIONS(YORV_DYNLIB_LOAD)
    return true;
}();

}  // namespace

}  // namespace openal
