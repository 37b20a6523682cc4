// SPDX-License-Identifier: GPL-3.0-or-later
// The hub of the program: the menu picture, the intro tune and the command keys.
// The menu prints no text of its own; the commands are part of the picture.
#include "game/shell/main_menu.h"

#include "game/game.h"
#include "game/screens.h"
#include "game/sound/effects.h"
#include "pc/key_codes.h"

namespace {

struct Note {
    int frequency;  // Hz; 0 is a rest, -1 ends the tune
    float ticks;
};

constexpr Note introTune[] = {
    {440, 1}, {0, 1}, {440, 1}, {0, 1}, {440, 2}, {0, 2},
    {600, 3}, {0, 1}, {440, 3}, {0, 2}, {890, 7}, {-1, 0},
};

// Waits for a command key and returns it upper-cased; other keys are ignored.
// An extended key comes as 0, ignored, and then its code, which is taken as a
// character like any other (the down arrow, 80, is "P").
int waitForCommand(Machine& pc) {
    for (;;) {
        const int key = upperCased(pc.waitKey());
        if (key == escKey || key == 'X' || key == 'P' || key == 'I' || key == 'S' || key == 'E') {
            return key;
        }
    }
}

enum class Redraw { full, partial };

}  // namespace

void playIntroTune(Machine& pc) {
    for (const Note& note : introTune) {
        if (note.frequency == -1) break;
        pc.tone(note.frequency, note.ticks);
    }
}

void mainMenu(Game& game) {
    Machine& pc = game.pc;
    Redraw redraw = Redraw::full;
    for (;;) {
        if (redraw == Redraw::full) {
            pc.fillBox(0, 0, 319, 199, 0);
        } else {
            // The parameters screen and the help pages keep the top rows.
            pc.fillBox(1, 50, 319, 199, 0);
        }
        pc.putImage(17, 9, game.menuPicture);
        if (!game.introPlayed) {
            game.introPlayed = true;
            playIntroTune(pc);
        }
        while (!pc.pollKey().empty()) {
        }

        switch (waitForCommand(pc)) {
            case escKey:
            case 'X':
                return;  // no sound: the exit plays its own
            case 'P':
                commandSound(pc);
                parametersScreen(game);
                redraw = Redraw::partial;
                break;
            case 'I':
                commandSound(pc);
                helpPages(game);
                redraw = Redraw::partial;
                break;
            case 'S':
                commandSound(pc);
                playMatch(game);
                redraw = Redraw::full;
                break;
            case 'E':
                commandSound(pc);
                arenaEditor(game);
                redraw = Redraw::full;
                break;
        }
    }
}
