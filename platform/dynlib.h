#pragma once
// Inside platform/ only: libraries the program needs from its first moment,
// opened before main instead of linked. Linked, each stood in the program's
// global scope with everything it needs in turn, and every symbol look-up of
// the GL driver, loaded when the window is made, walked them first; opened
// on their own (RTLD_LOCAL) they are out of that walk. A table's pointers
// carry the functions' own names: a namespace that says the table's using
// line calls them as it would the linked functions.

namespace dynlib {

// The library by its soname, bound lazily as a linked one is; a program
// without it ends here with the loader's message.
void* OpenOrEnd(const char* soname);
// The function of that name, or the program ends.
void* SymbolOrEnd(void* library, const char* soname, const char* name);

}  // namespace dynlib

#define YORV_DYNLIB_DECLARE(name) extern decltype(&::name) name;
#define YORV_DYNLIB_USING(name) using name;
