// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/params/arena_line.h"

ArenaLine arenaLine(std::int16_t arenaKind, const std::string& arenaFileName) {
    std::string text = "    Arena ";
    if (arenaKind == 0) {
        text += " VUOTA";
    } else if (arenaKind == 1) {
        text += " CASUALE";
    } else {
        // An odd name gets one more blank, so the line keeps an even length.
        if (arenaFileName.size() % 2 == 1) text += ' ';
        text += arenaFileName;
    }
    text += "    ";
    const int column = 21 - static_cast<int>(text.size()) / 2;
    return {text, column};
}
