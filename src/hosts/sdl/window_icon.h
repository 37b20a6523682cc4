// SPDX-License-Identifier: GPL-3.0-or-later
// The game's icon on its window: the picture the desktop shows for the game.
#pragma once

#include <array>
#include <cstdint>

struct SDL_Window;

inline constexpr int windowIconSide = 16;

// Made from the tile set at build time (tools/make_icon): palette colours, row by row.
extern const std::array<std::uint8_t, windowIconSide * windowIconSide> windowIconColours;

// Sets the icon, each pixel repeated so that the window manager need not blur it.
void setWindowIcon(SDL_Window* window);
