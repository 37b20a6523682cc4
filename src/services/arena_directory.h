// SPDX-License-Identifier: GPL-3.0-or-later
// Where the arena files are kept. From a terminal, the current directory, as the
// original did; started from the desktop menu, a directory in the player's own
// data, so that the home directory does not fill with arena files; or the
// directory the player names.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct ArenaDirectoryChoice {
    std::string named;     // a directory the player named; "" when none
    bool desktop = false;  // started from the desktop entry
};

// The parts of the environment the choice depends on; "" when unset.
struct UserDirectories {
    std::string dataHome;  // $XDG_DATA_HOME
    std::string home;      // $HOME
};

UserDirectories userDirectoriesFromEnvironment();

// The directory for the arena files: the named one (a leading "~/" is the home
// directory, a relative name is taken from the current directory), else for the
// desktop $XDG_DATA_HOME/velkards/arenas or ~/.local/share/velkards/arenas;
// nothing for the current directory. An empty path when the desktop's
// directory cannot be known because there is no home directory.
std::optional<std::filesystem::path> arenaDirectory(const ArenaDirectoryChoice& choice,
                                                    const UserDirectories& user);

// Gets `dir` ready for the game: creates it when it does not exist (new
// directories private to the player, as for any of the player's data) and then
// copies the sample arenas (*.VLK of `samples`) into it, never over a file that
// is there. A directory that cannot be created, is no directory or cannot be
// written comes back as a line naming it, as does a sample that could not be
// copied; the game goes on, and its saves there fail as any save that cannot
// be written does.
std::vector<std::string> prepareArenaDirectory(const std::filesystem::path& dir,
                                               const std::filesystem::path& samples);
