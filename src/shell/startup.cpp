// The program's entry and its only exits: start-up, the normal exit after the
// main menu, and the error exit for a start-up failure.
#include <cstdint>
#include <string_view>

#include "game.h"
#include "screens.h"
#include "sound/effects.h"

namespace {

constexpr std::string_view dataFileMessage = "Files dati mancanti o incompleti.";
constexpr std::string_view adapterMessage =
    "Questo programma richiede un adattatore grafico a colori.";

constexpr std::uint8_t numLockAndCapsLock = 0x60;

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
bool loadTileSet(Game& game) {
    Machine& pc = game.pc;
    if (!pc.openForReading(game.dataFile("VLKDATI.DAT").string())) return false;
    bool complete = true;
    for (int tile = 1; tile <= tileCount && complete; ++tile) {
        for (int word = 0; word < tileWords && complete; ++word) {
            if (const auto number = pc.readNumber()) {
                game.tileTable[tile][word] = *number;
            } else {
                complete = false;
            }
        }
    }
    pc.closeFile();
    return complete;
}

bool loadMenuPicture(Game& game) {
    return game.pc.loadPicture(game.dataFile("vlkmenu.dat"), game.menuPicture);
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
    E01(pc);
    pc.printLine("");
    pc.printLine(message);
    endProgram(pc);
    return 1;
}

int normalExit(Machine& pc) {
    pc.clearScreen();
    E02(pc);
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

        if (!loadTileSet(game) || !loadMenuPicture(game)) return errorExit(pc, dataFileMessage);

        if (!pc.setGraphicsMode()) return errorExit(pc, adapterMessage);
        pc.clearScreen();
        pc.setKeyboardLocks(numLockAndCapsLock);

        mainMenu(game);
        return normalExit(pc);
    } catch (const QuitRequested&) {
        // The player closed the window: end at once, without the exit sound.
        endProgram(pc);
        return 0;
    }
}
