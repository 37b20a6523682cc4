// SPDX-License-Identifier: GPL-3.0-or-later
#include "pc/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

TEST(Clock, TickStartIsTheFirstMomentOfItsTick) {
    std::vector<std::int64_t> ticks = {0,      1,       2,       3,       17,      18,       1000,
                                       786520, 1573039, 1573040, 1573041, 3146080, 100000000};
    for (std::int64_t n = 786000; n < 790000; ++n)
        ticks.push_back(n);
    for (std::int64_t n : ticks) {
        const double start = tickStart(n);
        EXPECT_EQ(tickAt(start), n) << n;
        EXPECT_EQ(tickAt(std::nextafter(start, -HUGE_VAL)), n - 1) << n;
    }
}

TEST(Clock, TicksComeAbout18Point2ASecond) {
    EXPECT_EQ(tickAt(0.0), 0);
    EXPECT_EQ(tickAt(0.054), 0);
    EXPECT_EQ(tickAt(0.055), 1);
    EXPECT_EQ(tickAt(1.0), 18);
    EXPECT_EQ(tickAt(3600.0), 65543);
    EXPECT_EQ(tickAt(43200.0), 786521);
}

struct ClockCase {
    std::int64_t tick;
    float seconds;
};
constexpr ClockCase clockCases[] = {
    {0, 0.0f},           {1, 0.05f},           {2, 0.10f},           {3, 0.16f}, {18, 0.98f},
    {786520, 43199.92f}, {1573040, 86399.85f}, {1573100, 86403.14f},  // past midnight the count
                                                                      // goes on
};

TEST(Clock, ClockSecondsIsTheTicksTimeInWholeHundredths) {
    for (auto [tick, seconds] : clockCases) {
        EXPECT_FLOAT_EQ(clockSecondsAtTick(tick), seconds) << tick;
    }
}

TEST(Clock, ClockSecondsStepsByFiveOrSixHundredths) {
    std::set<long> steps;
    for (std::int64_t n = 0; n < 2000; ++n) {
        const double step = static_cast<double>(clockSecondsAtTick(n + 1)) - clockSecondsAtTick(n);
        steps.insert(std::lround(step * 100));
    }
    EXPECT_EQ(steps, (std::set<long>{5, 6}));

    // Late in the day the float is coarser, but the value never goes backwards.
    for (std::int64_t n = 1572000; n < 1574000; ++n) {
        EXPECT_LE(clockSecondsAtTick(n), clockSecondsAtTick(n + 1)) << n;
        EXPECT_NEAR(clockSecondsAtTick(n), tickStart(n), 0.02) << n;
    }
}

TEST(Random, DrawsAreUniformIn0To1With24Bits) {
    Random random;
    random.seed(43200.05f);
    std::vector<int> buckets(10);
    double sum = 0;
    constexpr int draws = 100000;
    for (int i = 0; i < draws; ++i) {
        const float u = random.next();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        const float scaled = u * 16777216.0f;
        ASSERT_EQ(scaled, std::floor(scaled));  // a multiple of 2^-24
        sum += u;
        ++buckets[static_cast<int>(u * 10)];
    }
    EXPECT_NEAR(sum / draws, 0.5, 0.01);
    for (int b : buckets)
        EXPECT_NEAR(b, draws / 10.0, draws / 100.0);
}

std::vector<float> firstDraws(float seed, int n = 20) {
    Random random;
    random.seed(seed);
    std::vector<float> out;
    for (int i = 0; i < n; ++i)
        out.push_back(random.next());
    return out;
}

TEST(Random, SameSeedSameSequenceOtherSeedOtherSequence) {
    EXPECT_EQ(firstDraws(43200.05f), firstDraws(43200.05f));
    EXPECT_NE(firstDraws(43200.05f), firstDraws(43200.11f));
    EXPECT_NE(firstDraws(0.0f), firstDraws(1.0f));

    // Reseeding restarts the sequence in place.
    Random random;
    random.seed(7.5f);
    random.next();
    random.next();
    random.seed(7.5f);
    EXPECT_EQ(random.next(), firstDraws(7.5f, 1)[0]);
}

// SecondTick: a script of ticks, enables, disables and services, with the
// number of handler runs expected after each service.
struct SecondTickRig {
    SecondTick event;
    int runs = 0;
    SecondTickRig() {
        event.arm([this] { ++runs; });
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i)
            event.tick();
    }
};

TEST(SecondTick, RaisedEvery18TicksWhileEnabled) {
    SecondTickRig rig;
    rig.ticks(100);
    EXPECT_FALSE(rig.event.service());  // armed disabled, as at start-up
    rig.event.enable();
    for (int second = 1; second <= 5; ++second) {
        rig.ticks(17);
        EXPECT_FALSE(rig.event.service()) << second;
        rig.ticks(1);
        EXPECT_TRUE(rig.event.service()) << second;
        EXPECT_EQ(rig.runs, second);
    }
}

TEST(SecondTick, EnablingStartsAFreshInterval) {
    SecondTickRig rig;
    rig.event.enable();
    rig.ticks(10);
    rig.event.disable();
    rig.ticks(5);
    rig.event.enable();
    rig.ticks(17);
    EXPECT_FALSE(rig.event.service());
    rig.ticks(1);
    EXPECT_TRUE(rig.event.service());

    // Enabling what is already enabled does not restart the count.
    rig.ticks(10);
    rig.event.enable();
    rig.ticks(8);
    EXPECT_TRUE(rig.event.service());
    EXPECT_EQ(rig.runs, 2);
}

TEST(SecondTick, DisablingDropsAPendingRaise) {
    SecondTickRig rig;
    rig.event.enable();
    rig.ticks(18);
    rig.event.disable();
    EXPECT_FALSE(rig.event.service());
    rig.event.enable();
    EXPECT_FALSE(rig.event.service());
    EXPECT_EQ(rig.runs, 0);
}

TEST(SecondTick, RaisesBeforeTheHandlerRanCountOnce) {
    SecondTickRig rig;
    rig.event.enable();
    rig.ticks(18 * 3);
    EXPECT_TRUE(rig.event.service());
    EXPECT_FALSE(rig.event.service());
    EXPECT_EQ(rig.runs, 1);
}

}  // namespace
