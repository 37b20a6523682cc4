// SPDX-License-Identifier: GPL-3.0-or-later
// A function of Xlib as SDL loaded it. SDL may have loaded Xlib privately
// (dlopen), so its functions are looked for there too; the program itself
// does not link Xlib. Null when there is none (no X11, or not loaded).
#pragma once

void* xlibFunction(const char* name);

// The same, as the function type the caller names.
template <typename Function>
Function xlibFunctionAs(const char* name) {
    return reinterpret_cast<Function>(xlibFunction(name));
}
