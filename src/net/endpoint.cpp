// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/endpoint.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <charconv>

namespace net {

namespace {

bool parsePort(std::string_view text, int low, std::uint16_t& port) {
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < low ||
        value > 65535) {
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

EndpointOrError parseListenEndpoint(std::string_view text) {
    Endpoint e;
    const auto colon = text.rfind(':');
    const std::string_view port = colon == std::string_view::npos ? text : text.substr(colon + 1);
    if (colon != std::string_view::npos) {
        e.address = std::string(text.substr(0, colon));
        if (e.address.empty())
            return "\"" + std::string(text) + "\" has no address before the colon";
    }
    if (!parsePort(port, 0, e.port)) {
        return "\"" + std::string(text) + "\" is not [ADDRESS:]PORT with a port from 0 to 65535";
    }
    return e;
}

EndpointOrError parseJoinEndpoint(std::string_view text) {
    Endpoint e;
    const auto colon = text.rfind(':');
    e.address = std::string(text.substr(0, colon));
    if (e.address.empty()) return "\"" + std::string(text) + "\" names no host to join";
    if (colon != std::string_view::npos && !parsePort(text.substr(colon + 1), 1, e.port)) {
        return "\"" + std::string(text) + "\" is not ADDRESS[:PORT] with a port from 1 to 65535";
    }
    if (colon == std::string_view::npos && allDigits(text)) {
        return "\"" + std::string(text) + "\" is a port without the host's address";
    }
    return e;
}

std::string reachableAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "127.0.0.1";
    std::string found = "127.0.0.1";
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) {
            found = text;
            break;
        }
    }
    freeifaddrs(list);
    return found;
}

}  // namespace net
