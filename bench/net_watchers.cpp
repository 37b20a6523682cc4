// SPDX-License-Identifier: GPL-3.0-or-later
// Many watchers of one host, for measuring what they cost it: N joining sides
// in this process, each with its own link from an address of its own
// (127.0.1.1, 127.0.1.2, ...: as N machines would be), taking the screen and
// the tones as a watcher's window does.
//   net_watchers ADDRESS:PORT CODE N SECONDS
// Prints "watchers N joined J seconds S wire_bytes B" when done: B is what
// reached them all together, UDP and IP headers included.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/frame_rows.h"
#include "net/join_link.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: net_watchers ADDRESS:PORT CODE N SECONDS\n");
        return 2;
    }
    const std::string where = argv[1];
    const auto colon = where.rfind(':');
    net::JoinRequest request;
    request.sharer = {where.substr(0, colon),
                      static_cast<std::uint16_t>(std::atoi(where.substr(colon + 1).c_str()))};
    request.code = argv[2];
    request.wish = net::Hello::Wish::watch;
    const int count = std::atoi(argv[3]);
    const double seconds = std::atof(argv[4]);

    std::vector<std::unique_ptr<net::JoinLink>> links;
    for (int i = 0; i < count; ++i) {
        request.localAddress = "127.0.1." + std::to_string(1 + i % 250);
        auto link = net::JoinLink::open(request, {});
        if (link) links.push_back(std::move(*link));
    }
    int joined = 0;
    for (auto& link : links)
        joined += link->join(10) ? 1 : 0;
    std::vector<Frame> frames(links.size());
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(seconds));
    while (std::chrono::steady_clock::now() < end) {
        for (std::size_t i = 0; i < links.size(); ++i) {
            while (auto news = links[i]->next()) {
                if (const auto* rows = std::get_if<net::Rows>(&*news))
                    net::applyRows(*rows, frames[i]);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::uint64_t wire = 0;
    for (auto& link : links) {
        const net::Received got = link->received();
        wire += got.bytes + 28 * got.datagrams;
    }
    std::printf("watchers %d joined %d seconds %.1f wire_bytes %llu\n", count, joined, seconds,
                static_cast<unsigned long long>(wire));
    return 0;
}
