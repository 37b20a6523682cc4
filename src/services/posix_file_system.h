// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's files: directories on a POSIX disk. A save is written to a
// hidden temporary file beside its target, locked while it is written, flushed
// to the disk and renamed over the old file only when complete, so that a
// failed or killed save never destroys the file that was there. Symbolic links
// are followed (the link stays a link), a replaced file keeps its mode, and the
// temporary files of saves killed half-way are cleared by the next save.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/file_system.h"

// Where the game's files are. Relative directories are taken from `current`.
struct FilePlaces {
    // The game's current directory; empty for the program's own.
    std::filesystem::path current{};
    // The arena files' directory; empty for none at all (there is no home
    // directory to keep them in), so that loads and saves fail.
    std::filesystem::path arenas = ".";
    // Where the data files are looked for, in order; empty ones are skipped.
    std::vector<std::filesystem::path> data = {"."};
};

class PosixFileSystem final : public FileSystem {
public:
    PosixFileSystem() = default;
    explicit PosixFileSystem(FilePlaces places) : places_(std::move(places)) {}

    void setPlaces(FilePlaces places) { places_ = std::move(places); }
    const FilePlaces& places() const { return places_; }

    std::optional<std::string> arenaDirectory() override;
    std::vector<std::string> dataDirectories() override;
    Result<std::vector<DirectoryEntry>> entries(const std::string& directory) override;
    bool exists(const FileLocation& file) override;
    Result<std::unique_ptr<FileReader>> openFile(const FileLocation& file) override;
    Result<std::unique_ptr<FileWriter>> replaceFile(const FileLocation& file) override;
    std::uint64_t freeBytes(const std::string& directory) override;

private:
    // `dir` named in full; nothing when the current directory cannot be known.
    std::optional<std::filesystem::path> inFull(const std::filesystem::path& dir) const;

    FilePlaces places_;
};
