// SPDX-License-Identifier: GPL-3.0-or-later
// The PC's file services on the desktop's disk: every rule of DOS and every
// guarantee of the POSIX file system, from a fresh current directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "hosts/virtual/faulty_file_system.h"
#include "pc/files.h"
#include "services/posix_file_system.h"
#include "support/file_contents.h"

namespace fs = std::filesystem;

namespace {

// Every test runs in a fresh directory of its own and leaves it afterwards.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "velkards-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        fs::current_path(pattern);
        // Read back from the system instead of copied from pattern, so links in the temporary path
        // are resolved. The listing test compares this text with the directory line it gets.
        dir_ = fs::current_path();
    }
    void TearDown() override {
        // Step out before deleting the directory. The permissions come back first because one test
        // makes the directory read-only, and the error_code forms keep a failed clean-up from
        // throwing.
        fs::current_path(home_);
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }

    fs::path home_;
    fs::path dir_;
    // Built with the fixture, before SetUp changes directory. The tests therefore rely on its
    // default places following the current directory at the time of each call.
    PosixFileSystem disk_;  // in the current directory
};

// Binary mode keeps "\r\n" and zero bytes as given. An existing file is truncated, which lets a
// loop restore the same file for each case.
void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
}

// Names of this directory alone, without descending. Dot files are included, so a forgotten
// temporary file makes a comparison fail.
std::set<std::string> entriesHere() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator("."))
        names.insert(e.path().filename().string());
    return names;
}

// A memory-image file: marker, segment, offset, the length field, then data.
std::string picture(unsigned length, const std::string& data, unsigned char marker = 0xFD) {
    // The length goes in low byte first: 8 becomes 08 00. It is the caller's number and not
    // data.size(), so a case can claim more bytes than the file has.
    std::string s = {static_cast<char>(marker),     0, 0, 0, 0, static_cast<char>(length & 0xFF),
                     static_cast<char>(length >> 8)};
    return s + data;
}

// Stops at the first read that fails. Malformed text and the end of the file look alike here, so
// callers compare the complete list.
std::vector<std::int16_t> readAll(Files& files) {
    std::vector<std::int16_t> numbers;
    while (const auto n = files.readNumber())
        numbers.push_back(*n);
    return numbers;
}

// The next number, or nothing.
std::optional<std::int16_t> next(Files& files) {
    const Result<std::int16_t> n = files.readNumber();
    // An empty optional equals no number, so one EXPECT_EQ checks both that a number was read and
    // which one it was.
    return n ? std::optional(*n) : std::nullopt;
}

// A file of the current directory, as the picture reader takes it.
FileLocation here(const std::string& name) {
    // Asks for the current directory on each call, because the failure cases move from one
    // directory to another.
    return {fs::current_path().string(), name};
}

// Every way the file services refuse, each from a fresh directory. `attempt`
// reports whether the operation as a whole succeeded.
struct FailureCase {
    const char* what;
    // Name and contents of each file written before attempt runs. Directories cannot be given
    // here, so the cases that need one create it themselves.
    std::vector<std::pair<std::string, std::string>> files;
    std::function<bool(Files&)> attempt;
    bool succeeds = false;
};

// Opening, reading count numbers and closing must all succeed. Asking for one number more than the
// file holds tests its end: "1\r\n2\r\n" with a count of 3 fails on the third read. On a failure
// the file stays open and is left to the destructor of Files.
bool readNumbers(Files& files, const std::string& name, int count) {
    if (!files.openForReading(name)) return false;
    for (int i = 0; i < count; ++i) {
        if (!files.readNumber()) return false;
    }
    return files.closeFile().ok();
}

// Four words make room for 8 data bytes, so a length field of 8 fits and 9 does not. The values
// differ from each other, so a partial load shows wherever it lands.
std::array<std::int16_t, 4> untouched() {
    return {111, 222, 333, 444};
}

bool loadsAndKeepsArrayOnFailure(Files& files, const std::string& name) {
    auto words = untouched();
    const bool ok = files.loadPicture(here(name), words).ok();
    if (!ok) {
        // A load has to check the length field and the file's size before it stores anything, or a
        // short picture would leave the array half overwritten.
        EXPECT_EQ(words, untouched()) << name << ": a failed load changed the array";
    }
    return ok;
}

