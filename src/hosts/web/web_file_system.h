// SPDX-License-Identifier: GPL-3.0-or-later
// The files of the game in a browser page: the arena folder lives in the
// program's own file system, mounted over the page's storage (IndexedDB), the
// data files are built into the program. A save is kept in the page's storage
// first and counts as done only once the storage holds it; until then the old
// arena stays, there and in the folder.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/file_system.h"
#include "services/posix_file_system.h"

// Where the page keeps things in the program's file system.
inline constexpr std::string_view pageArenaFolder = "/arenas";  // over the page's storage
inline constexpr std::string_view pageDataFolder = "/data";     // built into the program

class WebFileSystem final : public FileSystem {
public:
    // Keeps `bytes` in the page's storage as the file `path` and, once kept,
    // puts them in the folder in one step. False when the storage refused them;
    // nothing has changed then.
    using Store = std::function<bool(const std::string& path, std::string_view bytes)>;
    // The room the page's storage has left, in bytes, as the browser
    // estimates it; none while it has given no estimate.
    using Room = std::function<std::optional<std::uint64_t>()>;
    // The most a listing shows free: the long a DOS program had for it.
    static constexpr std::uint64_t largestFreeBytes = 2147483647;

    // The arena files in `arenaFolder`, which is also looked in first for the
    // data files, then `dataFolder`.
    WebFileSystem(const std::filesystem::path& arenaFolder, const std::filesystem::path& dataFolder,
                  Store store, Room room = {});

    std::optional<std::string> arenaDirectory() override { return folder_.arenaDirectory(); }
    std::vector<std::string> dataDirectories() override { return folder_.dataDirectories(); }
    Result<std::vector<DirectoryEntry>> entries(const std::string& directory) override {
        return folder_.entries(directory);
    }
    bool exists(const FileLocation& file) override { return folder_.exists(file); }
    Result<std::unique_ptr<FileReader>> openFile(const FileLocation& file) override {
        return folder_.openFile(file);
    }
    Result<std::unique_ptr<FileWriter>> replaceFile(const FileLocation& file) override;
    // The storage's room when the browser gives it, else the folder's own.
    std::uint64_t freeBytes(const std::string& directory) override;

private:
    PosixFileSystem folder_;  // reads and lists the folder the page fills
    Store store_;
    Room room_;
};
