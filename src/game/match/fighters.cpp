// SPDX-License-Identifier: GPL-3.0-or-later
// The fighters: the keys that turn and move them, their redraw on every pass, and
// what happens when one tries to enter a cell.
#include <array>
#include <string_view>

#include "game/arena/tiles.h"
#include "game/match/match_state.h"

namespace {

// A direction key sets its player's move request and the tiles of that facing;
// a fire key throws or lets go of the player's blade.
struct MatchKey {
    std::string_view key;
    Player player;
    bool fire;
    std::int16_t dx, dy;
    std::int16_t tileBase;
};

constexpr std::array<MatchKey, 10> matchKeys{{
    {"E", player1, false, 0, -1, 4},
    {"D", player1, false, 0, 1, 6},
    {"S", player1, false, -1, 0, 10},
    {"F", player1, false, 1, 0, 8},
    {"\t", player1, true, 0, 0, 0},
    {"8", player2, false, 0, -1, 14},
    {"5", player2, false, 0, 1, 16},
    {"4", player2, false, -1, 0, 20},
    {"6", player2, false, 1, 0, 18},
    {"\r", player2, true, 0, 0, 0},
}};

void step(Fighter& f) {
    f.x = static_cast<std::int16_t>(f.x + f.moveDx);
    f.y = static_cast<std::int16_t>(f.y + f.moveDy);
}

}  // namespace

std::string upperCased(std::string key) {
    for (char& c : key) {
        c = static_cast<char>(upperCased(static_cast<unsigned char>(c)));
    }
    return key;
}

void dispatchKey(Match& m, const std::string& key) {
    for (Fighter& f : m.fighters) {
        f.moveDx = 0;
        f.moveDy = 0;
    }
    for (const MatchKey& k : matchKeys) {
        if (key != k.key) continue;
        if (k.fire) {
            fireBlade(m, k.player);
        } else {
            Fighter& f = m.fighters[k.player];
            f.moveDx = k.dx;
            f.moveDy = k.dy;
            f.tileBase = k.tileBase;
        }
        break;
    }
    // A direction key always turns the fighter, even when the step is blocked.
    for (Fighter& f : m.fighters) {
        if (f.moveDx != 0 || f.moveDy != 0) {
            f.faceDx = f.moveDx;
            f.faceDy = f.moveDy;
        }
    }
}

void redrawFighter(Match& m, Player p) {
    Fighter& f = m.fighters[p];
    if (f.oldX != f.x || f.oldY != f.y) {
        drawCell(m.game, f.oldX, f.oldY, 0);
        f.walkFrame = static_cast<std::int16_t>(1 - f.walkFrame);
    }
    m.grid()(f.oldX, f.oldY) = emptyCell;
    drawCell(m.game, f.x, f.y, f.tileBase + f.walkFrame);
    m.grid()(f.x, f.y) = sideOf(p).fighterCode;
    f.oldX = f.x;
    f.oldY = f.y;
}

// The cell a fighter steps onto receives its code only at the next redraw.
std::optional<RoundOutcome> moveFighter(Match& m, Player p) {
    Fighter& f = m.fighters[p];
    const Side& side = sideOf(p);
    const std::int16_t code = m.grid()(f.x + f.moveDx, f.y + f.moveDy);

    if (code == teleporterCode) {
        m.grid()(f.x, f.y) = emptyCell;
        drawCell(m.game, f.x, f.y, 0);
        teleportFighter(m, p);
        f.moveDx = 0;
        f.moveDy = 0;
    } else if (code == side.otherBladeCode) {
        side.stepEffect(m.pc);
        step(f);
        return side.hitOnFighter;
    } else if (code == side.bladeCode) {
        Blade& b = m.blades[p];
        b.state = BladeState::held;
        m.grid()(b.oldX, b.oldY) = emptyCell;
        side.takeEffect(m.pc);
        side.stepEffect(m.pc);
        step(f);
    } else if (code == emptyCell) {
        side.stepEffect(m.pc);
        step(f);
    } else {
        f.moveDx = 0;
        f.moveDy = 0;
    }
    return std::nullopt;
}
