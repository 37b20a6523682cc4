// SPDX-License-Identifier: GPL-3.0-or-later
// The DOS rules of the PC's file services, on a file system that is only a
// table: names in any letter case, the listing's layout and its free bytes, the
// number format, the picture format, one file at a time. Whatever the host's
// file system, these come out the same.
#include "pc/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr const char* game = "/game";
constexpr const char* data = "/data";

// Files by their full names; entries come back in reverse order, so that any
// order the PC shows is its own. What is saved is written down.
class TableFileSystem final : public FileSystem {
public:
    std::map<std::string, std::string> files;  // full name -> bytes
    std::vector<std::string> directories;      // full names of entries that are directories
    std::optional<std::string> arenas = game;
    std::uint64_t free = 1'457'664;
    bool unlistable = false;
    std::optional<std::string> readFault;    // every read fails so, after the first piece
    std::optional<std::string> commitFault;  // every commit fails so
    std::vector<std::string> saved;          // full names, in the order the saves ended

    std::optional<std::string> arenaDirectory() override { return arenas; }
    std::vector<std::string> dataDirectories() override { return {game, data}; }

    Result<std::vector<DirectoryEntry>> entries(const std::string& directory) override {
        if (unlistable) return Failure{"Permission denied"};
        std::vector<DirectoryEntry> found;
        const auto in = [&](const std::string& full) {
            return full.starts_with(directory + "/")
                       ? std::optional(full.substr(directory.size() + 1))
                       : std::nullopt;
        };
        for (const auto& [full, bytes] : files) {
            if (const auto name = in(full)) found.push_back({*name, false});
        }
        for (const std::string& full : directories) {
            if (const auto name = in(full)) found.push_back({*name, true});
        }
        std::reverse(found.begin(), found.end());
        return found;
    }

    bool exists(const FileLocation& file) override {
        const std::string full = fullName(file);
        return files.contains(full) ||
               std::find(directories.begin(), directories.end(), full) != directories.end();
    }

    Result<std::unique_ptr<FileReader>> openFile(const FileLocation& file) override {
        const auto found = files.find(fullName(file));
        if (found == files.end()) return Failure{"not in the table"};
        return std::unique_ptr<FileReader>(std::make_unique<TableReader>(found->second, readFault));
    }

    Result<std::unique_ptr<FileWriter>> replaceFile(const FileLocation& file) override {
        return std::unique_ptr<FileWriter>(std::make_unique<TableWriter>(*this, fullName(file)));
    }

    std::uint64_t freeBytes(const std::string&) override { return free; }

private:
    // Hands the bytes out a few at a time, as a disk hands out its blocks.
    class TableReader final : public FileReader {
    public:
        TableReader(std::string bytes, std::optional<std::string> fault)
            : bytes_(std::move(bytes)), fault_(std::move(fault)) {}
        Result<std::size_t> readInto(std::span<char> into) override {
            if (fault_ && at_ > 0) return Failure{*fault_};
            const std::size_t n = std::min({into.size(), bytes_.size() - at_, std::size_t{5}});
            std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, into.begin());
            at_ += n;
            return n;
        }

    private:
        std::string bytes_;
        std::optional<std::string> fault_;
        std::size_t at_ = 0;
    };

    class TableWriter final : public FileWriter {
    public:
        TableWriter(TableFileSystem& table, std::string full)
            : table_(table), full_(std::move(full)) {}
        Result<void> append(std::string_view bytes) override {
            bytes_ += bytes;
            return {};
        }
        Result<void> commit() override {
            if (table_.commitFault) return Failure{*table_.commitFault};
            table_.files[full_] = bytes_;
            table_.saved.push_back(full_);
            return {};
        }

    private:
        TableFileSystem& table_;
        std::string full_;
        std::string bytes_;
    };
};

std::string inGame(const std::string& name) {
    return std::string(game) + "/" + name;
}

// ---------------------------------------------------------------- the listing

struct ListingCase {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::string> directories;
    const char* pattern;
    std::vector<std::string> rows;  // between the directory and the free bytes
};

