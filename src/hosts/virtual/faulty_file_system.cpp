// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/virtual/faulty_file_system.h"

#include <algorithm>
#include <utility>

namespace {

// Passes file calls on to another file system and makes chosen ones fail, as a shared FileFaults
// says. FaultyFileSystem checks the faults for listing and opening, then wraps each reader or
// writer it hands out. The wrappers keep a reference to the faults, so a change made after opening
// counts from the next call, and the faults must outlive them.
class FaultyReader final : public FileReader {
public:
    FaultyReader(std::unique_ptr<FileReader> inner, FileLocation file, FileFaults& faults)
        : inner_(std::move(inner)), file_(std::move(file)), faults_(faults) {}

    Result<std::size_t> readInto(std::span<char> into) override {
        Result<std::size_t> got = inner_->readInto(into);
        if (got) bytesRead_ += *got;
        // Called after a failed read as well, with the total unchanged.
        if (faults_.whileReading) faults_.whileReading(file_, bytesRead_);
        return got;
    }

private:
    std::unique_ptr<FileReader> inner_;
    FileLocation file_;
    FileFaults& faults_;
    std::uint64_t bytesRead_ = 0;
};

class FaultyWriter final : public FileWriter {
public:
    FaultyWriter(std::unique_ptr<FileWriter> inner, FileFaults& faults)
        : inner_(std::move(inner)), faults_(faults) {}

    Result<void> append(std::string_view bytes) override {
        ++writes_;
        // Writes are counted from 1 for each writer: with 3, two succeed and all from the third on
        // fail. 0 turns this off.
        if (faults_.failWritesFrom > 0 && writes_ >= faults_.failWritesFrom) {
            return Failure{"Input/output error"};
        }
        // A refused append still counts: with room for 10, 6 bytes pass, 6 more fail at 12, and
        // even 1 more then fails.
        bytesWritten_ += bytes.size();
        if (faults_.roomBytes && bytesWritten_ > *faults_.roomBytes) {
            return Failure{"No space left on device"};
        }
        return inner_->append(bytes);
    }

    Result<void> commit() override {
        if (faults_.failCommits) return Failure{"Input/output error"};
        return inner_->commit();
    }

private:
    std::unique_ptr<FileWriter> inner_;
    FileFaults& faults_;
    int writes_ = 0;
    std::uint64_t bytesWritten_ = 0;
};

}  // namespace

Result<std::vector<DirectoryEntry>> FaultyFileSystem::entries(const std::string& directory) {
    if (faults_.unlistable) return Failure{"Permission denied"};
    return inner_.entries(directory);
}

Result<std::unique_ptr<FileReader>> FaultyFileSystem::openFile(const FileLocation& file) {
    const auto& unreadable = faults_.unreadable;
    // Only the name is compared, not the rest of the location.
    if (std::find(unreadable.begin(), unreadable.end(), file.name) != unreadable.end()) {
        return Failure{"Permission denied"};
    }
    Result<std::unique_ptr<FileReader>> opened = inner_.openFile(file);
    if (!opened) return opened;
    return std::unique_ptr<FileReader>(
        std::make_unique<FaultyReader>(std::move(*opened), file, faults_));
}

Result<std::unique_ptr<FileWriter>> FaultyFileSystem::replaceFile(const FileLocation& file) {
    if (faults_.readOnly) return Failure{"Read-only file system"};
    Result<std::unique_ptr<FileWriter>> writer = inner_.replaceFile(file);
    if (!writer) return writer;
    return std::unique_ptr<FileWriter>(std::make_unique<FaultyWriter>(std::move(*writer), faults_));
}

std::uint64_t FaultyFileSystem::freeBytes(const std::string& directory) {
    const std::uint64_t free = inner_.freeBytes(directory);
    // The room reported does not shrink as writers use it up.
    return faults_.roomBytes ? std::min(free, *faults_.roomBytes) : free;
}
