// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/window_icon.h"

#include <SDL.h>

#include <vector>

#include "pc/palette.h"

namespace {

constexpr int repeat = 4;  // 64 x 64, the size window lists and task bars show
constexpr int iconSide = windowIconSide * repeat;

}  // namespace

void setWindowIcon(SDL_Window* window) {
    std::vector<Uint32> pixels(static_cast<std::size_t>(iconSide) * iconSide);
    for (int y = 0; y < iconSide; ++y) {
        for (int x = 0; x < iconSide; ++x) {
            const Rgb& c = palette1[windowIconColours[(y / repeat) * windowIconSide + x / repeat]];
            pixels[static_cast<std::size_t>(y) * iconSide + x] =
                0xFF000000u | (Uint32{c.r} << 16) | (Uint32{c.g} << 8) | c.b;
        }
    }
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), iconSide, iconSide, 32,
                                                           iconSide * 4, SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) return;  // a window without its icon is still the game
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}
