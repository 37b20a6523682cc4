// The game on the real PC: an SDL window, the keyboard, sound. With --host a
// guest on another machine plays along; with --join this is that guest.
#include <exception>
#include <iostream>

#include "game.h"
#include "platform/arena_directory.h"
#include "platform/command_line.h"
#include "platform/data_directory.h"
#include "platform/sdl/remote_play.h"
#include "platform/sdl/sdl_host.h"
#include "screens.h"

namespace {

// Runs one game on the given host, the plain window or the network tee, and turns its end into an
// exit status: runGame's own value, 0 for a closed window, 1 for a standard exception.
int play(Host& host, const Settings& settings) {
    Game game(host);
    game.pc.setKeyRepeat(settings.repeat);
    game.dataDirectory =
        settings.dataDirectory.empty() ? dataDirectoryOf(runningProgram()) : settings.dataDirectory;
    // Without an arena directory both steps are skipped and the game starts all the same.
    if (const auto arenas = arenaDirectory({settings.arenaDirectory, settings.desktop},
                                           userDirectoriesFromEnvironment())) {
        prepareArenaDirectory(*arenas, game.dataDirectory / "arenas", std::cerr);
        game.pc.files().keepNamesIn(*arenas);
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

}  // namespace

int main(int argc, char** argv) {
    const StartUp start = startUpSettings("velkards", argc, argv);
    // A status here means the run is already settled, so the program ends before SDL is started.
    if (start.exitStatus) return *start.exitStatus;
    const Settings& settings = start.settings;
    if (const auto problem = remoteSettingsProblem(settings)) {
        std::cerr << "velkards: " << *problem << "\n";
        return 1;
    }

    SdlHost host(settings);
    host.setInputMap(settings.keys);
    // Joining comes first and creates no Game on this side.
    if (!settings.join.empty()) return joinGame(host, settings);
    if (!settings.host.empty()) {
        // The game runs on the tee that hostGame builds. Capturing settings by reference works
        // because hostGame calls the function before it returns.
        return hostGame(host, settings, [&](Host& tee) { return play(tee, settings); });
    }
    return play(host, settings);
}
