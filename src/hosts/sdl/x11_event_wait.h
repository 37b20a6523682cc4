// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting for the X server with one poll(), where SDL's video runs on X11.
// Before it sleeps, SDL 2's own wait fills its event queue twice and reads the
// X connection fourteen times; for a round that wakes at each of the PC's 18.2
// timer ticks a second, that is most of what the round costs. Here a wait
// that times out makes one system call, and the queue is filled only when the
// X server has really sent something.
#pragma once

#include <SDL.h>

class X11EventWait {
public:
    enum class Woken { deadline, display, wake };

    X11EventWait();
    ~X11EventWait();
    X11EventWait(const X11EventWait&) = delete;
    X11EventWait& operator=(const X11EventWait&) = delete;

    // Waits on the X connection of `window`; false (and SDL's wait stays in
    // use) unless the window lives on X11.
    bool attach(SDL_Window* window);
    void detach();
    bool attached() const { return display_ != nullptr; }

    // Sleeps for up to `timeout_ms` until the X server sends something (then
    // SDL is to read it: SDL_PumpEvents) or wake() is called. With `flush`,
    // requests SDL left unsent go out first.
    Woken wait(int timeout_ms, bool flush);
    // From any thread: the wait under way, or the next, ends at once.
    void wake() const;

private:
    void* display_ = nullptr;  // Xlib's Display
    int connection_ = -1;
    int wakeFd_ = -1;  // an eventfd
    int (*flush_)(void*) = nullptr;
    int (*eventsQueued_)(void*, int) = nullptr;
};
