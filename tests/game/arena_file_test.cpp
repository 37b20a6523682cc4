// SPDX-License-Identifier: GPL-3.0-or-later
// Arena files: writing the inner area and reading it back, whatever the file holds.
#include "game/arena/arena_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "hosts/virtual/virtual_host.h"
#include "support/file_contents.h"

namespace fs = std::filesystem;

namespace {

// A fresh machine on a fresh disk in memory.
struct ArenaFiles : ::testing::Test {
    // Goes through arenaFile(), so the test and the game agree on which directory the name belongs
    // to.
    void put(const std::string& name, const std::string& content) {
        disk().put(disk().arenaFile(name), content);
    }
    std::string contents(const std::string& name) {
        // A missing file reads as "", the same as an empty one; use exists() where the difference
        // matters.
        return disk().contents(disk().arenaFile(name)).value_or("");
    }
    bool exists(const std::string& name) { return disk().exists(disk().arenaFile(name)); }
    // Counts every name in the arena directory, so a leftover working file from a save would show
    // up here.
    std::size_t fileCount() { return disk().names(*disk().arenaDirectory()).size(); }
    MemoryFileSystem& disk() { return host.memoryFiles(); }
    FileFaults& faults() { return host.fileFaults(); }

    // Reads `name` into a grid; the grid's inner cells not reached stay -7.
    bool read(const std::string& name, Grid& grid) {
        // -7 marks a cell as not yet delivered. The callback expects to find it before it stores a
        // code, so a cell delivered twice fails the test, and the border keeps -7 because only
        // inner cells are delivered.
        grid.cells.fill(-7);
        return readArenaFile(game->pc, name, [&](int x, int y, std::int16_t code) {
            EXPECT_EQ(grid(x, y), -7) << "cell " << x << "," << y << " read twice";
            grid(x, y) = code;
        });
    }

