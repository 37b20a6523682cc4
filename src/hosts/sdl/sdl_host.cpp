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
    audio_.open();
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
    for (;;) {
        if (const auto e = input_.takeQueued()) return *e;
        SDL_Event event;
        if (display_.videoStarted()) {
            // Pads are looked for once the first frame is out: their start
            // costs a few milliseconds nobody need wait for.
            input_.startPads();
            while (SDL_PollEvent(&event)) {
                if (wakeEvent_ != 0 && event.type == wakeEvent_) return {};
                if (const auto e = translate(event)) return *e;
            }
            if (display_.destroyed()) return quitEvent;
        }
        const double remaining = deadline - now();
        if (remaining <= 0) return {};
        if (noIdle_) continue;
        if (!display_.videoStarted()) {
            // No window, so no key can come: only time passes.
            std::this_thread::sleep_for(std::chrono::duration<double>(remaining));
            return {};
        }
        // Round up: waking a little late is harmless, waking early only loops.
        const int ms = static_cast<int>(std::clamp(std::ceil(remaining * 1000.0), 1.0, 1000.0));
        if (SDL_WaitEventTimeout(&event, ms)) {
            if (wakeEvent_ != 0 && event.type == wakeEvent_) return {};
            if (const auto e = translate(event)) return *e;
        }
    }
}

void SdlHost::wake() const {
    if (wakeEvent_ == 0) return;
    SDL_Event event{};
    event.type = wakeEvent_;
    SDL_PushEvent(&event);
}

// Whatever the window received while the game was busy, without waiting.
HostEvent SdlHost::pendingEvent() {
    if (const auto e = input_.takeQueued()) return *e;
    if (!display_.videoStarted()) return {};
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (const auto e = translate(event)) return *e;
    }
    if (display_.destroyed()) return quitEvent;
    return {};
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
    if (display_.open()) return true;
    input_.forgetKeptKeys();
    return false;
}

void SdlHost::closeDisplay() {
    if (display_.abandoned()) return;
    display_.close();
    input_.forgetKeptKeys();
}

void SdlHost::present(const Frame& frame) {
    if (display_.show(frame)) latency_.frameShown();
}

void SdlHost::writeTerminal(std::string_view line) {
    const std::string text = cp437ToUtf8(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}
