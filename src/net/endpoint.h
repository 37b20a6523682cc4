// SPDX-License-Identifier: GPL-3.0-or-later
// Where to listen or whom to join, as a player types it: "PORT", "ADDRESS:PORT"
// or, to join on the usual port, "ADDRESS".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace net {

inline constexpr std::uint16_t defaultPort = 24680;

struct Endpoint {
    std::string address;  // a name or dotted IPv4 address; empty: every local address
    std::uint16_t port = defaultPort;
};

// The error is a sentence that names what was wrong.
using EndpointOrError = std::variant<Endpoint, std::string>;

// --host [ADDRESS:]PORT: PORT 0 picks any free port.
EndpointOrError parseListenEndpoint(std::string_view text);
// --join ADDRESS[:PORT]
EndpointOrError parseJoinEndpoint(std::string_view text);

// An address of this machine that others on its network can reach: the first
// IPv4 address of an interface that is up and not the loopback, else 127.0.0.1.
std::string reachableAddress();

}  // namespace net
