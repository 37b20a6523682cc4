// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/x11_event_wait.h"

#include <SDL_syswm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "hosts/sdl/xlib_function.h"

X11EventWait::X11EventWait() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

X11EventWait::~X11EventWait() {
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

#if defined(SDL_VIDEO_DRIVER_X11)

bool X11EventWait::attach(SDL_Window* window) {
    detach();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (wakeFd_ < 0 || window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11 || info.info.x11.display == nullptr) {
        return false;
    }
    auto* connectionNumber = xlibFunctionAs<int (*)(void*)>("XConnectionNumber");
    flush_ = xlibFunctionAs<int (*)(void*)>("XFlush");
    eventsQueued_ = xlibFunctionAs<int (*)(void*, int)>("XEventsQueued");
    if (connectionNumber == nullptr || flush_ == nullptr || eventsQueued_ == nullptr) return false;
    display_ = info.info.x11.display;
    connection_ = connectionNumber(display_);
    return true;
}

#else

bool X11EventWait::attach(SDL_Window* /*window*/) {
    return false;
}

#endif

void X11EventWait::detach() {
    display_ = nullptr;
    connection_ = -1;
}

X11EventWait::Woken X11EventWait::wait(int timeout_ms, bool flush) {
    // What SDL asked of the server goes out first (Xlib reads what the
    // server sent meanwhile as it does), and events Xlib has already read off
    // the connection would not wake a poll.
    constexpr int queuedAlready = 0;
    if (flush) flush_(display_);
    if (eventsQueued_(display_, queuedAlready) > 0) return Woken::display;
    pollfd fds[] = {{connection_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int ready = poll(fds, 2, timeout_ms);
    if (ready == 0) return Woken::deadline;
    if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        while (read(wakeFd_, &count, sizeof count) > 0) {
        }
        return Woken::wake;
    }
    // The server wrote, or a signal came (SDL turns Ctrl+C into a quit as it
    // reads its events).
    return Woken::display;
}

void X11EventWait::wake() const {
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
}
