// SPDX-License-Identifier: GPL-3.0-or-later
#include "pc/screen.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pc/font.h"

namespace {

// A text row as the screen shows it, one byte per cell.
std::string textRow(const Screen& screen, int row) {
    std::string shown;
    for (int col = 1; col <= textColumns; ++col) {
        // The codes are read back from the screen and not from what was printed, so anything
        // scrolled, wiped or overwritten shows up in the comparison.
        shown += static_cast<char>(screen.readScreenChar(row, col));
    }
    return shown;
}

std::string blankRow() {
    return std::string(textColumns, ' ');
}

// The row as printed text would leave it: `text` from column `col`, blanks around.
std::string rowWith(int col, std::string_view text) {
    // Columns count from 1 and string positions from 0: "ABCDEF" from column 35 replaces positions
    // 34 to 39. A text running past column 40 would lengthen the row, and it could then match no
    // textRow.
    std::string row = blankRow();
    row.replace(col - 1, text.size(), text);
    return row;
}

// Every row 1-25 labelled "ROW n", printed with the default window.
Screen labelledScreen() {
    // The cursor is set anew for each row and the text goes out without a line end, because a line
    // end in row 24 would scroll the labels already printed.
    Screen screen;
    for (int row = 1; row <= textRows; ++row) {
        screen.setCursor(row, 1);
        screen.printText("ROW " + std::to_string(row));
    }
    return screen;
}

std::string label(int row) {
    return rowWith(1, "ROW " + std::to_string(row));
}

// The frame holds one colour number per pixel, so the counts for colours 0 to 3 add up to the
// whole screen.
int countColour(const Screen& screen, int colour) {
    int n = 0;
    for (std::uint8_t p : screen.frame())
        n += p == colour;
    return n;
}

// ---------------------------------------------------------------- text rules

TEST(ScreenText, NewScreenHasCursorHomeAndTheUsualWindow) {
    Screen screen;
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorCol(), 1);
    EXPECT_EQ(screen.windowTop(), 1);
    EXPECT_EQ(screen.windowBottom(), 24);
    EXPECT_EQ(countColour(screen, 0), screenWidth * screenHeight);
}

TEST(ScreenText, CharacterIsItsGlyphInWhiteOnBlack) {
    Screen screen;
    // A coloured background proves that printing also writes the black pixels of the cell; on a
    // fresh screen an unwritten background would look the same.
    screen.fillBox(0, 0, 319, 199, 2);
    screen.setCursor(3, 5);
    screen.printText("A");
    const Glyph& a = cp437Font['A'];
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The top bit of each glyph byte is the leftmost pixel. Row 3, column 5 starts at x =
            // (5 - 1) * 8 = 32 and y = (3 - 1) * 8 = 16.
            const int expected = a[y] & (0x80 >> x) ? 3 : 0;
            EXPECT_EQ(screen.pixel(32 + x, 16 + y), expected) << x << "," << y;
        }
    }
    EXPECT_EQ(screen.pixel(31, 16), 2);  // the neighbouring cells are left alone
    EXPECT_EQ(screen.pixel(40, 16), 2);
}

// cursorCol may be 41: the cursor rests there after a text that ends in column 40.
struct WrapCase {
    const char* what;
    int row, col;
    std::string text;
    std::vector<std::pair<int, std::string>> rows;  // rows expected afterwards
    int cursorRow, cursorCol;
};

// Exactly as long as a row, 10 digits and 30 letters, so one more character is the first that has
// to wrap.
const std::string forty = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";

// From column 35 there is room for 6 characters: six stay on the row, seven move to the next one
// as a whole. Only an item starting in column 1 is split. The table must stay below forty, which
// it copies while being initialised. The control code literals are in pieces because B and C are
// hex digits and would otherwise be read as part of the escape before them.
const WrapCase wrapCases[] = {
    {"fits the row", 2, 35, "ABCDE", {{2, rowWith(35, "ABCDE")}}, 2, 40},
    {"ends in column 40 and rests beyond it",
     2,
     35,
     "ABCDEF",
     {{2, rowWith(35, "ABCDEF")}, {3, blankRow()}},
     2,
     41},
    {"longer than the room starts on the next row",
     2,
     35,
     "ABCDEFG",
     {{2, blankRow()}, {3, rowWith(1, "ABCDEFG")}},
     3,
     8},
    {"longer than a row from column 1 runs on",
     2,
     1,
     forty + "XYZ",
     {{2, forty}, {3, rowWith(1, "XYZ")}},
     3,
     4},
    {"exactly a row from column 1", 2, 1, forty, {{2, forty}, {3, blankRow()}}, 2, 41},
    {"control codes are not printed",
     2,
     1,
     "A\x07"
     "B\x01\x1f"
     "C",
     {{2, rowWith(1, "ABC")}},
     2,
     4},
    {"the arrows 24-27 are printed",
     2,
     1,
     "\x18\x19\x1a\x1b",
     {{2, rowWith(1, "\x18\x19\x1a\x1b")}},
     2,
     5},
    {"carriage return ends the line",
     2,
     3,
     "AB\rCD",
     {{2, rowWith(3, "AB")}, {3, rowWith(1, "CD")}},
     3,
     3},
    {"empty text moves nothing", 2, 7, "", {{2, blankRow()}}, 2, 7},
};

