// SPDX-License-Identifier: GPL-3.0-or-later
#include "opponent/tile_set.h"

#include <string>
#include <vector>

#include "pc/files.h"
#include "pc/screen.h"

namespace computer {

namespace {

constexpr int imageWords = 21;
constexpr const char* tileFileName = "VLKDATI.DAT";

}  // namespace

// Each tile is drawn as drawCell draws it, on an empty cell, and its pixels kept.
TileSet tileSetFromWords(std::span<const std::int16_t> words) {
    TileSet tiles;
    for (int tile = 1; tile <= arenaTiles; ++tile) {
        const std::size_t first = static_cast<std::size_t>(tile - 1) * imageWords;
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

Result<TileSet> readTileSet(const std::filesystem::path& dataDirectory) {
    std::vector<std::filesystem::path> directories{"."};
    if (!dataDirectory.empty()) directories.push_back(dataDirectory);
    const FileSearch search = Files::search(tileFileName, directories);
    if (!search.found) return Failure{std::string(tileFileName) + " not found"};

    Files files;
    if (!files.openForReading(search.found->string()))
        return Failure{search.found->string() + ": " + files.failure()};
    std::vector<std::int16_t> words;
    for (int i = 0; i < arenaTiles * imageWords; ++i) {
        const auto number = files.readNumber();
        if (!number) {
            const std::string why = files.failure();
            files.closeFile();
            return Failure{search.found->string() + ": number " + std::to_string(i + 1) + ": " +
                           why};
        }
        words.push_back(*number);
    }
    files.closeFile();
    return tileSetFromWords(words);
}

}  // namespace computer
