// SPDX-License-Identifier: GPL-3.0-or-later
#include <string_view>

#include "game/arena/arena_file.h"
#include "game/arena/arena_rules.h"
#include "game/arena/tiles.h"
#include "game/editor/text_entry.h"
#include "game/game.h"
#include "game/screens.h"
#include "game/sound/effects.h"
#include "pc/key_codes.h"

namespace {

// Lets the player build an arena in game.playGrid and keep it in .VLK files. arenaEditor starts
// with empty inner cells, shows its menu on rows 1 and 25, and hands each command to a routine
// that comes back to the same menu loop. Cells are changed in the grid and on the screen together;
// the file list wipes the screen, which is then rebuilt from the grid. Editor carries the
// teleporter count that toggling checks, so code that changes cells has to keep that count as
// well.
constexpr std::string_view preparingTitle = "- EDITOR ARENE -  ATTENDERE PREGO...    ";
constexpr std::string_view menuTitle = "- EDITOR ARENE -                        ";
constexpr std::string_view menuCommands = "(E)dit (L)oad (S)ave l(I)st (N)ew e(X)it";
// The eight blanks are columns 25 to 32, where textEntry works, between ">" in column 24 and "<"
// in column 33. Moving them means changing the column that loadArena and saveArena pass.
constexpr std::string_view loadTitle = "- EDITOR ARENE - LOAD: >        <       ";
constexpr std::string_view saveTitle = "- EDITOR ARENE - SAVE: >        <       ";
constexpr std::string_view editCommands = "E=\x18 D=\x19 S=\x1b F=\x1a TAB=Muro Q=Telet. e(X)it";
constexpr std::string_view readError = "ERRORE NELLA LETTURA                    ";
constexpr std::string_view writeError = "ERRORE NELLA SCRITTURA DEL FILE         ";
constexpr std::string_view noFiles = "NESSUN FILE PRESENTE";

// The editor's working state for one visit; the arena itself is game.playGrid.
struct Editor {
    Game& game;
    Machine& pc;
    // Teleporters now in playGrid: set to 0 with the arena, raised by loading and placing, lowered
    // by removing.
    int editorTeleporterCount = 0;
};

// The next key as the editor reads it: a letter in upper case. An extended key
// comes as two keys, 0 (which matches nothing) and its second code.
int nextKey(Machine& pc) {
    return upperCased(pc.waitKey());
}

// Waits for one of the command menu's keys; any other key changes nothing.
int waitForCommand(Machine& pc) {
    // A string_view made from a literal leaves out its closing zero, so key 0 is not found here.
    constexpr std::string_view commands = "NLSEIX";
    for (;;) {
        const int key = nextKey(pc);
        if (commands.find(static_cast<char>(key)) != std::string_view::npos) return key;
    }
}

// The row is not cleared first. The texts passed here are padded to 40 columns so that they cover
// what stood there, such as the X= and Y= of edit mode.
void printRow(Machine& pc, int row, std::string_view text) {
    pc.setCursor(row, 1);
    pc.printText(text);
}

// Every inner cell of playGrid empty, and so no teleporter.
void emptyArena(Editor& ed) {
    for (int y = 1; y <= 21; ++y) {
        for (int x = 1; x <= 38; ++x)
            ed.game.playGrid(x, y) = emptyCell;
    }
    ed.editorTeleporterCount = 0;
}

// The same, with the inner area blanked on the screen as well.
void clearArena(Editor& ed) {
    for (int y = 1; y <= 21; ++y) {
        for (int x = 1; x <= 38; ++x)
            drawCell(ed.game, x, y, emptyCell);
    }
    emptyArena(ed);
}

// Shown at the end of row 1 while a file is being read or written.
void showBusy(Machine& pc) {
    pc.setCursor(1, 38);
    pc.printText("...");
}

// Step 2 of the screen build: a fresh empty arena, or the one in playGrid redrawn.
void prepareArena(Editor& ed, bool keepArena) {
    printRow(ed.pc, 1, preparingTitle);
    // The inner cells in pixels: columns 1 to 38 give 8 to 8 * 38 + 7 = 311, rows 1 to 21 give 16
    // to 8 * 21 + 15 = 183. The border walls stay.
    ed.pc.fillBox(8, 16, 311, 183, 0);
    if (!keepArena) {
        emptyArena(ed);
        return;
    }
    for (int y = 1; y <= 21; ++y) {
        for (int x = 1; x <= 38; ++x)
            drawCell(ed.game, x, y, ed.game.playGrid(x, y));
    }
}

// clearScreen takes the border with it, so the walls are drawn again before the inside. Row 1 is
// left with the waiting title until the menu prints over it.
void buildScreen(Editor& ed, bool keepArena) {
    ed.pc.clearScreen();
    drawBorderWalls(ed.game);
    prepareArena(ed, keepArena);
}

// Asks for names until a file is read or an empty name gives up. An empty name leaves the arena
// alone; any other clears it before reading, so the former arena is gone even if the read fails.
void loadArena(Editor& ed) {
    Game& game = ed.game;
    for (;;) {
        printRow(ed.pc, 1, loadTitle);
        textEntry(game, 1, 25);
        nameTypedSound(ed.pc);
        if (game.typedName.empty()) break;

        showBusy(ed.pc);
        clearArena(ed);
        const bool read =
            readArenaFile(ed.pc, game.typedName + ".VLK", [&](int x, int y, std::int16_t code) {
                // Runs for each cell the reader delivers, so the arena appears while it is being
                // read. The count starts from the 0 that clearArena set.
                game.playGrid(x, y) = code;
                drawCell(game, x, y, code);
                if (code == teleporterCell) ++ed.editorTeleporterCount;
            });
        if (read) break;

        fileErrorSound(ed.pc);
        printRow(ed.pc, 1, readError);
        ed.pc.waitKey();
        // Cells delivered before the failure are already in the grid and on the screen; this drops
        // them and their teleporter count.
        clearArena(ed);
    }
    leaveSound(ed.pc);
}

// Works like loadArena, but playGrid is only read: after a failed write the arena is intact and
// another name can be tried.
void saveArena(Editor& ed) {
    Game& game = ed.game;
    for (;;) {
        printRow(ed.pc, 1, saveTitle);
        textEntry(game, 1, 25);
        nameTypedSound(ed.pc);
        if (game.typedName.empty()) break;

        showBusy(ed.pc);
        if (writeArenaFile(ed.pc, game.typedName + ".VLK", game.playGrid)) break;

        fileErrorSound(ed.pc);
        printRow(ed.pc, 1, writeError);
        ed.pc.waitKey();
    }
    leaveSound(ed.pc);
}

void listArenaFiles(Editor& ed) {
    Machine& pc = ed.pc;
    pc.clearScreen();
    pc.drawLine(0, 3, 319, 3, 1);
    pc.drawLine(0, 4, 319, 4, 2);
    pc.drawLine(0, 196, 319, 196, 1);
    pc.drawLine(0, 195, 319, 195, 2);
    // Rows 2 to 24 are pixels 8 to 191, which keeps the listing between the lines drawn at 3 and 4
    // and at 195 and 196.
    pc.setTextWindow(2, 24);
    if (!pc.listFiles("*.VLK")) {
        pc.printLine("");
        pc.printLine(noFiles);
    }
    pc.setTextWindow(1, 24);
    // Drops keys typed during the listing; otherwise one of them would end the wait below at once.
    while (!pc.pollKey().empty()) {
    }
    pc.waitKey();
    leaveSound(pc);
}

// Turns a wall into an empty cell and back. A teleporter is left as it is, so the teleporter count
// cannot go wrong here.
void toggleWall(Editor& ed, int x, int y, int cur) {
    if (isReservedStartCell(x, y)) return;
    if (cur == wallCell) {
        drawCell(ed.game, x, y, emptyCell);
        ed.game.playGrid(x, y) = emptyCell;
    } else if (cur == emptyCell) {
        drawCell(ed.game, x, y, wallTile);
        ed.game.playGrid(x, y) = wallCell;
    }
}

void toggleTeleporter(Editor& ed, int x, int y, int cur) {
    if (isReservedStartCell(x, y)) return;
    // cur is the code from before the key press, so a teleporter removed here is not put back by
    // the test for an empty cell further down.
    if (cur == teleporterCell) {
        drawCell(ed.game, x, y, emptyCell);
        ed.game.playGrid(x, y) = emptyCell;
        --ed.editorTeleporterCount;
    }
    // Checked after the removal, so that a teleporter can still be taken away when the limit is
    // reached.
    if (ed.editorTeleporterCount == maxTeleporters) return;
    if (cur == emptyCell) {
        drawCell(ed.game, x, y, teleporterTile);
        ed.game.playGrid(x, y) = teleporterCell;
        ++ed.editorTeleporterCount;
    }
    teleporterPlacedSound(ed.pc);
}

void editMode(Editor& ed) {
    Machine& pc = ed.pc;
    printRow(pc, 25, editCommands);
    int x = 1;
    int y = 1;
    for (;;) {
        // Read afresh on each pass, because the last key may have moved the cursor or changed this
        // cell.
        const int cur = ed.game.playGrid(x, y);
        // A frame round the cell that leaves its 4 x 4 centre visible.
        pc.drawBox(8 * x, 8 * y + 8, 8 * x + 7, 8 * y + 15, 1);
        pc.drawBox(8 * x + 1, 8 * y + 9, 8 * x + 6, 8 * y + 14, 0);
        pc.setCursor(1, 27);
        pc.printText("X=");
        pc.printNumber(x);
        pc.setCursor(1, 34);
        pc.printText("Y=");
        pc.printNumber(y);

        const int key = nextKey(pc);
        // Takes the frame off before the key is acted on. Done after the switch, it would paint
        // the old tile over a cell just toggled.
        drawCell(ed.game, x, y, cur);
        switch (key) {
            case 'X':
                leaveSound(pc);
                return;
            case 'E':
                cursorMovedSound(pc);
                // The cursor wraps inside rows 1 to 21 and columns 1 to 38: up from row 1 leads to
                // 21, right from column 38 to 1. It never reaches the border, so the walls cannot
                // be edited.
                if (--y == 0) y = 21;
                break;
            case 'D':
                cursorMovedSound(pc);
                if (++y == 22) y = 1;
                break;
            case 'S':
                cursorMovedSound(pc);
                if (--x == 0) x = 38;
                break;
            case 'F':
                cursorMovedSound(pc);
                if (++x == 39) x = 1;
                break;
            case '\t':
                wallToggledSound(pc);
                toggleWall(ed, x, y, cur);
                break;
            case 'Q':
                toggleTeleporter(ed, x, y, cur);
                break;
            default:
                break;
        }
    }
}

}  // namespace

void arenaEditor(Game& game) {
    Editor ed{game, game.pc};
    buildScreen(ed, false);
    for (;;) {
        printRow(ed.pc, 1, menuTitle);
        printRow(ed.pc, 25, menuCommands);
        // waitForCommand returns only the six letters handled here, so a new command has to be
        // added in both places.
        switch (waitForCommand(ed.pc)) {
            case 'N':
                commandSound(ed.pc);
                prepareArena(ed, false);
                break;
            case 'L':
                commandSound(ed.pc);
                loadArena(ed);
                break;
            case 'S':
                commandSound(ed.pc);
                saveArena(ed);
                break;
            case 'E':
                commandSound(ed.pc);
                editMode(ed);
                break;
            case 'I':
                commandSound(ed.pc);
                listArenaFiles(ed);
                // The list has wiped the screen; true redraws the arena from playGrid instead of
                // emptying it.
                buildScreen(ed, true);
                break;
            case 'X':
                leaveSound(ed.pc);
                return;
        }
    }
}
