// SPDX-License-Identifier: GPL-3.0-or-later
// The eight-cell file-name field shared by the arena editor and the parameters
// screen.
#pragma once

struct Game;

// Lets the player type up to eight characters (A-Z, 0-9, blank) at text row `row`,
// columns `col` to `col` + 7, until Enter. The result is left in game.typedName.
void textEntry(Game& game, int row, int col);
