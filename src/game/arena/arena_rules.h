// SPDX-License-Identifier: GPL-3.0-or-later
// Rules every arena keeps, whoever builds it: the editor, a file or the match.
#pragma once

// The teleporter table has room for three; an arena never holds more.
inline constexpr int maxTeleporters = 3;

// Fighter 1 starts at (1, 11) with its blade at (1, 12), fighter 2 at (38, 11) with
// its blade at (38, 10); the editor keeps all six cells of rows 10-12 free.
constexpr bool isReservedStartCell(int x, int y) {
    return (x == 1 || x == 38) && y >= 10 && y <= 12;
}
