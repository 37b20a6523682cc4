// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/changed_rows.h"

#include <cstring>

bool rowDiffers(const Frame& before, const Frame& after, int y) {
    const std::size_t at = static_cast<std::size_t>(y) * screenWidth;
    return std::memcmp(before.data() + at, after.data() + at, screenWidth) != 0;
}

std::optional<RowBand> changedBand(const Frame& before, const Frame& after) {
    RowBand band;
    while (band.top < screenHeight && !rowDiffers(before, after, band.top))
        ++band.top;
    if (band.top == screenHeight) return std::nullopt;
    while (!rowDiffers(before, after, band.bottom - 1))
        --band.bottom;
    return band;
}
