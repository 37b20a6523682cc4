// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/sdl_pad_poller.h"

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// Set on the poller's own thread, whose events are the pads'.
thread_local bool onPollerThread = false;
thread_local bool pushedEvents = false;

// Sees every event SDL queues, from any thread, as it is queued: cheaper than
// asking the queue afterwards what came.
int noteEvent(void* /*userdata*/, SDL_Event* /*event*/) {
    if (onPollerThread) pushedEvents = true;
    return 0;
}

}  // namespace

SdlPadPoller::SdlPadPoller() : stopFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SdlPadPoller::~SdlPadPoller() {
    stop();
    if (stopFd_ >= 0) ::close(stopFd_);
}

std::chrono::milliseconds SdlPadPoller::interval(bool anyPlugged, bool inUse) {
    if (!anyPlugged) return nonePluggedEvery;
    return inUse ? inUseEvery : stillEvery;
}

void SdlPadPoller::start(std::function<void()> changed) {
    if (thread_.joinable() || stopFd_ < 0) return;
    changed_ = std::move(changed);
    // SDL's own reading, as it fills the queue, ends here: its wait sleeps again.
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    SDL_AddEventWatch(&noteEvent, nullptr);
    thread_ = std::thread([this] { run(); });
}

void SdlPadPoller::stop() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(stopFd_, &one, sizeof one);
    thread_.join();
    SDL_DelEventWatch(&noteEvent, nullptr);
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
        const bool inUse = Clock::now() - movedAt < stillAfter;
        pollfd stopping{stopFd_, POLLIN, 0};
        if (poll(&stopping, 1, static_cast<int>(interval(anyPlugged, inUse).count())) != 0) return;
    }
}
