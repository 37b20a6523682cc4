// SPDX-License-Identifier: GPL-3.0-or-later
#include "opponent/tile_set.h"

#include <string>
#include <vector>

#include "pc/files.h"
#include "pc/screen.h"

namespace computer {

namespace {

// Turns the numbers of the tile file into pixel pictures. readTileSet finds the file, collects its
// 483 numbers through Files and hands them to tileSetFromWords, which draws 21 words at a time on
// a scratch screen and copies the 8 by 8 pixels at its top left. A file that is absent, cannot be
// opened or breaks off early gives a message and no tile set.
constexpr int imageWords = 21;
constexpr const char* tileFileName = "VLKDATI.DAT";

}  // namespace

// Each tile is drawn as drawCell draws it, on an empty cell, and its pixels kept.
TileSet tileSetFromWords(std::span<const std::int16_t> words) {
    TileSet tiles;
    for (int tile = 1; tile <= arenaTiles; ++tile) {
        const std::size_t first = static_cast<std::size_t>(tile - 1) * imageWords;
        // Too few words end the loop: of 100 words, tiles 1 to 4 use 84 and tile 5 would need 105,
        // so pictures 5 to 23 stay all zero.
        if (first + imageWords > words.size()) break;
        Screen scratch;
        scratch.clearScreen();
        scratch.putImage(0, 0, words.subspan(first, imageWords));
        CellPicture& picture = tiles.pictures[tile];
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x)
                picture[y * 8 + x] = static_cast<std::uint8_t>(scratch.pixel(x, y));
        }
    }
    return tiles;
}

Result<TileSet> readTileSet(FileSystem& fileSystem) {
    Files files(fileSystem);
    const DataFileSearch search = files.findDataFile(tileFileName);
    if (!search.found) return Failure{std::string(tileFileName) + " not found"};
    const std::string name = fullName(*search.found);
    if (Result<void> opened = files.openForReading(*search.found); !opened)
        return Failure{name + ": " + opened.error()};
    std::vector<std::int16_t> words;
    for (int i = 0; i < arenaTiles * imageWords; ++i) {
        const Result<std::int16_t> number = files.readNumber();
        if (!number) {
            (void)files.closeFile();
            return Failure{name + ": number " + std::to_string(i + 1) + ": " + number.error()};
        }
        words.push_back(*number);
    }
    (void)files.closeFile();
    return tileSetFromWords(words);
}

}  // namespace computer
