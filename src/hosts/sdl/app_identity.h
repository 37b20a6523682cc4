// SPDX-License-Identifier: GPL-3.0-or-later
// The name desktops know the game by: its desktop entry, its icons and its
// AppStream metadata are named after it, and the window carries it so that a
// dock or a task bar finds the entry and its icon for the window.
#pragma once

// io.github.velkards.Velkards, from the build (VELKARDS_APP_ID).
extern const char* const appId;

// Gives every window SDL opens from now on the app id as its X11 class
// (WM_CLASS) and Wayland app id, unless SDL_VIDEO_X11_WMCLASS or
// SDL_VIDEO_WAYLAND_WMCLASS already name one. Call before SDL_Init.
void nameWindowsAfterTheGame();
