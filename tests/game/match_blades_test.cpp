// SPDX-License-Identifier: GPL-3.0-or-later
// The blades in flight: the throw that hits, speed, steering, range, letting go,
// and what stops a blade.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/match_scenario.h"

namespace {

// Fighter 1 takes its blade and stands at (2, 11) facing right, toward fighter 2.
void aimAtFighter2(MatchScenario& play) {
    play.startRound().player1TakesBlade();
    play.key("F");
}

// Lets virtual time run a tick at a time until `done` holds or `seconds` passed.
template <typename Done>
bool runUntil(MatchScenario& play, double seconds, Done done) {
    const double end = play.now() + seconds;
    while (play.now() < end) {
        if (done()) return true;
        play.ticks(1);
    }
    return done();
}

}  // namespace

TEST(MatchBlades, ThrowThatHitsFighter2) {
    MatchScenario play;
    aimAtFighter2(play);
    auto mark = play.mark();
    play.key("TAB");
    EXPECT_EQ(play.frequenciesSince(mark), e25);
    EXPECT_EQ(play.find(b1), (CellAt{3, 11}));
    EXPECT_EQ(play.cell(3, 11), 'a');

    // Every burst point magenta at radius 1, then fighter2StruckSound's first variant.
    play.game().pc.scriptRandom(std::vector<float>(43, 0.0f));
    int lastX = 3;
    const bool hit = runUntil(play, 5, [&] {
        const auto blade = play.find(b1);
        if (!blade) return true;
        EXPECT_EQ(blade->y, 11);
        EXPECT_GE(blade->x, lastX);
        EXPECT_LE(blade->x, lastX + 1);  // one cell at a time
        EXPECT_EQ(play.cell(blade->x, 11), 'a');
        lastX = blade->x;
        return false;
    });
    ASSERT_TRUE(hit);
    EXPECT_EQ(lastX, 37);
    EXPECT_EQ(play.textRow(1), "         GIOCATORE DUE COLPITO!         ");
    EXPECT_EQ(play.textRow(25), "      PREMI SPAZIO PER CONTINUARE!      ");
    EXPECT_EQ(play.cell(37, 11), '.');  // the blade vanished
    int points = 0;
    for (int py = 96; py < 104; ++py) {
        for (int px = 304; px < 312; ++px) {
            const int c = play.pixel(px, py);
            if (c == 0) continue;
            ++points;
            EXPECT_EQ(c, 2);
            EXPECT_LE(std::abs(px - 308), 1) << px << "," << py;
            EXPECT_LE(std::abs(py - 100), 1) << px << "," << py;
        }
    }
    EXPECT_GE(points, 4);
    EXPECT_TRUE(containsRun(play.frequenciesSince(mark), {150, 186, 158, 178, 166, 170}));

    mark = play.mark();
    play.keys("TAB", "ENTER", "X");  // only Space goes on
    EXPECT_TRUE(play.toneTicksSince(mark).empty());
    play.key("SPACE");
    EXPECT_EQ(play.frequenciesSince(mark), e04);
    EXPECT_EQ(play.textRow(1), "    GIOCATORE 1: 1 <> 0 :2 GIOCATORE    ");
    EXPECT_EQ(play.textRow(25), "       GIOCATORE UNO PREMI FUOCO!       ");
    EXPECT_EQ(play.code(1, 11), f1);
    EXPECT_EQ(play.code(1, 12), b1);
    EXPECT_EQ(play.code(38, 11), f2);
    EXPECT_EQ(play.cell(2, 11), '.');
    EXPECT_EQ(play.cellsWith(f1).size(), 1u);
}

// Steps of a thrown blade in each of the 22 ticks after the throw, at a fixed
// time of day. The clock reads the time in hundredths, 5 or 6 more each tick, as
// a 32-bit float; a step is due once it reaches the last step's reading plus the
// interval (0.15, 0.06 or 0.04 s, each a float). So level 3 steps every tick and
// level 1 every third; level 2 mostly every second tick, and on two ticks
// running only where a tick of 6 hundredths reaches the float sum exactly.
struct SpeedCase {
    int speedLevel;
    const char* stepsPerTick;
};

