// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the game's icon, a fighter with his blade between two walls, from the
// game's own tile set with the game's own screen, and writes it for the desktop
// or for the window.
//
//   make_icon VLKDATI.DAT icons DIR     DIR/SIZExSIZE/apps/velkards.png for the
//                                       hicolor sizes, and scalable/apps/velkards.svg
//   make_icon VLKDATI.DAT source FILE   the picture as C++, for the window's icon
//   make_icon VLKDATI.DAT web DIR       DIR/icon-192.png, icon-512.png and
//                                       icon-maskable-512.png (the picture in the
//                                       middle half, for launchers that cut a shape
//                                       out of it), for the browser page
//
// The picture is 16 x 16 pixels; larger sizes repeat each pixel, so that it
// stays as sharp as the game's screen.
#include <png.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "pc/file_system.h"
#include "pc/number_reader.h"
#include "pc/palette.h"
#include "pc/screen.h"

namespace {

namespace fs = std::filesystem;

constexpr int tiles = 23;
constexpr int wordsPerTile = 21;
constexpr int side = 16;
constexpr std::array<int, 6> pngSizes = {16, 32, 48, 64, 128, 256};

constexpr int wallTile = 1;
constexpr int fighterFacingRight = 8;  // fighter 1, first walking frame
constexpr int bladeSpinning = 12;      // blade 1, first frame

using Picture = std::array<std::uint8_t, side * side>;  // palette colours, row by row

bool readTiles(const std::string& path, std::vector<std::vector<std::int16_t>>& table) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) return false;
    const std::string text = bytes.str();
    BytesReader file(text);
    NumberReader numbers(file);
    table.assign(tiles + 1, {});
    for (int tile = 1; tile <= tiles; ++tile) {
        for (int word = 0; word < wordsPerTile; ++word) {
            const auto number = numbers.next();
            if (!number) return false;
            table[tile].push_back(*number);
        }
    }
    return true;
}

// The 16 x 16 picture is drawn on the screen at (8, 8), so that the halves of
// the walls above and below it can be drawn as whole tiles.
Picture drawPicture(const std::vector<std::vector<std::int16_t>>& table) {
    constexpr int left = 8;
    constexpr int top = 8;
    Screen screen;
    for (int x = left; x < left + side; x += 8) {
        screen.putImage(x, top - 4, table[wallTile]);   // its lower half shows
        screen.putImage(x, top + 12, table[wallTile]);  // its upper half shows
    }
    screen.putImage(left, top + 4, table[fighterFacingRight]);
    screen.putImage(left + 8, top + 4, table[bladeSpinning]);
    Picture picture{};
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            picture[y * side + x] = static_cast<std::uint8_t>(screen.pixel(left + x, top + y));
    }
    return picture;
}

// A `size` square PNG, the picture `drawn` pixels across in its middle (all of
// it by default) over black.
bool writePng(const Picture& picture, int size, const fs::path& path, int drawn = 0) {
    if (drawn == 0) drawn = size;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                               std::fclose);
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    const int repeat = drawn / side;
    const int margin = (size - drawn) / 2;
    std::vector<png_byte> rgba(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int px = x - margin;
            const int py = y - margin;
            const bool inside = px >= 0 && py >= 0 && px < drawn && py < drawn;
            const Rgb& c =
                palette1[inside ? picture[(py / repeat) * side + px / repeat] : std::uint8_t{0}];
            png_byte* p = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = 0xFF;
        }
    }
    std::vector<png_bytep> rows(size);
    for (int y = 0; y < size; ++y)
        rows[y] = &rgba[static_cast<std::size_t>(y) * size * 4];
    // libpng reports its errors by long jump; nothing here needs unwinding.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fflush(file.get()) == 0;
}

std::string hex(const Rgb& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

// One square a pixel, runs of one colour along a row joined, over black.
std::string svg(const Picture& picture) {
    std::ostringstream out;
    out << R"(<?xml version="1.0" encoding="UTF-8"?>)" << '\n'
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width=")" << side << R"(" height=")" << side
        << R"(" viewBox="0 0 )" << side << ' ' << side << R"(" shape-rendering="crispEdges">)"
        << '\n'
        << R"(  <rect width=")" << side << R"(" height=")" << side << R"(" fill=")"
        << hex(palette1[0]) << R"("/>)" << '\n';
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side;) {
            const std::uint8_t colour = picture[y * side + x];
            int run = 1;
            while (x + run < side && picture[y * side + x + run] == colour)
                ++run;
            if (colour != 0) {
                out << R"(  <rect x=")" << x << R"(" y=")" << y << R"(" width=")" << run
                    << R"(" height="1" fill=")" << hex(palette1[colour]) << R"("/>)" << '\n';
            }
            x += run;
        }
    }
    out << "</svg>\n";
    return out.str();
}

std::string source(const Picture& picture) {
    std::ostringstream out;
    out << "// SPDX-License-Identifier: GPL-3.0-or-later\n"
        << "// Made by make_icon from the tile set: the game's icon, a palette colour a pixel.\n"
        << "#include \"hosts/sdl/window_icon.h\"\n\n"
        << "const std::array<std::uint8_t, windowIconSide * windowIconSide> windowIconColours = "
           "{\n";
    for (int y = 0; y < side; ++y) {
        out << "   ";
        for (int x = 0; x < side; ++x)
            out << ' ' << static_cast<int>(picture[y * side + x]) << ',';
        out << '\n';
    }
    out << "};\n";
    return out.str();
}

bool writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

bool writeIcons(const Picture& picture, const fs::path& dir) {
    std::error_code error;
    for (const int size : pngSizes) {
        const fs::path apps = dir / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        fs::create_directories(apps, error);
        if (!writePng(picture, size, apps / "velkards.png")) {
            std::cerr << (apps / "velkards.png").string() << ": cannot be written\n";
            return false;
        }
    }
    const fs::path scalable = dir / "scalable" / "apps";
    fs::create_directories(scalable, error);
    if (!writeText(scalable / "velkards.svg", svg(picture))) {
        std::cerr << (scalable / "velkards.svg").string() << ": cannot be written\n";
        return false;
    }
    return true;
}

// A web app's icons: the sizes launchers ask for, and one with room around
// the picture for those that cut a circle or a rounded square out of it.
bool writeWebIcons(const Picture& picture, const fs::path& dir) {
    std::error_code error;
    fs::create_directories(dir, error);
    const struct {
        const char* name;
        int size;
        int drawn;
    } icons[] = {{"icon-192.png", 192, 192},
                 {"icon-512.png", 512, 512},
                 {"icon-maskable-512.png", 512, 256}};
    for (const auto& icon : icons) {
        if (!writePng(picture, icon.size, dir / icon.name, icon.drawn)) {
            std::cerr << (dir / icon.name).string() << ": cannot be written\n";
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view what = argc == 4 ? argv[2] : "";
    if (what != "icons" && what != "source" && what != "web") {
        std::cerr << "usage: make_icon VLKDATI.DAT icons DIR\n"
                     "       make_icon VLKDATI.DAT source FILE.cpp\n"
                     "       make_icon VLKDATI.DAT web DIR\n";
        return 2;
    }
    std::vector<std::vector<std::int16_t>> table;
    if (!readTiles(argv[1], table)) {
        std::cerr << argv[1] << ": not a complete tile set\n";
        return 1;
    }
    const Picture picture = drawPicture(table);
    if (what == "icons") return writeIcons(picture, argv[3]) ? 0 : 1;
    if (what == "web") return writeWebIcons(picture, argv[3]) ? 0 : 1;
    if (!writeText(argv[3], source(picture))) {
        std::cerr << argv[3] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
