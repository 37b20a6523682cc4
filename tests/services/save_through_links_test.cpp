// SPDX-License-Identifier: GPL-3.0-or-later
// Saving an arena whose name is a symbolic link: the file the link leads to is
// replaced (atomically, from a temporary file beside it) and the link stays a
// link. A link that leads nowhere the save can write is a write error.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/virtual/faulty_file_system.h"
#include "pc/files.h"
#include "services/posix_file_system.h"
#include "support/file_contents.h"
#include "support/scenario.h"

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.insert(it->path().filename().string());
    return names;
}

// A link as it stands: its target as written in it.
std::string linkTarget(const fs::path& link) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(link, ec))) return "(not a link)";
    return fs::read_symlink(link, ec).string();
}

const std::string oldArena = "1\r\n1\r\n";
const std::string newArena = "7\r\n7\r\n";

// Saves newArena as `name`; whether the save went through.
bool save(const std::string& name) {
    PosixFileSystem disk;
    Files files(disk);
    if (!files.openForWriting(name)) return false;
    const bool written = files.writeNumber(7) && files.writeNumber(7);
    return files.closeFile() && written;
}

// The game's directory "game" and beside it "elsewhere", made fresh for each case.
class SaveThroughLinks : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "velkards-links-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = fs::canonical(pattern);
        fresh();
    }
    void TearDown() override {
        fs::current_path(home_);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void fresh() {
        fs::current_path(root_);
        fs::remove_all(game());
        fs::remove_all(elsewhere());
        fs::create_directory(game());
        fs::create_directory(elsewhere());
        fs::current_path(game());
    }
    fs::path game() const { return root_ / "game"; }
    fs::path elsewhere() const { return root_ / "elsewhere"; }

    fs::path home_;
    fs::path root_;
};

struct LinkCase {
    const char* what;
    // Makes the links (in the game's directory, the current one) and files.
    std::function<void(const fs::path& elsewhere)> prepare;
    const char* name;  // saved as
    bool saves;        // the save goes through
    // What must stand afterwards: each link with its target, and the files.
    std::vector<std::pair<std::string, std::string>> links;  // path, target
    std::vector<std::pair<std::string, std::string>> files;  // path, contents
    unsigned mode = 0;  // of the first file, when it is checked
};

TEST_F(SaveThroughLinks, TheLinkStaysAndTheFileItNamesIsSaved) {
    const std::vector<LinkCase> cases = {
        {"a link to a file in another directory",
         [](const fs::path& e) {
             writeFile(e / "REAL.VLK", oldArena);
             ::chmod((e / "REAL.VLK").c_str(), 0640);
             fs::create_symlink("../elsewhere/REAL.VLK", "ARENA.VLK");
         },
         "ARENA.VLK",
         true,
         {{"ARENA.VLK", "../elsewhere/REAL.VLK"}},
         {{"../elsewhere/REAL.VLK", newArena}},
         0640},
        {"a link found in another letter case",
         [](const fs::path& e) {
             writeFile(e / "REAL.VLK", oldArena);
             fs::create_symlink(e / "REAL.VLK", "arena.vlk");
         },
         "ARENA.VLK",
         true,
         {{"arena.vlk", "ELSEWHERE/REAL.VLK"}},
         {{"../elsewhere/REAL.VLK", newArena}}},
        {"a chain of links, relative and absolute",
         [](const fs::path& e) {
             writeFile(e / "REAL.VLK", oldArena);
             fs::create_directory("sub");
             fs::create_symlink(e / "REAL.VLK", "sub/C.LNK");
             fs::create_symlink("sub/C.LNK", "B.LNK");
             fs::create_symlink("B.LNK", "ARENA.VLK");
         },
         "ARENA.VLK",
         true,
         {{"ARENA.VLK", "B.LNK"}, {"B.LNK", "sub/C.LNK"}, {"sub/C.LNK", "ELSEWHERE/REAL.VLK"}},
         {{"../elsewhere/REAL.VLK", newArena}}},
        {"a link to nothing in a directory that exists creates the file",
         [](const fs::path&) { fs::create_symlink("../elsewhere/NEW.VLK", "ARENA.VLK"); },
         "ARENA.VLK",
         true,
         {{"ARENA.VLK", "../elsewhere/NEW.VLK"}},
         {{"../elsewhere/NEW.VLK", newArena}}},
        {"two links that lead to each other",
         [](const fs::path&) {
             fs::create_symlink("B.VLK", "ARENA.VLK");
             fs::create_symlink("ARENA.VLK", "B.VLK");
         },
         "ARENA.VLK",
         false,
         {{"ARENA.VLK", "B.VLK"}, {"B.VLK", "ARENA.VLK"}},
         {}},
        {"a link to itself",
         [](const fs::path&) { fs::create_symlink("ARENA.VLK", "ARENA.VLK"); },
         "ARENA.VLK",
         false,
         {{"ARENA.VLK", "ARENA.VLK"}},
         {}},
        {"a link into a directory that does not exist",
         [](const fs::path&) { fs::create_symlink("../nowhere/NEW.VLK", "ARENA.VLK"); },
         "ARENA.VLK",
         false,
         {{"ARENA.VLK", "../nowhere/NEW.VLK"}},
         {}},
        {"a link into a directory that takes no files",
         [](const fs::path&) { fs::create_symlink("/proc/NEW.VLK", "ARENA.VLK"); },
         "ARENA.VLK",
         false,
         {{"ARENA.VLK", "/proc/NEW.VLK"}},
         {}},
        {"a link to a directory",
         [](const fs::path& e) { fs::create_symlink(e, "ARENA.VLK"); },
         "ARENA.VLK",
         false,
         {{"ARENA.VLK", "ELSEWHERE"}},
         {}},
    };
    for (const LinkCase& c : cases) {
        fresh();
        c.prepare(elsewhere());
        EXPECT_EQ(save(c.name), c.saves) << c.what;

        std::set<std::string> expectedHere;
        std::set<std::string> expectedThere;
        for (auto [path, target] : c.links) {
            if (target.starts_with("ELSEWHERE")) target.replace(0, 9, elsewhere().string());
            EXPECT_EQ(linkTarget(path), target) << c.what << ": " << path;
            expectedHere.insert(fs::path(path).begin()->string());
        }
        for (const auto& [path, contents] : c.files) {
            EXPECT_EQ(readFile(path), contents) << c.what << ": " << path;
            if (path.starts_with("../elsewhere/")) expectedThere.insert(path.substr(13));
        }
        if (c.mode != 0) {
            struct stat st {};
            ASSERT_EQ(::stat(c.files.at(0).first.c_str(), &st), 0) << c.what;
            EXPECT_EQ(st.st_mode & 0777, c.mode) << c.what << ": the saved file's mode";
        }
        // No temporary file left on either side, and nothing else made.
        EXPECT_EQ(entries(game()), expectedHere) << c.what;
        EXPECT_EQ(entries(elsewhere()), expectedThere) << c.what;
    }
}