TEST(MatchBlades, BladeStepsFollowTheSpeedLevelTickByTick) {
    // Levels the parameters screen cannot set play as the nearest one it can.
    const SpeedCase cases[] = {
        {1, "0010010010010010010010"}, {2, "1010110101010101010101"}, {3, "1111111111111111111111"},
        {0, "0010010010010010010010"}, {7, "1111111111111111111111"},
    };
    for (const SpeedCase& c : cases) {
        Scenario::Options options;
        options.startTime = 5 * 60 + 22;
        MatchScenario play(
            [&](Game& g) { g.settings.speedLevel = static_cast<std::int16_t>(c.speedLevel); },
            options);
        aimAtFighter2(play);
        play.key("TAB");
        const float thrownAt = play.game().pc.clockSeconds();
        EXPECT_EQ(thrownAt, 323.78f);
        std::string steps;
        int x = play.find(b1)->x;
        for (int tick = 0; tick < 22; ++tick) {
            play.ticks(1);
            const int now = play.find(b1)->x;
            steps += static_cast<char>('0' + now - x);
            x = now;
        }
        EXPECT_EQ(steps, c.stepsPerTick) << "speed level " << c.speedLevel;
    }
}

TEST(MatchBlades, GuidedBladeTurnsWithItsOwner) {
    MatchScenario play([](Game& g) { g.settings.speedLevel = 1; });
    aimAtFighter2(play);
    play.key("TAB");
    play.wait(0.7);
    const int column = play.find(b1)->x;
    ASSERT_GT(column, 4);
    const auto mark = play.mark();
    play.key("E");  // fighter 1 steps up and faces up: so does the blade
    play.wait(4);
    EXPECT_EQ(play.find(b1), (CellAt{column, 1}));  // dropped in front of the border
    EXPECT_EQ(play.cell(column, 1), 'a');
    EXPECT_TRUE(inOrder(play.frequenciesSince(mark), e18));
}

TEST(MatchBlades, GuidedBladeTurnedBackReturnsToItsOwner) {
    MatchScenario play([](Game& g) { g.settings.speedLevel = 1; });
    aimAtFighter2(play);
    play.key("TAB");
    play.wait(0.7);
    ASSERT_GT(play.find(b1)->x, 4);
    const auto mark = play.mark();
    play.key("S");  // fighter 1 steps back to (1, 11), facing left
    play.wait(3);
    EXPECT_FALSE(play.find(b1));
    EXPECT_TRUE(inOrder(play.frequenciesSince(mark), e23));
    EXPECT_EQ(play.code(1, 11), f1);
    for (int x = 2; x <= 37; ++x)
        EXPECT_EQ(play.cell(x, 11), '.') << x;
    // Back in the hand: it can be thrown again.
    play.key("F");
    const auto throwMark = play.mark();
    play.key("TAB");
    EXPECT_EQ(play.frequenciesSince(throwMark), e25);
}

TEST(MatchBlades, BladeOutOfRangeFliesOnByItself) {
    MatchScenario play([](Game& g) {
        g.settings.speedLevel = 1;
        g.settings.rangeLevel = 3;
    });
    play.startRound().player1TakesBlade();
    // Fighter 2 comes to (2, 11), so that fighter 1 turns right without stepping.
    for (int i = 0; i < 36; ++i)
        play.key("4");
    ASSERT_EQ(play.code(2, 11), f2);
    play.key("F");
    play.key("8");
    ASSERT_EQ(play.code(1, 11), f1);
    const auto mark = play.mark();
    play.key("TAB");
    ASSERT_EQ(play.find(b1), (CellAt{2, 11}));

    ASSERT_TRUE(runUntil(play, 5, [&] { return inOrder(play.frequenciesSince(mark), e27); }));
    EXPECT_EQ(play.find(b1), (CellAt{14, 11}));  // 13 cells from its owner
    play.key("E");                               // no longer steered
    play.wait(6);
    EXPECT_EQ(play.find(b1), (CellAt{38, 11}));
    EXPECT_TRUE(inOrder(play.frequenciesSince(mark), {1310, 500, 2322}));
}

TEST(MatchBlades, RangeLimitAndWallInOneStepSoundBothInTurn) {
    MatchScenario play([](Game& g) {
        g.settings.speedLevel = 1;
        g.settings.rangeLevel = 3;  // 13 cells
        g.settings.arenaKind = 2;
        g.settings.arenaFileName = "WALL";
        g.chosenGrid(15, 12) = 1;  // 13 cells from where fighter 1 will stand
    });
    play.startRound();
    play.keys("D", "F");  // the blade taken, on (2, 12) facing right
    const auto mark = play.mark();
    play.key("TAB");
    play.wait(3);
    EXPECT_EQ(play.find(b1), (CellAt{14, 12}));
    EXPECT_EQ(play.cell(14, 12), 'a');
    const auto heard = play.frequenciesSince(mark);
    EXPECT_TRUE(containsRun(heard, {500, 2322}));  // blade1FreeSound, then bladeDropsSound
    EXPECT_EQ(std::count(heard.begin(), heard.end(), 500), 1);
}

