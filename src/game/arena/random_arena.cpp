// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/arena/random_arena.h"

#include <cmath>

#include "game/arena/tiles.h"
#include "game/game.h"

namespace {

// floor(n u) for a fresh draw u.
int pick(Machine& pc, int n) {
    return static_cast<int>(std::floor(pc.random() * n));
}

void putWall(Game& game, int x, int y) {
    game.playGrid(x, y) = wallCell;
    drawCell(game, x, y, wallTile);
}

// The redraw loops below repeat until they hit a free cell. Each candidate set is
// small, so check first that one of them is free: an arena handed over with walls
// where there should be none then loses a segment instead of hanging the game.
bool anyFreeStart(const Grid& grid, int i, int j, int off) {
    // These must be exactly the cells generateRandomArena can draw, or its loop may never end:
    // with i = 1 and off = 0, columns 14 and 12.
    for (int sx : {10 * i + 4 + off, 10 * i + 2 + off}) {
        for (int sy = 5 * j; sy <= 5 * j + 3; ++sy) {
            if (grid(sx, sy) == emptyCell) return true;
        }
    }
    return false;
}

bool extentFits(const Grid& grid, int sx, int sy, int dx, int dy) {
    const int ex = sx + dx;
    const int ey = sy + dy;
    // The range test comes first so that the grid is not read outside it: from row 18 with dy = 5,
    // ey is 23.
    return ex >= 0 && ex <= 38 && ey >= 0 && ey <= 22 && grid(ex, ey) == emptyCell;
}

bool anyExtentFits(const Grid& grid, int sx, int sy) {
    for (int dx : {4, 6, -4, -6}) {
        for (int dy = 3; dy <= 5; ++dy) {
            if (extentFits(grid, sx, sy, dx, dy)) return true;
        }
    }
    return false;
}

}  // namespace

void drawSegmentBar(Game& game, int sx, int sy, int dy) {
    for (int yy = sy; yy <= sy + dy; ++yy) {
        if (yy < 1 || yy > 21) continue;
        // Looking only at the cell below, not yet reached going down, keeps the bar from being
        // stopped by its own cells. Row 21 is exempt, having the border beneath it.
        if (yy != 21 && game.playGrid(sx, yy + 1) != emptyCell) continue;
        if (sx > 1 && sx < 38) putWall(game, sx, yy);
    }
}

void drawSegmentArm(Game& game, int sx, int ya, int dx) {
    const int s = dx < 0 ? -1 : 1;
    const Grid& grid = game.playGrid;
    // The end column is included: sx = 14 and dx = -4 wall columns 14 down to 10.
    for (int xa = sx; xa != sx + dx + s; xa += s) {
        // Besides leaving the outermost inner cells free, this keeps the three reads ahead inside
        // the grid.
        if (xa <= 1 || xa >= 38 || ya <= 1 || ya >= 21) continue;
        const int ahead = xa + s;
        if (grid(ahead, ya) != emptyCell || grid(ahead, ya - 1) != emptyCell ||
            grid(ahead, ya + 1) != emptyCell) {
            continue;
        }
        putWall(game, xa, ya);
    }
}

void generateRandomArena(Game& game) {
    Machine& pc = game.pc;
    // A live view: each segment is tested against the walls of those before it.
    const Grid& grid = game.playGrid;
    pc.seedRandom(pc.clockSeconds());
    const int off = pick(pc, 2);

    for (int j = 0; j <= 3; ++j) {
        for (int i = 0; i <= 3; ++i) {
            const int chance = pick(pc, 10);
            // Draws 0 to 5 leave the block empty, so about four blocks in ten get a segment.
            if (chance < 6) continue;

            if (!anyFreeStart(grid, i, j, off)) continue;
            int sx = 0;
            int sy = 0;
            do {
                sx = 10 * i + 4 + off - 2 * pick(pc, 2);
                sy = 5 * j + pick(pc, 4);
            } while (grid(sx, sy) != emptyCell);

            if (!anyExtentFits(grid, sx, sy)) continue;
            int dx = 0;
            int dy = 0;
            do {
                dx = 4 + 2 * pick(pc, 2);
                dy = 3 + pick(pc, 3);
                if (pc.random() > 0.5f) dx = -dx;
            } while (!extentFits(grid, sx, sy, dx, dy));

            drawSegmentBar(game, sx, sy, dy);
            // The arm joins at the bar's top row or just under its last; a row past the arena is
            // skipped by drawSegmentArm.
            const int ya = pc.random() > 0.5f ? sy : sy + dy + 1;
            drawSegmentArm(game, sx, ya, dx);
        }
    }
}
