// SPDX-License-Identifier: GPL-3.0-or-later
// The order in which the window tries SDL's renderers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Indices into `drivers` (SDL's render drivers, in SDL's order) in the order to
// try them: the one named by `asked` (SDL_RENDER_DRIVER, matched without regard
// to case) first, then the software renderer, which needs no GPU and starts
// fastest, then the accelerated ones in SDL's order. Every driver comes once.
std::vector<int> rendererOrder(const std::vector<std::string>& drivers, std::string_view asked);
