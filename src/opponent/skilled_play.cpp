// SPDX-License-Identifier: GPL-3.0-or-later
#include "opponent/skilled_play.h"

#include <algorithm>
#include <limits>

namespace computer {

namespace {

constexpr double never = std::numeric_limits<double>::infinity();
// With nothing new on the screen, it looks again this often.
constexpr double lookAgain_s = 0.1;
// A throw that needs a turn is worth it only if the blade gets there soon.
constexpr int longestTurningThrow = 30;

Step opposite(Step s) {
    return {-s.dx, -s.dy};
}

bool perpendicular(Step a, Step b) {
    return a.dx * b.dx + a.dy * b.dy == 0;
}

// Steps a blade at `from` flying `heading` takes to enter `target`; 0 when it
// does not get there (something in between, or another line).
int stepsToReach(const Scene& scene, Cell from, Step heading, Cell target) {
    const auto line = lineFrom(from, target);
    if (!line || *line != heading || !clearBetween(scene, from, target)) return 0;
    return distance(from, target);
}

double uniform(std::mt19937& random) {
    return std::uniform_real_distribution<double>(0.0, 1.0)(random);
}

}  // namespace

// What one decision works from: itself, the other fighter, and where both blades
// are by now.
struct SkilledPlay::Situation {
    const RoundView& view;
    const Scene& scene;
    Cell me;
    Cell enemy;
    double step_s;
    std::optional<Flight> threat;  // the other blade, in the air
    bool threatGuided = false;
    bool enemyLoaded = false;    // the other fighter holds its blade
    std::optional<Flight> mine;  // its own blade, in the air
};

void SkilledPlay::newRound() {
    watchingFlight_ = false;
    flightNoticed_ = false;
    slip_ = 0;
    slipPlannedAt_.reset();
}

Intent SkilledPlay::decide(const RoundView& view) {
    const Scene& scene = view.seen.scene();
    const auto& enemyCell = scene.fighters[view.other() - 1];
    if (!view.self.cell || !enemyCell) return Intent::waitUntil(never);

    // Ways tried in an order drawn anew each time: of two equal choices
    // neither side always takes the one nearer the top of the screen.
    std::shuffle(order_.begin(), order_.end(), view.random);
    Situation s{.view = view,
                .scene = scene,
                .me = *view.self.cell,
                .enemy = *enemyCell,
                .step_s = view.seen.bladeStep_s(),
                .threat = {},
                .mine = {}};
    const BladeTrack& theirs = view.seen.blade(view.other());
    if (theirs.motion == BladeMotion::flying && theirs.cell) {
        const FighterTrack& other = view.seen.fighter(view.other());
        s.threatGuided = theirs.mayBeGuided;
        s.threat = flightNow(scene, theirs, view.now_s, s.step_s, [&](double) {
            return theirs.mayBeGuided ? other.facing : theirs.heading;
        });
    }
    s.enemyLoaded = theirs.motion == BladeMotion::inHand;
    const BladeTrack& own = view.seen.blade(view.player);
    const Step seenFacing = view.seen.fighter(view.player).facing;
    if (view.self.blade == BladeMotion::flying && own.cell) {
        s.mine = flightNow(scene, own, view.now_s, s.step_s, [&](double t) {
            return view.self.bladeGuided ? view.self.facingAt(t, seenFacing) : own.heading;
        });
    }

    if (auto intent = dodge(s)) return *intent;
    if (s.mine && view.self.bladeGuided) {
        if (auto intent = steer(s)) return *intent;
        return Intent::waitUntil(view.now_s + lookAgain_s);
    }
    std::optional<Intent> intent;
    switch (view.self.blade) {
        case BladeMotion::inHand:
            intent = attack(s);
            break;
        case BladeMotion::lying:
            intent = fetch(s);
            break;
        default:
            return waitForBlade(s);
    }
    return intent.value_or(Intent::waitUntil(view.now_s + lookAgain_s));
}

bool SkilledPlay::safeStep(const Situation& s, Cell to) const {
    const BladeTrack& theirs = s.view.seen.blade(s.view.other());
    if (theirs.cell && *theirs.cell == to) return false;
    if (!s.threat) return true;
    if (s.threat->cell == to || s.threat->cell + s.threat->heading == to) return false;
    return stepsToReach(s.scene, s.threat->cell, s.threat->heading, to) == 0;
}

// Out of the line of a blade coming at it, if it has noticed the blade at all;
// a careful player also leaves the line of a blade that can still be turned on it.
std::optional<Intent> SkilledPlay::dodge(const Situation& s) {
    if (!s.threat) {
        watchingFlight_ = false;
        return std::nullopt;
    }
    if (!watchingFlight_) {
        watchingFlight_ = true;
        flightNoticed_ = uniform(s.view.random) < tuning_.noticeChance;
    }
    if (!flightNoticed_) return std::nullopt;

    const Flight& f = *s.threat;
    const int hitIn = stepsToReach(s.scene, f.cell, f.heading, s.me);
    const auto line = lineFrom(f.cell, s.me);
    const bool exposed = s.threatGuided && line && clearBetween(s.scene, f.cell, s.me) &&
                         distance(f.cell, s.me) <= 10;
    if (hitIn == 0 && !(exposed && tuning_.caution >= 0.75)) return std::nullopt;
    if (hitIn > 0 && f.nextStep_s + (hitIn - 1) * s.step_s <= s.view.now_s) return std::nullopt;

    // Its own blade on its way to the other fighter flies on straight if let go
    // before the step that dodges turns it.
    const SelfBelief& self = s.view.self;
    if (tuning_.keepsSteering && s.mine && self.bladeGuided && hitIn > 0) {
        const double impact_s = f.nextStep_s + (hitIn - 1) * s.step_s - s.view.now_s;
        if (stepsToReach(s.scene, s.mine->cell, self.facing, s.enemy) > 0 &&
            impact_s > 2 * tuning_.pressGap_s + 0.05)
            return Intent::fire();
    }

    std::optional<Step> best;
    double bestScore = std::numeric_limits<double>::infinity();
    for (const Step step : order_) {
        const Cell to = s.me + step;
        const bool ownBlade = self.blade == BladeMotion::lying && self.bladeCell == to;
        const bool teleporter = s.scene.teleporter(to);
        if (!s.scene.empty(to) && !ownBlade && !(teleporter && tuning_.usesTeleporters)) continue;
        if (!safeStep(s, to)) continue;
        double score = -0.1 * distance(f.cell, to);
        if (lineFrom(f.cell, to) && clearBetween(s.scene, f.cell, to)) score += 5;
        if (teleporter) score += 3;
        if (s.mine && self.bladeGuided && step != self.facing) score += 1;
        if (score < bestScore) {
            bestScore = score;
            best = step;
        }
    }
    if (!best) return std::nullopt;
    // Leaving a line it is not in danger on yet is worth it only to a careful player.
    if (hitIn == 0 && bestScore >= 5) return std::nullopt;
    return Intent::walk(*best);
}

std::optional<SkilledPlay::TurnPlan> SkilledPlay::planTurns(const Situation& s, Cell from,
                                                            Step heading, int turns) const {
    std::optional<TurnPlan> best;
    auto consider = [&best](const TurnPlan& plan) {
        if (!best || plan.length < best->length) best = plan;
    };
    Cell c = from;
    for (int k = 0; k < arenaColumns; ++k) {
        for (const Step turn : order_) {
            if (!perpendicular(turn, heading)) continue;
            if (const int reach = stepsToReach(s.scene, c, turn, s.enemy); reach > 0)
                consider({k, turn, k + reach});
            if (turns < 2) continue;
            int j = 1;
            for (Cell d = c + turn; s.scene.empty(d); d = d + turn, ++j) {
                for (const Step second : order_) {
                    if (!perpendicular(second, turn)) continue;
                    if (const int reach = stepsToReach(s.scene, d, second, s.enemy); reach > 0)
                        consider({k, turn, k + j + reach});
                }
            }
        }
        const Cell next = c + heading;
        if (!s.scene.empty(next)) break;
        c = next;
    }
    return best;
}

// A blade in the air that still follows its facing is turned toward the other
// fighter at the right step, as often as the level can time it.
std::optional<Intent> SkilledPlay::steer(const Situation& s) {
    const SelfBelief& self = s.view.self;
    const int turnsLeft = tuning_.plannedTurns - self.turnsSinceThrow;
    if (turnsLeft <= 0 && !tuning_.keepsSteering) return std::nullopt;
    const Flight& f = *s.mine;
    if (f.stopped) return std::nullopt;

    if (const auto line = lineFrom(f.cell, s.enemy);
        line && clearBetween(s.scene, f.cell, s.enemy)) {
        if (*line == self.facing)
            return Intent::waitUntil(s.view.now_s + lookAgain_s);  // on its way
        if (safeStep(s, s.me + *line)) return Intent::walk(*line);
    }

    const auto plan = planTurns(s, f.cell, self.facing, std::max(1, std::min(2, turnsLeft)));
    if (!plan) return std::nullopt;
    // The same turn planned again keeps its misjudgement; a new one draws it anew.
    const Cell turnAt{f.cell.x + plan->stepsBefore * self.facing.dx,
                      f.cell.y + plan->stepsBefore * self.facing.dy};
    if (!slipPlannedAt_ || *slipPlannedAt_ != turnAt) {
        slipPlannedAt_ = turnAt;
        slip_ = uniform(s.view.random) < tuning_.slipChance
                    ? (uniform(s.view.random) < 0.5 ? -1 : 1)
                    : 0;
    }
    const int stepsBefore = std::max(0, plan->stepsBefore + slip_);
    if (stepsBefore == 0) {
        if (!safeStep(s, s.me + plan->turn)) return std::nullopt;
        slipPlannedAt_.reset();
        return Intent::walk(plan->turn);
    }
    return Intent::waitUntil(f.nextStep_s + (stepsBefore - 1) * s.step_s + 0.005);
}

int SkilledPlay::entryCost(const Situation& s, Cell c, std::optional<Cell> goal) const {
    if (goal && c == *goal) return 1;
    if (!s.scene.empty(c)) return unreachable;
    int cost = 1;
    if (s.enemyLoaded && tuning_.caution > 0 && distance(s.enemy, c) >= 2 && lineFrom(s.enemy, c) &&
        clearBetween(s.scene, s.enemy, c))
        cost += static_cast<int>(4 * tuning_.caution);
    if (s.threat && !safeStep(s, c)) cost += 50;
    return cost;
}

// Holding its blade: throw when the throw reaches, else walk to a cell in line
// with the other fighter, stepping onto it toward him so as to face him.
std::optional<Intent> SkilledPlay::attack(const Situation& s) {
    const SelfBelief& self = s.view.self;
    const int apart = distance(s.me, s.enemy);
    // Two players closing in on each other step by step would never be ready
    // at once; now and then one holds still.
    const bool holdStill = apart <= 4 && uniform(s.view.random) < 0.35;
    if (apart == 1) {
        // Too close to throw: a blade is thrown only onto a free cell.
        std::vector<Step> away;
        for (const Step step : order_) {
            const Cell to = s.me + step;
            if (s.scene.empty(to) && safeStep(s, to) && distance(to, s.enemy) > 1)
                away.push_back(step);
        }
        if (away.empty() || holdStill) return std::nullopt;
        return Intent::walk(
            away[std::uniform_int_distribution<std::size_t>(0, away.size() - 1)(s.view.random)]);
    }
    if (const auto line = lineFrom(s.me, s.enemy); line && clearBetween(s.scene, s.me, s.enemy)) {
        if (self.facingKnown && self.facing == *line) return Intent::fire();
        if (holdStill) return std::nullopt;
        if (apart >= 3 && safeStep(s, s.me + *line)) return Intent::walk(*line);
    }
    if (tuning_.plannedTurns >= 1 && self.facingKnown && s.scene.empty(s.me + self.facing)) {
        const auto plan = planTurns(s, s.me + self.facing, self.facing, tuning_.plannedTurns);
        if (plan && plan->length <= longestTurningThrow &&
            (plan->stepsBefore + 1) * s.step_s > tuning_.pressGap_s + 0.03)
            return Intent::fire();
    }

    const Walks walks =
        walksFrom(s.me, order_, [&](Cell c) { return entryCost(s, c, std::nullopt); });
    int bestCost = unreachable;
    Step bestStep{};
    for (const Step toEnemy : order_) {
        // Cells in line with the fighter, entered toward him from the one behind.
        for (Cell c = s.enemy + opposite(toEnemy); s.scene.empty(c) || c == s.me;
             c = c + opposite(toEnemy)) {
            if (distance(c, s.enemy) < 2) continue;
            const Cell behind = c + opposite(toEnemy);
            int cost = 0;
            Step first{};
            if (behind == s.me) {
                cost = 1;
                first = toEnemy;
            } else if (walks.to(behind) < unreachable && c != s.me) {
                cost = walks.to(behind) + 1;
                first = walks.firstStep[indexOf(behind)];
            } else {
                continue;
            }
            cost += entryCost(s, c, c);
            if (cost < bestCost) {
                bestCost = cost;
                bestStep = first;
            }
        }
    }
    if (bestCost < unreachable) return Intent::walk(bestStep);
    // Nowhere to throw from: go toward the other fighter.
    const Walks toward = walksFrom(s.me, order_, [&](Cell c) { return entryCost(s, c, s.enemy); });
    if (toward.to(s.enemy) < unreachable) return Intent::walk(toward.firstStep[indexOf(s.enemy)]);
    return std::nullopt;
}

// Its blade on the floor: the cheapest walk there, or a teleporter when there is
// no way (or a much longer one) and the level dares.
std::optional<Intent> SkilledPlay::fetch(const Situation& s) {
    const auto& blade = s.view.self.bladeCell;
    if (!blade) return std::nullopt;
    // Two fighters in each other's way, each going round the other the same
    // way, would dance for ever; now and then one lets the other pass.
    if (distance(s.me, s.enemy) <= 2 && uniform(s.view.random) < 0.35) return std::nullopt;
    const Walks walks = walksFrom(s.me, order_, [&](Cell c) { return entryCost(s, c, blade); });
    const int there = walks.to(*blade);
    if (tuning_.usesTeleporters && there > 30) {
        std::optional<Cell> nearest;
        int nearestCost = unreachable;
        for (const Cell t : s.scene.teleporters) {
            const Walks toTeleporter =
                walksFrom(s.me, order_, [&](Cell c) { return entryCost(s, c, t); });
            if (toTeleporter.to(t) < nearestCost) {
                nearestCost = toTeleporter.to(t);
                nearest = t;
            }
        }
        // A teleporter lands anywhere: on average about half the arena away.
        if (nearest && nearestCost + 18 < there) {
            const Walks toTeleporter =
                walksFrom(s.me, order_, [&](Cell c) { return entryCost(s, c, *nearest); });
            return Intent::walk(toTeleporter.firstStep[indexOf(*nearest)]);
        }
    }
    if (there < unreachable) return Intent::walk(walks.firstStep[indexOf(*blade)]);
    return std::nullopt;
}

// Its blade flies on by itself: go to where it will come down.
Intent SkilledPlay::waitForBlade(const Situation& s) {
    if (!s.mine) return Intent::waitUntil(s.view.now_s + lookAgain_s);
    const std::vector<Cell> ahead = cellsAhead(s.scene, s.mine->cell, s.mine->heading);
    const Cell landing = ahead.empty() ? s.mine->cell : ahead.back();
    if (landing == s.me || (distance(s.me, s.enemy) <= 2 && uniform(s.view.random) < 0.35))
        return Intent::waitUntil(s.view.now_s + lookAgain_s);
    const Walks walks = walksFrom(s.me, order_, [&](Cell c) { return entryCost(s, c, landing); });
    if (walks.to(landing) < unreachable) return Intent::walk(walks.firstStep[indexOf(landing)]);
    return Intent::waitUntil(s.view.now_s + lookAgain_s);
}

}  // namespace computer
