#include "game.h"

#include <cstdio>
#include <cstdlib>

void cellOutsideGrid(int x, int y) {
    std::fprintf(stderr, "velkards: grid cell (%d, %d) is outside the 40 x 23 arena\n", x, y);
    std::abort();
}

std::filesystem::path Game::dataFile(const std::string& name) const {
    if (const auto here = Files::findCaseless(name)) return *here;
    if (!dataDirectory.empty()) return dataDirectory / name;
    return name;
}
