// SPDX-License-Identifier: GPL-3.0-or-later
// How much CPU the game uses while it waits, on the real SDL host: once blocked
// in waitKey, once in a pollKey loop with nothing to do (as the match's round
// loop spins between keys). Also shows that waiting changes nothing the game can
// see: every timer tick is observed and a key is taken as promptly as when the
// host spins (VELKARDS_NO_IDLE=1). Needs an X display and xdotool.
//   idle_cpu [seconds]      prints one line per measurement
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "hosts/sdl/sdl_host.h"
#include "pc/machine.h"
#include "services/command_line.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

// Types a key into the game's window after `delay`, from outside as a player
// would: through the X server, with xdotool. Returns when the tool has been started.
std::thread pressLater(std::chrono::duration<double> delay, Clock::time_point& pressedAt) {
    return std::thread([delay, &pressedAt] {
        std::this_thread::sleep_for(delay);
        pressedAt = Clock::now();
        if (std::system("xdotool search --name '^Velkards$' key --window %1 a") != 0) {
            std::cerr << "idle_cpu: xdotool could not type into the window\n";
            std::exit(1);
        }
    });
}

struct Measurement {
    double cpuFraction;
    double keyLatencyMs;
    long ticksSeen = 0;
    long ticksMissed = 0;
    long calls = 0;
};

Measurement waitKeyIdle(Machine& pc, double seconds) {
    Clock::time_point pressedAt;
    const double cpu0 = cpuSeconds();
    const auto t0 = Clock::now();
    std::thread player = pressLater(std::chrono::duration<double>(seconds), pressedAt);
    pc.waitKey();
    const auto t1 = Clock::now();
    const double cpu1 = cpuSeconds();
    player.join();
    return {(cpu1 - cpu0) / std::chrono::duration<double>(t1 - t0).count(),
            std::chrono::duration<double, std::milli>(t1 - pressedAt).count()};
}

Measurement pollKeyLoop(Machine& pc, double seconds) {
    Clock::time_point pressedAt;
    Measurement m{};
    const double cpu0 = cpuSeconds();
    const auto t0 = Clock::now();
    std::thread player = pressLater(std::chrono::duration<double>(seconds), pressedAt);
    float lastClock = pc.clockSeconds();
    for (;;) {
        ++m.calls;
        const std::string key = pc.pollKey();
        const float clock = pc.clockSeconds();
        if (clock != lastClock) {
            ++m.ticksSeen;
            // One tick is 1/18.2 s; a larger step means the loop slept through one.
            if (clock - lastClock > 0.08f) ++m.ticksMissed;
            lastClock = clock;
        }
        if (!key.empty()) break;
    }
    const auto t1 = Clock::now();
    const double cpu1 = cpuSeconds();
    player.join();
    m.cpuFraction = (cpu1 - cpu0) / std::chrono::duration<double>(t1 - t0).count();
    m.keyLatencyMs = std::chrono::duration<double, std::milli>(t1 - pressedAt).count();
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    const Settings settings = environmentSettings("velkards", std::cerr);
    SdlHost host(settings.player.display, settings.player.sound, settings.probes);
    Machine pc(host);
    if (!pc.setGraphicsMode()) {
        std::cerr << "idle_cpu: no display\n";
        return 1;
    }
    pc.clearScreen();
    pc.printLine("waiting");
    const char* mode = settings.probes.noIdle ? "spinning host" : "idle host";

    const Measurement w = waitKeyIdle(pc, seconds);
    std::printf(
        "%-13s waitKey  %4.1f s: CPU %6.2f %% of a core, key taken %.1f ms after xdotool started\n",
        mode, seconds, 100.0 * w.cpuFraction, w.keyLatencyMs);
    const Measurement p = pollKeyLoop(pc, seconds);
    std::printf(
        "%-13s pollKey  %4.1f s: CPU %6.2f %% of a core, key taken %.1f ms after xdotool started, "
        "%ld ticks seen, %ld missed, %ld calls\n",
        mode, seconds, 100.0 * p.cpuFraction, p.keyLatencyMs, p.ticksSeen, p.ticksMissed, p.calls);
    pc.leaveGraphicsMode();
    return 0;
}