TEST(DosFiles, ListingShowsMatchingDosNamesTwoToARowInOrder) {
    const std::vector<ListingCase> cases = {
        {"two names fill a row, then an empty line",
         {"b.vlk", "A.VLK"},
         {},
         "*.VLK",
         {"A       .VLK      B       .VLK      ", ""}},
        {"an odd count ends in the half-filled row",
         {"C.VLK", "A.VLK", "B.VLK"},
         {},
         "*.VLK",
         {"A       .VLK      B       .VLK      ", "C       .VLK      "}},
        {"directories are marked",
         {"LONGNAME.VLK"},
         {"SUB.VLK"},
         "*.VLK",
         {"LONGNAME.VLK      SUB     .VLK<DIR> ", ""}},
        {"names DOS could not hold are left out",
         {"toolongname.vlk", ".hidden.vlk", "TWO.DOTS.VLK", "LONG.VLKX", " LEAD.VLK", "A+B.VLK",
          "A B.VLK", "X.TXT"},
         {},
         "*.VLK",
         {"A B     .VLK      "}},
        {"the pattern ignores letter case", {"Mixed.Vlk"}, {}, "*.vlk", {"MIXED   .VLK      "}},
        {"*.* also finds names without an extension",
         {"README", "GAME.EXE"},
         {},
         "*.*",
         {"GAME    .EXE      README            ", ""}},
        {"? is any one character",
         {"GAME.EXE", "GAMES.EXE", "GAME.EE"},
         {},
         "GAM?.E?E",
         {"GAME    .EXE      "}},
        {"ordered by name, then extension",
         {"AB.VLK", "A.VLX", "A.VLK", "AA.VLK"},
         {},
         "A*.*",
         {"A       .VLK      A       .VLX      ", "AA      .VLK      AB      .VLK      ", ""}},
    };
    for (const ListingCase& c : cases) {
        TableFileSystem table;
        for (const std::string& name : c.files)
            table.files[inGame(name)] = "0\r\n";
        for (const std::string& name : c.directories)
            table.directories.push_back(inGame(name));
        Files files(table);
        const Result<std::vector<std::string>> lines = files.listing(c.pattern);
        ASSERT_TRUE(lines) << c.what << ": " << lines.error();
        std::vector<std::string> expected = {game};
        expected.insert(expected.end(), c.rows.begin(), c.rows.end());
        expected.emplace_back(" 1457664 Bytes free");
        EXPECT_EQ(*lines, expected) << c.what;
    }
}

TEST(DosFiles, ListingOfNothingIsAFailure) {
    TableFileSystem table;
    Files files(table);
    EXPECT_EQ(files.listing("*.VLK").error(), "no file matches *.VLK");
    table.files[inGame("A.TXT")] = "1";
    EXPECT_FALSE(files.listing("*.VLK"));
    table.files[inGame("A.VLK")] = "1";
    table.unlistable = true;
    EXPECT_EQ(files.listing("*.VLK").error(), "Permission denied");
    table.unlistable = false;
    table.arenas.reset();
    EXPECT_EQ(files.listing("*.VLK").error(), "there is no directory for the arena files");
}

TEST(DosFiles, ALongDirectoryIsShownByItsLast37Characters) {
    const std::string deep = "/a-rather-long-directory-name/and-another-one-below";
    TableFileSystem table;
    table.arenas = deep;
    table.files[deep + "/A.VLK"] = "0";
    Files files(table);
    const auto lines = files.listing("*.VLK");
    ASSERT_TRUE(lines);
    EXPECT_EQ((*lines)[0], "..." + deep.substr(deep.size() - 37));
    EXPECT_EQ((*lines)[0].size(), 40u);
}

// printNumber's format: the blank of the sign, the digits, a blank. However
// much room the host reports, no more than printNumber can print.
TEST(DosFiles, FreeBytesInPrintNumbersFormatCappedAtWhatItPrints) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, " 0 Bytes free"},
        {1457664, " 1457664 Bytes free"},
        {9223372036854775807ULL, " 9223372036854775807 Bytes free"},
        {std::numeric_limits<std::uint64_t>::max(), " 9223372036854775807 Bytes free"},
    };
    for (const auto& [free, shown] : cases) {
        TableFileSystem table;
        table.files[inGame("A.VLK")] = "0";
        table.free = free;
        Files files(table);
        const auto lines = files.listing("*.VLK");
        ASSERT_TRUE(lines);
        EXPECT_EQ(lines->back(), shown) << free;
    }
}

