// SPDX-License-Identifier: GPL-3.0-or-later
// The joining side of a game over the network: no Machine, no files, only a
// terminal. It shows the host's frames, plays the host's tones a little later
// than the host (so that a late packet still comes in time) and sends our keys.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>

#include "net/join_link.h"
#include "pc/host.h"

namespace net {

// Puts the host's tones on our clock. The two clocks stand apart by the time
// a message takes on its way plus whatever their zeros differ by; the fastest
// message seen tells that best, and a fixed delay on top absorbs the jitter.
class ToneClock {
public:
    explicit ToneClock(double delay_s) : delay_s_(delay_s) {}
    // The tone in our time, received at `now_s`; it never overlaps the last.
    Tone place(const ToneMessage& message, double now_s);

private:
    double delay_s_;
    std::optional<double> offset_s_;  // our clock minus the host's, at the fastest
    double lastEnd_s_ = 0;
};

struct JoinOptions {
    double toneDelay_s = 0.06;
    // For measurements: the milliseconds from each key we pressed to the
    // frame that answers it: the first the host showed after its game took
    // the key, as it is shown here.
    std::function<void(double ms)> keyAnswered;
};

// Runs until the host ends the game (status 0), we close our window (0) or
// the host is lost (1). `terminal` is woken from its waits by the link's
// wake-up, so that a frame is shown as soon as it comes.
int runJoinTerminal(Host& terminal, JoinLink& link, const JoinOptions& options, std::ostream& out);

}  // namespace net
