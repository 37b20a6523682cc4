// SPDX-License-Identifier: GPL-3.0-or-later
#include "pc/files.h"

#include <array>
#include <utility>

#include "pc/dos_listing.h"
#include "pc/dos_names.h"

namespace {

// Carries out the PC's file operations on a FileSystem, with at most one file open for numbers at
// a time. Opening drops whatever was open and, on success, sets mode_, which readNumber and
// writeNumber check before touching the reader or writer. Written numbers go to a FileWriter and
// take the old file's place only when closeFile commits them. loadPicture, listing and
// findDataFile leave the open file alone.
constexpr std::string_view noArenaDirectory = "there is no directory for it";

// Up to `count` bytes from the start of `reader`: fewer only at the file's end.
Result<std::string> readUpTo(FileReader& reader, std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t got = 0;
    // One readInto may give fewer bytes than asked for, so only a count of 0 is taken as the end.
    while (got < count) {
        Result<std::size_t> n = reader.readInto(std::span(bytes).subspan(got));
        if (!n) return Failure{n.error()};
        if (*n == 0) break;
        got += *n;
    }
    bytes.resize(got);
    return bytes;
}

}  // namespace

std::optional<FileLocation> Files::findCaseless(const std::string& directory,
                                                std::string_view name) {
    if (name.empty()) return std::nullopt;
    FileLocation exact{directory, std::string(name)};
    // An exact spelling wins over the others and saves reading the directory.
    if (fileSystem_.exists(exact)) return exact;
    Result<std::vector<DirectoryEntry>> entries = fileSystem_.entries(directory);
    if (!entries) return std::nullopt;
    std::optional<FileLocation> found;
    for (const DirectoryEntry& entry : *entries) {
        if (!equalsCaseless(entry.name, name)) continue;
        // Several spellings of one name: take the first in order, the same each time.
        if (!found || entry.name < found->name) found = FileLocation{directory, entry.name};
    }
    return found;
}

// Unlike closeFile, this gives up an unfinished save without committing or reporting it.
void Files::drop() {
    reader_.reset();
    numbers_.reset();
    writer_.reset();  // never committed: whatever stood under its name stays
    mode_ = Mode::closed;
    saveFailure_.reset();
}

// Keeps the reason as well as returning it. After a failed append mode_ is still writing, so later
// writeNumber calls return the same text; after a failed open mode_ is closed, and closeFile is
// what reports it again.
Failure Files::failSave(std::string why) {
    saveFailure_ = why;
    return Failure{std::move(why)};
}

Result<void> Files::openForReading(std::string_view name) {
    drop();
    const std::optional<std::string> directory = fileSystem_.arenaDirectory();
    if (!directory) return Failure{std::string(noArenaDirectory)};
    const std::optional<FileLocation> file = findCaseless(*directory, name);
    if (!file) return Failure{"no such file"};
    return startReading(*file);
}

Result<void> Files::openForReading(const FileLocation& file) {
    drop();
    return startReading(file);
}

Result<void> Files::startReading(const FileLocation& file) {
    Result<std::unique_ptr<FileReader>> opened = fileSystem_.openFile(file);
    if (!opened) return Failure{opened.error()};
    reader_ = std::move(*opened);
    // numbers_ is built on *reader_, so the reader has to be in place first and must not be
    // replaced while numbers_ is in use.
    numbers_.emplace(*reader_);
    mode_ = Mode::reading;
    return {};
}

Result<void> Files::openForWriting(std::string_view name) {
    drop();
    if (name.empty()) return failSave("the file has no name");
    const std::optional<std::string> directory = fileSystem_.arenaDirectory();
    if (!directory) return failSave(std::string(noArenaDirectory));
    // Saving takes over the spelling already there: "ARENA.DAT" replaces an existing "arena.dat"
    // instead of adding a second file that differs only in case.
    const FileLocation file =
        findCaseless(*directory, name).value_or(FileLocation{*directory, std::string(name)});
    Result<std::unique_ptr<FileWriter>> writer = fileSystem_.replaceFile(file);
    if (!writer) return failSave(writer.error());
    writer_ = std::move(*writer);
    mode_ = Mode::writing;
    return {};
}

Result<std::int16_t> Files::readNumber() {
    if (mode_ != Mode::reading) return Failure{"no file is open for reading"};
    return numbers_->next();
}

