// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/remote_play.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>

#include "net/endpoint.h"
#include "net/join_link.h"
#include "net/join_terminal.h"
#include "net/port_mapping.h"
#include "net/protocol.h"
#include "net/session_code.h"
#include "net/share_link.h"
#include "net/share_tee.h"
#include "services/tone_log.h"

namespace {

// Runs either end of a game shared between two machines. checkRemoteSettings has to pass first,
// because hostGame and joinGame parse the same endpoint text again and use the result without a
// test. hostGame opens a link, puts a tee between the game and the window, prints the line the
// guest types and then runs the caller's game on the tee. joinGame connects to such a host, learns
// whether it plays or watches, and runs a terminal instead of a game. Both block until the session
// is over and return the program's exit status.
constexpr double joinLimit_s = 10.0;

// From the game's thread, the network's and the router's alike: one line at a time.
void print(const std::string& text) {
    static std::mutex lock;
    // Held until the line is written and flushed, so lines from different threads cannot mix.
    const std::lock_guard hold(lock);
    std::cout << text << std::endl;
}

void say(const std::string& line) {
    print("velkards: " + line);
}

// The line to give the guest, alone on its own line to copy.
void sayJoinLine(const std::string& line) {
    print("  " + line);
}

net::EqualDelayMode equalDelayMode(EqualDelaySetting setting) {
    switch (setting) {
        case EqualDelaySetting::on:
            return net::EqualDelayMode::on;
        case EqualDelaySetting::off:
            return net::EqualDelayMode::off;
        case EqualDelaySetting::automatic:
            break;
    }
    // Reached through the break above. With no default in the switch, a compiler can warn when a
    // new setting is left out.
    return net::EqualDelayMode::automatic;
}

std::string joinLine(const std::string& address, std::uint16_t port, const std::string& code) {
    // Built once for this machine's own address and again for the router's outside one. It has to
    // stay in the form checkRemoteSettings accepts, since the guest pastes it as it is.
    return "velkards --join " + address + ":" + std::to_string(port) + " --code " + code;
}

// What a host behind a router that passes no port must do.
std::string unreachableWarning(const std::string& address, std::uint16_t port) {
    return address + " is an address of this network only: a guest outside it cannot reach " +
           "this machine. To play with one, forward UDP port " + std::to_string(port) + " to " +
           address + " in your router's settings and give the guest your router's public " +
           "address instead.";
}

}  // namespace

Result<void> checkRemoteSettings(const NetworkSettings& settings) {
    // Ruled out first, so that the checks below deal with one role at most.
    if (!settings.host.empty() && !settings.join.empty()) {
        return Failure{"--host and --join cannot go together: one machine hosts, the other joins"};
    }
    if (!settings.host.empty()) {
        // Parsed only to report a mistake early; the endpoint itself is dropped and hostGame
        // parses the text again.
        const auto parsed = net::parseListenEndpoint(settings.host);
        if (!parsed) return Failure{"--host: " + parsed.error()};
    }
    if (settings.watch && settings.join.empty())
        return Failure{"--watch is for --join ADDRESS[:PORT]: it joins a host's game to watch"};
    if (!settings.join.empty()) {
        const auto parsed = net::parseJoinEndpoint(settings.join);
        if (!parsed) return Failure{"--join: " + parsed.error()};
        if (settings.code.empty())
            return Failure{"--join needs --code CODE, the code the host shows"};
        // The lambda takes an unsigned char because std::isalnum is undefined for negative values,
        // which a plain char can hold for non-ASCII input.
        if (settings.code.size() > net::maxCodeLength ||
            !std::all_of(settings.code.begin(), settings.code.end(),
                         [](unsigned char c) { return std::isalnum(c) != 0; })) {
            return Failure{"--code \"" + settings.code +
                           "\" is not a session code: letters and digits, as the host shows it"};
        }
    } else if (!settings.code.empty()) {
        // A code without --join is refused in either case; only the wording depends on whether
        // this machine hosts.
        return Failure{settings.host.empty()
                           ? "--code is for --join ADDRESS[:PORT]"
                           : "--code is for --join: a host makes a fresh code itself"};
    }
    return {};
}

