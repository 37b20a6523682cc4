// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/x11_full_screen.h"

#include <SDL_syswm.h>

#include "hosts/sdl/xlib_function.h"

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

using InternAtom = Atom (*)(Display*, const char*, Bool);
using GetWindowProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
                                  unsigned long*, unsigned long*, unsigned char**);
using DefaultRoot = Window (*)(Display*);
using Free = int (*)(void*);

}  // namespace

// The check window an EWMH window manager names on the root window, if the
// window names itself too; a manager that has gone leaves a stale name behind.
bool windowManagerDoesFullScreen(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads the version the caller was built with from here before it fills in the rest.
    SDL_VERSION(&info.version);
    // Off X11, or when SDL cannot tell, there is nothing to work around, so the answer is yes.
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return true;
    }
    const auto internAtom = xlibFunctionAs<InternAtom>("XInternAtom");
    const auto getProperty = xlibFunctionAs<GetWindowProperty>("XGetWindowProperty");
    const auto defaultRoot = xlibFunctionAs<DefaultRoot>("XDefaultRootWindow");
    const auto free = xlibFunctionAs<Free>("XFree");
    if (internAtom == nullptr || getProperty == nullptr || defaultRoot == nullptr ||
        free == nullptr) {
        return true;  // leave it to SDL
    }
    Display* display = info.info.x11.display;
    // True asks only for an atom that already exists. None means no client has ever used the name
    // on this server, so no window manager has announced itself.
    const Atom check = internAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    const auto checkWindowOf = [&](Window w) -> Window {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // Asks for a single item from offset 0. A window without the property still gives Success,
        // but with type None, so the type and count are checked as well.
        const int status = getProperty(display, w, check, 0, 1, False, XA_WINDOW, &type, &format,
                                       &count, &after, &data);
        Window named = None;
        if (status == Success && type == XA_WINDOW && format == 32 && count == 1) {
            // Xlib hands over items of format 32 as unsigned long, which takes 8 bytes on most
            // 64-bit systems, not 4.
            named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
        }
        // Xlib allocated the data, so it is freed even when its type or count was not the one
        // wanted.
        if (data != nullptr) free(data);
        return named;
    };
    const Window named = checkWindowOf(defaultRoot(display));
    return named != None && checkWindowOf(named) == named;
}

#else

bool windowManagerDoesFullScreen(SDL_Window* /*window*/) {
    return true;
}

#endif
