// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/sdl_pad_poller.h"

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// Set on the poller's own thread, whose events are the pads'.
thread_local bool onPollerThread = false;
thread_local bool pushedEvents = false;

// Sees every event SDL queues, from any thread, as it is queued: cheaper than
// asking the queue afterwards what came.
// A pad just plugged in (found on whichever thread) is about to be used: it
// is read often at first.
int noteEvent(void* poller, SDL_Event* event) {
    if (onPollerThread) pushedEvents = true;
    if (event->type == SDL_JOYDEVICEADDED || event->type == SDL_CONTROLLERDEVICEADDED)
        static_cast<SdlPadPoller*>(poller)->noteMovement();
    return 0;
}

}  // namespace

SdlPadPoller::SdlPadPoller() : stopFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SdlPadPoller::~SdlPadPoller() {
    stop();
    if (stopFd_ >= 0) ::close(stopFd_);
}

std::chrono::milliseconds SdlPadPoller::interval(bool anyPlugged, std::chrono::nanoseconds still) {
    if (!anyPlugged) return nonePluggedEvery;
    return std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(still / stillFraction),
                      inUseEvery, stillEvery);
}

void SdlPadPoller::start(std::function<void()> changed) {
    if (thread_.joinable() || stopFd_ < 0) return;
    changed_ = std::move(changed);
    noteMovement();  // pads found as the sound and pads start count as just plugged in
    // SDL's own reading, as it fills the queue, ends here: its wait sleeps again.
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    SDL_AddEventWatch(&noteEvent, this);
    thread_ = std::thread([this] { run(); });
}

void SdlPadPoller::stop() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(stopFd_, &one, sizeof one);
    thread_.join();
    SDL_DelEventWatch(&noteEvent, this);
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(stopFd_, &count, sizeof count);
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "1");
}

void SdlPadPoller::noteMovement() {
    movedAt_ = Clock::now().time_since_epoch().count();
}

void SdlPadPoller::run() {
    onPollerThread = true;
    for (;;) {
        // Reads every pad SDL has open and looks for pads plugged in or out;
        // what changed goes into SDL's queue as events.
        pushedEvents = false;
        SDL_JoystickUpdate();
        if (pushedEvents && changed_) changed_();
        const bool anyPlugged = SDL_NumJoysticks() > 0;
        const Clock::time_point movedAt{Clock::duration{movedAt_.load()}};
        const auto wait = interval(anyPlugged, Clock::now() - movedAt);
        pollfd stopping{stopFd_, POLLIN, 0};
        if (poll(&stopping, 1, static_cast<int>(wait.count())) != 0) return;
    }
}
