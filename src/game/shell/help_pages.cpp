// SPDX-License-Identifier: GPL-3.0-or-later
// Nine pages of help in a frame over the menu picture: Space turns the page, "X"
// leaves.
#include <string_view>

#include "game/game.h"
#include "game/screens.h"
#include "game/shell/help_text.h"
#include "game/sound/effects.h"

namespace {

constexpr int firstRow = 9;
constexpr int firstColumn = 3;

// Waits for Space (true) or "X" (false); every other key is ignored. Keys typed
// ahead are not dropped, so a Space typed early turns the page at once.
bool waitForSpaceOrExit(Machine& pc) {
    for (;;) {
        const int key = pc.waitKey();
        if (key == ' ') return true;
        if (key == 'x' || key == 'X') return false;
    }
}

}  // namespace

void helpPages(Game& game) {
    Machine& pc = game.pc;
    pc.fillBox(12, 60, 307, 193, 0);
    pc.drawBox(12, 60, 307, 193, 1);
    pc.drawBox(13, 61, 306, 192, 2);
    pc.setCursor(25, 31);
    pc.printText(" e(X)it ");

    for (const HelpPage& page : helpText) {
        pc.fillBox(14, 62, 305, 191, 0);
        int row = firstRow;
        for (std::string_view line : page.lines) {
            pc.setCursor(row++, firstColumn);
            pc.printText(line);
        }
        if (!waitForSpaceOrExit(pc)) {
            leaveSound(pc);
            return;
        }
        if (&page != &helpText.back()) goOnSound(pc);
    }
    leaveSound(pc);
}
