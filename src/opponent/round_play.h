// SPDX-License-Identifier: GPL-3.0-or-later
// How a player plays a round, given what it knows at the moment it decides:
// the last look at the arena (taken a reaction time ago) and, for itself, the
// keys it has pressed since then. It answers with one key to press now, or
// none, and when it wants to think again if nothing new is seen before.
#pragma once

#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "opponent/tracker.h"

namespace computer {

// What a player believes of itself: what the last look showed, moved on by
// the keys it pressed after it.
struct SelfBelief {
    std::optional<Cell> cell;  // none while it is being teleported
    Step facing{};
    bool facingKnown = false;
    BladeMotion blade = BladeMotion::lying;
    std::optional<Cell> bladeCell;  // where the last look showed its blade
    bool bladeGuided = false;       // thrown and neither let go nor teleported
    int turnsSinceThrow = 0;        // steering presses since the blade left the hand
    // Direction presses not yet seen on the screen, with when they were made.
    std::vector<std::pair<double, Step>> unseenTurns;
    // Its facing at host time t, as far as its own presses tell.
    Step facingAt(double t_s, Step seenFacing) const {
        Step f = seenFacing;
        for (const auto& [at, step] : unseenTurns) {
            if (at <= t_s) f = step;
        }
        return f;
    }
};

struct RoundView {
    int player = 1;  // 1 or 2
    const Tracker& seen;
    double now_s = 0;
    double seen_s = 0;  // when the look was presented
    SelfBelief self;
    std::mt19937& random;

    int other() const { return 3 - player; }
};

struct Intent {
    enum class Kind : std::uint8_t { nothing, walk, fire };
    Kind kind = Kind::nothing;
    Step step{};
    double thinkAgain_s = std::numeric_limits<double>::infinity();

    static Intent walk(Step s) { return {Kind::walk, s}; }
    static Intent fire() { return {Kind::fire, {}}; }
    static Intent waitUntil(double at_s) { return {Kind::nothing, {}, at_s}; }
};

class RoundPlay {
public:
    virtual ~RoundPlay() = default;
    virtual void newRound() {}
    virtual Intent decide(const RoundView& view) = 0;
};

}  // namespace computer
