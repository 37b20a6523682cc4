// SPDX-License-Identifier: GPL-3.0-or-later
// DOS-style file services on top of the host's file system: one sequential
// text file of numbers at a time, the memory-image picture reader and the
// directory listing. Names are matched without regard to letter case, as DOS
// did. Failures come back as values, with the reason in words.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/file_system.h"
#include "pc/number_reader.h"
#include "pc/result.h"

// Where a data file was looked for, and where it was found.
struct DataFileSearch {
    std::vector<std::string> searched;  // directories in order, named in full
    std::optional<FileLocation> found;
};

class Files {
public:
    explicit Files(FileSystem& fileSystem) : fileSystem_(fileSystem) {}
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;
    ~Files() = default;  // a save not closed is dropped: nothing replaces anything

    // A name of the arena directory, or a file found elsewhere (a data file).
    // Opening a file closes the one open before; an unclosed save is dropped.
    Result<void> openForReading(std::string_view name);
    Result<void> openForReading(const FileLocation& file);
    // Writing replaces the file, atomically: the old one stays until closeFile
    // succeeds. An existing file keeps the spelling of its name.
    Result<void> openForWriting(std::string_view name);
    // Next decimal integer: separators (commas, blanks, line ends) are skipped
    // before it and end it. Nothing left, a character that forms no number, or a
    // value outside -32768..32767 is a failure.
    Result<std::int16_t> readNumber();
    Result<void> writeNumber(std::int16_t n);  // decimal, then CR LF
    // A failure when the file could not be completed (reported once); a file
    // being written is then dropped and whatever stood under its name before
    // is left as it was.
    Result<void> closeFile();

    // The memory-image file: marker, segment, offset, length n, then n bytes,
    // copied into `words` (low byte first). Shorter than 7 bytes or than 7 + n, or
    // n beyond the array's size: a failure, and the array is left untouched.
    Result<void> loadPicture(const FileLocation& file, std::span<std::int16_t> words);

    // The lines listFiles prints for `pattern` ("*.VLK"), in order: the directory,
    // the two-field rows (then an empty line when every row is full), the free
    // bytes, which listFiles prints without a line end. A failure when no file
    // matches or the directory cannot be read.
    Result<std::vector<std::string>> listing(std::string_view pattern);

    // Looks for `name` (any letter case) in each data directory in turn and
    // stops at the first that holds it.
    DataFileSearch findDataFile(std::string_view name);

    // The entry of `directory` that `name` names without regard to case: the
    // exact spelling when there is one, else the first in order. None when
    // nothing there has the name.
    std::optional<FileLocation> findCaseless(const std::string& directory, std::string_view name);

private:
    enum class Mode : std::uint8_t { closed, reading, writing };

    // Drops whatever is open, a save included, as opening another file does.
    void drop();
    Result<void> startReading(const FileLocation& file);
    // The failure of a save that never started or broke off, reported by the
    // next closeFile.
    Failure failSave(std::string why);

    FileSystem& fileSystem_;
    Mode mode_ = Mode::closed;
    std::unique_ptr<FileReader> reader_;
    std::optional<NumberReader> numbers_;
    std::unique_ptr<FileWriter> writer_;
    std::optional<std::string> saveFailure_;  // why the save under way will not complete
};
