// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry and its only exits: start-up, the normal exit after the
// main menu, and the error exit for a start-up failure.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "game/game.h"
#include "game/screens.h"
#include "game/sound/effects.h"

namespace {

constexpr std::string_view dataFileMessage = "Files dati mancanti o incompleti.";
constexpr std::string_view adapterMessage =
    "Questo programma richiede un adattatore grafico a colori.";

// The one-second event only counts; the match reads the count. Past 32767 it
// wraps round instead of overflowing.
void countSecond(Game& game) {
    game.elapsedSeconds =
        static_cast<std::int16_t>(static_cast<std::uint16_t>(game.elapsedSeconds) + 1u);
}

void writeDefaultSettings(MatchSettings& settings) {
    settings.targetScore = 5;
    settings.speedLevel = 2;
    settings.rangeLevel = 1;
    settings.timeLimit = 0;
    settings.arenaKind = 0;
    settings.arenaFileName.clear();
    settings.teleporterCount = 0;
}

// VLKDATI.DAT: 23 tiles of 21 words each, in order. Every number must be there.
Result<void> loadTileSet(Game& game, const FileLocation& file) {
    Machine& pc = game.pc;
    if (Result<void> opened = pc.openForReading(file); !opened) return opened;
    for (int tile = 1; tile <= tileCount; ++tile) {
        for (int word = 0; word < tileWords; ++word) {
            const Result<std::int16_t> number = pc.readNumber();
            if (!number) {
                const int count = (tile - 1) * tileWords + word + 1;
                std::ignore = pc.closeFile();
                return Failure{"number " + std::to_string(count) + " of " +
                               std::to_string(tileCount * tileWords) + ": " + number.error()};
            }
            game.tileTable[tile][word] = *number;
        }
    }
    std::ignore = pc.closeFile();
    return {};
}

Result<void> loadMenuPicture(Game& game, const FileLocation& file) {
    return game.pc.loadPicture(file, game.menuPicture);
}

// The player sees only the short message of old; whoever started the game also
// learns, on one line, which file it was, where it was looked for and what was
// wrong with it.
void reportDataFileProblem(Machine& pc, std::string_view name, const DataFileSearch& search,
                           const std::string& problem) {
    std::string line = "data file " + std::string(name) + " (looked for in ";
    for (std::size_t i = 0; i < search.searched.size(); ++i) {
        if (i > 0) line += ", then ";
        line += search.searched[i];
    }
    line += "): ";
    line += search.found ? fullName(*search.found) + ": " + problem : "missing";
    pc.writeDiagnostic(line);
}

// The tile set, then the menu picture; the first failure stops the loading.
bool loadDataFiles(Game& game) {
    using Loader = Result<void> (*)(Game&, const FileLocation&);
    const std::pair<std::string_view, Loader> dataFiles[] = {{"VLKDATI.DAT", loadTileSet},
                                                             {"vlkmenu.dat", loadMenuPicture}};
    for (const auto& [name, load] : dataFiles) {
        const DataFileSearch search = game.pc.findDataFile(name);
        const Result<void> loaded = search.found ? load(game, *search.found) : Result<void>();
        if (!search.found || !loaded) {
            reportDataFileProblem(game.pc, name, search, loaded.error());
            return false;
        }
    }
    return true;
}

// Whatever way the program ends, the keyboard is left with every lock off, the
// speaker silent and the display back in text mode.
void endProgram(Machine& pc) {
    pc.setKeyboardLocks(0);
    pc.stopSound();
    pc.leaveGraphicsMode();
}

// The old program reported success even here; a failed start-up now says so in
// its exit status.
int errorExit(Machine& pc, std::string_view message) {
    startFailedSound(pc);
    pc.printLine("");
    pc.printLine(message);
    endProgram(pc);
    return 1;
}

int normalExit(Machine& pc) {
    pc.clearScreen();
    exitSound(pc);
    endProgram(pc);
    return 0;
}

}  // namespace

int runGame(Game& game) {
    Machine& pc = game.pc;
    try {
        pc.disableSecondTick();
        pc.seedRandom(pc.clockSeconds());
        pc.armSecondTick([&game] { countSecond(game); });
        writeDefaultSettings(game.settings);

        if (!loadDataFiles(game)) return errorExit(pc, dataFileMessage);

        if (!pc.setGraphicsMode()) return errorExit(pc, adapterMessage);
        pc.clearScreen();
        pc.setKeyboardLocks(gameKeyboardLocks);

        mainMenu(game);
        return normalExit(pc);
    } catch (const QuitRequested&) {
        // The player closed the window: end at once, without the exit sound.
        endProgram(pc);
        return 0;
    }
}
