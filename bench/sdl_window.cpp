// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of a first frame on SDL 2: SDL's video started, a window as large
// as the game's with SDL's software renderer, as the game makes it, and one
// frame of stripes drawn in it; nothing else. bench/first_picture times it
// from outside exactly as it times the game: what the game takes beyond this
// is its own.
//   sdl_window      (shows its window until it is closed or killed)
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

int main() {
    setenv("XCOMPOSEFILE", "/dev/null", 0);
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    }
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("sdl_window", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, 960, 600, SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer =
        window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Texture* texture = renderer != nullptr
                               ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                   SDL_TEXTUREACCESS_STREAMING, 320, 200)
                               : nullptr;
    if (texture == nullptr) return 1;
    std::vector<std::uint32_t> stripes(320 * 200);
    for (std::size_t i = 0; i < stripes.size(); ++i)
        stripes[i] = (i / 4) % 2 == 0 ? 0xFF000000u : 0xFFFFFFFFu;
    SDL_UpdateTexture(texture, nullptr, stripes.data(), 320 * 4);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    SDL_Event event;
    while (SDL_WaitEvent(&event) != 0 && event.type != SDL_QUIT) {
    }
    SDL_Quit();
    return 0;
}
