// SPDX-License-Identifier: GPL-3.0-or-later
// What a player needs to know of the keys, as --help and the config file that
// --write-config writes tell it: the players' and the menus' keys, Pause, the
// pads' buttons and every name the key map takes. Lines without their ends.
#pragma once

#include <string>
#include <vector>

#include "services/input_map.h"

// For --help, after the options.
std::vector<std::string> keysHelp();

// The comment at the head of the config file's [keys] section.
std::vector<std::string> keyMapHelp();

// The keys the game uses, for the config file's [keys] section: the players'
// keys and the menus' commands, each with what it does ("player 1 up").
struct GameKey {
    PcKey key;
    std::string_view does;
};
const std::vector<GameKey>& gameKeys();
