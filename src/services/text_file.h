// SPDX-License-Identifier: GPL-3.0-or-later
// A whole text file read at start-up: a config file, a script, a recording.
// What cannot be read fails with the reason, in words that follow the file's
// name: "is a folder", "cannot read it: Permission denied".
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "pc/result.h"

struct TextFile {
    std::string text;
    bool cut = false;  // longer than the limit: only the first bytes were read
};

enum class SpecialFiles : unsigned char {
    // Only a regular file is read: a FIFO, a device or a socket is refused
    // before it is opened for reading, as reading one can wait for ever (a
    // config file, read before the window opens).
    refused,
    // A pipe or a device is read to its end too (a script from `<(...)`).
    read,
};

// What a file is read as, and at most how much of it.
struct TextFileKind {
    std::string_view name;  // for messages: "is a folder, not a settings file"
    std::size_t maxBytes = 0;
    SpecialFiles special = SpecialFiles::refused;
};

// Reads `path` as `kind` says. A folder is never read; neither is a file
// that is not there ("cannot read it: no such file").
Result<TextFile> readTextFile(const std::filesystem::path& path, const TextFileKind& kind);
