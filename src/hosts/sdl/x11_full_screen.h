// SPDX-License-Identifier: GPL-3.0-or-later
// Full screen on X asks the window manager (through _NET_WM_STATE), and with
// none running nothing resizes the window while SDL believes it did: the
// picture would be laid out for a screen the window does not cover. Without a
// window manager the game covers the screen with its window itself.
#pragma once

#include <SDL.h>

// False only on X with no window manager that can make a window full screen.
bool windowManagerDoesFullScreen(SDL_Window* window);
