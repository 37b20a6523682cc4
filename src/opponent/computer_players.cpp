// SPDX-License-Identifier: GPL-3.0-or-later
#include "opponent/computer_players.h"

#include "opponent/skilled_play.h"

namespace computer {

ComputerPlayers::ComputerPlayers(Host& host, OpponentLevel level, OpponentSide side,
                                 const TileSet& tiles, std::uint32_t seed,
                                 const std::function<void(std::string_view)>& say)
    : base_(host) {
    if (level == OpponentLevel::none) return;
    std::vector<int> sides;
    if (side != OpponentSide::player1) sides.push_back(2);
    if (side != OpponentSide::player2) sides.push_back(1);
    const LevelTuning& tuning = tuningOf(level);
    for (const int player : sides) {
        Host& inner = players_.empty() ? base_ : *players_.back();
        auto brain =
            std::make_unique<Opponent>(player, tuning, std::make_unique<SkilledPlay>(tuning),
                                       seed + static_cast<std::uint32_t>(player));
        players_.push_back(std::make_unique<OpponentHost>(inner, std::move(brain), tiles, say));
    }
}

Result<std::unique_ptr<ComputerPlayers>> computerPlayersFor(
    Host& host, OpponentLevel level, OpponentSide side, std::uint32_t seed,
    const std::function<void(std::string_view)>& say) {
    if (level == OpponentLevel::none) return std::unique_ptr<ComputerPlayers>{};
    Result<TileSet> tiles = readTileSet(host.fileSystem());
    if (!tiles) return Failure{"the computer player cannot see the pieces: " + tiles.error()};
    return std::make_unique<ComputerPlayers>(host, level, side, *tiles, seed, say);
}

}  // namespace computer
