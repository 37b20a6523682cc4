// SPDX-License-Identifier: GPL-3.0-or-later
#include "opponent/opponent.h"

#include <algorithm>
#include <limits>

namespace computer {

namespace {

// Turns looks at the screen into key presses for one player. see() stores the phase, feeds the
// tracker and notes how many presses had reached the game by then. decide() works from that state:
// it answers a prompt, or lets believe() add the later presses to what was seen and hands the
// result to the RoundPlay. Until a look has shown a match, decide() gives no key. Both set
// thinkAgain_s_, which tells the caller when to ask again.
constexpr double never = std::numeric_limits<double>::infinity();
// A question still on the screen this long after its answer was not heard.
constexpr double askAgainAfter_s = 1.5;

Step stepOfKey(PcKey key, const PlayerSide& side) {
    if (key == side.upKey) return up;
    if (key == side.downKey) return down;
    if (key == side.leftKey) return left;
    if (key == side.rightKey) return right;
    return noStep;
}

}  // namespace

Opponent::Opponent(int player, const LevelTuning& tuning, std::unique_ptr<RoundPlay> play,
                   std::uint32_t seed)
    : player_(player), tuning_(tuning), play_(std::move(play)), random_(seed) {}

void Opponent::see(const Sight& sight, double shown_s, std::size_t pressesShown) {
    const PhaseReading reading = readPhase(sight);
    const Scene scene = sceneOf(sight);
    // A change of the asked player counts as a new phase too, so a prompt that passes from one
    // player to the other gets its own answering delay.
    const bool newPhase =
        reading.phase != phase_.phase || reading.askedPlayer != phase_.askedPlayer;
    if (newPhase) {
        phaseSince_s_ = shown_s;
        answered_s_ = -1;
        if (reading.phase == MatchPhase::round) {
            tracker_.newRound(scene, shown_s);
            play_->newRound();
            released_ = false;
            turnsSinceThrow_ = 0;
        }
    }
    // On a round's first look newRound has already been given this scene, so it is not fed in
    // twice.
    if (reading.phase == MatchPhase::round && !newPhase) tracker_.see(scene, shown_s);
    phase_ = reading;
    seen_s_ = shown_s;
    pressesShown_ = pressesShown;
    thinkAgain_s_ = shown_s;  // something new to think about
}

std::optional<PcKey> Opponent::decide(double now_s, const std::vector<KeyPress>& presses) {
    // Stays at never unless a branch below sets a time; on the other player's prompt, for
    // instance, only a new look leads to another decision.
    thinkAgain_s_ = never;
    switch (phase_.phase) {
        case MatchPhase::arenaOffered:
        case MatchPhase::roundStart:
        case MatchPhase::roundOver:
            return answer(now_s);
        case MatchPhase::round:
            return playRound(now_s, presses);
        default:
            return std::nullopt;
    }
}

// Its own question gets its fire key; a finished round gets Space when nobody
// has gone on for a while. The result screen is left to the person.
std::optional<PcKey> Opponent::answer(double now_s) {
    const bool ownQuestion = phase_.askedPlayer == player_;
    const bool point = phase_.phase == MatchPhase::roundOver;
    if (!ownQuestion && !point) return std::nullopt;
    const double readyAt = phaseSince_s_ + (point ? continueAfter_s : tuning_.answer_s);
    // With answer_s at 0.4, a prompt first seen at 10.0 is answered from 10.4 on; if it is still
    // there, the key is pressed again from 11.9 on.
    const double retryAt = answered_s_ < 0 ? readyAt : answered_s_ + askAgainAfter_s;
    if (now_s < retryAt) {
        thinkAgain_s_ = retryAt;
        return std::nullopt;
    }
    answered_s_ = now_s;
    thinkAgain_s_ = now_s + askAgainAfter_s;
    return point ? PcKey::space : playerSide(player_).fireKey;
}

// Starts from the tracker's state and replays, in order, the presses from index pressesShown_ on,
// which the last look could not show yet. The scene itself is not updated, so each replayed step
// is checked against the old picture. Without a known cell nothing is replayed.
SelfBelief Opponent::believe(const std::vector<KeyPress>& presses) const {
    const PlayerSide& side = playerSide(player_);
    const Scene& scene = tracker_.scene();
    const FighterTrack& me = tracker_.fighter(player_);
    const BladeTrack& blade = tracker_.blade(player_);
    SelfBelief self;
    self.cell = me.cell;
    self.facing = me.facing;
    self.facingKnown = me.facingKnown;
    self.blade = blade.motion;
    self.bladeCell = blade.cell;
    self.bladeGuided = blade.motion != BladeMotion::lying && blade.motion != BladeMotion::inHand &&
                       blade.mayBeGuided && !released_;
    self.turnsSinceThrow = turnsSinceThrow_;
    if (!self.cell) return self;
    for (std::size_t i = pressesShown_; i < presses.size(); ++i) {
        const PcKey key = presses[i].key;
        if (key == side.fireKey) {
            const Cell ahead = *self.cell + self.facing;
            // A throw needs the blade in hand, a known facing and an empty cell ahead. A further
            // fire press lets the guided blade go, so two unseen ones leave it flying but
            // unguided.
            if (self.blade == BladeMotion::inHand && self.facingKnown && scene.empty(ahead)) {
                self.blade = BladeMotion::flying;
                self.bladeCell = ahead;
                self.bladeGuided = true;
            } else if (self.bladeGuided) {
                self.bladeGuided = false;
            }
            continue;
        }
        const Step step = stepOfKey(key, side);
        if (step == noStep) continue;
        self.unseenTurns.emplace_back(presses[i].down_s, step);
        // The facing turns even if the way is blocked, so a later fire press in this loop looks at
        // the right cell.
        self.facing = step;
        self.facingKnown = true;
        const Cell target = *self.cell + step;
        if (self.blade == BladeMotion::lying && self.bladeCell == target) {
            self.blade = BladeMotion::inHand;
            self.bladeCell.reset();
            self.cell = target;
        } else if (scene.teleporter(target)) {
            // The remaining presses are left out as well, as there is no cell to count them from.
            self.cell.reset();  // somewhere else, not known until seen
            return self;
        } else if (scene.empty(target)) {
            self.cell = target;
        }
    }
    return self;
}

std::optional<PcKey> Opponent::playRound(double now_s, const std::vector<KeyPress>& presses) {
    const SelfBelief self = believe(presses);
    if (self.blade == BladeMotion::inHand || self.blade == BladeMotion::lying) {
        released_ = false;
        turnsSinceThrow_ = 0;
    }
    const RoundView view{player_, tracker_, now_s, seen_s_, self, random_};
    const Intent intent = play_->decide(view);
    // Keeps the next try at least 10 ms away, so an intent that names a past moment cannot make
    // the caller decide again and again without time passing.
    thinkAgain_s_ = std::max(intent.thinkAgain_s, now_s + 0.01);
    const PlayerSide& side = playerSide(player_);
    switch (intent.kind) {
        case Intent::Kind::fire:
            // Has to be remembered here: once a look includes this press, believe() no longer
            // replays it and relies on released_ instead.
            if (self.bladeGuided) released_ = true;
            return side.fireKey;
        case Intent::Kind::walk:
            // Only a press that changes the facing counts as a turn of the blade.
            if (self.bladeGuided && intent.step != self.facing) ++turnsSinceThrow_;
            tracker_.facingPressed(player_);
            return side.keyFor(intent.step);
        default:
            return std::nullopt;
    }
}

}  // namespace computer