// A save through a link that fails half-way leaves the file it names whole.
TEST_F(SaveThroughLinks, AFailedSaveLeavesTheFileBehindTheLinkAsItWas) {
    writeFile(elsewhere() / "REAL.VLK", oldArena);
    fs::create_symlink("../elsewhere/REAL.VLK", "ARENA.VLK");
    PosixFileSystem disk;
    FaultyFileSystem faulty(disk);
    faulty.faults().failWritesFrom = 2;
    Files files(faulty);
    ASSERT_TRUE(files.openForWriting("ARENA.VLK"));
    EXPECT_TRUE(files.writeNumber(7));
    EXPECT_FALSE(files.writeNumber(7));
    EXPECT_FALSE(files.closeFile());
    EXPECT_EQ(readFile(elsewhere() / "REAL.VLK"), oldArena);
    EXPECT_EQ(linkTarget("ARENA.VLK"), "../elsewhere/REAL.VLK");
    EXPECT_EQ(entries(game()), (std::set<std::string>{"ARENA.VLK"}));
    EXPECT_EQ(entries(elsewhere()), (std::set<std::string>{"REAL.VLK"}));
}

// What the player sees in the editor: a save through a good link goes through
// and loads back; a link that loops is the usual write error.
TEST(SaveThroughLinksInTheEditor, AGoodLinkSavesALoopIsAWriteError) {
    Scenario play(Scenario::Options{.onDisk = true});
    const fs::path elsewhere = play.dir() / "elsewhere";
    fs::create_directory(elsewhere);
    writeFile(elsewhere / "REAL.VLK", oldArena);
    fs::create_symlink("elsewhere/REAL.VLK", play.dir() / "ARENA.VLK");
    fs::create_symlink("LOOP.VLK", play.dir() / "LOOP.VLK");

    play.key("E").keys("E", "TAB", "X");
    play.key("S").type("ARENA").key("ENTER");
    EXPECT_EQ(play.textRow(1), "- EDITOR ARENE -                        ");
    EXPECT_EQ(linkTarget(play.dir() / "ARENA.VLK"), "elsewhere/REAL.VLK");
    EXPECT_EQ(readFile(elsewhere / "REAL.VLK").substr(0, 6), "1\r\n0\r\n");
    play.key("N").key("L").type("ARENA").key("ENTER");
    EXPECT_EQ(play.cell(1, 1), '#');

    play.key("S").type("LOOP").key("ENTER");
    EXPECT_EQ(play.textRow(1), "ERRORE NELLA SCRITTURA DEL FILE         ");
    play.key("SPACE").key("ENTER");
    EXPECT_EQ(play.textRow(1), "- EDITOR ARENE -                        ");
    EXPECT_EQ(linkTarget(play.dir() / "LOOP.VLK"), "LOOP.VLK");
}

}  // namespace
