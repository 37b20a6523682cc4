// SPDX-License-Identifier: GPL-3.0-or-later
// Both players' key-to-game delay through the project's lossy proxy: the
// host's own player presses keys on the sharing side, the guest's on the
// joining side, in turn, and each is timed from the press to the moment the
// game takes it. Both sides run in this process over real ENet sockets on the
// loopback, so one clock times both.
//   net_delay [--round-trip-ms 200] [--drop 0] [--equal-delay on|off|auto]
//             [--keys-once] [--presses 200] [--gap-ms 100]
// --keys-once sends each guest key once on ENet's reliable channel, as the
// first version of the protocol did, instead of again until seen.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/net_sides.h"

using namespace nettest;

namespace {

struct Summary {
    double median, p90, p99, max;
};

Summary summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const auto at = [&](double p) {
        return v[std::min(v.size() - 1,
                          static_cast<std::size_t>(p * static_cast<double>(v.size())))];
    };
    return {at(0.5) * 1000, at(0.9) * 1000, at(0.99) * 1000, v.back() * 1000};
}

}  // namespace

int measure(int argc, char** argv) {
    double roundTrip_ms = 200;
    double drop = 0;
    double gap_ms = 100;
    int presses = 200;
    bool keysOnce = false;
    EqualDelayMode mode = EqualDelayMode::off;
    std::string modeName = "off";
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (name == "--round-trip-ms") {
            roundTrip_ms = std::atof(value), ++i;
        } else if (name == "--drop") {
            drop = std::atof(value), ++i;
        } else if (name == "--gap-ms") {
            gap_ms = std::atof(value), ++i;
        } else if (name == "--presses") {
            presses = std::atoi(value), ++i;
        } else if (name == "--keys-once") {
            keysOnce = true;
        } else if (name == "--equal-delay") {
            modeName = value, ++i;
            mode = modeName == "on"     ? EqualDelayMode::on
                   : modeName == "auto" ? EqualDelayMode::automatic
                                        : EqualDelayMode::off;
        } else {
            std::fprintf(stderr, "net_delay: unknown option %s\n", name.c_str());
            return 2;
        }
    }

    HostSide host({}, mode);
    LossyProxy proxy(host.link->port(), roundTrip_ms / 2, drop, 9);
    JoinRequest request;
    request.sharer = proxy.endpoint();
    request.code = code;
    request.keysOnce = keysOnce;
    auto opened = JoinLink::open(request, {});
    if (!opened || !(*opened)->join(limit_s)) {
        std::fprintf(stderr, "net_delay: the guest did not get in\n");
        return 1;
    }
    JoinLink& guest = **opened;
    host.play(1.5);  // ENet's measure of the round trip settles

    std::vector<double> oursPressed;
    std::vector<double> theirsPressed;
    std::thread hands([&] {
        for (int i = 0; i < presses; ++i) {
            const bool press = i % 2 == 0;
            oursPressed.push_back(steadyNow_s());
            host.local.type(press ? down(PcKey::e) : up(PcKey::e));
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(gap_ms / 2));
            theirsPressed.push_back(steadyNow_s());
            guest.sendKey(press ? down(PcKey::keypad8) : up(PcKey::keypad8));
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(gap_ms / 2));
        }
    });
    const auto taken = [&](PcKey key) {
        return static_cast<int>(std::count_if(host.got.begin(), host.got.end(),
                                              [&](const auto& g) { return g.event.key == key; }));
    };
    const bool all = host.waitUntil(
        [&] { return taken(PcKey::e) == presses && taken(PcKey::keypad8) == presses; },
        presses * gap_ms / 1000 + 30);
    hands.join();
    if (!all) {
        std::fprintf(stderr, "net_delay: keys were lost\n");
        return 1;
    }
    std::vector<double> ours;
    std::vector<double> theirs;
    std::size_t o = 0;
    std::size_t t = 0;
    for (const auto& g : host.got) {
        if (g.event.key == PcKey::e) ours.push_back(g.at_s - oursPressed[o++]);
        if (g.event.key == PcKey::keypad8) theirs.push_back(g.at_s - theirsPressed[t++]);
    }
    const Summary a = summarise(ours);
    const Summary b = summarise(theirs);
    std::printf(
        "round trip %.0f ms, loss %.0f %%, equal delay %s%s, %d keys each:\n"
        "  host's player: median %.1f ms, 90th %.1f, 99th %.1f, max %.1f\n"
        "  guest:         median %.1f ms, 90th %.1f, 99th %.1f, max %.1f\n",
        roundTrip_ms, drop * 100, modeName.c_str(), keysOnce ? ", keys sent once (reliable)" : "",
        presses, a.median, a.p90, a.p99, a.max, b.median, b.p90, b.p99, b.max);
    return 0;
}

int main(int argc, char** argv) {
    try {
        return measure(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "net_delay: %s\n", e.what());
        return 1;
    }
}
