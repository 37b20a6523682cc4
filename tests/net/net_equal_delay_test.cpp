// SPDX-License-Identifier: GPL-3.0-or-later
// Equal delay: the host's own keys held back half the round trip while it is
// on, in order, and on by itself only over a slow line.
#include <gtest/gtest.h>

#include "net/equal_delay.h"

using namespace net;

namespace {

HostEvent press(PcKey key) {
    return {HostEvent::Type::keyDown, key, false};
}

}  // namespace

TEST(NetEqualDelay, OurKeysWaitHalfTheRoundTripAndKeepTheirOrder) {
    EqualDelay delay(EqualDelayMode::on);
    delay.setRoundTrip(0.200);
    ASSERT_TRUE(delay.active());
    EXPECT_DOUBLE_EQ(delay.delay_s(), 0.100);
    delay.hold(press(PcKey::e), 10.0);
    EXPECT_FALSE(delay.due(10.05));
    EXPECT_DOUBLE_EQ(*delay.nextDue_s(), 10.1);
    // The line gets faster: a later key never overtakes an earlier one.
    delay.setRoundTrip(0.050);
    delay.hold(press(PcKey::d), 10.02);
    const auto first = delay.due(10.1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->key, PcKey::e);
    const auto second = delay.due(10.1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->key, PcKey::d);
    EXPECT_FALSE(delay.nextDue_s());
}

TEST(NetEqualDelay, AutomaticComesOnOverFortyMillisecondsAndGoesUnderThirty) {
    struct Step {
        std::optional<double> roundTrip_s;
        bool active;
    };
    const Step steps[] = {
        {0.010, false}, {0.035, false}, {0.041, true},         {0.035, true},  // between: as it was
        {0.029, false}, {0.200, true},  {std::nullopt, false},                 // nobody plays
    };
    EqualDelay delay(EqualDelayMode::automatic);
    for (const auto& [rtt, active] : steps) {
        delay.setRoundTrip(rtt);
        EXPECT_EQ(delay.active(), active) << rtt.value_or(-1);
    }
    EqualDelay off(EqualDelayMode::off);
    off.setRoundTrip(0.5);
    EXPECT_FALSE(off.active());
    off.hold(press(PcKey::e), 1.0);
    EXPECT_TRUE(off.due(1.0)) << "off: at once";
    EqualDelay on(EqualDelayMode::on);
    on.setRoundTrip(0.001);
    EXPECT_TRUE(on.active());
}
