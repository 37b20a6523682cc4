// SPDX-License-Identifier: GPL-3.0-or-later
// Rounding to the nearest integer with a half going to the even neighbour, as the
// PC's BASIC rounds, whatever rounding mode the FPU happens to be in.
#pragma once

#include <cmath>

inline double roundHalfEven(double x) {
    const double down = std::floor(x);
    const double rest = x - down;
    if (rest > 0.5) return down + 1;
    if (rest < 0.5) return down;
    return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

// For values known to fit an int: pitches, columns, pixels.
inline int nearestInt(double x) {
    return static_cast<int>(roundHalfEven(x));
}
