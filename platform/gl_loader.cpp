/*
 * Defines the OpenGL function pointers and fills them in from SDL. Load needs a current context
 * and has to come before HasExtension, which itself calls through two of the loaded pointers.
 */
#include "platform/gl_loader.h"
#include "platform/sdl_lib.h"

#include <cstring>

namespace gl {

YORV_SDL_NAMES

#define YORV_GL_DEFINE(type, name) type name = nullptr;
YORV_GL_FUNCTIONS(YORV_GL_DEFINE)
#undef YORV_GL_DEFINE

PFNGLCLIPCONTROLPROC ClipControl = nullptr;

bool Load(std::string& missing)
{
    missing.clear();
// The lookup goes on after a miss, so missing keeps the first absent name in list order.
#define YORV_GL_LOAD(type, name)                                                         \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                    \
    if (!name && missing.empty()) missing = "gl" #name;
    YORV_GL_FUNCTIONS(YORV_GL_LOAD)
#undef YORV_GL_LOAD
    ClipControl = reinterpret_cast<PFNGLCLIPCONTROLPROC>(SDL_GL_GetProcAddress("glClipControl"));
    return missing.empty();
}

// Asks for the extensions one by one, because a core profile has no single extension string. The
// whole name must match.
bool HasExtension(const char* name)
{
    GLint n = 0;
    GetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
        const char* e = reinterpret_cast<const char*>(GetStringi(GL_EXTENSIONS, GLuint(i)));
        if (e && std::strcmp(e, name) == 0) return true;
    }
    return false;
}

}  // namespace gl