Result<void> Files::writeNumber(std::int16_t n) {
    if (mode_ != Mode::writing) return Failure{"no file is open for writing"};
    // Nothing more is appended after a failure, so the numbers cannot carry on past a gap.
    if (saveFailure_) return Failure{*saveFailure_};
    if (Result<void> written = writer_->append(numberLine(n)); !written) {
        return failSave(written.error());
    }
    return {};
}

Result<void> Files::closeFile() {
    // The state is moved out first, so the object ends up closed whatever commit returns. With
    // nothing open and no failure kept, closing succeeds.
    const Mode mode = std::exchange(mode_, Mode::closed);
    std::optional<std::string> failure = std::exchange(saveFailure_, std::nullopt);
    std::unique_ptr<FileWriter> writer = std::move(writer_);
    reader_.reset();
    numbers_.reset();
    // A save that has already failed is not committed; its writer is dropped on return and the old
    // file stays.
    if (!failure && mode == Mode::writing) {
        if (Result<void> committed = writer->commit(); !committed) failure = committed.error();
    }
    if (failure) return Failure{std::move(*failure)};
    return {};
}

Result<void> Files::loadPicture(const FileLocation& file, std::span<std::int16_t> words) {
    Result<std::unique_ptr<FileReader>> opened = fileSystem_.openFile(file);
    if (!opened) return Failure{opened.error()};
    FileReader& reader = **opened;

    constexpr std::size_t headerBytes = 7;
    Result<std::string> header = readUpTo(reader, headerBytes);
    if (!header) return Failure{header.error()};
    if (header->size() != headerBytes) {
        return Failure{std::to_string(header->size()) + " bytes, shorter than the 7-byte header"};
    }
    const auto byte = [&header](std::size_t i) { return static_cast<unsigned char>((*header)[i]); };
    // The length is stored low byte first: bytes 0x10 and 0x02 give 16 + 512 = 528.
    const std::size_t length = byte(5) | (byte(6) << 8);
    const std::string given = "its length field gives " + std::to_string(length) + " bytes";
    if (length > words.size() * 2) {
        return Failure{given + ", more than the " + std::to_string(words.size() * 2) +
                       " the picture can hold"};
    }
    // All the data is read and its size checked before the first word changes, so a failed load
    // leaves the picture as it was.
    Result<std::string> data = readUpTo(reader, length);
    if (!data) return Failure{data.error()};
    if (data->size() != length) {
        return Failure{given + ", but only " + std::to_string(data->size()) + " follow the header"};
    }

    // Memory is bytes: the data fills the words low byte first, and an odd last
    // byte leaves the high half of its word as it was.
    for (std::size_t i = 0; i < data->size(); ++i) {
        // Two bytes go into one word in turn: over 0x1234, the bytes 0xCD and 0xAB give first
        // 0x12CD, then 0xABCD.
        auto word = static_cast<std::uint16_t>(words[i / 2]);
        const auto value = static_cast<unsigned char>((*data)[i]);
        if (i % 2 == 0) {
            word = static_cast<std::uint16_t>((word & 0xFF00) | value);
        } else {
            word = static_cast<std::uint16_t>((word & 0x00FF) | (value << 8));
        }
        words[i / 2] = static_cast<std::int16_t>(word);
    }
    return {};
}

Result<std::vector<std::string>> Files::listing(std::string_view pattern) {
    const std::optional<std::string> directory = fileSystem_.arenaDirectory();
    if (!directory) return Failure{"there is no directory for the arena files"};
    Result<std::vector<DirectoryEntry>> entries = fileSystem_.entries(*directory);
    if (!entries) return Failure{entries.error()};
    std::vector<std::string> lines =
        listingLines(*directory, *entries, pattern, fileSystem_.freeBytes(*directory));
    // No lines also means that the names present were ones DOS could not hold, so this is reported
    // as no match too.
    if (lines.empty()) return Failure{"no file matches " + std::string(pattern)};
    return lines;
}

// The first directory holding the name wins. searched ends with that directory, or lists all of
// them when nothing is found, so a caller can tell where the search went.
DataFileSearch Files::findDataFile(std::string_view name) {
    DataFileSearch search;
    for (std::string& directory : fileSystem_.dataDirectories()) {
        search.searched.push_back(directory);
        if (auto found = findCaseless(directory, name)) {
            search.found = std::move(found);
            break;
        }
    }
    return search;
}
