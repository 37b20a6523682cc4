// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/arena_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Creates `dir` and whatever of its parents is missing, each readable by the
// player alone. True when `dir` itself was made here (not by someone else at
// the same moment).
bool makeDirectories(const fs::path& dir, std::error_code& error) {
    std::vector<fs::path> missing;
    for (fs::path p = dir; !p.empty() && !fs::exists(fs::symlink_status(p, error));
         p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    error.clear();
    std::reverse(missing.begin(), missing.end());
    bool madeLast = false;
    for (const fs::path& p : missing) {
        madeLast = ::mkdir(p.c_str(), 0700) == 0;
        if (!madeLast && errno != EEXIST) {
            error = std::error_code(errno, std::generic_category());
            return false;
        }
    }
    return madeLast;
}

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
        problems.push_back("no sample arenas in " + samples.string() + " (" + error.message() + ")");
        return;
    }
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (!isArenaFile(*it)) continue;
        const fs::path target = dir / it->path().filename();
        std::error_code copyError;
        // A file already there is the player's: it stays as it is.
        if (!fs::copy_file(it->path(), target, fs::copy_options::none, copyError) &&
            copyError != std::errc::file_exists) {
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

std::optional<fs::path> arenaDirectory(const ArenaDirectoryChoice& choice,
                                       const UserDirectories& user) {
    if (!choice.named.empty()) {
        fs::path named = choice.named;
        if (choice.named == "~" || choice.named.starts_with("~/")) {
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
        return {"there is no directory for the arena files: neither XDG_DATA_HOME nor HOME is "
                "set; arenas cannot be loaded or saved"};
    }
    std::error_code error;
    const fs::file_status status = fs::status(dir, error);
    bool created = false;
    if (!fs::exists(status)) {
        created = makeDirectories(dir, error);
        if (error) {
            return {"the arena directory " + dir.string() + " cannot be created (" +
                    error.message() + "); arenas cannot be saved"};
        }
    } else if (!fs::is_directory(status)) {
        return {"the arena directory " + dir.string() +
                " is not a directory; arenas cannot be loaded or saved"};
    }
    if (::access(dir.c_str(), R_OK | W_OK | X_OK) != 0) {
        return {"the arena directory " + dir.string() + " cannot be written (" +
                std::error_code(errno, std::generic_category()).message() +
                "); arenas cannot be saved"};
    }
    std::vector<std::string> problems;
    if (created) copySamples(samples, dir, problems);
    return problems;
}
