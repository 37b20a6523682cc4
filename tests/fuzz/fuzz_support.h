// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets share: a disk in memory, known-good data files to pair
// with the one being mutated, and the whole program run once on the virtual
// host with a few keys pressed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/virtual/memory_file_system.h"
#include "pc/pc_key.h"

struct Game;

namespace fuzz {

// The process's one disk: the game's current directory on it holds every file
// the target writes, for every run.
MemoryFileSystem& disk();

// Writes `bytes` to `name` in the game's current directory, replacing it.
void writeFile(const std::string& name, std::string_view bytes);

// A complete tile file: 23 cell-sized tiles, each with a pattern of its own.
std::string goodTileFile();
// A complete menu picture file holding a small image.
std::string goodPictureFile();

struct ProgramRun {
    int status = 0;
    std::vector<std::string> terminal;  // lines written to the text screen
};

// runGame on disk() with no data directory to fall back on; at
// each wait for input the next of `keys` is pressed, and after the last the
// window is closed. A hang aborts the process, so the fuzzer reports it.
// `afterwards` sees the game as the program left it.
ProgramRun runProgram(const std::vector<PcKey>& keys,
                      const std::function<void(const Game&)>& afterwards = {});

}  // namespace fuzz
