// SPDX-License-Identifier: GPL-3.0-or-later
// The computer players the settings ask for, put beside a host: none, one for
// player 1 or 2, or one for each side of a match to watch.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "opponent/opponent_host.h"
#include "pc/result.h"
#include "services/opponent_choice.h"

namespace computer {

class ComputerPlayers {
public:
    // `tiles` are the pictures of the game's tile set. `seed` starts their
    // misjudgements; `say` gets the line when a person takes a side back.
    ComputerPlayers(Host& host, OpponentLevel level, OpponentSide side, const TileSet& tiles,
                    std::uint32_t seed, const std::function<void(std::string_view)>& say = {});

    // The host the game is to run on: the given one with the players beside it.
    Host& host() { return players_.empty() ? base_ : *players_.back(); }
    const std::vector<std::unique_ptr<OpponentHost>>& players() const { return players_; }

private:
    Host& base_;
    std::vector<std::unique_ptr<OpponentHost>> players_;
};

// The players for `level` and `side` (nothing for OpponentLevel::none), with
// the tile set read where the game reads it: the host's data directories.
Result<std::unique_ptr<ComputerPlayers>> computerPlayersFor(
    Host& host, OpponentLevel level, OpponentSide side, std::uint32_t seed,
    const std::function<void(std::string_view)>& say = {});

}  // namespace computer
