// SPDX-License-Identifier: GPL-3.0-or-later
// Several copies of the game saving the same arena at once: each save either
// replaces the file whole or reports an error that really happened; one save
// never takes another's unfinished file for a leftover and removes it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/arena/arena_file.h"
#include "game/game.h"
#include "game/screens.h"
#include "hosts/virtual/screen_report.h"
#include "hosts/virtual/virtual_host.h"
#include "pc/files.h"
#include "services/posix_file_system.h"
#include "support/file_contents.h"
#include "support/ordinary_user.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// A fresh directory, entered for the test and removed afterwards.
class ConcurrentSave : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "velkards-saves-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = fs::canonical(pattern);
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(home_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path home_;
    fs::path dir_;
};

bool save(Files& files, const std::string& name, int value, int count) {
    if (!files.openForWriting(name)) return false;
    for (int i = 0; i < count; ++i) {
        if (!files.writeNumber(static_cast<std::int16_t>(value))) return false;
    }
    return files.closeFile().ok();
}

std::string numbers(int value, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::to_string(value) + "\r\n";
    return text;
}

// The second save starts while the first is still writing: both go through,
// the last to finish is the file.
TEST_F(ConcurrentSave, TwoSavesOfOneNameOverlapping) {
    PosixFileSystem disk;
    Files first(disk);
    Files second(disk);
    ASSERT_TRUE(first.openForWriting("ARENA.VLK"));
    ASSERT_TRUE(first.writeNumber(1));
    ASSERT_TRUE(second.openForWriting("ARENA.VLK"));
    ASSERT_TRUE(second.writeNumber(2));
    ASSERT_TRUE(first.writeNumber(1));
    EXPECT_TRUE(first.closeFile());
    EXPECT_EQ(readFile("ARENA.VLK"), numbers(1, 2));
    ASSERT_TRUE(second.writeNumber(2));
    EXPECT_TRUE(second.closeFile());
    EXPECT_EQ(readFile("ARENA.VLK"), numbers(2, 2));
    EXPECT_EQ(entries(dir_), (std::set<std::string>{"ARENA.VLK"}));
}

// A save whose program still runs keeps its temporary file, however long it
// takes; once that program is gone, the next save clears the file away.
TEST_F(ConcurrentSave, ATemporaryGoesOnlyOnceItsWriterIsGone) {
    int ready[2];
    int hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(ready[0]);
        ::close(hold[1]);
        PosixFileSystem disk;
        Files files(disk);
        const bool opened = files.openForWriting("ARENA.VLK") && files.writeNumber(9);
        const char said = opened ? 1 : 0;
        if (::write(ready[1], &said, 1) != 1) ::_exit(2);
        char nothing;
        while (::read(hold[0], &nothing, 1) > 0) {
        }
        ::_exit(0);  // never reached: the test kills it
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char said = 0;
    ASSERT_EQ(::read(ready[0], &said, 1), 1);
    ASSERT_EQ(said, 1) << "the writer could not start its save";
    std::set<std::string> before = entries(dir_);
    ASSERT_EQ(before.size(), 1u);
    const std::string unfinished = *before.begin();

    PosixFileSystem disk;
    Files files(disk);
    EXPECT_TRUE(save(files, "ARENA.VLK", 5, 3));
    EXPECT_EQ(entries(dir_), (std::set<std::string>{"ARENA.VLK", unfinished}));

    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    ::close(ready[0]);
    ::close(hold[1]);
    EXPECT_TRUE(save(files, "ARENA.VLK", 6, 3));
    EXPECT_EQ(entries(dir_), (std::set<std::string>{"ARENA.VLK"}));
    EXPECT_EQ(readFile("ARENA.VLK"), numbers(6, 3));
}

