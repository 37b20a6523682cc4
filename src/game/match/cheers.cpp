// SPDX-License-Identifier: GPL-3.0-or-later
// The battle cry that opens each round.
#include <array>
#include <cmath>
#include <string_view>

#include "game/match/match_state.h"
#include "game/sound/effects.h"
#include "pc/rounding.h"

namespace {

// Code-page-437 text: 0x8A is è, 0x85 is à.
constexpr std::array<std::string_view, 15> cheers{
    "Affettatevi!",
    "Trucidatevi!",
    "Maciullatevi !",
    "Velkards !",
    "Morte agli Zardulikmen !",
    "A Morte!",
    "Combattete !",
    "Sangue !",
    "Al\x8A oh oh!",
    "Sgozzatevi !",
    "Accoppatevi!",
    "A Pezzi !",
    "Viva l'Imperatore!",
    "Lunga Vita a Sua Maest\x85!",
    "Fatevi a Pezzi !",
};

}  // namespace

void showCheer(Match& m) {
    const int n = static_cast<int>(std::floor(m.pc.random() * 15)) + 1;
    const std::string_view cheer = cheers[n - 1];
    // Centred on column 21; a half column goes to the even neighbour.
    const int column = nearestInt(21.0 - static_cast<double>(cheer.size()) / 2.0);
    m.pc.setCursor(25, column);
    m.pc.printText(cheer);
    commandSound(m.pc);
}
