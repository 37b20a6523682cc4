// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/web/arena_upload.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>

#include "game/arena/arena_file.h"
#include "pc/file_system.h"
#include "pc/number_reader.h"

namespace {

constexpr std::string_view extension = ".VLK";

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The names the game's own name field can type: 1 to 8 letters, digits or
// blanks, then ".VLK".
bool typeableName(std::string_view name, std::string& stored) {
    if (name.size() <= extension.size() || name.size() > 8 + extension.size()) return false;
    stored.clear();
    for (const char c : name)
        stored += upper(c);
    if (!stored.ends_with(extension)) return false;
    const std::string_view base =
        std::string_view(stored).substr(0, stored.size() - extension.size());
    return std::all_of(base.begin(), base.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
    });
}

UploadVerdict refused(std::string message) {
    return {false, {}, std::move(message)};
}

}  // namespace

UploadVerdict checkUploadedArena(std::string_view name, const std::filesystem::path& file) {
    std::string stored;
    if (!typeableName(name, stored)) {
        return refused(
            "The name must be 1 to 8 letters, digits or blanks followed by .VLK, as the game "
            "types it.");
    }
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(file, error);
    if (error) return refused("The file could not be read.");
    if (bytes == 0) return refused("The file is empty.");
    if (bytes > largestArenaFileBytes) {
        return refused("The file is too large to be an arena (" + std::to_string(bytes) +
                       " bytes; an arena file is about 2.4 KB).");
    }

    // Read through stdio: file streams would bring the C++ stream library and
    // its locales into the page's program, which otherwise does without.
    std::string text(static_cast<std::size_t>(bytes), '\0');
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) return refused("The file could not be read.");
    text.resize(std::fread(text.data(), 1, text.size(), in));
    const bool readFailed = std::ferror(in) != 0;
    std::fclose(in);
    if (readFailed) return refused("The file could not be read.");

    // The game's own reader, number by number: a file it would stop reading is
    // no arena, and codes it would have to turn into empty cells mean the file
    // is something else that happens to hold numbers.
    BytesReader source(text);
    NumberReader numbers(source);
    int teleporters = 0;
    for (int n = 0; n < arenaFileCells; ++n) {
        const Result<std::int16_t> code = numbers.next();
        if (!code) {
            if (n == 0) return refused("The file holds no arena: it does not start with a number.");
            return refused("The file ends or breaks off after " + std::to_string(n) +
                           " of the 798 cells of an arena.");
        }
        if (*code < 0 || *code > 2) {
            return refused("Cell " + std::to_string(n + 1) + " holds the code " +
                           std::to_string(*code) +
                           "; an arena holds only 0 (empty), 1 (wall) and 2 (teleporter).");
        }
        if (*code == 2) ++teleporters;
    }
    if (teleporters > 3) {
        return refused("The arena has " + std::to_string(teleporters) +
                       " teleporters; the game allows at most 3.");
    }
    return {true, stored, {}};
}
