// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/posix_file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string lastError() {
    return std::strerror(errno);
}

// Why `path` cannot be read as a file ("is a directory"), or "" when it can.
std::string notAFile(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_regular_file(status)) return {};
    if (ec) return ec.message();
    if (fs::is_directory(status)) return "is a directory";
    return "is not a plain file";
}

class PosixFileReader final : public FileReader {
public:
    explicit PosixFileReader(std::FILE* file) : file_(file) {}
    PosixFileReader(const PosixFileReader&) = delete;
    PosixFileReader& operator=(const PosixFileReader&) = delete;
    ~PosixFileReader() override { std::fclose(file_); }

    Result<std::size_t> readInto(std::span<char> into) override {
        const std::size_t n = std::fread(into.data(), 1, into.size(), file_);
        if (n == 0 && std::ferror(file_)) return Failure{lastError()};
        return n;
    }

private:
    std::FILE* file_;
};

// A save of NAME writes the hidden file ".NAME.tmp-" + six letters or digits
// (mkstemp's) beside it first.
constexpr std::string_view temporaryMark = ".tmp-";
constexpr std::size_t temporaryTailLength = 6;

std::string temporaryPrefix(const fs::path& target) {
    std::string prefix(1, '.');
    prefix += target.filename().string();
    prefix += temporaryMark;
    return prefix;
}

bool isTemporaryOf(std::string_view leaf, std::string_view prefix) {
    const auto letterOrDigit = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    };
    return leaf.size() == prefix.size() + temporaryTailLength && leaf.starts_with(prefix) &&
           std::all_of(leaf.begin() + static_cast<std::ptrdiff_t>(prefix.size()), leaf.end(),
                       letterOrDigit);
}

// Every save holds an advisory lock (flock) on its temporary file from the
// moment the file has its name until it has been renamed or removed; the system
// drops the lock when the saving program ends, however it ends. So a temporary
// file that can be locked is one whose writer is gone. Where the file cannot be
// opened to try, or the file system keeps no locks, only its age can tell.
constexpr auto abandonedAfter = std::chrono::hours(1);

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool untouchedFor(const struct stat& st, std::chrono::seconds age) {
    return std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(st.st_mtime) >
           age;
}

// Removes the temporary file at `path` if its save has been abandoned. The
// removal happens under the file's lock, and only while the name still leads to
// the file locked, so that a save just starting, which checks its name once it
// holds its lock, either keeps its file or notices and starts again.
void removeIfAbandoned(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            untouchedFor(st, abandonedAfter)) {
            ::unlink(path.c_str());
        }
        return;
    }
    struct stat opened {};
    struct stat named {};
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const bool noLocks = !locked && errno != EWOULDBLOCK;
    if ((locked || noLocks) && ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        sameFile(opened, named) && (locked || untouchedFor(opened, abandonedAfter))) {
        ::unlink(path.c_str());
    }
    ::close(fd);
}

// A save killed half-way (power cut, SIGKILL) leaves its temporary file behind;
// the next save of the same file clears those away, and nothing else.
void removeAbandonedTemporaries(const fs::path& dir, std::string_view prefix) {
    std::vector<fs::path> candidates;
    std::error_code ec;
    for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code statError;
        if (isTemporaryOf(it->path().filename().string(), prefix) &&
            fs::is_regular_file(it->symlink_status(statError))) {
            candidates.push_back(it->path());
        }
    }
    for (const fs::path& p : candidates)
        removeIfAbandoned(p);
}

// A new temporary file for a save, from `pattern` (ending in XXXXXX), locked as
// removeIfAbandoned expects; -1 when none can be made. The name is in `pattern`.
int createLockedTemporary(std::string& pattern) {
    const std::string blank = pattern;
    for (int attempt = 0; attempt < 8; ++attempt) {
        pattern = blank;
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) return fd;  // no locks here: only age protects it
            ::close(fd);  // taken for a leftover in the instant before the lock
            continue;
        }
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && ::lstat(pattern.c_str(), &named) == 0 &&
            sameFile(opened, named)) {
            return fd;
        }
        ::close(fd);  // removed as a leftover in that instant: another name
    }
    errno = EAGAIN;
    return -1;
}

// The file a save of `path` replaces: `path` itself, or the end of its chain of
// symbolic links, so that a link stays a link and the file it names gets the
// arena. A link to nothing names the file the save creates there, as writing
// through it has always done. A failure for a link that cannot be followed: a
// loop, or one beyond what the system itself would follow.
Result<fs::path> followLinks(fs::path path) {
    constexpr int mostLinks = 40;  // Linux's own limit on a chain
    for (int links = 0; links <= mostLinks; ++links) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return path;
            return Failure{lastError()};
        }
        if (!S_ISLNK(st.st_mode)) return path;
        std::error_code ec;
        const fs::path next = fs::read_symlink(path, ec);
        if (ec) return Failure{ec.message()};
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return Failure{std::strerror(ELOOP)};
}

void syncDirectory(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);  // some file systems refuse this; the rename has happened anyway
    ::close(fd);
}

