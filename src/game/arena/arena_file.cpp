// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/arena/arena_file.h"

#include <tuple>

#include "game/arena/arena_rules.h"
#include "game/game.h"
#include "pc/machine.h"

namespace {

// Cell n of the file, counting from 0.
int cellX(int n) {
    return 1 + n % 38;
}
int cellY(int n) {
    return 1 + n / 38;
}

}  // namespace

bool readArenaFile(Machine& pc, const std::string& name,
                   const std::function<void(int x, int y, std::int16_t code)>& cell) {
    if (!pc.openForReading(name)) return false;
    int teleporters = 0;
    for (int n = 0; n < arenaFileCells; ++n) {
        const Result<std::int16_t> number = pc.readNumber();
        if (!number) {
            std::ignore = pc.closeFile();
            return false;
        }
        // A file written by other means may hold anything; an arena holds only
        // empty cells, walls and at most three teleporters.
        std::int16_t code = *number;
        if (code != emptyCell && code != wallCell && code != teleporterCell) code = emptyCell;
        if (code == teleporterCell && ++teleporters > maxTeleporters) code = emptyCell;
        cell(cellX(n), cellY(n), code);
    }
    std::ignore = pc.closeFile();
    return true;
}

bool writeArenaFile(Machine& pc, const std::string& name, const Grid& grid) {
    if (!pc.openForWriting(name)) return false;
    for (int n = 0; n < arenaFileCells; ++n) {
        if (!pc.writeNumber(grid(cellX(n), cellY(n)))) {
            std::ignore = pc.closeFile();  // drops the unfinished file
            return false;
        }
    }
    return pc.closeFile().ok();
}
