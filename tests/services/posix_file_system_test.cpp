// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's file system replaces a file atomically: after every way a save
// can fail the old file is there byte for byte and nothing else is left in its
// directory; after a save that succeeds the new file is there whole, and a
// reader that opened the old one reads it to its end. Each row runs in a child
// process of its own: limits and lost privileges must not leak into others.
#include "services/posix_file_system.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "hosts/virtual/faulty_file_system.h"
#include "support/file_contents.h"
#include "support/ordinary_user.h"

namespace fs = std::filesystem;

namespace {

const std::string oldBytes = "1\r\n1\r\n1\r\n";
// 4002 bytes. replaceWithNew needs five appends for it, four of 1000 and one of 2, so a save can
// fail between pieces, and the length is well beyond the 1000-byte limit set in the disk-full row.
const std::string newBytes = std::string(4000, '7') + "\r\n";

// Sorted, because directory order is unspecified and callers compare whole lists. The iterator
// skips just "." and "..", so a dot-named temporary file is listed too. An error ends the loop
// quietly with the names found so far.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The whole of a reader's file.
std::string readAll(FileReader& reader) {
    std::string all;
    std::array<char, 512> piece{};
    for (;;) {
        const Result<std::size_t> n = reader.readInto(piece);
        // A read error ends the loop like the end of the file does. The caller compares the bytes
        // with oldBytes, so a reader that breaks off early shows up as a mismatch.
        if (!n || *n == 0) return all;
        all.append(piece.data(), *n);
    }
}

// Replaces `name` in `dir` with newBytes, a piece at a time; the failure, or "".
std::string replaceWithNew(FileSystem& files, const fs::path& dir, const std::string& name) {
    Result<std::unique_ptr<FileWriter>> writer = files.replaceFile({dir.string(), name});
    if (!writer) return writer.error();
    for (std::size_t at = 0; at < newBytes.size(); at += 1000) {
        if (Result<void> done = (*writer)->append(std::string_view(newBytes).substr(at, 1000));
            !done) {
            // Returning here destroys the writer without a commit, which is what a program giving
            // up on a save does. The old file has to survive that.
            return done.error();
        }
    }
    Result<void> committed = (*writer)->commit();
    // Rows that succeed expect "", so this relies on error() being empty for a result that is ok.
    return committed.error();
}

// One way for a save to go. runRow first writes oldBytes to ARENA.VLK, then calls prepare, notes
// what the directory holds, and calls save. The string save returns must equal failure exactly,
// and an empty failure also selects the checks for a completed save.
struct Row {
    const char* what;
    bool unprivileged;  // needs the permission checks a root process skips
    std::function<void(const fs::path& dir)> prepare;
    std::function<std::string(PosixFileSystem& disk, const fs::path& dir)> save;
    std::string failure;  // "" for a save that succeeds
};

const std::vector<Row>& rows() {
    // A local static is built on the first call and stays put, so the parameter range, the test
    // names and the test body index the same rows.
    static const std::vector<Row> all = {
        {"a new file", false, [](const fs::path& dir) { fs::remove(dir / "ARENA.VLK"); },
         [](PosixFileSystem& disk, const fs::path& dir) {
             ::umask(022);
             // The umask set just above lasts for the rest of this child and fixes the mode runRow
             // expects for a new file at 0644, whatever umask the test was started with.
             return replaceWithNew(disk, dir, "ARENA.VLK");
         },
         ""},
        {"over the old file, which a reader has open", false, [](const fs::path&) {},
         [](PosixFileSystem& disk, const fs::path& dir) {
             Result<std::unique_ptr<FileReader>> before =
                 disk.openFile({dir.string(), "ARENA.VLK"});
             if (!before) return "the old file did not open: " + before.error();
             std::string saved = replaceWithNew(disk, dir, "ARENA.VLK");
             // Read after the commit: the open reader must still deliver the old bytes.
             // Overwriting the file in place would give it new ones.
             if (readAll(**before) != oldBytes) return std::string("the reader saw the new file");
             return saved;
         },
         ""},
        {"a save dropped half-way", false, [](const fs::path&) {},
         [](PosixFileSystem& disk, const fs::path& dir) {
             Result<std::unique_ptr<FileWriter>> writer =
                 disk.replaceFile({dir.string(), "ARENA.VLK"});
             if (!writer) return writer.error();
             std::ignore = (*writer)->append(newBytes.substr(0, 2000));
             if (readFile(dir / "ARENA.VLK") != oldBytes) return std::string("replaced at once");
             // The writer is still alive, so the directory holds two entries: ARENA.VLK and the
             // temporary file with the first 2000 bytes.
             if (entries(dir).size() != 2) return std::string("no temporary file beside it");
             // The writer dies as this function returns, before runRow lists the directory, so its
             // temporary file must be gone by then. The text matches the row's failure and so
             // selects the checks for an unchanged directory.
             return std::string("dropped");
         },
         "dropped"},
        {"a write error half-way", false, [](const fs::path&) {},
         [](PosixFileSystem& disk, const fs::path& dir) {
             FaultyFileSystem faulty(disk);
             faulty.faults().failWritesFrom = 3;
             return replaceWithNew(faulty, dir, "ARENA.VLK");
         },
         "Input/output error"},
        {"the disk full", false, [](const fs::path&) {},
         [](PosixFileSystem& disk, const fs::path& dir) {
             ::signal(SIGXFSZ, SIG_IGN);
             // A write past this size raises SIGXFSZ, which would kill the process. With the
             // signal ignored, the write fails with EFBIG instead. The hard limit is lowered as
             // well, and an ordinary process cannot raise that again.
             const rlimit limit{1000, 1000};
             ::setrlimit(RLIMIT_FSIZE, &limit);
             return replaceWithNew(disk, dir, "ARENA.VLK");
         },
         "File too large"},
        {"a directory under the name", false,
         [](const fs::path& dir) {
             fs::remove(dir / "ARENA.VLK");
             fs::create_directory(dir / "ARENA.VLK");
             std::ofstream(dir / "ARENA.VLK" / "inside") << oldBytes;
         },
         [](PosixFileSystem& disk, const fs::path& dir) {
             return replaceWithNew(disk, dir, "ARENA.VLK");
         },
         "is a directory"},
        {"a loop of links", false,
         [](const fs::path& dir) {
             fs::create_symlink("B.LNK", dir / "A.LNK");
             // A.LNK leads to B.LNK and back, so resolving the target cannot finish. ARENA.VLK
             // stays beside the links and is still checked for its old bytes.
             fs::create_symlink("A.LNK", dir / "B.LNK");
         },
         [](PosixFileSystem& disk, const fs::path& dir) {
             return replaceWithNew(disk, dir, "A.LNK");
         },
         "Too many levels of symbolic links"},
        {"a directory that is not there", false, [](const fs::path&) {},
         [](PosixFileSystem& disk, const fs::path& dir) {
             return replaceWithNew(disk, dir / "gone", "ARENA.VLK");
         },
         "No such file or directory"},
        {"a read-only directory", true,
         [](const fs::path& dir) { fs::permissions(dir, fs::perms(0555)); },
         [](PosixFileSystem& disk, const fs::path& dir) {
             std::string failure = replaceWithNew(disk, dir, "ARENA.VLK");
             fs::permissions(dir, fs::perms(0755));
             return failure;
         },
         "Permission denied"},
        {"a write-protected file", true,
         [](const fs::path& dir) { fs::permissions(dir / "ARENA.VLK", fs::perms(0444)); },
         [](PosixFileSystem& disk, const fs::path& dir) {
             // Renaming over a file needs write permission on the directory, not on the file, so a
             // plain rename would replace this one in spite of its 0444 mode. The row demands a
             // refusal.
             return replaceWithNew(disk, dir, "ARENA.VLK");
         },
         "Permission denied"},
    };
    return all;
}

// The row in a directory of its own: what it found wrong, one line each.
std::string runRow(const Row& row) {
    std::string pattern = (fs::temp_directory_path() / "velkards-posix-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return "no temporary directory\n";
    // mkdtemp has filled in the X's in place. The canonical path has no symbolic links left in it.
    const fs::path dir = fs::canonical(pattern);
    std::ofstream(dir / "ARENA.VLK", std::ios::binary) << oldBytes;
    ::chmod((dir / "ARENA.VLK").c_str(), 0640);
    row.prepare(dir);
    // Taken after prepare, so links or a directory made there count as the state a failed save
    // must leave.
    const std::vector<std::string> before = entries(dir);
    // Starts as zero and stays so where prepare removed ARENA.VLK, because stat then fails. The
    // mode check below reads that zero as "there was no old file".
    struct stat oldMode {};
    ::stat((dir / "ARENA.VLK").c_str(), &oldMode);

    PosixFileSystem disk(FilePlaces{.current = dir});
    std::string found;
    const std::string failure = row.save(disk, dir);
    if (failure != row.failure)
        found += "ended with '" + failure + "', not '" + row.failure + "'\n";
    if (row.failure.empty()) {
        // The new file, whole, and nothing beside it.
        if (readFile(dir / "ARENA.VLK") != newBytes) found += "the new file is not whole\n";
        if (entries(dir) != std::vector<std::string>{"ARENA.VLK"}) {
            found += "left beside it: " + std::to_string(entries(dir).size() - 1) + " entries\n";
        }
        struct stat st {};
        ::stat((dir / "ARENA.VLK").c_str(), &st);
        // A file that was replaced keeps the 0640 given to it above. One that did not exist gets
        // 0644, from the umask in its row.
        const unsigned wanted = before.empty() || oldMode.st_mode == 0 ? 0644 : 0640;
        if ((st.st_mode & 0777) != wanted) found += "the mode is not kept\n";
    } else {
        // Whatever stood there before, as it was.
        if (entries(dir) != before) found += "the directory changed\n";
        if (fs::is_regular_file(dir / "ARENA.VLK") && readFile(dir / "ARENA.VLK") != oldBytes) {
            found += "the old file changed\n";
        }
    }
    // A row may have taken permissions away, and remove_all needs to enter the directory and write
    // in it.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
    return found;
}

class AtomicReplace : public ::testing::TestWithParam<std::size_t> {};

TEST_P(AtomicReplace, TheOldFileWholeAfterAFailureTheNewOneWholeAfterASave) {
    const Row& row = rows()[GetParam()];
    SCOPED_TRACE(row.what);
    // The row's findings come back from the child as text, so an empty string means the row
    // passed. A child that broke off early is caught separately by ranToItsEnd.
    const ChildRun child = runInChild(row.unprivileged, [&] { return runRow(row); });
    if (child.couldNotBecomeOrdinaryUser) {
        GTEST_SKIP() << "cannot become user 65534 to meet permission faults";
    }
    ASSERT_TRUE(child.ranToItsEnd) << "status " << child.status;
    EXPECT_EQ(child.said, "");
}

INSTANTIATE_TEST_SUITE_P(Saves, AtomicReplace, ::testing::Range<std::size_t>(0, rows().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name = rows()[info.param].what;
                             for (char& c : name) {
                                 // Test names may hold only letters, digits and underscores: "a
                                 // loop of links" becomes "a_loop_of_links". The cast is needed
                                 // because isalnum is undefined for negative char values.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

// Where the files are: relative places from the game's current directory,
// each data directory named once, however it is written.
TEST(PosixPlaces, DirectoriesAreNamedInFullAndOnce) {
    const fs::path dir = fs::canonical(fs::temp_directory_path());
    PosixFileSystem disk(
        FilePlaces{.current = dir, .arenas = "a/../b/", .data = {".", "", dir, "./.", "data"}});
    // "a/../b/" comes back without its detour and its trailing slash.
    EXPECT_EQ(disk.arenaDirectory(), (dir / "b").string());
    // The first four spellings all mean dir, so it is listed once, in first place, and "data"
    // follows as a path under it.
    EXPECT_EQ(disk.dataDirectories(),
              (std::vector<std::string>{dir.string(), (dir / "data").string()}));
    // An empty arenas place means there is no arena directory, and not that it is the current one.
    disk.setPlaces(FilePlaces{.arenas = ""});
    EXPECT_FALSE(disk.arenaDirectory());
}

}  // namespace
