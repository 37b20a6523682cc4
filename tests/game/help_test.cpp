// SPDX-License-Identifier: GPL-3.0-or-later
// The nine help pages, as the player reads and turns them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "game/screens.h"
#include "support/scenario.h"

namespace {

// Each title is 36 characters wide and carries its page number, so pages that share a heading,
// such as 2 and 3, still differ.
const std::vector<std::string> titles = {
    " VELKARDS !                 pag.1/9 ", " COME SI GIOCA ?            pag.2/9 ",
    " COME SI GIOCA ?            pag.3/9 ", " TASTI UTILIZZATI           pag.4/9 ",
    " EDITOR                     pag.5/9 ", " EDITOR                     pag.6/9 ",
    " PARAMETRI DI GIOCO         pag.7/9 ", " PARAMETRI DI GIOCO         pag.8/9 ",
    " A PROPOSITO DI VELKARDS    pag.9/9 ",
};

// Whole sequences are compared, so an extra tone or a different length in ticks fails as well as a
// wrong pitch.
const std::vector<ToneTicks> nextPage = {{200, 1}};
const std::vector<ToneTicks> leave = {{500, 1}, {566, 1}};

// A help line as the screen shows it: it starts in column 3.
std::string shownAs(const std::string& line) {
    // Two blanks on each side bring a 36-character line to the 40 columns of a text row.
    return "  " + line + "  ";
}

// The menu with the help pages open on page 1.
struct HelpOpen : Scenario {
    HelpOpen() { key("I"); }
    // Finds the page from the title on row 10 alone and gives 0 when no title is there, which is
    // how the tests see that the help was left.
    int page() const {
        for (std::size_t p = 0; p < titles.size(); ++p) {
            if (textRow(10) == shownAs(titles[p])) return static_cast<int>(p) + 1;
        }
        return 0;
    }
    // Counts from page 1, so it suits only freshly opened help: turnTo(4) presses Space three
    // times, turnTo(1) not at all.
    void turnTo(int page) {
        for (int p = 1; p < page; ++p)
            key("SPACE");
    }
};

TEST(HelpPages, EachPageHasItsTitleUnderlinedAndThePrompt) {
    HelpOpen help;
    for (int page = 1; page <= 9; ++page) {
        ASSERT_EQ(help.page(), page);
        const std::string& title = titles[page - 1];
        // The index of the last title character equals the dash count, because the leading blank
        // takes index 0: on page 1 the "!" is at 10, giving one blank, 10 dashes and 25 blanks.
        const std::size_t titleText = title.find_last_not_of(' ', title.find("pag.") - 1);
        EXPECT_EQ(help.textRow(11),
                  shownAs(" " + std::string(titleText, '-') + std::string(35 - titleText, ' ')))
            << page;
        for (int row : {9, 12})
            EXPECT_EQ(help.textRow(row), shownAs(std::string(36, ' '))) << page;
        EXPECT_EQ(help.textRow(24),
                  shownAs(page < 9 ? "                       PREMI SPAZIO " : std::string(36, ' ')))
            << page;
        EXPECT_EQ(help.textRow(25), std::string(30, ' ') + " e(X)it   ") << page;
        // Page 9 stays open for the check after the loop, as another Space would leave the help.
        if (page < 9) help.key("SPACE");
    }
    EXPECT_EQ(help.textRow(23), shownAs(" PREMI SPAZIO PER TORNARE AL MENU ! "));
}

TEST(HelpPages, TheKeyPageListsBothPlayersKeys) {
    HelpOpen help;
    help.turnTo(4);
    const std::vector<std::string> keyLines = {
        "           GIOC.1      GIOC.2       ", " Destra     <F>         <6>         ",
        " Sinistra   <S>         <4>         ", " Sù         <E>         <8>         ",
        " Giù        <D>         <5>         ", " Fuoco     <TAB>      <INVIO>       ",
        " Per tornare al menu:  <ESC>        ",
    };
    for (std::size_t i = 0; i < keyLines.size(); ++i) {
        EXPECT_EQ(help.textRow(13 + static_cast<int>(i)), shownAs(keyLines[i]));
    }
    // The accented letters are the PC's own characters.
    EXPECT_EQ(help.game().pc.readScreenChar(16, 5), 151);  // ù
    // Row 17 holds " Giù" from column 3, which puts the ù in column 6; " Sù" on row 16 has it in
    // column 5.
    EXPECT_EQ(help.game().pc.readScreenChar(17, 6), 151);
}

TEST(HelpPages, SpaceTurnsWithASoundAndTheLastPageLeavesWithAnother) {
    HelpOpen help;
    for (int page = 1; page < 9; ++page) {
        const std::size_t before = help.mark();
        help.key("SPACE");
        EXPECT_EQ(help.toneTicksSince(before), nextPage) << page;
        EXPECT_EQ(help.page(), page + 1);
    }
    const std::size_t before = help.mark();
    help.key("SPACE");
    EXPECT_EQ(help.toneTicksSince(before), leave);
    EXPECT_EQ(help.page(), 0);
    EXPECT_FALSE(help.finished());
}

TEST(HelpPages, XLeavesFromAnyPage) {
    // The first, a middle and the last page, each with fresh help because X closes it.
    for (int page : {1, 5, 9}) {
        for (const char* x : {"X", "x"}) {
            HelpOpen help;
            help.turnTo(page);
            const std::size_t before = help.mark();
            help.key(x);
            EXPECT_EQ(help.toneTicksSince(before), leave) << "page " << page << " " << x;
            EXPECT_EQ(help.page(), 0) << "page " << page << " " << x;
            EXPECT_FALSE(help.finished());
        }
    }
}

TEST(HelpPages, EscAndOtherKeysAreIgnored) {
    HelpOpen help;
    help.turnTo(3);
    // Taken after the turning, so that its tones do not count; one mark then covers all the keys
    // below.
    const std::size_t before = help.mark();
    for (const char* key : {"ESC", "ENTER", "A", "I", "1", "DOWN", "F1"}) {
        help.key(key);
        EXPECT_EQ(help.page(), 3) << key;
    }
    EXPECT_TRUE(help.toneTicksSince(before).empty());
}

TEST(HelpPages, OpeningThemAgainStartsAtPageOne) {
    HelpOpen help;
    help.turnTo(6);
    help.key("X");
    help.key("I");
    EXPECT_EQ(help.page(), 1);
}

TEST(HelpPages, ASpaceTypedAheadTurnsTheNextPage) {
    HelpOpen help;
    const std::size_t before = help.mark();
    // Both presses are made before time runs on, so the second is already waiting when the first
    // turns the page: 1 to 3, with two sounds.
    for (int i = 0; i < 2; ++i) {
        help.host().keyDown(PcKey::space);
        help.host().keyUp(PcKey::space);
    }
    help.wait(1);
    EXPECT_EQ(help.page(), 3);
    EXPECT_EQ(help.toneTicksSince(before), (std::vector<ToneTicks>{{200, 1}, {200, 1}}));
}

// The frame is drawn once; turning a page clears only what lies inside it.
TEST(HelpPages, TurningAPageClearsOnlyInsideTheFrame) {
    HelpOpen help;
    EXPECT_EQ(help.pixel(12, 100), 1);
    EXPECT_EQ(help.pixel(13, 100), 2);
    Machine& pc = help.game().pc;
    // Colour 3 differs from what the frame has here, so a redrawn frame would show by painting
    // over it.
    pc.setPixel(12, 100, 3);   // on the frame
    pc.setPixel(160, 100, 3);  // inside it
    help.key("SPACE");
    EXPECT_EQ(help.pixel(12, 100), 3);
    EXPECT_EQ(help.pixel(160, 100), 0);
}

}  // namespace
