// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry and its only exits: start-up, the normal exit after the
// main menu, and the error exit for a start-up failure.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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
// Returns what was wrong with the file, or nothing.
std::optional<std::string> loadTileSet(Game& game, const std::filesystem::path& file) {
    Machine& pc = game.pc;
    if (!pc.openForReading(file.string())) return pc.files().failure();
    for (int tile = 1; tile <= tileCount; ++tile) {
        for (int word = 0; word < tileWords; ++word) {
            if (const auto number = pc.readNumber()) {
                game.tileTable[tile][word] = *number;
                continue;
            }
            const int count = (tile - 1) * tileWords + word + 1;
            std::string problem = "number " + std::to_string(count) + " of " +
                                  std::to_string(tileCount * tileWords) + ": " +
                                  pc.files().failure();
            pc.closeFile();
            return problem;
        }
    }
    pc.closeFile();
    return std::nullopt;
}

std::optional<std::string> loadMenuPicture(Game& game, const std::filesystem::path& file) {
    if (game.pc.loadPicture(file, game.menuPicture)) return std::nullopt;
    return game.pc.files().failure();
}

// The player sees only the short message of old; whoever started the game also
// learns, on one line, which file it was, where it was looked for and what was
// wrong with it.
void reportDataFileProblem(Machine& pc, const std::string& name, const FileSearch& search,
                           const std::optional<std::string>& problem) {
    std::string line = "data file " + name + " (looked for in ";
    for (std::size_t i = 0; i < search.searched.size(); ++i) {
        if (i > 0) line += ", then ";
        line += search.searched[i].string();
    }
    line += "): ";
    line += search.found ? search.found->string() + ": " + problem.value_or("") : "missing";
    pc.writeDiagnostic(line);
}

// The tile set, then the menu picture; the first failure stops the loading.
bool loadDataFiles(Game& game) {
    using Loader = std::optional<std::string> (*)(Game&, const std::filesystem::path&);
    const std::pair<std::string, Loader> dataFiles[] = {{"VLKDATI.DAT", loadTileSet},
                                                        {"vlkmenu.dat", loadMenuPicture}};
    for (const auto& [name, load] : dataFiles) {
        const FileSearch search = game.findDataFile(name);
        const std::optional<std::string> problem =
            search.found ? load(game, *search.found) : std::nullopt;
        if (!search.found || problem) {
            reportDataFileProblem(game.pc, name, search, problem);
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
