// SPDX-License-Identifier: GPL-3.0-or-later
// The fighters under their players' keys: turning, stepping, blocked steps,
// taking the own blade, and walking into the other one.
#include <gtest/gtest.h>

#include "support/match_scenario.h"

TEST(MatchFighters, StepMovesOneCellWithTheStepEffectAndMarksTheNewCellAtTheRedraw) {
    MatchScenario play;
    play.startRound();
    auto mark = play.mark();
    play.key("F");
    EXPECT_EQ(play.frequenciesSince(mark), e21);
    EXPECT_EQ(play.cell(1, 11), '.');
    EXPECT_EQ(play.cell(2, 11), '1');
    EXPECT_EQ(play.code(1, 11), 0);
    EXPECT_EQ(play.code(2, 11), f1);

    mark = play.mark();
    play.key("KP4");
    EXPECT_EQ(play.frequenciesSince(mark), e22);
    EXPECT_EQ(play.code(37, 11), f2);
    EXPECT_EQ(play.code(38, 11), 0);
    play.key("4");  // the main-row digit too
    EXPECT_EQ(play.code(36, 11), f2);
    play.keys("KP8", "8");
    EXPECT_EQ(play.code(36, 9), f2);
    play.keys("KP5", "6");
    EXPECT_EQ(play.code(37, 10), f2);
}

TEST(MatchFighters, WalkingFrameTogglesOnEachStepOnly) {
    MatchScenario play;
    play.startRound();
    const auto frame0 = play.cellPixels(1, 11);
    play.wait(0.5);
    EXPECT_EQ(play.cellPixels(1, 11), frame0);
    play.key("F");
    const auto frame1 = play.cellPixels(2, 11);
    EXPECT_NE(frame1, frame0);
    play.wait(0.5);  // standing keeps its frame
    EXPECT_EQ(play.cellPixels(2, 11), frame1);
    play.key("F");
    EXPECT_EQ(play.cellPixels(3, 11), frame0);
}

struct BlockedStep {
    const char* by;
    bool wallOnTheRight;  // a file arena with a wall at (2, 11)
    const char* turn;
};

TEST(MatchFighters, BlockedStepTurnsWithoutMovingOrSound) {
    const BlockedStep cases[] = {{"the border", false, "S"}, {"a wall", true, "F"}};
    for (const BlockedStep& c : cases) {
        MatchScenario play([&](Game& g) {
            if (!c.wallOnTheRight) return;
            g.settings.arenaKind = 2;
            g.settings.arenaFileName = "WALL";
            g.chosenGrid(2, 11) = 1;
        });
        play.startRound().player1TakesBlade();  // on (1, 11) facing up, blade in hand
        const auto facingUp = play.cellPixels(1, 11);
        const auto mark = play.mark();
        play.key(c.turn);
        EXPECT_TRUE(play.toneTicksSince(mark).empty()) << c.by;
        EXPECT_EQ(play.code(1, 11), f1) << c.by;
        EXPECT_EQ(play.cell(1, 11), '1') << c.by;
        EXPECT_NE(play.cellPixels(1, 11), facingUp) << c.by;
        // The throw goes the new way, into the obstacle: nothing is thrown.
        play.key("TAB");
        EXPECT_TRUE(play.toneTicksSince(mark).empty()) << c.by;
        EXPECT_FALSE(play.find(b1)) << c.by;
        // A step up, facing up: the cell ahead is free.
        play.key("E");
        play.key("TAB");
        EXPECT_TRUE(inOrder(play.frequenciesSince(mark), e25)) << c.by;
    }
}

TEST(MatchFighters, FightersBlockEachOther) {
    MatchScenario play;
    play.startRound();
    play.key("E");  // fighter 1 to (1, 10)
    for (int i = 0; i < 35; ++i)
        play.key("F");
    EXPECT_EQ(play.code(36, 10), f1);
    play.keys("KP8");  // fighter 2 onto its blade at (38, 10)
    EXPECT_EQ(play.code(38, 10), f2);
    play.key("4");  // (37, 10)
    const auto mark = play.mark();
    play.key("4");  // fighter 1 stands there
    EXPECT_TRUE(play.toneTicksSince(mark).empty());
    EXPECT_EQ(play.code(37, 10), f2);
    play.key("F");
    EXPECT_EQ(play.code(36, 10), f1);
}

TEST(MatchFighters, LowerCaseLettersActLikeCapitals) {
    // CapsLock is on during a match, so Shift gives the small letters.
    MatchScenario play;
    play.startRound();
    play.host().keyDown(PcKey::leftShift);
    const auto mark = play.mark();
    play.keys("F", "F", "D", "E", "E", "S");
    play.host().keyUp(PcKey::leftShift);
    play.wait(0.1);
    EXPECT_EQ(play.frequenciesSince(mark), (std::vector<int>{100, 100, 100, 100, 100, 100}));
    EXPECT_EQ(play.code(2, 10), f1);
    EXPECT_EQ(play.cellsWith(f1).size(), 1u);
}

