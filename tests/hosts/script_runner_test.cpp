// SPDX-License-Identifier: GPL-3.0-or-later
// The script runner: what a script may say, what the commands print and write,
// and the program's exit status.
#include "hosts/virtual/script_runner.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/arena/tiles.h"
#include "game/game.h"
#include "pc/clock.h"
#include "pc/palette.h"
#include "services/script.h"
#include "support/scenario.h"
#include "support/temporary_directory.h"

using Kind = ScriptCommand::Kind;

// A line number counts the comments and blank lines above it too, so the `type` line is 7. The
// time line fills startTime and adds no command, and `type` adds one key command for each
// character of its text.
TEST(ScriptParsing, ReadsEveryCommand) {
    const ParsedScript parsed = parseScript(
        "# a comment\n"
        "time 07:05:09\n"
        "\n"
        "key ENTER\r\n"
        "  down kp8  \n"
        "up KP8\n"
        "type A b!\n"
        "wait 0.25\n"
        "ticks 18\n"
        "   # indented comment\n"
        "text\n"
        "arena\n"
        "shot out.png\n"
        "key #\n"
        "quit\n");
    // The message after << is evaluated only when the assertion fails, so error is dereferenced
    // only when it holds something. The same pattern is used throughout these tests.
    ASSERT_FALSE(parsed.error) << parsed.error->message;
    const Script& s = parsed.script;
    // 25509 seconds after midnight.
    EXPECT_EQ(s.startTime, 7 * 3600 + 5 * 60 + 9);

    // Fourteen commands come from fifteen lines: `type A b!` alone gives four, while the comments,
    // the blank line and the time line give none.
    const std::vector<Kind> kinds{Kind::key,   Kind::down, Kind::up,   Kind::key,   Kind::key,
                                  Kind::key,   Kind::key,  Kind::wait, Kind::ticks, Kind::text,
                                  Kind::arena, Kind::shot, Kind::key,  Kind::quit};
    // An ASSERT, since the loop and the checks below index up to the expected size and would read
    // past the end of a shorter list.
    ASSERT_EQ(s.commands.size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(s.commands[i].kind, kinds[i]) << i;

    EXPECT_EQ(s.commands[0].key, (KeyChord{PcKey::enter, false}));
    // The key name is written in lower case with blanks on both sides, so this also checks that
    // names ignore case and that the line is trimmed.
    EXPECT_EQ(s.commands[1].key, (KeyChord{PcKey::keypad8, false}));
    // "type A b!" is four keys on line 7, the blank and the Shift included.
    EXPECT_EQ(s.commands[3].key, (KeyChord{PcKey::a, false}));
    EXPECT_EQ(s.commands[4].key, (KeyChord{PcKey::space, false}));
    // The chord holds the key and whether Shift goes with it. The capital A above comes out
    // without Shift, but '!' lies on the 1 key and can only be reached with it.
    EXPECT_EQ(s.commands[6].key, (KeyChord{PcKey::digit1, true}));
    EXPECT_EQ(s.commands[6].line, 7);
    EXPECT_EQ(s.commands[7].seconds, 0.25);
    EXPECT_EQ(s.commands[8].ticks, 18);
    EXPECT_EQ(s.commands[11].file, "out.png");
    // A # opens a comment only as the first character of a line other than blanks. After `key` it
    // is an argument, the shifted 3.
    EXPECT_EQ(s.commands[12].key, (KeyChord{PcKey::digit3, true}));
}

struct ShotCase {
    std::string_view line;
    std::string_view file;
    int scale;
};
// The last word is a scale only if it is all digits and a name stands before it. In the third row
// the tab divides the name from the 8, the blank inside the name stays, and the blanks around both
// are dropped.
constexpr ShotCase shotCases[] = {
    {"shot out.png", "out.png", 1},
    {"shot out.png 3", "out.png", 3},
    {"shot  big shot.png\t8  ", "big shot.png", 8},
    {"shot frame 2.png", "frame 2.png", 1},  // digits inside a word are the name's
    {"shot 3", "3", 1},                      // a number alone is a name
};

TEST(ScriptParsing, ShotTakesAScaleAfterTheName) {
    for (const auto& [line, file, scale] : shotCases) {
        const ParsedScript parsed = parseScript(std::string(line) + "\n");
        ASSERT_FALSE(parsed.error) << line << ": " << parsed.error->message;
        // Exactly one command must be there before element 0 is read; a name with a blank in it
        // must not turn into two.
        ASSERT_EQ(parsed.script.commands.size(), 1u) << line;
        EXPECT_EQ(parsed.script.commands[0].file, file) << line;
        EXPECT_EQ(parsed.script.commands[0].scale, scale) << line;
    }
}

// Lines starting with `at` go to keyEvents and the rest to commands. Both lists keep the order of
// the script, so the event at 0.000001 stays second, behind the one at 2.5; sorting by moment is
// not the parser's work.
TEST(ScriptParsing, ReadsKeyEventsAtTheirMoments) {
    const ParsedScript parsed = parseScript(
        "time 23:59:58.250\n"
        "at 2.5 down F\n"
        "key A\n"
        "at\t0.000001   up  f\n"
        "at 7 key !\n"
        "wait 1\n"
        "at 8 down KP8 alone\n"
        "down 5   alone\n");
    ASSERT_FALSE(parsed.error) << parsed.error->message;
    const Script& s = parsed.script;
    // 23 * 3600 + 59 * 60 + 58.25. A quarter has an exact binary form, so the comparison can be
    // exact.
    EXPECT_EQ(s.startTime, 86398.25);
    ASSERT_GE(s.keyEvents.size(), 3u);
    EXPECT_EQ(s.keyEvents[0].kind, Kind::down);
    EXPECT_EQ(s.keyEvents[0].seconds, 2.5);
    EXPECT_EQ(s.keyEvents[0].key, (KeyChord{PcKey::f, false}));
    EXPECT_EQ(s.keyEvents[0].line, 2);
    EXPECT_EQ(s.keyEvents[1].kind, Kind::up);
    EXPECT_EQ(s.keyEvents[1].seconds, 0.000001);
    EXPECT_EQ(s.keyEvents[2].kind, Kind::key);
    EXPECT_EQ(s.keyEvents[2].key, (KeyChord{PcKey::digit1, true}));
    // The largest moment of any `at` line, here that of the last one.
    EXPECT_EQ(s.lastMoment, 8);
    EXPECT_FALSE(s.keyEvents[0].alone);
    ASSERT_EQ(s.keyEvents.size(), 4u);
    EXPECT_TRUE(s.keyEvents[3].alone);
    EXPECT_EQ(s.keyEvents[3].key, (KeyChord{PcKey::keypad8, false}));

    // The other commands wait for the latest moment written above them.
    ASSERT_EQ(s.commands.size(), 3u);
    // `key A` stands below the 2.5 line only. The moment 0.000001 that follows doesn't lower the
    // bound, and 7 raises it for `wait 1`.
    EXPECT_EQ(s.commands[0].notBefore, 2.5);
    EXPECT_EQ(s.commands[1].notBefore, 7);
    EXPECT_EQ(s.commands[2].notBefore, 8);
    EXPECT_TRUE(s.commands[2].alone);
    EXPECT_EQ(s.commands[2].key, (KeyChord{PcKey::digit5, false}));
}

// The mark at 3 comes after the one at 9.5 and must not pull lastMoment back: the run lasts to the
// greatest moment, not to the one written last.
TEST(ScriptParsing, AMarkIsAMomentTheRunLastsToAndNoKey) {
    const ParsedScript parsed = parseScript("at 1 key A\nat 9.5 mark\ntext\nat 3 mark\n");
    ASSERT_FALSE(parsed.error) << parsed.error->message;
    EXPECT_EQ(parsed.script.keyEvents.size(), 1u);
    EXPECT_EQ(parsed.script.lastMoment, 9.5);
    ASSERT_EQ(parsed.script.commands.size(), 1u);
    EXPECT_EQ(parsed.script.commands[0].notBefore, 9.5) << "text runs once the mark has passed";
    // A `key` event is a single entry in keyEvents, but the timeline splits it into its press and
    // its release.
    EXPECT_EQ(keyEventTimeline(parsed.script).size(), 2u) << "A down and up, nothing for marks";
}

TEST(ScriptParsing, MessagesShowUnprintableBytesEscaped) {
    // The bytes are ESC [2J and BEL, which would clear the screen and ring the bell if the message
    // reached a terminal as they are. Only the unprintable bytes are replaced, each by \x and two
    // upper-case digits; the [2J stays readable.
    const ParsedScript parsed = parseScript("key \x1b[2J\x07\n");
    ASSERT_TRUE(parsed.error);
    EXPECT_EQ(parsed.error->message, "bad key name '\\x1B[2J\\x07'");
}

TEST(ScriptParsing, TimeOfDayTakesAFractionToTheMicrosecond) {
    EXPECT_EQ(parseTimeOfDay("00:00:00"), 0.0);
    // 12 * 3600 + 34 * 60 + 56 is 45296, and the half second is added to it.
    EXPECT_EQ(parseTimeOfDay("12:34:56.5"), 45296.5);
    // The expected value is written as a sum so that it is rounded to a double just as whole
    // seconds plus fraction are; the comparison is exact.
    EXPECT_EQ(parseTimeOfDay("12:34:56.000001"), 45296 + 0.000001);
    // In order: a point with no digits, seven digits where six are the most, a comma, a sign, a
    // blank before the point, second 60, and an hour of one digit.
    for (const char* bad : {"12:34:56.", "12:34:56.1234567", "12:34:56,5", "12:34:56.-1",
                            "12:34:56 .5", "12:34:60.0", "2:34:56.5"}) {
        EXPECT_FALSE(parseTimeOfDay(bad)) << bad;
    }
}

TEST(ScriptParsing, DefaultsToNoonAndAcceptsAnEmptyScript) {
    const ParsedScript parsed = parseScript("# nothing\n\n");
    ASSERT_FALSE(parsed.error);
    // Noon, 12 * 3600, stands when no time line is given.
    EXPECT_EQ(parsed.script.startTime, 43200);
    EXPECT_TRUE(parsed.script.commands.empty());
}

// `says` need only occur somewhere in the message, so a row can give just the part that matters.
// `line` counts from 1.
struct BadScript {
    std::string_view text;
    int line;
    std::string_view says;
};

// Some rows mark limits that are easy to miss. Numbers take no sign, exponent or unit, and a lone
// point is no number. Command names must be in lower case, unlike key names. `down alone` has no
// key before the word, so `alone` itself is tried as the key. A scale with a long run of leading
// zeros is refused although its value would be 3.
constexpr BadScript badScripts[] = {
    {"key A\njump\n", 2, "unknown command 'jump'"},
    {"key A\nkey SHIFT\n", 2, "bad key name 'SHIFT'"},
    {"key\n", 1, "bad key name ''"},
    {"down F13\n", 1, "bad key name"},
    {"wait\n", 1, "bad number"},
    {"wait -1\n", 1, "bad number"},
    {"wait 1e3\n", 1, "bad number"},
    {"wait 1.5s\n", 1, "bad number"},
    {"wait .\n", 1, "bad number"},
    {"ticks 1.5\n", 1, "bad number"},
    {"ticks x\n", 1, "bad number"},
    {"type\n", 1, "type needs a text"},
    {"type ab\xe9\n", 1, "cannot type"},
    {"key A\ntime 10:00:00\n", 2, "time must come before"},
    {"time 24:00:00\n", 1, "bad time of day"},
    {"time 10:00\n", 1, "bad time of day"},
    {"text now\n", 1, "takes nothing"},
    {"shot\n", 1, "shot needs a file name"},
    {"shot out.png 0\n", 1, "bad scale '0': a whole number from 1 to 8"},
    {"shot out.png 9\n", 1, "bad scale '9'"},
    {"shot out.png 00000000000000000003\n", 1, "bad scale"},
    {"# fine\n\nKEY A\n", 3, "unknown command 'KEY'"},
    {"at\n", 1, "bad moment ''"},
    {"at 1\n", 1, "at needs key, down, up or mark"},
    {"at 1 press A\n", 1, "at needs key, down, up or mark after the moment, not 'press'"},
    {"at 1 key\n", 1, "bad key name ''"},
    {"at 1 key A B\n", 1, "bad key name 'A B'"},
    {"at -1 key A\n", 1, "bad moment '-1'"},
    {"at 1s key A\n", 1, "bad moment"},
    {"at 1 type AB\n", 1, "at needs key, down, up or mark"},
    {"at 1 key A\ntime 10:00:00\n", 2, "time must come before"},
    {"time 10:00:00.1234567\n", 1, "bad time of day"},
    {"key A alone\n", 1, "alone goes only with down"},
    {"at 1 up A alone\n", 1, "alone goes only with down"},
    {"down alone\n", 1, "bad key name 'alone'"},
    {"at 1 mark A\n", 1, "mark takes nothing after it"},
    {"at 1 mark alone\n", 1, "mark takes nothing after it"},
};

// The line is checked apart from the text, so that a right message on a wrong line still fails.
TEST(ScriptParsing, ReportsTheFirstFaultWithItsLine) {
    for (const auto& [text, line, says] : badScripts) {
        const ParsedScript parsed = parseScript(text);
        ASSERT_TRUE(parsed.error) << text;
        EXPECT_EQ(parsed.error->line, line) << text;
        EXPECT_NE(parsed.error->message.find(says), std::string::npos)
            << text << " -> " << parsed.error->message;
    }
}

namespace {

// The runner in-process or as its own program, in a temporary directory, as it
// works in the current one.
class ScriptRun : public InTemporaryDirectory {
protected:
    // Runs `script` on `entry` in-process; returns the exit status.
    int run(std::string_view script, std::function<int(Game&)> entry,
            ScriptRunOptions options = {}) {
        const ParsedScript parsed = parseScript(script);
        // An EXPECT, since gtest's ASSERT macros can only be used in functions that return void,
        // and this one returns the status.
        EXPECT_FALSE(parsed.error) << parsed.error->message;
        // options is a copy, so setting the entry here leaves the caller's object alone; an entry
        // the caller had put in it would be replaced.
        options.entry = std::move(entry);
        std::ostringstream out, err;
        const int status = runScript(parsed.script, options, out, err);
        output = out.str();
        errors = err.str();
        return status;
    }

    // The real program; stdout and stderr are kept.
    int runProgram(std::string_view script, std::string_view arguments = "") {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the program opens it.
        std::ofstream("test.script") << script;
        // The shell splits the arguments at blanks, so several options fit in one string. The
        // script's name always comes first, even when a test is only about an option.
        const std::string command = std::string(VELKARDS_BINARY_DIR) +
                                    "/velkards-script test.script " + std::string(arguments) +
                                    " >stdout.txt 2>stderr.txt";
        const int raw = std::system(command.c_str());
        output = read("stdout.txt");
        errors = read("stderr.txt");
        // std::system returns a wait status, not an exit status, so it has to be unpacked. An exit
        // status lies between 0 and 255, so -1 can't be mistaken for one when the command did not
        // exit normally.
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    // Both strings hold the latest run only; each run replaces them.
    std::string output;
    std::string errors;
};

// The newline at the end of the text adds no empty element, but a blank line in the middle gives
// an empty string. A printed screen therefore counts as its rows and the "--" below them.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// This counts bytes, not characters, and cuts a longer string down to `columns`. Rows with
// characters that take several bytes in UTF-8 are put together by hand in the tests instead.
std::string padded(std::string s, std::size_t columns = 40) {
    s.resize(columns, ' ');
    return s;
}

// The loop has no way out of its own. A run using it ends because the runner stops the program
// inside waitKey once the script is done.
int waitForever(Game& game) {
    for (;;)
        game.pc.waitKey();
}

// A PNG file as RGB pixels; empty (0 x 0) when it cannot be read.
struct RgbPicture {
    unsigned width = 0;
    unsigned height = 0;
    // Three bytes a pixel, row after row from the top, with no padding between rows.
    std::vector<png_byte> rgb;

    Rgb at(int x, int y) const {
        // The cast comes first so that the index is worked out in size_t. In a picture 320 wide,
        // (5, 195) starts at byte (195 * 320 + 5) * 3 = 187215. Nothing is checked here: the tests
        // assert the width and height before they ask for a pixel.
        const png_byte* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return Rgb{p[0], p[1], p[2]};
    }
};

RgbPicture readPng(const char* path) {
    png_image image{};
    // libpng refuses an image whose version is not set, and the other fields must be zero before
    // reading begins, hence the braces above.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return {};
    // Set after the header is read, because that call stores the file's own format here. The
    // finishing call then converts to plain RGB whatever the file holds.
    image.format = PNG_FORMAT_RGB;
    // PNG_IMAGE_SIZE works from the format as well as the size, so the format must be set by now.
    // A screen of 320 by 200 takes 192000 bytes.
    RgbPicture picture{image.width, image.height, std::vector<png_byte>(PNG_IMAGE_SIZE(image))};
    // A row stride of 0 means rows packed without gaps, which is the layout at() counts on.
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return {};
    return picture;
}

bool same(Rgb a, Rgb b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

}  // namespace

TEST_F(ScriptRun, TextPrintsTheTwentyFiveRowsAsUtf8) {
    auto entry = [](Game& game) {
        Machine& pc = game.pc;
        pc.setGraphicsMode();
        pc.setCursor(1, 1);
        pc.printText("Ciao, mondo");
        // Row first, then column, both from 1: the arrows stand in row 2 behind two blanks.
        pc.setCursor(2, 3);
        // In code page 437 these four codes are the arrows up, down, right and left, and the
        // screen shows them as signs instead of obeying them as control codes.
        pc.printText("\x18\x19\x1a\x1b");
        pc.setCursor(25, 35);
        // Code 0x82 is é, and 0xFF is a blank that must come out as an ordinary space. The four
        // characters fill columns 35 to 38, leaving two blanks in the row.
        pc.printText("\x82t\xff!");
        return waitForever(game);
    };
    EXPECT_EQ(run("text\n", entry), 0);
    const auto rows = lines(output);
    // Twenty-five rows and the "--" line that closes each printed screen.
    ASSERT_EQ(rows.size(), 26u);
    EXPECT_EQ(rows[0], padded("Ciao, mondo"));
    EXPECT_EQ(rows[1], "  ↑↓→←" + std::string(34, ' '));
    for (int r = 2; r < 24; ++r)
        EXPECT_EQ(rows[r], padded("")) << r;
    EXPECT_EQ(rows[24], std::string(34, ' ') + "ét !  ");
    EXPECT_EQ(rows[25], "--");
}

TEST_F(ScriptRun, TheRunLastsToTheLastMark) {
    // The script ends long after its last key: the clock gets to the mark.
    auto entry = [](Game& game) -> int {
        for (;;) {
            game.pc.waitKey();
            game.pc.setGraphicsMode();
            game.pc.setCursor(1, 1);
            // Seconds since the start, as the script sets no time and the clock begins at noon.
            game.pc.printNumber(static_cast<int>(std::lround(game.pc.clockSeconds() - 12 * 3600)));
        }
    };
    // B has no moment of its own but stands below the mark, so it is pressed at 30 seconds. The
    // program then draws over the 1 it printed for A, and `text` prints what is there after B.
    EXPECT_EQ(run("at 1 key A\nat 30 mark\nkey B\ntext\n", entry), 0);
    EXPECT_EQ(lines(output).at(0), padded(" 30 ")) << output;
}

TEST_F(ScriptRun, ArenaNamesEachCellByItsTile) {
    auto entry = [](Game& game) {
        // The cells are recognised by their pixels, so the tiles have to look different from one
        // another for a cell to have one name.
        useDistinctTiles(game);
        game.pc.setGraphicsMode();
        for (int x = 0; x < arenaWidth; ++x) {
            drawCell(game, x, 0, wallTile);
            drawCell(game, x, 22, wallTile);
        }
        drawCell(game, 1, 1, 8);    // fighter 1 facing right
        drawCell(game, 2, 1, 13);   // its blade, second frame
        drawCell(game, 38, 1, 20);  // fighter 2 facing left
        drawCell(game, 37, 1, 22);
        drawCell(game, 20, 11, 3);              // a teleporter
        // The arena starts one text row, eight pixels, below the top of the screen. The pixel at
        // (40, 64) is therefore the top left corner of cell (5, 7).
        game.pc.setPixel(8 * 5, 8 * 7 + 8, 1);  // one stray pixel
        drawCell(game, 6, 7, 1);
        // The pixel at (55, 71) is the bottom right one of cell (6, 7). A single wrong pixel is
        // enough for the cell to match no tile and print as '?'.
        game.pc.setPixel(8 * 6 + 7, 8 * 7 + 15, 0);  // a wall with a pixel missing
        return waitForever(game);
    };
    EXPECT_EQ(run("arena\n", entry), 0);
    const auto rows = lines(output);
    ASSERT_EQ(rows.size(), 24u);
    const std::string wall(40, '#');
    EXPECT_EQ(rows[0], wall);
    // Cells 1 and 2 are the first fighter and its blade; 34 empty cells follow, then the second
    // fighter's blade at 37 and the fighter at 38.
    EXPECT_EQ(rows[1], ".1a" + std::string(34, '.') + "b2.");
    EXPECT_EQ(rows[7], ".....??" + std::string(33, '.'));
    EXPECT_EQ(rows[11], std::string(20, '.') + "T" + std::string(19, '.'));
    EXPECT_EQ(rows[22], wall);
    EXPECT_EQ(rows[23], "--");
}

TEST_F(ScriptRun, ShotWritesTheScreenAsPng) {
    auto entry = [](Game& game) {
        game.pc.setGraphicsMode();
        // Both corners belong to the box, so this one covers ten by ten pixels. The three boxes
        // lie in three corners and in three colours, so a picture that is flipped or has its
        // colours swapped fails.
        game.pc.fillBox(0, 0, 9, 9, 1);
        game.pc.fillBox(310, 0, 319, 9, 2);
        game.pc.fillBox(0, 190, 9, 199, 3);
        return waitForever(game);
    };
    ASSERT_EQ(run("shot screen.png\n", entry), 0) << errors;

    const RgbPicture picture = readPng("screen.png");
    // readPng gives a size of 0 by 0 when it fails, so these two checks also keep at() from
    // reading an empty vector.
    ASSERT_EQ(picture.width, 320u);
    ASSERT_EQ(picture.height, 200u);
    auto colourAt = [&](int x, int y) { return picture.at(x, y); };
    EXPECT_TRUE(same(colourAt(5, 5), palette1[1]));
    EXPECT_TRUE(same(colourAt(315, 5), palette1[2]));
    EXPECT_TRUE(same(colourAt(5, 195), palette1[3]));
    EXPECT_TRUE(same(colourAt(160, 100), palette1[0]));
}

// Nearest neighbour: each pixel a square of three, no colour blended at the edges.
TEST_F(ScriptRun, ShotWithAScaleDrawsEachPixelAsASquare) {
    auto entry = [](Game& game) {
        game.pc.setGraphicsMode();
        game.pc.fillBox(0, 0, 9, 9, 1);
        game.pc.fillBox(319, 199, 319, 199, 2);
        return waitForever(game);
    };
    ASSERT_EQ(run("shot big.png 3\n", entry), 0) << errors;

    const RgbPicture picture = readPng("big.png");
    ASSERT_EQ(picture.width, 960u);
    ASSERT_EQ(picture.height, 600u);
    auto colourAt = [&](int x, int y) { return picture.at(x, y); };
    // Pixel (x, y) covers 3x to 3x + 2 across and 3y to 3y + 2 down. The box ending at (9, 9)
    // therefore ends at (29, 29) in the picture.
    EXPECT_TRUE(same(colourAt(0, 0), palette1[1]));
    EXPECT_TRUE(same(colourAt(29, 29), palette1[1]));  // the last of pixel (9, 9)
    EXPECT_TRUE(same(colourAt(30, 29), palette1[0]));  // the first of pixel (10, 9)
    EXPECT_TRUE(same(colourAt(29, 30), palette1[0]));
    for (int x : {957, 958, 959}) {
        for (int y : {597, 598, 599})
            EXPECT_TRUE(same(colourAt(x, y), palette1[2])) << x << "," << y;
    }
    // Column 956 belongs to pixel 318, one left of the coloured one, and must still be background.
    EXPECT_TRUE(same(colourAt(956, 599), palette1[0]));
}

TEST_F(ScriptRun, ShotThatCannotBeWrittenFailsTheRun) {
    // The failed command is the first of two. The status tells of the failure although the program
    // itself was only waiting for a key.
    EXPECT_EQ(run("shot no/such/dir/x.png\ntext\n", waitForever), runFailedStatus);
    EXPECT_NE(errors.find("line 1"), std::string::npos) << errors;
    EXPECT_EQ(output, "");  // nothing after the failed command ran
}

TEST_F(ScriptRun, TonesFileListsTicksSinceStart) {
    auto entry = [](Game& game) {
        game.pc.waitKey();
        game.pc.tone(440, 2);
        game.pc.tone(0, 1.5);
        game.pc.tone(880, 0.5);
        return waitForever(game);
    };
    ScriptRunOptions options;
    options.tonesFile = "tones.txt";
    // The key comes at tick 10, and each tone starts when the one before is over: 10 + 2 is 12,
    // and 12 + 1.5 is 13.5. The tone of frequency 0 is a rest, listed like any other.
    EXPECT_EQ(run("time 00:00:00\nticks 10\nkey A\n", entry, options), 0);
    EXPECT_EQ(read("tones.txt"),
              "10.000 440 2.000\n"
              "12.000 0 1.500\n"
              "13.500 880 0.500\n");
}

TEST_F(ScriptRun, ClosesTheWindowOnlyAtAnInputWaitAfterTheLastLine) {
    // The second tone waits for the first: the window must not close in between.
    auto entry = [](Game& game) {
        game.pc.waitKey();
        game.pc.tone(500, 3);
        game.pc.tone(600, 3);
        return waitForever(game);
    };
    ScriptRunOptions options;
    options.tonesFile = "tones.txt";
    EXPECT_EQ(run("key A\n", entry, options), 0);
    // The script is over as soon as A is pressed, yet the second tone, which starts at tick 3, is
    // still listed: waiting for a tone to end is no wait for input.
    EXPECT_EQ(read("tones.txt"), "0.000 500 3.000\n3.000 600 3.000\n");
}

TEST_F(ScriptRun, ExitStatusIsTheProgramsAndTerminalLinesGoToOutput) {
    auto entry = [](Game& game) {
        game.pc.printLine("Scheda grafica assente.");
        return 4;
    };
    // The program returns 4 at once, so neither command gets to run. Its own status is passed on,
    // not runFailedStatus, and the error text names the first line left over.
    EXPECT_EQ(run("wait 1\ntext\n", entry), 4);
    EXPECT_EQ(output, "Scheda grafica assente.\n");
    EXPECT_NE(errors.find("ended before line 1"), std::string::npos) << errors;
}

TEST_F(ScriptRun, ReportsAHungGame) {
    // The return type must be spelled out: a lambda without a return statement would be void,
    // which doesn't fit an entry that gives an int. The program takes one key and never waits for
    // input again, so `text` can't get its turn and the runner has to give up by itself.
    auto entry = [](Game& game) -> int {
        game.pc.waitKey();
        for (;;)
            game.pc.tone(440, 1);
    };
    EXPECT_EQ(run("key A\ntext\n", entry), runFailedStatus);
    EXPECT_NE(errors.find("game hung"), std::string::npos) << errors;
}

TEST_F(ScriptRun, WavHoldsTheSpeakerFromStartToEnd) {
    auto entry = [](Game& game) {
        game.pc.tone(1000, 9);
        return waitForever(game);
    };
    ScriptRunOptions options;
    options.wavFile = "out.wav";
    EXPECT_EQ(run("wait 1\n", entry, options), 0);
    const std::string wav = read("out.wav");
    ASSERT_GE(wav.size(), 44u);
    // Puts a little-endian number together from its highest byte down: 48000 is 0xBB80, stored as
    // 80 BB 00 00. The cast to unsigned char keeps bytes from 0x80 up from being widened as
    // negative numbers.
    auto word = [&](std::size_t at, int bytes) {
        std::uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(wav[at + i]);
        return v;
    };
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(word(20, 2), 1u);      // PCM
    EXPECT_EQ(word(22, 2), 1u);      // mono
    EXPECT_EQ(word(24, 4), 48000u);  // samples a second
    EXPECT_EQ(word(34, 2), 16u);
    EXPECT_EQ(wav.substr(36, 4), "data");
    const std::uint32_t bytes = word(40, 4);
    // The data length in the header must account for everything after the 44 bytes before the
    // samples.
    EXPECT_EQ(wav.size(), 44u + bytes);
    // One second of virtual time, give or take the tick it ends in.
    EXPECT_NEAR(bytes / 2.0 / 48000, 1.0, 1 / ticksPerSecond);

    // Sound in the first half second (the tone), silence in the last tenth.
    auto loudest = [&](double from, double to) {
        int peak = 0;
        // Seconds become sample numbers at 48000 a second, so 0.1 to 0.4 means samples 4800 to
        // 19199. Each takes two bytes after the header.
        for (auto i = static_cast<std::size_t>(from * 48000); i < to * 48000; ++i) {
            // word() gives an unsigned value; the cast restores the sign, so 0xFFFF counts as -1
            // and not as a peak.
            peak = std::max(peak, std::abs(static_cast<std::int16_t>(word(44 + 2 * i, 2))));
        }
        return peak;
    };
    EXPECT_GT(loudest(0.1, 0.4), 1000);
    EXPECT_LT(loudest(0.9, 0.99), 50);
}

// What a program saw of the keys: each keystroke with the moment the machine
// took it, in seconds after the start.
struct SeenKey {
    int code;
    double seconds;
    // Compares the seconds exactly, so the tests use it only for moments that can be met to the
    // last bit; others go through EXPECT_NEAR.
    friend bool operator==(const SeenKey&, const SeenKey&) = default;
};
void PrintTo(const SeenKey& k, std::ostream* os) {
    *os << "{" << k.code << " at " << k.seconds << "}";
}

TEST_F(ScriptRun, KeyEventsArriveAtTheirMomentWhateverTheGameDoes) {
    // A program busy with a tune of three long tones, then reading what came
    // meanwhile: the keys wait in the buffer, each taken at its own moment.
    std::vector<SeenKey> seen;
    std::vector<double> takenAt;
    auto entry = [&](Game& game) {
        Machine& pc = game.pc;
        // Moments in a script count from the start of the run, not from midnight, so the clock's
        // first reading is taken off.
        const double start = pc.now();
        for (int i = 0; i < 3; ++i)
            pc.tone(440, 18);  // the game busy for two seconds
        for (;;) {
            const int code = pc.waitKey();
            seen.push_back({code, pc.now() - start});
        }
        return 0;
    };
    EXPECT_EQ(run("at 0.25 key A\n"
                  "at 1.5 down B\n"
                  "at 1.5 up B\n"
                  "at 1.5 key C\n"
                  "at 3.125 key D\n",
                  entry),
              0)
        << errors;
    // A, B and C came while the tones played: the program reads them once the
    // last tone has started, after 36 ticks; D comes while it waits.
    const double lastToneStarts = 36 / ticksPerSecond;
    ASSERT_EQ(seen.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].code, "abc"[i]);
        EXPECT_NEAR(seen[i].seconds, lastToneStarts, 1e-9);
    }
    EXPECT_EQ(seen[3], (SeenKey{'d', 3.125}));
}

TEST_F(ScriptRun, KeyEventsAtOneMomentComeInTheOrderWritten) {
    std::string typed;
    auto entry = [&](Game& game) {
        for (;;)
            typed += static_cast<char>(game.pc.waitKey());
        return 0;
    };
    // T has no `at` line above it and comes at the start. W at 0.5 overtakes Q, and the three keys
    // at 1 keep their order in the script.
    EXPECT_EQ(run("key T\nat 1 key Q\nat 0.5 key W\nat 1 key E\nat 1 key R\n", entry), 0);
    EXPECT_EQ(typed, "twqer");
}

TEST_F(ScriptRun, HeldKeyEventRepeatsAsTheKeyboardDoes) {
    std::vector<SeenKey> seen;
    auto entry = [&](Game& game) {
        const double start = game.pc.now();
        for (;;) {
            const int code = game.pc.waitKey();
            seen.push_back({code, game.pc.now() - start});
        }
        return 0;
    };
    // The repeat comes half a second after the press, at 1.5. Letting go at 1.55 leaves room for
    // no second one.
    EXPECT_EQ(run("at 1 down X\nat 1.55 up X\n", entry), 0);
    ASSERT_EQ(seen.size(), 2u);  // the press, and one repeat half a second later
    EXPECT_EQ(seen[0], (SeenKey{'x', 1}));
    EXPECT_NEAR(seen[1].seconds, 1.5, 1e-9);
}

TEST_F(ScriptRun, CommandsAfterAKeyEventWaitForItsMoment) {
    auto entry = [](Game& game) {
        Machine& pc = game.pc;
        pc.setGraphicsMode();
        for (;;) {
            const int code = pc.waitKey();
            pc.setCursor(1, 1);
            pc.printText(std::string(1, static_cast<char>(code)));
        }
        return 0;
    };
    // `text` comes after both moments, though the game waits for a key from the
    // start; the window closes only after the last moment.
    EXPECT_EQ(run("text\nat 2 key K\ntext\nat 30 key L\n", entry), 0);
    const auto rows = lines(output);
    ASSERT_EQ(rows.size(), 52u);
    EXPECT_EQ(rows[0], padded(""));
    EXPECT_EQ(rows[26], padded("k"));
    EXPECT_EQ(rows[51], "--");
}

TEST_F(ScriptRun, KeyEventsAloneAreAllPlayedBeforeTheWindowCloses) {
    std::vector<SeenKey> seen;
    auto entry = [&](Game& game) {
        const double start = game.pc.now();
        for (;;) {
            const int code = game.pc.waitKey();
            seen.push_back({code, game.pc.now() - start});
        }
        return 0;
    };
    // There are no commands at all here, only an event more than an hour away; the run must not
    // end for want of commands. The odd start time and the microsecond check that no fraction is
    // lost.
    EXPECT_EQ(run("time 08:00:00.5\nat 5000.000001 key Z\n", entry), 0) << errors;
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, 'z');
    EXPECT_NEAR(seen[0].seconds, 5000.000001, 1e-9);
}

