// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/arena_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Unset and empty variables both come back as "", so callers need only test for empty.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Creates `dir` and whatever of its parents is missing, each readable by the
// player alone. True when `dir` itself was made here (not by someone else at
// the same moment).
bool makeDirectories(const fs::path& dir, std::error_code& error) {
    // Collected from `dir` upwards and then reversed, because mkdir needs the parent first: with
    // only /home/p there, .local/share gives share, .local and is made as .local, share.
    std::vector<fs::path> missing;
    for (fs::path p = dir; !p.empty() && !fs::exists(fs::symlink_status(p, error));
         p = p.parent_path()) {
        missing.push_back(p);
        // The root is its own parent; without this stop the walk would never end if the root were
        // not found.
        if (p == p.parent_path()) break;
    }
    // Looking for missing paths can leave a "not found" code behind, and prepareArenaDirectory
    // passes in the one from its own status call. It takes any code left here as failure, so only
    // mkdir may set one.
    error.clear();
    std::reverse(missing.begin(), missing.end());
    bool madeLast = false;
    for (const fs::path& p : missing) {
        // Overwritten on each pass, so it ends up telling about `dir` itself. A directory that
        // appeared since the walk gives EEXIST, which is no error but does not count as made here.
        madeLast = ::mkdir(p.c_str(), 0700) == 0;
        if (!madeLast && errno != EEXIST) {
            error = std::error_code(errno, std::generic_category());
            return false;
        }
    }
    return madeLast;
}

// Copies `from` to `to`, which must not be there yet (file_exists when it is),
// with `from`'s permissions, as cp does. By hand rather than with
// std::filesystem::copy_file, which the browser's standard library makes with
// its file streams: they and the locales they need would double the size of
// the page's program, which links this too.
std::error_code copyToNewFile(const fs::path& from, const fs::path& to) {
    const auto lastError = [] { return std::error_code(errno, std::generic_category()); };
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return lastError();
    struct stat source {};
    if (::fstat(in, &source) != 0) {
        // errno is saved before close, which may change it.
        const std::error_code error = lastError();
        ::close(in);
        return error;
    }
    // O_EXCL refuses an existing file in the same step that creates a new one, leaving no gap
    // between test and creation. Until the copy is complete only its owner has any access, and
    // that is to write.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IWUSR);
    if (out < 0) {
        const std::error_code error = lastError();
        ::close(in);
        return error;
    }
    std::error_code error;
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0) break;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = lastError();
            break;
        }
        // write may take fewer bytes than offered: if 1000 of 4096 go out, the next pass offers
        // the other 3096. An interrupted write leaves both `done` and `error` as they were, so the
        // same bytes are tried again.
        for (ssize_t done = 0; done < got && !error;) {
            const ssize_t put =
                ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno != EINTR) error = lastError();
            if (put > 0) done += put;
        }
        if (error) break;
    }
    // The mask drops the file type and keeps the permission bits. Unlike the mode given to open,
    // fchmod is not cut down by the umask.
    if (!error && ::fchmod(out, source.st_mode & 07777) != 0) error = lastError();
    // A delayed write error may show only at close. An earlier error is kept, since it is the
    // first cause.
    if (::close(out) != 0 && !error) error = lastError();
    ::close(in);
    // Reached only when this call created the file, so a half-made copy goes but a file that was
    // there before is never removed.
    if (error) ::unlink(to.c_str());
    return error;
}

// The extension matches in any mix of cases, and a link to a regular file counts as one. An entry
// that cannot be examined is passed over.
bool isArenaFile(const fs::directory_entry& entry) {
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::error_code error;
    return extension == ".VLK" && entry.is_regular_file(error);
}

void copySamples(const fs::path& samples, const fs::path& dir, std::vector<std::string>& problems) {
    std::error_code error;
    fs::directory_iterator it(samples, error);
    if (error) {
        problems.push_back("no sample arenas in " + samples.string() + " (" + error.message() +
                           ")");
        return;
    }
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (!isArenaFile(*it)) continue;
        const fs::path target = dir / it->path().filename();
        // A file already there is the player's: it stays as it is.
        const std::error_code copyError = copyToNewFile(it->path(), target);
        // A failed copy is noted and the loop goes on, so that one bad sample does not cost the
        // player the others.
        if (copyError && copyError != std::errc::file_exists) {
            problems.push_back("the sample arena " + it->path().filename().string() +
                               " could not be copied into " + dir.string() + " (" +
                               copyError.message() + ")");
        }
    }
}

}  // namespace

UserDirectories userDirectoriesFromEnvironment() {
    return {environment("XDG_DATA_HOME"), environment("HOME")};
}

// A named directory wins, even off the desktop. Without a name, nullopt means that no directory
// applies, while an empty path means that one was wanted but neither variable gives a place;
// prepareArenaDirectory turns the empty path into a message.
std::optional<fs::path> arenaDirectory(const ArenaDirectoryChoice& choice,
                                       const UserDirectories& user) {
    if (!choice.named.empty()) {
        fs::path named = choice.named;
        if (choice.named == "~" || choice.named.starts_with("~/")) {
            // Drops "~/" from "~/a" to leave "a". A lone "~" has one character, and substr(2)
            // would throw on it, so the offset is held to 1 and nothing is left. Something like
            // "~bob/a" does not get here and is used as written.
            named = fs::path(user.home) /
                    choice.named.substr(std::min<std::size_t>(2, choice.named.size()));
        }
        std::error_code error;
        fs::path full = fs::absolute(named, error);
        return error ? named : full;
    }
    if (!choice.desktop) return std::nullopt;
    // A relative XDG_DATA_HOME is not to be used, as the base directory rules say.
    if (fs::path(user.dataHome).is_absolute())
        return fs::path(user.dataHome) / "velkards" / "arenas";
    if (!user.home.empty()) return fs::path(user.home) / ".local" / "share" / "velkards" / "arenas";
    return fs::path();
}

std::vector<std::string> prepareArenaDirectory(const fs::path& dir, const fs::path& samples) {
    if (dir.empty()) {
        return {
            "there is no directory for the arena files: neither XDG_DATA_HOME nor HOME is "
            "set; arenas cannot be loaded or saved"};
    }
    std::error_code error;
    const fs::file_status status = fs::status(dir, error);
    bool created = false;
    if (!fs::exists(status)) {
        // The error is tested and not `created`, which is also false when another process made the
        // directory first.
        created = makeDirectories(dir, error);
        if (error) {
            return {"the arena directory " + dir.string() + " cannot be created (" +
                    error.message() + "); arenas cannot be saved"};
        }
    } else if (!fs::is_directory(status)) {
        return {"the arena directory " + dir.string() +
                " is not a directory; arenas cannot be loaded or saved"};
    }
    // Also covers directories that were there before. Search permission (X_OK) is needed besides
    // read and write, because without it no file inside can be opened.
    if (::access(dir.c_str(), R_OK | W_OK | X_OK) != 0) {
        return {"the arena directory " + dir.string() + " cannot be written (" +
                std::error_code(errno, std::generic_category()).message() +
                "); arenas cannot be saved"};
    }
    std::vector<std::string> problems;
    // Samples go only into a directory made in this run, so those the player has deleted do not
    // come back at the next start.
    if (created) copySamples(samples, dir, problems);
    return problems;
}
