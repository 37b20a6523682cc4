// SPDX-License-Identifier: GPL-3.0-or-later
// The computer's way of playing a round, at any level: keep out of the line of
// a blade coming at it, steer its own thrown blade into the other fighter, throw
// when a throw can reach, and otherwise fetch its blade or walk to where it can
// throw from. The level decides how often it notices, how well it times a turn
// and how much it dares.
#pragma once

#include <array>
#include <optional>

#include "opponent/arena_paths.h"
#include "opponent/flight.h"
#include "opponent/level_tuning.h"
#include "opponent/round_play.h"

namespace computer {

class SkilledPlay final : public RoundPlay {
public:
    explicit SkilledPlay(const LevelTuning& tuning) : tuning_(tuning) {}

    void newRound() override;
    Intent decide(const RoundView& view) override;

private:
    // A turn of a flying blade that brings it into line with its target:
    // after `stepsBefore` more steps it must go `turn`.
    struct TurnPlan {
        int stepsBefore = 0;
        Step turn{};
        int length = 0;  // cells the blade flies to the target
    };

    struct Situation;

    std::optional<Intent> dodge(const Situation& s);
    std::optional<Intent> steer(const Situation& s);
    std::optional<Intent> attack(const Situation& s);
    std::optional<Intent> fetch(const Situation& s);
    Intent waitForBlade(const Situation& s);

    // The best way to bring a blade at `from`, flying `heading`, into line with
    // the target, with at most `turns` turns.
    std::optional<TurnPlan> planTurns(const Situation& s, Cell from, Step heading, int turns) const;
    // Whether a step onto `to` is safe from the other blade.
    bool safeStep(const Situation& s, Cell to) const;
    // What entering a cell costs on a walk: its risk, or unreachable.
    int entryCost(const Situation& s, Cell c, std::optional<Cell> goal) const;

    LevelTuning tuning_;
    std::array<Step, 4> order_{up, down, left, right};
    // The flight of the other blade being watched, and whether it was noticed.
    bool watchingFlight_ = false;
    bool flightNoticed_ = false;
    // A turn of its own blade timed a step off, once per plan.
    int slip_ = 0;
    std::optional<Cell> slipPlannedAt_;
};

}  // namespace computer
