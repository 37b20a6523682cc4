// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/web/web_file_system.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The save's bytes, kept aside until the page's storage takes them whole.
class StoredFileWriter final : public FileWriter {
public:
    // The writer refers to the file system's own `Store` rather than copying it, so it must not
    // outlive the `WebFileSystem` that made it.
    StoredFileWriter(std::string path, const WebFileSystem::Store& store)
        : path_(std::move(path)), store_(store) {}

    Result<void> append(std::string_view bytes) override {
        if (done_) return Failure{"the file is already closed"};
        bytes_ += bytes;
        return {};
    }

    Result<void> commit() override {
        if (done_) return Failure{"the file is already closed"};
        // On refusal `done_` stays false and the bytes are kept, so `commit` may be called again.
        // A writer destroyed before its commit stores nothing.
        if (!store_(path_, bytes_)) return Failure{"the page's storage refused it"};
        done_ = true;
        return {};
    }

private:
    std::string path_;
    const WebFileSystem::Store& store_;
    std::string bytes_;
    bool done_ = false;
};

}  // namespace

WebFileSystem::WebFileSystem(const fs::path& arenaFolder, const fs::path& dataFolder, Store store,
                             Room room)
    : folder_(FilePlaces{.current = arenaFolder, .arenas = ".", .data = {".", dataFolder}}),
      store_(std::move(store)),
      room_(std::move(room)) {}

std::uint64_t WebFileSystem::freeBytes(const std::string& directory) {
    const std::optional<std::uint64_t> room = room_ ? room_() : std::nullopt;
    // A reported room of 0 is still an answer and gives 0; only a missing estimate falls back to
    // the folder. Either figure is capped, so 5000000000 becomes 2147483647.
    return std::min(room ? *room : folder_.freeBytes(directory), largestFreeBytes);
}

Result<std::unique_ptr<FileWriter>> WebFileSystem::replaceFile(const FileLocation& file) {
    const fs::path path = fs::path(file.directory) / file.name;
    std::error_code ec;
    // With `ec` passed, a missing file is no exception but a status that passes both tests below,
    // which lets a save create a new name.
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status)) return Failure{"is a directory"};
    if (fs::exists(status) && !fs::is_regular_file(status)) return Failure{"is not a plain file"};
    return std::unique_ptr<FileWriter>(std::make_unique<StoredFileWriter>(path.string(), store_));
}
