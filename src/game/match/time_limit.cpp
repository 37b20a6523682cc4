// SPDX-License-Identifier: GPL-3.0-or-later
// The round's countdown on the last two columns of row 25, with a tick for each
// of the last ten seconds.
#include <algorithm>
#include <string>

#include "game/match/match_state.h"

bool showTime(Match& m) {
    const std::int16_t timeLimit = m.rules.timeLimit;
    const std::int16_t elapsed = m.game.elapsedSeconds;
    m.pc.setCursor(25, 39);
    const int remaining = timeLimit - elapsed;
    if (remaining < 10) {
        m.pc.printText(" ");  // clears the tens digit
        if (elapsed != m.lastBeepSecond) {
            m.lastBeepSecond = elapsed;
            m.pc.tone(4777, 0.05f);
        }
    }
    // Never below 0: a minus sign would run past the end of the row.
    m.pc.printText(std::to_string(std::max(remaining, 0)));
    // At or past the limit, so that a second that slipped by in a long pass
    // still ends the round.
    return elapsed >= timeLimit;
}
