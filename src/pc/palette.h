// SPDX-License-Identifier: GPL-3.0-or-later
// CGA palette 1 in its bright form: black, cyan, magenta, white. Every picture the
// game shows or writes (window, screenshots) uses these colours.
#pragma once

#include <array>
#include <cstdint>

struct Rgb {
    std::uint8_t r, g, b;
};

inline constexpr std::array<Rgb, 4> palette1{{
    {0x00, 0x00, 0x00},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0xFF},
}};
