// SPDX-License-Identifier: GPL-3.0-or-later
// The one way every program starts the game: the desktop window, the browser
// page, the script runner and the benchmarks each make their host and hand it
// here. This readies what the program asks for (the data and arena directories
// on the desktop's disk, the key repeat, a replay or a recording of the session,
// a log of the tones, the players beside the host), builds the Game on the
// host, runs it and ends it, whatever way it ends.
//
// The host the game sees, from the program's own outwards:
//
//     the program's host    the window, the page or the virtual PC (with a
//                           guest: the network tee over the window)
//     replay host           the recording's keys and clock; when recording,
//                           the steady clock a recording needs
//     players beside        each of `besides` in turn, the first innermost:
//                           a computer opponent reads the frames the game
//                           presents and types keys, on the game's own clock;
//                           none during a replay
//     tone log              every tone the game plays, on the game's clock
//     Machine               the recorder observes every key event it takes
//
// So the tone log and the recorder see exactly what the game sees: the
// replay's and the opponents' keys among the player's, on the clock the game
// reads. A recording holds every key the game took, an opponent's too, so a
// replay plays those and needs no opponent: one would press its keys a second
// time, and the game would go its own way.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "pc/host.h"
#include "pc/keyboard.h"
#include "pc/result.h"
#include "services/posix_file_system.h"
#include "services/script.h"

struct Game;

// One more layer between the host and the game, made on the host below it; it
// lives as long as the game runs.
using HostLayer = std::function<std::unique_ptr<Host>(Host& below)>;

struct GameSetup {
    // The desktop's disk, when the program's host keeps the game's files on
    // one: the two directories below are put on it before the game starts.
    // None: the host's file system knows its own places (the page's folders,
    // a disk in memory).
    PosixFileSystem* disk = nullptr;
    // Where the data files that come with the game are, after the current
    // directory; empty: nowhere else.
    std::filesystem::path dataDirectory{};
    // Where the arena files are kept: made when missing, and then given the
    // sample arenas of the data directory's samples folder; none: the current directory. An
    // empty path: the directory was asked for but cannot be known (no home),
    // so that loads and saves fail.
    std::optional<std::filesystem::path> arenaDirectory{};
    KeyRepeat repeat = KeyRepeat::pc;
    // A recording played back instead of the keyboard.
    std::optional<Script> replay{};
    // Where the session's keys are written as they come; empty: nowhere.
    std::filesystem::path record{};
    // Where every tone is written as it starts; empty: nowhere.
    std::filesystem::path toneLog{};
    // The players beside the host, innermost first; left out of a replay.
    std::vector<HostLayer> besides{};
    // Called with the game once it is built, before it runs, for whoever
    // drives or watches it (the script runner, the page's handlers).
    std::function<void(Game&)> ready{};
    // What runs: the whole program (runGame) unless a test runs one part.
    std::function<int(Game&)> entry{};
};

// Runs the game on `host` as `setup` says and returns the program's exit
// status; closing the window ends it with 0. An error no screen of the game
// handles fails with its reason, once the speaker is silent and the display
// closed. What leaves the game playable (a tone log or a recording that
// cannot be written, an arena directory that cannot be made) is said on the
// host's diagnostic lines, and the game goes on without it.
Result<int> startGame(Host& host, const GameSetup& setup);