TEST(ScreenText, ItemsWrapByTheRules) {
    for (const WrapCase& c : wrapCases) {
        Screen screen;
        screen.setCursor(c.row, c.col);
        screen.printText(c.text);
        // Only the rows a case names are compared, so a case that should leave the next row empty
        // has to list that row as blank.
        for (const auto& [row, shown] : c.rows)
            EXPECT_EQ(textRow(screen, row), shown) << c.what;
        EXPECT_EQ(screen.cursorRow(), c.cursorRow) << c.what;
        EXPECT_EQ(screen.cursorCol(), c.cursorCol) << c.what;
    }
}

TEST(ScreenText, CursorRestingBeyondTheRowMovesOnlyForMore) {
    Screen screen;
    screen.setCursor(5, 39);
    screen.printText("AB");
    EXPECT_EQ(screen.cursorCol(), 41);
    // No room is left at column 41, so this one character first moves to row 6 and then prints in
    // column 1, leaving the cursor in column 2.
    screen.printText("C");
    EXPECT_EQ(textRow(screen, 6), rowWith(1, "C"));
    EXPECT_EQ(screen.cursorRow(), 6);
    EXPECT_EQ(screen.cursorCol(), 2);

    // A line end from the resting place moves just one row.
    screen.setCursor(8, 39);
    screen.printLine("AB");
    EXPECT_EQ(screen.cursorRow(), 9);
    EXPECT_EQ(screen.cursorCol(), 1);
}

TEST(ScreenText, PrintLineGoesToColumnOneOfTheNextRow) {
    Screen screen;
    screen.setCursor(4, 10);
    screen.printLine("HI");
    EXPECT_EQ(textRow(screen, 4), rowWith(10, "HI"));
    EXPECT_EQ(screen.cursorRow(), 5);
    EXPECT_EQ(screen.cursorCol(), 1);
    // An empty item draws nothing, but its line end still counts: the cursor goes from row 5 to
    // row 6.
    screen.printLine("");
    EXPECT_EQ(screen.cursorRow(), 6);
}

TEST(ScreenText, TextEndingInColumn40OfRow25ScrollsNothing) {
    // With a different label in each row, a scroll of even one line would show as a label in the
    // wrong place.
    Screen screen = labelledScreen();
    screen.setCursor(25, 1);
    screen.printText(forty);
    for (int row = 1; row <= 24; ++row)
        EXPECT_EQ(textRow(screen, row), label(row)) << row;
    EXPECT_EQ(textRow(screen, 25), forty);
    EXPECT_EQ(screen.cursorRow(), 25);
    EXPECT_EQ(screen.cursorCol(), 41);
}

TEST(ScreenText, Row25NeverScrolls) {
    Screen screen = labelledScreen();
    screen.setCursor(25, 1);
    screen.printLine("END");
    screen.printLine("");
    // These 42 characters start in column 1, so the first 40 fill row 25 and "XY" comes round to
    // columns 1 and 2 of the same row. Only those two cells are compared below; the rest of the
    // row is left open.
    screen.printText(forty + "XY");  // runs past the row: starts row 25 again
    for (int row = 1; row <= 24; ++row)
        EXPECT_EQ(textRow(screen, row), label(row)) << row;
    EXPECT_EQ(screen.cursorRow(), 25);
    EXPECT_EQ(textRow(screen, 25).substr(0, 2), "XY");
}