int hostGame(SdlHost& sdl, const NetworkSettings& settings, const ProbeSettings& probes,
             const std::function<int(Host&)>& play) {
    // Dereferenced without a test: this relies on checkRemoteSettings having accepted
    // settings.host.
    const net::Endpoint listen = *net::parseListenEndpoint(settings.host);
    const std::string code = net::makeSessionCode();
    net::ShareOptions options;
    options.watchers = static_cast<std::size_t>(settings.watchers);
    options.trafficLog = probes.trafficLog;
    auto opened = net::ShareLink::open(listen, code, options, say);
    if (!opened) {
        std::cerr << "velkards: --host " << settings.host << ": " << opened.error() << "\n";
        return 1;
    }
    // Only a reference: opened keeps the ownership, so it must stay in scope for as long as the
    // tee and the game use the link.
    net::ShareLink& link = **opened;
    link.setWake([&sdl] { sdl.wake(); });
    net::ShareTee tee(sdl, link, equalDelayMode(settings.equalDelay));

    // An empty or all-zero address means listening on every interface, which is nothing a guest
    // could type, so a reachable address is looked up for the join line.
    const bool everyAddress = listen.address.empty() || listen.address == "0.0.0.0";
    const std::string address = everyAddress ? net::reachableAddress() : listen.address;
    // Asked of the link rather than taken from the settings, and used for the join line and the
    // port mapping alike.
    const std::uint16_t port = link.port();
    const std::string line = joinLine(address, port, code);
    say(settings.watchers > 0 ? "waiting for a guest (and " + std::to_string(settings.watchers) +
                                    " more to watch, with --watch); on the other machine type:"
                              : "waiting for a guest; on the other machine type:");
    sayJoinLine(line);
    sdl.setWindowTitle("Velkards - " + line);

    // Behind a home router the address above reaches only this network: the
    // router is asked to pass the port on. Declared after the tee, so that the
    // mapping is taken away before it goes.
    std::unique_ptr<net::PortMapping> mapping;
    // With an address that is not private, neither a mapping nor a warning is needed, and the line
    // already printed stands.
    if (net::isPrivateAddress(address)) {
        if (settings.portMapping) {
            // The callback holds the tee and the window by reference but has its own copies of
            // address, port and code.
            mapping = std::make_unique<net::PortMapping>(
                port, [&, address, port, code](const Result<net::PortMap>& mapped) {
                    if (!mapped) {
                        say("no port mapping from the router (" + mapped.error() + "). " +
                            unreachableWarning(address, port));
                        return;
                    }
                    // The router may give out another port than the local one, so the outside line
                    // is built from the mapping's own address and port.
                    const std::string outside =
                        joinLine(mapped->outsideAddress, mapped->outsidePort, code);
                    say("the router passes UDP port " + std::to_string(mapped->outsidePort) +
                        " of " + mapped->outsideAddress + " to this machine (" + mapped->way +
                        "); a guest outside this network types:");
                    sayJoinLine(outside);
                    // The outside line has been printed by now; this only adds that it reaches no
                    // further than the next network.
                    if (net::isPrivateAddress(mapped->outsideAddress)) {
                        // Behind a second router, the provider's: the mapping
                        // reaches only as far as its network.
                        say("but " + mapped->outsideAddress +
                            " is itself a private address (your provider's network, or a "
                            "second router): a guest on the internet cannot reach it either");
                    }
                    // The title is changed on the game's thread, not in this callback. The text is
                    // captured by copy because the callback may have returned by the time it is
                    // used.
                    tee.runOnGameThread(
                        [&sdl, outside] { sdl.setWindowTitle("Velkards - " + outside); });
                    // Woken after the work is queued; the other way round, the game's thread could
                    // look before there was anything to find.
                    sdl.wake();
                });
        } else {
            say("no port mapping asked for (port-mapping is off). " +
                unreachableWarning(address, port));
        }
    }
    // Blocks for the whole game. On return the locals go in reverse order: the mapping, then the
    // tee, then the link.
    return play(tee);
}