TEST(MatchFighters, ExtendedKeysDoNothing) {
    MatchScenario play;
    play.startRound();
    const auto mark = play.mark();
    play.keys("RIGHT", "LEFT", "UP", "F1", "HOME");
    EXPECT_TRUE(play.toneTicksSince(mark).empty());
    EXPECT_EQ(play.code(1, 11), f1);
    EXPECT_EQ(play.code(38, 11), f2);
}

TEST(MatchFighters, WalkingOntoTheOwnLyingBladeTakesIt) {
    MatchScenario play;
    play.startRound();
    auto mark = play.mark();
    play.key("D");
    EXPECT_EQ(play.frequenciesSince(mark),
              (std::vector<int>{350, 250, 100}));  // blade1BackSound, fighter1StepSound
    EXPECT_EQ(play.code(1, 12), f1);
    EXPECT_FALSE(play.find(b1));
    play.key("E");
    EXPECT_EQ(play.cell(1, 12), '.');
    EXPECT_EQ(play.code(1, 12), 0);

    mark = play.mark();
    play.key("KP8");
    EXPECT_EQ(play.frequenciesSince(mark),
              (std::vector<int>{250, 150, 150}));  // blade2BackSound, fighter2StepSound
    EXPECT_FALSE(play.find(b2));
}

TEST(MatchFighters, WalkingOntoTheOwnFlyingBladeTakesIt) {
    for (bool letGo : {false, true}) {
        MatchScenario play([](Game& g) { g.settings.speedLevel = 1; });
        play.startRound().player1TakesBlade();
        play.keys("F", "TAB");  // thrown from (2, 11) into (3, 11)
        if (letGo) play.key("TAB");
        ASSERT_EQ(play.find(b1), (CellAt{3, 11})) << letGo;
        const auto mark = play.mark();
        play.key("F");  // before its first step
        EXPECT_EQ(play.frequenciesSince(mark), (std::vector<int>{350, 250, 100})) << letGo;
        EXPECT_EQ(play.code(3, 11), f1) << letGo;
        play.wait(1);
        EXPECT_FALSE(play.find(b1)) << letGo;
        // Held again: fire throws it.
        const auto throwMark = play.mark();
        play.key("TAB");
        EXPECT_EQ(play.frequenciesSince(throwMark), e25) << letGo;
    }
}

TEST(MatchFighters, WalkingIntoTheOtherBladeIsAHitOnTheWalker) {
    MatchScenario play;
    play.startRound();
    play.key("E");
    for (int i = 0; i < 36; ++i)
        play.key("F");
    EXPECT_EQ(play.code(37, 10), f1);
    const auto mark = play.mark();
    play.key("F");                                        // blade 2 lies at (38, 10)
    EXPECT_EQ(play.frequenciesSince(mark).front(), 100);  // the step effect first
    EXPECT_EQ(play.textRow(1), "         GIOCATORE UNO COLPITO!         ");
    EXPECT_EQ(play.textRow(25), "      PREMI SPAZIO PER CONTINUARE!      ");
    // The walker's picture is gone from where it came; the burst stands on the blade.
    EXPECT_EQ(play.cell(37, 10), '.');
    EXPECT_EQ(play.cell(38, 10), '?');
    play.key("SPACE");
    EXPECT_EQ(play.textRow(1), "    GIOCATORE 1: 0 <> 1 :2 GIOCATORE    ");
}

TEST(MatchFighters, WalkingIntoTheOtherFlyingBladeIsAHitOnTheWalker) {
    MatchScenario play([](Game& g) { g.settings.speedLevel = 1; });
    play.startRound();
    // Fighter 2 waits on (20, 10), just above the row the blade will fly along.
    play.key("8");
    for (int i = 0; i < 18; ++i)
        play.key("4");
    ASSERT_EQ(play.code(20, 10), f2);
    play.player1TakesBlade().key("F");  // on (2, 11) facing right
    play.key("TAB");
    // A tick at a time until the blade flies under fighter 2, who steps down into it.
    for (int i = 0; i < 200 && play.find(b1) != CellAt{20, 11}; ++i)
        play.ticks(1);
    ASSERT_EQ(play.find(b1), (CellAt{20, 11}));
    const auto mark = play.mark();
    play.key("5");
    EXPECT_EQ(play.frequenciesSince(mark).front(), 150);  // fighter 2's step effect
    EXPECT_EQ(play.textRow(1), "         GIOCATORE DUE COLPITO!         ");
    EXPECT_EQ(play.cell(20, 10), '.');  // its picture gone from where it came
    play.key("SPACE");
    EXPECT_EQ(play.textRow(1), "    GIOCATORE 1: 1 <> 0 :2 GIOCATORE    ");
}
