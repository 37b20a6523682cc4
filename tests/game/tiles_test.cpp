// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing one arena cell from the tile set.
#include "game/arena/tiles.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/game.h"
#include "hosts/virtual/virtual_host.h"

namespace {

// An 8 x 8 tile whose every pixel has colour `colour`; a row is one word, low byte
// for pixels 0-3.
TileImage solidTile(int colour) {
    TileImage tile{};
    tile[0] = 16;
    tile[1] = 8;
    const int byte = colour * 0b01010101;
    for (int row = 0; row < 8; ++row)
        tile[2 + row] = static_cast<std::int16_t>(byte | byte << 8);
    return tile;
}

// A tile with a different colour in every column pair and a mark in its last
// words, which take no part in drawing.
TileImage stripedTile() {
    TileImage tile{};
    tile[0] = 16;
    tile[1] = 8;
    // pixels 0-3: colours 1, 2, 3, 0; pixels 4-7: 3, 3, 0, 1
    const int low = 0b01101100;
    const int high = 0b11110001;
    for (int row = 0; row < 8; ++row)
        tile[2 + row] = static_cast<std::int16_t>(low | high << 8);
    tile[20] = 12345;
    return tile;
}

constexpr int stripedColours[8] = {1, 2, 3, 0, 3, 3, 0, 1};

struct TileScreen : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(game->pc.setGraphicsMode());
        for (int code = 1; code <= tileCount; ++code)
            game->tileTable[code] = solidTile(2);
        game->tileTable[wallTile] = solidTile(3);
        game->tileTable[8] = stripedTile();
    }
    int pixel(int x, int y) const { return game->pc.screen().pixel(x, y); }
    // Every pixel of the screen has colour c, except those of cell (cx, cy).
    bool restIs(int c, int cx, int cy) const {
        for (int y = 0; y < screenHeight; ++y) {
            for (int x = 0; x < screenWidth; ++x) {
                const bool inCell = x / 8 == cx && (y - 8) / 8 == cy && y >= 8;
                if (!inCell && pixel(x, y) != c) return false;
            }
        }
        return true;
    }

    VirtualHost host;
    std::unique_ptr<Game> game = std::make_unique<Game>(host);
};

TEST_F(TileScreen, EmptyCodeClearsExactlyTheCell) {
    game->pc.fillBox(0, 0, 319, 199, 3);
    drawCell(*game, 5, 7, 0);
    for (int y = 64; y <= 71; ++y) {
        for (int x = 40; x <= 47; ++x)
            EXPECT_EQ(pixel(x, y), 0) << x << "," << y;
    }
    EXPECT_TRUE(restIs(3, 5, 7));
}

TEST_F(TileScreen, TileReplacesEveryPixelOfTheCell) {
    drawCell(*game, 3, 4, 8);  // fighter 1 facing right
    drawCell(*game, 3, 4, wallTile);
    for (int y = 40; y <= 47; ++y) {
        for (int x = 24; x <= 31; ++x)
            EXPECT_EQ(pixel(x, y), 3) << x << "," << y;
    }
    EXPECT_TRUE(restIs(0, 3, 4));
}

TEST_F(TileScreen, PixelsComeFromTheImageIncludingColourZero) {
    game->pc.fillBox(0, 0, 319, 199, 2);
    drawCell(*game, 10, 10, 8);
    for (int y = 88; y <= 95; ++y) {
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(pixel(80 + x, y), stripedColours[x]) << x;
    }
    EXPECT_TRUE(restIs(2, 10, 10));
    EXPECT_EQ(game->tileBuffer, game->tileTable[8]);
}

TEST_F(TileScreen, CornerCellsLieAtTheArenaCorners) {
    drawCell(*game, 0, 0, wallTile);
    drawCell(*game, 39, 22, wallTile);
    EXPECT_EQ(pixel(0, 8), 3);
    EXPECT_EQ(pixel(0, 7), 0);
    EXPECT_EQ(pixel(7, 15), 3);
    EXPECT_EQ(pixel(8, 8), 0);
    EXPECT_EQ(pixel(319, 191), 3);
    EXPECT_EQ(pixel(312, 184), 3);
    EXPECT_EQ(pixel(319, 192), 0);
    EXPECT_EQ(pixel(311, 191), 0);
}

TEST_F(TileScreen, DrawingTwiceLeavesTheSamePicture) {
    drawCell(*game, 20, 11, 8);
    const Frame once = game->pc.screen().frame();
    drawCell(*game, 20, 11, 8);
    EXPECT_EQ(game->pc.screen().frame(), once);
}

}  // namespace
