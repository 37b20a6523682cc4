// SPDX-License-Identifier: GPL-3.0-or-later
// Where in the game the screen says we are, from its text lines: the questions
// and prompts of a match, a round being played, or anywhere else.
#pragma once

#include <cstdint>

#include "opponent/screen_reading.h"

namespace computer {

enum class MatchPhase : std::uint8_t {
    elsewhere,     // the menu, the parameters, the editor, the help pages
    arenaOffered,  // "... premi fuoco se va bene"
    roundStart,    // "GIOCATORE ... PREMI FUOCO!"
    round,         // the scoreboard above a round being played
    roundOver,     // "PREMI SPAZIO PER CONTINUARE!"
    matchOver,     // "PREMI SPAZIO PER TORNARE AL MENU"
};

struct PhaseReading {
    MatchPhase phase = MatchPhase::elsewhere;
    int askedPlayer = 0;         // 1 or 2 for a question or prompt to one player; else 0
    int score1 = 0, score2 = 0;  // read from the scoreboard, during a round
};

PhaseReading readPhase(const Sight& sight);

// Whether the screen belongs to a match (everything but elsewhere).
inline bool inMatch(MatchPhase phase) {
    return phase != MatchPhase::elsewhere;
}

}  // namespace computer
