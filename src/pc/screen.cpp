// SPDX-License-Identifier: GPL-3.0-or-later
#include "pc/screen.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "pc/font.h"

namespace {

constexpr int cellSize = 8;
constexpr int textColour = 3;

bool onScreen(int x, int y) {
    return x >= 0 && x < screenWidth && y >= 0 && y < screenHeight;
}

// Codes 24-27 (the arrows) and 32-255 are shown; every other control code is not.
bool isPrintable(unsigned char code) {
    return code >= 32 || (code >= 24 && code <= 27);
}

// How many cells an item fills, to be weighed against the room left on the row.
// A line end closes the item.
int printedLength(std::string_view s) {
    int n = 0;
    for (unsigned char code : s) {
        if (code == '\r') break;
        if (isPrintable(code)) ++n;
    }
    return n;
}

}  // namespace

Screen::Screen() = default;

void Screen::clearScreen() {
    frame_.fill(0);
    ++version_;
    printed_.fill(0);
    row_ = top_;
    col_ = 1;
    changed_ = true;
}

void Screen::setCursor(int row, int col) {
    row_ = std::clamp(row, 1, textRows);
    col_ = std::clamp(col, 1, textColumns);
}

// Rows out of range are taken to the nearest row, and reversed rows swapped.
void Screen::setTextWindow(int top, int bottom) {
    top = std::clamp(top, 1, textRows);
    bottom = std::clamp(bottom, 1, textRows);
    if (top > bottom) std::swap(top, bottom);
    top_ = top;
    bottom_ = bottom;
    row_ = top_;
    col_ = 1;
}

// An item that does not fit what is left of the row starts on the next one, unless
// it is already at column 1. After column 40 the cursor rests beyond the row until
// a further character or a line end moves it on.
void Screen::printText(std::string_view s) {
    const int room = textColumns + 1 - col_;
    if (col_ != 1 && printedLength(s) > room) lineEnd();
    for (unsigned char code : s) {
        if (code == '\r') {
            lineEnd();
        } else if (isPrintable(code)) {
            if (col_ > textColumns) lineEnd();
            putChar(row_, col_, code);
            ++col_;
        }
    }
}

void Screen::printLine(std::string_view s) {
    printText(s);
    lineEnd();
}

void Screen::printNumber(long long n) {
    // Through unsigned arithmetic so that the most negative value has digits too.
    const auto bits = static_cast<unsigned long long>(n);
    unsigned long long magnitude = n < 0 ? 0 - bits : bits;
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    printText((n < 0 ? "-" : " ") + digits + " ");
}

void Screen::drawLine(int x1, int y1, int x2, int y2, int c) {
    // A line wholly beside the screen draws nothing; skip walking it.
    if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 >= screenWidth && x2 >= screenWidth) ||
        (y1 >= screenHeight && y2 >= screenHeight)) {
        changed_ = true;
        return;
    }
    const long long dx = std::abs(static_cast<long long>(x2) - x1);
    const long long dy = std::abs(static_cast<long long>(y2) - y1);
    // Always walk the major axis upwards, so that a line drawn from either end lights
    // the same pixels.
    if (dx >= dy) {
        if (x1 > x2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const int step = y2 >= y1 ? 1 : -1;
        long long error = 2 * dy - dx;
        for (long long x = x1, y = y1; x <= x2 && x < screenWidth; ++x) {
            setPixel(static_cast<int>(x), static_cast<int>(y), c);
            if (error > 0) {
                y += step;
                error -= 2 * dx;
            }
            error += 2 * dy;
        }
    } else {
        if (y1 > y2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const int step = x2 >= x1 ? 1 : -1;
        long long error = 2 * dx - dy;
        for (long long y = y1, x = x1; y <= y2 && y < screenHeight; ++y) {
            setPixel(static_cast<int>(x), static_cast<int>(y), c);
            if (error > 0) {
                x += step;
                error -= 2 * dy;
            }
            error += 2 * dx;
        }
    }
    changed_ = true;
}

void Screen::drawBox(int x1, int y1, int x2, int y2, int c) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    drawLine(x1, y1, x2, y1, c);
    drawLine(x1, y2, x2, y2, c);
    drawLine(x1, y1, x1, y2, c);
    drawLine(x2, y1, x2, y2, c);
}

void Screen::fillBox(int x1, int y1, int x2, int y2, int c) {
    const int left = std::max(std::min(x1, x2), 0);
    const int right = std::min(std::max(x1, x2), screenWidth - 1);
    const int top = std::max(std::min(y1, y2), 0);
    const int bottom = std::min(std::max(y1, y2), screenHeight - 1);
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x)
            plot(y * screenWidth + x, c & 3);
    }
    changed_ = true;
}

void Screen::setPixel(int x, int y, int c) {
    if (onScreen(x, y)) plot(y * screenWidth + x, c & 3);
    changed_ = true;
}

