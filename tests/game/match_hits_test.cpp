// SPDX-License-Identifier: GPL-3.0-or-later
// Teleporters, the time limit, the score and the result of a match.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "support/match_scenario.h"

namespace {

// Plays rounds to their end and checks how teleporters, the clock, hits and points lead to the
// next round or the result. Most tests prepare an arena and settings, start the round, and then
// type a fixed walk or let time pass until the round is decided. The outcome is shown first; the
// points are added once SPACE is pressed, and the match then goes on or shows its result. The last
// test skips the screen and runs one round directly on a MatchBench to fix the order of decisions
// within a pass.
const std::string resultLine = "    PREMI SPAZIO PER TORNARE AL MENU    ";

// The list is copied into the lambda because callers pass a temporary that is gone when the
// scenario runs it. The teleporter count is not set: a file arena counts its own codes 2.
MatchScenario::Prepare fileArenaWithTeleporters(const std::vector<CellAt>& teleporters) {
    return [teleporters](Game& g) {
        g.settings.arenaKind = 2;
        g.settings.arenaFileName = "TELE";
        for (const CellAt& t : teleporters)
            g.chosenGrid(t.x, t.y) = 2;
    };
}

// Fighter 1 walks into blade 2 lying at (38, 10): a hit on fighter 1.
void fighter1WalksIntoBlade2(MatchScenario& play) {
    // E lifts fighter 1 from (1, 11) to row 10, the row of blade 2. The walk needs the fighter on
    // its start cell, a free row and blade 2 still lying at its start.
    play.key("E");
    // Columns 1 to 38 take 37 steps, so the last key is the one that hits.
    for (int i = 0; i < 37; ++i)
        play.key("F");
}

// Fighter 2 walks into blade 1 lying at (1, 12): a hit on fighter 2.
void fighter2WalksIntoBlade1(MatchScenario& play) {
    // The mirror walk: 5 takes fighter 2 from (38, 11) down to row 12, and 37 steps to the left
    // end on blade 1 at column 1.
    play.key("5");
    for (int i = 0; i < 37; ++i)
        play.key("4");
}

std::string lastColumns(const std::string& row) {
    // The clock stands in the last two columns. A row shorter than two characters would make
    // substr() throw.
    return row.substr(row.size() - 2);
}

}  // namespace

// Draws for one jump, consumed in order, and the cell where the fighter has to end up after the
// unsuitable ones are passed over.
struct LandingCase {
    const char* what;
    std::vector<float> draws;
    CellAt landing;
};

TEST(MatchTeleporters, FighterEnteringATeleporterLandsOnARandomEmptyCell) {
    // Joins the draws of several cells into one script: the jump tries the first cell, and goes on
    // to the next when that one is taken.
    auto draws = [](const std::vector<CellAt>& cells) {
        std::vector<float> out;
        for (const CellAt& c : cells) {
            for (float d : landingDraws(c.x, c.y))
                out.push_back(d);
        }
        return out;
    };
    const LandingCase cases[] = {
        {"an empty cell", draws({{20, 5}}), {20, 5}},
        {"past a wall, fighter 2 and the teleporter",
         draws({{9, 9}, {38, 11}, {2, 11}, {30, 20}}),
         {30, 20}},
        {"back where it came from", draws({{1, 11}}), {1, 11}},
        {"next to fighter 2", draws({{37, 11}}), {37, 11}},
        {"the first inner corner", draws({{1, 1}}), {1, 1}},
        {"the last inner corner", draws({{38, 21}}), {38, 21}},
        {"in a walled-off pocket", draws({{30, 3}}), {30, 3}},
    };
    for (const LandingCase& c : cases) {
        MatchScenario play([](Game& g) {
            fileArenaWithTeleporters({{2, 11}})(g);
            g.chosenGrid(9, 9) = 1;
            // Walls above, left, right and below close off (30, 3). Landing there is allowed,
            // because a cell has to be empty, not reachable.
            for (const CellAt wall : {CellAt{30, 2}, {29, 3}, {31, 3}, {30, 4}})
                g.chosenGrid(wall.x, wall.y) = 1;
        });
        play.startRound();
        // Scripted after startRound(), because the cheer and the start sound draw too and would
        // use up the landing values.
        play.game().pc.scriptRandom(c.draws);
        const auto mark = play.mark();
        // The teleporter at (2, 11) is next to fighter 1's start cell, so a single step enters it.
        play.key("F");
        EXPECT_EQ(play.frequenciesSince(mark).front(), 8000)
            << c.what;  // teleportSound, no step effect
        // The tones must follow one another directly in this order; single matches scattered over
        // the list would not do.
        EXPECT_TRUE(containsRun(play.frequenciesSince(mark), {8000, 1440, 7000})) << c.what;
        // In the second case the wall at (9, 9), fighter 2 at (38, 11) and the teleporter at (2,
        // 11) are refused in turn, and the fourth try, (30, 20), is taken.
        EXPECT_EQ(play.find(f1), c.landing) << c.what;
        EXPECT_EQ(play.cell(c.landing.x, c.landing.y), '1') << c.what;
        // The teleporter itself stays in place, in the grid and on the screen, although a fighter
        // has just gone into it.
        EXPECT_EQ(play.code(2, 11), tele) << c.what;
        EXPECT_EQ(play.cell(2, 11), 'T') << c.what;
        // When the jump leads back to (1, 11) the fighter is standing there again, so the cell
        // cannot be empty.
        if (!(c.landing == CellAt{1, 11})) {
            EXPECT_EQ(play.cell(1, 11), '.') << c.what;
        }
    }
}

