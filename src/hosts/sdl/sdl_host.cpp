// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/sdl_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "hosts/sdl/app_identity.h"
#include "hosts/sdl/terminal_text.h"

namespace {

// Local time of day in seconds, with the fraction of the current second.
double localSecondsSinceMidnight() {
    using namespace std::chrono;
    const auto wall = system_clock::now();
    const std::time_t t = system_clock::to_time_t(wall);
    std::tm local{};
    localtime_r(&t, &local);
    const double fraction = duration<double>(wall - system_clock::from_time_t(t)).count();
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
           std::clamp(fraction, 0.0, 0.999999);
}

// Without a session bus libdbus would try to start one (forking dbus-launch)
// when SDL starts: time spent before the window can open, for a game that
// needs nothing from the bus. A bus that is there is used as always.
void keepDbusFromStartingABus() {
    namespace fs = std::filesystem;
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
    std::error_code error;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && fs::exists(fs::path(runtime) / "bus", error)) {
        return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

constexpr HostEvent quitEvent{HostEvent::Type::quit, PcKey::none};

}  // namespace

SdlHost::SdlHost(DisplaySettings display, SoundSettings sound, const ProbeSettings& probes)
    : noIdle_(probes.noIdle),
      started_(std::chrono::steady_clock::now()),
      startTimeOfDay_(localSecondsSinceMidnight()),
      latency_(probes.latencyLog),
      display_(display),
      input_(latency_),
      audio_(sound, [this] { return now(); }) {
    // The software renderer draws straight into the window's own pixels, not
    // into a GPU texture standing in for them (the renderers are tried in turn
    // when the window opens).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    keepDbusFromStartingABus();
    nameWindowsAfterTheGame();
    if (SDL_Init(0) != 0) std::fprintf(stderr, "velkards: SDL: %s\n", SDL_GetError());
    // Events work without a window; a wake-up pushed before one opens waits in the queue.
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) == 0) {
        const Uint32 type = SDL_RegisterEvents(1);
        if (type != static_cast<Uint32>(-1)) wakeEvent_ = type;
    }
    // The host reads SDL's queue itself, all of it, each time it has filled it.
    SDL_SetHint(SDL_HINT_POLL_SENTINEL, "0");
    // The sound opens after the first frame; only what rules it out is said now.
    audio_.lookForSound();
}

SdlHost::~SdlHost() {
    audio_.close();
    closeDisplay();
    input_.stopPads();
    if (!display_.abandoned()) SDL_Quit();
}

double SdlHost::now() {
    const std::chrono::duration<double> since = std::chrono::steady_clock::now() - started_;
    return startTimeOfDay_ + since.count();
}

HostEvent SdlHost::waitForEvent(double deadline, bool /*forInput*/) {
    // The game shows its first frame before its first wait.
    if (display_.videoStarted()) startDevices();
    for (;;) {
        if (const auto e = takeEvent()) return *e;
        if (display_.videoStarted() && display_.destroyed()) return quitEvent;
        const double remaining = deadline - now();
        if (remaining <= 0) return {};
        if (!display_.videoStarted()) {
            // No window, so no key can come: only time passes.
            std::this_thread::sleep_for(std::chrono::duration<double>(remaining));
            return {};
        }
        if (noIdle_) {
            pumpEvents();
            continue;
        }
        // Round up: waking a little late is harmless, waking early only loops.
        const int ms = static_cast<int>(std::clamp(std::ceil(remaining * 1000.0), 1.0, 1000.0));
        if (const auto e = sleepUntilEvent(ms)) return *e;
    }
}

std::optional<HostEvent> SdlHost::sleepUntilEvent(int ms) {
    // SDL's video keeps a little house as it reads its events (the screen
    // saver held off, a focus change settled): done once a second at least.
    constexpr double houseKeepingSeconds = 1.0;
    if (x11Wait_.attached()) {
        // Only SDL at work (reading events, drawing) can have left requests
        // unsent; an idle wait has nothing to flush.
        switch (x11Wait_.wait(ms, std::exchange(requestsMaySit_, false))) {
            case X11EventWait::Woken::deadline:
                // Nothing came while it lasted.
                completeAt_ = now();
                if (completeAt_ - pumpedAt_ >= houseKeepingSeconds) pumpEvents();
                return std::nullopt;
            case X11EventWait::Woken::display:
                pumpEvents();
                return std::nullopt;
            case X11EventWait::Woken::wake:
                queueMayHold_ = true;  // what woke it waits in SDL's queue
                return std::nullopt;
        }
    }
    // SDL's wait fills the queue before it sleeps and takes the first event
    // that wakes it. Either way the queue is then as full as it gets: an event
    // cut the wait short, or none came while it lasted.
    SDL_Event event;
    const bool woken = SDL_WaitEventTimeout(&event, ms) != 0;
    pumpedAt_ = completeAt_ = now();
    if (!woken) return std::nullopt;
    if (wakeEvent_ != 0 && event.type == wakeEvent_) return HostEvent{};
    return translate(event);
}

