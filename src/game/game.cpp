// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/game.h"

#include <array>
#include <cstdio>
#include <cstdlib>

void cellOutsideGrid(int x, int y) {
    std::fprintf(stderr, "velkards: grid cell (%d, %d) is outside the 40 x 23 arena\n", x, y);
    std::abort();
}

FileSearch Game::findDataFile(const std::string& name) const {
    const std::array<std::filesystem::path, 2> directories = {".", dataDirectory};
    return Files::search(name, std::span(directories).first(dataDirectory.empty() ? 1 : 2));
}
