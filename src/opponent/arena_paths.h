// SPDX-License-Identifier: GPL-3.0-or-later
// Ways through the arena: straight lines a blade can fly along, and the
// shortest walks a fighter can take.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>

#include "opponent/scene.h"

namespace computer {

inline constexpr int cellCount = arenaColumns * arenaLines;
inline constexpr int unreachable = 1 << 20;

inline std::size_t indexOf(Cell c) {
    return static_cast<std::size_t>(c.y) * arenaColumns + static_cast<std::size_t>(c.x);
}

// The direction from a to b when they share a row or a column (and differ).
std::optional<Step> lineFrom(Cell a, Cell b);
// Whether every cell strictly between a and b, on one row or column, is empty.
bool clearBetween(const Scene& scene, Cell a, Cell b);

// Walking cost of entering a cell; unreachable where it may not go.
using EntryCost = std::function<int(Cell)>;

struct Walks {
    std::array<int, cellCount> cost{};
    std::array<Step, cellCount> firstStep{};  // from the start, toward each cell

    int to(Cell c) const { return inArena(c) ? cost[indexOf(c)] : unreachable; }
};

// Cheapest walks from `from` to every cell; of walks that cost the same, the
// one whose first steps come first in `order`.
Walks walksFrom(Cell from, std::span<const Step> order, const EntryCost& entry);
inline Walks walksFrom(Cell from, const EntryCost& entry) {
    return walksFrom(from, steps, entry);
}

}  // namespace computer
