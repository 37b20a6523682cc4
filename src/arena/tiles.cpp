#include "arena/tiles.h"

#include "game.h"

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
