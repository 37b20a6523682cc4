/*
 * Sets up either end of a shared game and then hands control to a loop that lasts until the
 * session ends. The hosting side opens a link, shows the command a guest must type, and runs the
 * caller's game on a tee over the window and the link. The joining side builds its link, must be
 * admitted within a time limit, and then runs the guest terminal on its own window. Problems found
 * before that point are printed to stderr and give status 1.
 */
#include "platform/sdl/remote_play.h"

#include <cstdio>
#include <exception>
#include <iostream>

#include "platform/net/endpoint.h"
#include "platform/net/guest_link.h"
#include "platform/net/guest_terminal.h"
#include "platform/net/host_link.h"
#include "platform/net/host_tee.h"
#include "platform/net/session_code.h"
#include "platform/net/tone_log.h"

namespace {

constexpr double joinLimit_s = 10.0;

// std::endl flushes, so the line appears at once even when the output is piped.
void say(const std::string& line) {
    std::cout << "velkards: " << line << std::endl;
}

}  // namespace

int hostGame(SdlHost& sdl, const RemoteSettings& settings, const std::function<int(Host&)>& play) {
    const auto parsed = net::parseListenEndpoint(settings.host);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::cerr << "velkards: --host " << *error << "\n";
        return 1;
    }
    const auto& listen = std::get<net::Endpoint>(parsed);
    const std::string code = net::makeSessionCode();
    // The optional lets construction happen inside the try block while the link lives on to the
    // end of the function.
    std::optional<net::GuestLink> link;
    try {
        link.emplace(listen, code, say);
    } catch (const std::exception& e) {
        std::cerr << "velkards: --host " << settings.host << ": " << e.what() << "\n";
        return 1;
    }
    // The window's event wait can sleep for up to a second at a time, so the link is given a way
    // to rouse it.
    link->setWake([&sdl] { sdl.wake(); });
    net::ToneLog tones(settings.toneLog);
    link->setToneLog(&tones);
    link->setStatsFile(settings.trafficLog);

    const bool everyAddress = listen.address.empty() || listen.address == "0.0.0.0";
    const std::string joinLine = "velkards --join " +
                                 (everyAddress ? net::reachableAddress() : listen.address) + ":" +
                                 std::to_string(link->port()) + " --code " + code;
    say("waiting for a guest; on the other machine type:");
    std::cout << "  " << joinLine << std::endl;
    sdl.setWindowTitle("Velkards - " + joinLine);
    // Declared last and so destroyed first, while the window and the link it refers to still
    // exist.
    net::HostTee tee(sdl, *link);
    return play(tee);
}

int joinGame(SdlHost& sdl, const RemoteSettings& settings) {
    const auto parsed = net::parseJoinEndpoint(settings.join);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::cerr << "velkards: --join " << *error << "\n";
        return 1;
    }
    if (settings.code.empty()) {
        std::cerr << "velkards: --join needs --code CODE, the code the host shows\n";
        return 1;
    }
    const auto& endpoint = std::get<net::Endpoint>(parsed);
    std::optional<net::HostLink> link;
    try {
        link.emplace(endpoint, settings.code, [&sdl] { sdl.wake(); });
    } catch (const std::exception& e) {
        std::cerr << "velkards: --join " << settings.join << ": " << e.what() << "\n";
        return 1;
    }
    // Building the link reports failure by an exception, joining by a returned reason; no value
    // means the guest is in. The title changes only after that.
    if (const auto why = link->join(joinLimit_s)) {
        std::cerr << "velkards: " << *why << "\n";
        return 1;
    }
    const std::string where = endpoint.address + ":" + std::to_string(endpoint.port);
    say("joined the host at " + where);
    sdl.setWindowTitle("Velkards - guest of " + where);
    net::ToneLog tones(settings.toneLog);
    return net::runGuest(sdl, *link, {.toneLog = &tones}, std::cout);
}
