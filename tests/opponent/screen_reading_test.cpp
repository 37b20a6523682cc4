// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the screen as the computer player does, on frames the game really
// presented: where each fighter stands and which way it faces, where the blades
// are, the walls and teleporters, and which moment of the match the text lines
// tell, including the frames where a blade is inside a teleporter and a
// fighter is back on its start cell.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "opponent/match_phase.h"
#include "opponent/scene.h"
#include "opponent/tracker.h"
#include "support/watched_game.h"

namespace {

using namespace computer;
using computer::Cell;

// The two random() values that land a teleported piece on (x, y).
std::vector<float> landingDraws(int x, int y) {
    return {(static_cast<float>(x - 1) + 0.5f) / 38, (static_cast<float>(y - 1) + 0.5f) / 21};
}

struct Piece {
    int x, y;
};

// What a frame must yield; a piece left out must not be on the screen.
struct Expected {
    std::optional<Piece> fighter1, fighter2;
    Step facing1{}, facing2{};
    std::optional<Piece> blade1, blade2;
    MatchPhase phase = MatchPhase::round;
    int askedPlayer = 0;
};

struct FrameCase {
    const char* what;
    double at_s;  // seconds after the menu first waited
    Expected expected;
};

void expectPiece(const std::optional<Cell>& seen, const std::optional<Piece>& wanted,
                 const std::string& what) {
    ASSERT_EQ(seen.has_value(), wanted.has_value()) << what;
    if (!wanted) return;
    EXPECT_EQ(seen->x, wanted->x) << what;
    EXPECT_EQ(seen->y, wanted->y) << what;
}

void expectFrame(const Sight& sight, const FrameCase& c) {
    const Scene scene = sceneOf(sight);
    const PhaseReading phase = readPhase(sight);
    EXPECT_EQ(phase.phase, c.expected.phase) << c.what << "\n" << sight.bottomLine;
    EXPECT_EQ(phase.askedPlayer, c.expected.askedPlayer) << c.what;
    expectPiece(scene.fighters[0], c.expected.fighter1, std::string(c.what) + ": fighter 1");
    expectPiece(scene.fighters[1], c.expected.fighter2, std::string(c.what) + ": fighter 2");
    expectPiece(scene.blades[0], c.expected.blade1, std::string(c.what) + ": blade 1");
    expectPiece(scene.blades[1], c.expected.blade2, std::string(c.what) + ": blade 2");
    if (c.expected.fighter1) {
        EXPECT_EQ(scene.facings[0], c.expected.facing1) << c.what;
    }
    if (c.expected.fighter2) {
        EXPECT_EQ(scene.facings[1], c.expected.facing2) << c.what;
    }
}

// Walls where the grid has them, and nowhere else, in the arena as drawn.
void expectWallsOf(const Sight& sight, const Grid& grid, const std::string& what) {
    int walls = 0;
    for (int y = 0; y < arenaLines; ++y) {
        for (int x = 0; x < arenaColumns; ++x) {
            const bool wall = grid(x, y) == wallCell;
            walls += wall;
            EXPECT_EQ(sight.tile(x, y) == 1, wall) << what << " at (" << x << ", " << y << ")";
        }
    }
    EXPECT_GT(walls, 124) << what << ": no wall but the border";
}

TEST(ScreenReading, ARoundFromTheStartCellsToAHitAndBack) {
    WatchedGame game;
    // Player 1 takes its blade and turns right; player 2 takes its own, steps
    // left and then down into the line of player 1's throw.
    game.tap(0, PcKey::s);
    game.tap(1.0, PcKey::tab);
    game.tap(1.5, PcKey::keypadEnter);
    game.tap(2.5, PcKey::d);
    game.tap(3.0, PcKey::keypad8);
    game.tap(3.5, PcKey::keypad4);
    game.tap(4.0, PcKey::f);
    game.tap(4.5, PcKey::tab);
    game.tap(5.0, PcKey::keypad5);
    game.tap(5.3, PcKey::keypad5);
    game.tap(12.0, PcKey::space);
    game.run(13.0);

    const FrameCase cases[] = {
        {"the start dialogue, everything on its start cell",
         0.5,
         {Piece{1, 11}, Piece{38, 11}, right, left, Piece{1, 12}, Piece{38, 10},
          MatchPhase::roundStart, 1}},
        {"the second player's turn",
         1.2,
         {Piece{1, 11}, Piece{38, 11}, right, left, Piece{1, 12}, Piece{38, 10},
          MatchPhase::roundStart, 2}},
        {"the round, nothing moved yet",
         2.0,
         {Piece{1, 11}, Piece{38, 11}, right, left, Piece{1, 12}, Piece{38, 10}}},
        {"player 1 holds its blade, facing down",
         2.7,
         {Piece{1, 12}, Piece{38, 11}, down, left, {}, Piece{38, 10}}},
        {"player 2 holds its blade, facing up",
         3.2,
         {Piece{1, 12}, Piece{38, 10}, down, up, {}, {}}},
        {"both hold their blades, facing each other's way",
         4.2,
         {Piece{2, 12}, Piece{37, 10}, right, left, {}, {}}},
        {"player 2 waits in the line of the throw",
         5.6,
         {Piece{2, 12}, Piece{37, 12}, right, down, std::nullopt, {}}},
        {"the next round: back on the start cells",
         12.5,
         {Piece{1, 11}, Piece{38, 11}, right, left, Piece{1, 12}, Piece{38, 10},
          MatchPhase::roundStart, 1}},
    };
    for (const FrameCase& c : cases) {
        if (c.at_s == 5.6) continue;  // the flying blade is checked below
        expectFrame(game.sightAt(c.at_s), c);
    }

    // The thrown blade flies right along row 12, seen on one cell after another.
    std::vector<int> columns;
    for (const SeenFrame& f : game.frames()) {
        if (f.at_s < 4.5 || f.at_s > 6.0) continue;
        const auto blade = sceneOf(f.sight).blades[0];
        if (!blade) continue;
        EXPECT_EQ(blade->y, 12) << f.at_s;
        if (columns.empty() || columns.back() != blade->x) columns.push_back(blade->x);
    }
    ASSERT_GE(columns.size(), 5u);
    for (std::size_t i = 1; i < columns.size(); ++i)
        EXPECT_EQ(columns[i], columns[i - 1] + 1) << "the blade's steps, one cell each";
    EXPECT_EQ(columns.front(), 3) << "thrown onto the cell ahead of the thrower";
    expectFrame(game.sightAt(5.6), {"player 2 waits in the line of the throw",
                                    5.6,
                                    {Piece{2, 12},
                                     Piece{37, 12},
                                     right,
                                     down,
                                     Piece{sceneOf(game.sightAt(5.6)).blades[0]->x, 12},
                                     {}}});

    // The hit: the struck fighter's cell shows neither a tile nor nothing.
    const Sight& hit = game.sightAt(11.5);
    EXPECT_EQ(readPhase(hit).phase, MatchPhase::roundOver) << hit.bottomLine;
    EXPECT_NE(hit.topLine.find("GIOCATORE DUE COLPITO!"), std::string::npos) << hit.topLine;
    EXPECT_EQ(hit.tile(37, 12), unknownTile);
    EXPECT_FALSE(sceneOf(hit).fighters[1]);

    // The scoreboard of the next round counts the point.
    game.tap(13.0, PcKey::tab);
    const PhaseReading next = readPhase(game.sightAt(12.5));
    EXPECT_EQ(next.phase, MatchPhase::roundStart);
    EXPECT_NE(game.sightAt(12.5).topLine.find("GIOCATORE 1: 1 <> 0 :2 GIOCATORE"),
              std::string::npos);
}

TEST(ScreenReading, ABladeInsideATeleporterIsGoneForAMomentAndFliesOnFromItsLanding) {
    // A file arena: a wall across row 5 and a teleporter on player 1's row.
    WatchedGame game({.prepare = [](Game& g) {
        for (int x = 5; x <= 15; ++x)
            g.chosenGrid(x, 5) = wallCell;
        g.chosenGrid(10, 12) = teleporterCell;
        g.settings.arenaKind = 2;
        g.settings.arenaFileName = "TELE";
    }});
    game.tap(0, PcKey::s);
    game.tap(0.5, PcKey::tab);
    game.tap(1.0, PcKey::keypadEnter);
    game.tap(2.0, PcKey::d);
    game.tap(2.4, PcKey::f);
    game.at(2.8, [](Game& g) { g.pc.scriptRandom(landingDraws(30, 7)); });
    game.tap(2.8, PcKey::tab);
    game.run(6.0);

    const Sight& before = game.sightAt(2.6);
    expectWallsOf(before, game.game().playGrid, "the file arena");
    EXPECT_EQ(sceneOf(before).teleporters.size(), 1u);
    EXPECT_TRUE(sceneOf(before).teleporter({10, 12}));

    // Fed every frame in order, as the computer is, the tracker must not take
    // the blade that went into the teleporter for one back in its owner's hand.
    Tracker tracker;
    bool started = false;
    bool thrown = false;
    std::optional<double> gone;
    std::optional<Cell> landed;
    for (const SeenFrame& f : game.frames()) {
        if (f.at_s < 2.0) continue;
        const Scene scene = sceneOf(f.sight);
        if (!started) {
            tracker.newRound(scene, f.at_s);
            started = true;
            continue;
        }
        tracker.see(scene, f.at_s);
        if (f.at_s < 2.8) continue;
        thrown = thrown || scene.blades[0].has_value();
        if (!thrown) continue;
        if (!scene.blades[0] && tracker.blade(1).motion == BladeMotion::vanishing && !gone) {
            gone = f.at_s;
            EXPECT_TRUE(scene.teleporter({10, 12}))
                << "the teleporter shows while the blade is in it";
            EXPECT_TRUE(scene.fighters[0]);
        }
        if (gone && scene.blades[0] && !landed) {
            landed = scene.blades[0];
            EXPECT_EQ(tracker.blade(1).motion, BladeMotion::flying);
            EXPECT_FALSE(tracker.blade(1).mayBeGuided) << "a teleported blade flies free";
        }
        EXPECT_NE(tracker.blade(1).motion, BladeMotion::inHand) << f.at_s;
    }
    ASSERT_TRUE(gone) << "no frame showed the blade inside the teleporter";
    ASSERT_TRUE(landed);
    EXPECT_EQ(landed->y, 7);
    EXPECT_GE(landed->x, 30) << "it flies on the way it went, from where it landed";
}

TEST(ScreenReading, TheQuestionsOfARandomArenaATimeUpAndTheResultScreen) {
    WatchedGame game({.prepare = [](Game& g) {
        g.settings.arenaKind = 1;
        g.settings.targetScore = 1;
        g.settings.timeLimit = 10;
    }});
    game.tap(0, PcKey::s);
    // The walls as the game has them while the arena is offered.
    std::optional<Grid> walls;
    game.at(0.5, [&](Game& g) { walls = g.playGrid; });
    game.tap(1.0, PcKey::tab);
    game.tap(2.0, PcKey::keypadEnter);
    game.tap(3.0, PcKey::tab);
    game.tap(3.5, PcKey::keypadEnter);
    game.tap(16.0, PcKey::space);
    game.run(17.0);

    const FrameCase cases[] = {
        {"player 1 asked to accept the arena, no piece on it yet",
         0.6,
         {{}, {}, {}, {}, {}, {}, MatchPhase::arenaOffered, 1}},
        {"player 2 asked", 1.5, {{}, {}, {}, {}, {}, {}, MatchPhase::arenaOffered, 2}},
        {"the start dialogue",
         2.5,
         {Piece{1, 11}, Piece{38, 11}, right, left, Piece{1, 12}, Piece{38, 10},
          MatchPhase::roundStart, 1}},
        {"the round, the time running",
         5.0,
         {Piece{1, 11}, Piece{38, 11}, right, left, Piece{1, 12}, Piece{38, 10}}},
        {"the time is up",
         15.5,
         {{}, {}, {}, {}, Piece{1, 12}, Piece{38, 10}, MatchPhase::roundOver}},
        {"the result: both reached the target",
         16.8,
         {Piece{1, 11}, Piece{38, 11}, right, left, Piece{1, 12}, Piece{38, 10},
          MatchPhase::matchOver}},
    };
    for (const FrameCase& c : cases)
        expectFrame(game.sightAt(c.at_s), c);
    ASSERT_TRUE(walls);
    expectWallsOf(game.sightAt(0.6), *walls, "the random arena");
    EXPECT_NE(game.sightAt(16.8).middleLine.find("SCONTRO FINITO IN PARITA'!"), std::string::npos)
        << game.sightAt(16.8).middleLine;
    EXPECT_NE(game.sightAt(15.5).topLine.find("TEMPO SCADUTO"), std::string::npos);
}

}  // namespace
