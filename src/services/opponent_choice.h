// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the computer plays, how well, and which fighter it steers.
#pragma once

#include <cstdint>

enum class OpponentLevel : std::uint8_t { none, easy, normal, hard };

// Player 2 (the keypad) unless chosen otherwise; both for a match to watch.
enum class OpponentSide : std::uint8_t { player2, player1, both };
