// SPDX-License-Identifier: GPL-3.0-or-later
// Arena files as both readers take them: readArenaFile on its own, checked for
// the order of the cells and the codes it hands on, then the parameters screen
// and the arena editor loading the same file, and a match played on it.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "game/arena/arena_file.h"
#include "game/game.h"
#include "hosts/virtual/virtual_host.h"

namespace {

bool holdsOnlyArenaCodes(const Grid& grid) {
    int teleporters = 0;
    for (int y = 1; y <= 21; ++y) {
        for (int x = 1; x <= 38; ++x) {
            const std::int16_t code = grid(x, y);
            if (code != emptyCell && code != wallCell && code != teleporterCell) return false;
            if (code == teleporterCell) ++teleporters;
        }
    }
    return teleporters <= 3;
}

void checkReader() {
    VirtualHost host(VirtualHost::Options{.files = &fuzz::disk()});
    Machine pc(host);
    int cells = 0;
    int teleporters = 0;
    const bool complete = readArenaFile(pc, "ARENA.VLK", [&](int x, int y, std::int16_t code) {
        if (x != 1 + cells % 38 || y != 1 + cells / 38) std::abort();
        if (code != emptyCell && code != wallCell && code != teleporterCell) std::abort();
        if (code == teleporterCell && ++teleporters > 3) std::abort();
        ++cells;
    });
    if (complete ? cells != arenaFileCells : cells >= arenaFileCells) std::abort();
}

PcKey letter(char c) {
    switch (c) {
        case 'A':
            return PcKey::a;
        case 'R':
            return PcKey::r;
        case 'E':
            return PcKey::e;
        default:
            return PcKey::n;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::writeFile("VLKDATI.DAT", fuzz::goodTileFile());
    fuzz::writeFile("vlkmenu.dat", fuzz::goodPictureFile());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::writeFile("ARENA.VLK", {reinterpret_cast<const char*>(data), size});
    checkReader();

    std::vector<PcKey> keys;
    auto typeName = [&] {
        for (char c : std::string("ARENA"))
            keys.push_back(letter(c));
        keys.push_back(PcKey::enter);
    };
    // Parameters screen: load ARENA; a key that dismisses a read error (or is
    // ignored), an empty name, back to the menu.
    keys.insert(keys.end(), {PcKey::p, PcKey::l});
    typeName();
    keys.insert(keys.end(), {PcKey::z, PcKey::enter, PcKey::space});
    // A match on whatever was chosen: accept, start, play a little, leave.
    keys.insert(keys.end(), {PcKey::s, PcKey::tab, PcKey::enter, PcKey::tab, PcKey::enter,
                             PcKey::tab, PcKey::f, PcKey::escape, PcKey::escape});
    // The editor: load ARENA, dismiss, leave the prompt and the editor.
    keys.insert(keys.end(), {PcKey::e, PcKey::l});
    typeName();
    keys.insert(keys.end(), {PcKey::z, PcKey::enter, PcKey::x});
    fuzz::runProgram(keys, [](const Game& game) {
        const MatchSettings& s = game.settings;
        if (!holdsOnlyArenaCodes(game.chosenGrid)) std::abort();
        if (s.teleporterCount < 0 || s.teleporterCount > 3) std::abort();
        if (s.arenaKind == 2 && s.arenaFileName != "ARENA") std::abort();
    });
    return 0;
}
