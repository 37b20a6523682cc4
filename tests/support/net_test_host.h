// SPDX-License-Identifier: GPL-3.0-or-later
// A local host for remote play's tests: real time, waits that end when the
// guest link wakes them, key events a test hands in, and a record of what was
// shown and sounded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/virtual/memory_file_system.h"
#include "pc/host.h"

// Serves a game in real time, on a clock that reads zero when the object is built, and hands it
// events from a queue. type() and wake() change the queue and the wake flag under lock_ and then
// notify; waitForEvent() sleeps on the same lock until either is there or the deadline passes.
// Frames, tones and terminal lines go into public records that take no lock, so read them on the
// thread that uses the host, or after it has ended.
class RealTimeHost final : public Host {
public:
    double now() override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    }

    HostEvent waitForEvent(double deadline, bool /*forInput*/) override {
        std::unique_lock lock(lock_);
        // The deadline is on the scale of now(): 2.5 means two and a half seconds after started_,
        // not after this call.
        const auto until =
            started_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(deadline));
        // The flag stays set until a wait clears it, so a wake() that comes just before the wait
        // still ends it. With no event queued, a wake and a passed deadline both give an empty
        // event.
        changed_.wait_until(lock, until, [&] { return woken_ || !events_.empty(); });
        woken_ = false;
        if (events_.empty()) return {};
        const HostEvent e = events_.front();
        events_.pop_front();
        return e;
    }

    HostEvent pendingEvent() override {
        const std::lock_guard lock(lock_);
        if (events_.empty()) return {};
        const HostEvent e = events_.front();
        events_.pop_front();
        return e;
    }

    bool openDisplay() override { return true; }
    void closeDisplay() override { displayClosed = true; }
    void present(const Frame& frame) override { frames.push_back(frame); }
    void startTone(const Tone& tone) override { tones.push_back(tone); }
    void stopSound() override { ++soundStops; }
    void writeTerminal(std::string_view line) override { terminal.emplace_back(line); }
    FileSystem& fileSystem() override { return files; }

    // From any thread.
    void wake() {
        const std::lock_guard lock(lock_);
        woken_ = true;
        changed_.notify_all();
    }
    void type(HostEvent event) {
        const std::lock_guard lock(lock_);
        events_.push_back(event);
        changed_.notify_all();
    }

    std::vector<Frame> frames;
    std::vector<Tone> tones;
    MemoryFileSystem files;  // the game's disk
    int soundStops = 0;
    bool displayClosed = false;
    std::vector<std::string> terminal;

private:
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::mutex lock_;
    std::condition_variable changed_;
    bool woken_ = false;
    std::deque<HostEvent> events_;
};
