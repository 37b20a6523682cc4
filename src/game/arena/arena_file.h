// SPDX-License-Identifier: GPL-3.0-or-later
// Arena files: the 798 inner cells, rows 1-21 top to bottom, columns 1-38 left to
// right, one number a line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct Grid;
class Machine;

inline constexpr int arenaFileCells = 798;

// Reads the file `name` (as opened: ".VLK" included) cell by cell in file order,
// handing each code to `cell` as soon as it is read. Codes other than 0, 1 and 2,
// and teleporters after the third, arrive as 0, so that no reader ever sees a code
// an arena may not hold. False at the first failure (no file, too few numbers, a
// number that is no 16-bit integer); the file is closed either way. Numbers after
// the 798th are not read.
bool readArenaFile(Machine& pc, const std::string& name,
                   const std::function<void(int x, int y, std::int16_t code)>& cell);

// Writes the inner area of `grid` to the file `name` (".VLK" included). The old
// file of that name is replaced only when the new one is complete; on failure it
// is left as it was.
bool writeArenaFile(Machine& pc, const std::string& name, const Grid& grid);
