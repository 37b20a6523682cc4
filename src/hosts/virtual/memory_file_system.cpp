// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/virtual/memory_file_system.h"

#include <algorithm>
#include <utility>

namespace {

// Keeps a disk as nested maps, from directory to name to an entry that holds a shared string of
// bytes, or none for a directory. A reader holds a share of that string, so resize and append,
// which alter it in place, show in files already open, while put and remove only swap or drop the
// entry. A writer gathers its own bytes and hands them over through put when it commits, so a save
// shows whole or not at all. Used and free room are summed anew from the stored strings whenever
// they are asked for.
constexpr std::string_view noSuchFile = "No such file or directory";
constexpr std::string_view isADirectory = "is a directory";
constexpr std::string_view diskFull = "No space left on device";

// Reads the file's bytes as they are at each read, from where the last read
// ended: changes made in place meanwhile show, as on a real disk.
class MemoryReader final : public FileReader {
public:
    explicit MemoryReader(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}

    Result<std::size_t> readInto(std::span<char> into) override {
        // The size is asked at each read, as the file may have been cut meanwhile: with at_ at 10
        // and the file cut to 4 bytes this is the end, and the subtraction below cannot wrap.
        if (at_ >= bytes_->size()) return std::size_t{0};
        const std::size_t n = std::min(into.size(), bytes_->size() - at_);
        std::copy_n(bytes_->begin() + static_cast<std::ptrdiff_t>(at_), n, into.begin());
        at_ += n;
        return n;
    }

private:
    // A share of the string, not a copy: the bytes live as long as the reader, even when the entry
    // is gone.
    std::shared_ptr<const std::string> bytes_;
    std::size_t at_ = 0;
};

// The bytes of a save, kept aside until they take the old file's place whole.
class MemoryWriter final : public FileWriter {
public:
    MemoryWriter(MemoryFileSystem& disk, FileLocation file, std::uint64_t roomBytes)
        : disk_(disk), file_(std::move(file)), roomBytes_(roomBytes) {}

    Result<void> append(std::string_view bytes) override {
        if (done_) return Failure{"the file is already closed"};
        // The room left is worked out by subtraction, held at 0 by the min, so nothing can
        // overflow. With room for 10 and 7 gathered, 3 more fit and 4 fail; a failed append adds
        // nothing.
        if (bytes.size() > roomBytes_ - std::min<std::uint64_t>(roomBytes_, bytes_.size())) {
            return Failure{std::string(diskFull)};
        }
        bytes_ += bytes;
        return {};
    }

    Result<void> commit() override {
        if (done_) return Failure{"the file is already closed"};
        // Asked again although replaceFile did, since the name may have become a directory during
        // the save. done_ is still false here, so the bytes are kept and commit can be called
        // again.
        if (disk_.isDirectory(file_)) return Failure{std::string(isADirectory)};
        disk_.put(file_, std::move(bytes_));
        // The bytes have been moved out, so from here append and commit must refuse.
        done_ = true;
        return {};
    }

private:
    // A plain reference: the disk must outlive its writers.
    MemoryFileSystem& disk_;
    FileLocation file_;
    std::uint64_t roomBytes_;
    std::string bytes_;
    bool done_ = false;
};

}  // namespace

FileLocation MemoryFileSystem::arenaFile(std::string name) const {
    return {options_.arenas.value_or(""), std::move(name)};
}

FileLocation MemoryFileSystem::dataFile(std::string name) const {
    return {options_.data.empty() ? "" : options_.data.back(), std::move(name)};
}

const MemoryFileSystem::Entry* MemoryFileSystem::find(const FileLocation& file) const {
    const auto dir = directories_.find(file.directory);
    if (dir == directories_.end()) return nullptr;
    const auto entry = dir->second.find(file.name);
    return entry == dir->second.end() ? nullptr : &entry->second;
}

