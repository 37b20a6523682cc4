// SPDX-License-Identifier: GPL-3.0-or-later
// Game pad to screen on the real SDL host: the whole game runs in its window
// while a player on a (virtual) pad starts a match and steps fighter 1 right
// and left. For every step it prints the time from the moment the pad's d-pad
// went down to the first change of the window, which is the step; with
// VELKARDS_LATENCY_LOG the host also logs, as for keys, the time from the pad
// event it read to that frame. Also the CPU of the round nobody plays,
// before and after two pads are plugged in, and the delay of a press after the
// pads have lain still (the host then reads them less often). Needs an X
// display (bench/run.sh starts Xvfb).
//   pad_latency [STEPS] [SECONDS] [PRESSES AFTER A REST]   (default 200 5 10)
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "hosts/sdl/sdl_host.h"
#include "services/command_line.h"
#include "services/game_start.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

// The SDL host as it is, noting when the window's picture changes.
class TimedHost final : public Host {
public:
    explicit TimedHost(SdlHost& host) : host_(host) {}

    std::vector<Clock::time_point> changes() {
        const std::lock_guard lock(mutex_);
        return changes_;
    }
    std::atomic<bool> quit{false};

    double now() override { return host_.now(); }
    HostEvent waitForEvent(double deadline, bool forInput) override {
        if (quit) return {HostEvent::Type::quit, PcKey::none};
        return host_.waitForEvent(deadline, forInput);
    }
    HostEvent pendingEvent() override { return host_.pendingEvent(); }
    bool openDisplay() override { return host_.openDisplay(); }
    void closeDisplay() override { host_.closeDisplay(); }
    void present(const Frame& frame) override {
        host_.present(frame);
        if (frame == shown_) return;  // the window shows nothing new
        shown_ = frame;
        const std::lock_guard lock(mutex_);
        changes_.push_back(Clock::now());
    }
    void startTone(const Tone& tone) override { host_.startTone(tone); }
    void stopSound() override { host_.stopSound(); }
    void writeTerminal(std::string_view line) override { host_.writeTerminal(line); }
    FileSystem& fileSystem() override { return host_.fileSystem(); }

private:
    SdlHost& host_;
    Frame shown_{};
    std::mutex mutex_;
    std::vector<Clock::time_point> changes_;
};

SDL_Joystick* attachPad() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "Virtual pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    SDL_Joystick* pad = index < 0 ? nullptr : SDL_JoystickOpen(index);
    if (pad == nullptr) {
        std::cerr << "pad_latency: no virtual pad: " << SDL_GetError() << "\n";
        std::exit(1);
    }
    return pad;
}

void sleepFor(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// A key as the window would have it, put in SDL's queue from this thread: the
// host is woken for it as for anything another thread hands the game.
void pushKey(SdlHost& host, SDL_Scancode code) {
    for (Uint32 type : {Uint32{SDL_KEYDOWN}, Uint32{SDL_KEYUP}}) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        SDL_PushEvent(&e);
        host.wake();
        sleepFor(0.06);
    }
}

double cpuPercentOver(double seconds) {
    const double cpu0 = cpuSeconds();
    const auto t0 = Clock::now();
    sleepFor(seconds);
    return 100.0 * (cpuSeconds() - cpu0) / std::chrono::duration<double>(Clock::now() - t0).count();
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(std::lround(p * static_cast<double>(v.size() - 1)))];
}

