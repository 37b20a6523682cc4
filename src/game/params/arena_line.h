// SPDX-License-Identifier: GPL-3.0-or-later
// The row-18 line of the parameters screen that names the arena to be played.
#pragma once

#include <cstdint>
#include <string>

struct ArenaLine {
    std::string text;  // always of even length, so that it centres on the screen
    int column = 0;    // where it is printed on row 18
};

// "    Arena " and the kind ("VUOTA", "CASUALE" or the file's name), framed by
// blanks that wipe whatever a longer earlier line left on the row.
ArenaLine arenaLine(std::int16_t arenaKind, const std::string& arenaFileName);