// Numbers are tried just outside the 16-bit range, which runs from -32768 to 32767. Unless a case
// sets succeeds, its attempt must return false. Cases with "listFiles" in their name call
// listing().
const std::vector<FailureCase> failureCases = {
    {"missing file", {}, [](Files& f) { return f.openForReading("NOPE.VLK").ok(); }},
    {"number beyond 16 bits",
     {{"A.VLK", "1\r\n32768\r\n"}},
     [](Files& f) { return readNumbers(f, "A.VLK", 2); }},
    {"number below 16 bits",
     {{"A.VLK", "-32769\r\n"}},
     [](Files& f) { return readNumbers(f, "A.VLK", 1); }},
    {"huge digit string",
     {{"A.VLK", "99999999999999999999999999999999\r\n"}},
     [](Files& f) { return readNumbers(f, "A.VLK", 1); }},
    {"letters", {{"A.VLK", "abc\r\n"}}, [](Files& f) { return readNumbers(f, "A.VLK", 1); }},
    {"digits then letters",
     {{"A.VLK", "12ab\r\n"}},
     [](Files& f) { return readNumbers(f, "A.VLK", 1); }},
    {"a fraction", {{"A.VLK", "1.5\r\n"}}, [](Files& f) { return readNumbers(f, "A.VLK", 1); }},
    {"a lone sign", {{"A.VLK", "-\r\n"}}, [](Files& f) { return readNumbers(f, "A.VLK", 1); }},
    {"file ends early",
     {{"A.VLK", "1\r\n2\r\n"}},
     [](Files& f) { return readNumbers(f, "A.VLK", 3); }},
    {"only separators left",
     {{"A.VLK", "1\r\n , \t\r\n"}},
     [](Files& f) { return readNumbers(f, "A.VLK", 2); }},
    {"DOS end-of-file byte",
     {{"A.VLK",
       "1\r\n\x1A"
       "2\r\n"}},
     [](Files& f) { return readNumbers(f, "A.VLK", 2); }},
    {"directory as file",
     {},
     [](Files& f) {
         fs::create_directory("DIR.VLK");
         return f.openForReading("DIR.VLK").ok();
     }},
    {"reading without an open file", {}, [](Files& f) { return f.readNumber().ok(); }},
    {"picture missing", {}, [](Files& f) { return loadsAndKeepsArrayOnFailure(f, "P.DAT"); }},
    {"picture shorter than 7 bytes",
     {{"P.DAT", std::string("\xFD\0\0\0\0\x02", 6)}},
     [](Files& f) { return loadsAndKeepsArrayOnFailure(f, "P.DAT"); }},
    {"picture shorter than its length field",
     {{"P.DAT", picture(8, "1234567")}},
     [](Files& f) { return loadsAndKeepsArrayOnFailure(f, "P.DAT"); }},
    {"length field beyond the array",
     {{"P.DAT", picture(9, "123456789")}},
     [](Files& f) { return loadsAndKeepsArrayOnFailure(f, "P.DAT"); }},
    {"picture that is a directory",
     {},
     [](Files& f) {
         fs::create_directory("P.DAT");
         return loadsAndKeepsArrayOnFailure(f, "P.DAT");
     }},
    {"extra bytes after the data load fine",
     {{"P.DAT", picture(8, "12345678 and more", 0)}},
     [](Files& f) { return loadsAndKeepsArrayOnFailure(f, "P.DAT"); },
     true},
    {"listFiles on an empty directory", {}, [](Files& f) { return f.listing("*.VLK").ok(); }},
    {"listFiles with no match", {{"A.TXT", "1"}}, [](Files& f) { return f.listing("*.VLK").ok(); }},
    {"listFiles in a missing directory",
     {{"A.VLK", "1"}},
     [](Files& f) {
         fs::create_directory("gone");
         fs::current_path("gone");
         // The process is still inside the directory when it is removed, so "." no longer leads to
         // anything that can be listed. Entering has to come first. The test loop leaves again by
         // an absolute path.
         fs::remove("../gone");
         return f.listing("*.*").ok();
     }},
};

TEST_F(FilesTest, FailuresAreReportedAndNothingThrows) {
    for (const FailureCase& c : failureCases) {
        // An absolute pattern, since the current directory changes from case to case.
        std::string caseDir = (dir_ / "case-XXXXXX").string();
        ASSERT_NE(::mkdtemp(caseDir.data()), nullptr);
        fs::current_path(caseDir);
        for (const auto& [name, bytes] : c.files)
            writeFile(name, bytes);
        // New objects for each case, so a file left open by a failed attempt cannot affect the
        // next one.
        PosixFileSystem disk;
        Files files(disk);
        bool ok = false;
        // ok is declared outside the macro and starts as false, so a case that throws also counts
        // as not having succeeded.
        EXPECT_NO_THROW(ok = c.attempt(files)) << c.what;
        EXPECT_EQ(ok, c.succeeds) << c.what;
        fs::current_path(dir_);
    }
}