TEST(ScreenText, LineEndOnTheBottomRowScrollsTheUsualWindow) {
    Screen screen = labelledScreen();
    screen.setCursor(24, 1);
    // The X replaces the first letter of "ROW 24", and the line end then scrolls rows 1 to 24 up
    // by one. Row 1's label is lost, "XOW 24" lands in row 23 and row 24 is blank. Row 25 lies
    // outside the window and stays.
    screen.printLine("X");
    for (int row = 1; row <= 22; ++row)
        EXPECT_EQ(textRow(screen, row), label(row + 1)) << row;
    EXPECT_EQ(textRow(screen, 23), rowWith(1, "XOW 24"));
    EXPECT_EQ(textRow(screen, 24), blankRow());
    EXPECT_EQ(textRow(screen, 25), label(25));
    EXPECT_EQ(screen.cursorRow(), 24);
    EXPECT_EQ(screen.cursorCol(), 1);
}

TEST(ScreenText, OnlyTheWindowScrolls) {
    Screen screen = labelledScreen();
    // Setting the window also moves the cursor to the first column of its top row, so a caller
    // that wants to print elsewhere must set the cursor afterwards.
    screen.setTextWindow(10, 21);
    EXPECT_EQ(screen.cursorRow(), 10);
    EXPECT_EQ(screen.cursorCol(), 1);
    screen.setCursor(21, 1);
    screen.printLine("X");
    // The first scroll has already put "XOW 21" in row 20. Now the 40 characters fill row 21, and
    // the Y needs a new row: "XOW 21" moves on to row 19, the full row to row 20, and Y stands
    // alone in row 21.
    screen.printText(forty + "Y");  // wraps below row 21: a second scroll

    for (int row = 1; row <= 9; ++row)
        EXPECT_EQ(textRow(screen, row), label(row)) << row;
    // Two scrolls lose labels 10 and 11, so row 10 now shows label 12 and row 17 shows label 19.
    for (int row = 10; row <= 17; ++row)
        EXPECT_EQ(textRow(screen, row), label(row + 2)) << row;
    EXPECT_EQ(textRow(screen, 18), label(20));
    EXPECT_EQ(textRow(screen, 19), rowWith(1, "XOW 21"));
    EXPECT_EQ(textRow(screen, 20), forty);
    EXPECT_EQ(textRow(screen, 21), rowWith(1, "Y"));
    for (int row = 22; row <= 25; ++row)
        EXPECT_EQ(textRow(screen, row), label(row)) << row;
}

TEST(ScreenText, LineEndBelowTheWindowMovesDownWithoutScrolling) {
    Screen screen = labelledScreen();
    screen.setTextWindow(5, 10);
    screen.setCursor(22, 1);
    screen.printLine("A");
    EXPECT_EQ(screen.cursorRow(), 23);
    // Row 22 is left out because the A has overwritten the first letter of its label. The rows
    // chosen lie above, inside and below the window.
    for (int row : {1, 5, 10, 11, 23, 24, 25}) {
        EXPECT_EQ(textRow(screen, row), label(row)) << row;
    }
}

TEST(ScreenText, ClearScreenBlanksAndHomesToTheWindowTop) {
    Screen screen = labelledScreen();
    screen.setTextWindow(10, 21);
    screen.setCursor(15, 7);
    // The window decides only where the cursor goes home to: all 25 rows are blanked, and the
    // window itself stays set.
    screen.clearScreen();
    EXPECT_EQ(countColour(screen, 0), screenWidth * screenHeight);
    EXPECT_EQ(screen.cursorRow(), 10);
    EXPECT_EQ(screen.cursorCol(), 1);
    for (int row = 1; row <= textRows; ++row)
        EXPECT_EQ(textRow(screen, row), blankRow());
}

struct NumberCase {
    long long value;
    std::string shown;
};

// The place before the digits holds a minus or a blank, so 5 and -5 take the same width. LLONG_MIN
// is the hard case: its magnitude is one more than a long long can hold, so negating it before
// printing would overflow.
const NumberCase numberCases[] = {
    {5, " 5 "},
    {-5, "-5 "},
    {0, " 0 "},
    {32767, " 32767 "},
    {-32768, "-32768 "},
    {1234567890123LL, " 1234567890123 "},
    {LLONG_MIN, "-9223372036854775808 "},
};

TEST(ScreenText, PrintNumberPutsSignOrBlankAndOneTrailingBlank) {
    for (const auto& [value, shown] : numberCases) {
        Screen screen;
        screen.setCursor(1, 1);
        // The brackets make the blanks around the number visible; without them a missing trailing
        // blank would vanish among the blanks of the row.
        screen.printText("[");
        screen.printNumber(value);
        screen.printText("]");
        EXPECT_EQ(textRow(screen, 1), rowWith(1, "[" + shown + "]")) << value;
    }
}