// ---------------------------------------------------------------- names

TEST(DosFiles, NamesMatchWithoutRegardToCaseExactSpellingFirst) {
    TableFileSystem table;
    table.files[inGame("Arena.vlk")] = "2";
    table.files[inGame("ARENA.VLK")] = "3";
    table.files[inGame("arena.vlk")] = "4";
    table.files[inGame("only.vlk")] = "5";
    Files files(table);
    for (auto [name, value] : {std::pair{"Arena.vlk", 2},
                               {"ARENA.VLK", 3},
                               {"arena.vlk", 4},
                               {"aRENA.vlk", 3},  // no exact spelling: the first in order
                               {"ONLY.VLK", 5}}) {
        ASSERT_TRUE(files.openForReading(name)) << name;
        const Result<std::int16_t> n = files.readNumber();
        ASSERT_TRUE(n) << name;
        EXPECT_EQ(*n, value) << name;
        EXPECT_TRUE(files.closeFile());
    }
    EXPECT_EQ(files.openForReading("ONLY.VL").error(), "no such file");
    EXPECT_EQ(files.openForReading("").error(), "no such file");
}

// A directory that cannot be listed still opens a name given exactly.
TEST(DosFiles, AnUnlistedDirectoryStillOpensTheExactName) {
    TableFileSystem table;
    table.files[inGame("ARENA.VLK")] = "1";
    table.unlistable = true;
    Files files(table);
    EXPECT_TRUE(files.openForReading("ARENA.VLK"));
    EXPECT_EQ(files.openForReading("arena.vlk").error(), "no such file");
}

TEST(DosFiles, ASaveKeepsTheSpellingTheFileAlreadyHas) {
    TableFileSystem table;
    table.files[inGame("walls.vlk")] = "1\r\n";
    Files files(table);
    for (const char* name : {"WALLS.VLK", "NEW.VLK"}) {
        ASSERT_TRUE(files.openForWriting(name)) << name;
        EXPECT_TRUE(files.writeNumber(0));
        EXPECT_TRUE(files.closeFile());
    }
    EXPECT_EQ(table.saved, (std::vector<std::string>{inGame("walls.vlk"), inGame("NEW.VLK")}));
    EXPECT_EQ(table.files[inGame("walls.vlk")], "0\r\n");
    EXPECT_FALSE(table.files.contains(inGame("WALLS.VLK")));
}

TEST(DosFiles, WithoutAnArenaDirectoryNamesFailAndSayWhy) {
    TableFileSystem table;
    table.arenas.reset();
    Files files(table);
    EXPECT_EQ(files.openForReading("A.VLK").error(), "there is no directory for it");
    EXPECT_EQ(files.openForWriting("A.VLK").error(), "there is no directory for it");
    EXPECT_FALSE(files.writeNumber(1));
    EXPECT_EQ(files.closeFile().error(), "there is no directory for it");
    EXPECT_TRUE(files.closeFile());  // the failure is reported once
}

// ---------------------------------------------------------------- numbers

struct ReadCase {
    const char* bytes;
    std::vector<std::int16_t> numbers;  // read before the first failure
    const char* failure;
};

