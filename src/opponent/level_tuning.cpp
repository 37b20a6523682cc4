// SPDX-License-Identifier: GPL-3.0-or-later
#include "opponent/level_tuning.h"

namespace computer {

namespace {

// To tune a level, change its line; bench/opponent_tournament measures the
// result against the others and the two simple players written there.
constexpr LevelTuning easy{.reaction_s = 0.45,
                           .pressGap_s = 0.18,
                           .hold_s = 0.09,
                           .hesitation_s = 0.10,
                           .answer_s = 0.6,
                           .noticeChance = 0.5,
                           .slipChance = 0.4,
                           .plannedTurns = 0,
                           .keepsSteering = false,
                           .caution = 0.0,
                           .usesTeleporters = false};
// Also the level tuningOf falls back on. It acts 0.30 s after a screen is shown at the soonest,
// and its presses are at least 0.13 to 0.18 s apart, the 0.05 s of hesitation being drawn anew for
// each press.
constexpr LevelTuning normal{.reaction_s = 0.30,
                             .pressGap_s = 0.13,
                             .hold_s = 0.08,
                             .hesitation_s = 0.05,
                             .answer_s = 0.4,
                             .noticeChance = 0.8,
                             .slipChance = 0.2,
                             .plannedTurns = 1,
                             .keepsSteering = false,
                             .caution = 0.5,
                             .usesTeleporters = false};
// pressGap_s already equals shortestPressGap_s, and OpponentHost raises anything lower to that
// limit, so a smaller value here would not make it press faster. hold_s has room only down to
// shortestHold_s, 0.060.
constexpr LevelTuning hard{.reaction_s = 0.20,
                           .pressGap_s = 0.10,
                           .hold_s = 0.07,
                           .hesitation_s = 0.02,
                           .answer_s = 0.3,
                           .noticeChance = 0.97,
                           .slipChance = 0.05,
                           .plannedTurns = 2,
                           .keepsSteering = true,
                           .caution = 1.0,
                           .usesTeleporters = true};

}  // namespace

// Any value but easy and hard, OpponentLevel::none included, gets the normal tuning. The reference
// is to a constant that lasts as long as the program, so callers may keep it.
const LevelTuning& tuningOf(OpponentLevel level) {
    switch (level) {
        case OpponentLevel::easy:
            return easy;
        case OpponentLevel::hard:
            return hard;
        default:
            return normal;
    }
}

}  // namespace computer
