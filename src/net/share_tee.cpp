// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/share_tee.h"

#include <algorithm>

namespace net {

namespace {

bool isKey(const HostEvent& event) {
    return event.type == HostEvent::Type::keyDown || event.type == HostEvent::Type::keyUp;
}

}  // namespace

// Empty means nothing to hand over yet: either no event came or the key went into the delay queue.
std::optional<HostEvent> ShareTee::ours(const HostEvent& event) {
    if (event.type == HostEvent::Type::none) return std::nullopt;
    // Keys still queue after equal delay goes inactive while earlier ones wait, so a new key
    // cannot overtake them.
    if (!isKey(event) || (!equalDelay_.active() && !equalDelay_.nextDue_s())) return event;
    equalDelay_.hold(event, local_.now());
    // May return an older key than the one just held.
    return equalDelay_.due(local_.now());
}

HostEvent ShareTee::waitForEvent(double deadline, bool forInput) {
    for (;;) {
        runJobs();
        // Refreshed on every pass; without a player there is no round trip to match.
        equalDelay_.setRoundTrip(link_.playerPresent() ? link_.playerRoundTrip_s() : std::nullopt);
        if (const auto held = equalDelay_.due(local_.now())) return *held;
        if (const HostEvent theirs = link_.nextEvent(); theirs.type != HostEvent::Type::none) {
            return theirs;
        }
        // The local host's wait ends early when the share link wakes it; a
        // key of ours held back wakes us when its time comes.
        const double until = std::min(deadline, equalDelay_.nextDue_s().value_or(deadline));
        if (const auto mine = ours(local_.waitForEvent(until, forInput))) return *mine;
        if (const HostEvent theirs = link_.nextEvent(); theirs.type != HostEvent::Type::none) {
            return theirs;
        }
        // With deadline 10.0 and a held key due at 9.2, the wait ends at 9.2 without an event and
        // the key leaves here.
        if (const auto held = equalDelay_.due(local_.now())) return *held;
        // Checked last, so a deadline already past still polls every source once.
        if (local_.now() >= deadline) return {};
    }
}

// Never waits or runs jobs; local events are drained until one can be delivered.
HostEvent ShareTee::pendingEvent() {
    for (;;) {
        const HostEvent event = local_.pendingEvent();
        if (event.type == HostEvent::Type::none) break;
        if (const auto mine = ours(event)) return *mine;
    }
    if (const auto held = equalDelay_.due(local_.now())) return *held;
    return link_.nextEvent();
}

void ShareTee::runOnGameThread(std::function<void()> job) {
    const std::lock_guard lock(jobsLock_);
    jobs_.push_back(std::move(job));
}

void ShareTee::runJobs() {
    std::vector<std::function<void()>> jobs;
    {
        const std::lock_guard lock(jobsLock_);
        // Jobs run outside the lock, so one may queue another, which runs at the next call.
        jobs.swap(jobs_);
    }
    for (const auto& job : jobs)
        job();
}

}  // namespace net
