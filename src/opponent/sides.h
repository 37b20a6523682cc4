// SPDX-License-Identifier: GPL-3.0-or-later
// What tells the two players apart on the keyboard and on the screen: each
// one's keys, and the tiles its fighter and blade are drawn with.
#pragma once

#include <cstdint>

#include "pc/pc_key.h"

namespace computer {

struct Step {
    int dx = 0, dy = 0;
    friend bool operator==(const Step&, const Step&) = default;
};

inline constexpr Step up{0, -1}, down{0, 1}, left{-1, 0}, right{1, 0};
inline constexpr Step noStep{0, 0};
inline constexpr Step steps[] = {up, down, left, right};

struct PlayerSide {
    int number;  // 1 or 2
    PcKey upKey, downKey, leftKey, rightKey, fireKey;
    std::uint8_t firstFighterTile;  // up, down, right, left, two frames each
    std::uint8_t firstBladeTile;    // two spin frames
    int startX, startY;             // where the fighter starts each round
    int bladeStartX, bladeStartY;

    PcKey keyFor(Step step) const;
};

// Player 1 plays E S D F and Tab; player 2 the keypad's 8 5 4 6 and Enter.
const PlayerSide& playerSide(int number);

// Whether a person pressing `key` plays `number`'s fighter: its keys, and for
// player 2 also the digits of the main row and the main Enter, which the game
// takes the same way.
bool isKeyOfPlayer(PcKey key, int number);

// Fighter tiles 4-11 and 14-21 show these facings in pairs.
Step facingOfFighterTile(std::uint8_t tile, const PlayerSide& side);
bool isFighterTile(std::uint8_t tile, const PlayerSide& side);
bool isBladeTile(std::uint8_t tile, const PlayerSide& side);

}  // namespace computer
