// SPDX-License-Identifier: GPL-3.0-or-later
// Everything that lives for the whole run: the emulated PC, the match settings,
// the three arena grids, the teleporter table and the data loaded at start-up.
// Screens are free functions taking the Game.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/machine.h"

struct MatchSettings {
    std::int16_t targetScore = 5;
    std::int16_t speedLevel = 2;
    std::int16_t rangeLevel = 1;  // 1 is the longest range
    std::int16_t timeLimit = 0;   // seconds; 0 is none
    std::int16_t arenaKind = 0;   // 0 empty, 1 random, 2 from a file
    std::string arenaFileName;    // base name of the last arena file loaded
    std::int16_t teleporterCount = 0;
};

// The game turns NumLock on (player 2 plays on the keypad) and CapsLock, for
// its upper-case letters, at start-up and again at every match and round.
inline constexpr std::uint8_t gameKeyboardLocks = numLockFlag | capsLockFlag;

inline constexpr int arenaWidth = 40;
inline constexpr int arenaHeight = 23;

// Cell codes of an arena being edited, stored or chosen.
inline constexpr std::int16_t emptyCell = 0;
inline constexpr std::int16_t wallCell = 1;
inline constexpr std::int16_t teleporterCell = 2;

// Debug and sanitizer builds check every cell a grid is asked for: the three
// grids sit side by side in Game, so a cell off one grid would quietly be a cell
// of the next, where no sanitizer sees it. A release build trusts its callers.
#if defined(_GLIBCXX_ASSERTIONS)
inline constexpr bool gridBoundsChecked = true;
#else
inline constexpr bool gridBoundsChecked = false;
#endif

// Ends the program with a message naming the cell.
[[noreturn]] void cellOutsideGrid(int x, int y);

// 40 x 23 cells indexed (x, y); the border is x 0 and 39, y 0 and 22.
struct Grid {
    std::array<std::int16_t, arenaWidth * arenaHeight> cells{};
    std::int16_t& operator()(int x, int y) { return cells[index(x, y)]; }
    std::int16_t operator()(int x, int y) const { return cells[index(x, y)]; }

    static std::size_t index(int x, int y) {
        if constexpr (gridBoundsChecked) {
            if (x < 0 || x >= arenaWidth || y < 0 || y >= arenaHeight) cellOutsideGrid(x, y);
        }
        return static_cast<std::size_t>(y) * arenaWidth + static_cast<std::size_t>(x);
    }
};

inline constexpr int tileCount = 23;
inline constexpr int tileWords = 21;
using TileImage = std::array<std::int16_t, tileWords>;

inline constexpr int menuPictureWords = 12005;

struct Game {
    explicit Game(Host& host) : pc(host) {}

    Machine pc;
    MatchSettings settings;

    Grid playGrid;
    Grid stagingGrid;
    Grid chosenGrid;
    std::array<std::int16_t, 4> teleX{};  // entries 1-3
    std::array<std::int16_t, 4> teleY{};

    std::string typedName;
    std::int16_t elapsedSeconds = 0;

    std::array<TileImage, tileCount + 1> tileTable{};  // tiles 1-23
    TileImage tileBuffer{};
    std::array<std::int16_t, menuPictureWords> menuPicture{};
    bool introPlayed = false;
};
