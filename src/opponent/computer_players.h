// SPDX-License-Identifier: GPL-3.0-or-later
// The computer players the settings ask for, as the layers the start-up path
// puts beside the host: none, one for player 1 or 2, or one for each side of a
// match to watch (player 2's innermost).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "opponent/opponent_host.h"
#include "services/game_start.h"
#include "services/opponent_choice.h"

namespace computer {

using Say = std::function<void(std::string_view)>;

// One layer for each side the computer plays (nothing for OpponentLevel::none).
// `seed` starts their misjudgements; `say` gets the line when a person takes a
// side back (by default the host's diagnostics, the standard error). Each
// reads the pictures of the pieces from the game's tile file, where the game
// reads it, when the first frame is shown.
std::vector<HostLayer> computerPlayers(OpponentLevel level, OpponentSide side, std::uint32_t seed,
                                       const Say& say = {});

// The same players on a host of one's own, kept here where a test or a
// benchmark can look at them; `tiles`, when given, spares them reading the file.
class ComputerPlayers {
public:
    ComputerPlayers(Host& host, OpponentLevel level, OpponentSide side, std::uint32_t seed,
                    std::optional<TileSet> tiles = {}, const Say& say = {});

    // The host the game is to run on: the given one with the players beside it.
    Host& host() { return players_.empty() ? base_ : *players_.back(); }
    const std::vector<std::unique_ptr<OpponentHost>>& players() const { return players_; }

private:
    Host& base_;
    std::vector<std::unique_ptr<OpponentHost>> players_;
};

}  // namespace computer