TEST(ScreenText, PrintNumberIsOneItemForWrapping) {
    Screen screen;
    screen.setCursor(1, 37);
    // The trailing blank counts towards the length: the sign place and digits alone would just fit
    // in columns 37 to 40.
    screen.printNumber(123);  // " 123 " does not fit the 4 columns left
    EXPECT_EQ(textRow(screen, 1), blankRow());
    EXPECT_EQ(textRow(screen, 2), rowWith(1, " 123 "));
}

// ---------------------------------------------------------------- drawing

std::set<std::pair<int, int>> pixelsOf(const Screen& screen, int colour) {
    // A set keeps each position once, so its size is the number of distinct pixels lit.
    std::set<std::pair<int, int>> lit;
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            if (screen.pixel(x, y) == colour) lit.insert({x, y});
        }
    }
    return lit;
}

struct LineCase {
    int x1, y1, x2, y2;
};

// A single point, level, upright and 45-degree lines, then shallow and steep ones, some drawn
// leftwards or upwards. The line from (5, 5) to (6, 100) shifts by just one column over 95 rows.
const LineCase lines[] = {
    {10, 10, 10, 10}, {0, 5, 319, 5},     {7, 0, 7, 199},   {0, 0, 199, 199}, {3, 4, 50, 17},
    {3, 4, 17, 50},   {300, 20, 12, 190}, {0, 199, 319, 0}, {5, 5, 6, 100},   {100, 9, 20, 8},
};

TEST(ScreenDrawing, LineRunsEndToEndAndCloseToTheIdealLine) {
    for (const auto& [x1, y1, x2, y2] : lines) {
        Screen screen;
        screen.drawLine(x1, y1, x2, y2, 2);
        const auto lit = pixelsOf(screen, 2);
        // A line takes one pixel for each step along its longer axis, plus the starting one: (3,
        // 4) to (50, 17) spans 47 columns and 13 rows, so it lights 48 pixels. More would mean
        // doubled pixels, fewer would mean gaps.
        const int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
        EXPECT_EQ(static_cast<int>(lit.size()), steps + 1) << x1 << "," << y1;
        EXPECT_TRUE(lit.count({x1, y1}));
        EXPECT_TRUE(lit.count({x2, y2}));
        for (auto [x, y] : lit) {
            // Distance from the ideal line along the minor axis stays within half a pixel.
            if (std::abs(x2 - x1) >= std::abs(y2 - y1)) {
                // In this branch equal columns mean that the line is a single point, and the
                // division would be by zero. The product is made in double so that the ideal row
                // keeps its fraction.
                const double ideal = x1 == x2 ? y1 : y1 + double(y2 - y1) * (x - x1) / (x2 - x1);
                EXPECT_LE(std::abs(y - ideal), 0.5) << x << "," << y;
            } else {
                // The rows differ by more than the columns here, so the divisor cannot be zero.
                const double ideal = x1 + double(x2 - x1) * (y - y1) / (y2 - y1);
                EXPECT_LE(std::abs(x - ideal), 0.5) << x << "," << y;
            }
        }
    }
}

TEST(ScreenDrawing, LineIsTheSameDrawnFromEitherEnd) {
    for (const auto& [x1, y1, x2, y2] : lines) {
        Screen forward, backward;
        forward.drawLine(x1, y1, x2, y2, 1);
        // Where the ideal line passes midway between two pixels, both directions must choose the
        // same one. From (300, 20) to (12, 190) this happens 72 columns along, at row 20 + 170 *
        // 72 / 288 = 62.5. The distance test above accepts row 62 or 63; only this comparison
        // shows a choice that depends on direction.
        backward.drawLine(x2, y2, x1, y1, 1);
        EXPECT_EQ(forward.frame(), backward.frame()) << x1 << "," << y1 << "," << x2 << "," << y2;
    }
}

