// SPDX-License-Identifier: GPL-3.0-or-later
// What a player keeps in mind from one look to the next: how each blade has
// been moving, whether it lies, flies or is in its owner's hand, and how fast
// blades fly in this match.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "opponent/scene.h"

namespace computer {

enum class BladeMotion : std::uint8_t {
    lying,      // on the floor, still
    flying,     // seen moving
    inHand,     // not on the screen: its owner holds it
    vanishing,  // gone into a teleporter, about to show up elsewhere
};

struct BladeTrack {
    BladeMotion motion = BladeMotion::lying;
    std::optional<Cell> cell;  // where it was last seen
    double seenAt_s = 0;       // when it was first seen on that cell
    Step heading{};            // its last step; noStep when not known
    // Whether it may still follow its owner's facing: every step so far went
    // the way the owner faced. A teleport or a step another way sets it free.
    bool mayBeGuided = false;
};

struct FighterTrack {
    std::optional<Cell> cell;
    Step facing{};
    bool facingKnown = false;  // a round starts with no facing, whatever the picture
    double movedAt_s = 0;
};

class Tracker {
public:
    // A new round: the pieces are on their start cells again.
    void newRound(const Scene& scene, double at_s);
    // The next look, taken at `at_s`.
    void see(const Scene& scene, double at_s);

    const BladeTrack& blade(int player) const { return blades_[player - 1]; }
    const FighterTrack& fighter(int player) const { return fighters_[player - 1]; }
    const Scene& scene() const { return scene_; }
    double seenAt() const { return seenAt_s_; }
    // Seconds between two steps of a flying blade, as seen so far in the match.
    double bladeStep_s() const;
    // Tells the tracker that `player`'s facing is known from now on (the owner
    // knows when it has pressed a direction).
    void facingPressed(int player) { fighters_[player - 1].facingKnown = true; }

private:
    void seeBlade(int player, const Scene& scene, double at_s);

    Scene scene_;
    double seenAt_s_ = 0;
    std::array<BladeTrack, 2> blades_{};
    std::array<FighterTrack, 2> fighters_{};
    std::vector<double> stepIntervals_;  // the latest ones, oldest first
};

}  // namespace computer
