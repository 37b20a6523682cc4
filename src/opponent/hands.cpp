// SPDX-License-Identifier: GPL-3.0-or-later
#include "opponent/hands.h"

#include <algorithm>
#include <cmath>

namespace computer {

bool Hands::press(PcKey key, double now_s, double hold_s, double gap_s, double seen_s) {
    if (!freeAt(now_s)) return false;
    // On a whole microsecond, as a recording of the session writes it, so that
    // the recording replays every key at the very moment it came.
    now_s = std::max(now_s, std::ceil(now_s * 1e6) / 1e6);
    events_.push_back({now_s, {HostEvent::Type::keyDown, key}});
    events_.push_back({now_s + hold_s, {HostEvent::Type::keyUp, key}});
    nextPress_s_ = now_s + std::max(gap_s, hold_s);
    holding_ = true;
    log_.push_back({key, now_s, now_s + hold_s, seen_s});
    return true;
}

std::optional<HostEvent> Hands::take(double now_s) {
    if (events_.empty() || events_.front().at_s > now_s) return std::nullopt;
    const HostEvent event = events_.front().event;
    events_.pop_front();
    if (event.type == HostEvent::Type::keyUp) holding_ = false;
    return event;
}

void Hands::withdraw() {
    if (events_.empty() || events_.front().event.type != HostEvent::Type::keyDown) return;
    events_.clear();
    holding_ = false;
    if (!log_.empty()) log_.pop_back();
}

}  // namespace computer
