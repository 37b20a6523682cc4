// SPDX-License-Identifier: GPL-3.0-or-later
// The game on the real PC: an SDL window, the keyboard, sound. With --host a
// guest on another machine plays along; with --join this is that guest.
#include <ctime>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <utility>

#include "hosts/sdl/remote_play.h"
#include "hosts/sdl/sdl_host.h"
#include "opponent/computer_players.h"
#include "services/arena_directory.h"
#include "services/command_line.h"
#include "services/data_directory.h"
#include "services/game_start.h"
#include "services/printable.h"
#include "services/replay_host.h"
#include "services/session_recorder.h"

namespace {

// The game as the player's settings have it: its files on `disk`, the key
// repeat, the session replayed or recorded, the tones logged for a test.
GameSetup desktopSetup(const Settings& settings, PosixFileSystem& disk,
                       std::optional<Script> recording, std::filesystem::path record) {
    const PlayerSettings& player = settings.player;
    return {
        .disk = &disk,
        .dataDirectory = player.files.dataDirectory.empty() ? dataDirectoryOf(runningProgram())
                                                            : player.files.dataDirectory,
        .arenaDirectory = arenaDirectory({player.files.arenaDirectory, player.files.desktop},
                                         userDirectoriesFromEnvironment()),
        .repeat = player.input.repeat,
        .replay = std::move(recording),
        .record = std::move(record),
        .toneLog = settings.probes.toneLog,
        // The computer at the keyboard beside the player (none during a replay,
        // whose recording holds its keys).
        .besides = computer::computerPlayers(player.players.opponent, player.players.opponentSide,
                                             static_cast<std::uint32_t>(std::time(nullptr))),
    };
}

int exitStatus(const Result<int>& played) {
    if (played) return *played;
    std::cerr << "velkards: " << played.error() << "\n";
    return 1;
}

// The program: its settings, then the game here, shared with a guest, or as
// the guest of another machine.
int run(int argc, char** argv) {
    const StartUp start = startUpSettings("velkards", argc, argv);
    if (start.exitStatus) return *start.exitStatus;
    const Settings& settings = start.settings;
    const PlayerSettings& player = settings.player;
    if (player.players.opponent != OpponentLevel::none) {
        if (!player.network.join.empty()) {
            std::cerr << "velkards: a guest runs no game, so --opponent (or [players] opponent) "
                         "plays nothing; the host can play against the computer\n";
        }
        if (!player.session.replay.empty()) {
            std::cerr << "velkards: a replay plays the recorded keys, the computer's among them; "
                         "--opponent is not used\n";
        }
    }
    if (const Result<void> remote = checkRemoteSettings(player.network); !remote) {
        std::cerr << "velkards: " << remote.error() << "\n";
        return 1;
    }

    if (!player.network.join.empty() && !player.session.replay.empty()) {
        std::cerr << "velkards: --replay and --join cannot go together: a guest plays no "
                     "game of its own\n";
        return 1;
    }
    if (!player.network.join.empty() && !player.session.record.empty()) {
        // The keys of the game are the host's to record: the guest only sends them.
        std::cerr << "velkards: a guest runs no game, so --record (or [session] record) "
                     "records nothing; the host can record the session\n";
    }

    // A replay is read before the window opens: a recording that cannot be
    // played is said at once.
    std::optional<Script> recording;
    if (!player.session.replay.empty()) {
        Result<Script> read = readRecording(player.session.replay);
        if (!read) {
            std::cerr << "velkards: " << read.error() << "; nothing replayed\n";
            return 2;
        }
        if (!read->commands.empty()) {
            std::cerr << "velkards: " << printable(player.session.replay)
                      << ": the window replays the time and at lines only; the other "
                         "commands are for velkards-script\n";
        }
        recording = std::move(*read);
    }

    // Never onto the recording being played: it would be gone as it plays.
    Result<std::filesystem::path> record =
        recordingTarget(player.session.record, player.session.replay);
    if (!record) std::cerr << "velkards: " << record.error() << "\n";

    // A guest's keys are answered by the host's frames: the join terminal
    // measures them itself.
    ProbeSettings windowProbes = settings.probes;
    if (!player.network.join.empty()) windowProbes.latencyLog.clear();
    SdlHost host(player.display, player.sound, windowProbes);
    host.setInputMap(player.input.keys);
    host.setPads(player.input.pads);
    if (!player.network.join.empty()) return joinGame(host, player.network, settings.probes);
    GameSetup setup = desktopSetup(settings, host.files(), std::move(recording),
                                   record ? *record : std::filesystem::path{});
    if (!player.network.host.empty()) {
        return hostGame(host, player.network, settings.probes,
                        [&](Host& tee) { return exitStatus(startGame(tee, setup)); });
    }
    return exitStatus(startGame(host, setup));
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        // Nothing the game does throws past the start-up path; this is only
        // so that whatever else might (memory running out) ends with its
        // reason rather than an abort.
        std::cerr << "velkards: " << e.what() << "\n";
        return 1;
    }
}
