// SPDX-License-Identifier: GPL-3.0-or-later
#include "pc/speaker.h"

#include <limits>

#include "pc/clock.h"
#include "pc/rounding.h"

int toneSteps(float d) {
    const double steps = roundHalfEven(22.0 * static_cast<double>(d));
    if (!(steps > 0)) return 0;  // also NaN
    if (steps > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(steps);
}

double toneSeconds(float d) {
    return toneSteps(d) / 22.0 / ticksPerSecond;
}

bool validToneFrequency(int f) {
    return f == 0 || (f >= 37 && f <= 32767);
}

// The timer's counter is 16 bits wide; a slower tone than it can count is out of reach.
int pitDivisor(int f) {
    if (f <= 0) return 0;
    const double divisor = roundHalfEven(pitFrequency / f);
    return divisor > 65535 ? 65535 : static_cast<int>(divisor);
}

double pitFrequencyOf(int f) {
    const int divisor = pitDivisor(f);
    return divisor == 0 ? 0.0 : pitFrequency / divisor;
}