    // Declared before the game, which is built on it: members are constructed in this order and
    // destroyed in reverse, so the host outlives the game.
    VirtualHost host;
    std::unique_ptr<Game> game = std::make_unique<Game>(host);
};

// `count` numbers: number n is codes[n % size], joined by `separator`.
std::string numbers(int count, const std::vector<std::string>& codes,
                    const std::string& separator = "\r\n") {
    // The separator follows the last number too: numbers(2, {"0"}) is "0\r\n0\r\n". `codes` must
    // not be empty, as its size is the divisor.
    std::string out;
    for (int n = 0; n < count; ++n)
        out += codes[n % codes.size()] + separator;
    return out;
}

// A sample arena: walls, two teleporters, something in every corner of the inner area.
Grid sampleArena() {
    Grid grid;
    // The wall in row 5 stops short of columns 1 and 38, so its first cell is (2, 5), which the
    // row order test looks up.
    for (int x = 2; x <= 37; ++x)
        grid(x, 5) = wallCell;
    grid(1, 1) = wallCell;
    grid(38, 21) = teleporterCell;
    grid(20, 12) = teleporterCell;
    grid(38, 1) = wallCell;
    return grid;
}

// Leaves out the border (columns 0 and 39, rows 0 and 22). The file does not hold it, and after
// read() it is still -7, so comparing whole grids would fail.
bool sameInnerArea(const Grid& a, const Grid& b) {
    for (int y = 1; y <= 21; ++y) {
        for (int x = 1; x <= 38; ++x) {
            if (a(x, y) != b(x, y)) return false;
        }
    }
    return true;
}

// 38 columns by 21 rows make 798 cells, and "0\r\n" takes 3 bytes, hence 2394.
TEST_F(ArenaFiles, EmptyArenaIs798LinesOfZero) {
    ASSERT_TRUE(writeArenaFile(game->pc, "EMPTY.VLK", Grid{}));
    EXPECT_EQ(contents("EMPTY.VLK"), numbers(798, {"0"}));
    EXPECT_EQ(contents("EMPTY.VLK").size(), 2394u);
}

// Each code here is one digit, so cell (x, y) starts at byte ((y - 1) * 38 + x - 1) * 3. For (20,
// 12) that is (11 * 38 + 19) * 3 = 1311.
TEST_F(ArenaFiles, CellsAreWrittenRowByRowFromTheTopLeft) {
    ASSERT_TRUE(writeArenaFile(game->pc, "SAMPLE.VLK", sampleArena()));
    const std::string text = contents("SAMPLE.VLK");
    ASSERT_EQ(text.size(), 2394u);
    EXPECT_EQ(text.substr(0, 3), "1\r\n");                   // (1, 1)
    EXPECT_EQ(text.substr(37 * 3, 3), "1\r\n");              // (38, 1)
    EXPECT_EQ(text.substr((4 * 38 + 1) * 3, 3), "1\r\n");    // (2, 5)
    EXPECT_EQ(text.substr((11 * 38 + 19) * 3, 3), "2\r\n");  // (20, 12)
    EXPECT_EQ(text.substr(text.size() - 3), "2\r\n");        // (38, 21)
}

TEST_F(ArenaFiles, WrittenArenaReadsBackTheSame) {
    const Grid arena = sampleArena();
    ASSERT_TRUE(writeArenaFile(game->pc, "ROUND.VLK", arena));
    Grid back;
    ASSERT_TRUE(read("ROUND.VLK", back));
    EXPECT_TRUE(sameInnerArea(back, arena));
}

TEST_F(ArenaFiles, SavingOverAnArenaReplacesAllOfIt) {
    // 900 lines and 14 letters make 2714 bytes, longer than the 2394 of a new arena, so a save
    // that did not cut the old file would leave a tail.
    put("OLD.VLK", numbers(900, {"1"}) + "trailing words");
    ASSERT_TRUE(writeArenaFile(game->pc, "OLD.VLK", Grid{}));
    EXPECT_EQ(contents("OLD.VLK"), numbers(798, {"0"}));
}

TEST_F(ArenaFiles, FailedSaveLeavesTheOldArenaUntouched) {
    const std::string old = numbers(798, {"1", "0", "2"});
    // The failure is set at the first write, the second, one in the middle and the 798th; each
    // must make the save report false, so even a late failure may not be lost.
    for (int failing : {1, 2, 400, 798}) {
        put("KEEP.VLK", old);
        faults().failWritesFrom = failing;
        EXPECT_FALSE(writeArenaFile(game->pc, "KEEP.VLK", sampleArena())) << failing;
        EXPECT_EQ(contents("KEEP.VLK"), old) << failing;
        // 0 switches the fault off again, so that the next round can put its file and the save
        // after the loop can succeed.
        faults().failWritesFrom = 0;
    }
    // Nothing else is left behind, and the next save works.
    EXPECT_EQ(fileCount(), 1u);
    EXPECT_TRUE(writeArenaFile(game->pc, "KEEP.VLK", sampleArena()));
    Grid back;
    ASSERT_TRUE(read("KEEP.VLK", back));
    EXPECT_TRUE(sameInnerArea(back, sampleArena()));
}

TEST_F(ArenaFiles, FailedSaveOfANewArenaLeavesNoFile) {
    // The fault comes after some writes have gone through, so this also covers a file that was
    // already begun.
    faults().failWritesFrom = 10;
    EXPECT_FALSE(writeArenaFile(game->pc, "NEW.VLK", sampleArena()));
    EXPECT_FALSE(exists("NEW.VLK"));
}

TEST_F(ArenaFiles, SaveIntoAReadOnlyDirectoryFails) {
    put("KEEP.VLK", numbers(798, {"1"}));
    // Set only after the old arena is in place; the save must then fail without changing it.
    faults().readOnly = true;
    EXPECT_FALSE(writeArenaFile(game->pc, "KEEP.VLK", Grid{}));
    EXPECT_EQ(contents("KEEP.VLK"), numbers(798, {"1"}));
}

// `content` is a std::string because one case holds a zero byte, which would end a C string early.
struct ReadCase {
    const char* what;
    std::string content;
    bool loads;
};

// What reaches the reader of each kind of file: either the whole inner area, or a
// failure after which the file is closed (the next read works).
TEST_F(ArenaFiles, ReadsWhatTheWriterWritesAndRejectsTheRest) {
    // Five codes do not divide a row of 38: each row starts 3 codes further on than the one above,
    // so cells delivered to the wrong row or column would not match.
    const std::vector<std::string> pattern{"1", "0", "0", "1", "0"};
    // The length 7 is given because the third byte is zero; without it the string would stop after
    // two bytes.
    const std::string binary("\x01\xff\x00\x7f\r\n\x80", 7);
    // The refused cases with a bad number or word still hold 798 items (1 + 797, or 3 + 795), so
    // they cannot fail merely for being short. Whatever follows the 798th number is not looked at.
    const ReadCase cases[] = {
        {"one number a line", numbers(798, pattern), true},
        {"commas on one line", numbers(798, pattern, ","), true},
        {"blanks and commas mixed", numbers(798, pattern, " ,  "), true},
        {"800 numbers, the last two ignored", numbers(798, pattern) + "7\r\n2\r\n", true},
        {"letters after the 798th", numbers(798, pattern) + "abc", true},
        {"797 numbers", numbers(797, pattern), false},
        {"empty file", "", false},
        {"a number beyond 16 bits", "70000\r\n" + numbers(797, pattern), false},
        {"letters", "1\r\n0\r\nMURO\r\n" + numbers(795, pattern), false},
        {"a binary file", binary + numbers(798, pattern), false},
    };
    for (const ReadCase& c : cases) {
        put("CASE.VLK", c.content);
        Grid grid;
        EXPECT_EQ(read("CASE.VLK", grid), c.loads) << c.what;
        // A refused file may already have delivered some cells, so the grid is compared only when
        // the read succeeds.
        if (c.loads) {
            for (int n = 0; n < 798; ++n) {
                // Number 0 is (1, 1), number 38 is (1, 2) and number 797 is (38, 21).
                const int x = 1 + n % 38;
                const int y = 1 + n / 38;
                ASSERT_EQ(grid(x, y), std::stoi(pattern[n % pattern.size()])) << c.what << n;
            }
        }
        // The file was closed: another file opens and reads.
        put("GOOD.VLK", numbers(798, {"0"}));
        Grid good;
        EXPECT_TRUE(read("GOOD.VLK", good)) << "after " << c.what;
    }
}

TEST_F(ArenaFiles, NamesThatNameNoArenaFileFail) {
    // A directory takes the name, so neither reading nor writing can open it as a file.
    disk().makeDirectory(disk().arenaFile("X.VLK"));
    Grid grid;
    EXPECT_FALSE(read("X.VLK", grid));
    EXPECT_FALSE(read("MISSING.VLK", grid));
    EXPECT_FALSE(read(" .VLK", grid));
    EXPECT_FALSE(writeArenaFile(game->pc, "X.VLK", Grid{}));
    EXPECT_TRUE(disk().isDirectory(disk().arenaFile("X.VLK")));
    // The refused save must not have left anything inside the directory either.
    EXPECT_TRUE(disk().names(fullName(disk().arenaFile("X.VLK"))).empty());
}

TEST_F(ArenaFiles, NameWithABlankIsUsedAsTyped) {
    ASSERT_TRUE(writeArenaFile(game->pc, "MY ARENA.VLK", sampleArena()));
    EXPECT_TRUE(exists("MY ARENA.VLK"));
    Grid back;
    ASSERT_TRUE(read("MY ARENA.VLK", back));
    EXPECT_TRUE(sameInnerArea(back, sampleArena()));
}

TEST_F(ArenaFiles, NamesMatchRegardlessOfLetterCase) {
    put("lower.vlk", numbers(798, {"1"}));
    Grid grid;
    // The file is stored in lower case and asked for in upper case; a cell is then checked to show
    // that its content arrived.
    ASSERT_TRUE(read("LOWER.VLK", grid));
    EXPECT_EQ(grid(17, 9), wallCell);
}

// Files written by other means: only 0, 1 and 2 reach a grid, and no more than
// three teleporters, the first three in reading order.
TEST_F(ArenaFiles, ForeignCodesAndExtraTeleportersArriveAsEmpty) {
    // Index n is cell (1 + n % 38, 1 + n / 38): 40 gives (3, 2), 100 gives (25, 3) and 9 * 38 =
    // 342 gives (1, 10).
    std::vector<std::string> codes(798, "0");
    codes[0] = "5";       // (1, 1)
    codes[1] = "-1";      // (2, 1)
    codes[2] = "300";     // (3, 1)
    codes[3] = "1";       // (4, 1)
    codes[40] = "2";      // (3, 2)
    codes[41] = "2";      // (4, 2)
    codes[100] = "2";     // (25, 3)
    codes[101] = "2";     // (26, 3): the fourth
    codes[797] = "2";     // (38, 21): the fifth
    codes[9 * 38] = "1";  // (1, 10), a start cell: left for the match to free
    std::string content;
    for (const std::string& code : codes)
        content += code + "\r\n";
    put("ODD.VLK", content);

    Grid grid;
    ASSERT_TRUE(read("ODD.VLK", grid));
    int teleporters = 0;
    for (int y = 1; y <= 21; ++y) {
        for (int x = 1; x <= 38; ++x) {
            ASSERT_TRUE(grid(x, y) >= 0 && grid(x, y) <= 2) << x << "," << y;
            teleporters += grid(x, y) == teleporterCell;
        }
    }
    // Five cells held a 2; the two beyond the third arrive as empty instead of making the read
    // fail.
    EXPECT_EQ(teleporters, 3);
    EXPECT_EQ(grid(1, 1), emptyCell);
    EXPECT_EQ(grid(2, 1), emptyCell);
    EXPECT_EQ(grid(3, 1), emptyCell);
    EXPECT_EQ(grid(4, 1), wallCell);
    EXPECT_EQ(grid(3, 2), teleporterCell);
    EXPECT_EQ(grid(4, 2), teleporterCell);
    EXPECT_EQ(grid(25, 3), teleporterCell);
    EXPECT_EQ(grid(26, 3), emptyCell);
    EXPECT_EQ(grid(38, 21), emptyCell);
    EXPECT_EQ(grid(1, 10), wallCell);
}

}  // namespace

