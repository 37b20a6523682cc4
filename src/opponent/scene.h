// SPDX-License-Identifier: GPL-3.0-or-later
// One look at the arena, made sense of: where the walls and teleporters are,
// where each fighter stands and which way it faces, where each blade is.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "opponent/screen_reading.h"
#include "opponent/sides.h"

namespace computer {

struct Cell {
    int x = 0, y = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
    Cell operator+(Step s) const { return {x + s.dx, y + s.dy}; }
};

inline int distance(Cell a, Cell b) {
    return std::abs(a.x - b.x) + std::abs(a.y - b.y);
}
inline bool inArena(Cell c) {
    return c.x >= 0 && c.x < arenaColumns && c.y >= 0 && c.y < arenaLines;
}
// The step from a to a neighbouring b; noStep when they are not neighbours.
Step stepBetween(Cell a, Cell b);

struct Scene {
    std::array<std::uint8_t, arenaColumns * arenaLines> tiles{};
    std::vector<Cell> teleporters;
    // Indexed by player number - 1.
    std::array<std::optional<Cell>, 2> fighters;
    std::array<Step, 2> facings{};
    std::array<std::optional<Cell>, 2> blades;

    std::uint8_t tile(Cell c) const {
        if (!inArena(c)) return 1;
        return tiles[static_cast<std::size_t>(c.y) * arenaColumns + static_cast<std::size_t>(c.x)];
    }
    bool wall(Cell c) const { return tile(c) == 1; }
    bool teleporter(Cell c) const { return tile(c) == 2 || tile(c) == 3; }
    bool empty(Cell c) const { return tile(c) == 0; }
};

Scene sceneOf(const Sight& sight);

}  // namespace computer
