// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/virtual/virtual_host.h"

#include <algorithm>
#include <cmath>

VirtualHost::VirtualHost(Options options)
    : options_(options),
      startTime_(options.startTime),
      now_(options.startTime),
      faultyFiles_(options.files != nullptr ? *options.files : memoryFiles_) {
    // A pass that takes no time would never get anywhere.
    if (options_.freeRunning && !(options_.passSeconds > 0)) {
        throw std::invalid_argument("a free-running host needs a pass time above zero");
    }
}

void VirtualHost::enqueue(HostEvent event, double at) {
    // After every event already queued for the same moment: keys arrive in the
    // order they were pressed.
    auto later = std::upper_bound(queue_.begin(), queue_.end(), at,
                                  [](double t, const Timed& timed) { return t < timed.at; });
    queue_.insert(later, Timed{at, event});
}

void VirtualHost::input(const HostInput& input, bool down, double at) {
    const PcKey key = inputMap_.map(input);
    if (key == PcKey::none) return;  // an input that plays nothing
    enqueue({down ? HostEvent::Type::keyDown : HostEvent::Type::keyUp, key,
             down && input.isPadDirection()},
            at);
}

HostEvent VirtualHost::waitForEvent(double deadline, bool forInput) {
    ++waitCount_;
    if (quitRequested_) return quitReport();

    // The game is idle and nothing it was sent is left to deliver: the
    // controller's turn. Its commands therefore see a screen that shows the
    // whole effect of every key before them.
    if (forInput && driver_ && !eventDue(now_) && now_ >= resumeAt_) {
        driver_();
        if (quitRequested_) return quitReport();
    }

    double until = deadline;
    if (forInput && resumeAt_ > now_) until = std::min(until, resumeAt_);
    if (!eventDue(until) && !std::isfinite(until)) {
        throw GameHung("the game waits for ever with nothing to wake it");
    }
    if (options_.freeRunning) until = std::min(until, now_ + options_.passSeconds);
    // Time never moves past a queued event: each is handed over at its own
    // moment, so a recorded key reaches the Machine at the very clock reading
    // it was recorded with, on the same side of every tick.
    if (eventDue(until)) {
        const Timed next = queue_.front();
        queue_.pop_front();
        now_ = std::max(now_, next.at);
        stalledWaits_ = 0;
        if (now_ > timeLimit_) throw GameHung("virtual time ran past the limit");
        return next.event;
    }
    advanceTo(until);
    return {};
}

// Keys queued for this very moment go in at once, as the PC's keyboard
// interrupt would take them; the controller's turn still comes only at a wait.
HostEvent VirtualHost::pendingEvent() {
    if (quitRequested_ || !eventDue(now_)) return {};
    const HostEvent event = queue_.front().event;
    queue_.pop_front();
    return event;
}

// A game that goes on waiting long after the window closed never will end.
HostEvent VirtualHost::quitReport() {
    if (++waitsSinceQuit_ > options_.maxStalledWaits) {
        throw GameHung("the game goes on after the window was closed");
    }
    return {HostEvent::Type::quit};
}

void VirtualHost::advanceTo(double t) {
    if (t > now_) {
        now_ = t;
        stalledWaits_ = 0;
    } else if (++stalledWaits_ >= options_.maxStalledWaits) {
        throw GameHung("the game keeps waiting while no time passes");
    }
    if (now_ > timeLimit_) throw GameHung("virtual time ran past the limit");
}

bool VirtualHost::openDisplay() {
    if (options_.failDisplay) return false;
    displayOpen_ = true;
    return true;
}

void VirtualHost::present(const Frame& frame) {
    ++presentCount_;
    if (options_.keepFrames) lastFrame_ = frame;
}

void VirtualHost::startTone(const Tone& tone) {
    ++toneCount_;
    if (tones_.size() < options_.toneCap) tones_.push_back(tone);
}

void VirtualHost::stopSound() {
    soundStops_.push_back(now_);
}

void VirtualHost::writeTerminal(std::string_view line) {
    terminal_.emplace_back(line);
    if (echo_) echo_(line);
}

void VirtualHost::writeDiagnostic(std::string_view line) {
    diagnostics_.emplace_back(line);
    if (diagnosticEcho_) diagnosticEcho_(line);
}
