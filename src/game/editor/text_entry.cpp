// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/editor/text_entry.h"

#include <string>

#include "game/game.h"
#include "pc/key_codes.h"

namespace {

// Runs a small input loop on one text row, echoing each accepted key and marking the next free
// column with "_". The column p and game.typedName move together: the name is always p - col
// characters long.
bool accepted(int a) {
    return a == ' ' || (a >= '0' && a <= '9') || (a >= 'A' && a <= 'Z');
}

}  // namespace

void textEntry(Game& game, int row, int col) {
    Machine& pc = game.pc;
    // One past the last cell: with col 25 the field is 25 to 32 and full is 33, where no mark may
    // be drawn.
    const int full = col + 8;
    pc.setCursor(row, col);
    pc.printText("        ");
    int p = col;
    game.typedName.clear();

    for (;;) {
        if (p != full) {
            pc.setCursor(row, p);
            pc.printText("_");
        }
        const int a = upperCased(pc.waitKey());

        if (accepted(a)) {
            if (p == full) continue;
            const std::string typed(1, static_cast<char>(a));
            game.typedName += typed;
            pc.setCursor(row, p);
            pc.printText(typed);
            ++p;
            pc.tone(444, 0.3f);
        } else if (a == enterKey) {
            // Wipes the mark; a full field has none.
            if (p != full) {
                pc.setCursor(row, p);
                pc.printText(" ");
            }
            return;
        } else if (a == backspaceKey && p != col) {
            pc.tone(59, 0.5f);
            // Safe from an empty name, since p != col means at least one character was typed.
            game.typedName.pop_back();
            --p;
            pc.setCursor(row, p);
            pc.printText(" ");
            // The mark stood one column further right, unless the field was full:
            // then that column holds the caller's "<", which stays.
            if (p != col + 7) pc.printText(" ");
        }
    }
}
