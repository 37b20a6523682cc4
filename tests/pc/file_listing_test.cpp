// SPDX-License-Identifier: GPL-3.0-or-later
// The arena file listing as both screens show it: the directory, the names two
// to a row, one more line end, then the free bytes with the cursor left after
// them, so that a listing scrolls its window exactly as far as it must.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/scenario.h"

namespace {

std::string padded(std::string s, std::size_t width = 40) {
    s.resize(std::max(s.size(), width), ' ');
    return s;
}

// AR01, AR02, ...: the listing's order is the order of the numbers.
std::string arenaName(int n) {
    return (n < 10 ? "AR0" : "AR") + std::to_string(n);
}

std::map<std::string, std::string> arenaFiles(int count) {
    std::map<std::string, std::string> files;
    for (int n = 1; n <= count; ++n)
        files[arenaName(n) + ".VLK"] = "0\r\n";
    return files;
}

// The listing of `count` arena files, line by line, up to the line before the
// free bytes: the directory, the rows of two names, the end of the last row.
std::vector<std::string> listingLines(std::string directory, int count) {
    if (directory.size() > 40) directory = "..." + directory.substr(directory.size() - 37);
    std::vector<std::string> lines = {directory};
    std::string row;
    for (int n = 1; n <= count; ++n) {
        row += arenaName(n) + "    .VLK      ";
        if (n % 2 == 0) {
            lines.push_back(row);
            row.clear();
        }
    }
    lines.push_back(row);
    return lines;
}

bool isFreeBytesRow(const std::string& row) {
    const std::size_t end = row.find(" Bytes free");
    return row.size() == 40 && row.front() == ' ' && end != std::string::npos && end > 1 &&
           row.find_first_not_of("0123456789", 1) == end &&
           row.find_first_not_of(' ', end + 11) == std::string::npos;
}

struct ListingCase {
    const char* screen;
    int files;
    int firstLine;     // the listing line on the window's top row
    int freeBytesRow;  // the text row of "Bytes free"
};

struct Window {
    int top;
    int bottom;
};

// Menu -> the screen's listing; the rows the listing may use.
Window showListing(Scenario& play, const std::string& screen) {
    if (screen == "parameters") {
        play.keys("P", "L");
        return {10, 21};
    }
    play.keys("E", "I");
    return {2, 24};
}

constexpr std::string_view freeBytesMark = "<the free bytes>";

// The window's rows as shown, with the row of the free bytes replaced by a mark
// when it has their shape (the number itself changes as the disk fills).
std::vector<std::string> shownRows(const Scenario& play, Window window) {
    std::vector<std::string> rows;
    for (int row = window.top; row <= window.bottom; ++row) {
        const std::string shown = play.textRow(row);
        rows.push_back(isFreeBytesRow(shown) ? std::string(freeBytesMark) : shown);
    }
    return rows;
}

std::vector<std::string> expectedRows(Scenario& play, const ListingCase& c, Window window) {
    const std::vector<std::string> lines = listingLines(*play.memory().arenaDirectory(), c.files);
    std::vector<std::string> rows;
    for (int row = window.top; row <= window.bottom; ++row) {
        if (row < c.freeBytesRow) {
            rows.push_back(
                padded(lines.at(static_cast<std::size_t>(c.firstLine + row - window.top))));
        } else {
            rows.push_back(row == c.freeBytesRow ? std::string(freeBytesMark) : padded(""));
        }
    }
    return rows;
}

TEST(FileListing, EndsWithTheFreeBytesAndScrollsNoFurther) {
    const std::vector<ListingCase> cases = {
        // Twelve rows: 11 lines leave the last row empty, 12 fill them, 18
        // scroll the first six away.
        {"parameters", 17, 0, 20},
        {"parameters", 18, 0, 21},
        {"parameters", 30, 6, 21},
        // Twenty-three rows: 23 lines fill them without scrolling, 25 scroll two.
        {"editor", 17, 0, 12},
        {"editor", 18, 0, 13},
        {"editor", 30, 0, 19},
        {"editor", 40, 0, 24},
        {"editor", 41, 0, 24},
        {"editor", 44, 2, 24},
    };
    for (const ListingCase& c : cases) {
        Scenario::Options options;
        options.files = arenaFiles(c.files);
        Scenario play(options);
        const Window window = showListing(play, c.screen);
        EXPECT_EQ(shownRows(play, window), expectedRows(play, c, window))
            << c.screen << ", " << c.files << " files";
    }
}

// The page goes on below the listing: the prompt rows of the parameters screen
// and the last two rows of the editor's list are left alone.
TEST(FileListing, TheRowsAroundTheWindowStay) {
    Scenario::Options options;
    options.files = arenaFiles(44);
    Scenario params(options);
    showListing(params, "parameters");
    EXPECT_EQ(params.textRow(9), padded(""));
    EXPECT_EQ(params.textRow(22), padded(""));
    EXPECT_EQ(params.textRow(23), "           >>> LOAD ARENA <<<           ");
    EXPECT_EQ(params.textRow(24), "               >_       <               ");

    Scenario editor(options);
    showListing(editor, "editor");
    EXPECT_EQ(editor.textRow(1), padded(""));
    EXPECT_EQ(editor.textRow(25), padded(""));
    editor.key("SPACE");
    EXPECT_EQ(editor.textRow(1), padded("- EDITOR ARENE -"));
}

}  // namespace