TEST_F(ScriptRun, ProgramRejectsABadScriptBeforeTheGameStarts) {
    EXPECT_EQ(runProgram("key A\n\nwait soon\n", "--tones tones.txt"), 2);
    EXPECT_NE(errors.find("test.script:3:"), std::string::npos) << errors;
    // The tones file was asked for but must not appear, which shows that the script is checked
    // before any output is opened.
    EXPECT_FALSE(std::filesystem::exists("tones.txt"));
    EXPECT_EQ(output, "");
}

TEST_F(ScriptRun, ProgramHelpDescribesTheWholeLanguage) {
    EXPECT_EQ(runProgram("", "--help"), 0);
    for (const char* word : {"time HH:MM:SS", "key K",         "down K",          "up K",
                             "type TEXT",     "wait S",        "ticks N",         "text",
                             "arena",         "shot FILE.png", "shot FILE.png N", "quit",
                             "at T key K",    "at T down K",   "at T up K",       "--tones FILE",
                             "--wav FILE",    "KPENTER",       "PAUSE",           "F1",
                             "PGDN",          "Exit status",   "VELKARDS_DATA"}) {
        EXPECT_NE(output.find(word), std::string::npos) << word;
    }
    EXPECT_EQ(errors, "");
}

TEST_F(ScriptRun, ProgramNeedsAScript) {
    // The command line is `test.script --wav` with no file name after the option; the program
    // answers with status 2 and its usage.
    EXPECT_EQ(runProgram("", "--wav"), 2);
    EXPECT_NE(errors.find("usage"), std::string::npos) << errors;
}

TEST_F(ScriptRun, ProgramRunsTheRealGame) {
    // Leaving from the main menu ends the program normally, with its exit sound.
    EXPECT_EQ(runProgram("wait 1\nkey X\n", "--tones tones.txt"), 0) << errors;
    EXPECT_FALSE(read("tones.txt").empty());
    // A script that quits at once is a normal end too, with status 0.
    EXPECT_EQ(runProgram("quit\n"), 0) << errors;
}
