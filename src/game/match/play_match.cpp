// SPDX-License-Identifier: GPL-3.0-or-later
// The match: the arena, rounds until one player (or both at once) reaches the
// target score, the result, and back to the menu.
#include <string_view>

#include "game/match/match_state.h"
#include "game/screens.h"
#include "game/sound/effects.h"

namespace {

enum class Result { player1Won, player2Won, drawn };

std::optional<Result> matchResult(const Match& m, std::int16_t targetScore) {
    if (m.score2 == m.score1 && targetScore == m.score1) return Result::drawn;
    if (targetScore == m.score1) return Result::player1Won;
    if (targetScore == m.score2) return Result::player2Won;
    return std::nullopt;
}

void showResult(Match& m, Result result) {
    std::string_view message;
    switch (result) {
        case Result::player1Won:
            risingFanfare(m.pc);
            m.pc.disableSecondTick();
            fallingFanfare(m.pc);
            message = "HA VINTO IL GIOCATORE UNO!";
            break;
        case Result::player2Won:
            fallingFanfare(m.pc);
            m.pc.disableSecondTick();
            risingFanfare(m.pc);
            message = "HA VINTO IL GIOCATORE DUE!";
            break;
        case Result::drawn:
            m.pc.disableSecondTick();
            drawSound(m.pc);
            message = "SCONTRO FINITO IN PARITA'!";
            break;
    }
    m.pc.drawBox(48, 91, 272, 108, 1);
    m.pc.drawBox(49, 92, 271, 107, 2);
    m.pc.setCursor(13, 21 - static_cast<int>(message.size() / 2));
    m.pc.printText(message);
    m.pc.setCursor(25, 1);
    m.pc.printText("    PREMI SPAZIO PER TORNARE AL MENU    ");
    // Only Space leaves the result; Esc is not taken here.
    while (m.pc.pollKey() != " ") {
    }
}

// Rounds until the match is decided and its result shown; false when a player
// left with Esc.
bool playRounds(Match& m) {
    for (;;) {
        setUpRound(m);
        if (const auto result = matchResult(m, m.rules.targetScore)) {
            showResult(m, *result);
            return true;
        }
        if (!startDialogue(m)) return false;
        showCheer(m);
        startClock(m);
        const auto outcome = runRound(m);
        if (!outcome || !endRound(m, *outcome)) return false;
        clearRoundPieces(m);
    }
}

void leaveMatch(Match& m) {
    leaveSound(m.pc);
    m.pc.disableSecondTick();
    m.settings().teleporterCount = m.savedTeleporterCount;
}

}  // namespace

void playMatch(Game& game) {
    Match match(game);
    enterMatch(match);
    if (prepareArena(match)) playRounds(match);
    leaveMatch(match);
}
