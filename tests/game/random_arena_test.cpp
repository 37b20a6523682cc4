// SPDX-License-Identifier: GPL-3.0-or-later
// Random arenas of L-shaped wall segments.
#include "game/arena/random_arena.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "game/arena/tiles.h"
#include "game/game.h"
#include "hosts/virtual/virtual_host.h"

namespace {

// A game whose playGrid is as the match hands it over: border walls, empty inside.
struct Arena {
    explicit Arena(double timeOfDay = 12 * 3600) : host(options(timeOfDay)) {
        game->pc.setGraphicsMode();
        for (int code = 1; code <= tileCount; ++code) {
            game->tileTable[code] = TileImage{16, 8, -1, -1, -1, -1, -1, -1, -1, -1};
        }
        for (int y = 0; y < arenaHeight; ++y) {
            for (int x = 0; x < arenaWidth; ++x) {
                const bool border = x == 0 || x == 39 || y == 0 || y == 22;
                grid()(x, y) = border ? wallCell : emptyCell;
            }
        }
    }
    static VirtualHost::Options options(double timeOfDay) {
        VirtualHost::Options o;
        o.startTime = timeOfDay;
        return o;
    }
    Grid& grid() { return game->playGrid; }
    // The cells of the inner area that are walls.
    std::set<std::pair<int, int>> walls() {
        std::set<std::pair<int, int>> found;
        for (int y = 1; y <= 21; ++y) {
            for (int x = 1; x <= 38; ++x) {
                if (grid()(x, y) == wallCell) found.insert({x, y});
            }
        }
        return found;
    }
    // Whether cell (x, y) shows the wall tile (all white) or nothing (all black).
    bool shows(int x, int y, int colour) const {
        for (int py = 8 * y + 8; py <= 8 * y + 15; ++py) {
            for (int px = 8 * x; px <= 8 * x + 7; ++px) {
                if (game->pc.screen().pixel(px, py) != colour) return false;
            }
        }
        return true;
    }