int joinGame(SdlHost& sdl, const NetworkSettings& settings, const ProbeSettings& probes) {
    const net::Endpoint endpoint = *net::parseJoinEndpoint(settings.join);
    net::JoinRequest request;
    request.sharer = endpoint;
    request.code = settings.code;
    request.wish = settings.watch ? net::Hello::Wish::watch : net::Hello::Wish::play;
    auto opened = net::JoinLink::open(request, [&sdl] { sdl.wake(); });
    if (!opened) {
        std::cerr << "velkards: --join " << settings.join << ": " << opened.error() << "\n";
        return 1;
    }
    net::JoinLink& link = **opened;
    // Waits at most joinLimit_s for the host's answer; a refusal or a timeout ends the program
    // with status 1 before any terminal runs.
    const auto role = link.join(joinLimit_s);
    if (!role) {
        std::cerr << "velkards: " << role.error() << "\n";
        return 1;
    }
    const std::string where = endpoint.address + ":" + std::to_string(endpoint.port);
    // The role is the host's decision and can differ from the wish: a guest that asked to play may
    // be made a watcher, and the message below then says why.
    const bool watching = *role == net::Welcome::Role::watcher;
    say("joined the host at " + where +
        (watching ? (settings.watch ? " to watch"
                                    : " to watch: someone plays already, and its keys are theirs")
                  : ""));
    sdl.setWindowTitle("Velkards - " + std::string(watching ? "watching " : "guest of ") + where);

    // The tones as this machine's speaker plays them, as the window logs its own.
    Host* terminal = &sdl;
    // Owns the logging wrapper that terminal may point to, so it has to outlive runJoinTerminal.
    std::unique_ptr<ToneLogHost> toneLog;
    if (!probes.toneLog.empty()) {
        // A tone log that cannot be created is reported but does not stop the session; terminal
        // then stays the plain window.
        auto created = ToneLogHost::create(sdl, probes.toneLog);
        if (created) {
            toneLog = std::move(*created);
            terminal = toneLog.get();
        } else {
            std::cerr << "velkards: cannot write the tone log " << probes.toneLog << ": "
                      << created.error() << "\n";
        }
    }
    // Each key against the frame that answers it, as the window measures its own.
    std::FILE* latencyLog = nullptr;
    net::JoinOptions options;
    if (!probes.latencyLog.empty()) {
        latencyLog = std::fopen(probes.latencyLog.c_str(), "w");
        if (latencyLog == nullptr) {
            std::cerr << "velkards: cannot write " << probes.latencyLog << ": "
                      << std::strerror(errno) << "\n";
        } else {
            // Set only once the file is open, so the callback never sees a null file. Each answer
            // is flushed at once.
            options.keyAnswered = [latencyLog](double ms) {
                std::fprintf(latencyLog, "%.3f\n", ms);
                std::fflush(latencyLog);
            };
        }
    }
    const int status = net::runJoinTerminal(*terminal, link, options, std::cout);
    // Closed only after the terminal has returned, since keyAnswered writes to it until then.
    if (latencyLog != nullptr) std::fclose(latencyLog);
    if (!probes.trafficLog.empty()) {
        // Opened for appending, so each session adds a line and earlier ones remain.
        if (std::FILE* file = std::fopen(probes.trafficLog.c_str(), "a")) {
            const net::Received got = link.received();
            // 20 bytes of IPv4 header and 8 of UDP per datagram: 1000 bytes in 10 datagrams count
            // as 1280 on the wire.
            const std::uint64_t wire = got.bytes + 28 * got.datagrams;  // UDP and IP headers
            std::fprintf(file,
                         "host_s %.1f bytes %llu datagrams %llu wire_bytes %llu "
                         "busiest_wire_bytes_per_s %llu\n",
                         got.seconds, static_cast<unsigned long long>(got.bytes),
                         static_cast<unsigned long long>(got.datagrams),
                         static_cast<unsigned long long>(wire),
                         static_cast<unsigned long long>(got.busiestSecondBytes));
            std::fclose(file);
        }
    }
    // The terminal's own status is returned, whether or not the logs could be written.
    return status;
}
