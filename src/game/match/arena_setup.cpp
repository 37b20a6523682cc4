// SPDX-License-Identifier: GPL-3.0-or-later
// The match's arena: the border, the arena of the chosen kind, random teleporters
// and both players' consent to play in it.
#include "game/arena/random_arena.h"
#include "game/arena/tiles.h"
#include "game/match/match_state.h"
#include "game/sound/effects.h"

namespace {

// Prepares playGrid and the screen for a match. enterMatch comes first: it fixes the rules and
// puts up the border, which prepareArena then leaves standing while it fills the inside.
// prepareArena builds the arena, adds random teleporters unless the file brought its own, and
// repeats until both players agree or one leaves. settings().teleporterCount holds the number in
// force, while m.rules keeps the number asked for.
void storeBorderWalls(Match& m) {
    for (int x = 0; x <= 39; ++x) {
        m.grid()(x, 0) = wallCell;
        m.grid()(x, 22) = wallCell;
    }
    for (int y = 0; y <= 22; ++y) {
        m.grid()(0, y) = wallCell;
        m.grid()(39, y) = wallCell;
    }
}

void drawBorder(Match& m) {
    drawBorderWalls(m.game);
    storeBorderWalls(m);
}

void clearInterior(Match& m) {
    m.pc.fillBox(8, 16, 311, 183, 0);
    for (int y = 1; y <= 21; ++y) {
        for (int x = 1; x <= 38; ++x)
            m.grid()(x, y) = emptyCell;
    }
}

// A file written by other means may hold anything; only walls and up to three
// teleporters off the start cells are played.
std::int16_t playableCode(Match& m, int x, int y, std::int16_t code) {
    if (code != wallCell && code != teleporterCell) return emptyCell;
    if (isReservedStartCell(x, y)) return emptyCell;
    // The count is the running one of copyChosenArena, so the first teleporters in row order are
    // kept and later ones become empty cells. This also keeps the index into teleX and teleY
    // within their entries 1 to 3.
    if (code == teleporterCell && m.fileTeleporterCount == maxTeleporters) return emptyCell;
    return code;
}

void copyChosenArena(Match& m) {
    // Must be 0 before the scan, since playableCode compares it with the limit for each
    // teleporter.
    m.fileTeleporterCount = 0;
    for (int y = 1; y <= 21; ++y) {
        for (int x = 1; x <= 38; ++x) {
            const std::int16_t code = playableCode(m, x, y, m.game.chosenGrid(x, y));
            m.grid()(x, y) = code;
            if (code == teleporterCell) {
                ++m.fileTeleporterCount;
                m.game.teleX[m.fileTeleporterCount] = static_cast<std::int16_t>(x);
                m.game.teleY[m.fileTeleporterCount] = static_cast<std::int16_t>(y);
            }
            // Drawn from the file's code 2, which is also the tile number. The grid then gets 300,
            // the code the match tests for, which has no tile.
            drawCell(m.game, x, y, code);
            if (code == teleporterCell) m.grid()(x, y) = teleporterCode;
        }
    }
    storeBorderWalls(m);
    // With none in the file the setting stays, and prepareArena places random ones.
    if (m.fileTeleporterCount != 0) m.settings().teleporterCount = m.fileTeleporterCount;
}

void buildArena(Match& m) {
    clearInterior(m);
    switch (m.rules.arenaKind) {
        case 1:
            generateRandomArena(m.game);
            break;
        case 2:
            copyChosenArena(m);
            break;
        default:
            break;
    }
}

// Seconds between two blade steps: 0.15, 0.06 or 0.04. Level 2 thus allows about 16 cells a
// second.
float stepIntervalFor(int speedLevel) {
    switch (speedLevel) {
        case 1:
            return 15 * 0.01f;
        case 2:
            return 6 * 0.01f;
        default:
            return 4 * 0.01f;
    }
}

enum class Answer { accepted, rejected, left };

// Only the player's own fire key agrees and plays the effect. Esc leaves, and any other key, the
// other player's fire key included, is a refusal.
Answer askPlayer(Match& m, const char* question, int fireKey, Effect accepted) {
    m.pc.setCursor(25, 3);
    m.pc.printText(question);
    const int key = upperCased(m.pc.waitKey());
    if (key == escKey) return Answer::left;
    if (key != fireKey) return Answer::rejected;
    accepted(m.pc);
    return Answer::accepted;
}

Answer askBothPlayers(Match& m) {
    const Answer first = askPlayer(m, "Giocatore UNO premi fuoco se va bene", tabKey, commandSound);
    // Player two is asked only after player one has agreed.
    if (first != Answer::accepted) return first;
    return askPlayer(m, "Giocatore DUE premi fuoco se va bene", enterKey, arenaAcceptedSound);
}

void removeRandomTeleporters(Match& m) {
    // Runs over the number really placed, which may be lower than the number asked for.
    for (int i = 1; i <= m.settings().teleporterCount; ++i) {
        m.grid()(m.game.teleX[i], m.game.teleY[i]) = emptyCell;
        drawCell(m.game, m.game.teleX[i], m.game.teleY[i], 0);
    }
}

}  // namespace

void enterMatch(Match& m) {
    // Kept because prepareArena overwrites the setting with the number of teleporters in play.
    m.savedTeleporterCount = m.settings().teleporterCount;
    m.rules = settingsInRange(m.settings());
    m.pc.setKeyboardLocks(gameKeyboardLocks);
    m.pc.clearScreen();
    drawBorder(m);
}

bool prepareArena(Match& m) {
    const bool randomArena = m.rules.arenaKind == 1;
    // The outer loop builds a whole arena; the inner one only places teleporters anew, so a
    // refused arena that is not random keeps its walls.
    for (;;) {
        buildArena(m);
        m.stepInterval = stepIntervalFor(m.rules.speedLevel);
        m.score1 = 0;
        m.score2 = 0;
        // An arena file that brings its own teleporters is played as it is.
        if (m.fileTeleporterCount != 0) return true;

        for (;;) {
            // The wish comes from m.rules, so a try that found too few free cells does not lower
            // the next one.
            m.settings().teleporterCount =
                static_cast<std::int16_t>(placeRandomTeleporters(m, m.rules.teleporterCount));
            // With no teleporters and no random walls there is nothing to agree on.
            if (m.settings().teleporterCount == 0 && !randomArena) return true;

            switch (askBothPlayers(m)) {
                case Answer::accepted:
                    return true;
                case Answer::left:
                    return false;
                case Answer::rejected:
                    break;
            }
            removeRandomTeleporters(m);
            arenaRejectedSound(m.pc);
            if (randomArena) break;  // a whole new arena, then new teleporters
        }
    }
}
