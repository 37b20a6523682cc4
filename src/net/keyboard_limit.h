// SPDX-License-Identifier: GPL-3.0-or-later
// No more from a guest than a keyboard can give. A key goes down only while it
// is up and comes up only while it is down (holding a key makes one press: the
// PC's typematic repeats it here, on the machine that runs the game), and the
// presses come no faster than fingers tap: a fast person taps about ten a
// second. What goes beyond is dropped and counted.
#pragma once

#include <bitset>
#include <cstdint>

#include "pc/host.h"

namespace net {

class KeyboardLimit {
public:
    // Presses a second, kept up for as long as anyone can, and the most that
    // may come together (both hands at once, a chord).
    static constexpr double pressesPerSecond = 12;
    static constexpr double pressesAtOnce = 12;

    // Whether `event`, come at `now_s`, is one a keyboard could have sent.
    bool accept(const HostEvent& event, double now_s);
    // Keys that were down, for letting them go when the guest leaves.
    const std::bitset<256>& held() const { return held_; }
    std::uint64_t dropped() const { return dropped_; }

private:
    std::bitset<256> held_;
    double presses_ = pressesAtOnce;  // presses that may come now
    double refilled_s_ = -1;
    std::uint64_t dropped_ = 0;
};

}  // namespace net
