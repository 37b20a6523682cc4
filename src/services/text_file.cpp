// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

// Loads one file into memory up to the caller's byte limit, and words a missing, refused or
// failing path as a Failure. The same test judges the file type twice, by path before opening and
// then on the open descriptor, so the second verdict is about the file that is really read. Only
// then does the loop append chunks until the end of the file or the limit.
Failure cannotRead(int error) {
    if (error == ENOENT) return Failure{"cannot read it: no such file"};
    return Failure{std::string("cannot read it: ") + std::strerror(error)};
}

// What a file that is not a regular one is, for the message.
std::string_view kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

Failure notA(const TextFileKind& kind, mode_t mode) {
    if (S_ISDIR(mode)) return Failure{"is a folder, not a " + std::string(kind.name)};
    return Failure{"is " + std::string(kindOf(mode)) + ", not a " + std::string(kind.name) +
                   "; it is not read"};
}

// Closes the descriptor on every return path. Copying is deleted because two owners would close
// the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

Result<TextFile> readTextFile(const std::filesystem::path& path, const TextFileKind& kind) {
    const std::size_t maxBytes = kind.maxBytes;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return cannotRead(errno);
    const bool refuseSpecial = kind.special == SpecialFiles::refused;
    // A folder is refused whatever the kind says; other special files only when the kind refuses
    // them.
    const auto refused = [&](mode_t mode) {
        return S_ISDIR(mode) || (refuseSpecial && !S_ISREG(mode));
    };
    if (refused(status.st_mode)) return notA(kind, status.st_mode);
    // Without waiting: a file that became a FIFO since is found out below
    // instead of blocking here.
    const int flags = O_RDONLY | O_CLOEXEC | (refuseSpecial ? O_NONBLOCK : 0);
    const Descriptor file(::open(path.c_str(), flags));
    if (file.get() < 0) return cannotRead(errno);
    if (::fstat(file.get(), &status) != 0) return cannotRead(errno);
    if (refused(status.st_mode)) return notA(kind, status.st_mode);

    TextFile read;
    std::string& text = read.text;
    constexpr std::size_t chunk = 64 * 1024;
    for (;;) {
        const std::size_t had = text.size();
        // Asks for up to one byte past the limit, to tell a full file from a longer one. With a
        // limit of 10 and 10 bytes held, room is 1: reading 0 bytes ends uncut, reading 1 makes 11
        // and sets cut.
        const std::size_t room = std::min(chunk, maxBytes + 1 - had);
        text.resize(had + room);
        const ssize_t got = ::read(file.get(), text.data() + had, room);
        if (got < 0) {
            if (errno == EINTR) {
                // Drops the bytes just added but never filled, so the retry reads to the same
                // offset.
                text.resize(had);
                continue;
            }
            return cannotRead(errno);
        }
        // A read may return less than room, so the unfilled tail goes.
        text.resize(had + static_cast<std::size_t>(got));
        if (got == 0) break;
        if (text.size() > maxBytes) {
            text.resize(maxBytes);
            read.cut = true;
            break;
        }
    }
    return read;
}
