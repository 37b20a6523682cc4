// SPDX-License-Identifier: GPL-3.0-or-later
// Random arenas of L-shaped wall segments.
#pragma once

struct Game;

// Strews walls over the inner area of playGrid (border 1, inner cells 0 on entry),
// drawing each wall cell as it is written. Reseeds the generator from the clock.
void generateRandomArena(Game& game);

// The two strokes of one segment, each walling and drawing its cells of playGrid.
// The bar runs down column sx from row sy to sy + dy, keeping a one-cell gap above
// any wall it meets. The arm runs along row ya from column sx to sx + dx (either
// direction), leaving a one-cell gap before a wall straight or diagonally ahead.
void drawSegmentBar(Game& game, int sx, int sy, int dy);
void drawSegmentArm(Game& game, int sx, int ya, int dx);
