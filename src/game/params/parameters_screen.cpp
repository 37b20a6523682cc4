// SPDX-License-Identifier: GPL-3.0-or-later
#include <string>
#include <string_view>

#include "game/game.h"
#include "game/params/arena_line.h"
#include "game/params/load_arena_page.h"
#include "game/screens.h"
#include "game/sound/effects.h"
#include "pc/key_codes.h"

namespace {

struct Label {
    int row;
    int col;
    const char* text;  // code-page-437 bytes
};

struct Seed {
    int x;
    int y;
};

constexpr Label labels[] = {
    {10, 13, "Punteggio"}, {12, 13, "Velocit\x85"},   {14, 13, "Gittata"},
    {16, 16, "Tempo"},     {20, 11, "Teletrasporto"}, {22, 16, "Load arena"},
};
// Each label's key letter is repainted magenta from a pixel on its strokes; the G
// needs two seeds, because its bar does not touch the rest of the letter.
constexpr Seed keyLetterSeeds[] = {
    {98, 78}, {101, 89}, {96, 108}, {102, 108}, {122, 120}, {89, 156}, {125, 174},
};

// Draws the whole page over the lower part of the menu picture and returns the
// arena kind the arena line was "last drawn" for: one that differs from the
// current kind, so that the line is drawn.
int drawSettingsPage(Game& game) {
    Machine& pc = game.pc;
    pc.fillBox(0, 50, 319, 199, 0);
    pc.drawBox(12, 60, 307, 193, 1);
    pc.drawBox(13, 61, 306, 192, 2);
    pc.setCursor(8, 11);
    pc.printLine(" PARAMETRI DI GIOCO ");
    pc.drawBox(80, 54, 240, 64, 1);
    pc.drawBox(79, 53, 241, 65, 2);
    const int previousArenaKind = game.settings.arenaKind + 1;

    for (const Label& label : labels) {
        pc.setCursor(label.row, label.col);
        pc.printLine(label.text);
    }
    for (const Seed& seed : keyLetterSeeds)
        pc.paintArea(seed.x, seed.y, 2, 0);

    pc.setCursor(24, 5);
    pc.printText("PREMI SPAZIO PER TORNARE AL MENU");
    return previousArenaKind;
}

void showNumberField(Machine& pc, int row, int col, int value) {
    pc.setCursor(row, col);
    pc.printText("<");
    pc.printNumber(value);
    pc.printText(">");
}

void showArenaLine(Machine& pc, const MatchSettings& settings) {
    const ArenaLine line = arenaLine(settings.arenaKind, settings.arenaFileName);
    pc.setCursor(18, line.column);
    pc.printText(line.text);
    pc.paintArea(8 * line.column + 29, 139, 2, 0);  // the A of "Arena"
}

// "<", the value, then the rest of the field.
std::string bracketed(const std::string& value, std::string_view rest) {
    std::string field(1, '<');
    field += value;
    field += rest;
    return field;
}

void showValues(Machine& pc, const MatchSettings& settings, int previousArenaKind) {
    showNumberField(pc, 10, 24, settings.targetScore);
    showNumberField(pc, 12, 24, settings.speedLevel);

    // A smaller range level throws further, so the range reads the other way round.
    pc.setCursor(14, 22);
    pc.printText(bracketed(std::to_string(4 - settings.rangeLevel), "/3 >"));

    pc.setCursor(16, 22);
    pc.printText(
        bracketed(settings.timeLimit == 0 ? "NO" : std::to_string(settings.timeLimit), ">"));

    if (settings.arenaKind != previousArenaKind) showArenaLine(pc, settings);
    showNumberField(pc, 20, 26, settings.teleporterCount);
}

// The file arena can be chosen only once a file has been loaded.
std::int16_t nextArenaKind(const MatchSettings& settings) {
    const int kind = settings.arenaKind + 1;
    if (kind == 3 || (kind == 2 && settings.arenaFileName.empty())) return 0;
    return static_cast<std::int16_t>(kind);
}

// Changes the setting that `key` stands for, each press one step round its range.
// False for a key that stands for none.
bool changeSetting(MatchSettings& settings, int key, Machine& pc) {
    switch (key) {
        case 'P':
            commandSound(pc);
            if (++settings.targetScore == 10) settings.targetScore = 1;
            return true;
        case 'V':
            commandSound(pc);
            if (++settings.speedLevel == 4) settings.speedLevel = 1;
            return true;
        case 'G':
            commandSound(pc);
            if (--settings.rangeLevel == 0) settings.rangeLevel = 3;
            return true;
        case 'T':
            commandSound(pc);
            settings.timeLimit += 10;
            if (settings.timeLimit == 100) settings.timeLimit = 0;
            return true;
        case 'A':
            commandSound(pc);
            settings.arenaKind = nextArenaKind(settings);
            return true;
        case 'E':
            commandSound(pc);
            if (++settings.teleporterCount == 4) settings.teleporterCount = 0;
            return true;
        default:
            return false;
    }
}

}  // namespace

void parametersScreen(Game& game) {
    Machine& pc = game.pc;
    MatchSettings& settings = game.settings;
    int previousArenaKind = drawSettingsPage(game);
    for (;;) {
        showValues(pc, settings, previousArenaKind);
        // An extended key arrives as two keys, 0 and its scan code, and each acts on
        // its own: the down arrow's 80 is a "P".
        const int key = upperCased(pc.waitKey());
        previousArenaKind = settings.arenaKind;
        if (changeSetting(settings, key, pc)) continue;
        if (key == 'L') {
            commandSound(pc);
            loadArenaPage(game);
            previousArenaKind = drawSettingsPage(game);
            continue;
        }
        if (key == ' ') {
            leaveSound(pc);
            return;
        }
    }
}
