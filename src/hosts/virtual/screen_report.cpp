// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/virtual/screen_report.h"

#include <png.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

#include "game/game.h"
#include "pc/palette.h"
#include "pc/screen.h"
#include "services/cp437.h"

namespace {

using CellPixels = std::array<std::uint8_t, 64>;

// Turns the game's screen into text, letters and PNG files, working from what is shown and not
// from the state of the game. Arena cells are cut out as blocks of 8 x 8 pixels and compared with
// every tile of the game's table, each drawn on a scratch screen, so letters follow the tile set
// in use. Text rows go through readScreenChar and the code page, and writePng turns a frame's
// colour numbers into RGB for libpng.
CellPixels cellPixels(const Screen& screen, int left, int top) {
    CellPixels pixels{};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            pixels[y * 8 + x] = screen.pixel(left + x, top + y);
    }
    return pixels;
}

// What tile `code` puts on a cell: drawn the way drawCell draws it, on a cell
// that was empty.
CellPixels tilePixels(const Game& game, int code) {
    Screen scratch;
    scratch.clearScreen();
    scratch.putImage(0, 0, game.tileTable[code]);
    return cellPixels(scratch, 0, 0);
}

// Each test takes what the earlier ones left: 2 and 3 are T, 4 to 11 are 1, 12 and 13 a, 14 to 21
// 2, and the rest b. Codes must start at 1, as 0 would come out as T.
char letterOfTile(int code) {
    if (code == 1) return '#';
    if (code <= 3) return 'T';
    if (code <= 11) return '1';
    if (code <= 13) return 'a';
    if (code <= 21) return '2';
    return 'b';
}

char letterOf(const CellPixels& shown, const std::array<CellPixels, tileCount + 1>& tiles) {
    // The blank is tested first, so a tile that draws nothing reads as empty. Among tiles that
    // look alike the lowest code wins.
    if (shown == CellPixels{}) return '.';
    for (int code = 1; code <= tileCount; ++code) {
        if (shown == tiles[code]) return letterOfTile(code);
    }
    return '?';
}

std::array<CellPixels, tileCount + 1> allTiles(const Game& game) {
    // One slot more than there are tiles, so that the code is the index; slot 0 stays blank and is
    // not compared.
    std::array<CellPixels, tileCount + 1> tiles{};
    for (int code = 1; code <= tileCount; ++code)
        tiles[code] = tilePixels(game, code);
    return tiles;
}

}  // namespace

std::string cp437ToUtf8(int code) {
    // NUL and the no-break space read as the blank they show.
    if (code <= 0 || code >= 255) return " ";
    std::string out;
    appendUtf8(out, cp437Unicode(code));
    return out;
}

std::vector<std::string> screenTextRows(const Screen& screen) {
    std::vector<std::string> rows;
    // readScreenChar counts rows and columns from 1. A finished line can hold more bytes than
    // columns, since some characters take several in UTF-8.
    for (int row = 1; row <= textRows; ++row) {
        std::string line;
        for (int col = 1; col <= textColumns; ++col)
            line += cp437ToUtf8(screen.readScreenChar(row, col));
        rows.push_back(std::move(line));
    }
    return rows;
}

char arenaCellLetter(const Game& game, int x, int y) {
    // The arena begins 8 pixels down, below the first text row: cell (2, 3) has its corner at (16,
    // 32).
    const CellPixels shown = cellPixels(game.pc.screen(), 8 * x, 8 * y + 8);
    return letterOf(shown, allTiles(game));
}

std::vector<std::string> arenaRows(const Game& game) {
    // Drawn once for the whole arena; arenaCellLetter draws the full set for its single cell.
    const auto tiles = allTiles(game);
    std::vector<std::string> rows;
    for (int y = 0; y < arenaHeight; ++y) {
        std::string row;
        for (int x = 0; x < arenaWidth; ++x) {
            row += letterOf(cellPixels(game.pc.screen(), 8 * x, 8 * y + 8), tiles);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

Result<void> writePng(const Frame& frame, const std::filesystem::path& path, int scale) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                         &std::fclose);
    if (!file) return Failure{"cannot create " + path.string()};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Covers both failures, since destroying accepts a png that is null. The file closes itself on
    // every return.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return Failure{"out of memory writing " + path.string()};
    }

    // Nearest neighbour: every pixel a square of scale x scale, the colours kept exact.
    const std::size_t width = static_cast<std::size_t>(screenWidth) * scale;
    const std::size_t height = static_cast<std::size_t>(screenHeight) * scale;
    std::vector<png_byte> rgb(width * height * 3);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            // At scale 3 the output pixel (7, 4) comes from column 2 of row 1, which is index 322
            // in a frame 320 wide.
            const std::size_t pixel = (y / scale) * screenWidth + x / scale;
            const Rgb c = palette1[frame[pixel] & 3];
            png_byte* out = &rgb[(y * width + x) * 3];
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
        }
    }
    // Like rgb, built before setjmp, so that a jump back passes over no constructor or destructor.
    std::vector<png_bytep> rows(height);
    for (std::size_t y = 0; y < height; ++y)
        rows[y] = &rgb[y * width * 3];

    // libpng reports its errors by long jump; nothing here needs unwinding.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Failure{"cannot write " + path.string()};
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);

    // A full disk may show only when the buffered bytes go out, so they are flushed and checked
    // here; the result of the closing itself is not looked at.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get()))
        return Failure{"cannot write " + path.string()};
    return {};
}
