// SPDX-License-Identifier: GPL-3.0-or-later
// A data file that cannot be loaded: the player's screen shows only the short
// message it always did, and one line for whoever started the game names the
// file, every directory it was looked for in and what was wrong with it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/screens.h"
#include "support/file_contents.h"
#include "support/ordinary_user.h"
#include "support/scenario.h"

namespace fs = std::filesystem;

namespace {

// Starts the game on data files that are absent, damaged or unreadable, and compares what the
// player's terminal and the diagnostics show. The helpers make the file contents, a ReportCase
// says which directory gets them, and inDirectories() writes them and turns the case into Scenario
// options. The game runs while the Scenario is built, so files and permissions must be ready
// before that, and the directories must outlive it. filledIn() then puts the real directory names
// into the expected line.
const std::string dataFileMessage = "Files dati mancanti o incompleti.";

std::string shipped(const std::string& name) {
    return readFile(fs::path(VELKARDS_DATA_DIR) / name);
}

// The shipped tiles' numbers with number `at` (counting from 1) replaced by
// `text`, or the file cut after `count` numbers.
std::string tileNumbers(int count, int at = 0, const std::string& text = "") {
    // Commas and line ends become blanks, so that >> can take the numbers one by one; each is
    // written back on a line of its own. The count starts at 1, so the default `at` of 0 replaces
    // nothing. tileNumbers(482) gives a file one number short of 483.
    std::string all = shipped("VLKDATI.DAT");
    for (char& c : all) {
        if (c == ',' || c == '\r' || c == '\n') c = ' ';
    }
    std::istringstream in(all);
    std::string out;
    std::string number;
    for (int n = 1; n <= count && in >> number; ++n)
        out += (n == at ? text : number) + "\r\n";
    return out;
}

// `length` goes into the header and `dataBytes` is what really follows, so the two can disagree.
// The length is stored low byte first in bytes 5 and 6: 1000 is 0x03E8, written as E8 03.
std::string picture(std::uint16_t length, std::size_t dataBytes) {
    // A list of characters keeps the zero bytes; a plain string literal would end at the first
    // one.
    std::string file{'\xFD',
                     '\x00',
                     '\xB8',
                     '\x00',
                     '\x00',
                     static_cast<char>(length & 0xFF),
                     static_cast<char>(length >> 8)};
    return file + std::string(dataBytes, '\x55');
}

// Resolves symbolic links, since the temporary directory may be reached through one and the
// expected line is compared letter for letter.
std::string here(const Scenario& play) {
    return fs::canonical(play.dir()).string();
}

// A directory of its own, with `files` in it, removed afterwards.
struct DataDirectory {
    explicit DataDirectory(const std::map<std::string, std::string>& files) {
        // mkdtemp writes the unique letters over the X's in place, so it needs this writable
        // string.
        std::string pattern = (fs::temp_directory_path() / "velkards-data-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary directory");
        path = fs::canonical(pattern);
        for (const auto& [name, bytes] : files)
            std::ofstream(path / name, std::ios::binary) << bytes;
    }
    ~DataDirectory() {
        // With an error code the removal reports trouble here instead of throwing out of a
        // destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

struct ReportCase {
    const char* what;
    std::map<std::string, std::string> here;   // in the current directory
    std::map<std::string, std::string> there;  // in the data directory
    bool useDataDirectory;
    // The line, with {HERE} and {THERE} for the two directories.
    std::string line;
    // Run on the current directory before the game starts.
    std::function<void(const fs::path& here)> prepare = [](const fs::path&) {};
};

// The game in `here` (its current directory), with `c.here` in it, looking for
// its data files there and then in `dataDirectory`.
Scenario::Options inDirectories(const ReportCase& c, const fs::path& here,
                                const fs::path& dataDirectory) {
    for (const auto& [name, bytes] : c.here)
        std::ofstream(here / name, std::ios::binary) << bytes;
    // Runs after the files are written, so a case can change the permissions of one of them or add
    // a directory beside them.
    c.prepare(here);
    Scenario::Options options;
    // The game gets only the files the case has put down; the cases that expect "missing" depend
    // on it.
    options.dataFiles = false;
    options.onDisk = true;
    options.directory = here;
    // An empty path means there is no data directory, and the report then names the current one
    // alone.
    options.dataDirectory = dataDirectory;
    return options;
}

std::string filledIn(std::string line, const std::string& here, const std::string& there) {
    for (const auto& [mark, dir] : {std::pair{"{HERE}", here}, {"{THERE}", there}}) {
        // Repeats because a line can name a directory twice, in the list of places and in the
        // file's path. The search starts from the beginning each time, so a directory name must
        // not contain the mark itself, or the loop would not end.
        for (std::size_t at; (at = line.find(mark)) != std::string::npos;)
            line.replace(at, std::string(mark).size(), dir);
    }
    return line;
}

TEST(DataFileReport, OneLineNamesTheFileTheDirectoriesAndTheFault) {
    const std::string tiles = shipped("VLKDATI.DAT");
    const std::string menu = shipped("vlkmenu.dat");
    // Each case is meant to fail for one reason. The picture cases supply good tiles so that the
    // start gets as far as the picture; 24012 bytes really follow a length of 24012, so only the
    // limit of 24010 refuses it. When a file is found in the current directory the data directory
    // is not named, and the path shows the name as spelled on disk.
    const std::vector<ReportCase> cases = {
        {"tile file missing, no data directory",
         {{"vlkmenu.dat", menu}},
         {},
         false,
         "data file VLKDATI.DAT (looked for in {HERE}): missing"},
        {"tile file missing in both directories",
         {},
         {{"vlkmenu.dat", menu}},
         true,
         "data file VLKDATI.DAT (looked for in {HERE}, then {THERE}): missing"},
        {"tile file of 482 numbers in the data directory",
         {},
         {{"VLKDATI.DAT", tileNumbers(482)}, {"vlkmenu.dat", menu}},
         true,
         "data file VLKDATI.DAT (looked for in {HERE}, then {THERE}): {THERE}/VLKDATI.DAT: "
         "number 483 of 483: the file ends before it"},
        {"tile number 101 too big, found here first",
         {{"vlkdati.dat", tileNumbers(483, 101, "40000")}},
         {{"VLKDATI.DAT", tiles}, {"vlkmenu.dat", menu}},
         true,
         "data file VLKDATI.DAT (looked for in {HERE}): {HERE}/vlkdati.dat: "
         "number 101 of 483: 40000 is outside -32768..32767"},
        {"tile number below the range",
         {{"VLKDATI.DAT", tileNumbers(483, 7, "-32769")}, {"vlkmenu.dat", menu}},
         {},
         false,
         "data file VLKDATI.DAT (looked for in {HERE}): {HERE}/VLKDATI.DAT: "
         "number 7 of 483: -32769 is outside -32768..32767"},
        {"letters in the tile file",
         {{"VLKDATI.DAT", tileNumbers(483, 51, "12ab")}, {"vlkmenu.dat", menu}},
         {},
         false,
         "data file VLKDATI.DAT (looked for in {HERE}): {HERE}/VLKDATI.DAT: "
         "number 51 of 483: \"12ab\" is not a number"},
        {"a directory under the tile file's name",
         {{"vlkmenu.dat", menu}},
         {},
         false,
         "data file VLKDATI.DAT (looked for in {HERE}): {HERE}/VLKDATI.DAT: is a directory",
         [](const fs::path& here) { fs::create_directory(here / "VLKDATI.DAT"); }},
        {"picture missing",
         {{"VLKDATI.DAT", tiles}},
         {{"VLKDATI.DAT", tiles}},
         true,
         "data file vlkmenu.dat (looked for in {HERE}, then {THERE}): missing"},
        {"picture shorter than its header",
         {{"VLKDATI.DAT", tiles}, {"vlkmenu.dat", menu.substr(0, 6)}},
         {},
         false,
         "data file vlkmenu.dat (looked for in {HERE}): {HERE}/vlkmenu.dat: "
         "6 bytes, shorter than the 7-byte header"},
        {"picture shorter than its length field",
         {{"VLKDATI.DAT", tiles}},
         {{"VLKMENU.DAT", picture(1000, 999)}},
         true,
         "data file vlkmenu.dat (looked for in {HERE}, then {THERE}): {THERE}/VLKMENU.DAT: "
         "its length field gives 1000 bytes, but only 999 follow the header"},
        {"picture length beyond the menu picture",
         {{"VLKDATI.DAT", tiles}, {"vlkmenu.dat", picture(24012, 24012)}},
         {},
         false,
         "data file vlkmenu.dat (looked for in {HERE}): {HERE}/vlkmenu.dat: "
         "its length field gives 24012 bytes, more than the 24010 the picture can hold"},
    };
    for (const ReportCase& c : cases) {
        DataDirectory current({});
        // Made for every case, but passed on only when the case uses it; otherwise its files have
        // no effect.
        DataDirectory there(c.there);
        // Declared after both directories, so the game is gone before they are removed.
        Scenario play(inDirectories(c, current.path, c.useDataDirectory ? there.path : fs::path()));
        EXPECT_TRUE(play.finished()) << c.what;
        // The terminal gets an empty line and the short message, with no hint of the file or the
        // fault.
        EXPECT_EQ(play.terminal(), (std::vector<std::string>{"", dataFileMessage})) << c.what;
        // Comparing the whole list also catches a second diagnostic line.
        EXPECT_EQ(play.diagnostics(),
                  (std::vector<std::string>{filledIn(c.line, here(play), there.path.string())}))
            << c.what;
    }
}

// Root reads every file, so the game runs as an ordinary user in a child of
// its own here, and sends what it saw.
TEST(DataFileReport, AnUnreadableFileSaysWhy) {
    const ChildRun child = runInChild(true, [] {
        const ReportCase c{
            "unreadable picture",
            {{"VLKDATI.DAT", shipped("VLKDATI.DAT")}, {"vlkmenu.dat", shipped("vlkmenu.dat")}},
            {},
            false,
            "",
            [](const fs::path& here) { fs::permissions(here / "vlkmenu.dat", fs::perms::none); }};
        // Collects text and checks nothing in the child; the expectations are made in the parent,
        // where the test is running. The directory comes first because the parent has no other way
        // to learn its name.
        std::string said;
        {
            // The inner block ends the game and removes the directory before the text is returned.
            DataDirectory current({});
            Scenario play(inDirectories(c, current.path, {}));
            said = here(play) + "\n";
            for (const std::string& line : play.terminal())
                said += "terminal: " + line + "\n";
            for (const std::string& line : play.diagnostics())
                said += "diagnostic: " + line + "\n";
        }
        return said;
    });
    if (child.couldNotBecomeOrdinaryUser) GTEST_SKIP() << "cannot become user 65534";
    // Stops here if the child broke off, since its text would then be incomplete.
    ASSERT_TRUE(child.ranToItsEnd) << "status " << child.status;

    const std::string& said = child.said;
    const std::string dir = said.substr(0, said.find('\n'));
    EXPECT_EQ(said, dir + "\n" + "terminal: \n" + "terminal: " + dataFileMessage + "\n" +
                        "diagnostic: data file vlkmenu.dat (looked for in " + dir + "): " + dir +
                        "/vlkmenu.dat: Permission denied\n");
}

// The current directory and the data directory are the same: it is looked in
// once. A start that finds everything says nothing.
TEST(DataFileReport, OneDirectoryIsNamedOnceAndAGoodStartSaysNothing) {
    DataDirectory current({});
    Scenario::Options options;
    options.dataFiles = false;
    options.onDisk = true;
    options.directory = current.path;
    // The same directory spelled differently; comparing the two paths as text would take them for
    // two places.
    options.dataDirectory = current.path / ".";
    Scenario missing(options);
    EXPECT_EQ(missing.diagnostics(),
              (std::vector<std::string>{"data file VLKDATI.DAT (looked for in " + here(missing) +
                                        "): missing"}));

    // Default options give the game its data files, so it starts, keeps running and leaves the
    // diagnostics empty.
    Scenario good;
    EXPECT_FALSE(good.finished());
    EXPECT_TRUE(good.diagnostics().empty());
}

}  // namespace