namespace {

// The sample arenas that come with the game, and the pictures of them in their README.
const char* const sampleNames[] = {"COLONNE", "CROCE", "CORRIDOI", "FORTEZZA", "ZIGZAG"};

fs::path samplesDir() {
    return fs::path(VELKARDS_SOURCE_DIR) / "arenas";
}

// The 21 inner rows of the picture under "## NAME.VLK" in the README.
std::vector<std::string> readmePicture(const std::string& name) {
    // If the README cannot be opened, every getline fails, the loops end at once and no rows come
    // back; the caller's check for 21 rows then fails.
    std::ifstream in(samplesDir() / "README.md");
    std::string line;
    // rfind from position 0 compares only the start of the line, so the heading may go on after
    // the file name. The loop has no body: reading is all it does.
    while (std::getline(in, line) && line.rfind("## " + name + ".VLK", 0) != 0) {
    }
    // Skips whatever stands between the heading and the opening fence.
    while (std::getline(in, line) && line != "```") {
    }
    std::vector<std::string> rows;
    std::getline(in, line);  // the top border
    while (std::getline(in, line) && line != "```")
        rows.push_back(line);
    if (!rows.empty()) rows.pop_back();  // the bottom border
    // A row is 40 characters with its side borders, and columns 1 to 38 are kept. A row of another
    // width is marked instead of cut.
    for (std::string& row : rows)
        row = row.size() == 40 ? row.substr(1, 38) : "bad: " + row;
    return rows;
}

TEST_F(ArenaFiles, SampleArenasKeepTheEditorsRules) {
    for (const char* name : sampleNames) {
        const std::string text = readFile(samplesDir() / (std::string(name) + ".VLK"));
        // Takes 798 lines, strips the CR if there is one, and joins them with CR LF. A sample with
        // bare LF endings, missing lines or anything after the 798th therefore differs from its
        // canonical form.
        EXPECT_EQ(text, [&] {
            std::string canonical;  // what the editor itself would write
            std::istringstream numbers(text);
            for (int n = 0; n < 798; ++n) {
                std::string number;
                std::getline(numbers, number, '\n');
                if (!number.empty() && number.back() == '\r') number.pop_back();
                canonical += number + "\r\n";
            }
            return canonical;
        }()) << name;

        Grid grid;
        put(std::string(name) + ".VLK", text);
        ASSERT_TRUE(read(std::string(name) + ".VLK", grid)) << name;
        int teleporters = 0;
        int free = 0;
        for (int y = 1; y <= 21; ++y) {
            // Both whole outer columns must be free of walls and teleporters, not just the start
            // cells in them.
            EXPECT_NE(grid(1, y), wallCell) << name << " start column, row " << y;
            EXPECT_NE(grid(38, y), wallCell) << name << " start column, row " << y;
            EXPECT_NE(grid(1, y), teleporterCell) << name;
            EXPECT_NE(grid(38, y), teleporterCell) << name;
            for (int x = 1; x <= 38; ++x) {
                teleporters += grid(x, y) == teleporterCell;
                free += grid(x, y) != wallCell;
            }
        }
        EXPECT_LE(teleporters, 3) << name;

        // Every free cell can be reached from fighter 1's start, walking and
        // without teleporting.
        std::vector<std::pair<int, int>> toVisit{{1, 11}};
        // A new Grid is all zero, so it serves as the set of visited cells; 1 means visited.
        Grid seen;
        seen(1, 11) = 1;
        int reached = 1;
        while (!toVisit.empty()) {
            const auto [x, y] = toVisit.back();
            toVisit.pop_back();
            for (auto [nx, ny] : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}}) {
                // Bounds come first, so neither grid is read outside the inner area and the search
                // cannot walk along the border.
                if (nx < 1 || nx > 38 || ny < 1 || ny > 21) continue;
                if (seen(nx, ny) || grid(nx, ny) == wallCell) continue;
                // Marked when pushed, not when popped; otherwise a cell with two visited
                // neighbours could be queued and counted twice.
                seen(nx, ny) = 1;
                ++reached;
                toVisit.push_back({nx, ny});
            }
        }
        // Teleporters count as free on both sides. `reached` began at 1 for the start cell, which
        // was never pushed by the loop.
        EXPECT_EQ(reached, free) << name << " has cells closed off";