void MemoryFileSystem::put(const FileLocation& file, std::string bytes) {
    // Makes the directory if it is new, and always a new string, which leaves readers of the old
    // one undisturbed. The capacity is not asked: only a writer is held to it.
    directories_[file.directory][file.name] =
        Entry{std::make_shared<std::string>(std::move(bytes))};
}

void MemoryFileSystem::makeDirectory(const FileLocation& file) {
    directories_[file.directory][file.name] = Entry{};
}

bool MemoryFileSystem::remove(const FileLocation& file) {
    const auto dir = directories_.find(file.directory);
    return dir != directories_.end() && dir->second.erase(file.name) > 0;
}

bool MemoryFileSystem::resize(const FileLocation& file, std::size_t bytes) {
    const Entry* entry = find(file);
    if (entry == nullptr || !entry->bytes) return false;
    // The entry is const but the string it points to is not, so this changes the very string that
    // open readers share.
    entry->bytes->resize(bytes, '\0');
    return true;
}

bool MemoryFileSystem::append(const FileLocation& file, std::string_view bytes) {
    const Entry* entry = find(file);
    if (entry == nullptr || !entry->bytes) return false;
    *entry->bytes += bytes;
    return true;
}

std::optional<std::string> MemoryFileSystem::contents(const FileLocation& file) const {
    const Entry* entry = find(file);
    if (entry == nullptr || !entry->bytes) return std::nullopt;
    return *entry->bytes;
}

bool MemoryFileSystem::isDirectory(const FileLocation& file) const {
    const Entry* entry = find(file);
    return entry != nullptr && !entry->bytes;
}

std::vector<std::string> MemoryFileSystem::names(const std::string& directory) const {
    std::vector<std::string> found;
    const auto dir = directories_.find(directory);
    if (dir == directories_.end()) return found;
    for (const auto& [name, entry] : dir->second)
        found.push_back(name);
    return found;
}

std::vector<std::string> MemoryFileSystem::dataDirectories() {
    std::vector<std::string> once;
    for (const std::string& dir : options_.data) {
        if (std::find(once.begin(), once.end(), dir) == once.end()) once.push_back(dir);
    }
    return once;
}

Result<std::vector<DirectoryEntry>> MemoryFileSystem::entries(const std::string& directory) {
    std::vector<DirectoryEntry> found;
    const auto dir = directories_.find(directory);
    // An unknown directory is listed as empty, not as a failure.
    if (dir == directories_.end()) return found;
    for (const auto& [name, entry] : dir->second)
        found.push_back({name, !entry.bytes});
    return found;
}

bool MemoryFileSystem::exists(const FileLocation& file) {
    return find(file) != nullptr;
}

Result<std::unique_ptr<FileReader>> MemoryFileSystem::openFile(const FileLocation& file) {
    const Entry* entry = find(file);
    if (entry == nullptr) return Failure{std::string(noSuchFile)};
    if (!entry->bytes) return Failure{std::string(isADirectory)};
    return std::unique_ptr<FileReader>(std::make_unique<MemoryReader>(entry->bytes));
}

Result<std::unique_ptr<FileWriter>> MemoryFileSystem::replaceFile(const FileLocation& file) {
    if (isDirectory(file)) return Failure{std::string(isADirectory)};
    // The room is measured once, at the opening, with the old file still counted: old and new must
    // fit side by side.
    return std::unique_ptr<FileWriter>(
        std::make_unique<MemoryWriter>(*this, file, freeBytes(file.directory)));
}

std::uint64_t MemoryFileSystem::usedBytes() const {
    std::uint64_t used = 0;
    for (const auto& [dirName, dir] : directories_) {
        for (const auto& [name, entry] : dir) {
            if (entry.bytes) used += entry.bytes->size();
        }
    }
    return used;
}

std::uint64_t MemoryFileSystem::freeBytes(const std::string& /*directory*/) {
    // One disk, so the directory makes no difference. put can fill it beyond its capacity; the min
    // then gives 0 instead of wrapping, as with 130 bytes used of 100.
    return options_.capacityBytes - std::min(options_.capacityBytes, usedBytes());
}
