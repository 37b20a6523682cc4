// SPDX-License-Identifier: GPL-3.0-or-later
#include "pc/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <tuple>

namespace fs = std::filesystem;

namespace {

constexpr int endOfFileByte = 0x1A;  // DOS editors end a text file with Ctrl+Z

bool isSeparator(int c) {
    return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalsCaseless(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return upper(x) == upper(y); });
}

std::string upperCase(std::string s) {
    for (char& c : s)
        c = upper(c);
    return s;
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

// Text from a file as a message can show it: quoted, unprintable bytes as \xNN.
std::string inQuotes(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out + '"';
}

// DOS wildcards, without regard to case: `?` is any one character, `*` any run.
bool wildcardMatch(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starP = std::string_view::npos;  // the last `*` met
    std::size_t starN = 0;  // where the name stood when it was met, moved on by retries
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || upper(pattern[p]) == upper(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool fitsDosName(char c) {
    if (c < 0x21 || c > 0x7E) return c == ' ';
    static constexpr std::string_view forbidden = "\"*+,./:;<=>?[\\]|";
    return forbidden.find(c) == std::string_view::npos;
}

// A name DOS could hold: 1-8 characters, optionally a dot and 1-3 more.
struct DosName {
    std::string base;
    std::string extension;
};

std::optional<DosName> dosName(const std::string& name) {
    const std::size_t dot = name.find('.');
    DosName d{name.substr(0, dot), dot == std::string::npos ? "" : name.substr(dot + 1)};
    if (d.base.empty() || d.base.size() > 8 || d.base.front() == ' ') return std::nullopt;
    if (dot != std::string::npos && (d.extension.empty() || d.extension.size() > 3)) {
        return std::nullopt;
    }
    for (const std::string* part : {&d.base, &d.extension}) {
        if (!std::all_of(part->begin(), part->end(), fitsDosName)) return std::nullopt;
    }
    d.base = upperCase(d.base);
    d.extension = upperCase(d.extension);
    return d;
}

std::string padded(std::string s, std::size_t width) {
    s.resize(std::max(s.size(), width), ' ');
    return s;
}

// printNumber's way: a blank or "-", the digits, one blank.
std::string printedNumber(unsigned long long n) {
    std::string s(1, ' ');
    s += std::to_string(n);
    s += ' ';
    return s;
}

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
// through it has always done. Nothing for a link that cannot be followed: a
// loop, or one beyond what the system itself would follow.
std::optional<fs::path> followLinks(fs::path path) {
    constexpr int mostLinks = 40;  // Linux's own limit on a chain
    for (int links = 0; links <= mostLinks; ++links) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return path;
            return std::nullopt;
        }
        if (!S_ISLNK(st.st_mode)) return path;
        std::error_code ec;
        const fs::path next = fs::read_symlink(path, ec);
        if (ec) return std::nullopt;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return std::nullopt;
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

}  // namespace

Files::~Files() {
    if (mode_ == Mode::writing) {
        writeFailed_ = true;  // never let an unfinished save replace anything
    }
    closeFile();
}

std::optional<fs::path> Files::findCaseless(const std::string& name) {
    if (name.empty()) return std::nullopt;
    const fs::path wanted(name);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(wanted, ec))) return wanted;

    const fs::path parent = wanted.parent_path();
    const std::string leaf = wanted.filename().string();
    if (leaf.empty()) return std::nullopt;
    std::optional<fs::path> found;
    for (fs::directory_iterator it(parent.empty() ? fs::path(".") : parent, ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (!equalsCaseless(entry, leaf)) continue;
        // Several spellings of one name: take the first in order, the same each time.
        if (!found || entry < found->filename().string()) found = parent / entry;
    }
    return found;
}

std::optional<fs::path> Files::placed(const std::string& name) const {
    const fs::path path(name);
    if (!namesDirectory_ || path.is_absolute()) return path;
    if (namesDirectory_->empty()) return std::nullopt;
    return *namesDirectory_ / path;
}

FileSearch Files::search(const std::string& name, std::span<const fs::path> directories) {
    FileSearch result;
    std::vector<fs::path> seen;  // the directories as the file system knows them
    for (const fs::path& dir : directories) {
        std::error_code ec;
        fs::path full = fs::absolute(dir, ec).lexically_normal();
        if (ec) full = dir;
        if (!full.has_filename() && full.has_relative_path()) full = full.parent_path();
        fs::path real = fs::weakly_canonical(full, ec);
        if (ec) real = full;
        if (std::find(seen.begin(), seen.end(), real) != seen.end()) continue;
        seen.push_back(real);
        result.searched.push_back(full);
        if (const auto found = findCaseless((full / name).string())) {
            result.found = *found;
            break;
        }
    }
    return result;
}

void Files::releaseLock() {
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
}

bool Files::fail(std::string why) {
    failure_ = std::move(why);
    return false;
}

bool Files::openForReading(const std::string& name) {
    if (mode_ != Mode::closed) {
        writeFailed_ = true;  // an unclosed save is abandoned, not committed
        closeFile();
    }
    writeFailed_ = false;
    const auto where = placed(name);
    if (!where) return fail("there is no directory for it");
    const auto path = findCaseless(where->string());
    if (!path) return fail("no such file");
    if (std::string why = notAFile(*path); !why.empty()) return fail(std::move(why));
    file_ = std::fopen(path->c_str(), "rb");
    if (!file_) return fail(std::strerror(errno));
    mode_ = Mode::reading;
    return true;
}

bool Files::openForWriting(const std::string& name) {
    if (mode_ != Mode::closed) {
        writeFailed_ = true;
        closeFile();
    }
    // Until the temporary file is open, closeFile will report the save as failed.
    writeFailed_ = true;
    const auto where = placed(name);
    if (name.empty() || !where) return false;
    const auto target = followLinks(findCaseless(where->string()).value_or(*where));
    if (!target) return false;
    return openTemporaryFor(*target);
}

bool Files::openTemporaryFor(const fs::path& target) {
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) return false;
    // Renaming over a write-protected file would get round its protection; a
    // plain open for writing would have been refused, so the save is too.
    if (fs::exists(status) && ::access(target.c_str(), W_OK) != 0) return false;

    const fs::path dir = target.parent_path();
    const std::string prefix = temporaryPrefix(target);
    removeAbandonedTemporaries(dir, prefix);
    std::string pattern = (dir / (prefix + std::string(temporaryTailLength, 'X'))).string();
    const int fd = createLockedTemporary(pattern);
    if (fd < 0) return false;
    // The lock lives as long as this second descriptor: past the close of the
    // file, until its rename or removal is done.
    lockFd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    ::fchmod(fd, modeFor(target));
    file_ = lockFd_ >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!file_) {
        ::unlink(pattern.c_str());
        ::close(fd);
        releaseLock();
        return false;
    }
    mode_ = Mode::writing;
    writeFailed_ = false;
    numbersWritten_ = 0;
    target_ = target;
    temporary_ = pattern;
    return true;
}

