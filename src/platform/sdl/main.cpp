// The game on the real PC: an SDL window, the keyboard, sound.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "game.h"
#include "platform/command_line.h"
#include "platform/replay_host.h"
#include "platform/sdl/sdl_host.h"
#include "platform/session_recorder.h"
#include "platform/tone_log.h"
#include "screens.h"

namespace {

namespace fs = std::filesystem;

// Where the data files that come with the game are when no setting says:
// beside the program (the build tree), else the install prefix's share/velkards.
fs::path programDataDirectory() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    fs::path beside = program.parent_path();
    if (fs::exists(beside / "VLKDATI.DAT", error)) return beside;
    return beside.parent_path() / "share" / "velkards";
}

}  // namespace

int main(int argc, char** argv) {
    const StartUp start = startUpSettings("velkards", argc, argv);
    if (start.exitStatus) return *start.exitStatus;
    const Settings& settings = start.settings;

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
    // The game's host: the window, with the recording's keys and clock during a
    // replay, on the virtual host's steady clock while recording (so that the
    // recording replays exactly), and every tone logged when asked.
    Host* gameHost = &host;
    std::unique_ptr<ReplayHost> replay;
    if (recording) {
        replay = std::make_unique<ReplayHost>(host, *recording, [](std::string_view notice) {
            std::cerr << "velkards: " << notice << "\n";
        });
        gameHost = replay.get();
    } else if (!settings.record.empty()) {
        replay = std::make_unique<ReplayHost>(host);
        gameHost = replay.get();
    }
    std::unique_ptr<ToneLogHost> toneLog;
    if (!settings.toneLog.empty()) {
        std::string error;
        toneLog = ToneLogHost::create(*gameHost, settings.toneLog, error);
        if (toneLog) {
            gameHost = toneLog.get();
        } else {
            std::cerr << "velkards: cannot write the tone log " << settings.toneLog << ": " << error
                      << "\n";
        }
    }

    Game game(*gameHost);
    game.dataDirectory =
        settings.dataDirectory.empty() ? programDataDirectory() : settings.dataDirectory;
    std::unique_ptr<SessionRecorder> recorder;
    if (!settings.record.empty()) {
        std::string error;
        recorder = SessionRecorder::create(settings.record, game.pc.now(), error);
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
        host.stopSound();
        host.closeDisplay();
        return 0;
    } catch (const std::exception& e) {
        host.stopSound();
        host.closeDisplay();
        std::cerr << "velkards: " << e.what() << "\n";
        return 1;
    }
}