TEST(ScreenDrawing, LinesAreClippedToTheScreen) {
    Screen screen;
    screen.drawLine(-50, 5, 400, 5, 3);
    EXPECT_EQ(countColour(screen, 3), screenWidth);
    for (int x = 0; x < screenWidth; ++x)
        EXPECT_EQ(screen.pixel(x, 5), 3);

    // The on-screen part of a clipped diagonal is the part of the whole line.
    Screen clipped, whole;
    // Moving an end to the screen's edge may change the slope of a line; here the visible part
    // must match pixel for pixel.
    clipped.drawLine(-20, -20, 40, 40, 1);
    whole.drawLine(0, 0, 40, 40, 1);
    EXPECT_EQ(clipped.frame(), whole.frame());

    Screen beside;
    // All three lines miss the screen: one stays left of column 0, one starts just right of column
    // 319, and one runs far below. The last spans 65535 columns, a difference that does not fit in
    // 16 bits.
    beside.drawLine(-30, -5, -1, 300, 1);
    beside.drawLine(320, 0, 500, 199, 1);
    beside.drawLine(-32768, 32767, 32767, 32767, 1);
    EXPECT_EQ(countColour(beside, 0), screenWidth * screenHeight);
}

TEST(ScreenDrawing, BoxIsAnOutlineWithCornersInEitherOrder) {
    // The same rectangle given by each of its four corners in turn, always with the opposite
    // corner second.
    const std::pair<std::pair<int, int>, std::pair<int, int>> corners[] = {
        {{10, 20}, {30, 40}}, {{30, 40}, {10, 20}}, {{30, 20}, {10, 40}}, {{10, 40}, {30, 20}}};
    Screen first;
    first.drawBox(10, 20, 30, 40, 1);
    // Both ends belong to the box, so columns 10 to 30 are 21 pixels. The upright sides add 19
    // each, because their corners are already counted: 80 pixels in all.
    EXPECT_EQ(countColour(first, 1), 2 * 21 + 2 * 19);
    for (auto [x, y] : {std::pair{10, 20}, {30, 20}, {10, 40}, {30, 40}, {20, 20}, {10, 30}}) {
        EXPECT_EQ(first.pixel(x, y), 1) << x << "," << y;
    }
    EXPECT_EQ(first.pixel(20, 30), 0);
    EXPECT_EQ(first.pixel(11, 21), 0);
    for (auto [a, b] : corners) {
        Screen screen;
        screen.drawBox(a.first, a.second, b.first, b.second, 1);
        EXPECT_EQ(screen.frame(), first.frame()) << a.first << "," << a.second;
    }
}

TEST(ScreenDrawing, BoxOffTheEdgeKeepsOnlyItsVisibleSides) {
    Screen screen;
    // Sides beyond the edge are dropped, not pulled onto it: moving the corner to (0, 0) would
    // draw a false side along row 0. What remains is column 10 and row 10, 11 pixels each, sharing
    // the corner (10, 10).
    screen.drawBox(10, 10, -5, -5, 2);
    EXPECT_EQ(screen.pixel(0, 0), 0);  // the top and left sides are off the screen
    EXPECT_EQ(screen.pixel(10, 0), 2);
    EXPECT_EQ(screen.pixel(0, 10), 2);
    EXPECT_EQ(countColour(screen, 2), 11 + 11 - 1);

    Screen whole;
    whole.drawBox(-10, -10, 400, 300, 2);
    EXPECT_EQ(countColour(whole, 2), 0);
}

TEST(ScreenDrawing, FillBoxCoversTheClippedRectangleWithCornersInEitherOrder) {
    Screen screen;
    // The corners are sorted and clipped to columns 310 to 319 and rows 190 to 199, both ends
    // included, which gives 10 by 10 pixels.
    screen.fillBox(330, 250, 310, 190, 3);
    EXPECT_EQ(countColour(screen, 3), 10 * 10);
    EXPECT_EQ(screen.pixel(310, 190), 3);
    EXPECT_EQ(screen.pixel(319, 199), 3);
    EXPECT_EQ(screen.pixel(309, 199), 0);

    Screen a, b;
    a.fillBox(5, 6, 7, 9, 1);
    b.fillBox(7, 6, 5, 9, 1);
    EXPECT_EQ(a.frame(), b.frame());
    EXPECT_EQ(countColour(a, 1), 3 * 4);
}

TEST(ScreenDrawing, SetPixelOffTheScreenIsIgnored) {
    Screen screen;
    // The frame is stored row by row, so without a check on each coordinate (320, 0) would land on
    // pixel (0, 1). The extreme pair would overflow if the position were computed before the
    // check.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {320, 0}, {0, 200}, {INT_MIN, INT_MAX}}) {
        screen.setPixel(x, y, 3);
    }
    EXPECT_EQ(countColour(screen, 0), screenWidth * screenHeight);
    screen.setPixel(319, 199, 2);
    EXPECT_EQ(screen.pixel(319, 199), 2);
}