// The delay from each of `pressed` to the first change of the window after it,
// in milliseconds; those not shown within 50 ms are counted in `missed`.
std::vector<double> delaysMs(const std::vector<Clock::time_point>& pressed,
                             const std::vector<Clock::time_point>& changes, int& missed) {
    std::vector<double> ms;
    for (const auto at : pressed) {
        const auto shown = std::lower_bound(changes.begin(), changes.end(), at);
        // A step not shown before the next press is missed.
        if (shown == changes.end() || *shown - at > std::chrono::milliseconds(50)) {
            ++missed;
            continue;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(*shown - at).count());
    }
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int steps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const double cpuWindowSeconds = argc > 2 ? std::max(0.5, std::atof(argv[2])) : 5.0;
    const int restedPresses = argc > 3 ? std::max(0, std::atoi(argv[3])) : 10;
    // Under Xvfb no window manager gives the window the keyboard focus, and
    // without it SDL keeps pad presses from the program.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 0);
    const Settings settings = environmentSettings("velkards", std::cerr);
    SdlHost sdl(settings.player.display, settings.player.sound, settings.probes);
    TimedHost host(sdl);
    // Here, where nothing else touches SDL yet; the pads come later.
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);

    std::vector<Clock::time_point> pressed;
    std::vector<Clock::time_point> pressedAfterRest;
    double cpuWithout = 0;
    double cpuWith = 0;
    std::thread player([&] {
        sleepFor(3.0);  // the intro tune plays out, the menu waits
        pushKey(sdl, SDL_SCANCODE_S);
        pushKey(sdl, SDL_SCANCODE_TAB);
        pushKey(sdl, SDL_SCANCODE_RETURN);
        sleepFor(0.5);
        cpuWithout = cpuPercentOver(cpuWindowSeconds);
        SDL_Joystick* pad1 = attachPad();
        attachPad();
        sleepFor(0.5);
        cpuWith = cpuPercentOver(cpuWindowSeconds);
        // A tenth of a second apart, as in the keyboard's measurement; each
        // press let go before the PC's repeat delay.
        for (int i = 0; i < steps; ++i) {
            const auto button =
                i % 2 == 0 ? SDL_CONTROLLER_BUTTON_DPAD_RIGHT : SDL_CONTROLLER_BUTTON_DPAD_LEFT;
            pressed.push_back(Clock::now());
            SDL_JoystickSetVirtualButton(pad1, button, 1);
            sleepFor(0.05);
            SDL_JoystickSetVirtualButton(pad1, button, 0);
            sleepFor(0.05);
        }
        // Presses after the pads have lain still for a while: the host reads
        // them less often then.
        for (int i = 0; i < restedPresses; ++i) {
            sleepFor(1.5);
            const auto button =
                i % 2 == 0 ? SDL_CONTROLLER_BUTTON_DPAD_RIGHT : SDL_CONTROLLER_BUTTON_DPAD_LEFT;
            pressedAfterRest.push_back(Clock::now());
            SDL_JoystickSetVirtualButton(pad1, button, 1);
            sleepFor(0.05);
            SDL_JoystickSetVirtualButton(pad1, button, 0);
        }
        sleepFor(0.3);
        host.quit = true;
    });

    const Result<int> played =
        startGame(host, {.disk = &sdl.files(), .dataDirectory = VELKARDS_DATA_DIR});
    player.join();
    if (!played) {
        std::cerr << "pad_latency: " << played.error() << "\n";
        return 1;
    }

    const std::vector<Clock::time_point> changes = host.changes();
    int missed = 0;
    const std::vector<double> ms = delaysMs(pressed, changes, missed);
    std::printf(
        "round nobody plays, %.0f s: CPU %.2f %% of a core without pads, %.2f %% with two\n",
        cpuWindowSeconds, cpuWithout, cpuWith);
    if (ms.empty()) {
        std::printf("pad-to-screen latency: no step shown\n");
        return 1;
    }
    const auto slow = std::count_if(ms.begin(), ms.end(), [](double t) { return t >= 2.0; });
    std::printf(
        "pad-to-screen latency, %zu steps (%d not shown): p50 %.2f ms, p99 %.2f ms, max %.2f ms, "
        "%td of them 2 ms or more\n",
        ms.size(), missed, percentile(ms, 0.5), percentile(ms, 0.99), percentile(ms, 1.0), slow);
    if (!pressedAfterRest.empty()) {
        const std::vector<double> rested = delaysMs(pressedAfterRest, changes, missed);
        if (rested.empty()) {
            std::printf("after the pads lay still: no step shown\n");
            return 1;
        }
        std::printf("after the pads lay still 1.5 s, %zu steps: p50 %.2f ms, max %.2f ms\n",
                    rested.size(), percentile(rested, 0.5), percentile(rested, 1.0));
    }
    return missed == 0 ? 0 : 1;
}
