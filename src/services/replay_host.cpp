// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/replay_host.h"

#include <algorithm>
#include <limits>
#include <string>

namespace {
bool isEsc(const HostEvent& e, HostEvent::Type type) {
    return e.type == type && e.key == PcKey::escape;
}
}  // namespace

ReplayHost::ReplayHost(Host& inner) : HostWrapper(inner) {
    clock_ = inner_.now();
}

ReplayHost::ReplayHost(Host& inner, const Script& recording,
                       std::function<void(std::string_view)> notice)
    : HostWrapper(inner),
      recorded_(keyEventTimeline(recording)),
      end_(recording.startTime + recording.lastMoment),
      notice_(std::move(notice)) {
    offset_ = recording.startTime - inner_.now();
    clock_ = recording.startTime;
    live_ = false;
    if (recorded_.empty() && recording.lastMoment == 0) handOver("the recording holds no key");
}

double ReplayHost::nextRecorded() const {
    if (live_) return std::numeric_limits<double>::infinity();
    // After the last key, the moment the session got to.
    return next_ < recorded_.size() ? recorded_[next_].at : end_;
}

void ReplayHost::handOver(std::string_view why) {
    live_ = true;
    for (const PcKey key : held_)
        releases_.push_back({HostEvent::Type::keyUp, key});
    held_.clear();
    if (notice_) notice_(std::string(why) + "; the keyboard is the player's again");
}

bool ReplayHost::arrived(const HostEvent& event, double at) {
    if (event.type == HostEvent::Type::quit) return true;
    if (event.type == HostEvent::Type::none) return false;
    if (!live_) {
        // The keyboard is the recording's while it plays.
        if (isEsc(event, HostEvent::Type::keyDown)) {
            swallowEscUp_ = true;
            handOver("replay stopped with Esc");
        }
        return false;
    }
    if (swallowEscUp_ && isEsc(event, HostEvent::Type::keyUp)) {
        swallowEscUp_ = false;
        return false;
    }
    players_.push_back({std::max(at, clock_), event});
    return false;
}

std::optional<HostEvent> ReplayHost::takeDue(double by) {
    if (!live_ && next_ == recorded_.size() && end_ <= by) {
        clock_ = std::max(clock_, end_);
        handOver("the recording has played out");
    }
    if (!releases_.empty()) {
        const HostEvent release = releases_.front();
        releases_.erase(releases_.begin());
        return release;
    }
    const double recordedAt = nextRecorded();
    const double playersAt =
        players_.empty() ? std::numeric_limits<double>::infinity() : players_.front().at;
    if (std::min(recordedAt, playersAt) > by) return std::nullopt;
    if (recordedAt <= playersAt) {
        clock_ = std::max(clock_, recordedAt);
        const HostEvent event = recorded_[next_++].event;
        if (event.type == HostEvent::Type::keyDown) {
            held_.insert(event.key);
        } else {
            held_.erase(event.key);
        }
        return event;
    }
    clock_ = std::max(clock_, playersAt);
    const HostEvent event = players_.front().event;
    players_.pop_front();
    return event;
}

HostEvent ReplayHost::waitForEvent(double deadline, bool forInput) {
    for (;;) {
        // What came by the deadline, once real time has got there, in time order.
        if (auto due = takeDue(std::min(deadline, realNow()))) return *due;
        // Also on the inner host's own clock, which it was told to wait to:
        // back on this clock the deadline can come out a hair later, and an
        // inner host whose time stops there would be waited on for ever.
        if (realNow() >= deadline || inner_.now() >= deadline - offset_) {
            clock_ = std::max(clock_, deadline);
            return {};
        }
        const double until = std::min(deadline, nextRecorded());
        const HostEvent event = inner_.waitForEvent(until - offset_, forInput);
        if (arrived(event, realNow())) return event;
    }
}

// Only what is due at this very moment: a key that came while the game was busy
// waits for its next wait.
HostEvent ReplayHost::pendingEvent() {
    for (HostEvent event = inner_.pendingEvent(); event.type != HostEvent::Type::none;
         event = inner_.pendingEvent()) {
        if (arrived(event, realNow())) return event;
    }
    return takeDue(clock_).value_or(HostEvent{});
}

void ReplayHost::startTone(const Tone& tone) {
    Tone shifted = tone;
    shifted.start -= offset_;
    inner_.startTone(shifted);
}

Result<Script> readRecording(const std::filesystem::path& path) {
    return readScriptFile(path, "recording");
}
