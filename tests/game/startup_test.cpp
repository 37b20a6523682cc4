// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, the normal exit and the error exits, with the game's own data files
// and with broken ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/screens.h"
#include "support/scenario.h"

namespace {

// The terminal output is compared whole and to the letter, so a changed accent or full stop in the
// game's text fails the tests that use these two.
const std::string dataFileMessage = "Files dati mancanti o incompleti.";
const std::string adapterMessage = "Questo programma richiede un adattatore grafico a colori.";

// A ToneTicks is a frequency and a length in ticks. Both error exits are held to these same two
// tones, in this order.
const std::vector<ToneTicks> startupFailure = {{300, 3}, {230, 2}};
// Ten tones of one tick each, 181 and 179 in turn, starting with 181.
const std::vector<ToneTicks> exitSound = {{181, 1}, {179, 1}, {181, 1}, {179, 1}, {181, 1},
                                          {179, 1}, {181, 1}, {179, 1}, {181, 1}, {179, 1}};

// Opened in binary so that line ends and picture bytes arrive unchanged. A file that cannot be
// opened gives an empty string, not an error.
std::string shippedFile(const std::string& name) {
    std::ifstream in(std::string(VELKARDS_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Commas become blanks because >> skips blanks but stops at a comma. Reading ends at the first
// thing that is not a number, or at the end of the text.
std::vector<int> shippedTileNumbers() {
    std::string text = shippedFile("VLKDATI.DAT");
    std::replace(text.begin(), text.end(), ',', ' ');
    std::istringstream in(text);
    std::vector<int> numbers;
    for (int n; in >> n;)
        numbers.push_back(n);
    return numbers;
}

// The separator also follows the last number: {1, 2} with "," gives "1,2,". The cases below rely
// on this when they put further text straight after a joined part.
std::string joined(const std::vector<int>& numbers, const std::string& separator) {
    std::string out;
    for (int n : numbers)
        out += std::to_string(n) + separator;
    return out;
}

// A memory-image file: marker, segment, offset, the length field, then data.
std::string pictureFile(std::uint16_t length, const std::string& data, char marker = '\xFD') {
    // Built from a list of characters because a plain string literal would end at its first zero
    // byte. The segment is stored low byte first, so 00 B8 stands for B800.
    std::string file{marker, '\x00', '\xB8', '\x00', '\x00'};
    // Low byte first: 24012 is 5DCC in hex and is written as CC, then 5D. The length is not
    // checked against the data, so a case can make the two disagree.
    file += static_cast<char>(length & 0xFF);
    file += static_cast<char>(length >> 8);
    return file + data;
}

// The shipped picture's data, after its 7-byte header.
std::string shippedPictureData() {
    // Needs a file of at least 7 bytes: substr throws std::out_of_range on a shorter one, also on
    // the empty text of a file that did not open.
    return shippedFile("vlkmenu.dat").substr(7);
}

// The scenario's own data files are switched off, so the game finds just what the map holds and a
// case can leave a file out by not naming it.
Scenario::Options withFiles(std::map<std::string, std::string> files) {
    Scenario::Options options;
    options.dataFiles = false;
    options.files = std::move(files);
    return options;
}

struct FailureCase {
    const char* name;
    std::map<std::string, std::string> files;
};

// Each case spoils or omits one file and keeps the other as shipped, so the failure can come from
// that file alone.
std::vector<FailureCase> dataFileFailures() {
    const std::string tiles = shippedFile("VLKDATI.DAT");
    const std::string picture = shippedFile("vlkmenu.dat");
    std::vector<int> numbers = shippedTileNumbers();

    // The full table has 483 numbers; dropping the last leaves it one short.
    std::vector<int> short482(numbers.begin(), numbers.end() - 1);
    std::vector<int> tooBig = numbers;
    // 40000 is a well-formed number but does not fit a signed 16-bit word, whose largest value is
    // 32767.
    tooBig[100] = 40000;
    // Puts "abc" in place of the number at index 50. The count of entries stays 483, so this case
    // differs from the short file.
    const std::string letters =
        joined(std::vector<int>(numbers.begin(), numbers.begin() + 50), ",") + "abc," +
        joined(std::vector<int>(numbers.begin() + 51, numbers.end()), ",");
    const std::string data = shippedPictureData();

    // The lengths are chosen so that one thing is wrong at a time: six bytes cut into the header
    // itself, data.size() + 1 promises one byte too many, and the 24012 zeros agree with their
    // length field but are too many for the array.
    return {
        {"tile file missing", {{"vlkmenu.dat", picture}}},
        {"tile file of 482 numbers",
         {{"VLKDATI.DAT", joined(short482, ",")}, {"vlkmenu.dat", picture}}},
        {"tile number 40000", {{"VLKDATI.DAT", joined(tooBig, ",")}, {"vlkmenu.dat", picture}}},
        {"letters in the tile file", {{"VLKDATI.DAT", letters}, {"vlkmenu.dat", picture}}},
        {"picture missing", {{"VLKDATI.DAT", tiles}}},
        {"picture shorter than 7 bytes",
         {{"VLKDATI.DAT", tiles}, {"vlkmenu.dat", picture.substr(0, 6)}}},
        {"picture length beyond its data",
         {{"VLKDATI.DAT", tiles},
          {"vlkmenu.dat", pictureFile(static_cast<std::uint16_t>(data.size() + 1), data)}}},
        {"picture larger than the menu picture array",
         {{"VLKDATI.DAT", tiles}, {"vlkmenu.dat", pictureFile(24012, std::string(24012, '\0'))}}},
    };
}

TEST(Startup, BrokenDataFilesEndTheProgramWithTheDataFileMessage) {
    for (const FailureCase& c : dataFileFailures()) {
        // The constructor runs the game until it ends or waits for input, so the result can be
        // checked at once without a key.
        Scenario play(withFiles(c.files));
        EXPECT_TRUE(play.finished()) << c.name;
        EXPECT_EQ(play.exitStatus(), 1) << c.name;
        EXPECT_EQ(play.terminal(), (std::vector<std::string>{"", dataFileMessage})) << c.name;
        EXPECT_EQ(play.toneTicks(), startupFailure) << c.name;
        // Zero presents means that the files are checked before anything reaches the screen.
        EXPECT_EQ(play.host().presentCount(), 0u) << c.name << ": a window was shown";
        EXPECT_FALSE(play.host().displayOpen()) << c.name;
        // The menu runs with both locks on, so an error exit must leave them off as well.
        EXPECT_EQ(play.game().pc.keyboardLocks(), 0) << c.name;
    }
}

TEST(Startup, NoColourAdapterEndsTheProgramWithTheAdapterMessage) {
    Scenario::Options options;
    // The data files stay at the scenario's default, so the display is the one thing that fails.
    options.failDisplay = true;
    Scenario play(options);
    EXPECT_TRUE(play.finished());
    EXPECT_EQ(play.exitStatus(), 1);
    EXPECT_EQ(play.terminal(), (std::vector<std::string>{"", adapterMessage}));
    EXPECT_EQ(play.toneTicks(), startupFailure);
    EXPECT_EQ(play.game().pc.keyboardLocks(), 0);
}

struct LoadCase {
    const char* name;
    std::map<std::string, std::string> files;
};

TEST(Startup, DataFilesInEveryAcceptedShapeLoad) {
    const std::vector<int> numbers = shippedTileNumbers();
    std::vector<int> with484 = numbers;
    // The surplus number must be accepted and ignored; the comparison below covers the first 483.
    with484.push_back(12345);
    const std::string data = shippedPictureData();
    // The length field is set to cover all the data after the header, so every whole word of it
    // can be compared below.
    const std::string picture = pictureFile(static_cast<std::uint16_t>(data.size()), data);
    const auto length = static_cast<std::uint16_t>(data.size());

    const std::vector<LoadCase> cases = {
        {"shipped files", {{"VLKDATI.DAT", shippedFile("VLKDATI.DAT")}, {"vlkmenu.dat", picture}}},
        {"one number a line, and a 484th",
         {{"VLKDATI.DAT", joined(with484, "\r\n")}, {"vlkmenu.dat", picture}}},
        {"blanks and commas mixed",
         {{"VLKDATI.DAT", " " + joined(numbers, " ,  ")}, {"vlkmenu.dat", picture}}},
        {"bytes after the picture, any marker",
         {{"VLKDATI.DAT", shippedFile("VLKDATI.DAT")},
          {"vlkmenu.dat", pictureFile(length, data + std::string(5000, '\x7F'), '\x00')}}},
        {"names in other letter cases",
         {{"vlkdati.dat", shippedFile("VLKDATI.DAT")}, {"VLKMENU.DAT", picture}}},
    };
    for (const LoadCase& c : cases) {
        Scenario play(withFiles(c.files));
        // A game that stopped has no tables worth comparing, so the test ends here and prints what
        // the terminal said.
        ASSERT_FALSE(play.finished())
            << c.name << ": " << ::testing::PrintToString(play.terminal());
        const Game& game = play.game();
        // The table counts tiles from 1 but the list counts from 0, hence tile - 1: word 0 of tile
        // 1 is numbers[0], and word 3 of tile 2 is numbers[tileWords + 3].
        for (int tile = 1; tile <= tileCount; ++tile) {
            for (int word = 0; word < tileWords; ++word) {
                EXPECT_EQ(game.tileTable[tile][word], numbers[(tile - 1) * tileWords + word])
                    << c.name << ": tile " << tile << " word " << word;
            }
        }
        for (std::size_t i = 0; i < data.size() / 2; ++i) {
            // The bytes go through unsigned char first, since a signed char above 7F would spread
            // its sign over the high byte. CC then 5D gives 5DCC.
            const auto word =
                static_cast<std::int16_t>(static_cast<unsigned char>(data[2 * i]) |
                                          static_cast<unsigned char>(data[2 * i + 1]) << 8);
            // ASSERT stops at the first wrong word; a shifted picture would otherwise report
            // thousands.
            ASSERT_EQ(game.menuPicture[i], word) << c.name << ": picture word " << i;
        }
    }
}

TEST(Startup, TheMenuRunsWithNumLockAndCapsLockOnAndTheDefaultSettings) {
    Scenario::Options options;
    options.entry = [](Game& game) {
        // Every setting starts away from the value expected below, so one that start-up failed to
        // reset would show.
        game.settings = {9, 3, 3, 90, 2, "OLD", 3};
        return runGame(game);
    };
    Scenario play(options);
    ASSERT_FALSE(play.finished());
    // Two bits: 0x20 for Num Lock and 0x40 for Caps Lock.
    EXPECT_EQ(play.game().pc.keyboardLocks(), 0x60);
    const MatchSettings& s = play.game().settings;
    EXPECT_EQ(s.targetScore, 5);
    EXPECT_EQ(s.speedLevel, 2);
    EXPECT_EQ(s.rangeLevel, 1);
    EXPECT_EQ(s.timeLimit, 0);
    EXPECT_EQ(s.arenaKind, 0);
    EXPECT_EQ(s.arenaFileName, "");
    EXPECT_EQ(s.teleporterCount, 0);
}

TEST(Startup, LeavingTheMenuClearsTheScreenPlaysTheExitSoundAndTurnsTheLocksOff) {
    for (const char* leave : {"X", "ESC"}) {
        Scenario play;
        // Tones are counted from here, which keeps any from start-up out of the comparison.
        const std::size_t before = play.mark();
        play.key(leave);
        EXPECT_TRUE(play.finished()) << leave;
        EXPECT_EQ(play.exitStatus(), 0) << leave;
        EXPECT_EQ(play.toneTicksSince(before), exitSound) << leave;
        EXPECT_EQ(play.game().pc.keyboardLocks(), 0) << leave;
        EXPECT_FALSE(play.host().displayOpen()) << leave;
        const Frame& last = play.host().lastFrame();
        EXPECT_TRUE(std::all_of(last.begin(), last.end(), [](std::uint8_t p) { return p == 0; }))
            << leave << ": the screen was not cleared before the exit sound";
        // Unlike the error exits, a normal exit prints nothing, not even the blank line.
        EXPECT_TRUE(play.terminal().empty()) << leave;
    }
}

TEST(Startup, ClosingTheWindowEndsAtOnceWithTheLocksOff) {
    Scenario play;
    const std::size_t before = play.mark();
    play.quit();
    EXPECT_TRUE(play.finished());
    EXPECT_EQ(play.exitStatus(), 0);
    // Closing the window skips the exit sound that X and ESC play.
    EXPECT_TRUE(play.toneTicksSince(before).empty());
    EXPECT_EQ(play.game().pc.keyboardLocks(), 0);
}

// The one-second event is armed but left off: only a match turns it on. Its
// handler counts, wrapping past 32767.
TEST(Startup, TheSecondTickCountsOnlyOnceEnabledAndWraps) {
    Scenario::Options options;
    options.entry = [](Game& game) {
        // Set before runGame, so the checks also show that start-up leaves the counter alone.
        game.elapsedSeconds = 32767;
        return runGame(game);
    };
    Scenario play(options);
    play.wait(5);
    EXPECT_FALSE(play.game().pc.secondTickEnabled());
    EXPECT_EQ(play.game().elapsedSeconds, 32767);

    play.game().pc.enableSecondTick();
    play.wait(1.1);
    // One tick on from 32767 wraps to the lowest 16-bit value; the next one counts up from there.
    EXPECT_EQ(play.game().elapsedSeconds, -32768);
    play.wait(1.0);
    EXPECT_EQ(play.game().elapsedSeconds, -32767);
}

TEST(Startup, TheRandomGeneratorIsSeededFromTheClock) {
    // Each call starts a new game at the given time and returns the first number drawn after
    // start-up.
    const auto firstDraw = [](double startTime) {
        Scenario::Options options;
        options.startTime = startTime;
        Scenario play(options);
        return play.game().pc.random();
    };
    EXPECT_EQ(firstDraw(43200), firstDraw(43200));
    EXPECT_NE(firstDraw(43200), firstDraw(43205));
}

}  // namespace