TEST(MatchTeleporters, TeleportedFighterShowsItsOtherWalkingFrame) {
    // The right-facing frames: 8 on the start cell, 9 after one step.
    MatchScenario walker;
    // This match has no teleporter and supplies the reference pictures: the fighter before and
    // after one ordinary step.
    walker.startRound();
    const auto standing = walker.cellPixels(1, 11);
    walker.key("F");
    const auto stepped = walker.cellPixels(2, 11);
    // If the two frames were equal, the comparison below would pass whatever the jump does.
    ASSERT_NE(stepped, standing);

    MatchScenario play(fileArenaWithTeleporters({{2, 11}}));
    play.startRound();
    play.game().pc.scriptRandom(landingDraws(20, 5));
    play.key("F");
    ASSERT_EQ(play.find(f1), (CellAt{20, 5}));
    // A jump changes the frame just as a step does, so the picture matches the one after a step,
    // though the cell is a different one.
    EXPECT_EQ(play.cellPixels(20, 5), stepped);
    play.wait(0.5);  // standing there keeps it
    EXPECT_EQ(play.cellPixels(20, 5), stepped);
}

TEST(MatchTeleporters, ThreeTeleportersBlinkTogether) {
    MatchScenario play(fileArenaWithTeleporters({{10, 3}, {20, 8}, {30, 15}}));
    play.startRound();
    // The third teleporter is the reference: the second has to match it at every tick, and its
    // changes are what gets counted.
    std::vector<int> previous = play.cellPixels(30, 15);
    int toggles = 0;
    int lagging = 0;
    bool lastLagged = false;
    for (int tick = 0; tick < 73; ++tick) {  // about four seconds
        play.ticks(1);
        const auto second = play.cellPixels(20, 8);
        const auto third = play.cellPixels(30, 15);
        // Pixels are compared, since cell() reads 'T' in both blink phases and could not tell them
        // apart.
        ASSERT_EQ(second, third) << tick;
        // The first one is drawn before the toggle in the pass that toggles.
        const bool lags = play.cellPixels(10, 3) != third;
        // The first teleporter may be one pass behind at a toggle, but has to catch up by the next
        // tick; two late ticks in a row would mean it blinks on its own.
        EXPECT_FALSE(lags && lastLagged) << tick;
        lagging += lags;
        lastLagged = lags;
        if (third != previous) ++toggles;
        previous = third;
        EXPECT_EQ(play.cell(20, 8), 'T');
    }
    // At about 18.2 ticks per second, 73 ticks are four seconds. A change every half second makes
    // 8, give or take one for where the watch starts.
    EXPECT_GE(toggles, 7);
    EXPECT_LE(toggles, 9);
    // The delay is tied to toggles, so there cannot be more late ticks than toggles.
    EXPECT_LE(lagging, toggles);
}

