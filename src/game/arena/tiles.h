// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing one arena cell from the tile set.
#pragma once

struct Game;

// Tile codes: 0 empty, 1 wall, 2-3 teleporter, 4-11 fighter 1 (up, down, right,
// left; two walking frames each), 12-13 blade 1, 14-21 fighter 2, 22-23 blade 2.
inline constexpr int wallTile = 1;
inline constexpr int teleporterTile = 2;

// Cell (x, y), x 0-39 and y 0-22, covers pixels (8x, 8y + 8) to (8x + 7, 8y + 15).
void drawCell(Game& game, int x, int y, int code);

// The wall tiles of the border, rows 0 and 22 and columns 0 and 39, on the screen
// only: what the arena's own grid holds there is the caller's business.
void drawBorderWalls(Game& game);
