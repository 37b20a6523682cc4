// SPDX-License-Identifier: GPL-3.0-or-later
// The end of a round: the struck fighter bursts (both do when the time ran out),
// the message, and the players' choice to go on or leave.
#include <cmath>

#include "game/arena/tiles.h"
#include "game/match/match_state.h"
#include "game/sound/effects.h"
#include "pc/rounding.h"

namespace {

constexpr const char* pressSpace = "      PREMI SPAZIO PER CONTINUARE!      ";

// One point of a burst: a colour draw, then a radius draw, around the centre of
// the fighter's cell.
void burstPoint(Match& m, Player p, float angle) {
    const Fighter& f = m.fighters[p];
    const int colour = m.pc.random() > 0.5f ? sideOf(p).burstColour : 2;
    const double r = std::floor(m.pc.random() * 3) + 1;
    const double px = 8.0 * f.x + r * std::cos(static_cast<double>(angle)) + 4;
    const double py = 8.0 * f.y + r * std::sin(static_cast<double>(angle)) + 12;
    m.pc.setPixel(nearestInt(px), nearestInt(py), colour);
}

// The 21 angles 0, 0.3, ... 6.0, summed up in single precision.
template <typename DrawAt>
void forEachBurstAngle(DrawAt draw) {
    for (float a = 0; a <= 6.28f; a += 0.3f)
        draw(a);
}

void showMessages(Match& m, const char* topLine) {
    m.pc.setCursor(1, 1);
    m.pc.printText(topLine);
    m.pc.setCursor(25, 1);
    m.pc.printText(pressSpace);
}

void eraseFighter(Match& m, Player p) {
    const Fighter& f = m.fighters[p];
    drawCell(m.game, f.oldX, f.oldY, 0);
}

}  // namespace

void drawBurst(Match& m, Player p) {
    forEachBurstAngle([&](float a) { burstPoint(m, p, a); });
}

bool endRound(Match& m, RoundOutcome outcome) {
    switch (outcome) {
        case RoundOutcome::fighter2Hit:
            eraseFighter(m, player2);
            drawBurst(m, player2);
            fighter2StruckSound(m.pc);
            showMessages(m, "         GIOCATORE DUE COLPITO!         ");
            break;
        case RoundOutcome::fighter1Hit:
            eraseFighter(m, player1);
            drawBurst(m, player1);
            fighter1StruckSound(m.pc);
            showMessages(m, "         GIOCATORE UNO COLPITO!         ");
            break;
        case RoundOutcome::timeUp:
            timeUpSound(m.pc);
            m.pc.disableSecondTick();
            showMessages(m, "             TEMPO SCADUTO !            ");
            eraseFighter(m, player1);
            eraseFighter(m, player2);
            forEachBurstAngle([&](float a) {
                burstPoint(m, player1, a);
                burstPoint(m, player2, a);
            });
            break;
    }

    for (;;) {
        const int key = m.pc.waitKey();
        if (key == escKey) return false;
        if (key == spaceKey) break;
    }
    goOnSound(m.pc);
    switch (outcome) {
        case RoundOutcome::fighter2Hit:
            ++m.score1;
            break;
        case RoundOutcome::fighter1Hit:
            ++m.score2;
            break;
        case RoundOutcome::timeUp:
            ++m.score1;
            ++m.score2;
            break;
    }
    return true;
}
