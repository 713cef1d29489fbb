#include "platform/dynlib.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace dynlib {

void* OpenOrEnd(const char* soname)
{
    void* library = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (!library) {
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
