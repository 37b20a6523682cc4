// SPDX-License-Identifier: GPL-3.0-or-later
// Player 1 steers with E D S F and throws with TAB; player 2 with the keypad's
// 8 5 4 6 and Enter. Everything else that tells the two sides apart is here.
#include "game/match/match_state.h"
#include "game/sound/effects.h"

namespace {

constexpr Side side1{
    .fighterCode = fighter1Code,
    .bladeCode = blade1Code,
    .opponentCode = fighter2Code,
    .otherBladeCode = blade2Code,
    .startX = 1,
    .startY = 11,
    .startTile = 8,
    .bladeStartX = 1,
    .bladeStartY = 12,
    .bladeTile = 12,
    .stepEffect = fighter1StepSound,
    .takeEffect = blade1BackSound,
    .throwEffect = fighter1ThrowSound,
    .releaseEffect = blade1FreeSound,
    .throwFrame = 1,
    .throwAltFrame = 0,
    .hitOnFighter = RoundOutcome::fighter1Hit,
    .strike = RoundOutcome::fighter2Hit,
    .burstColour = 1,
};

constexpr Side side2{
    .fighterCode = fighter2Code,
    .bladeCode = blade2Code,
    .opponentCode = fighter1Code,
    .otherBladeCode = blade1Code,
    .startX = 38,
    .startY = 11,
    .startTile = 20,
    .bladeStartX = 38,
    .bladeStartY = 10,
    .bladeTile = 22,
    .stepEffect = fighter2StepSound,
    .takeEffect = blade2BackSound,
    .throwEffect = fighter2ThrowSound,
    .releaseEffect = blade2FreeSound,
    .throwFrame = 0,
    .throwAltFrame = 1,
    .hitOnFighter = RoundOutcome::fighter2Hit,
    .strike = RoundOutcome::fighter1Hit,
    .burstColour = 3,
};

}  // namespace

const Side& sideOf(Player p) {
    return p == player1 ? side1 : side2;
}