        const std::vector<std::string> picture = readmePicture(name);
        ASSERT_EQ(picture.size(), 21u) << name;
        for (int y = 1; y <= 21; ++y) {
            for (int x = 1; x <= 38; ++x) {
                // The code is used as an index, which holds because the reader delivers only 0, 1
                // and 2 to inner cells.
                const char shown = ".#T"[grid(x, y)];
                EXPECT_EQ(picture[y - 1][x - 1], shown) << name << " README at " << x << "," << y;
            }
        }
    }
}

TEST_F(ArenaFiles, SampleArenasComeWithAndWithoutTeleporters) {
    std::vector<int> counts;
    for (const char* name : sampleNames) {
        Grid grid;
        const std::string file = std::string(name) + ".VLK";
        put(file, readFile(samplesDir() / file));
        ASSERT_TRUE(read(file, grid));
        // Counts over the whole grid, border included; the border cells are still -7 and add
        // nothing.
        counts.push_back(static_cast<int>(std::count(grid.cells.begin(), grid.cells.end(), 2)));
    }
    // At least one sample must have no teleporters and at least two must have some.
    EXPECT_NE(std::count(counts.begin(), counts.end(), 0), 0);
    EXPECT_GE(std::count_if(counts.begin(), counts.end(), [](int n) { return n > 0; }), 2);
}

}  // namespace
