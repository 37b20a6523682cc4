// SPDX-License-Identifier: GPL-3.0-or-later
// One computer player: it looks at the screen a reaction time late, answers the
// match's questions in its turn, plays the rounds through its RoundPlay and
// goes on after a point when nobody else does. Its hands keep to a person's
// pace.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "opponent/hands.h"
#include "opponent/level_tuning.h"
#include "opponent/match_phase.h"
#include "opponent/round_play.h"

namespace computer {

// A person who saw the point has this long to press Space before the computer does.
inline constexpr double continueAfter_s = 2.0;

class Opponent {
public:
    Opponent(int player, const LevelTuning& tuning, std::unique_ptr<RoundPlay> play,
             std::uint32_t seed);

    int player() const { return player_; }
    const LevelTuning& tuning() const { return tuning_; }

    // A look at the screen presented at `shown_s`. The first `pressesShown`
    // presses of the log had reached the game by then.
    void see(const Sight& sight, double shown_s, std::size_t pressesShown);
    // The key to press now, if any; `presses` is the log of every press made.
    std::optional<PcKey> decide(double now_s, const std::vector<KeyPress>& presses);
    // When it wants to decide again though nothing new was seen.
    double thinkAgain_s() const { return thinkAgain_s_; }
    // How much later than it could the next press comes: a person's rhythm
    // is never quite even.
    double hesitation_s() {
        return tuning_.hesitation_s * std::uniform_real_distribution<double>(0.0, 1.0)(random_);
    }
    // When the screen it is acting on was presented.
    double seen_s() const { return seen_s_; }

    MatchPhase phase() const { return phase_.phase; }
    // Drops what it has seen: the next look starts afresh.
    void forget() { phase_ = PhaseReading{}; }

private:
    std::optional<PcKey> answer(double now_s);
    std::optional<PcKey> playRound(double now_s, const std::vector<KeyPress>& presses);
    SelfBelief believe(const std::vector<KeyPress>& presses) const;

    int player_;
    LevelTuning tuning_;
    std::unique_ptr<RoundPlay> play_;
    std::mt19937 random_;

    Tracker tracker_;
    PhaseReading phase_;
    double phaseSince_s_ = 0;  // when the phase was first seen
    double answered_s_ = -1;   // when the current question was answered; < 0: not yet
    double seen_s_ = 0;
    std::size_t pressesShown_ = 0;
    double thinkAgain_s_ = 0;
    bool released_ = false;  // let its flying blade go
    int turnsSinceThrow_ = 0;
};

}  // namespace computer
