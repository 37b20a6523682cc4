// SPDX-License-Identifier: GPL-3.0-or-later
#include "pc/machine.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "pc/pause_picture.h"
#include "pc/speaker.h"

namespace {
constexpr double forever = std::numeric_limits<double>::infinity();
}

Machine::Machine(Host& host) : host_(host), files_(host.fileSystem()) {
    now_ = hostNow();
    tick_ = tickAt(now_);
    speakerFreeAt_ = now_;
}

bool Machine::setGraphicsMode() {
    if (!host_.openDisplay()) return false;
    graphics_ = true;
    screen_ = Screen{};
    return true;
}

void Machine::leaveGraphicsMode() {
    if (!graphics_) return;
    host_.closeDisplay();
    graphics_ = false;
}

// Before the graphics mode is entered (and after it failed) text goes to the
// terminal the game was started from, a line at a time.
void Machine::printText(std::string_view s) {
    if (graphics_) {
        screen_.printText(s);
    } else {
        terminalLine_ += s;
    }
}

void Machine::printLine(std::string_view s) {
    if (graphics_) {
        screen_.printLine(s);
    } else {
        terminalLine_ += s;
        host_.writeTerminal(terminalLine_);
        terminalLine_.clear();
    }
}

void Machine::advanceClock() {
    now_ = std::max(now_, hostNow());
    const std::int64_t tick = tickAt(now_);
    const bool ticked = tick_ < tick;
    while (tick_ < tick) {
        ++tick_;
        secondTick_.tick();
        stirred_ = true;
    }
    keyboard_.repeatUntil(now_);
    if (ticked && tickObserver_) tickObserver_(now_);
}

void Machine::catchUp() {
    advanceClock();
    takePendingEvents();
    secondTick_.service();
}

void Machine::takePendingEvents() {
    while (!closed_) {
        const HostEvent event = host_.pendingEvent();
        if (event.type == HostEvent::Type::none) return;
        handle(event);
        holdWhilePaused();
    }
}

// A closed window is noticed between two steps, never inside one: a step in
// progress (a save, say) runs to its end first.
void Machine::quitIfClosed() const {
    if (closed_) throw QuitRequested{};
}

void Machine::idle(double until, bool forInput, bool ticksUnseen) {
    quitIfClosed();
    if (graphics_ && screen_.changed()) {
        host_.present(screen_.frame());
        screen_.markPresented();
    }
    // Between two ticks with no key event nothing the game can see changes, so
    // waiting for the first of them is the same as spinning, without the CPU.
    const double nextTick = ticksUnseen ? forever : tickStart(tick_ + 1);
    const double deadline = std::min({until, nextTick, keyboard_.nextRepeat()});
    const HostEvent event = host_.waitForEvent(deadline + pausedSeconds_, forInput);
    if (event.type == HostEvent::Type::quit) throw QuitRequested{};
    advanceClock();
    handle(event);  // before anything that came after it
    holdWhilePaused();
    takePendingEvents();
    secondTick_.service();
}

void Machine::handle(const HostEvent& event) {
    if (event.type != HostEvent::Type::none) stirred_ = true;
    if (keyEventObserver_ &&
        (event.type == HostEvent::Type::keyDown || event.type == HostEvent::Type::keyUp)) {
        keyEventObserver_(event, now_);
    }
    switch (event.type) {
        case HostEvent::Type::keyDown:
            if (paused_) {
                endPause(event.key);
            } else if (event.key == PcKey::pause) {
                startPause();
            } else {
                keyboard_.press(event.key, now_, event.repeatsAlone);
            }
            break;
        case HostEvent::Type::keyUp:
            release(event.key);
            break;
        case HostEvent::Type::quit:
            closed_ = true;
            break;
        case HostEvent::Type::none:
            break;
    }
}

void Machine::release(PcKey key) {
    if (key == PcKey::pause) return;  // Pause has no release of its own
    if (std::exchange(swallowUp_[static_cast<std::size_t>(key)], false)) return;
    keyboard_.release(key, now_);
}

std::string Machine::pollKey() {
    catchUp();
    quitIfClosed();
    if (pendingScan_) {
        const char scan = static_cast<char>(*pendingScan_);
        pendingScan_.reset();
        return std::string(1, scan);
    }
    if (const auto k = keyboard_.pop()) {
        if (k->extended()) return std::string{'\0', static_cast<char>(k->scan)};
        return std::string(1, static_cast<char>(k->ascii));
    }
    // A polling loop on the PC spins. As long as its passes may still change
    // something (a teleporter drawn with its new frame one pass after the others,
    // a fighter drawn where the last key took it) let it pass again at once; once
    // a pass has changed nothing, nothing can change before the next tick or key,
    // so hand over until then, and leave whatever woke us for the next call, so
    // that a loop draining the buffer ends.
    if (stillSettling()) return {};
    idle(forever, true);
    return {};
}

