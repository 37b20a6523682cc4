// SPDX-License-Identifier: GPL-3.0-or-later
// A tiny scripted Host for testing the Machine on its own: key events at fixed
// host times, a clock that moves only when the Machine waits (or when a test
// moves it, as real time passes while the game draws; events whose time has
// come meanwhile are pending), and a record of every wait and tone.
#pragma once

#include <algorithm>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/virtual/memory_file_system.h"
#include "pc/host.h"

class FakeHost : public Host {
public:
    struct Wait {
        double deadline;
        bool forInput;
    };
    struct Scheduled {
        double at;
        HostEvent event;
    };

    explicit FakeHost(double startTime = 12 * 3600.0) : time_(startTime) {}

    void keyDown(PcKey key, double at) { schedule(at, {HostEvent::Type::keyDown, key}); }
    void keyUp(PcKey key, double at) { schedule(at, {HostEvent::Type::keyUp, key}); }
    void key(PcKey key, double at) {
        keyDown(key, at);
        keyUp(key, at);
    }
    void quitAt(double at) { schedule(at, {HostEvent::Type::quit, PcKey::none}); }
    // Time passing while the game is busy and not waiting.
    void advance(double seconds) { time_ += seconds; }

    double now() override { return time_; }
    bool sleepsThroughUnseenTicks() const override { return sleepsThrough; }

    // The next scheduled event if it comes by the deadline, else the deadline
    // itself. A closed window stays closed: every later wait reports it again.
    // With nothing left to happen, ever, the window closes.
    HostEvent waitForEvent(double deadline, bool forInput) override {
        waits.push_back({deadline, forInput});
        if (closed) return {HostEvent::Type::quit, PcKey::none};
        if (!events_.empty() && events_.front().at <= deadline) {
            const Scheduled next = events_.front();
            events_.pop_front();
            time_ = std::max(time_, next.at);
            closed = next.event.type == HostEvent::Type::quit;
            return next.event;
        }
        if (deadline == std::numeric_limits<double>::infinity()) {
            return {HostEvent::Type::quit, PcKey::none};
        }
        time_ = std::max(time_, deadline);
        return {};
    }

    // The next scheduled event whose time has already come, without waiting.
    HostEvent pendingEvent() override {
        if (closed || events_.empty() || events_.front().at > time_) return {};
        const Scheduled next = events_.front();
        events_.pop_front();
        closed = next.event.type == HostEvent::Type::quit;
        return next.event;
    }

    bool openDisplay() override { return displayWorks; }
    void closeDisplay() override {}
    void present(const Frame&) override { ++presents; }
    void startTone(const Tone& tone) override { tones.push_back(tone); }
    void stopSound() override { ++soundStops; }
    void writeTerminal(std::string_view line) override { terminal.emplace_back(line); }
    FileSystem& fileSystem() override { return files; }

    bool displayWorks = true;
    bool sleepsThrough = false;  // a host that lets a wait for a key skip ticks
    MemoryFileSystem files;      // the game's disk
    bool closed = false;
    std::vector<Wait> waits;
    std::vector<Tone> tones;
    std::vector<std::string> terminal;
    int presents = 0;
    int soundStops = 0;

private:
    void schedule(double at, HostEvent event) {
        auto place = std::upper_bound(events_.begin(), events_.end(), at,
                                      [](double t, const Scheduled& s) { return t < s.at; });
        events_.insert(place, {at, event});
    }

    double time_;
    std::deque<Scheduled> events_;
};
