// SPDX-License-Identifier: GPL-3.0-or-later
#include "opponent/opponent_host.h"

#include <algorithm>
#include <limits>
#include <random>
#include <string>

#include "pc/pause_picture.h"

namespace computer {

namespace {

// The word PAUSA in its box, as the paused machine shows it over any picture:
// the box's pixels and where they are.
struct PausePicture {
    // Begins inside out, so that the first pixel found sets all four edges through min and max.
    // Right and bottom are inclusive.
    int left = screenWidth, top = screenHeight, right = -1, bottom = -1;
    Frame frame{};
};

// Built once, at the first call: the pause picture is drawn over an all-zero frame, and the pixels
// that are then not zero bound the box.
const PausePicture& pausePicture() {
    static const PausePicture picture = [] {
        PausePicture p;
        p.frame = pausedPicture(Frame{});
        for (int y = 0; y < screenHeight; ++y) {
            for (int x = 0; x < screenWidth; ++x) {
                if (p.frame[y * screenWidth + x] == 0) continue;
                p.left = std::min(p.left, x);
                p.right = std::max(p.right, x);
                p.top = std::min(p.top, y);
                p.bottom = std::max(p.bottom, y);
            }
        }
        return p;
    }();
    return picture;
}

// Compares only the box, because the picture around it can be anything. Each row ends at right +
// 1, as right is itself part of the box.
bool showsPause(const Frame& frame) {
    const PausePicture& p = pausePicture();
    for (int y = p.top; y <= p.bottom; ++y) {
        const auto row = static_cast<std::size_t>(y) * screenWidth;
        if (!std::equal(&frame[row + p.left], &frame[row + p.right + 1], &p.frame[row + p.left]))
            return false;
    }
    return true;
}

}  // namespace

OpponentHost::OpponentHost(Host& inner, std::unique_ptr<Opponent> player,
                           std::optional<TileSet> tiles, std::function<void(std::string_view)> say)
    : inner_(inner), player_(std::move(player)), say_(std::move(say)) {
    if (!say_) say_ = [this](std::string_view line) { inner_.writeDiagnostic(line); };
    if (tiles) reader_.emplace(*tiles);
}

void OpponentHost::present(const Frame& frame) {
    inner_.present(frame);
    if (showsPause(frame)) {
        // The game stands still; so do its players.
        paused_ = true;
        hands_.withdraw();
        return;
    }
    paused_ = false;
    // The tiles are tried only once. A failure sets blind_, so the message is given a single time
    // and later frames are just passed on.
    if (!reader_ && !blind_) {
        Result<TileSet> tiles = readTileSet(inner_.fileSystem());
        if (tiles) {
            reader_.emplace(*tiles);
        } else {
            blind_ = true;
            say_("the computer cannot see the pieces (" + tiles.error() + "): two people play");
        }
    }
    if (blind_) return;
    const Sight& sight = reader_->read(frame);
    showing_ = readPhase(sight).phase;
    // Hands off the keyboard the moment the match is gone (the menu's keys are
    // the person's), whatever the eyes still take in.
    if (!inMatch(showing_)) hands_.withdraw();
    if (handedBack_ && showing_ == MatchPhase::elsewhere) handedBack_ = false;  // the match is over
    // The player gets this sight only a reaction time later, so the moment and the number of
    // presses delivered are stored with it; the number tells Opponent::believe which presses the
    // picture can already show.
    if (!handedBack_) shown_.push_back({inner_.now(), sight, pressesDelivered_});
}

void OpponentHost::catchUp(double now_s) {
    const double reaction = player_->tuning().reaction_s;
    // With a reaction of 0.30 s, a frame shown at 5.0 is seen from 5.3 on. Several may be due at
    // once; they go in oldest first, and the decision below rests on the latest.
    while (!shown_.empty() && shown_.front().at_s + reaction <= now_s) {
        player_->see(shown_.front().sight, shown_.front().at_s, shown_.front().pressesShown);
        shown_.pop_front();
        somethingNew_ = true;
    }
    // Returning here leaves somethingNew_ set, so a look taken in while the hands are busy still
    // brings a decision once they are free.
    if (handedBack_ || paused_ || !inMatch(showing_) || !hands_.freeAt(now_s)) return;
    if (!somethingNew_ && now_s < player_->thinkAgain_s()) return;
    somethingNew_ = false;
    const auto key = player_->decide(now_s, hands_.log());
    if (!key) return;
    const LevelTuning& tuning = player_->tuning();
    // The shared limits override a faster tuning, and the hesitation is added after them, so it
    // can only lengthen the gap.
    hands_.press(*key, now_s, std::max(tuning.hold_s, shortestHold_s),
                 std::max(tuning.pressGap_s, shortestPressGap_s) + player_->hesitation_s(),
                 player_->seen_s());
}

std::optional<HostEvent> OpponentHost::ownEvent(double now_s) {
    auto event = hands_.take(now_s);
    // Counted on delivery, not on decision, since a press can still be withdrawn until then. Key
    // releases are left out because the count is used as an index into the log of presses.
    if (event && event->type == HostEvent::Type::keyDown) ++pressesDelivered_;
    return event;
}

double OpponentHost::nextWake(double now_s) const {
    // Infinity when no key is queued, which lets the other times win through min.
    double wake = hands_.nextEvent_s();
    if (!shown_.empty()) wake = std::min(wake, shown_.front().at_s + player_->tuning().reaction_s);
    if (!handedBack_ && !paused_ && inMatch(showing_)) {
        // Unless only a key still down keeps it from deciding: that key comes up first.
        const double decideAt =
            std::max(somethingNew_ ? now_s : player_->thinkAgain_s(), hands_.nextPress_s());
        if (decideAt > now_s) wake = std::min(wake, decideAt);
    }
    return wake;
}

// Splits the wait into stretches that end at the deadline or at nextWake, whichever is sooner, so
// the computer's keys go out on time. An own key that is due is returned before the inner host is
// asked. At the deadline there is one last try, and then an event of type none.
HostEvent OpponentHost::waitForEvent(double deadline, bool forInput) {
    for (;;) {
        const double now_s = inner_.now();
        catchUp(now_s);
        if (const auto own = ownEvent(now_s)) return *own;
        const HostEvent event = inner_.waitForEvent(std::min(deadline, nextWake(now_s)), forInput);
        if (event.type != HostEvent::Type::none) {
            noticePerson(event);
            return event;
        }
        if (inner_.now() >= deadline) {
            catchUp(inner_.now());
            return ownEvent(inner_.now()).value_or(HostEvent{});
        }
    }
}

// Does not wait. Unlike in waitForEvent, an event from the inner host goes ahead of the computer's
// own.
HostEvent OpponentHost::pendingEvent() {
    if (const HostEvent event = inner_.pendingEvent(); event.type != HostEvent::Type::none) {
        noticePerson(event);
        return event;
    }
    const double now_s = inner_.now();
    catchUp(now_s);
    return ownEvent(now_s).value_or(HostEvent{});
}

void OpponentHost::noticePerson(const HostEvent& event) {
    if (event.type != HostEvent::Type::keyDown || handedBack_ || paused_) return;
    if (!inMatch(showing_) || !isKeyOfPlayer(event.key, player_->player())) return;
    // Stops further decisions until present() sees the match left behind.
    handedBack_ = true;
    hands_.withdraw();
    // Looks still queued would otherwise reach the player through catchUp after forget() and bring
    // its old state back.
    shown_.clear();
    player_->forget();
    say_("player " + std::to_string(player_->player()) +
         " is yours now: the computer has let go of it for the rest of the match");
}

}  // namespace computer
