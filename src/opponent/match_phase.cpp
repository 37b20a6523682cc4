// SPDX-License-Identifier: GPL-3.0-or-later
#include "opponent/match_phase.h"

#include <string_view>

namespace computer {

namespace {

// Works out the state of a match by searching the bottom line for known prompts and, failing
// those, the top line for the scoreboard. The first text found decides, so a prompt wins even
// while the scores still stand above it. When nothing is found the reading keeps its defaults:
// elsewhere, no player asked, scores of 0.
bool has(const std::string& line, std::string_view text) {
    return line.find(text) != std::string::npos;
}

// The scoreboard: "GIOCATORE 1: 3 <> 2 :2 GIOCATORE" from column 5. Nothing
// when the top line holds something else.
bool readScoreboard(const std::string& line, PhaseReading& reading) {
    const std::size_t left = line.find("GIOCATORE 1:");
    const std::size_t middle = line.find("<>");
    const std::size_t right = line.find(":2 GIOCATORE");
    if (left == std::string::npos || middle == std::string::npos || right == std::string::npos ||
        !(left < middle && middle < right))
        return false;
    // Anything but a digit is skipped, so spaces around a score do no harm; a stretch without
    // digits gives 0.
    auto number = [&line](std::size_t from, std::size_t to) {
        int value = 0;
        for (std::size_t i = from; i < to; ++i) {
            if (line[i] >= '0' && line[i] <= '9') value = value * 10 + (line[i] - '0');
        }
        return value;
    };
    // 12 is the length of "GIOCATORE 1:" and 2 that of "<>". Starting after the label keeps its
    // own 1 out of the score, so "GIOCATORE 1: 3 <> 2 :2 GIOCATORE" gives 3 and 2.
    reading.score1 = number(left + 12, middle);
    reading.score2 = number(middle + 2, right);
    return true;
}

}  // namespace

PhaseReading readPhase(const Sight& sight) {
    PhaseReading reading;
    const std::string& bottom = sight.bottomLine;
    if (has(bottom, "premi fuoco se va bene")) {
        reading.phase = MatchPhase::arenaOffered;
        // An offer that does not name "Giocatore UNO" is taken as put to player 2.
        reading.askedPlayer = has(bottom, "Giocatore UNO") ? 1 : 2;
    } else if (has(bottom, "GIOCATORE UNO PREMI FUOCO!")) {
        reading.phase = MatchPhase::roundStart;
        reading.askedPlayer = 1;
    } else if (has(bottom, "GIOCATORE DUE PREMI FUOCO!")) {
        reading.phase = MatchPhase::roundStart;
        reading.askedPlayer = 2;
    } else if (has(bottom, "PREMI SPAZIO PER CONTINUARE!")) {
        reading.phase = MatchPhase::roundOver;
    } else if (has(bottom, "PREMI SPAZIO PER TORNARE AL MENU")) {
        reading.phase = MatchPhase::matchOver;
    } else if (readScoreboard(sight.topLine, reading)) {
        reading.phase = MatchPhase::round;
    }
    return reading;
}

}  // namespace computer
