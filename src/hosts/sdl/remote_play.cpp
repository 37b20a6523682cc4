// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/remote_play.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "net/endpoint.h"
#include "net/guest_link.h"
#include "net/guest_terminal.h"
#include "net/host_link.h"
#include "net/host_tee.h"
#include "net/protocol.h"
#include "net/session_code.h"
#include "net/tone_log.h"

namespace {

constexpr double joinLimit_s = 10.0;

void say(const std::string& line) {
    std::cout << "velkards: " << line << std::endl;
}

}  // namespace

Result<void> checkRemoteSettings(const NetworkSettings& settings) {
    if (!settings.host.empty() && !settings.join.empty()) {
        return Failure{"--host and --join cannot go together: one machine hosts, the other joins"};
    }
    if (!settings.host.empty()) {
        const auto parsed = net::parseListenEndpoint(settings.host);
        if (const auto* error = std::get_if<std::string>(&parsed))
            return Failure{"--host: " + *error};
    }
    if (!settings.join.empty()) {
        const auto parsed = net::parseJoinEndpoint(settings.join);
        if (const auto* error = std::get_if<std::string>(&parsed))
            return Failure{"--join: " + *error};
        if (settings.code.empty())
            return Failure{"--join needs --code CODE, the code the host shows"};
        if (settings.code.size() > net::maxCodeLength ||
            !std::all_of(settings.code.begin(), settings.code.end(),
                         [](unsigned char c) { return std::isalnum(c) != 0; })) {
            return Failure{"--code \"" + settings.code +
                           "\" is not a session code: letters and digits, as the host shows it"};
        }
    } else if (!settings.code.empty()) {
        return Failure{settings.host.empty()
                           ? "--code is for --join ADDRESS[:PORT]"
                           : "--code is for --join: a host makes a fresh code itself"};
    }
    return {};
}

int hostGame(SdlHost& sdl, const NetworkSettings& settings, const ProbeSettings& probes,
             const std::function<int(Host&)>& play) {
    const auto listen = std::get<net::Endpoint>(net::parseListenEndpoint(settings.host));
    const std::string code = net::makeSessionCode();
    std::optional<net::GuestLink> link;
    try {
        link.emplace(listen, code, say);
    } catch (const std::exception& e) {
        std::cerr << "velkards: --host " << settings.host << ": " << e.what() << "\n";
        return 1;
    }
    link->setWake([&sdl] { sdl.wake(); });
    net::ToneLog tones(probes.toneLog);
    link->setToneLog(&tones);
    link->setStatsFile(probes.trafficLog);

    const bool everyAddress = listen.address.empty() || listen.address == "0.0.0.0";
    const std::string joinLine = "velkards --join " +
                                 (everyAddress ? net::reachableAddress() : listen.address) + ":" +
                                 std::to_string(link->port()) + " --code " + code;
    say("waiting for a guest; on the other machine type:");
    std::cout << "  " << joinLine << std::endl;
    sdl.setWindowTitle("Velkards - " + joinLine);
    net::HostTee tee(sdl, *link);
    return play(tee);
}

int joinGame(SdlHost& sdl, const NetworkSettings& settings, const ProbeSettings& probes) {
    const auto endpoint = std::get<net::Endpoint>(net::parseJoinEndpoint(settings.join));
    std::optional<net::HostLink> link;
    try {
        link.emplace(endpoint, settings.code, [&sdl] { sdl.wake(); });
    } catch (const std::exception& e) {
        std::cerr << "velkards: --join " << settings.join << ": " << e.what() << "\n";
        return 1;
    }
    if (const auto why = link->join(joinLimit_s)) {
        std::cerr << "velkards: " << *why << "\n";
        return 1;
    }
    const std::string where = endpoint.address + ":" + std::to_string(endpoint.port);
    say("joined the host at " + where);
    sdl.setWindowTitle("Velkards - guest of " + where);
    net::ToneLog tones(probes.toneLog);
    return net::runGuest(sdl, *link, {.toneLog = &tones}, std::cout);
}
