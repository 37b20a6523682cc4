// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/arena/tiles.h"

#include "game/game.h"

// Draws arena cells straight to the screen and never touches a grid, so callers store the cell
// codes themselves. Code 0 is painted as a black box, and the other codes go through
// game.tileBuffer, which keeps the last image drawn.
void drawCell(Game& game, int x, int y, int code) {
    const int left = 8 * x;
    const int top = 8 * y + 8;
    if (code == 0) {
        game.pc.fillBox(left, top, left + 7, top + 7, 0);
        return;
    }
    if (code < 1 || code > tileCount) return;  // no image for it: leave the cell as it is
    game.tileBuffer = game.tileTable[code];
    game.pc.putImage(left, top, game.tileBuffer);
}

void drawBorderWalls(Game& game) {
    // Both loops reach the four corners, which are simply drawn twice.
    for (int x = 0; x <= 39; ++x) {
        drawCell(game, x, 0, wallTile);
        drawCell(game, x, 22, wallTile);
    }
    for (int y = 0; y <= 22; ++y) {
        drawCell(game, 0, y, wallTile);
        drawCell(game, 39, y, wallTile);
    }
}
