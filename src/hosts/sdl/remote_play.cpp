// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/remote_play.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <iostream>

#include "net/endpoint.h"
#include "net/join_link.h"
#include "net/join_terminal.h"
#include "net/protocol.h"
#include "net/session_code.h"
#include "net/share_link.h"
#include "net/share_tee.h"
#include "services/tone_log.h"

namespace {

constexpr double joinLimit_s = 10.0;

void say(const std::string& line) {
    std::cout << "velkards: " << line << std::endl;
}

}  // namespace

std::optional<std::string> remoteSettingsProblem(const Settings& settings) {
    if (!settings.host.empty() && !settings.join.empty()) {
        return std::string(
            "--host and --join cannot go together: one machine hosts, the other joins");
    }
    if (!settings.host.empty()) {
        const auto parsed = net::parseListenEndpoint(settings.host);
        if (const auto* error = std::get_if<std::string>(&parsed)) return "--host: " + *error;
    }
    if (!settings.join.empty()) {
        const auto parsed = net::parseJoinEndpoint(settings.join);
        if (const auto* error = std::get_if<std::string>(&parsed)) return "--join: " + *error;
        if (settings.code.empty())
            return std::string("--join needs --code CODE, the code the host shows");
        if (settings.code.size() > net::maxCodeLength ||
            !std::all_of(settings.code.begin(), settings.code.end(),
                         [](unsigned char c) { return std::isalnum(c) != 0; })) {
            return "--code \"" + settings.code +
                   "\" is not a session code: letters and digits, as the host shows it";
        }
    } else if (!settings.code.empty()) {
        return std::string(settings.host.empty()
                               ? "--code is for --join ADDRESS[:PORT]"
                               : "--code is for --join: a host makes a fresh code itself");
    }
    return std::nullopt;
}

int hostGame(SdlHost& sdl, const Settings& settings, const std::function<int(Host&)>& play) {
    const auto listen = std::get<net::Endpoint>(net::parseListenEndpoint(settings.host));
    const std::string code = net::makeSessionCode();
    std::optional<net::ShareLink> link;
    try {
        link.emplace(listen, code, say);
    } catch (const std::exception& e) {
        std::cerr << "velkards: --host " << settings.host << ": " << e.what() << "\n";
        return 1;
    }
    link->setWake([&sdl] { sdl.wake(); });
    link->setStatsFile(settings.trafficLog);

    const bool everyAddress = listen.address.empty() || listen.address == "0.0.0.0";
    const std::string joinLine = "velkards --join " +
                                 (everyAddress ? net::reachableAddress() : listen.address) + ":" +
                                 std::to_string(link->port()) + " --code " + code;
    say("waiting for a guest; on the other machine type:");
    std::cout << "  " << joinLine << std::endl;
    sdl.setWindowTitle("Velkards - " + joinLine);
    net::ShareTee tee(sdl, *link);
    return play(tee);
}

int joinGame(SdlHost& sdl, const Settings& settings) {
    const auto endpoint = std::get<net::Endpoint>(net::parseJoinEndpoint(settings.join));
    std::optional<net::JoinLink> link;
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
    // The tones as this machine's speaker plays them, as the window logs its own.
    Host* terminal = &sdl;
    std::unique_ptr<ToneLogHost> toneLog;
    if (!settings.toneLog.empty()) {
        auto created = ToneLogHost::create(sdl, settings.toneLog);
        if (created) {
            toneLog = std::move(*created);
            terminal = toneLog.get();
        } else {
            std::cerr << "velkards: cannot write the tone log " << settings.toneLog << ": "
                      << created.error() << "\n";
        }
    }
    return net::runJoinTerminal(*terminal, *link, {}, std::cout);
}
