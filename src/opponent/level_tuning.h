// SPDX-License-Identifier: GPL-3.0-or-later
// What makes one level of the computer player differ from another. Every level
// plays by the same rules of the hand: a key is held as long as a person holds
// one and pressed at most ten times a second; what differs is how soon it acts
// on what it sees, how often it misjudges and what it dares.
#pragma once

#include "services/opponent_choice.h"

namespace computer {

// The shortest a person holds a key down, and the least time from one press
// to the next (ten presses a second).
inline constexpr double shortestHold_s = 0.060;
inline constexpr double shortestPressGap_s = 0.100;

struct LevelTuning {
    double reaction_s;     // from the screen changing to acting on it
    double pressGap_s;     // least time between two presses (at least shortestPressGap_s)
    double hold_s;         // how long a key stays down (at least shortestHold_s)
    double hesitation_s;   // a press may come up to this much later than it could
    double answer_s;       // reading a question before answering it
    double noticeChance;   // a blade coming at it is seen at all
    double slipChance;     // a turn of its blade comes a step early or late
    int plannedTurns;      // turns it plans for a thrown blade (0: it throws only in line)
    bool keepsSteering;    // follows a dodging fighter with its blade
    double caution;        // how much it avoids the line of a blade that may be thrown
    bool usesTeleporters;  // steps into one to escape or to get to its blade sooner
};

const LevelTuning& tuningOf(OpponentLevel level);

}  // namespace computer