    VirtualHost host;
    std::unique_ptr<Game> game = std::make_unique<Game>(host);
};

using Cells = std::set<std::pair<int, int>>;

TEST(RandomArena, KeepsItsRulesAtEveryClockReading) {
    for (int reading = 0; reading < 400; ++reading) {
        Arena arena(reading * 217.31 + 0.5);
        generateRandomArena(*arena.game);
        const Grid& grid = arena.grid();
        for (int y = 0; y < arenaHeight; ++y) {
            for (int x = 0; x < arenaWidth; ++x) {
                const bool border = x == 0 || x == 39 || y == 0 || y == 22;
                const int code = grid(x, y);
                if (border) {
                    ASSERT_EQ(code, wallCell) << "border " << x << "," << y;
                    continue;
                }
                ASSERT_TRUE(code == emptyCell || code == wallCell) << x << "," << y;
                if (x == 1 || x == 38) {
                    ASSERT_EQ(code, emptyCell) << "column " << x;
                }
                // Each wall is drawn as it is written; nothing else inside is drawn.
                ASSERT_TRUE(arena.shows(x, y, code == wallCell ? 3 : 0)) << x << "," << y;
            }
        }
    }
}

TEST(RandomArena, SameClockReadingGivesTheSameArena) {
    Arena first(50000.25);
    Arena second(50000.25);
    generateRandomArena(*first.game);
    second.game->pc.random();  // the generator reseeds: earlier draws do not matter
    generateRandomArena(*second.game);
    EXPECT_EQ(first.grid().cells, second.grid().cells);
    EXPECT_FALSE(first.walls().empty());
}

TEST(RandomArena, DifferentClockReadingsGiveDifferentArenas) {
    std::set<std::vector<std::int16_t>> arenas;
    for (int reading = 0; reading < 10; ++reading) {
        Arena arena(40000 + reading * 3.3);
        generateRandomArena(*arena.game);
        arenas.insert({arena.grid().cells.begin(), arena.grid().cells.end()});
    }
    EXPECT_GE(arenas.size(), 9u);
}

TEST(RandomArena, NoChanceAboveFiveLeavesTheArenaEmpty) {
    Arena arena;
    std::vector<float> draws{0.7f};  // off
    for (int block = 0; block < 16; ++block)
        draws.push_back(0.59f);
    arena.game->pc.scriptRandom(draws);
    generateRandomArena(*arena.game);
    EXPECT_TRUE(arena.walls().empty());
}

// One segment in the top-left block, every draw chosen: its start cell is first
// drawn in the border row, its extent first leaves the arena to the left.
TEST(RandomArena, RedrawsABorderStartAndAnExtentThatLeavesTheArena) {
    Arena arena;
    std::vector<float> draws{
        0.1f,         // off = 0
        0.95f,        // block (0, 0) gets a segment
        0.9f,  0.1f,  // sx = 2, sy = 0: a border cell, drawn again
        0.9f,  0.5f,  // sx = 2, sy = 2
        0.1f,  0.1f,  // dx = 4, dy = 3,
        0.9f,         // turned to -4: column -2, drawn again
        0.6f,  0.1f,  // dx = 6, dy = 3,
        0.2f,         // kept positive
        0.7f,         // the arm runs along the bar's first row
    };
    for (int block = 1; block < 16; ++block)
        draws.push_back(0.0f);
    arena.game->pc.scriptRandom(draws);
    generateRandomArena(*arena.game);
    const Cells expected{{2, 2}, {2, 3}, {2, 4}, {2, 5}, {3, 2},
                         {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}};
    EXPECT_EQ(arena.walls(), expected);
}

TEST(RandomArena, ArmBelowTheBarContinuesItDownward) {
    Arena arena;
    std::vector<float> draws{
        0.6f,                          // off = 1
        0.0f, 0.0f, 0.0f, 0.0f, 0.0f,  // blocks (0..3, 0) and (0, 1): none
        0.8f,                          // block (1, 1)
        0.2f, 0.3f,                    // sx = 10 + 4 + 1 = 15, sy = 5 + 1 = 6
        0.2f, 0.9f,                    // dx = 4, dy = 5
        0.7f,                          // dx = -4
        0.2f,                          // arm along row sy + dy + 1 = 12
    };
    for (int block = 6; block < 16; ++block)
        draws.push_back(0.0f);
    arena.game->pc.scriptRandom(draws);
    generateRandomArena(*arena.game);
    Cells expected;
    for (int y = 6; y <= 11; ++y)
        expected.insert({15, y});
    for (int x = 11; x <= 15; ++x)
        expected.insert({x, 12});
    EXPECT_EQ(arena.walls(), expected);
}

enum class Stroke { bar, arm };

struct StrokeCase {
    Stroke stroke;
    int sx, sy, d;  // the bar's dy or the arm's dx; sy is the arm's row
    Cells walls;    // already there
    Cells added;
    const char* what;
};

Cells column(int x, int from, int to) {
    Cells c;
    for (int y = from; y <= to; ++y)
        c.insert({x, y});
    return c;
}
Cells row(int y, int from, int to) {
    Cells c;
    for (int x = from; x <= to; ++x)
        c.insert({x, y});
    return c;
}
Cells join(Cells a, const Cells& b) {
    a.insert(b.begin(), b.end());
    return a;
}

TEST(RandomArena, StrokesKeepTheirGapsAndStayInside) {
    const Stroke bar = Stroke::bar;
    const Stroke arm = Stroke::arm;
    const StrokeCase cases[] = {
        {bar, 10, 4, 5, {}, column(10, 4, 9), "open space"},
        {bar, 10, 4, 5, {{10, 8}}, join(column(10, 4, 6), {{10, 9}}), "gap above a wall"},
        {bar, 10, 0, 3, {}, column(10, 1, 3), "from the border row"},
        {bar, 10, 18, 5, {}, column(10, 18, 21), "past the bottom"},
        {bar, 38, 4, 5, {}, {}, "in column 38"},
        {arm, 6, 6, 6, {}, row(6, 6, 12), "open space"},
        {arm, 6, 6, 6, {{12, 6}}, row(6, 6, 10), "wall straight ahead"},
        {arm, 6, 6, 6, {{12, 7}}, join(row(6, 6, 10), {{12, 6}}), "wall ahead below"},
        {arm, 6, 6, 6, {{12, 5}}, join(row(6, 6, 10), {{12, 6}}), "wall ahead above"},
        {arm, 18, 6, -6, {{14, 6}}, join(row(6, 16, 18), row(6, 12, 13)), "leftward past a wall"},
        {arm, 6, 1, 6, {}, {}, "in row 1"},
        {arm, 6, 21, 6, {}, {}, "in row 21"},
        {arm, 34, 5, 6, {}, row(5, 34, 37), "into the right border"},
        {arm, 5, 5, -6, {}, row(5, 2, 5), "into the left border"},
    };
    for (const StrokeCase& c : cases) {
        Arena arena;
        for (auto [x, y] : c.walls)
            arena.grid()(x, y) = wallCell;
        if (c.stroke == Stroke::bar) {
            drawSegmentBar(*arena.game, c.sx, c.sy, c.d);
        } else {
            drawSegmentArm(*arena.game, c.sx, c.sy, c.d);
        }
        EXPECT_EQ(arena.walls(), join(c.walls, c.added)) << c.what;
        for (auto [x, y] : c.added) {
            EXPECT_TRUE(arena.shows(x, y, 3)) << c.what << ": " << x << "," << y;
        }
    }
}

}  // namespace
