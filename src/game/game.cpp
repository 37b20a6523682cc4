// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/game.h"

#include <cstdio>
#include <cstdlib>

// Called by Grid::index in checked builds; abort() stops the run before the access.
void cellOutsideGrid(int x, int y) {
    std::fprintf(stderr, "velkards: grid cell (%d, %d) is outside the 40 x 23 arena\n", x, y);
    std::abort();
}
