// SPDX-License-Identifier: GPL-3.0-or-later
// The settings as the match plays them. The parameters screen keeps every
// setting in its range; should one arrive outside it all the same, the match
// plays the nearest value it knows instead of failing in odd ways (a target of
// 0 ends the match before it starts, a three-digit time runs off the screen).
#include <algorithm>

#include "game/match/match_state.h"

namespace {

std::int16_t clamped(std::int16_t value, std::int16_t lowest, std::int16_t highest) {
    return std::clamp(value, lowest, highest);
}

}  // namespace

MatchSettings settingsInRange(MatchSettings s) {
    s.targetScore = clamped(s.targetScore, 1, 9);
    s.speedLevel = clamped(s.speedLevel, 1, 3);
    s.rangeLevel = clamped(s.rangeLevel, 1, 3);
    s.timeLimit = clamped(s.timeLimit, 0, 90);
    if (s.arenaKind < 0 || s.arenaKind > 2) s.arenaKind = 0;
    s.teleporterCount = clamped(s.teleporterCount, 0, maxTeleporters);
    return s;
}
