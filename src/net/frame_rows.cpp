// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/frame_rows.h"

#include "services/changed_rows.h"

namespace net {

namespace {

const std::uint8_t* rowOf(const Frame& frame, int y) {
    return frame.data() + static_cast<std::size_t>(y) * screenWidth;
}

// Puts four pixels in a byte, the first in the top two bits: 1, 2, 3, 0 become 01101100, or 0x6C.
// Only the low two bits of a pixel survive.
void pack(const std::uint8_t* pixels, std::uint8_t* out) {
    for (int i = 0; i < packedRowBytes; ++i) {
        const std::uint8_t* p = pixels + 4 * i;
        out[i] = static_cast<std::uint8_t>(((p[0] & 3) << 6) | ((p[1] & 3) << 4) |
                                           ((p[2] & 3) << 2) | (p[3] & 3));
    }
}

}  // namespace

// The bytes are the XOR of old and new, so they are right only for a receiver whose frame equals
// `guestHas`. With `everyRow`, an unchanged row is sent as zeros.
std::optional<Rows> changedRows(const Frame& guestHas, const Frame& now, bool everyRow) {
    Rows rows;
    std::array<std::uint8_t, packedRowBytes> before{};
    std::array<std::uint8_t, packedRowBytes> after{};
    for (int y = 0; y < screenHeight; ++y) {
        if (!everyRow && !rowDiffers(guestHas, now, y)) continue;
        rows.changed.set(static_cast<std::size_t>(y));
        pack(rowOf(guestHas, y), before.data());
        pack(rowOf(now, y), after.data());
        for (int i = 0; i < packedRowBytes; ++i)
            rows.packedXor.push_back(before[i] ^ after[i]);
    }
    if (rows.changed.none()) return std::nullopt;
    return rows;
}

// Takes the packed rows in ascending order, as changedRows wrote them. XOR is its own inverse, so
// applying the same rows twice would undo them.
void applyRows(const Rows& rows, Frame& frame) {
    std::size_t at = 0;
    for (int y = 0; y < screenHeight; ++y) {
        if (!rows.changed.test(static_cast<std::size_t>(y))) continue;
        // When the data runs short, the rows already applied stay and the rest keep their old
        // pixels.
        if (at + packedRowBytes > rows.packedXor.size()) return;
        std::uint8_t* pixels = frame.data() + static_cast<std::size_t>(y) * screenWidth;
        for (int i = 0; i < packedRowBytes; ++i) {
            const std::uint8_t x = rows.packedXor[at + static_cast<std::size_t>(i)];
            // The shifts 6, 4, 2, 0 undo the order of pack.
            for (int p = 0; p < 4; ++p)
                pixels[4 * i + p] ^= static_cast<std::uint8_t>((x >> (6 - 2 * p)) & 3);
        }
        at += packedRowBytes;
    }
}

}  // namespace net