// ---------------------------------------------------------------- paintArea

TEST(ScreenPaint, FillStopsAtTheBorderColour) {
    Screen screen;
    screen.drawBox(10, 10, 30, 30, 1);
    screen.setPixel(20, 20, 3);  // another colour inside is painted over
    // This box has the fill colour but lies outside the border, so it adds a fixed 40 pixels to
    // the count: two sides of 11 and two of 9.
    screen.drawBox(50, 50, 60, 60, 2);
    // The last two arguments are the fill colour and the border colour. Inside the border, columns
    // and rows 11 to 29 give 19 * 19 pixels.
    screen.paintArea(15, 15, 2, 1);
    EXPECT_EQ(countColour(screen, 2), 19 * 19 + 40);
    EXPECT_EQ(screen.pixel(20, 20), 2);
    EXPECT_EQ(screen.pixel(10, 10), 1);
    EXPECT_EQ(screen.pixel(9, 15), 0);
}

TEST(ScreenPaint, FillGoesThroughPixelsOfOtherColoursButNotDiagonally) {
    Screen screen;
    // A 45-degree line touches only corner to corner: no left/right/up/down way across.
    screen.drawLine(0, 0, 199, 199, 1);
    // This closes the area on the right; together with the diagonal and the screen's top edge it
    // makes a triangle.
    screen.drawLine(199, 199, 199, 0, 1);
    screen.fillBox(150, 10, 160, 20, 2);  // a patch of the fill colour itself
    screen.paintArea(198, 0, 2, 1);
    int above = 0, below = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 199; ++x) {
            if (x > y) above += screen.pixel(x, y) == 2;
            if (x < y) below += screen.pixel(x, y) == 2;
        }
    }
    // Column x has x pixels above the diagonal, so columns 1 to 198 hold 1 + 2 + ... + 198 =
    // 19701. The patch drawn beforehand is part of that number.
    EXPECT_EQ(above, 199 * 198 / 2);
    EXPECT_EQ(below, 0);
    EXPECT_EQ(screen.pixel(250, 100), 0);
}

TEST(ScreenPaint, SeedOnABorderPixelPaintsNothing) {
    Screen screen;
    screen.drawBox(10, 10, 30, 30, 1);
    const Frame before = screen.frame();
    // The first seed is on the box's left side. The other two are beyond the left and right edges
    // of the screen, and they too leave the frame as it was.
    screen.paintArea(10, 20, 3, 1);
    screen.paintArea(-1, 20, 3, 0);
    screen.paintArea(400, 20, 3, 0);
    EXPECT_EQ(screen.frame(), before);
}

TEST(ScreenPaint, WholeScreenFillCompletes) {
    Screen screen;
    // A maze of stripes makes the longest paths a fill can meet.
    for (int x = 1; x < screenWidth; x += 2) {
        // The gaps alternate between top and bottom: the wall at x = 1 opens in row 0, the one at
        // x = 3 in row 199. The fill must run the full height of each corridor, a path of some
        // 32000 pixels, which a fill that calls itself once per pixel would have to nest that
        // deep.
        const int gap = (x / 2) % 2 == 0 ? 0 : screenHeight - 1;
        screen.drawLine(x, 0, x, screenHeight - 1, 1);
        screen.setPixel(x, gap, 0);
    }
    screen.paintArea(0, 0, 3, 1);
    // No black pixel is left, so the fill got through every gap to the last corridor.
    EXPECT_EQ(countColour(screen, 0), 0);
    EXPECT_EQ(countColour(screen, 3), screenWidth * screenHeight - countColour(screen, 1));
}

// ---------------------------------------------------------------- putImage

TEST(ScreenImage, TwoRowsInAllFourColours) {
    Screen screen;
    // The ground is colour 3 so that the image's zeros show: they are drawn as black and do not
    // let the ground through.
    screen.fillBox(0, 0, 50, 50, 3);
    // 4 pixels of 2 bits: row 0 is 0,1,2,3 (0x1B), row 1 is 3,2,1,0 (0xE4); low byte first.
    const std::int16_t image[] = {8, 2, static_cast<std::int16_t>(0xE41B)};
    // The first word is the width of a row in bits, 8 for 4 pixels, and the second is the number
    // of rows; the pixels follow from the third word on.
    screen.putImage(10, 20, image);
    const int expected[2][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(screen.pixel(10 + x, 20 + y), expected[y][x]);
    }
    EXPECT_EQ(screen.pixel(14, 20), 3);
    EXPECT_EQ(screen.pixel(10, 22), 3);
}

