// SPDX-License-Identifier: GPL-3.0-or-later
// An arena file offered to the page from elsewhere (a desktop's arena folder,
// a friend): taken only when the game could load it by its name and would read
// it as the arena it is, so that nothing stored is a surprise later.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// A real arena file is about 2.4 KB; anything far larger is not one.
inline constexpr std::uintmax_t largestArenaFileBytes = 64 * 1024;

struct UploadVerdict {
    bool accepted = false;
    std::string storedName;  // the name it is kept under: upper case, as the game saves
    std::string message;     // why it was refused, for the player
};

// Checks the upload named `name`, whose bytes are in `file`.
UploadVerdict checkUploadedArena(std::string_view name, const std::filesystem::path& file);
