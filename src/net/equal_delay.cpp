// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/equal_delay.h"

#include <algorithm>

namespace net {

void EqualDelay::setRoundTrip(std::optional<double> roundTrip_s) {
    roundTrip_s_ = roundTrip_s.value_or(0);
    if (!roundTrip_s || mode_ == EqualDelayMode::off) {
        active_ = false;
    } else if (mode_ == EqualDelayMode::on) {
        active_ = true;
    } else if (roundTrip_s_ > automaticOnAbove_s) {
        active_ = true;
    } else if (roundTrip_s_ < automaticOffBelow_s) {
        active_ = false;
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