TEST(MatchTimeLimit, CountdownFromTenEndsTheRoundAndScoresBoth) {
    // The target of 3 keeps the match going: both fighters get a point at time-up, and 1 to 1 must
    // lead to another round.
    MatchScenario play([](Game& g) {
        g.settings.timeLimit = 10;
        g.settings.targetScore = 3;
    });
    const auto mark = play.mark();
    play.startRound();
    EXPECT_EQ(lastColumns(play.textRow(25)), "10");
    // Half a second is not enough for a change; the next wait brings the total to 1.1 seconds,
    // past the first one.
    play.wait(0.5);
    EXPECT_EQ(lastColumns(play.textRow(25)), "10");
    play.wait(0.6);
    // The leading space matters: without it the 1 of the old 10 would stay on the screen.
    EXPECT_EQ(lastColumns(play.textRow(25)), " 9");
    // Counts from the one mark set before the round, so the expected numbers are totals, not beeps
    // per wait.
    const auto beeps = [&] {
        const auto heard = play.frequenciesSince(mark);
        return std::count(heard.begin(), heard.end(), 4777);
    };
    EXPECT_EQ(beeps(), 1);
    play.wait(8);
    // 1.1 + 8 = 9.1 seconds: nine have been counted, one is left, and there have been nine beeps.
    EXPECT_EQ(lastColumns(play.textRow(25)), " 1");
    EXPECT_EQ(beeps(), 9);
    play.wait(1.5);
    // At 10.6 seconds the tenth beep has sounded as well, so the second that ends the round is not
    // silent.
    EXPECT_EQ(beeps(), 10);
    EXPECT_EQ(play.textRow(1), "             TEMPO SCADUTO !            ");
    EXPECT_EQ(play.textRow(25), "      PREMI SPAZIO PER CONTINUARE!      ");
    EXPECT_TRUE(containsRun(play.frequenciesSince(mark), {1099, 1096, 1091}));  // timeUpSound
    EXPECT_FALSE(play.game().pc.secondTickEnabled());
    // Both fighters erased, both bursts drawn.
    EXPECT_EQ(play.cell(1, 11), '?');
    // '?' stands where the cell holds no picture that cell() recognises, which is what burst
    // points leave.
    EXPECT_EQ(play.cell(38, 11), '?');

    play.key("SPACE");
    // The points are added when SPACE is pressed, and both pieces are drawn again for the next
    // round.
    EXPECT_EQ(play.textRow(1), "    GIOCATORE 1: 1 <> 1 :2 GIOCATORE    ");
    EXPECT_EQ(play.textRow(25), "       GIOCATORE UNO PREMI FUOCO!       ");
    EXPECT_EQ(play.cell(1, 11), '1');
    EXPECT_EQ(play.cell(38, 11), '2');
}

// A pixel's distance from a burst centre. The defaulted comparison orders by dx and then dy, which
// lets it serve as a key in std::set and std::map.
struct Offset {
    int dx, dy;
    friend auto operator<=>(const Offset&, const Offset&) = default;
};

// The points a burst sets at one radius, around the centre of the cell.
const std::set<Offset> burstAtRadius1{{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},
                                      {0, 1},   {1, -1}, {1, 0},  {1, 1}};
// These are 18 different points from 21 angles, so some angles share a point. The shape is not
// symmetrical: (-2, 3) is in it, (2, 3) is not.
const std::set<Offset> burstAtRadius3{{-3, -1}, {-3, 0}, {-3, 1}, {-2, -2}, {-2, 2}, {-2, 3},
                                      {-1, -3}, {-1, 3}, {0, -3}, {0, 3},   {1, -3}, {1, 3},
                                      {2, -2},  {2, 2},  {3, -2}, {3, -1},  {3, 0},  {3, 1}};

