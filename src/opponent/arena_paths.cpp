// SPDX-License-Identifier: GPL-3.0-or-later
#include "opponent/arena_paths.h"

#include <queue>
#include <utility>
#include <vector>

namespace computer {

std::optional<Step> lineFrom(Cell a, Cell b) {
    if (a == b) return std::nullopt;
    if (a.x == b.x) return b.y < a.y ? up : down;
    if (a.y == b.y) return b.x < a.x ? left : right;
    return std::nullopt;
}

bool clearBetween(const Scene& scene, Cell a, Cell b) {
    const auto step = lineFrom(a, b);
    if (!step) return false;
    for (Cell c = a + *step; c != b; c = c + *step) {
        if (!scene.empty(c)) return false;
    }
    return true;
}

Walks walksFrom(Cell from, const EntryCost& entry) {
    Walks walks;
    walks.cost.fill(unreachable);
    if (!inArena(from)) return walks;
    using Item = std::pair<int, std::size_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    walks.cost[indexOf(from)] = 0;
    open.emplace(0, indexOf(from));
    while (!open.empty()) {
        const auto [cost, index] = open.top();
        open.pop();
        if (cost != walks.cost[index]) continue;
        const Cell here{static_cast<int>(index % arenaColumns),
                        static_cast<int>(index / arenaColumns)};
        for (const Step s : steps) {
            const Cell next = here + s;
            if (!inArena(next)) continue;
            const int enter = entry(next);
            if (enter >= unreachable) continue;
            const int total = cost + enter;
            const std::size_t at = indexOf(next);
            if (total >= walks.cost[at]) continue;
            walks.cost[at] = total;
            walks.firstStep[at] = here == from ? s : walks.firstStep[index];
            open.emplace(total, at);
        }
    }
    return walks;
}

}  // namespace computer