// A temporary file the game may not even open cannot tell whether its writer
// still runs; it goes only once it is an hour old. Root opens every file, so
// this runs as an ordinary user, in a child of its own.
TEST(ConcurrentSaveAge, ATemporaryThatCannotBeCheckedGoesWhenOld) {
    const ChildRun child = runInChild(true, [] {
        std::string pattern = (fs::temp_directory_path() / "velkards-age-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return std::string("no directory could be made");
        fs::current_path(pattern);
        for (const char* name : {".ARENA.VLK.tmp-old123", ".ARENA.VLK.tmp-new456"}) {
            std::ofstream(name) << "0\r\n";
            ::chmod(name, 0);
        }
        const timespec twoHoursAgo[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
        ::utimensat(AT_FDCWD, ".ARENA.VLK.tmp-old123", twoHoursAgo, 0);
        PosixFileSystem disk;
        Files files(disk);
        const bool saved = save(files, "ARENA.VLK", 1, 1);
        const bool kept =
            entries(".") == std::set<std::string>{"ARENA.VLK", ".ARENA.VLK.tmp-new456"};
        fs::current_path("/");
        fs::remove_all(pattern);
        if (!saved) return std::string("the save failed");
        if (!kept) return std::string("what is left is not the fresh temporary file alone");
        return std::string();
    });
    if (child.couldNotBecomeOrdinaryUser) GTEST_SKIP() << "cannot become user 65534";
    ASSERT_TRUE(child.ranToItsEnd) << "status " << child.status;
    EXPECT_EQ(child.said, "");
}

// ---------------------------------------------------------------- the real editor

constexpr int copies = 5;
constexpr int savesEach = 100;

std::string arenaText(bool wallAtCorner) {
    std::string text;
    for (int n = 0; n < arenaFileCells; ++n)
        text += (n == 0 && wallAtCorner) ? "1\r\n" : "0\r\n";
    return text;
}

const std::string writeError = "ERRORE NELLA SCRITTURA DEL FILE         ";

// One copy of the game: the editor, toggling the wall at (1, 1) and saving ARENA
// after each toggle, `savesEach` times. Its exit status is the number of write
// errors it was shown.
[[noreturn]] void saveInALoop(const fs::path& dir) {
    PosixFileSystem disk(FilePlaces{.current = dir, .data = {".", VELKARDS_DATA_DIR}});
    VirtualHost host(VirtualHost::Options{.toneCap = 0, .keepFrames = false, .files = &disk});
    Game game(host);
    const PcKey loop[] = {PcKey::e, PcKey::tab, PcKey::x, PcKey::s, PcKey::a,
                          PcKey::r, PcKey::e,   PcKey::n, PcKey::a, PcKey::enter};
    std::vector<PcKey> keys = {PcKey::e};  // the menu's "E" first
    int saves = 0;
    int errors = 0;
    std::size_t next = 0;
    host.setDriver([&] {
        host.setTimeLimit(host.now() + hangMargin);
        if (screenTextRows(game.pc.screen())[0] == writeError) {
            ++errors;
            keys = {PcKey::space, PcKey::enter};  // dismissed, and the prompt left
        }
        if (keys.empty()) {
            if (next == std::size(loop)) {
                next = 0;
                if (++saves == savesEach) {
                    host.closeWindow();
                    return;
                }
            }
            keys = {loop[next++]};
        }
        host.keyDown(keys.front());
        host.keyUp(keys.front());
        keys.erase(keys.begin());
    });
    host.setTimeLimit(host.now() + hangMargin);
    try {
        runGame(game);
    } catch (const QuitRequested&) {
    }
    static_assert(savesEach < 256, "an exit status holds the count");
    ::_exit(errors);
}

TEST_F(ConcurrentSave, FiveCopiesOfTheGameSaveOneNameInALoop) {
    const std::string withWall = arenaText(true);
    const std::string withoutWall = arenaText(false);
    std::ofstream("ARENA.VLK", std::ios::binary) << withWall;

    std::vector<pid_t> children;
    for (int i = 0; i < copies; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) saveInALoop(dir_);
        children.push_back(child);
    }

    // Meanwhile the file is always one arena or the other, whole.
    int reads = 0;
    int broken = 0;
    for (int running = copies; running > 0;) {
        const std::string now = readFile("ARENA.VLK");
        ++reads;
        if (now != withWall && now != withoutWall) ++broken;
        ::usleep(1000);  // leave the processor to the copies
        for (pid_t& child : children) {
            int status = 0;
            if (child <= 0 || ::waitpid(child, &status, WNOHANG) != child) continue;
            child = 0;
            --running;
            EXPECT_TRUE(WIFEXITED(status)) << "a copy died (status " << status << ")";
            if (WIFEXITED(status)) {
                EXPECT_EQ(WEXITSTATUS(status), 0) << "write errors shown";
            }
        }
    }
    std::cout << copies << " copies, " << copies * savesEach << " saves, " << reads
              << " reads of the file meanwhile, " << broken << " of them not a whole arena\n";
    EXPECT_EQ(broken, 0) << "of " << reads << " reads";
    const std::string last = readFile("ARENA.VLK");
    EXPECT_TRUE(last == withWall || last == withoutWall);
    EXPECT_EQ(entries(dir_), (std::set<std::string>{"ARENA.VLK"}));
}

}  // namespace