// New files get what the user's umask allows, a replaced file keeps its mode.
mode_t modeFor(const fs::path& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A save under way: the temporary file, open and locked, and the file it is to
// replace. Dropped before commit, it removes the temporary file.
class PosixFileWriter final : public FileWriter {
public:
    PosixFileWriter(std::FILE* file, int lockFd, fs::path target, fs::path temporary)
        : file_(file),
          lockFd_(lockFd),
          target_(std::move(target)),
          temporary_(std::move(temporary)) {}
    PosixFileWriter(const PosixFileWriter&) = delete;
    PosixFileWriter& operator=(const PosixFileWriter&) = delete;
    ~PosixFileWriter() override {
        if (file_ != nullptr) std::fclose(file_);
        if (!done_) ::unlink(temporary_.c_str());
        releaseLock();
    }

    Result<void> append(std::string_view bytes) override {
        if (file_ == nullptr) return Failure{"the file is already closed"};
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
            return Failure{lastError()};
        }
        return {};
    }

    // The old file is replaced only once every byte of the new one is on the disk.
    Result<void> commit() override {
        if (file_ == nullptr) return Failure{"the file is already closed"};
        std::string why;
        if (std::fflush(file_) != 0 && why.empty()) why = lastError();
        if (::fsync(::fileno(file_)) != 0 && why.empty()) why = lastError();
        if (std::fclose(std::exchange(file_, nullptr)) != 0 && why.empty()) why = lastError();
        if (why.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
            why = lastError();
        }
        if (!why.empty()) return Failure{why};  // the temporary file goes with the writer
        done_ = true;
        syncDirectory(target_.parent_path().empty() ? fs::path(".") : target_.parent_path());
        releaseLock();
        return {};
    }

private:
    // Ends the hold on the temporary file: others may now clear it.
    void releaseLock() {
        if (lockFd_ >= 0) ::close(lockFd_);
        lockFd_ = -1;
    }

    std::FILE* file_;
    int lockFd_;  // holds the temporary file's lock until it is renamed or removed
    fs::path target_;
    fs::path temporary_;
    bool done_ = false;
};

// The write half of replace, once links are followed to `target`.
Result<std::unique_ptr<FileWriter>> startSave(const fs::path& target) {
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) return Failure{notAFile(target)};
    // Renaming over a write-protected file would get round its protection; a
    // plain open for writing would have been refused, so the save is too.
    if (fs::exists(status) && ::access(target.c_str(), W_OK) != 0) return Failure{lastError()};

    const fs::path dir = target.parent_path();
    const std::string prefix = temporaryPrefix(target);
    removeAbandonedTemporaries(dir, prefix);
    std::string pattern = (dir / (prefix + std::string(temporaryTailLength, 'X'))).string();
    const int fd = createLockedTemporary(pattern);
    if (fd < 0) return Failure{lastError()};
    // The lock lives as long as this second descriptor: past the close of the
    // file, until its rename or removal is done.
    const int lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    ::fchmod(fd, modeFor(target));
    std::FILE* file = lockFd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        const std::string why = lastError();
        ::unlink(pattern.c_str());
        ::close(fd);
        if (lockFd >= 0) ::close(lockFd);
        return Failure{why};
    }
    return std::unique_ptr<FileWriter>(
        std::make_unique<PosixFileWriter>(file, lockFd, target, fs::path(pattern)));
}

}  // namespace

std::optional<fs::path> PosixFileSystem::inFull(const fs::path& dir) const {
    std::error_code ec;
    fs::path full = dir;
    if (full.is_relative()) {
        const fs::path base = places_.current.empty() ? fs::current_path(ec) : places_.current;
        if (ec) return std::nullopt;
        full = fs::absolute(base, ec) / dir;
        if (ec) return std::nullopt;
    }
    full = full.lexically_normal();
    if (!full.has_filename() && full.has_relative_path()) full = full.parent_path();
    return full;
}

std::optional<std::string> PosixFileSystem::arenaDirectory() {
    if (places_.arenas.empty()) return std::nullopt;
    const auto full = inFull(places_.arenas);
    if (!full) return std::nullopt;
    return full->string();
}

std::vector<std::string> PosixFileSystem::dataDirectories() {
    std::vector<std::string> named;
    std::vector<fs::path> seen;  // the directories as the file system knows them
    for (const fs::path& dir : places_.data) {
        if (dir.empty()) continue;
        const fs::path full = inFull(dir).value_or(dir);
        std::error_code ec;
        fs::path real = fs::weakly_canonical(full, ec);
        if (ec) real = full;
        if (std::find(seen.begin(), seen.end(), real) != seen.end()) continue;
        seen.push_back(real);
        named.push_back(full.string());
    }
    return named;
}

Result<std::vector<DirectoryEntry>> PosixFileSystem::entries(const std::string& directory) {
    std::vector<DirectoryEntry> found;
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statError;
        found.push_back({it->path().filename().string(), it->is_directory(statError)});
    }
    if (ec) return Failure{ec.message()};
    return found;
}

bool PosixFileSystem::exists(const FileLocation& file) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(fs::path(file.directory) / file.name, ec));
}

Result<std::unique_ptr<FileReader>> PosixFileSystem::openFile(const FileLocation& file) {
    const fs::path path = fs::path(file.directory) / file.name;
    if (std::string why = notAFile(path); !why.empty()) return Failure{std::move(why)};
    std::FILE* opened = std::fopen(path.c_str(), "rb");
    if (opened == nullptr) return Failure{lastError()};
    return std::unique_ptr<FileReader>(std::make_unique<PosixFileReader>(opened));
}

Result<std::unique_ptr<FileWriter>> PosixFileSystem::replaceFile(const FileLocation& file) {
    Result<fs::path> target = followLinks(fs::path(file.directory) / file.name);
    if (!target) return Failure{target.error()};
    return startSave(*target);
}

std::uint64_t PosixFileSystem::freeBytes(const std::string& directory) {
    struct statvfs info {};
    if (::statvfs(directory.c_str(), &info) != 0) return 0;
    const std::uint64_t blocks = info.f_bavail;
    const std::uint64_t blockBytes = info.f_frsize;
    // A count beyond what 64 bits hold shows as the most they do.
    if (blockBytes != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / blockBytes) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return blocks * blockBytes;
}
