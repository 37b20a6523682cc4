// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the main-menu picture with the game's own screen and font and writes it
// as the memory-image file vlkmenu.dat.
//
//   make_menu_picture VLKMENU.DAT [PREVIEW.PNG]
//
// The file: marker 0xFD, segment and offset (2 bytes each), the data length n
// (2 bytes), all little-endian, then n bytes of image: width in bits, height,
// and the pixel rows as putImage reads them. The menu puts the image at (17, 9).
// With a second argument the screen as the menu shows it is also written as a
// PNG, to look at.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "pc/font.h"
#include "pc/palette.h"
#include "pc/screen.h"

namespace {

// Where the menu puts the picture, and its size: it must fit the screen there.
constexpr int pictureX = 17;
constexpr int pictureY = 9;
constexpr int pictureWidth = 288;
constexpr int pictureHeight = 182;
static_assert(pictureX + pictureWidth <= screenWidth && pictureY + pictureHeight <= screenHeight);

constexpr int black = 0;
constexpr int cyan = 1;
constexpr int magenta = 2;
constexpr int white = 3;

// The title is the font's glyphs blown up, each glyph pixel a block of
// titleScale x titleScale screen pixels: white at the top fading into cyan, with
// a magenta shadow below and to the right.
constexpr std::string_view title = "VELKARDS";
constexpr int titleScale = 4;
constexpr int titleTop = 13;

void drawBigText(Screen& screen, std::string_view text, int left, int top, int shadow) {
    const int glyphWidth = 8 * titleScale;
    for (int pass = 0; pass < 2; ++pass) {
        const int offset = pass == 0 ? shadow : 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const Glyph& glyph = cp437Font[static_cast<unsigned char>(text[i])];
            for (int gy = 0; gy < 8; ++gy) {
                for (int gx = 0; gx < 8; ++gx) {
                    if (!(glyph[gy] & (0x80 >> gx))) continue;
                    const int x =
                        left + static_cast<int>(i) * glyphWidth + gx * titleScale + offset;
                    const int y = top + gy * titleScale + offset;
                    for (int dy = 0; dy < titleScale; ++dy) {
                        int colour = magenta;
                        if (pass == 1) colour = (gy * titleScale + dy) < 10 ? white : cyan;
                        for (int dx = 0; dx < titleScale; ++dx)
                            screen.setPixel(x + dx, y + dy, colour);
                    }
                }
            }
        }
    }
}

void printAt(Screen& screen, int row, int col, std::string_view text) {
    screen.setCursor(row, col);
    screen.printText(text);
}

// Recolours the glyph pixels of a printed text cell.
void tintCell(Screen& screen, int row, int col, int colour) {
    for (int y = 8 * (row - 1); y < 8 * row; ++y) {
        for (int x = 8 * (col - 1); x < 8 * col; ++x) {
            if (screen.pixel(x, y) != black) screen.setPixel(x, y, colour);
        }
    }
}

void printCentred(Screen& screen, int row, std::string_view text, int colour) {
    const int first = (textColumns - static_cast<int>(text.size())) / 2 + 1;
    printAt(screen, row, first, text);
    for (int col = first; col < first + static_cast<int>(text.size()); ++col) {
        tintCell(screen, row, col, colour);
    }
}

// A command: its key in a magenta key cap, then what it does.
void drawCommand(Screen& screen, int row, char key, std::string_view what) {
    constexpr int keyColumn = 10;
    const int x = 8 * (keyColumn - 1);
    const int y = 8 * (row - 1);
    screen.fillBox(x - 3, y - 2, x + 10, y + 9, magenta);
    screen.drawLine(x - 2, y + 10, x + 11, y + 10, cyan);
    screen.drawLine(x + 11, y - 1, x + 11, y + 10, cyan);
    for (int gy = 0; gy < 8; ++gy) {
        for (int gx = 0; gx < 8; ++gx) {
            if (cp437Font[static_cast<unsigned char>(key)][gy] & (0x80 >> gx)) {
                screen.setPixel(x + gx, y + gy, white);
            }
        }
    }
    printAt(screen, row, keyColumn + 3, what);
}