TEST_F(FilesTest, ReadNumberSkipsAnySeparatorsAndReadsSigns) {
    // Covers runs of mixed separators, an explicit plus sign, leading zeros, both ends of the
    // 16-bit range, and a last number with no separator after it.
    writeFile("MIX.VLK", "  1,2 3\t4\r\n5\n\n,, -6,+7\r\n-32768\r\n32767\r\n0005\r\n-0");
    Files files(disk_);
    ASSERT_TRUE(files.openForReading("MIX.VLK"));
    EXPECT_EQ(readAll(files),
              (std::vector<std::int16_t>{1, 2, 3, 4, 5, -6, 7, -32768, 32767, 5, 0}));
    EXPECT_FALSE(files.readNumber());  // and the end stays the end
    EXPECT_TRUE(files.closeFile());
}

TEST_F(FilesTest, DosEndOfFileByteEndsTheNumbers) {
    writeFile("Z.VLK", "5\x1A");
    writeFile("Y.VLK",
              "7\r\n\x1A"
              "8\r\n");
    Files files(disk_);
    ASSERT_TRUE(files.openForReading("Z.VLK"));
    // The end byte directly after a digit still completes the number: 5 is delivered and the next
    // read fails.
    EXPECT_EQ(readAll(files), (std::vector<std::int16_t>{5}));
    EXPECT_FALSE(files.readNumber());
    // Z.VLK was not closed. Opening another file takes its place, and in Y.VLK the 8 behind the
    // end byte must not be reached.
    ASSERT_TRUE(files.openForReading("Y.VLK"));
    EXPECT_EQ(readAll(files), (std::vector<std::int16_t>{7}));
}

TEST_F(FilesTest, NamesMatchWithoutRegardToCaseExactNameFirst) {
    writeFile("vlkmenu.dat", "1");
    writeFile("Arena.vlk", "2");
    writeFile("ARENA.VLK", "3");
    Files files(disk_);
    // The value read tells which file was opened. "arena.VLK" matches neither spelling exactly,
    // and the 3 pins the choice to ARENA.VLK, which comes first in byte order. Two names differing
    // just in case need a case-sensitive file system.
    for (auto [name, value] : {std::pair{"VLKMENU.DAT", 1},
                               {"Vlkmenu.Dat", 1},
                               {"Arena.vlk", 2},
                               {"ARENA.VLK", 3},
                               {"arena.VLK", 3}}) {
        ASSERT_TRUE(files.openForReading(name)) << name;
        EXPECT_EQ(next(files), value) << name;
        EXPECT_TRUE(files.closeFile());
    }
    // A name one letter short is no match, and neither is an empty one.
    EXPECT_FALSE(files.findCaseless(dir_.string(), "VLKMENU.DA"));
    EXPECT_FALSE(files.findCaseless(dir_.string(), ""));
}

TEST_F(FilesTest, WriteNumberWritesDecimalLinesEndingInCrLf) {
    Files files(disk_);
    ASSERT_TRUE(files.openForWriting("OUT.VLK"));
    for (std::int16_t n : {0, 1, 2, -5, 32767, -32768})
        EXPECT_TRUE(files.writeNumber(n));
    ASSERT_TRUE(files.closeFile());
    EXPECT_EQ(readFile("OUT.VLK"), "0\r\n1\r\n2\r\n-5\r\n32767\r\n-32768\r\n");
    // The temporary file of the save must be gone once closeFile has succeeded.
    EXPECT_EQ(entriesHere(), (std::set<std::string>{"OUT.VLK"}));

    // What was written reads back.
    ASSERT_TRUE(files.openForReading("out.vlk"));
    EXPECT_EQ(readAll(files), (std::vector<std::int16_t>{0, 1, 2, -5, 32767, -32768}));
}

