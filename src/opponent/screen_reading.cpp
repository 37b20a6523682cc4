// SPDX-License-Identifier: GPL-3.0-or-later
#include "opponent/screen_reading.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "pc/font.h"

namespace computer {

namespace {

// A text cell's shape: bit 63 - (8 * row + column) set where a pixel is lit.
using Shape = std::uint64_t;

// Shifts the rows in from the top, so the first ends in the highest byte, the same layout
// charShown builds from pixels.
Shape shapeOf(const Glyph& glyph) {
    Shape shape = 0;
    for (const std::uint8_t row : glyph)
        shape = (shape << 8) | row;
    return shape;
}

// Every printable character by its shape: the blank first, then 33-255, then
// the arrows 24-27, so that a shape two codes share reads as the one the game
// prints.
const std::unordered_map<Shape, char>& charactersByShape() {
    // Built once, on the first call; try_emplace keeps the earliest code for a shape, so the order
    // of the two loops decides ties.
    static const std::unordered_map<Shape, char> table = [] {
        std::unordered_map<Shape, char> t;
        for (int code = 32; code < 256; ++code)
            t.try_emplace(shapeOf(cp437Font[code]), static_cast<char>(code));
        for (int code = 24; code <= 27; ++code)
            t.try_emplace(shapeOf(cp437Font[code]), static_cast<char>(code));
        return t;
    }();
    return table;
}

// Compares one byte per pixel over eight rows; the whole cell must lie inside the frame.
bool sameCell(const Frame& a, const Frame& b, int left, int top) {
    for (int y = top; y < top + 8; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * screenWidth + left;
        if (std::memcmp(&a[at], &b[at], 8) != 0) return false;
    }
    return true;
}

}  // namespace

ScreenReader::ScreenReader(const TileSet& tiles) : tiles_(tiles) {}

std::uint8_t ScreenReader::tileShown(const Frame& frame, int left, int top) const {
    CellPicture shown{};
    for (int y = 0; y < 8; ++y) {
        const std::size_t at = static_cast<std::size_t>(top + y) * screenWidth + left;
        std::memcpy(&shown[y * 8], &frame[at], 8);
    }
    // Tested before the pictures, so a black cell reads as 0 even if some tile picture is all
    // black.
    if (std::all_of(shown.begin(), shown.end(), [](std::uint8_t c) { return c == 0; })) return 0;
    for (int code = 1; code <= arenaTiles; ++code) {
        if (shown == tiles_.pictures[code]) return static_cast<std::uint8_t>(code);
    }
    return unknownTile;
}

// Rebuilds the cell's shape from its pixels and looks it up. Cell 484 is row 12, column 4 from
// zero, so its pixels start at x 32, y 96.
char ScreenReader::charShown(const Frame& frame, int cell) const {
    const int row = cell / 40;
    const int column = cell % 40;
    Shape shape = 0;
    for (int y = 0; y < 8; ++y) {
        const std::size_t at = static_cast<std::size_t>(row * 8 + y) * screenWidth + column * 8;
        std::uint8_t bits = 0;
        for (int x = 0; x < 8; ++x) {
            // Any colour but 0 counts as lit, so text reads the same in every colour.
            if (frame[at + x] != 0) bits |= static_cast<std::uint8_t>(0x80 >> x);
        }
        shape = (shape << 8) | bits;
    }
    const auto& table = charactersByShape();
    const auto found = table.find(shape);
    return found == table.end() ? ' ' : found->second;
}

// `row` is the text row, 1-25.
void ScreenReader::readLine(const Frame& frame, int row, std::string& line) {
    for (int column = 0; column < 40; ++column) {
        // A skipped cell keeps the character read earlier, so `line` must be the same string on
        // each call.
        if (!first_ && sameCell(frame, last_, column * 8, (row - 1) * 8)) continue;
        line[column] = charShown(frame, (row - 1) * 40 + column);
    }
}

// The result refers to the reader's own sight_, which the next call overwrites.
const Sight& ScreenReader::read(const Frame& frame) {
    for (int y = 0; y < arenaLines; ++y) {
        for (int x = 0; x < arenaColumns; ++x) {
            const int left = 8 * x;
            const int top = 8 * y + 8;
            if (!first_ && sameCell(frame, last_, left, top)) continue;
            sight_.tiles[static_cast<std::size_t>(y) * arenaColumns + x] =
                tileShown(frame, left, top);
        }
    }
    readLine(frame, 1, sight_.topLine);
    readLine(frame, 13, sight_.middleLine);
    readLine(frame, 25, sight_.bottomLine);
    // Stored only after all the comparisons; any sooner and changed cells would pass for
    // unchanged.
    last_ = frame;
    first_ = false;
    return sight_;
}

}  // namespace computer
