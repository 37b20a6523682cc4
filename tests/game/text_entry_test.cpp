// SPDX-License-Identifier: GPL-3.0-or-later
// The eight-cell file-name field.
#include "game/editor/text_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "support/scenario.h"

namespace {

// Lengths come in steps of 1/22 tick: 0.3 x 22 = 6.6 is sounded as 7 steps, while 0.5 x 22 = 11 is
// exact.
constexpr ToneTicks click{444, 7.0 / 22};      // 0.3 ticks, sounded as 7/22
constexpr ToneTicks backClick{59, 11.0 / 22};  // 0.5 ticks

// The field as the arena editor frames it: row 1, columns 25-32, between ">" and "<".
struct Field {
    // The scenario runs up to the first wait for a key, so a test starts with the field already
    // drawn. It finishes when textEntry returns.
    Field()
        : play([](Game& game) {
              game.pc.setGraphicsMode();
              // An old name that must not survive: even ENTER at once has to leave an empty one.
              game.typedName = "LEFTOVER";
              game.pc.setCursor(1, 1);
              // The text fills all 40 columns. The # signs show whether all eight cells are
              // cleared, and the blanks after "<" whether anything is drawn too far right.
              game.pc.printText("- EDITOR ARENE - LOAD: >########<       ");
              textEntry(game, 1, 25);
          }) {}
    // Columns 24-33: the frame and the field.
    std::string shown() const { return play.textRow(1).substr(23, 10); }
    // One click for each character taken; refused keys and ENTER add none.
    std::vector<ToneTicks> clicks(int n) const { return std::vector<ToneTicks>(n, click); }

    Scenario play;
};

TEST(TextEntry, StartsWithAnEmptyFieldAndItsMark) {
    Field field;
    EXPECT_EQ(field.shown(), ">_       <");
    // Columns 34-40, to the right of the frame, stay as they were printed.
    EXPECT_EQ(field.play.textRow(1).substr(33), "       ");
    EXPECT_TRUE(field.play.tones().empty());
}

TEST(TextEntry, TypedLettersComeOutInUpperCase) {
    Field field;
    field.play.type("arena1");
    EXPECT_EQ(field.shown(), ">ARENA1_ <");
    field.play.key("ENTER");
    ASSERT_TRUE(field.play.finished());
    EXPECT_EQ(field.play.game().typedName, "ARENA1");
    // ENTER also wipes the mark from the cell after the last letter.
    EXPECT_EQ(field.shown(), ">ARENA1  <");
    EXPECT_EQ(field.play.toneTicks(), field.clicks(6));
}

TEST(TextEntry, EnterAtOnceLeavesNothing) {
    Field field;
    field.play.key("ENTER");
    ASSERT_TRUE(field.play.finished());
    EXPECT_EQ(field.play.game().typedName, "");
    EXPECT_EQ(field.shown(), ">        <");
    EXPECT_TRUE(field.play.tones().empty());
}

TEST(TextEntry, NinthCharacterIsIgnoredSilently) {
    Field field;
    field.play.type("ABCDEFGH");
    EXPECT_EQ(field.shown(), ">ABCDEFGH<");  // no mark while full
    field.play.type("IJ");
    EXPECT_EQ(field.shown(), ">ABCDEFGH<");
    field.play.key("ENTER");
    EXPECT_EQ(field.play.game().typedName, "ABCDEFGH");
    EXPECT_EQ(field.shown(), ">ABCDEFGH<");
    EXPECT_EQ(field.play.toneTicks(), field.clicks(8));
}

TEST(TextEntry, BackspaceOnAFullFieldKeepsTheClosingMark) {
    Field field;
    field.play.type("ABCDEFGH").key("BACKSPACE");
    // The mark returns in the eighth cell, column 32, and must not spill over the "<" in column
    // 33.
    EXPECT_EQ(field.shown(), ">ABCDEFG_<");
    field.play.key("ENTER");
    EXPECT_EQ(field.play.game().typedName, "ABCDEFG");
    EXPECT_EQ(field.shown(), ">ABCDEFG <");
    std::vector<ToneTicks> expected = field.clicks(8);
    expected.push_back(backClick);
    EXPECT_EQ(field.play.toneTicks(), expected);
}

TEST(TextEntry, BackspaceMovesTheMarkBack) {
    Field field;
    field.play.type("ABC").key("BACKSPACE");
    EXPECT_EQ(field.shown(), ">AB_     <");
    // With the one above, three backspaces take back the three letters.
    field.play.key("BACKSPACE").key("BACKSPACE");
    EXPECT_EQ(field.shown(), ">_       <");
    const std::size_t mark = field.play.mark();
    field.play.key("BACKSPACE");  // on the empty field: nothing, no sound
    EXPECT_EQ(field.shown(), ">_       <");
    EXPECT_TRUE(field.play.toneTicksSince(mark).empty());
    // The ignored backspace must not have moved the position: Z lands in the first cell.
    field.play.type("Z").key("ENTER");
    EXPECT_EQ(field.play.game().typedName, "Z");
}

TEST(TextEntry, OnlyLettersDigitsAndBlanksAreTaken) {
    Field field;
    // Five of the eleven keys count: two blanks, A, B and 7. ESC does not leave the field, and the
    // leading blank is kept in the name.
    field.play.keys("SPACE", "A", ".", "-", "ESC", "TAB", ",", "/", "SPACE", "B", "7");
    EXPECT_EQ(field.shown(), "> A B7_  <");
    field.play.key("ENTER");
    EXPECT_EQ(field.play.game().typedName, " A B7");
    EXPECT_EQ(field.play.toneTicks(), field.clicks(5));
}

// A key without a character comes as two keys, 0 and its second code; the second
// is taken like a typed one.
TEST(TextEntry, ExtendedKeysTypeTheirSecondCode) {
    Field field;
    // The leading 0 of each pair is refused like any other character outside the set, and so is
    // the ";" of F1.
    field.play.keys("UP", "DEL", "F1", "ENTER");  // 72 H, 83 S, 59 ";"
    EXPECT_EQ(field.play.game().typedName, "HS");
    EXPECT_EQ(field.shown(), ">HS      <");
}

}  // namespace
