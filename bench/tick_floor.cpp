// SPDX-License-Identifier: GPL-3.0-or-later
// The floor: a program that does nothing but wake at each of the PC's timer
// ticks, 18.2 times a second, as the game's host must while a round runs. What
// it costs is what waking costs on this machine; bench/at_rest.sh measures it
// beside the game and DOSBox, in the same run.
//   tick_floor      (runs until it is killed)
#include <ctime>

int main() {
    constexpr long nanosecondsPerSecond = 1'000'000'000L;
    // 65536 periods of the PC's 1193182 Hz timer.
    constexpr long tickNanoseconds = nanosecondsPerSecond * 65536 / 1193182;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        next.tv_nsec += tickNanoseconds;
        if (next.tv_nsec >= nanosecondsPerSecond) {
            next.tv_nsec -= nanosecondsPerSecond;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}
