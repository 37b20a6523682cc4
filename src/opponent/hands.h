// SPDX-License-Identifier: GPL-3.0-or-later
// The computer's hands on the keyboard: a key goes down, stays down as long as
// a person holds one, and comes up; the next press waits its turn. Every press
// is kept in a log, with when it was decided and on what was seen.
#pragma once

#include <cstddef>
#include <deque>
#include <limits>
#include <optional>
#include <vector>

#include "pc/host.h"

namespace computer {

struct KeyPress {
    PcKey key = PcKey::none;
    double down_s = 0;  // host seconds
    double up_s = 0;
    double seen_s = 0;  // when the screen it acted on was presented
};

struct TimedKeyEvent {
    double at_s = 0;
    HostEvent event;
};

class Hands {
public:
    // Presses `key` at `now_s` for `hold_s`; the next press may come no sooner
    // than `gap_s` after this one. `seen_s` is when the screen it acts on was
    // presented. False when the hands are not free yet.
    bool press(PcKey key, double now_s, double hold_s, double gap_s, double seen_s);
    bool freeAt(double now_s) const { return now_s >= nextPress_s_ && !holding_; }
    double nextPress_s() const { return nextPress_s_; }

    // The next event, once it is due at `now_s`.
    std::optional<HostEvent> take(double now_s);
    double nextEvent_s() const {
        return events_.empty() ? std::numeric_limits<double>::infinity() : events_.front().at_s;
    }
    // Takes back a press not yet handed over (the game stands paused, or a
    // person has taken the side over); a key already down comes up as planned.
    void withdraw();

    const std::vector<KeyPress>& log() const { return log_; }

private:
    std::deque<TimedKeyEvent> events_;
    double nextPress_s_ = -std::numeric_limits<double>::infinity();
    bool holding_ = false;
    std::vector<KeyPress> log_;
};

}  // namespace computer
