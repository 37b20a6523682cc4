// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the pads on a thread of its own. Left to itself, SDL 2 reads them as
// it fills its event queue, and while any pad is plugged in it stops sleeping
// in its wait and polls every millisecond instead: 3 % of a core for a round
// nobody plays. This thread reads them as often as a player needs and no more:
// every millisecond while a pad is in use, and the longer the pads have lain
// still the less often, down to every 50 ms (so a press after a rest waits at
// most a hundredth of the rest, and never more than 50 ms); with no pad
// plugged in, only to notice one. What it reads comes to the game's thread as
// SDL's events, and SDL wakes that thread's wait for them.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

class SdlPadPoller {
public:
    static constexpr std::chrono::milliseconds inUseEvery{1};
    static constexpr std::chrono::milliseconds stillEvery{50};
    static constexpr std::chrono::milliseconds nonePluggedEvery{500};
    // The pads are read again after this part of the time they have lain still.
    static constexpr int stillFraction = 100;

    SdlPadPoller();
    ~SdlPadPoller();
    SdlPadPoller(const SdlPadPoller&) = delete;
    SdlPadPoller& operator=(const SdlPadPoller&) = delete;

    // Once SDL's pads have started: from now on this thread reads them, and
    // calls `changed` when what it read is waiting in SDL's queue.
    void start(std::function<void()> changed);
    // Before SDL's pads stop.
    void stop();
    // A pad's control moved (from the game's thread).
    void noteMovement();

    // How long to wait before reading the pads again, when no control of any
    // has moved for `still`.
    static std::chrono::milliseconds interval(bool anyPlugged, std::chrono::nanoseconds still);

private:
    void run();

    std::function<void()> changed_;
    std::thread thread_;
    int stopFd_ = -1;  // an eventfd: the thread sleeps in poll() on it
    std::atomic<std::chrono::steady_clock::rep> movedAt_{0};
};
