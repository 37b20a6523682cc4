// SPDX-License-Identifier: GPL-3.0-or-later
#include "pc/pause_picture.h"

#include <string_view>

#include "pc/font.h"

namespace {

constexpr int black = 0;
constexpr int white = 3;
constexpr int glyphSize = 8;
constexpr int zoom = 2;  // the word in letters twice the text size

// Sets a solid rectangle, right and bottom edges exclusive. Nothing is clipped, so the caller must
// keep it wholly inside the frame.
void fill(Frame& frame, int left, int top, int width, int height, int colour) {
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x)
            frame[y * screenWidth + x] = static_cast<std::uint8_t>(colour);
    }
}

}  // namespace

// Works on a copy, dimming it before the box and word are drawn, so that those stay solid.
Frame pausedPicture(const Frame& frame) {
    Frame out = frame;
    // Four colours cannot be made darker: every other pixel goes black instead,
    // which the eye takes for a dimmer picture.
    for (int y = 0; y < screenHeight; ++y) {
        // The start shifts with the row's parity, giving a checkerboard: row 0 loses pixels 0, 2,
        // 4, row 1 loses 1, 3, 5.
        for (int x = (y & 1); x < screenWidth; x += 2)
            out[y * screenWidth + x] = black;
    }

    constexpr std::string_view word = "PAUSA";
    // Five letters of 8 pixels, doubled: 80 wide.
    constexpr int wordWidth = static_cast<int>(word.size()) * glyphSize * zoom;
    constexpr int wordHeight = glyphSize * zoom;
    constexpr int margin = 8;
    constexpr int left = (screenWidth - wordWidth) / 2;
    constexpr int top = (screenHeight - wordHeight) / 2;
    // One pixel larger on each side than the black box drawn next, which leaves a white rim.
    fill(out, left - margin - 1, top - margin - 1, wordWidth + 2 * margin + 2,
         wordHeight + 2 * margin + 2, white);
    fill(out, left - margin, top - margin, wordWidth + 2 * margin, wordHeight + 2 * margin, black);
    for (std::size_t i = 0; i < word.size(); ++i) {
        const Glyph& glyph = cp437Font[static_cast<unsigned char>(word[i])];
        const int glyphLeft = left + static_cast<int>(i) * glyphSize * zoom;
        for (int row = 0; row < glyphSize; ++row) {
            for (int col = 0; col < glyphSize; ++col) {
                // The top bit is the leftmost column; clear bits keep the box's black.
                if ((glyph[row] & (0x80 >> col)) == 0) continue;
                fill(out, glyphLeft + col * zoom, top + row * zoom, zoom, zoom, white);
            }
        }
    }
    return out;
}
