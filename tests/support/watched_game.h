// SPDX-License-Identifier: GPL-3.0-or-later
// The whole game on the virtual host with a pair of eyes below the computer
// players: every frame the game presents is read as the computer reads it and
// kept with its moment. A plan of a person's keys and of things to do at given
// moments (seconds after the menu first waits for a key) drives it; the
// computer players, when asked for, sit between the game and the host.
//
//     WatchedGame game({.level = OpponentLevel::hard});
//     game.tap(0, PcKey::s);
//     game.run(120);
//     EXPECT_EQ(game.lastSight().bottomLine, ...);
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/game.h"
#include "hosts/virtual/virtual_host.h"
#include "opponent/computer_players.h"
#include "opponent/match_phase.h"

struct SeenFrame {
    double at_s = 0;  // seconds after the menu first waited
    computer::Sight sight;
};

class WatchedGame {
public:
    struct Options {
        OpponentLevel level = OpponentLevel::none;
        OpponentSide side = OpponentSide::player2;
        double startTime = 12 * 3600;
        std::uint32_t seed = 1;
        // Run at the menu before the first key: the rules of the match, as the
        // parameters screen would set them.
        std::function<void(Game&)> prepare{};
    };

    WatchedGame() : WatchedGame(Options{}) {}
    explicit WatchedGame(Options options);
    ~WatchedGame();
    WatchedGame(const WatchedGame&) = delete;
    WatchedGame& operator=(const WatchedGame&) = delete;

    // A person's key, pressed and released 0.08 s later, or held and let go.
    void tap(double at_s, PcKey key);
    void down(double at_s, PcKey key);
    void up(double at_s, PcKey key);
    // Something done to the game at an input wait once `at_s` has come.
    void at(double at_s, std::function<void(Game&)> action);
    // Stops the game once a frame shows this phase (checked at input waits).
    void stopAt(computer::MatchPhase phase) { stopPhase_ = phase; }

    // Runs the game until `until_s` (or the stop phase), then closes the window.
    void run(double until_s);

    Game& game() { return *game_; }
    VirtualHost& host() { return host_; }
    const std::vector<SeenFrame>& frames() const { return frames_; }
    // The last frame presented at or before `at_s`.
    const computer::Sight& sightAt(double at_s) const;
    const computer::Sight& lastSight() const { return frames_.back().sight; }
    // Seconds after the menu first waited, as host seconds.
    double hostTime(double at_s) const { return menuAt_ + at_s; }
    double now_s() { return host_.now() - menuAt_; }
    const computer::ComputerPlayers* computer() const { return computer_.get(); }
    const std::vector<std::string>& diagnostics() const { return host_.diagnostics(); }

private:
    class Eyes;
    void onIdle();

    Options options_;
    VirtualHost host_;
    std::unique_ptr<Eyes> eyes_;
    std::unique_ptr<computer::ComputerPlayers> computer_;
    std::unique_ptr<Game> game_;
    double menuAt_ = -1;
    struct Planned {
        double at_s;
        std::function<void(Game&)> action;
    };
    std::vector<Planned> actions_;
    struct Key {
        double at_s;
        PcKey key;
        bool down;
    };
    std::vector<Key> keys_;
    std::optional<computer::MatchPhase> stopPhase_;
    double until_s_ = 0;
    std::vector<SeenFrame> frames_;
};

// The tile set the game draws with, as the computer reads it.
const computer::TileSet& gameTiles();
