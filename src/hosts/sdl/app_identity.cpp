// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/app_identity.h"

#include <SDL.h>

const char* const appId = VELKARDS_APP_ID;

void nameWindowsAfterTheGame() {
    // SDL 2 reads these when its video starts; overwrite 0 keeps the player's own.
    SDL_setenv("SDL_VIDEO_X11_WMCLASS", appId, 0);
    SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", appId, 0);
}
