// SPDX-License-Identifier: GPL-3.0-or-later
#include "pc/clock.h"

#include <cmath>
#include <cstring>

std::int64_t tickAt(double t) {
    return static_cast<std::int64_t>(std::floor(t * ticksPerSecond));
}

// n / ticksPerSecond can land a hair either side of the true boundary; nudge it to
// the first representable time that tickAt already counts as tick n.
double tickStart(std::int64_t n) {
    double t = static_cast<double>(n) / ticksPerSecond;
    while (tickAt(t) < n)
        t = std::nextafter(t, HUGE_VAL);
    while (tickAt(std::nextafter(t, -HUGE_VAL)) >= n)
        t = std::nextafter(t, -HUGE_VAL);
    return t;
}

// DOS keeps the time of day in hundredths, worked out from the tick count, so the
// value moves in steps of 5 or 6 hundredths.
float clockSecondsAtTick(std::int64_t n) {
    const std::int64_t hundredths = n * (65536 * 100) / 1193182;
    return static_cast<float>(static_cast<double>(hundredths) / 100.0);
}

namespace {
std::uint64_t splitmix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
constexpr std::uint64_t golden = 0x9E3779B97F4A7C15ull;
}  // namespace

void Random::seed(float s) {
    // The float's bits, copied (std::bit_cast is missing from some standard
    // libraries the game is built with, emscripten's among them).
    std::uint32_t bits = 0;
    static_assert(sizeof bits == sizeof s);
    std::memcpy(&bits, &s, sizeof bits);
    state_ = splitmix(bits + golden);
}

float Random::next() {
    state_ += golden;
    const std::uint64_t bits = splitmix(state_) >> 40;  // 24 bits: every float step in [0, 1)
    return static_cast<float>(bits) / 16777216.0f;
}

void SecondTick::enable() {
    if (enabled_) return;
    enabled_ = true;
    pending_ = false;
    ticks_ = 0;
}

void SecondTick::disable() {
    enabled_ = false;
    pending_ = false;
    ticks_ = 0;
}

void SecondTick::tick() {
    if (!enabled_) return;
    if (++ticks_ < ticksPerRaise) return;
    ticks_ = 0;
    pending_ = true;
}

bool SecondTick::service() {
    if (!pending_) return false;
    pending_ = false;
    if (!handler_) return false;
    handler_();
    return true;
}
