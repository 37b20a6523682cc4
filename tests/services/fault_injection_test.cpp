// SPDX-License-Identifier: GPL-3.0-or-later
// The file services under faults, as a player meets them in the arena editor and
// on the parameters screen: a full disk, a failing write, a read-only directory,
// a file that vanishes, turns out to be a directory or a pipe, may not be read or
// written, or changes size while it is read. Each row runs in a child process of
// its own (limits and lost privileges must not leak into other rows) and tells
// what the player saw and what survived.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/file_contents.h"
#include "support/ordinary_user.h"
#include "support/scenario.h"

namespace fs = std::filesystem;

namespace {

const std::string writeError = "ERRORE NELLA SCRITTURA DEL FILE         ";
const std::string readError = "ERRORE NELLA LETTURA                    ";
const std::string editorMenu = "- EDITOR ARENE -                        ";

// An arena file: `code(x, y)` for each inner cell, one number a line.
std::string arenaText(const std::function<int(int, int)>& code, const std::string& pad = "") {
    std::string text;
    for (int y = 1; y <= 21; ++y) {
        for (int x = 1; x <= 38; ++x)
            text += pad + std::to_string(code(x, y)) + "\r\n";
    }
    return text;
}

// The arena that stands on disk before each save: a wall along row 1.
const std::string oldArena = arenaText([](int, int y) { return y == 1 ? 1 : 0; });
// Another arena to choose on the parameters screen: walls down column 5.
const std::string otherArena = arenaText([](int x, int) { return x == 5 ? 1 : 0; });

std::string dataFile(const std::string& name) {
    return readFile(fs::path(VELKARDS_DATA_DIR) / name);
}

// What a row found wrong; sent to the parent as lines.
struct Findings {
    std::vector<std::string> lines;
    void expect(bool ok, const std::string& what) {
        if (!ok) lines.push_back(what);
    }
    void expectRow(const Scenario& play, int row, const std::string& text) {
        expect(play.textRow(row) == text, "row " + std::to_string(row) + " shows '" +
                                              play.textRow(row) + "', not '" + text + "'");
    }
};

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string joined(const std::vector<std::string>& names) {
    std::string all;
    for (const std::string& n : names)
        all += (all.empty() ? "" : " ") + n;
    return all;
}

// Nothing in the directory but the data files and `expected`: no temporary file
// of a failed save is left behind.
void expectOnly(Findings& f, const Scenario& play, std::vector<std::string> expected) {
    expected.push_back("VLKDATI.DAT");
    expected.push_back("vlkmenu.dat");
    std::sort(expected.begin(), expected.end());
    const auto found = entries(play.dir());
    f.expect(found == expected, "directory holds: " + joined(found));
}

// Menu -> editor, a wall at (1, 1) placed, back at the command menu.
void buildInEditor(Scenario& play) {
    play.key("E").keys("E", "TAB", "X");
}

void saveAs(Scenario& play, const std::string& name) {
    play.key("S").type(name).key("ENTER");
}

// A save that fails: the error, then after a key the prompt again, and Enter on
// the empty name back to the menu with the arena the player built.
void expectFailedSave(Findings& f, Scenario& play) {
    f.expectRow(play, 1, writeError);
    play.key("SPACE").key("ENTER");
    f.expectRow(play, 1, editorMenu);
    f.expect(play.cell(1, 1) == '#', "the arena built in the editor was lost");
}

// Parameters screen: menu -> P -> L, the listing shown, waiting for a name.
void openLoadPage(Scenario& play) {
    play.key("P").key("L");
}

// On the load page: types the name; a read error is dismissed and the page left.
// Returns whether the error was shown.
bool loadOnParameters(Scenario& play, const std::string& name) {
    play.type(name).key("ENTER");
    const bool failed = play.textRow(24).substr(10, 20) == "ERRORE NELLA LETTURA";
    if (failed) play.key("SPACE").key("ENTER");
    return failed;
}

bool chosenIs(const Game& game, const std::string& file) {
    Grid expected;
    std::istringstream in(file);
    for (int y = 1; y <= 21; ++y) {
        for (int x = 1; x <= 38; ++x) {
            int code = 0;
            in >> code;
            expected(x, y) = static_cast<std::int16_t>(code);
        }
    }
    for (int y = 1; y <= 21; ++y) {
        for (int x = 1; x <= 38; ++x) {
            if (game.chosenGrid(x, y) != expected(x, y)) return false;
        }
    }
    return true;
}

// Chooses OTHER on the parameters screen first, so that a failed load has an
// earlier choice to keep.
void chooseOther(Findings& f, Scenario& play) {
    openLoadPage(play);
    f.expect(!loadOnParameters(play, "OTHER"), "OTHER.VLK did not load");
}

void expectOtherStillChosen(Findings& f, Scenario& play) {
    const MatchSettings& s = play.game().settings;
    f.expect(s.arenaKind == 2 && s.arenaFileName == "OTHER", "the earlier choice was lost");
    f.expect(chosenIs(play.game(), otherArena), "chosenGrid no longer holds OTHER");
}

struct FaultRow {
    const char* fault;
    bool unprivileged;  // needs the permission checks a root process skips
    std::map<std::string, std::string> files;
    std::function<void(Scenario&, Findings&)> run;
};

const std::vector<FaultRow>& faultRows() {
    static const std::vector<FaultRow> rows = {
        {"disk full in the middle of a save over an existing arena",
         false,
         {{"ARENA.VLK", oldArena}},
         [](Scenario& play, Findings& f) {
             buildInEditor(play);
             // Files may grow to 1000 bytes: the new arena (2394) cannot fit.
             const rlimit limit{1000, 1000};
             ::signal(SIGXFSZ, SIG_IGN);
             ::setrlimit(RLIMIT_FSIZE, &limit);
             saveAs(play, "ARENA");
             expectFailedSave(f, play);
             f.expect(play.file("ARENA.VLK") == oldArena, "the old arena did not survive");
             expectOnly(f, play, {"ARENA.VLK"});
         }},
        {"a write error at the 400th number",
         false,
         {{"ARENA.VLK", oldArena}},
         [](Scenario& play, Findings& f) {
             buildInEditor(play);
             play.faults().failWritesFrom = 400;
             saveAs(play, "ARENA");
             expectFailedSave(f, play);
             f.expect(play.file("ARENA.VLK") == oldArena, "the old arena did not survive");
             expectOnly(f, play, {"ARENA.VLK"});
             // The next save, with the disk well again, goes through.
             play.faults().failWritesFrom = 0;
             saveAs(play, "ARENA");
             f.expectRow(play, 1, editorMenu);
             f.expect(play.file("ARENA.VLK").substr(0, 6) == "1\r\n0\r\n", "second save lost");
         }},
        {"a read-only directory",
         true,
         {{"ARENA.VLK", oldArena}},
         [](Scenario& play, Findings& f) {
             buildInEditor(play);
             fs::permissions(play.dir(), fs::perms(0555));
             saveAs(play, "ARENA");
             expectFailedSave(f, play);
             saveAs(play, "NEW");
             expectFailedSave(f, play);
             fs::permissions(play.dir(), fs::perms(0755));
             f.expect(play.file("ARENA.VLK") == oldArena, "the old arena did not survive");
             expectOnly(f, play, {"ARENA.VLK"});
         }},
        {"a write-protected arena file",
         true,
         {{"ARENA.VLK", oldArena}},
         [](Scenario& play, Findings& f) {
             fs::permissions(play.dir() / "ARENA.VLK", fs::perms(0444));
             buildInEditor(play);
             saveAs(play, "ARENA");
             expectFailedSave(f, play);
             f.expect(play.file("ARENA.VLK") == oldArena, "the protected arena was replaced");
             expectOnly(f, play, {"ARENA.VLK"});
         }},
        {"permission denied on reading",
         true,
         {{"ARENA.VLK", oldArena}, {"OTHER.VLK", otherArena}},
         [](Scenario& play, Findings& f) {
             fs::permissions(play.dir() / "ARENA.VLK", fs::perms::none);
             chooseOther(f, play);
             play.key("L");
             f.expect(loadOnParameters(play, "ARENA"), "parameters: no read error shown");
             expectOtherStillChosen(f, play);
             play.key("SPACE").key("E").key("L").type("ARENA").key("ENTER");
             f.expectRow(play, 1, readError);
             play.key("SPACE").key("ENTER");
             f.expect(play.arena()[11].substr(1, 38) == std::string(38, '.'),
                      "editor: the arena is not empty after the failed load");
             fs::permissions(play.dir() / "ARENA.VLK", fs::perms(0644));
             f.expect(play.file("ARENA.VLK") == oldArena, "the unreadable file was changed");
         }},
        {"the file removed between the listing and the load",
         false,
         {{"ARENA.VLK", oldArena}, {"OTHER.VLK", otherArena}},
         [](Scenario& play, Findings& f) {
             chooseOther(f, play);
             play.key("L");
             f.expect(play.shows("ARENA   .VLK"), "the listing does not show ARENA.VLK");
             fs::remove(play.dir() / "ARENA.VLK");
             f.expect(loadOnParameters(play, "ARENA"), "no read error shown");
             expectOtherStillChosen(f, play);
         }},
        {"the file shrinks between the listing and the load",
         false,
         {{"ARENA.VLK", oldArena}, {"OTHER.VLK", otherArena}},
         [](Scenario& play, Findings& f) {
             chooseOther(f, play);
             play.key("L");
             fs::resize_file(play.dir() / "ARENA.VLK", 1000);
             f.expect(loadOnParameters(play, "ARENA"), "no read error shown");
             expectOtherStillChosen(f, play);
         }},
        {"the file grows between the listing and the load",
         false,
         {{"ARENA.VLK", oldArena}, {"OTHER.VLK", otherArena}},
         [](Scenario& play, Findings& f) {
             chooseOther(f, play);
             play.key("L");
             std::ofstream(play.dir() / "ARENA.VLK", std::ios::app) << "2\r\n2\r\n2\r\n2\r\n";
             f.expect(!loadOnParameters(play, "ARENA"), "the grown file did not load");
             f.expect(chosenIs(play.game(), oldArena), "chosenGrid is not the file's arena");
             f.expect(play.game().settings.arenaFileName == "ARENA", "arenaFileName not ARENA");
         }},
        {"the file grows and shrinks while it is read",
         false,
         {{"OTHER.VLK", otherArena}},
         [](Scenario& play, Findings& f) {
             // Blanks before every number make the file 1.6 MB, read in many
             // pieces while another thread keeps cutting and rewriting it.
             const std::string big =
                 arenaText([](int x, int y) { return (x * y) % 2; }, std::string(2000, ' '));
             const fs::path path = play.dir() / "ARENA.VLK";
             std::ofstream(path, std::ios::binary) << big;
             chooseOther(f, play);
             // First it only grows and shrinks beyond its 798th number: every
             // load must succeed. Then it is cut short and rewritten from the
             // start: a load either fails and keeps the choice, or is whole.
             int loads = 0, errors = 0;
             for (const bool cutShort : {false, true}) {
                 std::atomic<bool> stop = false;
                 std::thread writer([&] {
                     const std::string tail(65536, '2');
                     while (!stop) {
                         const int fd = ::open(path.c_str(), O_WRONLY | (cutShort ? O_TRUNC : 0));
                         if (fd < 0) break;
                         if (!cutShort &&
                             (::ftruncate(fd, static_cast<off_t>(big.size())) != 0 ||
                              ::lseek(fd, 0, SEEK_END) < 0 || ::write(fd, "\r\n", 2) < 0 ||
                              ::write(fd, tail.data(), tail.size()) < 0)) {
                             ::close(fd);
                             break;
                         }
                         for (std::size_t at = 0; cutShort && at < big.size() && !stop;
                              at += 65536) {
                             const std::size_t n = std::min<std::size_t>(65536, big.size() - at);
                             if (::write(fd, big.data() + at, n) < 0) break;
                         }
                         ::close(fd);
                     }
                 });
                 for (int i = 0; i < 20; ++i) {
                     play.key("L");
                     const bool failed = loadOnParameters(play, "ARENA");
                     const MatchSettings& s = play.game().settings;
                     if (failed) {
                         ++errors;
                         f.expect(cutShort, "a load failed while the 798 numbers stood");
                         f.expect(s.arenaFileName == (loads ? "ARENA" : "OTHER"),
                                  "a failed read changed the choice");
                     } else {
                         ++loads;
                         f.expect(s.arenaFileName == "ARENA", "a load did not set the name");
                         f.expect(chosenIs(play.game(), big), "a load chose a mixed arena");
                     }
                 }
                 stop = true;
                 writer.join();
             }
             f.expect(loads + errors == 40, "not every load ended");
             std::cout << "  while rewritten: " << loads << " whole loads, " << errors
                       << " read errors" << std::endl;
         }},
        {"the arena's name is taken by a directory",
         false,
         {},
         [](Scenario& play, Findings& f) {
             fs::create_directory(play.dir() / "ARENA.VLK");
             play.key("E").key("L").type("ARENA").key("ENTER");
             f.expectRow(play, 1, readError);
             play.key("SPACE").key("ENTER");
             play.keys("E", "TAB", "X");
             saveAs(play, "ARENA");
             expectFailedSave(f, play);
             f.expect(fs::is_directory(play.dir() / "ARENA.VLK") &&
                          fs::is_empty(play.dir() / "ARENA.VLK"),
                      "the directory was touched");
             expectOnly(f, play, {"ARENA.VLK"});
         }},
        {"the arena's name is taken by a named pipe",
         false,
         {{"OTHER.VLK", otherArena}},
         [](Scenario& play, Findings& f) {
             // Opening a pipe nobody writes to would block for ever.
             ::mkfifo((play.dir() / "ARENA.VLK").c_str(), 0644);
             chooseOther(f, play);
             play.key("L");
             f.expect(loadOnParameters(play, "ARENA"), "no read error shown");
             expectOtherStillChosen(f, play);
         }},
        {"a directory that cannot be listed",
         true,
         {{"ARENA.VLK", oldArena}},
         [](Scenario& play, Findings& f) {
             fs::permissions(play.dir(), fs::perms(0311));
             play.key("E").key("I");
             f.expect(play.shows("NESSUN FILE PRESENTE"), "editor list: no 'NESSUN FILE'");
             play.key("SPACE").key("X");
             openLoadPage(play);
             f.expect(play.shows("NESSUN FILE PRESENTE"), "parameters: no 'NESSUN FILE'");
             // A name typed still opens the file.
             f.expect(!loadOnParameters(play, "ARENA"), "the unlisted file did not load");
             f.expect(chosenIs(play.game(), oldArena), "chosenGrid is not ARENA");
             fs::permissions(play.dir(), fs::perms(0755));
         }},
    };
    return rows;
}

class FaultInjection : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FaultInjection, PlayerSeesTheErrorAndNothingIsLost) {
    const FaultRow& row = faultRows()[GetParam()];
    SCOPED_TRACE(row.fault);
    const std::map<std::string, std::string> data = {{"VLKDATI.DAT", dataFile("VLKDATI.DAT")},
                                                     {"vlkmenu.dat", dataFile("vlkmenu.dat")}};

    const ChildRun child = runInChild(row.unprivileged, [&] {
        Findings findings;
        Scenario::Options options;
        options.onDisk = true;
        options.dataFiles = false;
        options.files = data;
        options.files.insert(row.files.begin(), row.files.end());
        Scenario play(options);
        row.run(play, findings);
        findings.expect(!play.finished(), "the game ended");
        if (::testing::Test::HasFailure()) findings.lines.push_back("the scenario failed");
        std::string out;
        for (const std::string& line : findings.lines)
            out += line + "\n";
        return out;
    });
    if (child.couldNotBecomeOrdinaryUser) {
        GTEST_SKIP() << "runs as root and cannot become user 65534 to meet permission faults";
    }
    ASSERT_TRUE(child.ranToItsEnd) << "the row's process died (status " << child.status << ")";
    EXPECT_EQ(child.said, "") << row.fault;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultInjection,
                         ::testing::Range<std::size_t>(0, faultRows().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name = faultRows()[info.param].fault;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
