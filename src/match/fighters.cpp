// The fighters: the keys that turn and move them, their redraw on every pass, and
// what happens when one tries to enter a cell.
#include <array>
#include <string_view>

#include "arena/tiles.h"
#include "match/match_state.h"

namespace {

struct DirectionKey {
    std::string_view key;
    Player player;
    std::int16_t dx, dy;
    std::int16_t tileBase;
};

constexpr std::array<DirectionKey, 4> player1Keys{{
    {"E", player1, 0, -1, 4},
    {"D", player1, 0, 1, 6},
    {"S", player1, -1, 0, 10},
    {"F", player1, 1, 0, 8},
}};
constexpr std::array<DirectionKey, 4> player2Keys{{
    {"8", player2, 0, -1, 14},
    {"5", player2, 0, 1, 16},
    {"4", player2, -1, 0, 20},
    {"6", player2, 1, 0, 18},
}};

// True when `key` is one of these direction keys; it then sets the move request.
bool requestMove(Match& m, const std::array<DirectionKey, 4>& keys, const std::string& key) {
    for (const DirectionKey& k : keys) {
        if (key != k.key) continue;
        Fighter& f = m.fighters[k.player];
        f.moveDx = k.dx;
        f.moveDy = k.dy;
        f.tileBase = k.tileBase;
        return true;
    }
    return false;
}

void step(Fighter& f) {
    f.x = static_cast<std::int16_t>(f.x + f.moveDx);
    f.y = static_cast<std::int16_t>(f.y + f.moveDy);
}

}  // namespace

int upperCased(int code) {
    return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
}

std::string upperCased(std::string key) {
    for (char& c : key)
        c = static_cast<char>(upperCased(static_cast<unsigned char>(c)));
    return key;
}

void dispatchKey(Match& m, const std::string& key) {
    for (Fighter& f : m.fighters) {
        f.moveDx = 0;
        f.moveDy = 0;
    }
    // At most one of these matches; they are tried in this order.
    if (requestMove(m, player1Keys, key)) {
    } else if (key == "\t") {
        fireBlade(m, player1);
    } else if (requestMove(m, player2Keys, key)) {
    } else if (key == "\r") {
        fireBlade(m, player2);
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
