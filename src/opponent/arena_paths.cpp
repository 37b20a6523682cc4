// SPDX-License-Identifier: GPL-3.0-or-later
#include "opponent/arena_paths.h"

#include <queue>
#include <vector>

namespace computer {

// Finds ways over the arena's grid: straight lines between cells that share a row or column, and
// the cheapest walks by Dijkstra's algorithm. clearBetween takes its direction from lineFrom, so
// two equal or unaligned cells are never clear. walksFrom asks the caller's entry function for the
// price of each cell and fills in a total cost and a first step per cell.
std::optional<Step> lineFrom(Cell a, Cell b) {
    if (a == b) return std::nullopt;
    if (a.x == b.x) return b.y < a.y ? up : down;
    if (a.y == b.y) return b.x < a.x ? left : right;
    return std::nullopt;
}

bool clearBetween(const Scene& scene, Cell a, Cell b) {
    const auto step = lineFrom(a, b);
    if (!step) return false;
    // Neither end is tested, so neighbouring cells, with nothing between them, count as clear.
    for (Cell c = a + *step; c != b; c = c + *step) {
        if (!scene.empty(c)) return false;
    }
    return true;
}

Walks walksFrom(Cell from, std::span<const Step> order, const EntryCost& entry) {
    Walks walks;
    walks.cost.fill(unreachable);
    if (!inArena(from)) return walks;
    // Of cells that cost the same, the one reached first is taken first.
    struct Item {
        int cost;
        int order;
        std::size_t index;
        bool operator>(const Item& o) const {
            return cost != o.cost ? cost > o.cost : order > o.order;
        }
    };
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    int reached = 0;
    walks.cost[indexOf(from)] = 0;
    open.push({0, reached++, indexOf(from)});
    while (!open.empty()) {
        const Item item = open.top();
        open.pop();
        // A cell is queued again whenever a cheaper way to it turns up; the older entry no longer
        // matches the stored cost and is dropped.
        if (item.cost != walks.cost[item.index]) continue;
        const Cell here{static_cast<int>(item.index % arenaColumns),
                        static_cast<int>(item.index / arenaColumns)};
        for (const Step s : order) {
            const Cell next = here + s;
            if (!inArena(next)) continue;
            const int enter = entry(next);
            if (enter >= unreachable) continue;
            const int total = item.cost + enter;
            const std::size_t at = indexOf(next);
            // An equal total does not replace the way found earlier, which is how `order` settles
            // ties.
            if (total >= walks.cost[at]) continue;
            walks.cost[at] = total;
            // Beyond the start's neighbours the first step is inherited, so nobody has to trace a
            // path back to learn how to set out.
            walks.firstStep[at] = here == from ? s : walks.firstStep[item.index];
            open.push({total, reached++, at});
        }
    }
    return walks;
}

}  // namespace computer
