// SPDX-License-Identifier: GPL-3.0-or-later
// Where the arena files are kept: the directory chosen for a terminal, the
// desktop and a named one; the desktop's directory made on first start with the
// sample arenas; a directory that cannot be used; and the game saving, listing
// and loading there.
#include "services/arena_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <set>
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

const fs::path samples = fs::path(VELKARDS_SOURCE_DIR) / "arenas";
// Padded with spaces to the 40 columns of a text row, because it is compared for equality with the
// whole row.
const std::string writeError = "ERRORE NELLA SCRITTURA DEL FILE         ";

// A directory is listed in no particular order, so the names go into a set that can be compared
// directly. A directory that cannot be opened throws.
std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// Only names ending in .VLK count, so another file beside the samples is neither expected in a new
// directory nor allowed there.
std::set<std::string> sampleNames() {
    std::set<std::string> names;
    for (const std::string& name : entries(samples)) {
        if (name.ends_with(".VLK")) names.insert(name);
    }
    return names;
}

// A fresh directory for one test, removed afterwards.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        // mkdtemp writes the chosen name over the X's, so it needs a string it can change. If it
        // fails, path_ stays empty.
        std::string pattern = (fs::temp_directory_path() / "velkards-arenas-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    ~TemporaryDirectory() {
        // Errors go into `ec` and are ignored, since an exception must not leave a destructor. The
        // owner's rights are added first because removing entries needs write permission on the
        // directory.
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// What the game would say on preparing `dir`, a line each.
std::string said(const std::vector<std::string>& problems) {
    // A problem "x" becomes "velkards: x" and a line end. No problems give an empty string, which
    // the tests below take as success.
    std::string lines;
    for (const std::string& problem : problems)
        lines += "velkards: " + problem + "\n";
    return lines;
}

std::string prepared(const fs::path& dir) {
    return said(prepareArenaDirectory(dir, samples));
}

TEST(ArenaDirectory, ChosenByHowTheGameWasStarted) {
    const std::string here = fs::current_path().string();
    struct Case {
        const char* what;
        ArenaDirectoryChoice choice;
        UserDirectories user;
        std::optional<fs::path> expected;
    };
    // nullopt and an empty path are different results: the first belongs to a start from a
    // terminal, the second to a desktop start with no home to build on. A relative XDG_DATA_HOME
    // such as "data" is passed over, which leaves /home/p/.local/share as the base.
    const std::vector<Case> cases = {
        {"from a terminal", {}, {"/data", "/home/p"}, std::nullopt},
        {"desktop", {"", true}, {"/data", "/home/p"}, "/data/velkards/arenas"},
        {"desktop without XDG_DATA_HOME",
         {"", true},
         {"", "/home/p"},
         "/home/p/.local/share/velkards/arenas"},
        {"desktop with a relative XDG_DATA_HOME",
         {"", true},
         {"data", "/home/p"},
         "/home/p/.local/share/velkards/arenas"},
        {"desktop without any home", {"", true}, {"", ""}, fs::path()},
        {"named", {"/games/arenas", false}, {"/data", "/home/p"}, "/games/arenas"},
        {"named wins over the desktop",
         {"/games/arenas", true},
         {"/data", "/home/p"},
         "/games/arenas"},
        {"named relative to the current directory", {"mine", false}, {}, here + "/mine"},
        {"named under the home directory", {"~/Arene", false}, {"", "/home/p"}, "/home/p/Arene"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(arenaDirectory(c.choice, c.user), c.expected) << c.what;
    }
}

TEST(ArenaDirectory, FirstStartMakesItPrivateWithTheSampleArenas) {
    TemporaryDirectory home;
    // None of the three levels below the temporary directory exists yet, so the parents have to be
    // made too.
    const fs::path dir = home.path() / "data" / "velkards" / "arenas";
    EXPECT_EQ(prepared(dir), "");
    ASSERT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(entries(dir), sampleNames());
    // Without a fixed count, an empty sample directory would let the comparison above and the loop
    // below pass with nothing copied.
    EXPECT_EQ(sampleNames().size(), 5u);
    for (const std::string& name : sampleNames()) {
        EXPECT_EQ(readFile(dir / name), readFile(samples / name)) << name;
        struct stat sample {};
        struct stat copy {};
        ASSERT_EQ(::stat((samples / name).c_str(), &sample), 0);
        ASSERT_EQ(::stat((dir / name).c_str(), &copy), 0);
        // The mask 07777 keeps the permission bits with setuid, setgid and sticky, and drops the
        // file type.
        EXPECT_EQ(copy.st_mode & 07777, sample.st_mode & 07777) << name << ": as cp copies it";
    }
    // Every directory made on the way must be private, not just the last. The temporary directory
    // itself is left out, as mkdtemp made it.
    for (const fs::path& made : {dir, dir.parent_path(), dir.parent_path().parent_path()}) {
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }
}

TEST(ArenaDirectory, AnExistingDirectoryIsLeftAsThePlayerHasIt) {
    TemporaryDirectory home;
    const fs::path mine = home.path() / "with-mine";
    fs::create_directory(mine);
    std::ofstream(mine / "CROCE.VLK") << "the player's own";
    // An empty directory shows that existence alone decides: the samples go only into a directory
    // that had to be made.
    const fs::path emptied = home.path() / "emptied";
    fs::create_directory(emptied);

    EXPECT_EQ(prepared(mine), "");
    EXPECT_EQ(prepared(emptied), "");
    EXPECT_EQ(entries(mine), std::set<std::string>{"CROCE.VLK"});
    EXPECT_EQ(readFile(mine / "CROCE.VLK"), "the player's own");
    EXPECT_TRUE(fs::is_empty(emptied));  // the player removed the samples: they stay away
}

TEST(ArenaDirectory, StartingAgainCopiesNothingMore) {
    TemporaryDirectory home;
    const fs::path dir = home.path() / "arenas";
    EXPECT_EQ(prepared(dir), "");
    // One file removed and one changed cover both ways a second copying could undo the player's
    // work.
    fs::remove(dir / "ZIGZAG.VLK");
    std::ofstream(dir / "CROCE.VLK") << "changed";
    EXPECT_EQ(prepared(dir), "");
    EXPECT_FALSE(fs::exists(dir / "ZIGZAG.VLK"));
    EXPECT_EQ(readFile(dir / "CROCE.VLK"), "changed");
}

TEST(ArenaDirectory, MissingSamplesAreReported) {
    TemporaryDirectory home;
    const std::string errors =
        said(prepareArenaDirectory(home.path() / "arenas", home.path() / "no-samples"));
    // The directory is made even though there is nothing to put in it.
    EXPECT_TRUE(fs::is_directory(home.path() / "arenas"));
    // Looks for a part of the message only, so text before or after it may vary.
    EXPECT_NE(errors.find("no sample arenas in " + (home.path() / "no-samples").string()),
              std::string::npos)
        << errors;
}

// The game keeping its arena names in `dir`, on the main menu; an empty path
// is no directory at all.
Scenario::Options inDirectory(const fs::path& dir) {
    Scenario::Options options;
    options.onDisk = true;
    options.arenaDirectory = dir;
    // Turns the empty path that arenaDirectory() gives when there is no home into the scenario's
    // own setting for that case.
    options.noArenaDirectory = dir.empty();
    return options;
}

void saveInEditor(Scenario& play, const std::string& name) {
    // Has to start from the main menu, where the first E opens the editor. S then asks for the
    // name, and the game is left in the editor, or showing the error if the save failed.
    play.key("E").key("E").key("TAB").key("X");  // one wall at (1, 1)
    play.key("S").type(name).key("ENTER");
}

TEST(ArenaDirectory, TheGameSavesListsAndLoadsItsArenasThere) {
    TemporaryDirectory home;
    const fs::path dir = home.path() / "arenas";
    ASSERT_EQ(prepared(dir), "");
    Scenario play(inDirectory(dir));
    saveInEditor(play, "MINE");
    // The editor's title in row 1 means the save went through; a failed one shows writeError in
    // that row.
    EXPECT_EQ(play.textRow(1), "- EDITOR ARENE -                        ");
    // The file has one number to a line, ended by CR and LF. The wall at (1, 1) is the first cell,
    // so the text begins with 1.
    EXPECT_EQ(readFile(dir / "MINE.VLK").substr(0, 3), "1\r\n");
    EXPECT_FALSE(play.hasFile("MINE.VLK"));  // nothing in the current directory

    play.key("I");
    // A row has 40 columns, so a longer path can be matched only by its first 40 characters.
    EXPECT_TRUE(play.shows(dir.string().substr(0, 40)));
    // Names are listed padded to eight characters before the extension: COLONNE gets one space,
    // MINE four.
    EXPECT_TRUE(play.shows("COLONNE .VLK"));
    EXPECT_TRUE(play.shows("MINE    .VLK"));
    play.key("SPACE").key("X");

    // The name is typed in lower case and without an extension, and must still find ZIGZAG.VLK and
    // be kept in capitals.
    play.key("P").key("L").type("zigzag").key("ENTER");
    EXPECT_EQ(play.game().settings.arenaFileName, "ZIGZAG");
}

TEST(ArenaDirectory, DataFilesInTheCurrentDirectoryStillLoad) {
    TemporaryDirectory home;
    Scenario::Options options = inDirectory(home.path());
    // With dataFiles off, the two data files are supplied through `files` instead, while the arena
    // directory is somewhere else.
    options.dataFiles = false;
    options.files = {{"VLKDATI.DAT", readFile(fs::path(VELKARDS_DATA_DIR) / "VLKDATI.DAT")},
                     {"vlkmenu.dat", readFile(fs::path(VELKARDS_DATA_DIR) / "vlkmenu.dat")}};
    Scenario play(options);
    EXPECT_FALSE(play.finished());
    EXPECT_TRUE(play.terminal().empty());
}

// Whatever is wrong with the directory, the player is told which it is, the
// game starts and a save fails with the game's own write error.
bool unusableDirectoryIsReportedAndSavesFail(const fs::path& dir, const std::string& said,
                                             std::string& why) {
    // Inside this function the parameter `said` hides the function said(), which is reached
    // through prepared(). Results go back as a bool and `why` rather than through EXPECT, because
    // the function also runs in a child process, whose GoogleTest failures the parent would not
    // see.
    const std::string errors = prepared(dir);
    if (errors.find(said) == std::string::npos) {
        why = "stderr said: " + errors;
        return false;
    }
    Scenario play(inDirectory(dir));
    if (play.finished()) {
        why = "the game did not start";
        return false;
    }
    saveInEditor(play, "LOST");
    if (play.textRow(1) != writeError) {
        why = "row 1 shows " + play.textRow(1);
        return false;
    }
    // SPACE dismisses the error, ENTER leaves the name prompt and X leaves the editor. The game
    // must still be running afterwards.
    play.key("SPACE").key("ENTER").key("X");
    if (play.finished()) {
        why = "the game ended";
        return false;
    }
    return true;
}

TEST(ArenaDirectory, UnusableDirectoriesAreReportedAndTheGameStillStarts) {
    TemporaryDirectory home;
    const fs::path file = home.path() / "a-file";
    std::ofstream(file) << "not a directory";
    const fs::path readOnly = home.path() / "read-only";
    fs::create_directory(readOnly);
    fs::permissions(readOnly, fs::perms(0555));

    struct Case {
        const char* what;
        fs::path dir;
        std::string said;
    };
    // These cases fail for root as well, so they run in this process. The empty path stands for a
    // start with no home at all.
    const std::vector<Case> cases = {
        {"a file in its place", file,
         "the arena directory " + file.string() + " is not a directory"},
        {"a file in the way of its parent", file / "velkards" / "arenas",
         "the arena directory " + (file / "velkards" / "arenas").string() +
             " cannot be created (Not a directory)"},
        {"no home directory", fs::path(), "neither XDG_DATA_HOME nor HOME is set"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_TRUE(unusableDirectoryIsReportedAndSavesFail(c.dir, c.said, why))
            << c.what << ": " << why;
    }

    // Permission bits do not stop root, so these two cases are kept apart and run in a child.
    const std::vector<Case> unprivileged = {
        {"a read-only directory", readOnly,
         "the arena directory " + readOnly.string() + " cannot be written (Permission denied)"},
        {"inside a read-only directory", readOnly / "arenas",
         "the arena directory " + (readOnly / "arenas").string() +
             " cannot be created (Permission denied)"},
    };
    // mkdtemp makes the directory with mode 0700. Another user could not pass through it, and the
    // refusal would come from here instead of from the read-only directory under test.
    fs::permissions(home.path(), fs::perms(0755));
    for (const Case& c : unprivileged) {
        // Root writes into read-only directories: an ordinary user meets the fault.
        const ChildRun child = runInChild(true, [&] {
            // The child reports through the returned string: empty for success, otherwise the
            // reason from `why`.
            std::string why;
            return unusableDirectoryIsReportedAndSavesFail(c.dir, c.said, why) ? std::string()
                                                                               : why;
        });
        // Skipping ends the whole test, but the three cases above have been checked by then.
        if (child.couldNotBecomeOrdinaryUser) {
            GTEST_SKIP() << "cannot run as an ordinary user to meet permission faults";
        }
        // Checked before the text, because an empty text means success only if the child got to
        // its end.
        ASSERT_TRUE(child.ranToItsEnd) << c.what << ": status " << child.status;
        EXPECT_EQ(child.said, "") << c.what;
    }
}

}  // namespace
