// SPDX-License-Identifier: GPL-3.0-or-later
// Another X client may destroy the game's window outright (`xdotool windowclose`,
// a desktop tool) instead of asking it to close. Xlib's own answer to the
// errors that follow is to end the program with status 1; the game instead
// takes it as the player closing the window.
#pragma once

#include <SDL.h>

// From now on the window's destruction is noticed: from its DestroyNotify,
// which SDL passes on as SDL_SYSWMEVENT to `noteWindowSystemEvent`, or from an
// X error about it. Other X errors are reported on stderr and the game goes
// on. Does nothing unless the window lives on X11.
void watchForWindowDestroyed(SDL_Window* window);
void noteWindowSystemEvent(const SDL_SysWMmsg* message, SDL_Window* window);

// Whether the window's X window has been destroyed. Such a window must not be
// destroyed again, nor SDL's video shut down: the requests on the dead window
// would come back as errors while SDL closes the display, with Xlib's fatal
// handler in place again.
bool windowDestroyed(SDL_Window* window);
