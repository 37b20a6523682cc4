// SPDX-License-Identifier: GPL-3.0-or-later
// The blades: thrown with the fire key, steered while in range, let go with a
// second press, spinning and stepping on the clock until they meet something.
#include <cstdlib>
#include <utility>

#include "game/arena/tiles.h"
#include "game/match/match_state.h"
#include "game/sound/effects.h"

namespace {

// Moves each blade through its states: held, guided once thrown, free once let go or out of range,
// lying after it hits an obstacle. fireBlade handles the key press and advanceBlade the clock,
// spinning and stepping on separate timers. In a step, x and y run ahead to the next cell while
// oldX and oldY still name the cell where the blade is drawn, until the outcome is settled.
constexpr float spinInterval = 0.05f;

void drawBlade(Match& m, const Blade& b, int x, int y) {
    drawCell(m.game, x, y, b.tileBase + b.frame);
}

void stepBack(Blade& b) {
    b.x = b.oldX;
    b.y = b.oldY;
}

// Each axis is measured by itself, so the range is a square: with bladeRange 5, a blade 4 cells
// off both ways is still in range, and 5 off on either axis is out.
bool outOfRange(const Match& m, const Fighter& owner, const Blade& b) {
    return std::abs(owner.x - b.x) >= m.bladeRange || std::abs(owner.y - b.y) >= m.bladeRange;
}

}  // namespace

void fireBlade(Match& m, Player p) {
    Blade& b = m.blades[p];
    const Side& side = sideOf(p);
    switch (b.state) {
        case BladeState::lying:
        case BladeState::free:
            return;
        case BladeState::guided:
            b.state = BladeState::free;
            side.releaseEffect(m.pc);
            // Empties the keyboard buffer, the other player's waiting keys too.
            while (!m.pc.pollKey().empty()) {
            }
            return;
        case BladeState::held: {
            const Fighter& owner = m.fighters[p];
            const auto tx = static_cast<std::int16_t>(owner.x + owner.faceDx);
            const auto ty = static_cast<std::int16_t>(owner.y + owner.faceDy);
            // The blade needs an empty cell in front of the fighter; otherwise the press does
            // nothing and the blade stays held.
            if (m.grid()(tx, ty) != emptyCell) return;
            b.state = BladeState::guided;
            b.x = b.oldX = tx;
            b.y = b.oldY = ty;
            // The first step comes one full interval after the throw.
            b.nextStepTime = m.pc.clockSeconds() + m.stepInterval;
            side.throwEffect(m.pc);
            b.frame = side.throwFrame;
            b.altFrame = side.throwAltFrame;
            return;
        }
    }
}

// Returns an outcome only when the blade strikes the other fighter; otherwise the round goes on.
std::optional<RoundOutcome> advanceBlade(Match& m, Player p) {
    Blade& b = m.blades[p];
    const Side& side = sideOf(p);
    const Fighter& owner = m.fighters[p];
    if (b.state == BladeState::lying || b.state == BladeState::held) return std::nullopt;

    const std::int16_t shownFrame = b.frame;
    if (m.pc.clockSeconds() > b.nextFrameTime) {
        b.nextFrameTime = m.pc.clockSeconds() + spinInterval;
        std::swap(b.frame, b.altFrame);
    }
    if (b.frame != shownFrame) drawBlade(m, b, b.x, b.y);
    // fireBlade does not write to the grid, so a blade just thrown gets its code here.
    m.grid()(b.x, b.y) = side.bladeCode;

    if (m.pc.clockSeconds() < b.nextStepTime) return std::nullopt;
    // A guided blade takes its owner's facing at each step, so turning the fighter steers it. A
    // free one keeps the last direction stored.
    if (b.state == BladeState::guided) {
        b.stepDx = owner.faceDx;
        b.stepDy = owner.faceDy;
    }
    // Counted from now: a slow pass is never made up by extra steps.
    b.nextStepTime = m.pc.clockSeconds() + m.stepInterval;
    b.x = static_cast<std::int16_t>(b.x + b.stepDx);
    b.y = static_cast<std::int16_t>(b.y + b.stepDy);
    // Passing the range only ends the steering; the step itself still goes on below.
    if (b.state == BladeState::guided && outOfRange(m, owner, b)) {
        b.state = BladeState::free;
        side.releaseEffect(m.pc);
    }

    const std::int16_t code = m.grid()(b.x, b.y);
    if (code == side.opponentCode) {
        clearCell(m, b.oldX, b.oldY);
        // Back to the last cell it held, as the struck fighter's cell is not the blade's to enter.
        stepBack(b);
        return side.strike;
    }
    if (code == side.fighterCode) {
        b.state = BladeState::held;
        clearCell(m, b.oldX, b.oldY);
        stepBack(b);
        side.takeEffect(m.pc);
    } else if (code == teleporterCode) {
        // A teleporter ends the steering. The old cell is cleared first, while oldX and oldY still
        // name it.
        b.state = BladeState::free;
        clearCell(m, b.oldX, b.oldY);
        teleportBlade(m, p);
        drawBlade(m, b, b.x, b.y);
    } else if (code == wallCell || code == side.otherBladeCode) {
        // It drops in front of the obstacle.
        b.state = BladeState::lying;
        drawBlade(m, b, b.oldX, b.oldY);
        m.grid()(b.oldX, b.oldY) = side.bladeCode;
        stepBack(b);
        bladeDropsSound(m.pc);
    } else {
        // The way is clear: the old cell is emptied before oldX and oldY move up to the new one.
        clearCell(m, b.oldX, b.oldY);
        b.oldX = b.x;
        b.oldY = b.y;
        drawBlade(m, b, b.x, b.y);
        m.grid()(b.x, b.y) = side.bladeCode;
    }
    return std::nullopt;
}