void Screen::paintArea(int x, int y, int c, int border) {
    changed_ = true;
    border &= 3;
    if (!onScreen(x, y) || frame_[y * screenWidth + x] == border) return;
    // Each pixel enters the stack at most once, so neither it nor the marks grow
    // past one entry per pixel of the screen.
    std::vector<bool> reached(frame_.size());
    std::vector<int> pending{y * screenWidth + x};
    reached[pending.back()] = true;
    auto visit = [&](int index) {
        if (!reached[index] && frame_[index] != border) {
            reached[index] = true;
            pending.push_back(index);
        }
    };
    while (!pending.empty()) {
        const int index = pending.back();
        pending.pop_back();
        plot(index, c & 3);
        const int px = index % screenWidth;
        const int py = index / screenWidth;
        if (px > 0) visit(index - 1);
        if (px < screenWidth - 1) visit(index + 1);
        if (py > 0) visit(index - screenWidth);
        if (py < screenHeight - 1) visit(index + screenWidth);
    }
}

void Screen::putImage(int x, int y, std::span<const std::int16_t> image) {
    changed_ = true;
    if (image.size() < 2 || image[0] <= 0 || image[1] <= 0) return;
    if (x >= screenWidth || y >= screenHeight) return;
    const int widthInBits = image[0];
    const int height = image[1];
    const int width = widthInBits / 2;
    const std::size_t bytesPerRow = (widthInBits + 7) / 8;
    const std::span<const std::int16_t> words = image.subspan(2);
    const std::size_t bytesHeld = words.size() * 2;
    auto byteAt = [&](std::size_t i) {
        const auto word = static_cast<std::uint16_t>(words[i / 2]);
        return i % 2 == 0 ? word & 0xFF : word >> 8;
    };
    for (int row = 0; row < height; ++row) {
        const std::size_t rowStart = row * bytesPerRow;
        if (rowStart >= bytesHeld) return;
        for (int i = 0; i < width; ++i) {
            const std::size_t at = rowStart + i / 4;
            if (at >= bytesHeld) return;
            const int colour = byteAt(at) >> (6 - 2 * (i % 4)) & 3;
            if (onScreen(x + i, y + row)) plot((y + row) * screenWidth + x + i, colour);
        }
    }
}

int Screen::readScreenChar(int row, int col) const {
    if (row < 1 || row > textRows || col < 1 || col > textColumns) return 32;
    Glyph shape{};
    const int left = (col - 1) * cellSize;
    const int top = (row - 1) * cellSize;
    for (int y = 0; y < cellSize; ++y) {
        for (int x = 0; x < cellSize; ++x) {
            if (frame_[(top + y) * screenWidth + left + x] != 0) shape[y] |= 0x80 >> x;
        }
    }
    const int recorded = printed_[(row - 1) * textColumns + col - 1];
    if (recorded != 0 && cp437Font[recorded] == shape) return recorded;
    // The blank first, so that an empty cell reads as a space, not as code 255.
    for (int code = 32; code < 256; ++code) {
        if (cp437Font[code] == shape) return code;
    }
    for (int code = 24; code <= 27; ++code) {
        if (cp437Font[code] == shape) return code;
    }
    return 32;
}

int Screen::pixel(int x, int y) const {
    return onScreen(x, y) ? frame_[y * screenWidth + x] : 0;
}

void Screen::putChar(int row, int col, std::uint8_t code) {
    const Glyph& glyph = cp437Font[code];
    const int left = (col - 1) * cellSize;
    const int top = (row - 1) * cellSize;
    for (int y = 0; y < cellSize; ++y) {
        for (int x = 0; x < cellSize; ++x) {
            plot((top + y) * screenWidth + left + x, glyph[y] & (0x80 >> x) ? textColour : 0);
        }
    }
    printed_[(row - 1) * textColumns + col - 1] = code;
    changed_ = true;
}

// To column 1 of the next row. Below the window's bottom row the window scrolls.
// A row outside the window (row 25 under the usual window) never makes anything
// scroll: a line end there moves down one row, or stays on row 25.
void Screen::lineEnd() {
    col_ = 1;
    if (row_ == bottom_) {
        scrollWindow();
    } else if (row_ < textRows) {
        ++row_;
    }
}

void Screen::scrollWindow() {
    const int rowPixels = cellSize * screenWidth;
    auto rowStart = [&](int row) { return frame_.begin() + (row - 1) * rowPixels; };
    std::copy(rowStart(top_ + 1), rowStart(bottom_ + 1), rowStart(top_));
    std::fill(rowStart(bottom_), rowStart(bottom_ + 1), 0);
    ++version_;
    auto cellStart = [&](int row) { return printed_.begin() + (row - 1) * textColumns; };
    std::copy(cellStart(top_ + 1), cellStart(bottom_ + 1), cellStart(top_));
    std::fill(cellStart(bottom_), cellStart(bottom_ + 1), 0);
    changed_ = true;
}
