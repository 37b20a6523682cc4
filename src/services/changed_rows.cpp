// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/changed_rows.h"

#include <cstdint>
#include <cstring>

// Eight pixels at a time: a host looks at every row of an unchanged frame,
// and a byte-by-byte memcmp (WebAssembly's C library has no other) made that
// the costliest part of a timer tick in a browser.
bool rowDiffers(const Frame& before, const Frame& after, int y) {
    static_assert(screenWidth % sizeof(std::uint64_t) == 0);
    const std::size_t at = static_cast<std::size_t>(y) * screenWidth;
    for (std::size_t x = 0; x < screenWidth; x += sizeof(std::uint64_t)) {
        std::uint64_t was = 0;
        std::uint64_t is = 0;
        std::memcpy(&was, before.data() + at + x, sizeof was);
        std::memcpy(&is, after.data() + at + x, sizeof is);
        if (was != is) return true;
    }
    return false;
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
