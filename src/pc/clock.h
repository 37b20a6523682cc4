// SPDX-License-Identifier: GPL-3.0-or-later
// The PC timer: 1193182 / 65536 ticks a second. The time of day the game reads
// moves only once a tick, and the one-second event counts ticks too.
#pragma once

#include <cstdint>
#include <functional>

inline constexpr double pitFrequency = 1193182.0;
inline constexpr double ticksPerSecond = pitFrequency / 65536.0;  // 18.2065

// Tick number of host time t (seconds since midnight, not wrapping).
std::int64_t tickAt(double t);
// Host time at which tick n begins.
double tickStart(std::int64_t n);
// clockSeconds during tick n: the tick's time of day in hundredths, as a float.
float clockSecondsAtTick(std::int64_t n);

// Uniform floats in [0, 1), restartable from a seed.
class Random {
public:
    Random() { seed(0.0f); }
    void seed(float s);
    float next();

private:
    std::uint64_t state_ = 0;
};

// The one-second event: while enabled it is raised every 18 ticks; raises that
// come before the handler has run count once.
class SecondTick {
public:
    static constexpr int ticksPerRaise = 18;

    void arm(std::function<void()> handler) { handler_ = std::move(handler); }
    void enable();   // from disabled: a fresh interval starts
    void disable();  // drops a raise not yet handled
    bool enabled() const { return enabled_; }

    void tick();  // one timer tick has passed
    // Runs the handler once if a raise is pending. Returns whether it ran.
    bool service();

private:
    std::function<void()> handler_;
    bool enabled_ = false;
    bool pending_ = false;
    int ticks_ = 0;
};
