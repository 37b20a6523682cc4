// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/equal_delay.h"

#include <algorithm>

namespace net {

void EqualDelay::setRoundTrip(std::optional<double> roundTrip_s) {
    roundTrip_s_ = roundTrip_s.value_or(0);
    const bool someonePlays = roundTrip_s.has_value();
    switch (mode_) {
        case EqualDelayMode::off:
            active_ = false;
            break;
        case EqualDelayMode::on:
            active_ = someonePlays;
            break;
        case EqualDelayMode::automatic:
            // Between the two, as it was: a round trip that wavers around
            // one of them does not switch the delay on and off.
            if (!someonePlays || roundTrip_s_ < automaticOffBelow_s) {
                active_ = false;
            } else if (roundTrip_s_ > automaticOnAbove_s) {
                active_ = true;
            }
            break;
    }
}

void EqualDelay::hold(const HostEvent& event, double now_s) {
    double due_s = now_s + delay_s();
    if (!held_.empty()) due_s = std::max(due_s, held_.back().due_s);
    held_.push_back({due_s, event});
}

std::optional<HostEvent> EqualDelay::due(double now_s) {
    if (held_.empty() || held_.front().due_s > now_s) return std::nullopt;
    const HostEvent event = held_.front().event;
    held_.pop_front();
    return event;
}

std::optional<double> EqualDelay::nextDue_s() const {
    if (held_.empty()) return std::nullopt;
    return held_.front().due_s;
}

}  // namespace net
