// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/data_directory.h"

#include <system_error>

namespace fs = std::filesystem;

// Looks for the data beside the program, else one level up, so /usr/games/x leads to
// /usr/share/velkards; file system errors give the fallback or an empty path, not an exception.
fs::path dataDirectoryOf(const fs::path& program) {
    if (program.empty()) return {};
    fs::path beside = program.parent_path();
    std::error_code error;
    if (fs::exists(beside / "VLKDATI.DAT", error)) return beside;
    return beside.parent_path() / "share" / "velkards";
}

fs::path runningProgram() {
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : program;
}
