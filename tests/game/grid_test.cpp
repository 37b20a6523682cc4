// SPDX-License-Identifier: GPL-3.0-or-later
// The arena grids refuse a cell outside the arena in checked builds, where a
// stray index would otherwise land in the grid beside it.
#include <gtest/gtest.h>

#include "game/game.h"
#include "hosts/virtual/virtual_host.h"

TEST(GridDeathTest, CellOutsideTheArenaEndsTheProgramInCheckedBuilds) {
    if (!gridBoundsChecked) GTEST_SKIP() << "a release build does not check grid cells";
    // Each of these is inside the 920 cells of some grid of Game: (40, 0) is
    // (0, 1), (0, 23) the first cell of the next grid, (-1, 5) the end of row 4.
    struct Cell {
        int x, y;
        const char* message;
    };
    for (const Cell& c :
         {Cell{40, 0, "grid cell \\(40, 0\\)"}, Cell{0, 23, "grid cell \\(0, 23\\)"},
          Cell{-1, 5, "grid cell \\(-1, 5\\)"}, Cell{5, -1, "grid cell \\(5, -1\\)"}}) {
        EXPECT_DEATH(
            {
                VirtualHost host;
                Game game(host);
                game.playGrid(c.x, c.y) = wallCell;
            },
            c.message);
    }
}