TEST(MatchBlades, SecondFirePressLetsGoAndEmptiesTheKeyboardBuffer) {
    for (bool secondPress : {false, true}) {
        MatchScenario play([](Game& g) { g.settings.speedLevel = 1; });
        aimAtFighter2(play);
        play.key("TAB");
        // While fighter 2's take effect plays, player 1 fires again and player 2
        // types two steps: all three wait in the buffer.
        const double t = play.now();
        VirtualHost& host = play.host();
        host.keyDown(PcKey::digit8, t);
        host.keyUp(PcKey::digit8, t);
        if (secondPress) {
            host.keyDown(PcKey::tab, t + 0.001);
            host.keyUp(PcKey::tab, t + 0.0015);
        }
        for (double at : {t + 0.002, t + 0.003}) {
            host.keyDown(PcKey::digit4, at);
            host.keyUp(PcKey::digit4, at + 0.0005);
        }
        const auto mark = play.mark();
        play.wait(0.1);
        if (secondPress) {
            EXPECT_EQ(play.code(38, 10), f2);  // the two steps were dropped
            EXPECT_TRUE(inOrder(play.frequenciesSince(mark), e27));
            play.key("E");  // let go: the blade no longer turns
            play.wait(1);
            EXPECT_EQ(play.find(b1)->y, 11);
        } else {
            EXPECT_EQ(play.code(36, 10), f2);
        }
    }
}

TEST(MatchBlades, TwoBladesMeetingBothDrop) {
    MatchScenario play;
    play.startRound();
    play.keys("D", "F");            // fighter 1 with its blade at (2, 12), facing right
    play.keys("8", "5", "5", "4");  // fighter 2 with its blade at (37, 12), facing left
    ASSERT_EQ(play.code(2, 12), f1);
    ASSERT_EQ(play.code(37, 12), f2);
    const auto mark = play.mark();
    play.keys("TAB", "ENTER");
    play.wait(3);
    const auto blade1 = play.find(b1);
    const auto blade2 = play.find(b2);
    ASSERT_TRUE(blade1 && blade2);
    EXPECT_EQ(blade1->y, 12);
    EXPECT_EQ(blade2, (CellAt{blade1->x + 1, 12}));
    EXPECT_EQ(play.cell(blade1->x, 12), 'a');
    EXPECT_EQ(play.cell(blade2->x, 12), 'b');
    const auto heard = play.frequenciesSince(mark);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), 2322), 2);
}

TEST(MatchBlades, BladeDropsInFrontOfTheOtherLyingBlade) {
    MatchScenario play;
    play.startRound().player1TakesBlade();
    play.keys("E", "F");  // (2, 10), facing blade 2 at (38, 10)
    const auto mark = play.mark();
    play.key("TAB");
    play.wait(4);
    EXPECT_EQ(play.find(b1), (CellAt{37, 10}));
    EXPECT_EQ(play.code(38, 10), b2);
    EXPECT_EQ(play.cell(37, 10), 'a');
    EXPECT_EQ(play.cell(38, 10), 'b');
    EXPECT_TRUE(inOrder(play.frequenciesSince(mark), e18));
    // Lying again: fire does nothing until fighter 1 picks it up.
    const auto fireMark = play.mark();
    play.key("TAB");
    EXPECT_TRUE(play.toneTicksSince(fireMark).empty());
}

struct BlockedThrow {
    const char* ahead;
    std::int16_t fileCode;  // put at (1, 13) in a file arena; -1 for the empty arena
    std::vector<std::string> keys;
};

TEST(MatchBlades, ThrowNeedsAFreeCellAhead) {
    // Fighter 1 takes its blade with "D" and then stands on (1, 12) facing down.
    std::vector<std::string> toFighter2{"D", "F", "5"};  // fighter 2 to (3, 12)
    toFighter2.insert(toFighter2.end(), 35, "4");
    std::vector<std::string> toBlade2{"D", "E", "E"};  // fighter 1 to (37, 10)
    toBlade2.insert(toBlade2.end(), 36, "F");
    const BlockedThrow cases[] = {
        {"the border", -1, {"D", "S"}},    {"a wall", 1, {"D"}},
        {"a teleporter", 2, {"D"}},        {"the other fighter", -1, toFighter2},
        {"the other blade", -1, toBlade2}, {"nothing in hand", -1, {"F"}},
    };
    for (const BlockedThrow& c : cases) {
        MatchScenario play([&](Game& g) {
            if (c.fileCode < 0) return;
            g.settings.arenaKind = 2;
            g.settings.arenaFileName = "AHEAD";
            g.chosenGrid(1, 13) = c.fileCode;
        });
        play.startRound();
        for (const std::string& k : c.keys)
            play.key(k);
        const auto blade = play.find(b1);
        const auto mark = play.mark();
        play.key("TAB");
        play.wait(0.5);
        EXPECT_TRUE(play.toneTicksSince(mark).empty()) << c.ahead;
        EXPECT_EQ(play.find(b1), blade) << c.ahead;
    }
}

