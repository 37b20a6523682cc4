// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/keyboard_limit.h"

#include <algorithm>

namespace net {

// Tracks which keys are down and spends one press from a refilling allowance for each accepted
// keyDown; releases cost nothing, but one whose press was dropped is dropped too.
bool KeyboardLimit::accept(const HostEvent& event, double now_s) {
    const auto key = static_cast<std::size_t>(event.key);
    if (event.type == HostEvent::Type::keyUp) {
        if (held_.test(key)) {
            held_.reset(key);
            return true;
        }
    } else if (event.type == HostEvent::Type::keyDown && !held_.test(key)) {
        // Negative until the first press; later, 0.25 s adds 3 presses.
        if (refilled_s_ >= 0)
            presses_ = std::min(pressesAtOnce,
                                presses_ + std::max(0.0, now_s - refilled_s_) * pressesPerSecond);
        refilled_s_ = now_s;
        if (presses_ >= 1) {
            presses_ -= 1;
            held_.set(key);
            return true;
        }
    }
    ++dropped_;
    return false;
}

}  // namespace net
