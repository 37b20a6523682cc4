// The game on the real PC: an SDL window, the keyboard, sound.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "game.h"
#include "platform/sdl/sdl_host.h"
#include "platform/sdl/sdl_settings.h"
#include "screens.h"

namespace {

namespace fs = std::filesystem;

// Where the data files that come with the game are, after the current directory:
// $VELKARDS_DATA, else beside the program (the build tree), else the install
// prefix's share/velkards.
fs::path dataDirectory() {
    if (const char* named = std::getenv("VELKARDS_DATA"); named != nullptr && *named != '\0') {
        std::error_code error;
        if (fs::is_directory(named, error)) return named;
        std::cerr << "velkards: VELKARDS_DATA=\"" << named
                  << "\" is not a directory; the default is used\n";
    }
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    fs::path beside = program.parent_path();
    if (fs::exists(beside / "VLKDATI.DAT", error)) return beside;
    return beside.parent_path() / "share" / "velkards";
}

}  // namespace

int main() {
    SdlHost host(settingsFromEnvironment(std::cerr));
    Game game(host);
    game.dataDirectory = dataDirectory();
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