TEST_F(FilesTest, SavingReplacesTheFileUnderTheNameItAlreadyHas) {
    // Twelve bytes, replaced by three. If the old file were overwritten without being cut, its
    // tail would show in the comparison below.
    writeFile("walls.vlk", "1\r\n1\r\n1\r\n1\r\n");
    ::chmod("walls.vlk", 0640);
    Files files(disk_);
    ASSERT_TRUE(files.openForWriting("WALLS.VLK"));
    EXPECT_TRUE(files.writeNumber(0));
    ASSERT_TRUE(files.closeFile());
    // The save was opened as WALLS.VLK. A second file under that spelling would appear here.
    EXPECT_EQ(entriesHere(), (std::set<std::string>{"walls.vlk"}));
    EXPECT_EQ(readFile("walls.vlk"), "0\r\n");
    struct stat st {};
    ASSERT_EQ(::stat("walls.vlk", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(FilesTest, NewFilesGetTheUsualPermissions) {
    // The umask belongs to the whole process, so the old one is put back after the save.
    const mode_t mask = ::umask(022);
    Files files(disk_);
    ASSERT_TRUE(files.openForWriting("NEW.VLK"));
    ASSERT_TRUE(files.closeFile());
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat("NEW.VLK", &st), 0);
    // 0666 without the bits of 022. A temporary file made by mkstemp starts at 0600, and such a
    // mode must not stay on the finished file.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A save that fails at any point leaves the old arena byte for byte and no
// temporary file behind.
TEST_F(FilesTest, FailedSaveLeavesTheOldFileAsItWas) {
    const std::string old = "1\r\n2\r\n0\r\n2\r\n";
    struct Case {
        const char* what;
        // Returns true if the save went through, which none of the cases may do.
        std::function<bool(Files&, FileFaults&)> save;
    };
    const Case cases[] = {
        {"write fails midway",
         [](Files& f, FileFaults& faults) {
             faults.failWritesFrom = 3;
             // The lower-case name must find ARENA.VLK, or the check of the directory's entries
             // would see a second file.
             if (!f.openForWriting("arena.vlk")) return false;
             bool all = true;
             for (int i = 0; i < 798; ++i)
                 all = f.writeNumber(0) && all;
             // writeNumber stands before &&, so all 798 calls are made even after one has failed.
             // At least one must report the failure, and closeFile must report it again.
             EXPECT_FALSE(all);
             return f.closeFile().ok();
         }},
        {"first write fails",
         [](Files& f, FileFaults& faults) {
             faults.failWritesFrom = 1;
             EXPECT_TRUE(f.openForWriting("ARENA.VLK"));
             EXPECT_FALSE(f.writeNumber(5));
             EXPECT_FALSE(f.writeNumber(6));  // later writes fail too
             return f.closeFile().ok();
         }},
        {"never closed",
         [this](Files& f, FileFaults&) {
             {
                 // Destroyed at the end of the block without closeFile, which must drop the save.
                 // It writes through disk_ directly, so no injected failure is involved.
                 Files abandoned(disk_);
                 EXPECT_TRUE(abandoned.openForWriting("ARENA.VLK"));
                 std::ignore = abandoned.writeNumber(9);
             }
             // Opening another file also abandons an unclosed save.
             EXPECT_TRUE(f.openForWriting("ARENA.VLK"));
             std::ignore = f.writeNumber(9);
             EXPECT_TRUE(f.openForReading("ARENA.VLK"));
             // The old file starts with 1. Reading a 9 would mean that the abandoned save had
             // replaced it.
             return next(f) == 9;
         }},
    };
    for (const Case& c : cases) {
        writeFile("ARENA.VLK", old);
        // A new wrapper for each case, so faults set by one do not carry over to the next.
        FaultyFileSystem faulty(disk_);
        Files files(faulty);
        EXPECT_FALSE(c.save(files, faulty.faults())) << c.what;
        EXPECT_EQ(readFile("ARENA.VLK"), old) << c.what;
        // files is still alive here. The temporary file therefore has to be gone after the failed
        // close or the new open, and not just once Files is destroyed.
        EXPECT_EQ(entriesHere(), (std::set<std::string>{"ARENA.VLK"})) << c.what;
    }
}

// A save killed half-way leaves its temporary file beside the arena; the next
// save of that arena clears it away and touches nothing else.
TEST_F(FilesTest, SavingRemovesTheStaleTemporaryFilesOfItsTarget) {
    writeFile("ARENA.VLK", "1\r\n");
    // The form that counts as stale is a dot, the target's name, ".tmp-" and exactly six letters
    // or digits. The two files here fit it, one of them empty.
    writeFile(".ARENA.VLK.tmp-a1B2c3", "0\r\n0\r\n");
    writeFile(".ARENA.VLK.tmp-Zz9xY8", "");
    // Each name misses that form in one respect: the target, five or seven characters at the end,
    // an underscore among them, something after them, no leading dot, or the case of the name.
    const std::set<std::string> others{
        ".OTHER.VLK.tmp-a1B2c3",  // another arena's save
        ".ARENA.VLK.tmp-a1B2c",   // not what a save of ARENA.VLK writes
        ".ARENA.VLK.tmp-a1B2c3d", ".ARENA.VLK.tmp-a1B2_3", ".ARENA.VLK.tmp-a1B2c3.keep",
        "ARENA.VLK.tmp-a1B2c3",   ".arena.vlk.tmp-a1B2c3", "NOTES.TXT",
    };
    for (const std::string& name : others)
        writeFile(name, "keep");
    // "dir123" fits the form, but this is a directory and must stay, contents included.
    fs::create_directory(".ARENA.VLK.tmp-dir123");
    writeFile(".ARENA.VLK.tmp-dir123/inside", "keep");

    Files files(disk_);
    // Opened in lower case, yet it is ARENA.VLK's leftovers that go. The match uses the name found
    // on disk, so ".arena.vlk.tmp-a1B2c3" is kept.
    ASSERT_TRUE(files.openForWriting("arena.vlk"));
    EXPECT_TRUE(files.writeNumber(7));
    ASSERT_TRUE(files.closeFile());

    std::set<std::string> expected = others;
    expected.insert({"ARENA.VLK", ".ARENA.VLK.tmp-dir123"});
    EXPECT_EQ(entriesHere(), expected);
    EXPECT_EQ(readFile("ARENA.VLK"), "7\r\n");
    for (const std::string& name : others)
        EXPECT_EQ(readFile(name), "keep") << name;
    EXPECT_EQ(readFile(".ARENA.VLK.tmp-dir123/inside"), "keep");
}

TEST_F(FilesTest, SavingOverADirectoryFailsCleanly) {
    fs::create_directory("ARENA.VLK");
    writeFile("ARENA.VLK/inside", "keep");
    Files files(disk_);
    // Refused at the opening, before any number is written. The write that follows fails too, and
    // closeFile passes the failure on.
    EXPECT_FALSE(files.openForWriting("arena.vlk"));
    EXPECT_FALSE(files.writeNumber(1));
    EXPECT_FALSE(files.closeFile());
    EXPECT_TRUE(fs::is_directory("ARENA.VLK"));
    EXPECT_EQ(readFile("ARENA.VLK/inside"), "keep");
    EXPECT_EQ(entriesHere(), (std::set<std::string>{"ARENA.VLK"}));
    EXPECT_TRUE(files.closeFile());  // the failure is reported once
}

// A directory that takes no new files: one made read-only, or, when we are
// privileged enough to write there anyway, a file system that refuses files.
TEST_F(FilesTest, SavingInAReadOnlyDirectoryFailsCleanly) {
    writeFile("ARENA.VLK", "1\r\n");
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    // Root ignores permission bits, so whether the directory really refuses new files is found out
    // by trying to create one. If that works, /proc stands in for it.
    const int probe = ::open("probe", O_CREAT | O_WRONLY, 0600);
    if (probe >= 0) {
        ::close(probe);
        ::unlink("probe");
        fs::current_path("/proc");
    }
    Files files(disk_);
    EXPECT_FALSE(files.openForWriting("ARENA.VLK"));
    EXPECT_FALSE(files.writeNumber(0));
    EXPECT_FALSE(files.closeFile());
    // Back before the checks, which use relative names. TearDown gives the owner write permission
    // again.
    fs::current_path(dir_);
    EXPECT_EQ(readFile("ARENA.VLK"), "1\r\n");
    EXPECT_EQ(entriesHere(), (std::set<std::string>{"ARENA.VLK"}));
}

TEST_F(FilesTest, PictureFillsTheWordsLowByteFirst) {
    // The length field says 5 while nine bytes follow, so "tail" must not reach the array. The
    // marker byte is 0 here, not 0xFD, and the load must accept that.
    writeFile("vlkmenu.dat", picture(5, std::string("\x01\x02\x03\x04\x05tail", 9), 0x00));
    std::array<std::int16_t, 4> words = {-1, -1, -1, -1};
    Files files(disk_);
    ASSERT_TRUE(files.findCaseless(dir_.string(), "VLKMENU.DAT"));
    ASSERT_TRUE(files.loadPicture(*files.findCaseless(dir_.string(), "VLKMENU.DAT"), words));
    // The bytes 01 02 make 0x0201: the first is the low half of the word.
    EXPECT_EQ(words[0], 0x0201);
    EXPECT_EQ(words[1], 0x0403);
    EXPECT_EQ(static_cast<std::uint16_t>(words[2]), 0xFF05);  // the odd byte's partner stays
    EXPECT_EQ(words[3], -1);

    // A length field of exactly the array's size fits.
    writeFile("FULL.DAT", picture(8, "\x10\x20\x30\x40\x50\x60\x70\x80"));
    ASSERT_TRUE(files.loadPicture(here("FULL.DAT"), words));
    // The last two bytes, 70 and 80, make 0x8070. That is negative as an int16_t, hence the cast.
    EXPECT_EQ(static_cast<std::uint16_t>(words[3]), 0x8070);
}

TEST_F(FilesTest, ListingShowsDirectoryNamesInTwoColumnsAndFreeBytes) {
    // X.TXT does not match the pattern. The last four names match it but do not fit eight
    // characters, a dot and three more, so they are left out.
    for (const char* name : {"b.vlk", "A.VLK", "LONGNAME.VLK", "toolongname.vlk", "X.TXT",
                             ".hidden.vlk", "TWO.DOTS.VLK", "LONG.VLKX"}) {
        writeFile(name, "0\r\n");
    }
    fs::create_directory("SUB.VLK");
    Files files(disk_);
    const auto lines = files.listing("*.VLK");
    ASSERT_TRUE(lines);
    // The directory, two rows of names, an empty line and the free bytes. Four names fill both
    // rows, and the line end after the last field then makes the empty line.
    ASSERT_EQ(lines->size(), 5u);
    EXPECT_EQ((*lines)[0], dir_.string());
    // A field is 18 characters wide: eight for the name, four for the dot and extension, five that
    // are blank or "<DIR>", and a space. Names are sorted and shown in capitals.
    EXPECT_EQ((*lines)[1], "A       .VLK      B       .VLK      ");
    EXPECT_EQ((*lines)[2], "LONGNAME.VLK      SUB     .VLK<DIR> ");
    EXPECT_EQ((*lines)[3], "");
    const std::string& free = (*lines)[4];
    const std::string_view suffix = " Bytes free";
    // Leaves room for the leading space and at least one digit.
    ASSERT_GT(free.size(), suffix.size() + 1) << free;
    EXPECT_EQ(free.front(), ' ') << free;
    EXPECT_TRUE(free.ends_with(suffix)) << free;
    // Cuts off the leading space and the suffix of 11 characters: " 123 Bytes free" has 15, and 15
    // - 1 - 11 leaves the three digits.
    const std::string digits = free.substr(1, free.size() - 1 - suffix.size());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << free;

    // One more line end after the last field: it ends a half-filled row, so no
    // empty line follows an odd number of names.
    const auto one = files.listing("a.*");
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 3u);
    EXPECT_EQ((*one)[1], "A       .VLK      ");
    EXPECT_TRUE((*one)[2].ends_with(suffix)) << (*one)[2];
}

TEST_F(FilesTest, ListingEverythingShowsNamesWithoutExtension) {
    writeFile("README", "x");
    writeFile("GAME.EXE", "x");
    Files files(disk_);
    const auto lines = files.listing("*.*");
    ASSERT_TRUE(lines);
    // "*.*" also takes names without a dot, as in DOS. README has no extension to show, and blanks
    // keep its field at 18 characters.
    EXPECT_EQ((*lines)[1], "GAME    .EXE      README            ");
    // Each "?" stands for one character, here the E and the X of GAME.EXE.
    const auto question = files.listing("GAM?.E?E");
    ASSERT_TRUE(question);
    EXPECT_EQ((*question)[1], "GAME    .EXE      ");
}

TEST_F(FilesTest, ALongDirectoryIsShownByItsLast37Characters) {
    // The two names and their slashes alone come to 51 characters, so the path is too long for the
    // line wherever the temporary directory lies.
    const fs::path deep = dir_ / "a-rather-long-directory-name" / "and-another-one-below";
    fs::create_directories(deep);
    fs::current_path(deep);
    writeFile("A.VLK", "0");
    Files files(disk_);
    const auto lines = files.listing("*.VLK");
    ASSERT_TRUE(lines);
    const std::string full = deep.string();
    // Three dots and 37 characters make 40, and the end of the path is the part that is kept.
    EXPECT_EQ((*lines)[0], "..." + full.substr(full.size() - 37));
    EXPECT_EQ((*lines)[0].size(), 40u);
}

}  // namespace
