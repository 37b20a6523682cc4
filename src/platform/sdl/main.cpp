// The game on the real PC: an SDL window, the keyboard, sound.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "game.h"
#include "platform/sdl/remote_play.h"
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

int play(Host& host) {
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

}  // namespace

int main(int argc, char** argv) {
    RemoteSettings remote;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        std::string* value = option == "--host"   ? &remote.host
                             : option == "--join" ? &remote.join
                             : option == "--code" ? &remote.code
                                                  : nullptr;
        if (value == nullptr || i + 1 >= argc) {
            std::cerr << "velkards: usage: velkards [--host [ADDRESS:]PORT | --join ADDRESS[:PORT] "
                         "--code CODE]\n";
            return 1;
        }
        *value = argv[++i];
    }
    if (const char* log = std::getenv("VELKARDS_TONE_LOG")) remote.toneLog = log;
    if (const char* log = std::getenv("VELKARDS_TRAFFIC_LOG")) remote.trafficLog = log;
    SdlHost host(settingsFromEnvironment(std::cerr));
    if (!remote.join.empty()) return joinGame(host, remote);
    if (!remote.host.empty()) return hostGame(host, remote, play);
    return play(host);
}
