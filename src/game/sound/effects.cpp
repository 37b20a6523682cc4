// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/sound/effects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "pc/machine.h"
#include "pc/rounding.h"

namespace {

// The constants of the formula effects are single-precision values; the
// arithmetic around them is done in double.
constexpr double onePointTwo = static_cast<double>(1.2f);
constexpr double minusOnePointTwo = static_cast<double>(-1.2f);

// base^exponent for an integer exponent, exact in sign for a negative base (also
// for a negative exponent), where pow() of a negative base would be no help.
double power(double base, int exponent) {
    // The power is taken of the magnitude alone and the sign put back afterwards: base -1.2 with
    // exponent 3 gives 1.728, returned as -1.728.
    const double magnitude = std::pow(std::fabs(base), exponent);
    // Odd is tested as "not 0" because the remainder of a negative odd exponent is -1, not 1.
    return (base < 0 && exponent % 2 != 0) ? -magnitude : magnitude;
}

// (-1)^i as an integer.
int alternating(int i) {
    return i % 2 == 0 ? 1 : -1;
}

// A fresh draw from the game's generator: 0 .. n-1.
int rnd(Machine& pc, int n) {
    // n must be at least 1, or the clamp below gets crossed bounds. With n = 5, a draw of 0.5
    // gives floor(2.5) = 2.
    const int r = static_cast<int>(std::floor(static_cast<double>(pc.random()) * n));
    // Holds the result to n - 1 should the product come out as n.
    return std::clamp(r, 0, n - 1);
}

// One pair of the rising and falling result fanfares.
void fanfarePair(Machine& pc, std::int16_t i) {
    pc.tone(5 * i + 30, 0.1f);
    // At i = 13 this is 580 + 1 + about 10.7, near 592; by i = 41 the power term has grown to
    // about 1764 and carries the pitch to about 2345.
    pc.tone(nearestInt(580 - alternating(i) + std::pow(onePointTwo, i)), 0.2f);
}

// The sound of a fighter being struck: one of five bursts, chosen once.
void strikeSound(Machine& pc) {
    // The draw of 0 to 4 becomes 1 to 5, and the default branch takes the 5.
    switch (rnd(pc, 5) + 1) {
        case 1:
            for (std::int16_t i = -5; i <= 12; ++i)
                pc.tone(170 - 4 * i * alternating(i), 0.3f);
            break;
        case 2:
            for (std::int16_t i = 1; i <= 10; ++i) {
                // Dividing by i to the power 1.2 makes the pitch fall, ever more slowly, from 2000
                // at i = 1 to about 1271 at i = 10.
                pc.tone(nearestInt(i + 1999.0 * i / std::pow(static_cast<double>(i), onePointTwo)),
                        0.1f);
            }
            break;
        case 3:
            for (std::int16_t i = -10; i <= 10; ++i) {
                pc.tone(999 - 9 * i, 0.1f);
                pc.tone(40, 0.1f);
            }
            break;
        case 4:
            for (std::int16_t i = -10; i <= 10; ++i) {
                pc.tone(999 - 10 * i, 0.1f);
                pc.tone(60, 0.1f);
            }
            break;
        default:
            for (std::int16_t i = -2; i <= 15; ++i) {
                pc.tone(1069 + 10 * i, 0.1f);
                pc.tone(110, 0.1f);
                pc.tone(590, 0.1f);
            }
            break;
    }
}

}  // namespace

void startFailedSound(Machine& pc) {
    pc.tone(300, 3.0f);
    pc.tone(230, 2.0f);
}

void exitSound(Machine& pc) {
    // Odd i gives 181 and even i gives 179, so the pitch trembles around 180.
    for (std::int16_t i = 1; i <= 10; ++i)
        pc.tone(180 - alternating(i), 1.0f);
}

void fileErrorSound(Machine& pc) {
    pc.tone(100, 1.0f);
    pc.tone(120, 1.0f);
    pc.tone(50, 2.0f);
}

void goOnSound(Machine& pc) {
    pc.tone(200, 1.0f);
}

