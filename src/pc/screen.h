// SPDX-License-Identifier: GPL-3.0-or-later
// The 320 x 200 four-colour graphics screen with its 40 x 25 text grid.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "pc/host.h"

inline constexpr int textRows = 25;
inline constexpr int textColumns = 40;

class Screen {
public:
    Screen();

    void clearScreen();
    void setCursor(int row, int col);
    void setTextWindow(int top, int bottom);
    void printText(std::string_view s);  // bytes are code-page-437 codes
    void printLine(std::string_view s);
    void printNumber(long long n);  // "-" or a blank, the digits, one blank

    void drawLine(int x1, int y1, int x2, int y2, int c);
    void drawBox(int x1, int y1, int x2, int y2, int c);
    void fillBox(int x1, int y1, int x2, int y2, int c);
    void setPixel(int x, int y, int c);
    void paintArea(int x, int y, int c, int border);
    // Image words: width in bits (2 per pixel), height, then the rows. Pixels that
    // would fall off the screen, or words the span does not hold, are skipped.
    void putImage(int x, int y, std::span<const std::int16_t> image);

    int readScreenChar(int row, int col) const;

    int pixel(int x, int y) const;
    const Frame& frame() const { return frame_; }
    int cursorRow() const { return row_; }
    int cursorCol() const { return col_; }  // 41 while resting beyond the row
    int windowTop() const { return top_; }
    int windowBottom() const { return bottom_; }

    // Set by every drawing operation; the Machine clears it once it has presented.
    bool changed() const { return changed_; }
    void markPresented() { changed_ = false; }
    // Moves on whenever a pixel really changes colour (or the screen is cleared or
    // scrolled); drawing the same picture again leaves it where it was.
    std::uint64_t version() const { return version_; }

private:
    void plot(int index, int colour) {
        if (frame_[index] == colour) return;
        frame_[index] = static_cast<std::uint8_t>(colour);
        ++version_;
    }
    void putChar(int row, int col, std::uint8_t code);
    void lineEnd();
    void scrollWindow();

    Frame frame_{};
    // The code last printed in each cell, to tell apart glyphs of the same shape.
    std::array<std::uint8_t, textRows * textColumns> printed_{};
    int row_ = 1;
    int col_ = 1;
    int top_ = 1;
    int bottom_ = 24;
    bool changed_ = true;
    std::uint64_t version_ = 0;
};