// The lit pixels of cell (x, y) by their offset from the burst centre, each
// with the colours it was seen in.
std::map<Offset, int> litAround(MatchScenario& play, int x, int y) {
    std::map<Offset, int> lit;
    // Grid row 0 starts at pixel row 8, below the scoreboard line. Cell (1, 11) covers pixels 8 to
    // 15 across and 96 to 103 down, with its centre at (12, 100). Offsets thus run from -4 to 3,
    // wide enough for a burst of radius 3.
    for (int py = 8 * y + 8; py < 8 * y + 16; ++py) {
        for (int px = 8 * x; px < 8 * x + 8; ++px) {
            // Colour 0 counts as unlit and is left out, so the map holds just the points that were
            // drawn.
            if (const int c = play.pixel(px, py)) lit[{px - (8 * x + 4), py - (8 * y + 12)}] = c;
        }
    }
    return lit;
}

TEST(MatchTimeLimit, TimeUpBurstsBothFightersAngleByAngle) {
    MatchScenario play([](Game& g) { g.settings.timeLimit = 10; });
    play.startRound();
    // For each angle: fighter 1's colour and radius draws, then fighter 2's.
    // Fighter 1 takes its own colour at radius 1, fighter 2 magenta at radius 3.
    std::vector<float> draws;
    for (int angle = 0; angle < 21; ++angle) {
        // In each group of four, 0.9 and 0.0 give fighter 1 its own colour and radius 1; 0.2 and
        // 0.9 give fighter 2 magenta and radius 3. Over 21 angles that makes 84 draws.
        for (float d : {0.9f, 0.0f, 0.2f, 0.9f})
            draws.push_back(d);
    }
    // The script has to reach the bursts untouched, so it is set after the start of the round has
    // made its draws. It also relies on nothing drawing during the idle round.
    play.game().pc.scriptRandom(draws);
    play.wait(11);
    ASSERT_EQ(play.textRow(1), "             TEMPO SCADUTO !            ");

    const auto burst1 = litAround(play, 1, 11);
    const auto burst2 = litAround(play, 38, 11);
    std::set<Offset> points1, points2;
    // Points and colours are checked apart: the colour for each pixel here, the shape as a whole
    // below.
    for (const auto& [at, colour] : burst1) {
        points1.insert(at);
        EXPECT_EQ(colour, 1) << at.dx << "," << at.dy;
    }
    for (const auto& [at, colour] : burst2) {
        points2.insert(at);
        EXPECT_EQ(colour, 2) << at.dx << "," << at.dy;
    }
    // Comparing whole sets fails on a missing point as well as on an extra one, such as a pixel
    // left over from the erased fighter.
    EXPECT_EQ(points1, burstAtRadius1);
    EXPECT_EQ(points2, burstAtRadius3);
}

TEST(MatchTimeLimit, BothReachingTheTargetByTimeUpIsADraw) {
    // With a target of 1, the point both get at time-up brings them there together, so neither can
    // be named the winner.
    MatchScenario play([](Game& g) {
        g.settings.timeLimit = 10;
        g.settings.targetScore = 1;
    });
    play.startRound();
    play.wait(11);
    ASSERT_EQ(play.textRow(1), "             TEMPO SCADUTO !            ");
    // Set before SPACE so that the 200 Hz tone of going on is heard first, followed by the sound
    // of the draw.
    const auto mark = play.mark();
    play.key("SPACE");
    EXPECT_EQ(play.textRow(13).substr(7, 26), "SCONTRO FINITO IN PARITA'!");
    EXPECT_EQ(play.textRow(25), resultLine);
    // goOnSound, then drawSound.
    EXPECT_EQ(play.frequenciesSince(mark),
              (std::vector<int>{200, 499, 501, 498, 502, 498, 503, 496, 504, 495, 506}));
}

