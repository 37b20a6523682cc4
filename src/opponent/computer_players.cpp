// SPDX-License-Identifier: GPL-3.0-or-later
#include "opponent/computer_players.h"

#include "opponent/skilled_play.h"

namespace computer {

namespace {

// The players' numbers, innermost first.
std::vector<int> sidesOf(OpponentLevel level, OpponentSide side) {
    std::vector<int> players;
    if (level == OpponentLevel::none) return players;
    // Player 2 is added first because each later player is put around the earlier ones: both sides
    // give {2, 1}, player1 alone gives {1}.
    if (side != OpponentSide::player1) players.push_back(2);
    if (side != OpponentSide::player2) players.push_back(1);
    return players;
}

std::unique_ptr<OpponentHost> playerBeside(Host& below, int player, OpponentLevel level,
                                           std::uint32_t seed, std::optional<TileSet> tiles,
                                           const Say& say) {
    const LevelTuning& tuning = tuningOf(level);
    // The player's number is added so that two players from one seed misjudge differently: seed 10
    // becomes 11 for player 1 and 12 for player 2.
    auto brain = std::make_unique<Opponent>(player, tuning, std::make_unique<SkilledPlay>(tuning),
                                            seed + static_cast<std::uint32_t>(player));
    return std::make_unique<OpponentHost>(below, std::move(brain), std::move(tiles), say);
}

}  // namespace

std::vector<HostLayer> computerPlayers(OpponentLevel level, OpponentSide side, std::uint32_t seed,
                                       const Say& say) {
    std::vector<HostLayer> layers;
    for (const int player : sidesOf(level, side)) {
        // Everything is captured by value, since the layer can be called after this function has
        // returned. Without tiles, the OpponentHost reads them itself.
        layers.push_back([=](Host& below) -> std::unique_ptr<Host> {
            return playerBeside(below, player, level, seed, std::nullopt, say);
        });
    }
    return layers;
}

ComputerPlayers::ComputerPlayers(Host& host, OpponentLevel level, OpponentSide side,
                                 std::uint32_t seed, std::optional<TileSet> tiles, const Say& say)
    : base_(host) {
    // host() gives the outermost player so far, or the base while there is none, so the second
    // player is built on the first.
    for (const int player : sidesOf(level, side))
        players_.push_back(playerBeside(this->host(), player, level, seed, tiles, say));
}

}  // namespace computer
