// SPDX-License-Identifier: GPL-3.0-or-later
// A guest of another version, or none at all: says hello to a host with the
// version and code given and prints what the host answers.
//   net_hello_probe [ADDRESS:]PORT VERSION|current CODE [watch]
// (ADDRESS defaults to 127.0.0.1; "current" is this build's version).
// Prints "welcome" or "refused: TEXT"; status 0 when the host answered at all.
#include <enet/enet.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/protocol.h"

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5 || enet_initialize() != 0) {
        std::fprintf(stderr,
                     "usage: net_hello_probe [ADDRESS:]PORT VERSION|current CODE [watch]\n");
        return 2;
    }
    ENetHost* host = enet_host_create(nullptr, 1, 1, 0, 0);
    ENetAddress address{};
    const std::string where = argv[1];
    const auto colon = where.rfind(':');
    enet_address_set_host(
        &address, colon == std::string::npos ? "127.0.0.1" : where.substr(0, colon).c_str());
    address.port = static_cast<enet_uint16>(
        std::atoi(colon == std::string::npos ? argv[1] : where.substr(colon + 1).c_str()));
    ENetPeer* peer = enet_host_connect(host, &address, 1, 0);
    const std::string version = argv[2];
    const auto wish = argc == 5 && std::string(argv[4]) == "watch" ? net::Hello::Wish::watch
                                                                   : net::Hello::Wish::play;
    const net::Bytes hello = net::encode(
        net::Hello{version == "current" ? net::protocolVersion
                                        : static_cast<std::uint16_t>(std::atoi(argv[2])),
                   argv[3], wish});
    ENetEvent event;
    int status = 1;
    for (int waited_ms = 0; waited_ms < 5000 && status == 1; waited_ms += 10) {
        if (enet_host_service(host, &event, 10) <= 0) continue;
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            enet_peer_send(
                peer, 0, enet_packet_create(hello.data(), hello.size(), ENET_PACKET_FLAG_RELIABLE));
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            const auto answer =
                net::decodeShareMessage({event.packet->data, event.packet->dataLength});
            if (answer && std::holds_alternative<net::Welcome>(*answer)) {
                std::printf(std::get<net::Welcome>(*answer).role == net::Welcome::Role::watcher
                                ? "welcome as a watcher\n"
                                : "welcome\n");
                status = 0;
            } else if (answer && std::holds_alternative<net::Refusal>(*answer)) {
                std::printf("refused: %s\n", std::get<net::Refusal>(*answer).text.c_str());
                status = 0;
            }
            enet_packet_destroy(event.packet);
        }
    }
    if (status != 0) std::printf("no answer\n");
    enet_peer_disconnect_now(peer, 0);
    enet_host_destroy(host);
    enet_deinitialize();
    return status;
}