bool Machine::stillSettling() {
    if (!stirred_ && screen_.version() == settledVersion_) return false;
    stirred_ = false;
    settledVersion_ = screen_.version();
    return true;
}

int Machine::waitKey() {
    for (;;) {
        catchUp();
        quitIfClosed();
        if (pendingScan_) {
            const int scan = *pendingScan_;
            pendingScan_.reset();
            return scan;
        }
        if (const auto k = keyboard_.pop()) {
            if (k->extended()) {
                pendingScan_ = k->scan;
                return 0;
            }
            return k->ascii;
        }
        // Nothing runs until the key comes but the one-second handler: without
        // it the ticks in between change nothing the game can see (the clock is
        // read afresh once the key is there), so a host that lets it may sleep
        // through them.
        idle(forever, true,
             graphics_ && !secondTick_.enabled() && host_.sleepsThroughUnseenTicks());
    }
}

void Machine::tone(int frequency, float ticks) {
    catchUp();
    const int steps = toneSteps(ticks);
    if (steps <= 0) return;
    bool waited = false;
    while (now_ < speakerFreeAt_) {
        idle(speakerFreeAt_, false);
        waited = true;
    }
    // A tone that had to wait follows the previous one without a gap.
    const double start = waited ? speakerFreeAt_ : now_;
    const Tone t{start, validToneFrequency(frequency) ? frequency : 0, toneSeconds(ticks)};
    lastTone_ = Tone{start + pausedSeconds_, t.frequency, t.duration};
    host_.startTone(*lastTone_);
    speakerFreeAt_ = start + t.duration;
}

void Machine::stopSound() {
    host_.stopSound();
    lastTone_.reset();
    speakerFreeAt_ = now_;
}

// Before the graphics screen there is nothing to show standing still, and the
// game's text there waits for nothing but keys: Pause is left out then.
void Machine::startPause() {
    if (!graphics_) return;
    pausedAt_ = host_.now();
    paused_ = true;
    host_.stopSound();
    host_.present(pausedPicture(screen_.frame()));
}

// Every event goes through handle() as ever: keys let go meanwhile are let go
// for the game too, so that nothing held before stays held, and the first key
// pressed ends the pause.
void Machine::holdWhilePaused() {
    while (paused_ && !closed_) {
        HostEvent event = host_.pendingEvent();
        if (event.type == HostEvent::Type::none) event = host_.waitForEvent(forever, true);
        handle(event);
    }
}

// The key that resumes goes no further, nor does its release.
void Machine::endPause(PcKey key) {
    if (key != PcKey::pause) swallowUp_[static_cast<std::size_t>(key)] = true;
    const double resumedAt = host_.now();
    paused_ = false;
    pausedSeconds_ += resumedAt - pausedAt_;
    host_.present(screen_.frame());
    screen_.markPresented();
    // A tone cut short by the pause sounds the rest of its length.
    if (lastTone_) {
        const double left =
            lastTone_->start + lastTone_->duration - std::max(pausedAt_, lastTone_->start);
        if (left > 0) {
            const double waited = std::max(0.0, lastTone_->start - pausedAt_);
            lastTone_ = Tone{resumedAt + waited, lastTone_->frequency, left};
            host_.startTone(*lastTone_);
        }
    }
}

float Machine::clockSeconds() {
    catchUp();
    return clockSecondsAtTick(tick_);
}

float Machine::random() {
    if (nextScriptedDraw_ < scriptedDraws_.size()) return scriptedDraws_[nextScriptedDraw_++];
    return random_.next();
}

void Machine::scriptRandom(std::vector<float> draws) {
    scriptedDraws_ = std::move(draws);
    nextScriptedDraw_ = 0;
}

void Machine::enableSecondTick() {
    catchUp();
    secondTick_.enable();
}

// A raise that came while the game was busy, not yet handled, is dropped.
void Machine::disableSecondTick() {
    advanceClock();
    secondTick_.disable();
}

Result<void> Machine::listFiles(std::string_view pattern) {
    Result<std::vector<std::string>> lines = files_.listing(pattern);
    if (!lines) return Failure{lines.error()};
    // The free bytes end the listing without a line end: the cursor stays after
    // them, and a full window scrolls no further than its last line needs.
    for (std::size_t i = 0; i < lines->size(); ++i) {
        if (i + 1 < lines->size()) {
            printLine((*lines)[i]);
        } else {
            printText((*lines)[i]);
        }
    }
    return {};
}
