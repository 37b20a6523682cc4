// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the screen as a player does: which picture each arena cell shows, and
// the text of the lines above and below the arena. The cells are whole 8 x 8
// tiles, so every cell is either one of the tile pictures, empty, or something
// else (a burst of pixels).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "opponent/tile_set.h"
#include "pc/host.h"

namespace computer {

inline constexpr int arenaColumns = 40;
inline constexpr int arenaLines = 23;
// A cell that shows neither a tile nor nothing.
inline constexpr std::uint8_t unknownTile = 255;

struct Sight {
    // The tile each cell shows (0 empty, 1-23, unknownTile), row by row.
    std::array<std::uint8_t, arenaColumns * arenaLines> tiles{};
    // Text rows 1, 13 and 25 as code-page-437 codes, 40 each.
    std::string topLine = std::string(40, ' ');
    std::string middleLine = std::string(40, ' ');
    std::string bottomLine = std::string(40, ' ');

    std::uint8_t tile(int x, int y) const {
        return tiles[static_cast<std::size_t>(y) * arenaColumns + static_cast<std::size_t>(x)];
    }
};

// Reads frame after frame; only the cells that changed since the frame before
// are looked at again.
class ScreenReader {
public:
    explicit ScreenReader(const TileSet& tiles);

    const Sight& read(const Frame& frame);
    const Sight& sight() const { return sight_; }

private:
    std::uint8_t tileShown(const Frame& frame, int left, int top) const;
    char charShown(const Frame& frame, int cell) const;  // cell: 40 * (row - 1) + column - 1
    void readLine(const Frame& frame, int row, std::string& line);

    TileSet tiles_;
    Frame last_{};
    bool first_ = true;
    Sight sight_;
};

}  // namespace computer