void drawMenu(Screen& screen) {
    screen.clearScreen();

    const int titleWidth = static_cast<int>(title.size()) * 8 * titleScale;
    const int titleLeft = (screenWidth - titleWidth) / 2;
    drawBigText(screen, title, titleLeft, titleTop, 2);

    // A double rule under the title and one above the footer.
    const int ruleLeft = pictureX + 6;
    const int ruleRight = pictureX + pictureWidth - 7;
    screen.drawLine(ruleLeft, 52, ruleRight, 52, cyan);
    screen.drawLine(ruleLeft, 54, ruleRight, 54, magenta);
    screen.drawLine(ruleLeft, 158, ruleRight, 158, magenta);
    screen.drawLine(ruleLeft, 160, ruleRight, 160, cyan);

    drawCommand(screen, 9, 'P', "Parametri di gioco");
    drawCommand(screen, 11, 'I', "Istruzioni");
    drawCommand(screen, 13, 'S', "Inizia la partita");
    drawCommand(screen, 15, 'E', "Editor delle arene");
    drawCommand(screen, 17, 'X', "Esci");

    printCentred(screen, 22, "Due guerrieri, due lame,", cyan);
    printCentred(screen, 23, "una sola tastiera.", cyan);
}

// The picture's part of the screen in the image layout putImage reads.
std::vector<std::uint8_t> imageBytes(const Screen& screen) {
    const int rowBytes = (2 * pictureWidth + 7) / 8;
    std::vector<std::uint8_t> bytes;
    const auto word = [&bytes](int w) {
        bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    };
    word(2 * pictureWidth);
    word(pictureHeight);
    for (int y = 0; y < pictureHeight; ++y) {
        std::vector<std::uint8_t> row(rowBytes, 0);
        for (int x = 0; x < pictureWidth; ++x) {
            const int colour = screen.pixel(pictureX + x, pictureY + y);
            row[x / 4] |= static_cast<std::uint8_t>(colour << (6 - 2 * (x % 4)));
        }
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    // putImage reads whole words.
    if (bytes.size() % 2) bytes.push_back(0);
    return bytes;
}

std::vector<std::uint8_t> memoryImageFile(const std::vector<std::uint8_t>& data) {
    const auto n = static_cast<std::uint16_t>(data.size());
    std::vector<std::uint8_t> file = {0xFD,
                                      0x00,
                                      0xB8,
                                      0x00,
                                      0x00,
                                      static_cast<std::uint8_t>(n & 0xFF),
                                      static_cast<std::uint8_t>(n >> 8)};
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void appendChunk(std::vector<std::uint8_t>& out, const char* type,
                 const std::vector<std::uint8_t>& data) {
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    appendBigEndian(out, static_cast<std::uint32_t>(crc32(0, body.data(), body.size())));
}

// The screen as a 24-bit PNG, written with zlib alone.
std::vector<std::uint8_t> previewPng(const Screen& screen) {
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < screenHeight; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < screenWidth; ++x) {
            const Rgb& rgb = palette1[screen.pixel(x, y)];
            raw.insert(raw.end(), {rgb.r, rgb.g, rgb.b});
        }
    }
    uLongf packedSize = compressBound(raw.size());
    std::vector<std::uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), raw.size(), 9);
    packed.resize(packedSize);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    appendBigEndian(header, screenWidth);
    appendBigEndian(header, screenHeight);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", {});
    return png;
}

bool writeFile(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (out) return true;
    std::cerr << path << ": cannot be written\n";
    std::remove(path);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: make_menu_picture VLKMENU.DAT [PREVIEW.PNG]\n";
        return 2;
    }
    Screen canvas;
    drawMenu(canvas);
    const std::vector<std::uint8_t> image = imageBytes(canvas);
    if (!writeFile(argv[1], memoryImageFile(image))) return 1;
    if (argc == 3) {
        // The preview is the screen as the menu shows it: only the picture.
        std::vector<std::int16_t> words(image.size() / 2);
        for (std::size_t i = 0; i < words.size(); ++i) {
            words[i] = static_cast<std::int16_t>(image[2 * i] | (image[2 * i + 1] << 8));
        }
        Screen menu;
        menu.putImage(pictureX, pictureY, words);
        if (!writeFile(argv[2], previewPng(menu))) return 1;
    }
    return 0;
}