TEST(MatchResult, Player1WinsAndOnlySpaceLeavesTheResult) {
    MatchScenario play([](Game& g) { g.settings.targetScore = 1; });
    play.startRound();
    // The walk ends with a hit on fighter 2, and the point goes to player 1.
    fighter2WalksIntoBlade1(play);
    ASSERT_EQ(play.textRow(1), "         GIOCATORE DUE COLPITO!         ");
    auto mark = play.mark();
    play.key("SPACE");
    EXPECT_EQ(play.textRow(1), "    GIOCATORE 1: 1 <> 0 :2 GIOCATORE    ");
    EXPECT_EQ(play.textRow(13).substr(7, 26), "HA VINTO IL GIOCATORE UNO!");
    EXPECT_EQ(play.textRow(25), resultLine);
    // The message on row 13 covers pixels 56 to 263 across and 96 to 103 down. These points lie
    // around it: two opposite corners in colour 1, and the pixel just inside the first corner in
    // colour 2.
    EXPECT_EQ(play.pixel(48, 91), 1);
    EXPECT_EQ(play.pixel(272, 108), 1);
    EXPECT_EQ(play.pixel(49, 92), 2);
    // Decided at the round set-up: the pieces stand on their start cells.
    play.expectPiecesOnStartCells();
    const auto heard = play.frequenciesSince(mark);
    // goOnSound, risingFanfare rising from 95/592, then fallingFanfare falling from 235/2345.
    ASSERT_GE(heard.size(), 1u + 58 + 58);
    EXPECT_EQ(std::vector<int>(heard.begin(), heard.begin() + 3), (std::vector<int>{200, 95, 592}));
    EXPECT_EQ(std::vector<int>(heard.begin() + 59, heard.begin() + 61),
              (std::vector<int>{235, 2345}));
    EXPECT_FALSE(play.game().pc.secondTickEnabled());

    mark = play.mark();
    // Even ESC, which leaves from other waits of the match, has no effect on the result screen.
    play.keys("ESC", "ENTER", "TAB", "X");
    EXPECT_TRUE(play.toneTicksSince(mark).empty());
    EXPECT_EQ(play.textRow(25), resultLine);
    play.key("SPACE");
    // The mark dates from before the ignored keys, so the list holds the sound of leaving and
    // nothing from them.
    EXPECT_EQ(play.frequenciesSince(mark), e05);
    play.key("S");  // back at the menu
    // The new match starts at 0 to 0: the score of the one just finished is not carried over.
    EXPECT_EQ(play.textRow(1), "    GIOCATORE 1: 0 <> 0 :2 GIOCATORE    ");
}

TEST(MatchResult, Player2Wins) {
    MatchScenario play([](Game& g) { g.settings.targetScore = 1; });
    play.startRound();
    fighter1WalksIntoBlade2(play);
    ASSERT_EQ(play.textRow(1), "         GIOCATORE UNO COLPITO!         ");
    const auto mark = play.mark();
    play.key("SPACE");
    EXPECT_EQ(play.textRow(1), "    GIOCATORE 1: 0 <> 1 :2 GIOCATORE    ");
    EXPECT_EQ(play.textRow(13).substr(7, 26), "HA VINTO IL GIOCATORE DUE!");
    const auto heard = play.frequenciesSince(mark);
    // The order of the fanfares tells who won: here 235/2345 follows the 200 Hz tone at once,
    // while after a win of player 1 it comes second.
    EXPECT_EQ(std::vector<int>(heard.begin(), heard.begin() + 3),
              (std::vector<int>{200, 235, 2345}));
}

// One way for a round to end: the limit it needs, the action that brings the end about and the
// message expected on row 1.
struct RoundEndCase {
    const char* what;
    std::int16_t timeLimit;
    std::function<void(MatchScenario&)> end;
    std::string message;
};

