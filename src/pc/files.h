// SPDX-License-Identifier: GPL-3.0-or-later
// DOS-style file services: one sequential text file of numbers at a time, the
// memory-image picture reader and the directory listing. Failures are values.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Where a file was looked for, and where it was found.
struct FileSearch {
    std::vector<std::filesystem::path> searched;  // directories in order, named in full
    std::optional<std::filesystem::path> found;   // the file, named in full
};

class Files {
public:
    Files() = default;
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;
    ~Files();

    // Names are relative to the current directory, or to the directory set by
    // keepNamesIn, and matched regardless of letter case, as DOS did.
    bool openForReading(const std::string& name);
    // Writing replaces the file, atomically: the numbers go to a temporary file
    // beside it, which takes the old file's place only when closeFile succeeds.
    bool openForWriting(const std::string& name);
    // Next decimal integer: separators (commas, blanks, line ends) are skipped
    // before it and end it. Nothing left, a character that forms no number, or a
    // value outside -32768..32767 is a failure.
    std::optional<std::int16_t> readNumber();
    bool writeNumber(std::int16_t n);  // decimal, then CR LF
    // False when the file could not be completed; a file being written is then
    // discarded and whatever stood under its name before is left as it was.
    bool closeFile();

    // The memory-image file: marker, segment, offset, length n, then n bytes,
    // copied into `words` (low byte first). Shorter than 7 bytes or than 7 + n, or
    // n beyond the array's size: false, and the array is left untouched.
    bool loadPicture(const std::filesystem::path& path, std::span<std::int16_t> words);

    // The lines listFiles prints for `pattern` ("*.VLK"), in order: the directory,
    // the two-field rows (then an empty line when every row is full), the free
    // bytes, which listFiles prints without a line end. Nothing when no file
    // matches or the directory cannot be read.
    std::optional<std::vector<std::string>> listing(std::string_view pattern) const;

    // Relative names (the arena files) are taken in `dir` instead of the current
    // directory, and the listing shows `dir`. An empty path stands for no
    // directory at all: such names then fail, as on a drive that is not there.
    void keepNamesIn(std::filesystem::path dir) { namesDirectory_ = std::move(dir); }

    // Finds an existing entry whose name equals `name` without regard to case.
    static std::optional<std::filesystem::path> findCaseless(const std::string& name);
    // Looks for `name` (any letter case) in each directory in turn, an empty one
    // standing for the current directory, and stops at the first that holds it.
    static FileSearch search(const std::string& name,
                             std::span<const std::filesystem::path> directories);

    // Why the last openForReading, readNumber or loadPicture that failed did, in
    // a few words for a message naming the file: "Permission denied", "40000 is
    // outside -32768..32767".
    const std::string& failure() const { return failure_; }

    // Where a finished save must also be kept before it counts as done (a
    // browser page's storage): called with the complete temporary file and the
    // file it is to replace. False fails the save; the old file stays as it was.
    using SaveKeeper = std::function<bool(const std::filesystem::path& written,
                                          const std::filesystem::path& target)>;
    void keepSavesWith(SaveKeeper keeper) { keeper_ = std::move(keeper); }

    // Test seam: the write of number n (counting from 1) and every later one fail.
    void failWritesFrom(int n) { failWritesFrom_ = n; }

private:
    // Notes why an operation failed; false, for returning at once.
    bool fail(std::string why);
    // The write half of openForWriting, once links are followed to `target`.
    bool openTemporaryFor(const std::filesystem::path& target);
    // Ends the hold on the temporary file of a save: others may now clear it.
    void releaseLock();
    // Where a name given to the game's file operations is; none when there is no
    // directory for it.
    std::optional<std::filesystem::path> placed(const std::string& name) const;

    enum class Mode : std::uint8_t { closed, reading, writing };

    std::FILE* file_ = nullptr;
    Mode mode_ = Mode::closed;
    bool writeFailed_ = false;
    int numbersWritten_ = 0;
    int failWritesFrom_ = 0;
    std::string failure_;
    std::filesystem::path target_;     // the file a write will replace
    std::filesystem::path temporary_;  // where the numbers are written meanwhile
    std::optional<std::filesystem::path> namesDirectory_;  // none: the current directory
    int lockFd_ = -1;  // holds the temporary file's lock while it is written
    SaveKeeper keeper_;
};