struct ImageCase {
    const char* what;
    std::vector<std::int16_t> words;
    std::vector<std::vector<int>> shown;  // rows of pixels from (100, 100); -1 untouched
};

// Each row starts on a new byte, and the unused bits at its end are skipped. With 6 bits a row,
// 0xB4E4 gives the bytes E4 and B4: 3, 2, 1 with a 0 left over, then 2, 3, 1 with a 0 left over.
// In the last case, rounding 32767 bits up to whole bytes would overflow a 16-bit number.
const ImageCase imageCases[] = {
    {"three pixels in one byte a row",
     {6, 2, static_cast<std::int16_t>(0xB4E4)},
     {{3, 2, 1, -1}, {2, 3, 1, -1}}},
    {"five pixels in two bytes a row",
     {10, 2, static_cast<std::int16_t>(0xC0E4), static_cast<std::int16_t>(0x4055)},
     {{3, 2, 1, 0, 3, -1}, {1, 1, 1, 1, 1, -1}}},
    {"rows beyond the data are not drawn",
     {8, 4, static_cast<std::int16_t>(0xFFFF)},
     {{3, 3, 3, 3}, {3, 3, 3, 3}, {-1, -1, -1, -1}}},
    {"eight pixels in two bytes a row",
     {16, 2, static_cast<std::int16_t>(0xAA55), static_cast<std::int16_t>(0x0000)},
     {{1, 1, 1, 1, 2, 2, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0}}},
    {"a row cut short mid-row",
     {24, 2, static_cast<std::int16_t>(0xAA55)},
     {{1, 1, 1, 1, 2, 2, 2, 2, -1, -1, -1, -1}, {-1, -1, -1, -1}}},
    {"no size words", {}, {{-1}}},
    {"only a width", {8}, {{-1}}},
    {"a negative width", {-8, 1, 0x00FF}, {{-1}}},
    {"a huge width with little data",
     {32767, 32767, static_cast<std::int16_t>(0x1B1B)},
     {{0, 1, 2, 3, 0, 1, 2, 3, -1}, {-1}}},
};

TEST(ScreenImage, DecodesWidthsAndNeverReadsPastTheData) {
    for (const ImageCase& c : imageCases) {
        Screen screen;
        // A checkerboard of 2 and 3 under the image tells "untouched" from "drawn".
        for (int y = 100; y < 110; ++y) {
            for (int x = 100; x < 120; ++x)
                screen.setPixel(x, y, (x + y) % 2 == 0 ? 3 : 2);
        }
        const Frame before = screen.frame();
        screen.putImage(100, 100, c.words);
        for (std::size_t y = 0; y < c.shown.size(); ++y) {
            for (std::size_t x = 0; x < c.shown[y].size(); ++x) {
                const int px = 100 + static_cast<int>(x);
                const int py = 100 + static_cast<int>(y);
                // -1 stands for "as before", so the expected colour comes from the checkerboard
                // saved ahead of the drawing.
                const int expected =
                    c.shown[y][x] < 0 ? before[py * screenWidth + px] : c.shown[y][x];
                EXPECT_EQ(screen.pixel(px, py), expected) << c.what << " at " << x << "," << y;
            }
        }
    }
}

TEST(ScreenImage, PixelsOffTheScreenAreSkipped) {
    Screen screen;
    const std::int16_t image[] = {8, 2, static_cast<std::int16_t>(0xFFFF)};
    // Of the 4 by 2 image only the first two pixels of its top row are on the screen here. From
    // (-2, -1) it is the last two of its bottom row, which makes 4 in all.
    screen.putImage(318, 199, image);
    EXPECT_EQ(screen.pixel(318, 199), 3);
    EXPECT_EQ(screen.pixel(319, 199), 3);
    EXPECT_EQ(countColour(screen, 3), 2);
    screen.putImage(-2, -1, image);
    EXPECT_EQ(screen.pixel(0, 0), 3);
    EXPECT_EQ(screen.pixel(1, 0), 3);
    EXPECT_EQ(countColour(screen, 3), 4);
}

// ---------------------------------------------------------------- readScreenChar

