// SPDX-License-Identifier: GPL-3.0-or-later
#include "opponent/sides.h"

namespace computer {

namespace {

// Holds the fixed keys, tile ranges and starting cells of both players and answers questions about
// them. playerSide hands out one of two constants that live as long as the program, and the tile
// tests work on whichever side they are given, so the same code serves both players.
constexpr PlayerSide player1{1, PcKey::e, PcKey::d, PcKey::s, PcKey::f, PcKey::tab,
                             4, 12,       1,        11,       1,        12};
constexpr PlayerSide player2{2,
                             PcKey::keypad8,
                             PcKey::keypad5,
                             PcKey::keypad4,
                             PcKey::keypad6,
                             PcKey::keypadEnter,
                             14,
                             22,
                             38,
                             11,
                             38,
                             10};

}  // namespace

PcKey PlayerSide::keyFor(Step step) const {
    if (step == up) return upKey;
    if (step == down) return downKey;
    if (step == left) return leftKey;
    if (step == right) return rightKey;
    // Reached for noStep and for any step that is not one cell along an axis.
    return PcKey::none;
}

const PlayerSide& playerSide(int number) {
    // Any number but 1 gives player 2.
    return number == 1 ? player1 : player2;
}

bool isKeyOfPlayer(PcKey key, int number) {
    const PlayerSide& side = playerSide(number);
    if (key == side.upKey || key == side.downKey || key == side.leftKey || key == side.rightKey ||
        key == side.fireKey)
        return true;
    if (number != 2) return false;
    return key == PcKey::digit8 || key == PcKey::digit5 || key == PcKey::digit4 ||
           key == PcKey::digit6 || key == PcKey::enter;
}

bool isFighterTile(std::uint8_t tile, const PlayerSide& side) {
    return tile >= side.firstFighterTile && tile < side.firstFighterTile + 8;
}

bool isBladeTile(std::uint8_t tile, const PlayerSide& side) {
    return tile == side.firstBladeTile || tile == side.firstBladeTile + 1;
}

Step facingOfFighterTile(std::uint8_t tile, const PlayerSide& side) {
    // Keeps the index below within the four entries of `order`.
    if (!isFighterTile(tile, side)) return noStep;
    constexpr Step order[] = {up, down, right, left};
    // Two frames share a facing, so the offset is halved: for player 2, tile 19 gives (19 - 14) /
    // 2 = 2, right.
    return order[(tile - side.firstFighterTile) / 2];
}

}  // namespace computer
