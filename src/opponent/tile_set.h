// SPDX-License-Identifier: GPL-3.0-or-later
// What the pieces of the arena look like: the 23 pictures of the game's tile
// file, each as the 64 pixels it puts on a cell. A player who has seen the game
// knows them; the computer reads them from the same file the game draws with.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pc/file_system.h"
#include "pc/result.h"

namespace computer {

inline constexpr int arenaTiles = 23;
inline constexpr int cellPixelCount = 64;

// One cell's pixels, colour 0-3, row by row from the top left.
using CellPicture = std::array<std::uint8_t, cellPixelCount>;

struct TileSet {
    std::array<CellPicture, arenaTiles + 1> pictures{};  // tiles 1-23; [0] is the empty cell
};

// The tile set from its 483 numbers (23 tiles of 21 image words).
TileSet tileSetFromWords(std::span<const std::int16_t> words);

// Reads the tile file VLKDATI.DAT where the game looks for it: the data
// directories of the host's file system, in their order.
Result<TileSet> readTileSet(FileSystem& fileSystem);

}  // namespace computer
