// SPDX-License-Identifier: GPL-3.0-or-later
// The parameters screen: the settings page, its keys, and loading an arena file.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/arena/arena_file.h"
#include "game/game.h"
#include "game/params/arena_line.h"
#include "game/screens.h"
#include "game/sound/effects.h"
#include "pc/font.h"
#include "support/scenario.h"

using namespace std::string_literals;

namespace {

// Drives the parameters screen with scripted key presses and checks what it shows, sounds and
// stores. Helpers build a Scenario that enters the screen directly, make arena file contents along
// with the grids they should load as, and play single effects to get the expected tones. A typical
// test takes a mark, presses keys, then compares text rows, pixels, game settings or the tones
// since that mark. Tests that need the menu's picture, or the way back to the menu, use a Scenario
// that runs the whole game instead.
constexpr ToneTicks click{444, 7.0 / 22};  // a character typed into the name field

// The tones one effect plays, as the speaker sounds them.
std::vector<ToneTicks> effect(void (*play)(Machine&)) {
    // The effect runs as the only thing in its own Scenario, so all its tones belong to it.
    // Expected sounds come from the same functions the screen uses: the tests pin down which
    // effect plays and in what order, not the notes inside it.
    Scenario alone([play](Game& game) { play(game.pc); });
    return alone.toneTicks();
}

// Joins the parts into one flat list in the order given, because a Scenario reports its tones as
// one list with no borders between effects.
std::vector<ToneTicks> sequence(std::initializer_list<std::vector<ToneTicks>> parts) {
    std::vector<ToneTicks> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// One click per character typed, so a four-letter name gives clicks(4). Enter adds none; its sound
// is nameTypedSound.
std::vector<ToneTicks> clicks(std::size_t n) {
    return std::vector<ToneTicks>(n, click);
}

// The screen entered as the menu enters it: graphics on, CapsLock and NumLock on.
Scenario::Options screenOptions(std::map<std::string, std::string> files = {},
                                std::uint8_t locks = numLockFlag | capsLockFlag) {
    Scenario::Options options;
    options.files = std::move(files);
    // The locks are captured by value because the entry runs after this function has returned.
    // When parametersScreen returns the entry ends too, which is how a test sees through
    // finished() that the screen was left.
    options.entry = [locks](Game& game) {
        game.pc.setGraphicsMode();
        game.pc.setKeyboardLocks(locks);
        parametersScreen(game);
        return 0;
    };
    return options;
}

// Text at (row, col), `length` characters of it (a character may take more than
// one byte: "Velocità").
std::string at(const Scenario& play, int row, int col, std::size_t length) {
    const std::string text = play.textRow(row);
    std::vector<std::size_t> starts;  // where each character begins
    for (std::size_t i = 0; i < text.size(); ++i) {
        // In UTF-8 the second and later bytes of a character have the form 10xxxxxx, so any other
        // byte begins one. "Velocità" gives 8 starts for its 9 bytes.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    }
    // The end of the text is added as one more start, so that the last character also has a place
    // where it stops. A row of 40 characters gives 41 entries.
    starts.push_back(text.size());
    const std::size_t first = static_cast<std::size_t>(col - 1);
    // Only the end is limited to the text; col counts from 1 and must lie inside the row. For
    // column 3 and length 36, first is 2 and last is 38, which are columns 3 to 38.
    const std::size_t last = std::min(first + length, starts.size() - 1);
    return text.substr(starts[first], starts[last] - starts[first]);
}

// Row 18 between the two frames, where the arena line lives.
std::string arenaRow(const Scenario& play) {
    return at(play, 18, 3, 36);
}

// The arena line as it must appear between the frames: the line at its column,
// blanks everywhere else.
std::string expectedArenaRow(const std::string& line, int column) {
    std::string row(36, ' ');
    // Column 3 is index 0 of the row, so a line at column 11 starts at index 8. As many blanks are
    // taken out as characters put in, so the row stays 36 long while the line fits. Lengths are in
    // bytes here, so the line must be plain ASCII.
    row.replace(column - 3, line.size(), line);
    return row;
}

// Arena file contents: the codes joined by `separator`, CR LF after the last.
std::string arenaFile(const std::vector<std::string>& codes, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        text += codes[i];
        // The last code ends with CR LF whatever the separator is, so a comma-separated arena is
        // still one finished line.
        text += i + 1 == codes.size() ? "\r\n" : separator;
    }
    return text;
}

// A recognisable arena: walls on a diagonal pattern and teleporters at three cells.
std::vector<std::string> patternCodes(std::size_t count = arenaFileCells) {
    std::vector<std::string> codes;
    for (std::size_t n = 0; n < count; ++n) {
        std::string code = n % 7 == 0 || n % 11 == 3 ? "1" : "0";
        // Teleporters are set after the walls and win over them. In file order n = 40 is cell (3,
        // 2), 400 is (21, 11) and 797 is (38, 21), the very last cell, so a reader that stops
        // early or mixes up rows and columns is noticed. With a count of 797 the third teleporter
        // is missing.
        if (n == 40 || n == 400 || n == 797) code = "2";
        codes.push_back(code);
    }
    return codes;
}

std::string patternFile() {
    return arenaFile(patternCodes(), "\r\n");
}

// Another arena, with walls only along row 5.
std::string rowFiveFile() {
    // Four rows of 38 codes come before row 5, so its walls take indices 152 to 189.
    std::vector<std::string> codes(arenaFileCells, "0");
    for (int x = 1; x <= 38; ++x)
        codes[4 * 38 + x - 1] = "1";
    return arenaFile(codes, "\r\n");
}

// The inner area that the codes describe, read in file order.
Grid gridOf(const std::vector<int>& codes) {
    Grid grid;
    // The file runs along the rows, 38 cells each, and the inner area starts at (1, 1). Code 38 is
    // therefore cell (1, 2). The vector must hold at least arenaFileCells codes; the border is not
    // touched.
    for (int n = 0; n < arenaFileCells; ++n)
        grid(1 + n % 38, 1 + n / 38) = codes[n];
    return grid;
}

std::vector<int> numbers(const std::vector<std::string>& codes) {
    std::vector<int> out;
    for (const auto& code : codes)
        out.push_back(std::stoi(code));
    // std::stoi throws on text that is not a number, so this is for codes such as those of
    // patternCodes, not for the lists with letters in them.
    return out;
}

void expectInnerArea(const Grid& actual, const Grid& expected, const std::string& what) {
    int differences = 0;
    for (int y = 1; y <= 21; ++y) {
        for (int x = 1; x <= 38; ++x) {
            // The mismatch is tested first, so the count goes up only for cells that differ. Just
            // the first five are described, while the count keeps running: seven wrong cells give
            // five descriptions and a total of 7.
            if (actual(x, y) != expected(x, y) && ++differences <= 5) {
                ADD_FAILURE() << what << ": cell (" << x << ", " << y << ") is " << actual(x, y)
                              << ", not " << expected(x, y);
            }
        }
    }
    EXPECT_EQ(differences, 0) << what;
}

// Presses L, types the name and Enter.
void load(Scenario& play, const std::string& name) {
    // Must start on the settings page, where L opens the loading page. A good file ends on the
    // settings page again; a bad one ends with the error message still waiting for a key.
    play.key("L").type(name).key("ENTER");
}

// The pixels of rows top to bottom, row by row.
std::vector<int> pixelRows(const Scenario& play, int top, int bottom) {
    // Both end rows are included: rows 0 to 49 give 50 times 320, or 16000, colours. Two such
    // lists are equal only if no pixel of the band has changed.
    std::vector<int> pixels;
    for (int y = top; y <= bottom; ++y) {
        for (int x = 0; x < 320; ++x)
            pixels.push_back(play.pixel(x, y));
    }
    return pixels;
}

struct PixelCase {
    int x;
    int y;
    int colour;
    const char* what;
};

void expectPixels(const Scenario& play, std::initializer_list<PixelCase> cases,
                  const std::string& when) {
    for (const auto& [x, y, colour, what] : cases)
        EXPECT_EQ(play.pixel(x, y), colour) << when << ": " << what << " at " << x << ", " << y;
}

// The settings page's frames: two around the page, two around the title.
void expectSettingsFrames(const Scenario& play, const std::string& when) {
    // The points with colour 0 matter as much as the frames. Rows 67 and 197 carry lines on the
    // loading page, so they show whether that page was cleared when the settings came back.
    expectPixels(play,
                 {
                     {12, 100, 1, "outer frame, left"},
                     {13, 100, 2, "inner frame, left"},
                     {307, 100, 1, "outer frame, right"},
                     {306, 100, 2, "inner frame, right"},
                     {20, 60, 1, "outer frame, top"},
                     {20, 61, 2, "inner frame, top"},
                     {100, 193, 1, "outer frame, bottom"},
                     {100, 192, 2, "inner frame, bottom"},
                     {80, 58, 1, "title box"},
                     {79, 58, 2, "outer title box"},
                     {160, 53, 2, "outer title box, top"},
                     {5, 100, 0, "left of the frames"},
                     {314, 150, 0, "right of the frames"},
                     {100, 67, 0, "no loading-page line"},
                     {100, 197, 0, "no loading-page line"},
                 },
                 when);
}

// ---------------------------------------------------------------- the arena line

struct ArenaLineCase {
    // 0 is the empty arena, 1 a random one and 2 the loaded file. The name counts only for kind 2.
    std::int16_t kind;
    std::string name;
    std::string text;
    int column;
};

TEST(ArenaLine, CentresOnAnEvenLength) {
    // In these cases the column is (40 - length) / 2 + 1. A name of odd length gets a second blank
    // after "Arena", which keeps the total even: "ABC" and "ABCD" both make 18 characters and
    // start at column 12.
    const ArenaLineCase cases[] = {
        {0, "", "    Arena  VUOTA    ", 11},
        {1, "", "    Arena  CASUALE    ", 10},
        {2, "A", "    Arena  A    ", 13},
        {2, "ABC", "    Arena  ABC    ", 12},
        {2, "ABCD", "    Arena ABCD    ", 12},
        {2, "A B", "    Arena  A B    ", 12},
        {2, "ABCDEFGH", "    Arena ABCDEFGH    ", 10},
        {0, "ABCD", "    Arena  VUOTA    ", 11},  // a loaded file does not show until chosen
    };
    for (const auto& [kind, name, text, column] : cases) {
        const ArenaLine line = arenaLine(kind, name);
        EXPECT_EQ(line.text, text) << kind << " " << name;
        EXPECT_EQ(line.column, column) << kind << " " << name;
    }
}

// ---------------------------------------------------------------- the settings page

TEST(ParametersScreen, FirstEntryShowsTheDefaults) {
    Scenario play(screenOptions());
    EXPECT_EQ(at(play, 8, 11, 20), " PARAMETRI DI GIOCO ");
    EXPECT_EQ(at(play, 10, 13, 16), "Punteggio  < 5 >");
    EXPECT_EQ(at(play, 12, 13, 16), "Velocità   < 2 >");
    EXPECT_EQ(at(play, 14, 13, 15), "Gittata  <3/3 >");
    EXPECT_EQ(at(play, 16, 16, 10), "Tempo <NO>");
    EXPECT_EQ(arenaRow(play), expectedArenaRow("    Arena  VUOTA    ", 11));
    EXPECT_EQ(at(play, 20, 11, 20), "Teletrasporto  < 0 >");
    EXPECT_EQ(at(play, 22, 16, 10), "Load arena");
    EXPECT_EQ(play.textRow(24), "    PREMI SPAZIO PER TORNARE AL MENU    ");
    EXPECT_TRUE(play.tones().empty());
}

// Only the key letter of each label turns magenta, every stroke of it.
TEST(ParametersScreen, KeyLettersAreMagentaAndNothingElseIs) {
    Scenario play(screenOptions());
    struct KeyLetter {
        int row;
        int col;
        char letter;
    };
    // T belongs to "Tempo", so the key letter of "Teletrasporto" is its second letter, the small e
    // in column 12. The A stands in column 15 because the empty arena's line starts at column 11
    // with four blanks.
    const KeyLetter keyLetters[] = {
        {10, 13, 'P'}, {12, 13, 'V'}, {14, 13, 'G'}, {16, 16, 'T'},
        {20, 12, 'e'}, {22, 16, 'L'}, {18, 15, 'A'},  // the A of "Arena"
    };
    for (const auto& [row, col, letter] : keyLetters) {
        const Glyph& glyph = cp437Font[static_cast<unsigned char>(letter)];
        for (int dy = 0; dy < 8; ++dy) {
            for (int dx = 0; dx < 8; ++dx) {
                // The highest bit of a glyph row is its leftmost pixel: dx 0 reads bit 7 and dx 7
                // reads bit 0.
                const bool stroke = (glyph[dy] >> (7 - dx)) & 1;
                EXPECT_EQ(play.pixel(8 * (col - 1) + dx, 8 * (row - 1) + dy), stroke ? 2 : 0)
                    << letter << " at " << dx << ", " << dy;
            }
        }
    }
    // Inside the frames, no other pixel is magenta (the title box is above row 9).
    int magenta = 0;
    // The bounds stay just inside the inner frame, which is magenta itself: its sides are at x 13
    // and 306 and its bottom at y 192.
    for (int y = 66; y < 192; ++y) {
        for (int x = 14; x < 306; ++x)
            magenta += play.pixel(x, y) == 2;
    }
    // The set bits of the seven glyphs are the pixels already checked one by one above. If the
    // total on the page is the same, no magenta pixel is left over for any other text.
    int expected = 0;
    for (const auto& keyLetter : keyLetters) {
        for (std::uint8_t bits : cp437Font[static_cast<unsigned char>(keyLetter.letter)])
            expected += __builtin_popcount(bits);
    }
    EXPECT_EQ(magenta, expected);
}

// The page covers the menu from pixel row 50 down; the picture's title above stays.
TEST(ParametersScreen, DrawsItsFramesBelowTheMenuTitle) {
    // Without options the whole game runs, which is needed here: the title to compare belongs to
    // the menu's picture, and that is not drawn when the screen is entered directly.
    Scenario play;
    const std::vector<int> menuTitle = pixelRows(play, 0, 49);
    play.key("P");
    EXPECT_EQ(pixelRows(play, 0, 49), menuTitle);
    expectSettingsFrames(play, "on entry");
    EXPECT_EQ(play.textRow(9), std::string(40, ' ')) << "the menu's commands are gone";
}

struct StepCase {
    const char* key;
    int row;
    int col;
    std::vector<std::string> shown;  // after each press
};

TEST(ParametersScreen, EachKeyStepsRoundItsRange) {
    // The lists start from the defaults and run past the end of the range to show where it wraps:
    // the score goes from 9 to 1, the teleporters from 3 to 0, and the time from 90 to NO before
    // 10 comes again.
    const StepCase cases[] = {
        {"P", 10, 24, {"< 6 >", "< 7 >", "< 8 >", "< 9 >", "< 1 >", "< 2 >"}},
        {"V", 12, 24, {"< 3 >", "< 1 >", "< 2 >"}},
        {"G", 14, 22, {"<1/3 >", "<2/3 >", "<3/3 >"}},
        {"T",
         16,
         22,
         {"<10>", "<20>", "<30>", "<40>", "<50>", "<60>", "<70>", "<80>", "<90>", "<NO>", "<10>"}},
        {"E", 20, 26, {"< 1 >", "< 2 >", "< 3 >", "< 0 >"}},
    };
    const auto accepted = effect(commandSound);
    for (const auto& step : cases) {
        Scenario play(screenOptions());
        for (const std::string& shown : step.shown) {
            // The mark is taken anew before each press, so exactly one accept sound must follow
            // each step, the wrapping one included.
            const std::size_t mark = play.mark();
            play.key(step.key);
            EXPECT_EQ(at(play, step.row, step.col, shown.size()), shown) << step.key;
            EXPECT_EQ(play.toneTicksSince(mark), accepted) << step.key;
        }
    }
}

TEST(ParametersScreen, KeysChangeTheSettingsTheMatchReads) {
    Scenario play(screenOptions());
    play.keys("P", "V", "G", "T", "T", "E", "E", "A");
    const MatchSettings& settings = play.game().settings;
    EXPECT_EQ(settings.targetScore, 6);
    EXPECT_EQ(settings.speedLevel, 3);
    // One press from the default shows "<1/3 >", yet the level stored is 3. The stored level is
    // not the number on the page, so neither can be used to check the other.
    EXPECT_EQ(settings.rangeLevel, 3);
    EXPECT_EQ(settings.timeLimit, 20);
    EXPECT_EQ(settings.teleporterCount, 2);
    EXPECT_EQ(settings.arenaKind, 1);
}

TEST(ParametersScreen, ArenaKeyWithoutAFileAlternatesEmptyAndRandom) {
    Scenario play(screenOptions());
    const std::string random = expectedArenaRow("    Arena  CASUALE    ", 10);
    const std::string empty = expectedArenaRow("    Arena  VUOTA    ", 11);
    // With no file loaded, kind 2 is passed over and the key goes 0, 1, 0, 1.
    for (const std::string& shown : {random, empty, random, empty}) {
        play.key("A");
        EXPECT_EQ(arenaRow(play), shown);
        // The A stands four columns into the line: zero-based column 13 for the random arena,
        // whose line starts at column 10, and 14 for the empty one. Pixel row 139 is the fourth
        // row of text row 18, which starts at 136.
        EXPECT_EQ(play.pixel(8 * (play.game().settings.arenaKind == 1 ? 13 : 14) + 5, 139), 2)
            << "the A of Arena is magenta";
    }
    EXPECT_EQ(play.game().settings.arenaKind, 0);
}

TEST(ParametersScreen, LowerCaseKeysActLikeCapitals) {
    Scenario play(screenOptions({}, 0));  // no CapsLock: the letters come small
    play.keys("p", "v", "g", "t", "a", "e");
    const MatchSettings& settings = play.game().settings;
    EXPECT_EQ(settings.targetScore, 6);
    EXPECT_EQ(settings.speedLevel, 3);
    EXPECT_EQ(settings.rangeLevel, 3);
    EXPECT_EQ(settings.timeLimit, 10);
    EXPECT_EQ(settings.arenaKind, 1);
    EXPECT_EQ(settings.teleporterCount, 1);
    const auto accepted = effect(commandSound);
    // No mark is used, so this covers the whole run: six presses, six accept sounds and nothing
    // else.
    EXPECT_EQ(play.toneTicks(),
              sequence({accepted, accepted, accepted, accepted, accepted, accepted}));
}

TEST(ParametersScreen, OtherKeysDoNothingAndMakeNoSound) {
    Scenario play(screenOptions());
    const std::string before = play.text();
    // UP and F1 come as 0 and then 72 ("H") and 59 (";"): none of them a command.
    play.keys("ESC", "X", "1", "ENTER", "TAB", "BACKSPACE", ",", "UP", "F1", "KP5");
    EXPECT_EQ(play.text(), before);
    EXPECT_TRUE(play.tones().empty());
    EXPECT_FALSE(play.finished());
    const MatchSettings defaults;
    const MatchSettings& settings = play.game().settings;
    EXPECT_EQ(settings.targetScore, defaults.targetScore);
    EXPECT_EQ(settings.rangeLevel, defaults.rangeLevel);
    EXPECT_EQ(settings.arenaKind, defaults.arenaKind);
}

// An extended key is its 0 and then its scan code, which is handled like any other key.
TEST(ParametersScreen, ExtendedKeysActThroughTheirScanCode) {
    struct ExtendedCase {
        const char* key;
        int row;
        int col;
        std::string shown;
    };
    const ExtendedCase cases[] = {
        {"DOWN", 10, 24, "< 6 >"},             // 80 is "P"
        {"HOME", 14, 22, "<1/3 >"},            // 71 is "G"
        {"F7", 18, 10, "    Arena  CASUALE"},  // 65 is "A"
    };
    const auto accepted = effect(commandSound);
    for (const auto& [key, row, col, shown] : cases) {
        Scenario play(screenOptions());
        play.key(key);
        // Exactly one accept sound: the 0 that comes ahead of the scan code must pass silently and
        // change nothing.
        EXPECT_EQ(play.toneTicks(), accepted) << key;
        EXPECT_EQ(at(play, row, col, shown.size()), shown) << key;
    }
}

TEST(ParametersScreen, SpaceLeavesWithItsSound) {
    Scenario play(screenOptions());
    play.key("SPACE");
    EXPECT_TRUE(play.finished());
    EXPECT_EQ(play.toneTicks(), effect(leaveSound));
}

TEST(ParametersScreen, SettingsSurviveTheWayBackToTheMenu) {
    Scenario play;
    play.key("P");  // from the menu
    // The first P only opened the page. These two raise the score from 5 to 7, and SPACE goes back
    // to the menu, so the values read later must have been kept while the page was closed.
    play.keys("P", "P", "T", "A", "SPACE");
    EXPECT_FALSE(play.shows("PARAMETRI DI GIOCO"));
    play.key("P");
    EXPECT_EQ(at(play, 10, 24, 5), "< 7 >");
    EXPECT_EQ(at(play, 16, 22, 4), "<10>");
    EXPECT_EQ(arenaRow(play), expectedArenaRow("    Arena  CASUALE    ", 10));
}

// ---------------------------------------------------------------- the loading page

TEST(LoadArenaPage, WithoutFilesSaysSoAndAsksForAName) {
    Scenario play(screenOptions());
    play.key("L");
    EXPECT_EQ(at(play, 8, 11, 20), " PARAMETRI DI GIOCO ");  // the title box stays
    EXPECT_EQ(play.textRow(10), std::string(40, ' '));
    EXPECT_EQ(play.textRow(11), "NESSUN FILE PRESENTE" + std::string(20, ' '));
    EXPECT_EQ(play.textRow(23), "           >>> LOAD ARENA <<<           ");
    // There are eight places between the two signs, with the cursor in the first, the length of
    // the longest name these tests load.
    EXPECT_EQ(play.textRow(24), "               >_       <               ");
    EXPECT_EQ(play.pixel(100, 67), 1);
    EXPECT_EQ(play.pixel(100, 68), 2);
    EXPECT_EQ(play.pixel(100, 196), 2);
    EXPECT_EQ(play.pixel(100, 197), 1);
    EXPECT_EQ(play.pixel(12, 100), 0) << "the settings frame is gone";
    EXPECT_EQ(play.toneTicks(), effect(commandSound));
}

// Only the title box is left of the settings page; going back draws it all again.
TEST(LoadArenaPage, KeepsOnlyTheTitleBox) {
    Scenario play;
    const std::vector<int> menuTitle = pixelRows(play, 0, 49);
    play.keys("P", "L");
    EXPECT_EQ(pixelRows(play, 0, 49), menuTitle);
    expectPixels(play,
                 {
                     {80, 58, 1, "title box"},
                     {79, 58, 2, "outer title box"},
                     {240, 58, 1, "title box, right"},
                     {241, 58, 2, "outer title box, right"},
                     {20, 60, 0, "frame beside the title"},
                     {300, 61, 0, "frame beside the title"},
                     {12, 100, 0, "frame, left"},
                     {307, 150, 0, "frame, right"},
                     {100, 193, 0, "frame, bottom"},
                 },
                 "loading page");
    // Enter on an empty name is the way out that loads nothing, so what is compared next is purely
    // the redrawing.
    play.key("ENTER");
    EXPECT_EQ(pixelRows(play, 0, 49), menuTitle);
    expectSettingsFrames(play, "back from the loading page");
}

// A long listing scrolls within its rows and never pushes the page up.
TEST(LoadArenaPage, LongListingStaysInItsRows) {
    std::map<std::string, std::string> files;
    // Counting from 101 keeps the names at one length, so searching for "AR101" cannot match part
    // of another name.
    for (int n = 1; n <= 40; ++n)
        files["AR" + std::to_string(100 + n) + ".VLK"] = patternFile();
    Scenario::Options options;
    options.files = files;
    Scenario play(options);  // the whole game
    const std::vector<int> menuTitle = pixelRows(play, 0, 49);
    play.keys("P", "L");

    EXPECT_EQ(pixelRows(play, 0, 49), menuTitle);
    EXPECT_EQ(at(play, 8, 11, 20), " PARAMETRI DI GIOCO ");
    // Rows 9 and 22 border the listing's rows 10 to 21. If the scrolling reached too far, text
    // would turn up here first.
    EXPECT_EQ(play.textRow(9), std::string(40, ' '));
    EXPECT_EQ(play.textRow(22), std::string(40, ' '));
    EXPECT_EQ(play.textRow(23), "           >>> LOAD ARENA <<<           ");
    EXPECT_EQ(play.textRow(24), "               >_       <               ");
    std::string listing;
    for (int row = 10; row <= 21; ++row)
        listing += play.textRow(row) + "\n";
    // Forty files cannot fit in twelve rows with one name to a row, so the last name and the
    // closing line must be visible while the first has scrolled off.
    EXPECT_NE(listing.find("AR140"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Bytes free"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("AR101"), std::string::npos) << "scrolled away:\n" << listing;

    play.type("AR140").key("ENTER");
    EXPECT_EQ(play.game().settings.arenaFileName, "AR140");
}

TEST(LoadArenaPage, ListsTheArenaFiles) {
    Scenario play(screenOptions(
        {{"ONE.VLK", patternFile()}, {"TWO.VLK", patternFile()}, {"NOTES.TXT", "x"}}));
    play.key("L");
    std::string listing;
    for (int row = 10; row <= 21; ++row)
        listing += play.textRow(row) + "\n";
    EXPECT_NE(listing.find("ONE"), std::string::npos) << listing;
    EXPECT_NE(listing.find("TWO"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("NOTES"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("NESSUN FILE PRESENTE"), std::string::npos) << listing;
    EXPECT_EQ(play.textRow(23), "           >>> LOAD ARENA <<<           ");
}

TEST(LoadArenaPage, EmptyNameGoesBackWithNothingChanged) {
    Scenario play(screenOptions({{"ONE.VLK", patternFile()}}));
    const std::string before = play.text();
    play.key("L");
    // Taken after L, so the accept sound of that key is not part of the comparison below.
    const std::size_t mark = play.mark();
    play.key("ENTER");
    EXPECT_EQ(play.text(), before);
    EXPECT_EQ(play.toneTicksSince(mark), sequence({effect(nameTypedSound), effect(leaveSound)}));
    EXPECT_EQ(play.game().settings.arenaKind, 0);
    EXPECT_EQ(play.game().settings.arenaFileName, "");
}

TEST(LoadArenaPage, GoodFileBecomesTheChosenArena) {
    Scenario play(screenOptions({{"GOOD.VLK", patternFile()}}));
    // The name is given in small letters and must come out as GOOD, both in the settings and on
    // the arena line.
    load(play, "good");
    const MatchSettings& settings = play.game().settings;
    EXPECT_EQ(settings.arenaKind, 2);
    EXPECT_EQ(settings.arenaFileName, "GOOD");
    expectInnerArea(play.game().chosenGrid, gridOf(numbers(patternCodes())), "chosen");
    EXPECT_EQ(at(play, 8, 11, 20), " PARAMETRI DI GIOCO ");
    EXPECT_EQ(arenaRow(play), expectedArenaRow("    Arena GOOD    ", 12));
    // The full order of a successful load: L is accepted, four letters click, Enter takes the
    // name, and the page is left with the same sound as an empty name makes.
    EXPECT_EQ(play.toneTicks(), sequence({effect(commandSound), clicks(4), effect(nameTypedSound),
                                          effect(leaveSound)}));
    // The border of the chosen grid is never written.
    EXPECT_EQ(play.game().chosenGrid(0, 0), 0);
    EXPECT_EQ(play.game().chosenGrid(39, 22), 0);
}

struct AcceptedCase {
    const char* what;
    std::string content;
    std::vector<int> loaded;  // the 798 codes that reach the grid
};

TEST(LoadArenaPage, FilesWrittenByOtherMeansLoad) {
    // Two codes too many, 800 in all. Reading must stop after 798 and ignore the rest, even though
    // they are valid codes.
    std::vector<std::string> extra = patternCodes();
    extra.push_back("1");
    extra.push_back("2");

    std::vector<std::string> foreign = patternCodes();
    // Codes other than 0, 1 and 2 load as empty cells and do not make the file fail. Cells 1 and 2
    // are empty in the pattern anyway, so the expected grid is the plain pattern.
    foreign[1] = "5";
    foreign[2] = "-1";
    std::vector<int> foreignLoaded = numbers(patternCodes());
    foreignLoaded[1] = 0;
    foreignLoaded[2] = 0;

    std::vector<std::string> crowded(arenaFileCells, "0");
    // Teleporters count in file order: those at 10, 20 and 30 stay, and the ones at 50 and 60 load
    // as empty cells.
    for (int n : {10, 20, 30, 50, 60})
        crowded[n] = "2";
    std::vector<int> crowdedLoaded(arenaFileCells, 0);
    for (int n : {10, 20, 30})
        crowdedLoaded[n] = 2;  // no more than three teleporters

    const AcceptedCase cases[] = {
        {"800 numbers", arenaFile(extra, "\r\n"), numbers(patternCodes())},
        {"one line", arenaFile(patternCodes(), ","), numbers(patternCodes())},
        {"blanks and bare line feeds", arenaFile(patternCodes(), " \n  "), numbers(patternCodes())},
        {"codes 5 and -1", arenaFile(foreign, "\r\n"), foreignLoaded},
        {"five teleporters", arenaFile(crowded, "\r\n"), crowdedLoaded},
    };
    for (const auto& [what, content, loaded] : cases) {
        Scenario play(screenOptions({{"ODD.VLK", content}}));
        load(play, "ODD");
        EXPECT_EQ(play.game().settings.arenaKind, 2) << what;
        EXPECT_EQ(play.game().settings.arenaFileName, "ODD") << what;
        expectInnerArea(play.game().chosenGrid, gridOf(loaded), what);
    }
}

struct BadCase {
    const char* what;
    std::string name;
    // An empty string and no value are different cases: the first makes a file of no bytes, the
    // second makes no file at all.
    std::optional<std::string> content;  // none: no such file
};

// Every bad file shows the same message, waits for a key, starts the page again and
// leaves the chosen arena as it was, loaded or not.
TEST(LoadArenaPage, BadFilesLeaveTheChosenArenaAsItWas) {
    std::vector<std::string> bigNumber = patternCodes();
    // 70000 does not fit in 16 bits. Unlike 5 or -1, which load as empty cells, it makes the whole
    // file fail.
    bigNumber[5] = "70000";
    std::vector<std::string> letters = patternCodes();
    // The fault comes after 300 good codes, so cells already read must not have reached the chosen
    // grid by the time reading fails.
    letters[300] = "AB";
    // The binary content needs its s suffix: it makes a string of the full length, while a plain
    // literal would end at the first zero byte.
    const BadCase cases[] = {
        {"797 numbers", "SHORT", arenaFile(patternCodes(797), "\r\n")},
        {"letters", "LETTERS", arenaFile(letters, "\r\n")},
        {"70000", "BIG", arenaFile(bigNumber, "\r\n")},
        {"binary", "BIN",
         "\x7f"
         "ELF\x02\x01\x01\0\0\0\xff\xfe"s},
        {"empty", "EMPTY", std::string()},
        {"directory", "X", std::nullopt},
        {"missing", "NOPE", std::nullopt},
    };
    const auto errorRow = std::string(10, ' ') + "ERRORE NELLA LETTURA" + std::string(10, ' ');
    for (const bool earlierLoad : {false, true}) {
        for (const auto& [what, name, content] : cases) {
            const std::string label = std::string(what) + (earlierLoad ? " after a load" : "");
            std::map<std::string, std::string> files{{"GOOD.VLK", rowFiveFile()}};
            if (content) files[name + ".VLK"] = *content;
            Scenario play(screenOptions(files));
            // A directory takes the name X.VLK, so the name exists but there is no file to read.
            // It must be made before the load below.
            if (std::string(what) == "directory") play.makeDirectory("X.VLK");
            if (earlierLoad) load(play, "GOOD");
            // The grid and the settings are copied, not referenced. A reference would follow the
            // game and compare the state after the failed load with itself.
            const Grid chosen = play.game().chosenGrid;
            const MatchSettings before = play.game().settings;

            load(play, name);
            // Taken after the failed load, so the error sound is left out and the key that
            // dismisses the message must be silent.
            const std::size_t mark = play.mark();
            EXPECT_EQ(play.textRow(24), errorRow) << label;
            EXPECT_EQ(play.textRow(23), "           >>> LOAD ARENA <<<           ") << label;

            // The key that puts the message away is not typed into the name.
            play.key("X");
            EXPECT_EQ(play.textRow(24), "               >_       <               ") << label;
            EXPECT_TRUE(play.shows("GOOD")) << label << ": the listing again";
            EXPECT_TRUE(play.toneTicksSince(mark).empty()) << label;

            // The name field must be empty at this point. Had the X been typed into it, Enter
            // would try to load a file instead of going back.
            play.key("ENTER");
            EXPECT_EQ(at(play, 8, 11, 20), " PARAMETRI DI GIOCO ") << label;
            const MatchSettings& after = play.game().settings;
            EXPECT_EQ(after.arenaKind, before.arenaKind) << label;
            EXPECT_EQ(after.arenaFileName, before.arenaFileName) << label;
            expectInnerArea(play.game().chosenGrid, chosen, label);
        }
    }
}

TEST(LoadArenaPage, ReadErrorSoundsAfterTheNameIsTaken) {
    Scenario play(screenOptions());
    play.key("L");
    const std::size_t mark = play.mark();
    play.type("NOPE").key("ENTER");
    // The name is accepted with its usual sound before the file is tried, so the error sound comes
    // second and does not replace it.
    EXPECT_EQ(play.toneTicksSince(mark),
              sequence({clicks(4), effect(nameTypedSound), effect(fileErrorSound)}));
}

TEST(LoadArenaPage, FailedReadKeepsTheEarlierArenaSelectable) {
    Scenario play(screenOptions({{"GOOD.VLK", rowFiveFile()}}));
    load(play, "GOOD");
    play.key("A");  // empty
    load(play, "NOPE");
    // X puts the error message away, then Enter on the empty name returns to the settings page,
    // where the A key works again.
    play.keys("X", "ENTER");
    EXPECT_EQ(play.game().settings.arenaKind, 0);
    EXPECT_EQ(arenaRow(play), expectedArenaRow("    Arena  VUOTA    ", 11));
    // Once a file has been loaded the key has three stops: 0, 1, 2 and back to 0. The failed load
    // must not take the third one away.
    play.keys("A", "A");  // random, then the file again
    EXPECT_EQ(play.game().settings.arenaKind, 2);
    EXPECT_EQ(arenaRow(play), expectedArenaRow("    Arena GOOD    ", 12));
    play.key("A");
    EXPECT_EQ(play.game().settings.arenaKind, 0);
    Grid rowFive;
    for (int x = 1; x <= 38; ++x)
        rowFive(x, 5) = 1;
    expectInnerArea(play.game().chosenGrid, rowFive, "chosen");
}

TEST(LoadArenaPage, ArenaLineFollowsTheNameLength) {
    const std::pair<std::string, ArenaLine> cases[] = {
        {"ABC", {"    Arena  ABC    ", 12}},
        {"ABCD", {"    Arena ABCD    ", 12}},
        {"ABCDEFGH", {"    Arena ABCDEFGH    ", 10}},
    };
    for (const auto& [name, line] : cases) {
        Scenario play(screenOptions({{name + ".VLK", patternFile()}}));
        load(play, name);
        EXPECT_EQ(arenaRow(play), expectedArenaRow(line.text, line.column)) << name;
        // The A is four characters into the line, so its left edge is at 8 * (column + 3), and 5
        // more pixels reach a stroke. For column 12 that is x = 125.
        EXPECT_EQ(play.pixel(8 * line.column + 29, 139), 2) << name << ": the A of Arena";
    }
}

TEST(LoadArenaPage, SecondFileReplacesTheFirst) {
    // The first name is the longer one on purpose for the row check: its line is 22 characters
    // wide and the second only 18, so leftovers at either end would show.
    Scenario play(screenOptions({{"ABCDEFGH.VLK", patternFile()}, {"ROW5.VLK", rowFiveFile()}}));
    load(play, "ABCDEFGH");
    load(play, "ROW5");
    EXPECT_EQ(play.game().settings.arenaFileName, "ROW5");
    EXPECT_EQ(play.game().settings.arenaKind, 2);
    EXPECT_EQ(arenaRow(play), expectedArenaRow("    Arena ROW5    ", 12));
    Grid rowFive;
    for (int x = 1; x <= 38; ++x)
        rowFive(x, 5) = 1;
    // The pattern's walls and its three teleporters must all be gone; the second file replaces the
    // grid and is not laid over it.
    expectInnerArea(play.game().chosenGrid, rowFive, "chosen");
}

}  // namespace
