// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/xlib_function.h"

#include <dlfcn.h>

// Searches the symbols visible to the whole program, then a libX11 already in memory, which it
// never loads itself.
void* xlibFunction(const char* name) {
    if (void* f = dlsym(RTLD_DEFAULT, name)) return f;
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) return nullptr;
    void* f = dlsym(xlib, name);
    dlclose(xlib);  // SDL still holds it
    return f;
}
