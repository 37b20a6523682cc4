// SPDX-License-Identifier: GPL-3.0-or-later
// A disk in memory for the virtual PC: nothing touches the real one, every run
// starts from what its controller put there, and the controller can change a
// file at any moment, as another program on a real machine could. Files behave
// as on a POSIX disk: a file being read sees changes made to it in place, and
// keeps its bytes when it is removed or replaced under its name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/file_system.h"

class MemoryFileSystem final : public FileSystem {
public:
    struct Options {
        // The arena files' directory, the game's current one; none: no such place.
        std::optional<std::string> arenas = "/arenas";
        // Where the data files are looked for, in order.
        std::vector<std::string> data = {"/arenas", "/data"};
        // What the disk holds in all; a save that would go beyond fails.
        std::uint64_t capacityBytes = 64ULL * 1024 * 1024;
    };

    MemoryFileSystem() : MemoryFileSystem(Options{}) {}
    explicit MemoryFileSystem(Options options) : options_(std::move(options)) {}
    const Options& options() const { return options_; }

    // A name in the arena directory, or in the last data directory (where the
    // game's own data files are kept).
    FileLocation arenaFile(std::string name) const;
    FileLocation dataFile(std::string name) const;

    // The controller's side. Names are exact: no letter case is ignored here.
    void put(const FileLocation& file, std::string bytes);  // a new file in its place
    void makeDirectory(const FileLocation& file);
    bool remove(const FileLocation& file);
    // Cuts the file short or lengthens it with zero bytes, in place.
    bool resize(const FileLocation& file, std::size_t bytes);
    bool append(const FileLocation& file, std::string_view bytes);
    std::optional<std::string> contents(const FileLocation& file) const;
    bool isDirectory(const FileLocation& file) const;
    std::vector<std::string> names(const std::string& directory) const;  // sorted

    // FileSystem
    std::optional<std::string> arenaDirectory() override { return options_.arenas; }
    std::vector<std::string> dataDirectories() override;
    Result<std::vector<DirectoryEntry>> entries(const std::string& directory) override;
    bool exists(const FileLocation& file) override;
    Result<std::unique_ptr<FileReader>> openFile(const FileLocation& file) override;
    Result<std::unique_ptr<FileWriter>> replaceFile(const FileLocation& file) override;
    std::uint64_t freeBytes(const std::string& directory) override;

private:
    struct Entry {
        std::shared_ptr<std::string> bytes;  // none for a directory
    };
    using Directory = std::map<std::string, Entry, std::less<>>;

    const Entry* find(const FileLocation& file) const;
    std::uint64_t usedBytes() const;

    Options options_;
    std::map<std::string, Directory, std::less<>> directories_;
};