std::optional<std::int16_t> Files::readNumber() {
    if (mode_ != Mode::reading) {
        fail("no file is open for reading");
        return std::nullopt;
    }
    int c = std::getc(file_);
    while (isSeparator(c))
        c = std::getc(file_);
    const auto ends = [](int ch) { return ch == EOF || ch == endOfFileByte || isSeparator(ch); };
    if (c == EOF || c == endOfFileByte) {
        if (c == endOfFileByte) std::ungetc(c, file_);  // it stays the end for later reads
        fail(std::ferror(file_) ? std::string(std::strerror(errno)) : "the file ends before it");
        return std::nullopt;
    }

    constexpr std::size_t shownLength = 20;  // of the number's text, in a message
    std::string text;
    const auto keep = [&text](int ch) {
        if (text.size() < shownLength) text += static_cast<char>(ch);
    };
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        keep(c);
        c = std::getc(file_);
    }
    long value = 0;
    int digits = 0;
    for (; c >= '0' && c <= '9'; c = std::getc(file_), ++digits) {
        if (value <= 32768) value = value * 10 + (c - '0');  // beyond that it is lost anyway
        keep(c);
    }
    if (c == endOfFileByte) std::ungetc(c, file_);
    if (digits == 0 || !ends(c)) {
        for (; !ends(c); c = std::getc(file_))
            keep(c);
        fail(inQuotes(text) + " is not a number");
        return std::nullopt;
    }
    if (negative) value = -value;
    if (value < -32768 || value > 32767) {
        if (text.size() == shownLength) text += "...";
        fail(text + " is outside -32768..32767");
        return std::nullopt;
    }
    return static_cast<std::int16_t>(value);
}

bool Files::writeNumber(std::int16_t n) {
    if (mode_ != Mode::writing || writeFailed_) return false;
    ++numbersWritten_;
    if ((failWritesFrom_ > 0 && numbersWritten_ >= failWritesFrom_) ||
        std::fprintf(file_, "%d\r\n", static_cast<int>(n)) < 0) {
        writeFailed_ = true;
        return false;
    }
    return true;
}

