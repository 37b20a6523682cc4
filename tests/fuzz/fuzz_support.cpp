// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "game/game.h"
#include "game/screens.h"
#include "hosts/virtual/virtual_host.h"

namespace fuzz {

// Gives the fuzz targets one in-memory disk, well-formed data files to put on it, and a run of the
// whole program driven by a list of keys. The disk is a local static, so a file stays for later
// runs until the same name is written again. Each run builds a new host and game over that disk.
MemoryFileSystem& disk() {
    // The data files in the current directory alone, as the targets put them.
    static MemoryFileSystem files(MemoryFileSystem::Options{.data = {"/arenas"}});
    return files;
}

void writeFile(const std::string& name, std::string_view bytes) {
    disk().put(disk().arenaFile(name), std::string(bytes));
}

std::string goodTileFile() {
    std::string text;
    for (int tile = 1; tile <= 23; ++tile) {
        text += "16,8";
        // Taking 32768 from the remainder keeps each value in a signed 16-bit word: tile 1, word 2
        // gives 2925 - 32768 = -29843.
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
    // The size, 12, goes out as one byte and a zero, which holds only while the image stays under
    // 256 bytes.
    file += static_cast<char>(image.size());
    file += '\0';
    return file + image;
}

ProgramRun runProgram(const std::vector<PcKey>& keys,
                      const std::function<void(const Game&)>& afterwards) {
    VirtualHost host(VirtualHost::Options{
        .toneCap = 0, .keepFrames = false, .maxStalledWaits = 100'000, .files = &disk()});
    Game game(host);
    std::size_t next = 0;
    host.setDriver([&] {
        // Moved on at each wait, so the limit bounds the time between two waits and not the whole
        // run.
        host.setTimeLimit(host.now() + hangMargin);
        if (next == keys.size()) {
            host.closeWindow();
            return;
        }
        host.keyDown(keys[next]);
        host.keyUp(keys[next]);
        ++next;
    });
    // Covers the stretch before the driver is first called.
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
