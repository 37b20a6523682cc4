// SPDX-License-Identifier: GPL-3.0-or-later
// Where to listen or whom to join, as a player types it: "PORT", "ADDRESS:PORT"
// or, to join on the usual port, "ADDRESS"; an address in brackets,
// "[ADDRESS]:PORT", is taken too. Remote play speaks IPv4 only (the ENet of
// Debian does): an IPv6 address is refused by name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/result.h"

namespace net {

inline constexpr std::uint16_t defaultPort = 24680;

struct Endpoint {
    std::string address;  // a name or dotted IPv4 address; empty: every local address
    std::uint16_t port = defaultPort;
};

// --host [ADDRESS:]PORT: PORT 0 picks any free port. The failure is a
// sentence that names what was typed.
Result<Endpoint> parseListenEndpoint(std::string_view text);
// --join ADDRESS[:PORT]
Result<Endpoint> parseJoinEndpoint(std::string_view text);

// An address of this machine that others on its network can reach: the first
// IPv4 address of an interface that is up and not the loopback, else 127.0.0.1.
std::string reachableAddress();

// Whether a dotted IPv4 address is one of a private network (10/8,
// 172.16/12, 192.168/16, the carriers' 100.64/10, link-local 169.254/16):
// reachable only from inside that network.
bool isPrivateAddress(std::string_view dotted);
bool isLoopbackAddress(std::string_view dotted);

}  // namespace net
