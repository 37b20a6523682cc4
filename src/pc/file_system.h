// SPDX-License-Identifier: GPL-3.0-or-later
// What the emulated PC needs of the disks of the machine it runs on. The PC
// keeps the DOS rules itself (names, letter case, the listing, the number
// format); a file system only finds bytes, lists directories, replaces a file
// whole and says how much room is left. The desktop's is POSIX, the browser's
// the page's storage, the virtual host's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/result.h"

// A file by its directory, named in full as messages and the listing show it,
// and its exact name there.
struct FileLocation {
    std::string directory;
    std::string name;
};

// "directory/name", as a message names the file.
std::string fullName(const FileLocation& file);

struct DirectoryEntry {
    std::string name;
    bool directory = false;
};

// A file opened for reading: its bytes in order, from the first.
class FileReader {
public:
    virtual ~FileReader() = default;
    // The next bytes, at most `into.size()`, into `into`; 0 at the end.
    virtual Result<std::size_t> readInto(std::span<char> into) = 0;
};

// Bytes already in memory, read as a file.
class BytesReader final : public FileReader {
public:
    explicit BytesReader(std::string_view bytes) : bytes_(bytes) {}
    Result<std::size_t> readInto(std::span<char> into) override;

private:
    std::string_view bytes_;
};

// A file being written to take another's place. Nothing changes under its name
// until commit succeeds; a writer dropped without it leaves no trace.
class FileWriter {
public:
    virtual ~FileWriter() = default;
    virtual Result<void> append(std::string_view bytes) = 0;
    // The new file replaces the old one whole, and only once it is kept where
    // it will outlast the program (on the disk, in the page's storage).
    virtual Result<void> commit() = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The directory of the game's own names, the arena files (the PC's
    // current directory); none when there is nowhere to keep them.
    virtual std::optional<std::string> arenaDirectory() = 0;
    // Where the data files that come with the game are looked for, in order,
    // each directory once.
    virtual std::vector<std::string> dataDirectories() = 0;

    // Every entry of `directory`, in no particular order.
    virtual Result<std::vector<DirectoryEntry>> entries(const std::string& directory) = 0;
    // Whether an entry of exactly this name is there (whatever it is).
    virtual bool exists(const FileLocation& file) = 0;
    virtual Result<std::unique_ptr<FileReader>> openFile(const FileLocation& file) = 0;
    // Starts a file that replaces `file` (or creates it) when committed.
    virtual Result<std::unique_ptr<FileWriter>> replaceFile(const FileLocation& file) = 0;
    // Bytes `directory` can still take; 0 when it cannot be known.
    virtual std::uint64_t freeBytes(const std::string& directory) = 0;
};
