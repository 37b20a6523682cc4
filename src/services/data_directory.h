// SPDX-License-Identifier: GPL-3.0-or-later
// Where the data files that come with the game are when no setting names the
// place: beside the program in the build tree, else in the install's
// share/velkards (bin/../share/velkards, games/../share/velkards).
#pragma once

#include <filesystem>

// The sample arenas that come with the game, a folder of the data directory.
// Not "arenas": installed under ~/.local, share/velkards/arenas would be the
// desktop's arena directory itself, where a reinstall would overwrite the
// player's arenas and bring back the samples the player deleted.
inline constexpr const char* sampleArenaFolder = "samples";

// `program` is the program's own file; empty when it cannot be known.
std::filesystem::path dataDirectoryOf(const std::filesystem::path& program);

// The running program's own file, from /proc; empty when that cannot be read.
std::filesystem::path runningProgram();
