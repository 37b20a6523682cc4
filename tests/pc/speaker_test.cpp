// SPDX-License-Identifier: GPL-3.0-or-later
#include "pc/speaker.h"

#include <gtest/gtest.h>

#include "pc/clock.h"

namespace {

struct StepCase {
    float ticks;
    int steps;
};
// Steps are ticks times 22, rounded. The quarters are exact in a float, so 5.5, 16.5 and 27.5 are
// true halves and give 6, 16 and 28; rounding halves up would give 17 for the second.
constexpr StepCase stepCases[] = {
    {0.03f, 1},  // 0.66 steps
    {0.02f, 0},  // 0.44 steps: no tone at all
    {0.0f, 0},    {-2.0f, 0},   {1.0f, 22},
    {0.5f, 11},   {18.2f, 400}, {0.25f, 6},  // 5.5 steps: halves go to the even neighbour
    {0.75f, 16},                             // 16.5
    {1.25f, 28},                             // 27.5
    {0.0227f, 0},                            // 0.4994
    {0.0228f, 1},                            // 0.5016
};

TEST(Speaker, DurationsAreRoundedTo22ndsOfATickHalvesToEven) {
    for (auto [ticks, steps] : stepCases)
        EXPECT_EQ(toneSteps(ticks), steps) << ticks;
}

TEST(Speaker, ToneSecondsIsTheRoundedLengthInClockTicks) {
    EXPECT_DOUBLE_EQ(toneSeconds(1.0f), 1.0 / ticksPerSecond);
    // The length comes from the rounded steps: 0.03 ticks last one whole step, 1/22 of a tick.
    EXPECT_DOUBLE_EQ(toneSeconds(0.03f), 1.0 / 22.0 / ticksPerSecond);
    EXPECT_DOUBLE_EQ(toneSeconds(0.25f), 6.0 / 22.0 / ticksPerSecond);
    EXPECT_EQ(toneSeconds(0.02f), 0.0);
}

TEST(Speaker, ValidFrequenciesAreARestOr37To32767) {
    struct Case {
        int f;
        bool valid;
    };
    for (auto [f, valid] : {Case{0, true}, Case{37, true}, Case{440, true}, Case{32767, true},
                            Case{36, false}, Case{1, false}, Case{-1, false}, Case{32768, false}}) {
        EXPECT_EQ(validToneFrequency(f), valid) << f;
    }
}

TEST(Speaker, TheTimerSoundsTheNearestFrequencyItsDivisorAllows) {
    struct Case {
        int f;
        int divisor;
        double sounded;
    };
    // The divisor is the timer's 1193182 Hz over the frequency, rounded to a whole number. For
    // 32767 that is 36.41, so 36, which sounds 1193182 / 36 = 33143.94. High notes stray furthest
    // because their divisors are small. A rest has divisor 0 and must not be divided by.
    for (auto [f, divisor, sounded] :
         {Case{440, 2712, 439.9638}, Case{37, 32248, 37.0002}, Case{32767, 36, 33143.9444},
          Case{1000, 1193, 1000.1526}, Case{0, 0, 0.0}}) {
        EXPECT_EQ(pitDivisor(f), divisor) << f;
        EXPECT_NEAR(pitFrequencyOf(f), sounded, 0.001) << f;
    }
}

}  // namespace
