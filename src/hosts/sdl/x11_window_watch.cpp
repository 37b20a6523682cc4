// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/x11_window_watch.h"

#include <SDL_syswm.h>

#include <optional>

#include "hosts/sdl/xlib_function.h"

namespace {

// The mark is kept on SDL's window itself: the error handler gets no pointer
// of ours, and posting an event from it would send SDL's wake-up message to the
// very window that is gone.
constexpr const char* destroyedMark = "velkards.destroyed";

void markDestroyed(SDL_Window* window) {
    SDL_SetWindowData(window, destroyedMark, window);
}

}  // namespace

bool windowDestroyed(SDL_Window* window) {
    return window != nullptr && SDL_GetWindowData(window, destroyedMark) != nullptr;
}

#if defined(SDL_VIDEO_DRIVER_X11)

#include <cstdio>

namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);

std::optional<Window> xWindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return std::nullopt;
    }
    return info.info.x11.window;
}

// The game has one window, and SDL numbers windows from 1.
SDL_Window* sdlWindowOf(XID id) {
    constexpr Uint32 windowIdsLookedAt = 16;
    for (Uint32 i = 1; i <= windowIdsLookedAt; ++i) {
        if (SDL_Window* w = SDL_GetWindowFromID(i); w != nullptr && xWindowOf(w) == id) return w;
    }
    return nullptr;
}

// Runs inside Xlib, so it makes no X requests.
int onXError(Display* /*display*/, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        if (SDL_Window* window = sdlWindowOf(error->resourceid)) {
            markDestroyed(window);
            return 0;
        }
    }
    std::fprintf(stderr, "velkards: X error %d (request %d.%d) on 0x%lx\n", error->error_code,
                 error->request_code, error->minor_code, error->resourceid);
    return 0;
}

}  // namespace

void watchForWindowDestroyed(SDL_Window* window) {
    if (!xWindowOf(window)) return;
    if (const auto set = xlibFunctionAs<SetErrorHandler>("XSetErrorHandler")) set(&onXError);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void noteWindowSystemEvent(const SDL_SysWMmsg* message, SDL_Window* window) {
    if (message == nullptr || window == nullptr || message->subsystem != SDL_SYSWM_X11) return;
    const XEvent& event = message->msg.x11.event;
    if (event.type == DestroyNotify && xWindowOf(window) == event.xdestroywindow.window) {
        markDestroyed(window);
    }
}

#else

void watchForWindowDestroyed(SDL_Window* /*window*/) {}
void noteWindowSystemEvent(const SDL_SysWMmsg* /*message*/, SDL_Window* /*window*/) {}

#endif