void leaveSound(Machine& pc) {
    pc.tone(500, 1.0f);
    pc.tone(566, 1.0f);
}

void commandSound(Machine& pc) {
    pc.tone(300, 1.0f);
}
void cursorMovedSound(Machine& pc) {
    pc.tone(80, 0.1f);
}
void wallToggledSound(Machine& pc) {
    pc.tone(180, 0.1f);
}
void teleporterPlacedSound(Machine& pc) {
    pc.tone(700, 0.5f);
}

void nameTypedSound(Machine& pc) {
    pc.tone(466, 1.0f);
    pc.tone(1000, 0.1f);
}

void drawSound(Machine& pc) {
    // The sign flips and the swing grows with i: about 499, 501 and 498 at first, 495 and 506 at
    // the end.
    for (std::int16_t i = 1; i <= 10; ++i)
        pc.tone(nearestInt(500 + power(minusOnePointTwo, i)), 1.0f);
}

void risingFanfare(Machine& pc) {
    for (std::int16_t i = 13; i <= 41; ++i)
        fanfarePair(pc, i);
}

void fallingFanfare(Machine& pc) {
    // Only the order of the pairs is reversed; inside a pair the lower tone still comes first.
    for (std::int16_t i = 41; i >= 13; --i)
        fanfarePair(pc, i);
}

void timeUpSound(Machine& pc) {
    // The pitch drops faster with each step, from 1099 to 76. The bound matters: i = 34 would
    // already give 1100 - 1156 = -56.
    for (std::int16_t i = 1; i <= 32; ++i)
        pc.tone(1100 - i * i, 0.2f);
    pc.tone(37, 3.0f);
}

void fighter1StruckSound(Machine& pc) {
    strikeSound(pc);
}
void fighter2StruckSound(Machine& pc) {
    strikeSound(pc);
}

void teleportSound(Machine& pc) {
    // The middle tone climbs from 1440 to 1696 between two fixed high ones.
    for (std::int16_t i = 30; i <= 34; ++i) {
        pc.tone(8000, 0.03f);
        pc.tone(i * i + 540, 0.03f);
        pc.tone(7000, 0.04f);
    }
}

void bladeDropsSound(Machine& pc) {
    pc.tone(2322, 0.5f);
}

void arenaAcceptedSound(Machine& pc) {
    pc.tone(300, 1.0f);
    pc.tone(400, 2.0f);
    pc.tone(1000, 1.0f);
}

void roundStartSound(Machine& pc) {
    // Each step takes one draw, ten per call, so adding or dropping a step shifts the random
    // numbers drawn afterwards. The spread widens with k: 55 to 1955 at k = 100, 505 to 19505 at k
    // = 1000.
    for (std::int16_t k = 100; k <= 1000; k += 100)
        pc.tone(k / 2 + k * rnd(pc, 20) + 5, 0.5f);
}

void fighter1StepSound(Machine& pc) {
    pc.tone(100, 0.1f);
}
void fighter2StepSound(Machine& pc) {
    pc.tone(150, 0.1f);
}

void blade1BackSound(Machine& pc) {
    pc.tone(350, 0.3f);
    pc.tone(250, 0.2f);
}

// Keeps the lengths and the drop of blade1BackSound but lies 100 lower, so the ear can tell the
// blades apart.
void blade2BackSound(Machine& pc) {
    pc.tone(250, 0.3f);
    pc.tone(150, 0.2f);
}

void fighter1ThrowSound(Machine& pc) {
    pc.tone(1310, 0.03f);
    pc.tone(800, 0.03f);
    pc.tone(300, 0.05f);
}

// Shares its three lengths with fighter1ThrowSound; only the pitches differ.
void fighter2ThrowSound(Machine& pc) {
    pc.tone(1010, 0.03f);
    pc.tone(600, 0.03f);
    pc.tone(500, 0.05f);
}

void blade1FreeSound(Machine& pc) {
    pc.tone(500, 0.3f);
}
void blade2FreeSound(Machine& pc) {
    pc.tone(550, 0.3f);
}
void arenaRejectedSound(Machine& pc) {
    pc.tone(79, 1.0f);
}