TEST(DosFiles, NumbersAreReadAsTheGameWroteThem) {
    const std::vector<ReadCase> cases = {
        {"  1,2 3\t4\r\n5\n\n,, -6,+7\r\n-32768\r\n32767\r\n0005\r\n-0",
         {1, 2, 3, 4, 5, -6, 7, -32768, 32767, 5, 0},
         "the file ends before it"},
        {"", {}, "the file ends before it"},
        {" ,\r\n", {}, "the file ends before it"},
        {"1\r\n32768\r\n", {1}, "32768 is outside -32768..32767"},
        {"-32769", {}, "-32769 is outside -32768..32767"},
        {"99999999999999999999999999999999",
         {},
         "99999999999999999999... is outside -32768..32767"},
        {"12ab\r\n", {}, "\"12ab\" is not a number"},
        {"1.5", {}, "\"1.5\" is not a number"},
        {"-\r\n", {}, "\"-\" is not a number"},
        {"\x01\xFF", {}, "\"\\x01\\xFF\" is not a number"},
        // DOS editors end a file with Ctrl+Z: it is the end, for good.
        {"7\r\n\x1A"
         "8\r\n",
         {7},
         "the file ends before it"},
        {"5\x1A", {5}, "the file ends before it"},
    };
    for (const ReadCase& c : cases) {
        TableFileSystem table;
        table.files[inGame("A.VLK")] = c.bytes;
        Files files(table);
        ASSERT_TRUE(files.openForReading("A.VLK"));
        std::vector<std::int16_t> read;
        Result<std::int16_t> n = files.readNumber();
        for (; n; n = files.readNumber())
            read.push_back(*n);
        EXPECT_EQ(read, c.numbers) << c.bytes;
        EXPECT_EQ(n.error(), c.failure) << c.bytes;
        if (n.error() == "the file ends before it") {
            EXPECT_EQ(files.readNumber().error(), n.error()) << c.bytes << ": the end stays";
        }
        EXPECT_TRUE(files.closeFile());
    }
}

TEST(DosFiles, NumbersAreWrittenInDecimalEachEndedByCrLf) {
    TableFileSystem table;
    Files files(table);
    ASSERT_TRUE(files.openForWriting("OUT.VLK"));
    for (std::int16_t n : {0, 1, -5, 32767, -32768})
        EXPECT_TRUE(files.writeNumber(n));
    EXPECT_TRUE(table.saved.empty());  // nothing replaced before the close
    ASSERT_TRUE(files.closeFile());
    EXPECT_EQ(table.files[inGame("OUT.VLK")], "0\r\n1\r\n-5\r\n32767\r\n-32768\r\n");
}

// The disk fails after the first piece ("1\r\n22"): the number it cut short is
// no number read.
TEST(DosFiles, AFileThatCannotBeReadFurtherSaysWhy) {
    TableFileSystem table;
    table.files[inGame("A.VLK")] = "1\r\n22222\r\n";
    table.readFault = "Input/output error";
    Files files(table);
    ASSERT_TRUE(files.openForReading("A.VLK"));
    const Result<std::int16_t> first = files.readNumber();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, 1);
    EXPECT_EQ(files.readNumber().error(), "Input/output error");
    EXPECT_EQ(files.readNumber().error(), "Input/output error");
}

// ---------------------------------------------------------------- one file at a time

TEST(DosFiles, OneFileAtATimeAndAnUnclosedSaveIsDropped) {
    TableFileSystem table;
    table.files[inGame("A.VLK")] = "1\r\n";
    Files files(table);
    EXPECT_EQ(files.readNumber().error(), "no file is open for reading");
    EXPECT_EQ(files.writeNumber(1).error(), "no file is open for writing");

    ASSERT_TRUE(files.openForWriting("A.VLK"));
    EXPECT_TRUE(files.writeNumber(9));
    ASSERT_TRUE(files.openForReading("A.VLK"));  // drops the save
    EXPECT_FALSE(files.writeNumber(9));
    const Result<std::int16_t> n = files.readNumber();
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 1);
    EXPECT_TRUE(table.saved.empty());
    {
        Files abandoned(table);
        ASSERT_TRUE(abandoned.openForWriting("B.VLK"));
        EXPECT_TRUE(abandoned.writeNumber(5));
    }
    EXPECT_TRUE(table.saved.empty());
    EXPECT_FALSE(table.files.contains(inGame("B.VLK")));
}

