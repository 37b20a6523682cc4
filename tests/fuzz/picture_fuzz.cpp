// SPDX-License-Identifier: GPL-3.0-or-later
// The menu picture file: the memory-image reader on its own, checked byte for
// byte, and then the whole program drawing whatever it loaded as the menu.
#include <array>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "game/game.h"
#include "pc/files.h"

namespace {

constexpr std::int16_t untouched = 0x5A5A;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::writeFile("VLKDATI.DAT", fuzz::goodTileFile());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::writeFile("vlkmenu.dat", {reinterpret_cast<const char*>(data), size});

    std::array<std::int16_t, menuPictureWords> picture;
    picture.fill(untouched);
    Files files(fuzz::disk());
    const bool loaded = files.loadPicture(fuzz::disk().arenaFile("vlkmenu.dat"), picture).ok();

    const std::size_t length = size >= 7 ? data[5] | (data[6] << 8) : 0;
    const bool shouldLoad = size >= 7 && size >= 7 + length && length <= picture.size() * 2;
    if (loaded != shouldLoad) std::abort();
    for (std::size_t i = 0; i < picture.size() * 2; ++i) {
        const auto word = static_cast<std::uint16_t>(picture[i / 2]);
        const unsigned byte = i % 2 == 0 ? word & 0xFF : word >> 8;
        const unsigned expected = loaded && i < length ? data[7 + i] : 0x5A;
        if (byte != expected) std::abort();
    }

    const fuzz::ProgramRun run = fuzz::runProgram({PcKey::i, PcKey::escape});
    if ((run.status == 0) != shouldLoad) std::abort();
    return 0;
}
