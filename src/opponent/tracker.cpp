// SPDX-License-Identifier: GPL-3.0-or-later
#include "opponent/tracker.h"

#include <algorithm>

namespace computer {

namespace {

// Follows both blades and both fighters by comparing each look with what was kept from the one
// before. newRound starts the tracks afresh but leaves stepIntervals_, so the measured blade speed
// carries over between rounds. see runs seeBlade for a player before updating that fighter, and
// replaces scene_ only after both players are done, because seeBlade needs the fighters' places
// and facings from the previous look.
constexpr std::size_t keptIntervals = 15;
// Until a blade has been seen flying, guess the middle speed.
constexpr double guessedStep_s = 0.08;

bool besideTeleporter(const Scene& scene, Cell c) {
    return std::any_of(std::begin(steps), std::end(steps),
                       [&](Step s) { return scene.teleporter(c + s); });
}

}  // namespace

void Tracker::newRound(const Scene& scene, double at_s) {
    scene_ = scene;
    seenAt_s_ = at_s;
    for (int player = 1; player <= 2; ++player) {
        BladeTrack& blade = blades_[player - 1];
        blade = BladeTrack{};
        blade.cell = scene.blades[player - 1];
        blade.seenAt_s = at_s;
        blade.motion = blade.cell ? BladeMotion::lying : BladeMotion::inHand;
        FighterTrack& fighter = fighters_[player - 1];
        fighter = FighterTrack{};
        fighter.cell = scene.fighters[player - 1];
        fighter.facing = scene.facings[player - 1];
        fighter.movedAt_s = at_s;
    }
}

void Tracker::see(const Scene& scene, double at_s) {
    for (int player = 1; player <= 2; ++player) {
        seeBlade(player, scene, at_s);
        FighterTrack& fighter = fighters_[player - 1];
        const auto& now = scene.fighters[player - 1];
        if (now) {
            if (fighter.cell && *fighter.cell != *now) fighter.movedAt_s = at_s;
            // A fighter that has moved or turned shows its facing.
            if (fighter.cell &&
                (*fighter.cell != *now || fighter.facing != scene.facings[player - 1]))
                fighter.facingKnown = true;
            fighter.cell = now;
            fighter.facing = scene.facings[player - 1];
        }
    }
    scene_ = scene;
    seenAt_s_ = at_s;
}

void Tracker::seeBlade(int player, const Scene& scene, double at_s) {
    BladeTrack& blade = blades_[player - 1];
    const auto& now = scene.blades[player - 1];
    const Step ownerFacing = scene_.facings[player - 1];
    if (!now) {
        if (blade.motion == BladeMotion::flying && blade.cell &&
            besideTeleporter(scene_, *blade.cell)) {
            // Seen for a moment between the teleporter and where it lands.
            blade.motion = BladeMotion::vanishing;
            blade.seenAt_s = at_s;
        } else if (blade.motion != BladeMotion::vanishing || at_s - blade.seenAt_s > 0.3) {
            // Reached at once by a blade that went missing away from a teleporter, otherwise after
            // more than 0.3 s of vanishing. Clearing the cell makes the next sighting count as a
            // throw; a vanishing blade keeps its cell, so its return is compared with the place it
            // left.
            blade.motion = BladeMotion::inHand;
            blade.cell.reset();
        }
        return;
    }
    if (!blade.cell) {
        // Out of the hand: thrown, one cell ahead of its owner.
        blade.cell = now;
        blade.seenAt_s = at_s;
        blade.motion = BladeMotion::flying;
        const auto& owner = scene_.fighters[player - 1];
        blade.heading = owner ? stepBetween(*owner, *now) : noStep;
        // The one place that sets this; later steps can only clear it, so a blade once free stays
        // free until it is thrown again.
        blade.mayBeGuided = true;
        return;
    }
    // seenAt_s is not renewed here, so the wait runs from the first look at this cell. With the
    // guessed step of 0.08 s a blade counts as down after 3 * 0.08 + 0.06 = 0.30 s.
    if (*blade.cell == *now) {
        // A flying blade steps at least every few ticks; one that stays is down.
        if (blade.motion == BladeMotion::flying && at_s - blade.seenAt_s > 3 * bladeStep_s() + 0.06)
            blade.motion = BladeMotion::lying;
        return;
    }
    const Step step = stepBetween(*blade.cell, *now);
    if (step == noStep) {
        // A jump: through a teleporter, flying on the same way, free.
        blade.mayBeGuided = false;
    } else {
        // Only a step from flying to flying is timed; the first step of a lying blade would
        // include the time it lay still.
        if (blade.motion == BladeMotion::flying) {
            const double interval = at_s - blade.seenAt_s;
            if (interval > 0.02 && interval < 0.3) {
                stepIntervals_.push_back(interval);
                if (stepIntervals_.size() > keptIntervals)
                    stepIntervals_.erase(stepIntervals_.begin());
            }
        }
        if (step != ownerFacing) blade.mayBeGuided = false;
        blade.heading = step;
    }
    blade.motion = BladeMotion::flying;
    blade.cell = now;
    blade.seenAt_s = at_s;
}

// The median, so a single late look hardly shifts it. With an even count it is the upper of the
// middle two: 0.05, 0.06, 0.11, 0.12 gives 0.11. A copy is sorted because stepIntervals_ must stay
// in order of age for the oldest to be dropped.
double Tracker::bladeStep_s() const {
    if (stepIntervals_.empty()) return guessedStep_s;
    std::vector<double> sorted = stepIntervals_;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
}

}  // namespace computer