TEST(DosFiles, ASaveTheDiskDoesNotKeepFailsAtTheClose) {
    TableFileSystem table;
    table.files[inGame("A.VLK")] = "1\r\n";
    table.commitFault = "No space left on device";
    Files files(table);
    ASSERT_TRUE(files.openForWriting("A.VLK"));
    EXPECT_TRUE(files.writeNumber(2));
    EXPECT_EQ(files.closeFile().error(), "No space left on device");
    EXPECT_EQ(table.files[inGame("A.VLK")], "1\r\n");
    EXPECT_TRUE(files.closeFile());
}

// ---------------------------------------------------------------- the picture

// Marker, segment, offset, the length field, then data.
std::string picture(unsigned length, const std::string& dataBytes) {
    return std::string{'\xFD',
                       0,
                       0,
                       0,
                       0,
                       static_cast<char>(length & 0xFF),
                       static_cast<char>(length >> 8)} +
           dataBytes;
}

struct PictureCase {
    const char* what;
    std::string file;
    const char* failure;  // "" when it loads
};

TEST(DosFiles, PictureFillsTheWordsLowByteFirstOrLeavesThemAlone) {
    const std::vector<PictureCase> cases = {
        {"shorter than its header", std::string("\xFD\0\0\0\0\x02", 6),
         "6 bytes, shorter than the 7-byte header"},
        {"shorter than its length field", picture(8, "1234567"),
         "its length field gives 8 bytes, but only 7 follow the header"},
        {"longer than the array", picture(9, "123456789"),
         "its length field gives 9 bytes, more than the 8 the picture can hold"},
        {"an odd length", picture(5, std::string("\x01\x02\x03\x04\x05tail", 9)), ""},
        {"the array's size exactly", picture(8, "\x10\x20\x30\x40\x50\x60\x70\x80"), ""},
    };
    for (const PictureCase& c : cases) {
        TableFileSystem table;
        table.files[inGame("P.DAT")] = c.file;
        Files files(table);
        std::array<std::int16_t, 4> words = {-1, -1, -1, -1};
        const Result<void> loaded = files.loadPicture({game, "P.DAT"}, words);
        EXPECT_EQ(loaded.error(), c.failure) << c.what;
        if (!loaded) {
            EXPECT_EQ(words, (std::array<std::int16_t, 4>{-1, -1, -1, -1})) << c.what;
        }
    }
    TableFileSystem table;
    table.files[inGame("P.DAT")] = picture(5, std::string("\x01\x02\x03\x04\x05", 5));
    Files files(table);
    std::array<std::int16_t, 4> words = {-1, -1, -1, -1};
    ASSERT_TRUE(files.loadPicture({game, "P.DAT"}, words));
    EXPECT_EQ(words[0], 0x0201);
    EXPECT_EQ(words[1], 0x0403);
    EXPECT_EQ(static_cast<std::uint16_t>(words[2]), 0xFF05);  // the odd byte's partner stays
    EXPECT_EQ(words[3], -1);
}

// ---------------------------------------------------------------- data files

TEST(DosFiles, DataFilesAreLookedForInOrderUntilFound) {
    TableFileSystem table;
    table.files[std::string(data) + "/VLKDATI.DAT"] = "1";
    table.files[inGame("vlkmenu.dat")] = "2";
    Files files(table);

    const DataFileSearch tiles = files.findDataFile("VLKDATI.DAT");
    EXPECT_EQ(tiles.searched, (std::vector<std::string>{game, data}));
    ASSERT_TRUE(tiles.found);
    EXPECT_EQ(fullName(*tiles.found), "/data/VLKDATI.DAT");

    const DataFileSearch menu = files.findDataFile("VLKMENU.DAT");
    EXPECT_EQ(menu.searched, (std::vector<std::string>{game}));
    ASSERT_TRUE(menu.found);
    EXPECT_EQ(fullName(*menu.found), "/game/vlkmenu.dat");
    ASSERT_TRUE(files.openForReading(*menu.found));
    const Result<std::int16_t> n = files.readNumber();
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 2);

    const DataFileSearch missing = files.findDataFile("NONE.DAT");
    EXPECT_EQ(missing.searched, (std::vector<std::string>{game, data}));
    EXPECT_FALSE(missing.found);
}

}  // namespace