void SdlHost::wake() const {
    if (wakeEvent_ == 0) return;
    SDL_Event event{};
    event.type = wakeEvent_;
    SDL_PushEvent(&event);
    x11Wait_.wake();
}

void SdlHost::pumpEvents() {
    SDL_PumpEvents();
    pumpedAt_ = completeAt_ = now();
    queueMayHold_ = true;
    requestsMaySit_ = true;
}

std::optional<HostEvent> SdlHost::takeEvent() {
    if (const auto e = input_.takeQueued()) return e;
    if (!display_.videoStarted()) return std::nullopt;
    // Waiting on X itself, the host knows when SDL's queue can have been
    // filled: by its own reading, or by another thread that then woke it.
    if (x11Wait_.attached() && !queueMayHold_) return std::nullopt;
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        if (wakeEvent_ != 0 && event.type == wakeEvent_) return HostEvent{};
        if (const auto e = translate(event)) return e;
    }
    queueMayHold_ = false;
    return std::nullopt;
}

// Whatever the window received while the game was busy, without waiting. The
// game asks several times between two waits; the window system is asked again
// only once a millisecond has passed since, which no player's key can tell.
HostEvent SdlHost::pendingEvent() {
    constexpr double refillSeconds = 0.001;
    if (const auto e = input_.takeQueued()) return *e;
    if (!display_.videoStarted()) return {};
    if (now() - completeAt_ >= refillSeconds) pumpEvents();
    if (!x11Wait_.attached() || queueMayHold_) {
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
            if (const auto e = translate(event)) return *e;
        }
        queueMayHold_ = false;
    }
    if (display_.destroyed()) return quitEvent;
    return {};
}

// Sound and pads start once the first frame is out: opening them costs more
// than the window does, and nobody need wait for that to see the game.
void SdlHost::startDevices() {
    if (std::exchange(devicesStarted_, true)) return;
    audio_.open();
    input_.startPads([this] { x11Wait_.wake(); });
}

void SdlHost::startTone(const Tone& tone) {
    // Without a window to wait for, the sound starts with its first tone; a
    // tone that comes before the first wait waits for it in the queue.
    if (!display_.isOpen()) audio_.open();
    audio_.start(tone);
}

std::optional<HostEvent> SdlHost::translate(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            return quitEvent;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    return quitEvent;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESTORED:
                    display_.redraw();
                    break;
                default:
                    break;
            }
            return std::nullopt;
        case SDL_SYSWMEVENT:
            display_.noteSystemEvent(event.syswm.msg);
            if (display_.destroyed()) return quitEvent;
            return std::nullopt;
        case SDL_RENDER_TARGETS_RESET:
            display_.redraw();
            return std::nullopt;
        case SDL_RENDER_DEVICE_RESET:
            display_.remakeRenderer();
            return std::nullopt;
        default:
            if (input_.takeFullScreenKey(event)) {
                display_.toggleFullscreen();
                return std::nullopt;
            }
            return input_.translate(event);
    }
}

bool SdlHost::openDisplay() {
    if (display_.open()) {
        x11Wait_.attach(display_.window());
        queueMayHold_ = requestsMaySit_ = true;
        return true;
    }
    input_.forgetKeptKeys();
    return false;
}

void SdlHost::closeDisplay() {
    x11Wait_.detach();
    if (display_.abandoned()) return;
    display_.close();
    input_.forgetKeptKeys();
}

void SdlHost::present(const Frame& frame) {
    if (!display_.show(frame)) return;
    latency_.frameShown();
    requestsMaySit_ = true;
}

void SdlHost::writeTerminal(std::string_view line) {
    const std::string text = cp437ToUtf8(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}
