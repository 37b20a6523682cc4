// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual host's disk in memory and the faults that can be put into it, as
// the PC's file services meet them: every fault fails what it should with its
// reason, and whatever stood on the disk before is still there, whole.
#include "hosts/virtual/memory_file_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "hosts/virtual/faulty_file_system.h"
#include "hosts/virtual/virtual_host.h"
#include "pc/files.h"

namespace {

// Nine bytes: three numbers, each with its own CR LF. The capacities and free space below are
// reckoned from this size.
const std::string oldArena = "1\r\n2\r\n0\r\n";

// Saves the numbers 7, 8 and 9 as `name`; the first failure, or "".
std::string save(Files& files, const std::string& name) {
    // The file is closed even after a failed open, and that result is dropped so that the reason
    // for the failed open is what comes back.
    if (Result<void> opened = files.openForWriting(name); !opened) {
        std::ignore = files.closeFile();
        return opened.error();
    }
    std::string failure;
    // Writing goes on after a failure, but only the first reason is kept.
    for (std::int16_t n : {7, 8, 9}) {
        if (Result<void> written = files.writeNumber(n); !written && failure.empty()) {
            failure = written.error();
        }
    }
    // Closing can fail by itself, as when the last step of a save is refused, so its error counts
    // if the writes went well. A success has an empty error text, which is how save reports that
    // all is well.
    Result<void> closed = files.closeFile();
    return failure.empty() ? closed.error() : failure;
}

// Reads every number of `name`; the numbers, then the failure that ended them.
std::string load(Files& files, const std::string& name) {
    // A failed open gives the bare reason; once a file is open the answer has a "/" in it, so the
    // two can be told apart.
    if (Result<void> opened = files.openForReading(name); !opened) return opened.error();
    std::string read;
    Result<std::int16_t> n = files.readNumber();
    // The end of the file is itself a failed read, so a good file also ends with a reason: "1 2 0
    // / the file ends before it".
    for (; n; n = files.readNumber())
        read += std::to_string(*n) + " ";
    std::ignore = files.closeFile();
    return read + "/ " + n.error();
}

// One row: put prepares the disk or the faults, attempt then uses the file services, and the last
// three fields are what must be true afterwards. The arena comes last with a default, so rows that
// leave the old file untouched need not name it.
struct FaultRow {
    const char* fault;
    std::function<void(MemoryFileSystem& disk, FileFaults& faults)> put;
    std::function<std::string(Files& files)> attempt;
    std::string said;                     // what the attempt ends with
    std::vector<std::string> afterwards;  // the names on the disk
    std::string arena = oldArena;         // what ARENA.VLK holds afterwards
};

TEST(MemoryFileSystem, EachFaultFailsWithItsReasonAndNothingIsLost) {
    const auto arena = [](MemoryFileSystem& disk) { return disk.arenaFile("ARENA.VLK"); };
    // The first row has no fault and shows what a working save does, so the other rows can be read
    // against it. It also saves in lower case over an upper-case name and must not leave two
    // files.
    const std::vector<FaultRow> rows = {
        {"none: a save replaces the file whole",
         [](MemoryFileSystem&, FileFaults&) {},
         [](Files& f) { return save(f, "arena.vlk"); },
         "",
         {"ARENA.VLK"},
         "7\r\n8\r\n9\r\n"},
        {"the disk full after 5 bytes",
         [](MemoryFileSystem&, FileFaults& faults) { faults.roomBytes = 5; },
         [](Files& f) { return save(f, "ARENA.VLK"); },
         "No space left on device",
         {"ARENA.VLK"}},
        {"the disk itself full",
         [arena](MemoryFileSystem& disk, FileFaults&) {
             // Assigning in place keeps the same disk object, which the faulty file system already
             // refers to, but empties it, so the old arena is put back. Its 9 bytes leave 3 of the
             // 12, too few for the 9 of the new file.
             disk = MemoryFileSystem(MemoryFileSystem::Options{.capacityBytes = 12});
             disk.put(arena(disk), oldArena);
         },
         [](Files& f) { return save(f, "NEW.VLK"); },
         "No space left on device",
         {"ARENA.VLK"}},
        {"a write error at the second number",
         [](MemoryFileSystem&, FileFaults& faults) { faults.failWritesFrom = 2; },
         [](Files& f) { return save(f, "ARENA.VLK"); },
         "Input/output error",
         {"ARENA.VLK"}},
        {"the last step of a save",
         [](MemoryFileSystem&, FileFaults& faults) { faults.failCommits = true; },
         [](Files& f) { return save(f, "NEW.VLK"); },
         "Input/output error",
         {"ARENA.VLK"}},
        {"a read-only disk",
         [](MemoryFileSystem&, FileFaults& faults) { faults.readOnly = true; },
         [](Files& f) { return save(f, "ARENA.VLK"); },
         "Read-only file system",
         {"ARENA.VLK"}},
        {"a file that may not be read",
         [](MemoryFileSystem&, FileFaults& faults) { faults.unreadable = {"ARENA.VLK"}; },
         [](Files& f) { return load(f, "ARENA.VLK"); },
         "Permission denied",
         {"ARENA.VLK"}},
        {"a directory that cannot be listed: the listing fails",
         [](MemoryFileSystem&, FileFaults& faults) { faults.unlistable = true; },
         [](Files& f) { return f.listing("*.VLK").error(); },
         "Permission denied",
         {"ARENA.VLK"}},
        {"a directory that cannot be listed: the exact name still loads",
         [](MemoryFileSystem&, FileFaults& faults) { faults.unlistable = true; },
         [](Files& f) { return load(f, "ARENA.VLK"); },
         "1 2 0 / the file ends before it",
         {"ARENA.VLK"}},
        {"a directory under the name",
         [](MemoryFileSystem& disk, FileFaults&) { disk.makeDirectory(disk.arenaFile("NEW.VLK")); },
         [](Files& f) { return save(f, "new.vlk") + ", " + load(f, "NEW.VLK"); },
         "is a directory, is a directory",
         {"ARENA.VLK", "NEW.VLK"}},
        {"the file vanishes while it is read",
         [arena](MemoryFileSystem& disk, FileFaults& faults) {
             // The callback runs later, during the load, when this lambda has returned. It
             // therefore keeps its own copy of arena and refers to the disk, which lives until the
             // row is done.
             faults.whileReading = [&disk, arena](const FileLocation&, std::uint64_t) {
                 disk.remove(arena(disk));
             };
         },
         [](Files& f) { return load(f, "ARENA.VLK"); },
         "1 2 0 / the file ends before it",  // an open file keeps its bytes
         {},
         ""},
        {"the file shrinks while it is read",
         [arena](MemoryFileSystem& disk, FileFaults& faults) {
             // The 5 stands at byte 5009, well past the cut at 4096, so it must not appear among
             // the numbers read.
             disk.put(arena(disk), oldArena + std::string(5000, ' ') + "5\r\n");
             faults.whileReading = [&disk, arena](const FileLocation&, std::uint64_t read) {
                 // The cut waits until 4096 bytes have been read, so it takes away only what is
                 // still to come. What stays is the 9 old bytes and 4087 blanks.
                 if (read >= 4096) disk.resize(arena(disk), 4096);
             };
         },
         [](Files& f) { return load(f, "ARENA.VLK"); },
         "1 2 0 / the file ends before it",
         {"ARENA.VLK"},
         oldArena + std::string(4096 - oldArena.size(), ' ')},
        {"the file grows while it is read",
         [arena](MemoryFileSystem& disk, FileFaults& faults) {
             // Nothing but blanks follows the 0, so the search for a fourth number runs on to the
             // end of the file and meets the 6 added meanwhile.
             disk.put(arena(disk), oldArena + std::string(5000, ' '));
             faults.whileReading = [&disk, arena, grown = false](const FileLocation&,
                                                                 std::uint64_t) mutable {
                 // exchange returns the old value, so the file grows at the first call alone.
                 // Growing at every read would keep moving the end away from the reader.
                 if (!std::exchange(grown, true)) disk.append(arena(disk), "6\r\n");
             };
         },
         [](Files& f) { return load(f, "ARENA.VLK"); },
         "1 2 0 6 / the file ends before it",
         {"ARENA.VLK"},
         oldArena + std::string(5000, ' ') + "6\r\n"},
        {"the file replaced while it is read",
         [arena](MemoryFileSystem& disk, FileFaults& faults) {
             faults.whileReading = [&disk, arena](const FileLocation&, std::uint64_t) {
                 // The new contents are for the next open; the load in progress goes on with the
                 // old ones.
                 disk.put(arena(disk), "4\r\n");
             };
         },
         [](Files& f) { return load(f, "ARENA.VLK"); },
         "1 2 0 / the file ends before it",  // the bytes it opened, to the end
         {"ARENA.VLK"},
         "4\r\n"},
    };
    for (const FaultRow& row : rows) {
        // A new disk for each row, so no fault or leftover file reaches the next. The faulty file
        // system and then the file services are built on top of it, in that order.
        MemoryFileSystem disk;
        disk.put(disk.arenaFile("ARENA.VLK"), oldArena);
        FaultyFileSystem faulty(disk);
        // The fault is in place before the file services are created and used.
        row.put(disk, faulty.faults());
        Files files(faulty);
        EXPECT_EQ(row.attempt(files), row.said) << row.fault;
        // The names are asked of the disk itself, not through the faults, so even an unlistable
        // directory can be checked. A half-written or temporary file left by a failed save would
        // show here.
        EXPECT_EQ(disk.names(*disk.arenaDirectory()), row.afterwards) << row.fault;
        // A vanished file reads as empty, which is what its row expects.
        EXPECT_EQ(disk.contents(disk.arenaFile("ARENA.VLK")).value_or(""), row.arena) << row.fault;
    }
}

// The room a fault leaves is what the listing shows free; a save the disk
// refused gives it all back.
TEST(MemoryFileSystem, FreeBytesAreWhatTheDiskHasLeft) {
    // 1000 bytes less the 100 of A.VLK leave the 900 shown first.
    MemoryFileSystem disk(MemoryFileSystem::Options{.capacityBytes = 1000});
    disk.put(disk.arenaFile("A.VLK"), std::string(100, '0'));
    FaultyFileSystem faulty(disk);
    Files files(faulty);
    EXPECT_EQ(files.listing("*.VLK")->back(), " 900 Bytes free");
    // The fault's room takes the place of the disk's own 900 until it is reset.
    faulty.faults().roomBytes = 30;
    EXPECT_EQ(files.listing("*.VLK")->back(), " 30 Bytes free");
    faulty.faults().roomBytes.reset();
    EXPECT_EQ(save(files, "B.VLK"), "");
    // The save took 9 bytes, three numbers of 3 bytes each: 900 - 9 = 891.
    EXPECT_EQ(files.listing("*.VLK")->back(), " 891 Bytes free");
    // Files keeps working on the same disk object, now empty and with room for 5 of the 9 bytes a
    // save needs.
    disk = MemoryFileSystem(MemoryFileSystem::Options{.capacityBytes = 5});
    EXPECT_EQ(save(files, "C.VLK"), "No space left on device");
    EXPECT_EQ(disk.freeBytes(*disk.arenaDirectory()), 5u);
}

// The virtual host's own disk unless it is given another; the faults go into
// whichever the game uses.
TEST(MemoryFileSystem, TheVirtualHostUsesItsOwnDiskOrTheOneItIsGiven) {
    VirtualHost own;
    own.memoryFiles().put(own.memoryFiles().arenaFile("A.VLK"), "3\r\n");
    // memoryFiles is the disk itself and fileSystem the way through the faults, which is why the
    // fault set below reaches this reader.
    Files onOwn(own.fileSystem());
    EXPECT_EQ(load(onOwn, "A.VLK"), "3 / the file ends before it");
    // Set after Files was created and used: a fault takes effect at the next open.
    own.fileFaults().unreadable = {"A.VLK"};
    EXPECT_EQ(load(onOwn, "A.VLK"), "Permission denied");

    // Handed over by pointer, so it is declared before the host and outlives it.
    MemoryFileSystem other;
    other.put(other.arenaFile("B.VLK"), "4\r\n");
    VirtualHost given(VirtualHost::Options{.files = &other});
    Files onGiven(given.fileSystem());
    EXPECT_EQ(load(onGiven, "B.VLK"), "4 / the file ends before it");
    given.fileFaults().readOnly = true;
    EXPECT_EQ(save(onGiven, "B.VLK"), "Read-only file system");
    // The host's own disk is still there but stays empty: the game's files went to the other one.
    EXPECT_TRUE(given.memoryFiles().names(*given.memoryFiles().arenaDirectory()).empty());
}

}  // namespace