// The target of 2 means a single point could not finish the match, so leaving is due to ESC alone.
TEST(MatchResult, EscAfterAHitOrTheTimeLeavesWithoutAPoint) {
    const RoundEndCase cases[] = {
        {"a hit", 0, fighter2WalksIntoBlade1, "         GIOCATORE DUE COLPITO!         "},
        {"the time", 10, [](MatchScenario& p) { p.wait(11); },
         "             TEMPO SCADUTO !            "},
    };
    for (const RoundEndCase& c : cases) {
        MatchScenario play([&](Game& g) {
            g.settings.targetScore = 2;
            g.settings.timeLimit = c.timeLimit;
        });
        play.startRound();
        // With the limit at 0 the walk of 38 keys reaches the blade without a time-up; with 10,
        // waiting 11 seconds is enough.
        c.end(play);
        ASSERT_EQ(play.textRow(1), c.message) << c.what;
        // Both halves of an extended key and every key but Space and Esc wait on.
        auto mark = play.mark();
        play.keys("UP", "F1", "TAB", "ENTER", "X");
        EXPECT_TRUE(play.toneTicksSince(mark).empty()) << c.what;
        // The message and the prompt below it stay as they were, so none of these keys was taken
        // for SPACE.
        EXPECT_EQ(play.textRow(1), c.message) << c.what;
        EXPECT_EQ(play.textRow(25), "      PREMI SPAZIO PER CONTINUARE!      ") << c.what;

        play.key("ESC");
        EXPECT_EQ(play.frequenciesSince(mark), e05) << c.what;
        EXPECT_FALSE(play.game().pc.secondTickEnabled()) << c.what;
        play.key("S");
        // The next match starts at 0 to 0, with no point from the round that was broken off.
        EXPECT_EQ(play.textRow(1), "    GIOCATORE 1: 0 <> 0 :2 GIOCATORE    ") << c.what;
    }
}

TEST(MatchResult, ScoresAddUpOverRoundsToTheTarget) {
    // The score goes 0 to 1, 1 to 1, 2 to 1, so the test passes through a tie below the target,
    // which must not end the match.
    MatchScenario play([](Game& g) { g.settings.targetScore = 2; });
    play.startRound();
    fighter1WalksIntoBlade2(play);
    play.key("SPACE");
    EXPECT_EQ(play.textRow(1), "    GIOCATORE 1: 0 <> 1 :2 GIOCATORE    ");
    // Each round goes through the start dialogue again, and the walks rely on the pieces being
    // back on their start cells.
    play.startRound();
    fighter2WalksIntoBlade1(play);
    play.key("SPACE");
    EXPECT_EQ(play.textRow(1), "    GIOCATORE 1: 1 <> 1 :2 GIOCATORE    ");
    EXPECT_EQ(play.textRow(25), "       GIOCATORE UNO PREMI FUOCO!       ");
    play.startRound();
    fighter2WalksIntoBlade1(play);
    play.key("SPACE");
    EXPECT_EQ(play.textRow(13).substr(7, 26), "HA VINTO IL GIOCATORE UNO!");
}

TEST(MatchResult, NextRoundStartsFromAClearedArenaWithItsWallsAndTeleporters) {
    MatchScenario play([](Game& g) {
        fileArenaWithTeleporters({{20, 5}})(g);
        g.chosenGrid(10, 15) = 1;
    });
    // Taking up blade 1 and throwing it puts it far from its start, which gives the next round
    // something to clear away.
    play.startRound().player1TakesBlade();
    play.keys("F", "E", "TAB");  // from (2, 10) straight up: blade 1 drops at (2, 1)
    // The blade needs time to fly from row 10 up to row 1; the ASSERT then makes sure it really
    // lies there.
    play.wait(2);
    ASSERT_EQ(play.find(b1), (CellAt{2, 1}));
    // One step fewer than the usual walk: fighter 1 is already in column 2, and 38 - 2 = 36.
    for (int i = 0; i < 36; ++i)
        play.key("F");  // fighter 1 walks along row 10 into blade 2
    ASSERT_EQ(play.textRow(1), "         GIOCATORE UNO COLPITO!         ");
    play.key("SPACE");

    EXPECT_EQ(play.textRow(1), "    GIOCATORE 1: 0 <> 1 :2 GIOCATORE    ");
    // Whole lists are compared, so a second copy of a piece left on its old cell would fail as
    // well.
    EXPECT_EQ(play.cellsWith(f1), (std::vector<CellAt>{{1, 11}}));
    EXPECT_EQ(play.cellsWith(b1), (std::vector<CellAt>{{1, 12}}));
    EXPECT_EQ(play.cellsWith(f2), (std::vector<CellAt>{{38, 11}}));
    EXPECT_EQ(play.cellsWith(b2), (std::vector<CellAt>{{38, 10}}));
    // The places where blade 1 dropped and where fighter 1 stood before the hit are empty on the
    // screen too.
    EXPECT_EQ(play.cell(2, 1), '.');
    EXPECT_EQ(play.cell(37, 10), '.');
    EXPECT_EQ(play.cell(38, 10), 'b');
    // Clearing takes the pieces but not the arena: teleporter and wall keep their code and their
    // picture.
    EXPECT_EQ(play.cellsWith(tele), (std::vector<CellAt>{{20, 5}}));
    EXPECT_EQ(play.cell(20, 5), 'T');
    EXPECT_EQ(play.code(10, 15), 1);
    EXPECT_EQ(play.cell(10, 15), '#');
}

