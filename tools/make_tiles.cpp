// SPDX-License-Identifier: GPL-3.0-or-later
// Builds the tile file VLKDATI.DAT from the text picture of the tiles.
//
//   make_tiles TILES.TXT VLKDATI.DAT
//
// The picture holds 23 tiles in code order, each a line "tile CODE name" and 8
// rows of 8 pixels ('.' black, 'c' cyan, 'm' magenta, 'w' white); '#' starts a
// comment line. Each tile becomes 21 image words: width in bits (16), height (8),
// one word per row (low byte pixels 0-3, high byte pixels 4-7, leftmost pixel in
// the top bits), then eleven zero words. The numbers are written as signed 16-bit
// decimals, one tile a line, separated by commas, with CR LF line ends.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int tiles = 23;
constexpr int wordsPerTile = 21;
constexpr int side = 8;

using TileWords = std::array<std::int16_t, wordsPerTile>;

int colourOf(char c) {
    switch (c) {
        case '.':
            return 0;
        case 'c':
            return 1;
        case 'm':
            return 2;
        case 'w':
            return 3;
        default:
            return -1;
    }
}

struct Reader {
    std::istream& in;
    std::string path;
    int lineNumber = 0;

    // The next line that is neither blank nor a comment; false at the end.
    bool next(std::string& line) {
        while (std::getline(in, line)) {
            ++lineNumber;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            return true;
        }
        return false;
    }

    bool fail(const std::string& what) const {
        std::cerr << path << ":" << lineNumber << ": " << what << "\n";
        return false;
    }
};

bool readTile(Reader& reader, int code, TileWords& words) {
    std::string line;
    if (!reader.next(line)) return reader.fail("tile " + std::to_string(code) + " is missing");
    std::istringstream header(line);
    std::string keyword;
    int number = 0;
    if (!(header >> keyword >> number) || keyword != "tile" || number != code) {
        return reader.fail("expected \"tile " + std::to_string(code) + " ...\"");
    }
    words = {};
    words[0] = 2 * side;  // two bits a pixel
    words[1] = side;
    for (int row = 0; row < side; ++row) {
        if (!reader.next(line)) return reader.fail("tile " + std::to_string(code) + " ends early");
        if (line.size() != side) return reader.fail("a tile row has 8 pixels");
        unsigned bytes[2] = {0, 0};
        for (int x = 0; x < side; ++x) {
            const int colour = colourOf(line[x]);
            if (colour < 0) return reader.fail(std::string("unknown colour '") + line[x] + "'");
            bytes[x / 4] |= static_cast<unsigned>(colour) << (6 - 2 * (x % 4));
        }
        words[2 + row] = static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_tiles TILES.TXT VLKDATI.DAT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 1;
    }
    Reader reader{in, argv[1]};
    std::vector<TileWords> table(tiles);
    for (int code = 1; code <= tiles; ++code) {
        if (!readTile(reader, code, table[code - 1])) return 1;
    }
    if (std::string extra; reader.next(extra)) {
        reader.fail("more than 23 tiles");
        return 1;
    }

    std::ostringstream text;
    for (const TileWords& words : table) {
        for (int w = 0; w < wordsPerTile; ++w)
            text << (w ? "," : "") << words[w];
        text << "\r\n";
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text.str();
    out.close();
    if (!out) {
        std::cerr << argv[2] << ": cannot be written\n";
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
