/*
 * Feeds recorded key events to the game in place of the player's, translating between two time
 * scales that lie offset_ apart: the recording's time of day and the inner host's. Both event
 * calls ask takeDue first, which compares the next recorded event with clock_, and during the
 * replay only waits move that clock. Once handOver has set live_, the same calls pass the inner
 * host's events through, after the queued key releases have gone out one per call.
 */
#include "platform/replay_host.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace {
bool isEsc(const HostEvent& e, HostEvent::Type type) {
    return e.type == type && e.key == PcKey::escape;
}
}  // namespace

ReplayHost::ReplayHost(Host& inner, const Script& recording,
                       std::function<void(std::string_view)> notice)
    : HostWrapper(inner), events_(keyEventTimeline(recording)), notice_(std::move(notice)) {
    // Inner time plus offset_ is recording time. A recording starting at 36000 s on a host whose
    // clock reads 50000 gives -14000, so a deadline of 36010 becomes 50010 for the inner host.
    offset_ = recording.startTime - inner_.now();
    clock_ = recording.startTime;
    if (events_.empty()) handOver("the recording holds no key");
}

double ReplayHost::now() {
    if (live_) clock_ = std::max(clock_, inner_.now() + offset_);
    return clock_;
}

double ReplayHost::nextEventTime() const {
    // Infinity makes the min in waitForEvent fall back to the caller's deadline.
    if (live_ || next_ >= events_.size()) return std::numeric_limits<double>::infinity();
    return events_[next_].at;
}

bool ReplayHost::takeDue(HostEvent& out) {
    // Tested before live_, because handOver fills this queue in the same step that sets live_.
    if (!releases_.empty()) {
        out = releases_.front();
        releases_.erase(releases_.begin());
        return true;
    }
    if (live_ || next_ >= events_.size() || events_[next_].at > clock_) return false;
    out = events_[next_++].event;
    if (out.type == HostEvent::Type::keyDown) {
        held_.insert(out.key);
    } else {
        held_.erase(out.key);
    }
    // The last event is already in out, so if it is a key press, the game gets the press now and
    // its release from the next call.
    if (next_ == events_.size()) handOver("the recording has played out");
    return true;
}

void ReplayHost::handOver(std::string_view why) {
    live_ = true;
    for (const PcKey key : held_)
        releases_.push_back({HostEvent::Type::keyUp, key});
    held_.clear();
    if (notice_) notice_(std::string(why) + "; the keyboard is the player's again");
}

bool ReplayHost::playerPressed(const HostEvent& event) {
    if (event.type == HostEvent::Type::quit) return true;
    if (isEsc(event, HostEvent::Type::keyDown)) {
        // The game never saw this press, so its release must not reach it either; the flag drops
        // the first Esc release that follows.
        swallowEscUp_ = true;
        handOver("replay stopped with Esc");
    }
    return false;  // the keyboard is the recording's while it plays
}

HostEvent ReplayHost::waitForEvent(double deadline, bool forInput) {
    HostEvent due;
    if (takeDue(due)) return due;
    if (live_) {
        // Called for its effect on clock_; the result is not needed.
        now();
        const HostEvent event = inner_.waitForEvent(deadline - offset_, forInput);
        if (swallowEscUp_ && isEsc(event, HostEvent::Type::keyUp)) {
            swallowEscUp_ = false;
            return {};
        }
        return event;
    }
    for (;;) {
        // With a deadline of 100.0 and an event at 99.5 the target is 99.5. Even if the inner host
        // wakes at 99.503, clock_ stops at 99.5 and the event is delivered at its recorded time.
        const double target = std::min(deadline, nextEventTime());
        if (clock_ >= target) return takeDue(due) ? due : HostEvent{};
        const HostEvent event = inner_.waitForEvent(target - offset_, forInput);
        // Real time has reached the moment waited for, or something came first.
        clock_ = std::max(clock_, std::min(inner_.now() + offset_, target));
        if (playerPressed(event)) return event;
        if (takeDue(due)) return due;
        // Esc with no key held leaves nothing to deliver, so the wait ends early with an empty
        // event.
        if (live_ || clock_ >= deadline) return {};
    }
}

HostEvent ReplayHost::pendingEvent() {
    HostEvent due;
    if (takeDue(due)) return due;
    if (live_) {
        for (;;) {
            const HostEvent event = inner_.pendingEvent();
            if (swallowEscUp_ && isEsc(event, HostEvent::Type::keyUp)) {
                swallowEscUp_ = false;
                // An empty event would tell the caller that nothing is pending, so the dropped
                // release is skipped and the next event fetched.
                continue;
            }
            return event;
        }
    }
    // Keep the window's own events flowing while the game is busy; the player's
    // keys go nowhere.
    for (HostEvent event = inner_.pendingEvent(); event.type != HostEvent::Type::none;
         event = inner_.pendingEvent()) {
        if (playerPressed(event)) return event;
        // After Esc, events still queued belong to the player and stay there for later calls.
        if (live_) break;
    }
    return takeDue(due) ? due : HostEvent{};
}

void ReplayHost::startTone(const Tone& tone) {
    Tone shifted = tone;
    shifted.start -= offset_;
    inner_.startTone(shifted);
}

std::optional<Script> readRecording(const std::filesystem::path& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    // An empty file passes as empty text: inserting no characters sets the fail bit on text, not
    // on in.
    if (!in || in.bad()) {
        error = "cannot read " + path.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    ParsedScript parsed = parseScript(text.str());
    if (parsed.error) {
        error =
            path.string() + ":" + std::to_string(parsed.error->line) + ": " + parsed.error->message;
        return std::nullopt;
    }
    return std::move(parsed.script);
}