bool Files::closeFile() {
    const Mode mode = mode_;
    mode_ = Mode::closed;
    std::FILE* file = file_;
    file_ = nullptr;
    if (mode == Mode::closed) {
        const bool ok = !writeFailed_;
        writeFailed_ = false;
        return ok;
    }
    if (mode == Mode::reading) {
        std::fclose(file);
        return true;
    }

    // The old file is replaced only once every byte of the new one is on the disk.
    bool ok = !writeFailed_;
    ok = std::fflush(file) == 0 && ok;
    ok = ::fsync(::fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (ok && keeper_) ok = keeper_(temporary_, target_);
    if (ok) ok = std::rename(temporary_.c_str(), target_.c_str()) == 0;
    if (ok) {
        syncDirectory(target_.parent_path().empty() ? fs::path(".") : target_.parent_path());
    } else {
        ::unlink(temporary_.c_str());
    }
    releaseLock();
    writeFailed_ = false;
    target_.clear();
    temporary_.clear();
    return ok;
}

bool Files::loadPicture(const fs::path& path, std::span<std::int16_t> words) {
    const auto found = findCaseless(path.string());
    if (!found) return fail("no such file");
    if (std::string why = notAFile(*found); !why.empty()) return fail(std::move(why));
    std::FILE* file = std::fopen(found->c_str(), "rb");
    if (!file) return fail(std::strerror(errno));

    std::array<unsigned char, 7> header{};
    std::vector<unsigned char> data;
    std::string why;
    const std::size_t headerRead = std::fread(header.data(), 1, header.size(), file);
    if (headerRead != header.size()) {
        why = std::to_string(headerRead) + " bytes, shorter than the 7-byte header";
    } else {
        const std::size_t length = header[5] | (header[6] << 8);
        const std::string given = "its length field gives " + std::to_string(length) + " bytes";
        if (length > words.size() * 2) {
            why = given + ", more than the " + std::to_string(words.size() * 2) +
                  " the picture can hold";
        } else {
            data.resize(length);
            const std::size_t dataRead = std::fread(data.data(), 1, length, file);
            if (dataRead != length) {
                why = given + ", but only " + std::to_string(dataRead) + " follow the header";
            }
        }
    }
    if (!why.empty() && std::ferror(file)) why = std::strerror(errno);
    std::fclose(file);
    if (!why.empty()) return fail(std::move(why));

    // Memory is bytes: the data fills the words low byte first, and an odd last
    // byte leaves the high half of its word as it was.
    for (std::size_t i = 0; i < data.size(); ++i) {
        auto word = static_cast<std::uint16_t>(words[i / 2]);
        if (i % 2 == 0) {
            word = static_cast<std::uint16_t>((word & 0xFF00) | data[i]);
        } else {
            word = static_cast<std::uint16_t>((word & 0x00FF) | (data[i] << 8));
        }
        words[i / 2] = static_cast<std::int16_t>(word);
    }
    return true;
}

std::optional<std::vector<std::string>> Files::listing(std::string_view pattern) const {
    if (namesDirectory_ && namesDirectory_->empty()) return std::nullopt;
    std::error_code ec;
    const fs::path here =
        namesDirectory_ ? fs::absolute(*namesDirectory_, ec) : fs::current_path(ec);
    if (ec) return std::nullopt;

    struct Entry {
        DosName name;
        bool directory;
    };
    std::vector<Entry> entries;
    for (fs::directory_iterator it(here, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string leaf = it->path().filename().string();
        const auto name = dosName(leaf);
        if (!name) continue;
        // As in DOS, "*.*" also finds names without an extension.
        if (!wildcardMatch(pattern, leaf) &&
            !(name->extension.empty() && wildcardMatch(pattern, leaf + "."))) {
            continue;
        }
        std::error_code statError;
        entries.push_back({*name, it->is_directory(statError)});
    }
    if (ec || entries.empty()) return std::nullopt;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.name.base, a.name.extension) < std::tie(b.name.base, b.name.extension);
    });

    std::vector<std::string> lines;
    std::string directory = here.string();
    if (directory.size() > 40) directory = "..." + directory.substr(directory.size() - 37);
    lines.push_back(directory);

    // A line end after every second field, then one more: an empty line after
    // an even number of names, the end of the half-filled row after an odd one.
    std::string row;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        row += padded(e.name.base, 8);
        row += e.name.extension.empty() ? "    " : padded("." + e.name.extension, 4);
        row += e.directory ? "<DIR> " : "      ";
        if (i % 2 == 1) {
            lines.push_back(row);
            row.clear();
        }
    }
    lines.push_back(row);

    struct statvfs fsInfo {};
    const unsigned long long freeBytes =
        ::statvfs(here.c_str(), &fsInfo) == 0
            ? static_cast<unsigned long long>(fsInfo.f_bavail) * fsInfo.f_frsize
            : 0;
    lines.push_back(printedNumber(freeBytes) + "Bytes free");
    return lines;
}