TEST(ScreenRead, EveryPrintableCodeReadsBack) {
    std::vector<int> codes = {24, 25, 26, 27};
    for (int code = 32; code < 256; ++code)
        codes.push_back(code);
    Screen screen;
    int cell = 0;
    for (int code : codes) {
        // Each of the 228 codes gets a cell of its own, filling rows 1 to 6 from left to right.
        const int row = 1 + cell / textColumns % 24;
        const int col = 1 + cell % textColumns;
        ++cell;
        screen.setCursor(row, col);
        screen.printText(std::string(1, static_cast<char>(code)));
        const int read = screen.readScreenChar(row, col);
        // The shape is compared first, so a failure tells whether a different picture was
        // recognised or just another code with the same picture, such as 32 and 255, which both
        // look blank.
        EXPECT_EQ(cp437Font[read], cp437Font[code]) << code;
        EXPECT_EQ(read, code) << "printed code is preferred among identical shapes";
    }
}

TEST(ScreenRead, ShapeCountsNotColour) {
    Screen screen;
    const Glyph& g = cp437Font[0x82];  // é, drawn by hand in cyan and magenta
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Nothing is printed in this cell, so the pixels are the only clue. Both colours count
            // as lit, and only black as unlit.
            if (g[y] & (0x80 >> x)) screen.setPixel(80 + x, 40 + y, 1 + (x + y) % 2);
        }
    }
    EXPECT_EQ(screen.readScreenChar(6, 11), 0x82);
}

TEST(ScreenRead, CellWithoutAGlyphShapeReadsAsBlank) {
    Screen screen;
    screen.setCursor(3, 3);
    screen.printText("Q");
    // The printed Q is no longer recognisable under the outline, so the code remembered from
    // printing must not be returned: the pixels decide.
    screen.drawBox(16, 16, 23, 23, 2);  // a box over the whole cell
    EXPECT_EQ(screen.readScreenChar(3, 3), 32);
    screen.fillBox(16, 16, 23, 23, 0);  // wiped: blank again
    EXPECT_EQ(screen.readScreenChar(3, 3), 32);
    // Rows and columns outside the screen are answered with a blank, so a caller needs no range
    // check of its own.
    EXPECT_EQ(screen.readScreenChar(0, 1), 32);
    EXPECT_EQ(screen.readScreenChar(26, 1), 32);
    EXPECT_EQ(screen.readScreenChar(1, 41), 32);
}

TEST(ScreenRead, PrintedBlanksReadAsThemselves) {
    Screen screen;
    screen.printText("\xff ");
    // Both cells are entirely black, so only the memory of what was printed can tell 255 from 32.
    // The third cell was never printed and reads as the ordinary blank.
    EXPECT_EQ(screen.readScreenChar(1, 1), 255);
    EXPECT_EQ(screen.readScreenChar(1, 2), 32);
    EXPECT_EQ(screen.readScreenChar(1, 3), 32);
}

// ---------------------------------------------------------------- presenting

TEST(ScreenChanges, EveryDrawingOperationMarksTheScreenChanged) {
    // Each operation gets a screen of its own below. Clearing one that is already black must also
    // count, so the mark follows the operation and not a comparison of pixels.
    const std::pair<const char*, std::function<void(Screen&)>> operations[] = {
        {"clearScreen", [](Screen& s) { s.clearScreen(); }},
        {"printText", [](Screen& s) { s.printText("A"); }},
        {"printLine", [](Screen& s) { s.printLine("A"); }},
        {"printNumber", [](Screen& s) { s.printNumber(7); }},
        {"drawLine", [](Screen& s) { s.drawLine(0, 0, 5, 5, 1); }},
        {"drawBox", [](Screen& s) { s.drawBox(0, 0, 5, 5, 1); }},
        {"fillBox", [](Screen& s) { s.fillBox(0, 0, 5, 5, 1); }},
        {"setPixel", [](Screen& s) { s.setPixel(1, 1, 1); }},
        {"paintArea", [](Screen& s) { s.paintArea(1, 1, 2, 1); }},
        {"putImage",
         [](Screen& s) {
             const std::int16_t image[] = {8, 1, 0x1B};
             s.putImage(0, 0, image);
         }},
    };
    for (const auto& [name, operation] : operations) {
        Screen screen;
        // A new screen counts as changed before anything is drawn, so its first picture is
        // presented too.
        EXPECT_TRUE(screen.changed());
        screen.markPresented();
        EXPECT_FALSE(screen.changed());
        operation(screen);
        EXPECT_TRUE(screen.changed()) << name;
    }
}

}  // namespace
