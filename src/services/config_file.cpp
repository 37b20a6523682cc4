// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/config_file.h"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

#include "services/config_text.h"
#include "services/text_file.h"

namespace fs = std::filesystem;

namespace {

std::string errorText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

}  // namespace

std::optional<fs::path> defaultConfigPath(const EnvironmentLookUp& lookUp) {
    // Only an absolute XDG_CONFIG_HOME counts: a relative one is to be ignored.
    if (const char* xdg = lookUp("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
        return fs::path(xdg) / "velkards" / "velkards.conf";
    }
    if (const char* home = lookUp("HOME"); home != nullptr && *home != '\0') {
        return fs::path(home) / ".config" / "velkards" / "velkards.conf";
    }
    return std::nullopt;
}

Result<void> applyConfigFile(Settings& settings, const fs::path& path, bool mustExist,
                             SettingsReport& report) {
    const std::string name = path.string();
    std::error_code error;
    if (!mustExist && !fs::exists(fs::status(path, error))) return {};
    Result<TextFile> read = readTextFile(
        path,
        {.name = "settings file", .maxBytes = maxConfigBytes, .special = SpecialFiles::refused});
    // Nothing is applied before this point, so a failed read leaves `settings` as it was.
    if (!read) return Failure{read.error()};
    std::string& text = read->text;
    // With "a = 1\nb = 2" the last line break is at 5, so 6 characters stay and "b = 2" is
    // dropped, as its value may go on. With no line break, nothing stays.
    if (read->cut) {
        // Cut at a line's end, so that no setting is read half.
        text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
        report.say(name, "is longer than " + std::to_string(maxConfigBytes / 1024) +
                             " KiB; only the lines before that are read");
    }
    applyConfigText(settings, text, name, report);
    return {};
}

void useConfigFile(Settings& settings, const fs::path& path, bool mustExist,
                   SettingsReport& report) {
    if (const Result<void> read = applyConfigFile(settings, path, mustExist, report); !read)
        report.say(path.string(), read.error() + "; the defaults are used");
}

Result<void> writeConfigFile(const Settings& settings, const fs::path& path) {
    std::error_code error;
    // A bare file name has no parent, so there is no folder to make.
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), error);
        if (error)
            return Failure{"cannot make " + path.parent_path().string() + ": " + error.message()};
    }
    // Written beside the target, so that the rename stays within one folder; the process id keeps
    // two running programs from sharing a partial file.
    fs::path partial = path;
    partial += ".new-" + std::to_string(::getpid());
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) return Failure{"cannot write " + partial.string() + ": " + errorText(errno)};
        out << configText(settings);
        // Closing flushes what is still buffered, so a full disk may show only here; the stream is
        // checked after it and before the rename.
        out.close();
        if (!out) {
            // Taken before the removal, which may change errno.
            const std::string why = errorText(errno);
            fs::remove(partial, error);
            return Failure{"cannot write " + partial.string() + ": " + why};
        }
    }
    // On POSIX this replaces an existing file in one step: a reader finds the old text or the new,
    // not a part.
    fs::rename(partial, path, error);
    if (error) {
        // Copied first, as the removal below writes its own result into `error`.
        const std::string why = error.message();
        fs::remove(partial, error);
        return Failure{"cannot write " + path.string() + ": " + why};
    }
    return {};
}
