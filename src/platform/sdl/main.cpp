// The game on the real PC: an SDL window, the keyboard, sound.
#include <exception>
#include <iostream>

#include "game.h"
#include "platform/arena_directory.h"
#include "platform/command_line.h"
#include "platform/data_directory.h"
#include "platform/sdl/sdl_host.h"
#include "screens.h"

int main(int argc, char** argv) {
    const StartUp start = startUpSettings("velkards", argc, argv);
    if (start.exitStatus) return *start.exitStatus;
    const Settings& settings = start.settings;

    SdlHost host(settings);
    Game game(host);
    game.dataDirectory =
        settings.dataDirectory.empty() ? dataDirectoryOf(runningProgram()) : settings.dataDirectory;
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
