// SPDX-License-Identifier: GPL-3.0-or-later
// The game on the real PC: an SDL window, the keyboard, sound. With --host a
// guest on another machine plays along; with --join this is that guest.
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "game/game.h"
#include "game/screens.h"
#include "hosts/sdl/remote_play.h"
#include "hosts/sdl/sdl_host.h"
#include "services/arena_directory.h"
#include "services/command_line.h"
#include "services/data_directory.h"
#include "services/posix_file_system.h"
#include "services/replay_host.h"
#include "services/session_recorder.h"
#include "services/tone_log.h"

namespace {

// The data files in the current directory or the game's data directory; the
// arena files in the current directory, or in the player's own directory for
// them, made ready for the game first.
FilePlaces filePlaces(const Settings& settings) {
    const std::filesystem::path data =
        settings.dataDirectory.empty() ? dataDirectoryOf(runningProgram()) : settings.dataDirectory;
    FilePlaces places{.data = {".", data}};
    if (const auto arenas = arenaDirectory({settings.arenaDirectory, settings.desktop},
                                           userDirectoriesFromEnvironment())) {
        prepareArenaDirectory(*arenas, data / sampleArenaFolder, std::cerr);
        places.arenas = *arenas;
    }
    return places;
}

// The game on `window`, its files where the settings put them on `files`: with
// a recording's keys and clock during a replay, on the steady clock of the
// virtual PC while recording (so that the recording replays exactly), every
// tone logged when asked (`logTones`), every key recorded when asked.
int play(Host& window, PosixFileSystem& files, const Settings& settings,
         const std::optional<Script>& recording, bool logTones) {
    Host* host = &window;
    std::unique_ptr<ReplayHost> replay;
    if (recording) {
        replay = std::make_unique<ReplayHost>(window, *recording, [](std::string_view notice) {
            std::cerr << "velkards: " << notice << "\n";
        });
        host = replay.get();
    } else if (!settings.record.empty()) {
        replay = std::make_unique<ReplayHost>(window);
        host = replay.get();
    }
    std::unique_ptr<ToneLogHost> toneLog;
    if (logTones && !settings.toneLog.empty()) {
        std::string error;
        toneLog = ToneLogHost::create(*host, settings.toneLog, error);
        if (toneLog) {
            host = toneLog.get();
        } else {
            std::cerr << "velkards: cannot write the tone log " << settings.toneLog << ": " << error
                      << "\n";
        }
    }

    files.setPlaces(filePlaces(settings));
    Game game(*host);
    game.pc.setKeyRepeat(settings.repeat);
    std::unique_ptr<SessionRecorder> recorder;
    if (!settings.record.empty()) {
        std::string error;
        recorder = SessionRecorder::create(settings.record, game.pc.now(),
                                           settings.repeat == KeyRepeat::each, error);
        if (recorder) {
            game.pc.observeKeyEvents([&recorder](const HostEvent& event, double now) {
                recorder->keyEvent(event, now);
            });
        } else {
            std::cerr << "velkards: cannot record to " << settings.record << ": " << error
                      << "; the game runs unrecorded\n";
        }
    }
    try {
        return runGame(game);
    } catch (const QuitRequested&) {
        // The window was closed: end at once.
        window.stopSound();
        window.closeDisplay();
        return 0;
    } catch (const std::exception& e) {
        window.stopSound();
        window.closeDisplay();
        std::cerr << "velkards: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const StartUp start = startUpSettings("velkards", argc, argv);
    if (start.exitStatus) return *start.exitStatus;
    const Settings& settings = start.settings;
    if (const auto problem = remoteSettingsProblem(settings)) {
        std::cerr << "velkards: " << *problem << "\n";
        return 1;
    }

    if (!settings.join.empty() && !settings.replay.empty()) {
        std::cerr << "velkards: --replay and --join cannot go together: a guest plays no "
                     "game of its own\n";
        return 1;
    }
    if (!settings.join.empty() && !settings.record.empty()) {
        // The keys of the game are the host's to record: the guest only sends them.
        std::cerr << "velkards: a guest runs no game, so --record (or [session] record) "
                     "records nothing; the host can record the session\n";
    }

    // A replay is read before the window opens: a recording that cannot be
    // played is said at once.
    std::optional<Script> recording;
    if (!settings.replay.empty()) {
        std::string error;
        recording = readRecording(settings.replay, error);
        if (!recording) {
            std::cerr << "velkards: " << error << "; nothing replayed\n";
            return 2;
        }
        if (!recording->commands.empty()) {
            std::cerr << "velkards: " << settings.replay
                      << ": the window replays the time and at lines only; the other "
                         "commands are for velkards-script\n";
        }
    }

    SdlHost host(settings);
    host.setInputMap(settings.keys);
    if (!settings.join.empty()) return joinGame(host, settings);
    if (!settings.host.empty()) {
        // The network logs the tones it sends to the guest.
        return hostGame(host, settings, [&](Host& tee) {
            return play(tee, host.files(), settings, recording, false);
        });
    }
    return play(host, host.files(), settings, recording, true);
}
