// SPDX-License-Identifier: GPL-3.0-or-later
// One round: the pieces on their start cells, the scoreboard, both players'
// fire keys to begin, the cheer and the clock, then the free-running round loop.
#include <cmath>
#include <string>

#include "game/arena/tiles.h"
#include "game/match/match_state.h"
#include "game/sound/effects.h"

namespace {

// Resets state only; the drawing is left to the two functions below. Old and current positions
// start out equal, so code that erases by oldX and oldY, such as eraseFighter after a time-up,
// hits the right cell even if nobody has moved.
void placeOnStartCells(Match& m, Player p) {
    const Side& side = sideOf(p);
    Fighter& f = m.fighters[p];
    f.x = f.oldX = side.startX;
    f.y = f.oldY = side.startY;
    f.faceDx = f.faceDy = 0;
    f.moveDx = f.moveDy = 0;
    f.walkFrame = 0;
    f.tileBase = side.startTile;

    // The deadlines, the step direction and the other spin frame carry over
    // from the last round: a throw sets what it needs.
    Blade& b = m.blades[p];
    b.state = BladeState::lying;
    b.x = b.oldX = side.bladeStartX;
    b.y = b.oldY = side.bladeStartY;
    b.frame = 0;
    b.tileBase = side.bladeTile;
}

// Screen and grid are written together, so the cell shows the fighter and also holds its code.
void drawFighterOnStartCell(Match& m, Player p) {
    const Side& side = sideOf(p);
    drawCell(m.game, side.startX, side.startY, side.startTile);
    m.grid()(side.startX, side.startY) = side.fighterCode;
}

void drawBladeOnStartCell(Match& m, Player p) {
    const Side& side = sideOf(p);
    drawCell(m.game, side.bladeStartX, side.bladeStartY, side.bladeTile);
    m.grid()(side.bladeStartX, side.bladeStartY) = side.bladeCode;
}

// The end-of-round message overwrites all of row 1, so the scores are printed afresh each round.
// From column 5 the text reaches at least column 32, which covers the longest message, in columns
// 10 to 31.
void showScoreboard(Match& m) {
    m.pc.setCursor(1, 5);
    m.pc.printText("GIOCATORE 1:");
    m.pc.printNumber(m.score1);
    m.pc.printText("<>");
    m.pc.printNumber(m.score2);
    m.pc.printText(":2 GIOCATORE");
}

// False when Esc was pressed instead.
bool waitForFire(Match& m, int fireKey) {
    for (;;) {
        const int key = upperCased(m.pc.waitKey());
        if (key == escKey) return false;
        if (key == fireKey) return true;
    }
}

}  // namespace

// playRounds calls this before it tests for a result, so the final score is already on the
// scoreboard when the winner is announced.
void setUpRound(Match& m) {
    placeOnStartCells(m, player1);
    placeOnStartCells(m, player2);
    m.teleFrame = 0;
    m.teleNextTime = 0;
    // Levels 1, 2 and 3 give ranges of 39, 19 and 13, so a higher level means a shorter throw. The
    // level must not be 0, as it is the divisor.
    m.bladeRange =
        static_cast<std::int16_t>(std::floor(39.0f / static_cast<float>(m.rules.rangeLevel)));

    showScoreboard(m);
    drawFighterOnStartCell(m, player1);
    drawFighterOnStartCell(m, player2);
    drawBladeOnStartCell(m, player1);
    drawBladeOnStartCell(m, player2);
}

bool startDialogue(Match& m) {
    m.pc.setCursor(25, 1);
    m.pc.printText("       GIOCATORE UNO PREMI FUOCO!       ");
    if (!waitForFire(m, tabKey)) return false;
    commandSound(m.pc);
    // Both prompts are 26 characters long and start in column 8, so the second replaces the first
    // exactly.
    m.pc.setCursor(25, 8);
    m.pc.printText("GIOCATORE DUE PREMI FUOCO!");
    if (!waitForFire(m, enterKey)) return false;
    m.pc.setCursor(25, 1);
    m.pc.printText(std::string(40, ' '));
    return true;
}

void startClock(Match& m) {
    // The count is zeroed before the tick is enabled; showTime compares it with the limit, and a
    // leftover value could end the new round at once.
    m.game.elapsedSeconds = 0;
    if (m.rules.timeLimit != 0) {
        m.pc.setCursor(25, 39);
        m.pc.printText(std::to_string(m.rules.timeLimit));
    }
    m.pc.enableSecondTick();
    m.lastBeepSecond = 0;
    roundStartSound(m.pc);
}

std::optional<RoundOutcome> runRound(Match& m) {
    for (;;) {
        m.pc.setKeyboardLocks(gameKeyboardLocks);
        // The test for 0 must come first: without a limit, showTime would find 0 seconds elapsed
        // already enough and end the round.
        if (m.rules.timeLimit != 0 && showTime(m)) return RoundOutcome::timeUp;
        if (m.settings().teleporterCount != 0) animateTeleporters(m);
        redrawFighter(m, player1);
        redrawFighter(m, player2);
        // Player 1 goes first here and in the moves below, and the first outcome ends the pass, so
        // one round never yields two.
        if (auto outcome = advanceBlade(m, player1)) return outcome;
        if (auto outcome = advanceBlade(m, player2)) return outcome;
        const std::string key = upperCased(m.pc.pollKey());
        if (key == "\x1b") return std::nullopt;
        dispatchKey(m, key);
        if (auto outcome = moveFighter(m, player1)) return outcome;
        if (auto outcome = moveFighter(m, player2)) return outcome;
    }
}

// The walls and teleporters stay; everything the round put in the arena goes.
void clearRoundPieces(Match& m) {
    const Fighter& f1 = m.fighters[player1];
    const Fighter& f2 = m.fighters[player2];
    const Blade& b1 = m.blades[player1];
    const Blade& b2 = m.blades[player2];
    // A burst stays within 3 pixels of the centre of the fighter's cell, so blanking that cell
    // wipes it too. The old cells are cleared as well, because teleportFighter changes x and y
    // without touching oldX and oldY.
    drawCell(m.game, f1.x, f1.y, 0);
    drawCell(m.game, f2.x, f2.y, 0);
    m.grid()(f1.x, f1.y) = emptyCell;
    m.grid()(f2.x, f2.y) = emptyCell;
    clearCell(m, f1.oldX, f1.oldY);
    clearCell(m, f2.oldX, f2.oldY);
    clearCell(m, b1.oldX, b1.oldY);
    clearCell(m, b2.oldX, b2.oldY);
    m.grid()(b1.x, b1.y) = emptyCell;
    m.grid()(b2.x, b2.y) = emptyCell;
}
