// SPDX-License-Identifier: GPL-3.0-or-later
// Teleporters: where the random ones go, their blinking, and where a fighter or a
// blade that enters one comes out.
#include <cmath>

#include "game/arena/tiles.h"
#include "game/match/match_state.h"
#include "game/sound/effects.h"

namespace {

struct Area {
    int firstX, xCount, firstY, yCount;
};
// Random teleporters keep one cell away from the walls' rows and the fighters'
// columns; a teleported piece may come out anywhere inside the border.
constexpr Area teleporterArea{2, 36, 2, 19};
constexpr Area landingArea{1, 38, 1, 21};

int emptyCellsIn(Match& m, const Area& area) {
    int count = 0;
    for (int y = area.firstY; y < area.firstY + area.yCount; ++y) {
        for (int x = area.firstX; x < area.firstX + area.xCount; ++x) {
            if (m.grid()(x, y) == emptyCell) ++count;
        }
    }
    return count;
}

// Draws cells until an empty one comes up. Only called when there is one, so the
// search always ends: the random teleporters look first, and a piece that enters
// a teleporter has already left its cell, so it always has somewhere to land.
Cell randomEmptyCell(Match& m, const Area& area) {
    for (;;) {
        const auto x =
            static_cast<std::int16_t>(std::floor(m.pc.random() * area.xCount) + area.firstX);
        const auto y =
            static_cast<std::int16_t>(std::floor(m.pc.random() * area.yCount) + area.firstY);
        if (m.grid()(x, y) == emptyCell) return {x, y};
    }
}

}  // namespace

int placeRandomTeleporters(Match& m, int count) {
    for (int i = 1; i <= count; ++i) {
        // A crowded arena gets only as many teleporters as it has room for.
        if (emptyCellsIn(m, teleporterArea) == 0) return i - 1;
        const Cell c = randomEmptyCell(m, teleporterArea);
        m.grid()(c.x, c.y) = teleporterCode;
        drawCell(m.game, c.x, c.y, teleporterTile);
        m.game.teleX[i] = c.x;
        m.game.teleY[i] = c.y;
    }
    return count;
}

void animateTeleporters(Match& m) {
    for (int i = 1; i <= m.settings().teleporterCount; ++i) {
        drawCell(m.game, m.game.teleX[i], m.game.teleY[i], teleporterTile + m.teleFrame);
        m.grid()(m.game.teleX[i], m.game.teleY[i]) = teleporterCode;
        if (m.pc.clockSeconds() > m.teleNextTime) {
            m.teleNextTime = m.pc.clockSeconds() + 0.5f;
            m.teleFrame = static_cast<std::int16_t>(1 - m.teleFrame);
        }
    }
}

void teleportFighter(Match& m, Player p) {
    Fighter& f = m.fighters[p];
    const Cell landing = randomEmptyCell(m, landingArea);
    f.x = landing.x;
    f.y = landing.y;
    teleportSound(m.pc);
    animateTeleporters(m);
}

void teleportBlade(Match& m, Player p) {
    Blade& b = m.blades[p];
    const Cell landing = randomEmptyCell(m, landingArea);
    b.x = landing.x;
    b.y = landing.y;
    teleportSound(m.pc);
    b.oldX = landing.x;
    b.oldY = landing.y;
}
