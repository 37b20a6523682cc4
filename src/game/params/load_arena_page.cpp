// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/params/load_arena_page.h"

#include <cstdint>

#include "game/arena/arena_file.h"
#include "game/editor/text_entry.h"
#include "game/game.h"
#include "game/sound/effects.h"

namespace {

void drawPage(Machine& pc) {
    // Only the title box survives from the settings page.
    pc.fillBox(0, 54, 78, 66, 0);
    // The two fills leave x 79 to 241 alone, which is the width of the title box's outer frame.
    pc.fillBox(242, 54, 319, 66, 0);
    pc.fillBox(0, 67, 319, 199, 0);
    pc.drawBox(0, 67, 319, 67, 1);
    pc.drawBox(0, 68, 319, 68, 2);
    pc.drawBox(0, 197, 319, 197, 1);
    pc.drawBox(0, 196, 319, 196, 2);
}

// The text window holds the listing to rows 10 to 21; it is widened again at the end because the
// caller prints on rows 23 and 24.
void listArenaFiles(Machine& pc) {
    pc.setTextWindow(10, 21);
    pc.setCursor(10, 1);
    if (!pc.listFiles("*.VLK")) {
        pc.printLine("");
        pc.printLine("NESSUN FILE PRESENTE");
    }
    pc.setTextWindow(1, 24);
}

void showReadError(Machine& pc) {
    fileErrorSound(pc);
    // Forty blanks end in column 40, where the cursor rests without scrolling.
    pc.setCursor(24, 1);
    pc.printText(std::string(40, ' '));
    pc.setCursor(24, 11);
    pc.printText("ERRORE NELLA LETTURA");
    pc.waitKey();
}

// Copies columns 1 to 38 and rows 1 to 21 only, so the border cells of the target keep their codes
// whatever the file contained.
void copyInnerArea(const Grid& from, Grid& to) {
    for (int x = 1; x <= 38; ++x) {
        for (int y = 1; y <= 21; ++y)
            to(x, y) = from(x, y);
    }
}

}  // namespace

void loadArenaPage(Game& game) {
    Machine& pc = game.pc;
    for (;;) {
        drawPage(pc);
        listArenaFiles(pc);
        pc.setCursor(23, 12);
        pc.printLine(">>> LOAD ARENA <<<");
        pc.setCursor(24, 16);
        pc.printText(">        <");

        // After a failed read the rejected name is still here; clearing it lets the empty test
        // below judge this entry alone.
        game.typedName.clear();
        textEntry(game, 24, 17);
        nameTypedSound(pc);
        if (game.typedName.empty()) {
            leaveSound(pc);
            return;
        }

        // Ten characters from column 16, just enough to cover both angle brackets and the eight
        // places between them.
        pc.setCursor(24, 16);
        pc.printText(" Cerco... ");
        // The file goes into stagingGrid first: a read that fails halfway must not
        // touch the arena already chosen.
        const bool complete = readArenaFile(
            pc, game.typedName + ".VLK",
            [&game](int x, int y, std::int16_t code) { game.stagingGrid(x, y) = code; });
        if (!complete) {
            showReadError(pc);
            continue;
        }
        copyInnerArea(game.stagingGrid, game.chosenGrid);
        // Kind and name change together, and only after a complete read: nextArenaKind offers kind
        // 2 only while the name is not empty, so a name must always stand for an arena held in
        // chosenGrid.
        game.settings.arenaKind = 2;
        game.settings.arenaFileName = game.typedName;
        leaveSound(pc);
        return;
    }
}