// A starting position in which more than one thing may be due in the first pass, and the outcome
// that has to win.
struct PassCase {
    const char* what;
    std::function<void(MatchBench&)> set;
    RoundOutcome decided;
};

TEST(MatchRound, OnePassDecidesByTheTimeThenBlade1Blade2Fighter1Fighter2) {
    // Fighter 1 on (5, 5), fighter 2 on (10, 10). A blade "striking" is due to
    // step into the other fighter in the first pass; a "walk" is a key typed
    // before that pass that takes a fighter into the other lying blade.
    auto blade1Strikes = [](MatchBench& b) { b.blade(player1, BladeState::free, 10, 9, 0, 1); };
    // Blade 2 at (5, 4) moving by (0, 1) enters (5, 5), where fighter 1 stands; blade 1 above does
    // the same to fighter 2 from (10, 9).
    auto blade2Strikes = [](MatchBench& b) { b.blade(player2, BladeState::free, 5, 4, 0, 1); };
    // Blade 2 lies at (6, 5), one cell to the right of fighter 1, and the f key takes the fighter
    // onto it.
    auto fighter1Walks = [](MatchBench& b) {
        b.blade(player2, BladeState::lying, 6, 5);
        b.press(PcKey::f);
    };
    // Blade 1 lies at (10, 11), just below fighter 2, and 5 is the key for a step down.
    auto fighter2Walks = [](MatchBench& b) {
        b.blade(player1, BladeState::lying, 10, 11);
        b.press(PcKey::digit5);
    };
    const PassCase cases[] = {
        {"the time before the blades",
         [&](MatchBench& b) {
             // Limit and elapsed seconds are both 10, so the time is already up when the pass
             // begins, while both blades are also about to strike.
             b.match.rules.timeLimit = 10;
             b.game.elapsedSeconds = 10;
             blade1Strikes(b);
             blade2Strikes(b);
         },
         RoundOutcome::timeUp},
        {"blade 1 before blade 2",
         [&](MatchBench& b) {
             // Both strikes would decide the round in opposite ways, so the outcome shows which
             // blade was moved first.
             blade1Strikes(b);
             blade2Strikes(b);
         },
         RoundOutcome::fighter2Hit},
        {"blade 1 before fighter 1's walk",
         [&](MatchBench& b) {
             // The walk alone would mean a hit on fighter 1. A hit on fighter 2 therefore proves
             // that the blade was handled before the key.
             blade1Strikes(b);
             fighter1Walks(b);
         },
         RoundOutcome::fighter2Hit},
        {"blade 2 before fighter 2's walk",
         [&](MatchBench& b) {
             blade2Strikes(b);
             fighter2Walks(b);
         },
         RoundOutcome::fighter1Hit},
        {"fighter 1's walk alone", fighter1Walks, RoundOutcome::fighter1Hit},
        {"fighter 2's walk alone", fighter2Walks, RoundOutcome::fighter2Hit},
    };
    for (const PassCase& c : cases) {
        MatchBench bench;
        bench.stand(player1, 5, 5);
        bench.stand(player2, 10, 10);
        // Both blades start in their fighters' hands, out of the way. The case is applied
        // afterwards, so that it can put one down or let it fly.
        bench.blade(player1, BladeState::held, 0, 0);
        bench.blade(player2, BladeState::held, 0, 0);
        c.set(bench);
        // Queued after the case's own key, so the walk is read first. A case that decides nothing
        // then fails the comparison instead of running on.
        bench.press(PcKey::escape, 2);  // ends a round that nothing decided
        EXPECT_EQ(runRound(bench.match), c.decided) << c.what;
    }
}
