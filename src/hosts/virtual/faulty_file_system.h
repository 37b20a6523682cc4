// SPDX-License-Identifier: GPL-3.0-or-later
// Another file system with the faults a real disk has, put in on purpose: a
// disk that fills up, a write that fails, a directory that takes no files or
// cannot be listed, files that may not be read or that change while they are.
// With no fault set it only passes everything on.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pc/file_system.h"

struct FileFaults {
    // The disk has room for this many more bytes: a save that writes beyond
    // fails, and the listing shows this much free. None: the disk's own room.
    std::optional<std::uint64_t> roomBytes;
    // The write of number n of a save (counting from 1; the PC writes one
    // number a write) and every later one fail. 0: none.
    int failWritesFrom = 0;
    // A save's last step fails: every byte was written, the file is not kept.
    bool failCommits = false;
    // Nothing can be saved, as in a read-only directory.
    bool readOnly = false;
    // The directories cannot be listed; a name typed still opens its file.
    bool unlistable = false;
    // Files that may not be read (exact names).
    std::vector<std::string> unreadable;
    // Called as a file is read, after each piece, with the bytes read so far:
    // how a file is made to change while the game reads it.
    std::function<void(const FileLocation& file, std::uint64_t bytesRead)> whileReading;
};

class FaultyFileSystem final : public FileSystem {
public:
    explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

    FileFaults& faults() { return faults_; }

    std::optional<std::string> arenaDirectory() override { return inner_.arenaDirectory(); }
    std::vector<std::string> dataDirectories() override { return inner_.dataDirectories(); }
    Result<std::vector<DirectoryEntry>> entries(const std::string& directory) override;
    bool exists(const FileLocation& file) override { return inner_.exists(file); }
    Result<std::unique_ptr<FileReader>> openFile(const FileLocation& file) override;
    Result<std::unique_ptr<FileWriter>> replaceFile(const FileLocation& file) override;
    std::uint64_t freeBytes(const std::string& directory) override;

private:
    FileSystem& inner_;
    FileFaults faults_;
};
