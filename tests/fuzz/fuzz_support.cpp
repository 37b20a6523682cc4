// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "game/game.h"
#include "game/screens.h"
#include "hosts/virtual/virtual_host.h"

namespace fuzz {

std::string enterScratchDirectory() {
    std::string path = (std::filesystem::temp_directory_path() / "velkards-fuzz-XXXXXX").string();
    if (!::mkdtemp(path.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    std::filesystem::current_path(path);
    // libFuzzer ends the process with exit(): the directory goes with it.
    static std::string scratch;
    scratch = path;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    });
    return path;
}

void writeFile(const std::string& name, std::string_view bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();  // the target's own set-up failed, not the game
}

std::string goodTileFile() {
    std::string text;
    for (int tile = 1; tile <= 23; ++tile) {
        text += "16,8";
        for (int word = 2; word < 21; ++word) {
            // Pixel rows differ from tile to tile; words 10-20 are carried only.
            const int value = word < 10 ? (tile * 2731 + word * 97) % 65536 - 32768 : 0;
            text += "," + std::to_string(value);
        }
        text += "\r\n";
    }
    return text;
}

std::string goodPictureFile() {
    // An 8 x 4 image: 16 bits wide, 4 rows of 2 bytes.
    const std::string image = {16,     0,      4,      0,      '\x1B', '\xE4',
                               '\x55', '\xAA', '\x0F', '\xF0', '\x33', '\xCC'};
    std::string file = {'\xFD', 0, '\xB8', 0, 0};
    file += static_cast<char>(image.size());
    file += '\0';
    return file + image;
}

ProgramRun runProgram(const std::vector<PcKey>& keys,
                      const std::function<void(const Game&)>& afterwards) {
    VirtualHost host(
        VirtualHost::Options{.toneCap = 0, .keepFrames = false, .maxStalledWaits = 100'000});
    Game game(host);
    std::size_t next = 0;
    host.setDriver([&] {
        host.setTimeLimit(host.now() + hangMargin);
        if (next == keys.size()) {
            host.closeWindow();
            return;
        }
        host.keyDown(keys[next]);
        host.keyUp(keys[next]);
        ++next;
    });
    host.setTimeLimit(host.now() + hangMargin);

    ProgramRun run;
    try {
        run.status = runGame(game);
    } catch (const GameHung& hung) {
        std::fprintf(stderr, "the game hung: %s\n", hung.what());
        std::abort();
    }
    run.terminal = host.terminal();
    if (afterwards) afterwards(game);
    return run;
}

}  // namespace fuzz
