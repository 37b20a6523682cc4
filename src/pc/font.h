// SPDX-License-Identifier: GPL-3.0-or-later
// The 8 x 8 code-page-437 font of the graphics screen. Row 0 is the top row; bit 7
// of a row byte is the leftmost pixel.
#pragma once

#include <array>
#include <cstdint>

using Glyph = std::array<std::uint8_t, 8>;

extern const std::array<Glyph, 256> cp437Font;
