// SPDX-License-Identifier: GPL-3.0-or-later
// The game's own data files, as the build made them, put on a disk in memory
// where the game looks for them after its current directory.
#pragma once

#include <filesystem>

#include "hosts/virtual/memory_file_system.h"
#include "support/file_contents.h"

inline void putShippedDataFiles(MemoryFileSystem& disk) {
    for (const char* name : {"VLKDATI.DAT", "vlkmenu.dat"})
        disk.put(disk.dataFile(name), readFile(std::filesystem::path(VELKARDS_DATA_DIR) / name));
}