TEST(MatchBlades, FlyingBladeThroughATeleporterFliesOnUnsteerable) {
    MatchScenario play([](Game& g) {
        g.settings.arenaKind = 2;
        g.settings.arenaFileName = "TELE";
        g.chosenGrid(10, 11) = 2;
    });
    aimAtFighter2(play);
    const auto mark = play.mark();
    play.key("TAB");
    play.game().pc.scriptRandom(landingDraws(5, 5));
    ASSERT_TRUE(runUntil(play, 3, [&] { return inOrder(play.frequenciesSince(mark), e17); }));
    EXPECT_EQ(play.cell(5, 5), 'a');  // drawn where it landed
    EXPECT_EQ(play.cell(9, 11), '.');
    play.key("E");  // the owner turns; the blade keeps its direction
    play.wait(4);
    EXPECT_EQ(play.find(b1), (CellAt{38, 5}));
    EXPECT_EQ(play.code(10, 11), tele);
    EXPECT_EQ(play.cell(10, 11), 'T');
    EXPECT_EQ(play.cell(9, 11), '.');
    EXPECT_TRUE(inOrder(play.frequenciesSince(mark), {1310, 8000, 2322}));
}

TEST(MatchBlades, BladesKeepMovingAcrossMidnight) {
    Scenario::Options options;
    options.startTime = 23 * 3600 + 59 * 60 + 55;  // 23:59:55
    MatchScenario play([](Game& g) { g.settings.speedLevel = 1; }, options);
    aimAtFighter2(play);
    ASSERT_LT(play.now(), 86399.5);
    play.wait(86399.5 - play.now());
    play.key("TAB");  // its next step is due just before midnight
    play.wait(86400.5 - play.now());
    const int afterMidnight = play.find(b1)->x;
    EXPECT_GE(afterMidnight, 8);
    play.wait(2);
    EXPECT_GE(play.find(b1)->x - afterMidnight, 11);
}

TEST(MatchBlades, FireWithoutAFacingNeverThrows) {
    // A fighter has a facing once it has taken its blade; the throw looks at the
    // cell ahead all the same, which without a facing is the fighter's own.
    for (const bool facing : {false, true}) {
        MatchBench bench;
        bench.stand(player1, 5, 5, facing ? 1 : 0, 0);
        bench.blade(player1, BladeState::held, 0, 0);
        fireBlade(bench.match, player1);
        const Blade& blade = bench.match.blades[player1];
        if (facing) {
            EXPECT_EQ(blade.state, BladeState::guided);
            EXPECT_EQ(blade.x, 6);
            EXPECT_FALSE(bench.host.tones().empty());
        } else {
            EXPECT_EQ(blade.state, BladeState::held);
            EXPECT_TRUE(bench.host.tones().empty());
        }
    }
}

TEST(MatchBlades, Blade1AdvancesFirstWhenBothStepIntoTheSameCell) {
    // One cell between them, both due in the same pass: blade 1 takes the cell
    // and blade 2 drops in front of it; blade 1 then drops in front of blade 2.
    MatchBench bench;
    bench.stand(player1, 5, 15);
    bench.stand(player2, 30, 15);
    bench.blade(player1, BladeState::free, 10, 5, 1, 0);
    bench.blade(player2, BladeState::free, 12, 5, -1, 0);
    bench.press(PcKey::escape, 1);
    EXPECT_FALSE(runRound(bench.match));
    const Blade& blade1 = bench.match.blades[player1];
    const Blade& blade2 = bench.match.blades[player2];
    EXPECT_EQ(blade1.state, BladeState::lying);
    EXPECT_EQ(blade2.state, BladeState::lying);
    EXPECT_EQ((CellAt{blade1.x, blade1.y}), (CellAt{11, 5}));
    EXPECT_EQ((CellAt{blade2.x, blade2.y}), (CellAt{12, 5}));
    EXPECT_EQ(bench.game.playGrid(11, 5), b1);
    EXPECT_EQ(bench.game.playGrid(12, 5), b2);
    EXPECT_EQ(bench.game.playGrid(10, 5), 0);
}
