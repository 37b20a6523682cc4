// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/endpoint.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <optional>

namespace net {

namespace {

// The whole text must be the number: "80x" leaves a rest and is refused, and so is an empty text.
// A number too large for an int comes back as an error, while 70000 parses and then fails the
// upper limit. Callers choose `low`: 0 to listen, 1 to join.
std::optional<std::uint16_t> parsePort(std::string_view text, int low) {
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < low ||
        value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

Failure ipv6(std::string_view text, std::string_view address) {
    return Failure{quoted(text) + ": " + std::string(address) +
                   " is an IPv6 address, and remote play speaks IPv4 only: give the host's "
                   "IPv4 address or a name that has one"};
}

// The address and the port as typed, or why they cannot be told apart.
struct Parts {
    std::string_view address;
    std::optional<std::string_view> port;  // nothing: no port given
};

// The parts are views into `text`, which must outlive them. "host:" gives a port that is present
// but empty, which parsePort later refuses; "host" gives no port at all.
Result<Parts> split(std::string_view text) {
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos) return Failure{quoted(text) + " has no closing ]"};
        // `close` is an index that also counts the opening bracket: in "[ab]" it is 3, and the
        // address is the 2 characters from index 1.
        const std::string_view address = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return Failure{quoted(text) + " has something other than :PORT after the ]"};
        if (address.find(':') != std::string_view::npos) return ipv6(text, address);
        if (rest.empty()) return Parts{address, std::nullopt};
        return Parts{address, rest.substr(1)};
    }
    // Two colons or more: an IPv6 address without brackets.
    if (std::count(text.begin(), text.end(), ':') > 1) return ipv6(text, text);
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return Parts{text, std::nullopt};
    return Parts{text.substr(0, colon), text.substr(colon + 1)};
}

std::optional<std::uint32_t> ipv4(std::string_view dotted) {
    in_addr a{};
    if (inet_pton(AF_INET, std::string(dotted).c_str(), &a) != 1) return std::nullopt;
    return ntohl(a.s_addr);
}

bool within(std::uint32_t address, std::uint32_t network, int bits) {
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (address & mask) == (network & mask);
}

}  // namespace

// Text without a colon arrives from split as an address, but here it is read as the port, so a
// lone "localhost" is refused. The address then stays empty, which means every local address.
Result<Endpoint> parseListenEndpoint(std::string_view text) {
    const auto parts = split(text);
    if (!parts) return Failure{parts.error()};
    Endpoint e;
    // "PORT" alone: no colon, all digits.
    const std::string_view port = parts->port ? *parts->port : parts->address;
    if (parts->port) {
        if (parts->address.empty())
            return Failure{quoted(text) + " has no address before the colon"};
        e.address = std::string(parts->address);
    }
    const auto number = parsePort(port, 0);
    if (!number)
        return Failure{quoted(text) + " is not [ADDRESS:]PORT with a port from 0 to 65535"};
    e.port = *number;
    return e;
}

Result<Endpoint> parseJoinEndpoint(std::string_view text) {
    const auto parts = split(text);
    if (!parts) return Failure{parts.error()};
    Endpoint e;
    e.address = std::string(parts->address);
    if (e.address.empty()) return Failure{quoted(text) + " names no host to join"};
    if (parts->port) {
        const auto number = parsePort(*parts->port, 1);
        if (!number)
            return Failure{quoted(text) + " is not ADDRESS[:PORT] with a port from 1 to 65535"};
        e.port = *number;
    } else if (allDigits(text)) {
        return Failure{quoted(text) + " is a port without the host's address"};
    }
    return e;
}

// Falls back to the loopback address when the interfaces cannot be listed or none fits. The loop
// leaves by `break` rather than by returning, so that the list is freed on that path too.
std::string reachableAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "127.0.0.1";
    std::string found = "127.0.0.1";
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        // getifaddrs may list an interface with no address, so the null test must come before the
        // family is read.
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

// Text that is not a dotted IPv4 address, such as a host name, is answered with false; nothing is
// looked up.
bool isPrivateAddress(std::string_view dotted) {
    const auto a = ipv4(dotted);
    if (!a) return false;
    return within(*a, 0x0A000000, 8) || within(*a, 0xAC100000, 12) || within(*a, 0xC0A80000, 16) ||
           within(*a, 0x64400000, 10) || within(*a, 0xA9FE0000, 16);
}

bool isLoopbackAddress(std::string_view dotted) {
    const auto a = ipv4(dotted);
    return a && within(*a, 0x7F000000, 8);
}

}  // namespace net
