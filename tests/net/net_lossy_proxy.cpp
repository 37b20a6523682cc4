// SPDX-License-Identifier: GPL-3.0-or-later
// A bad network between a guest and its host, on the loopback: every datagram
// is held back, some are lost, some come twice, some overtake others.
//   net_lossy_proxy TARGET_PORT [--delay-ms 100] [--drop 0.05] [--duplicate 0.02]
//                   [--reorder 0.1] [--seconds 300] [--seed 1]
// Listens on a free port of 127.0.0.1 and prints it as "port N"; the first
// sender there is the guest, everything it sends goes to 127.0.0.1:TARGET_PORT,
// everything that comes back goes to it. Ends after --seconds.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Relays datagrams between one guest and one host, and spoils the traffic on the way. The main
// loop reads both sockets, and the hold lambda decides for each datagram whether it is lost,
// delayed further or doubled before it goes into a queue ordered by due time. The same loop sends
// whatever has come due, so one thread does it all. The loop ends when the time is up or when the
// SIGTERM handler sets this flag, which is volatile sig_atomic_t because a handler may write
// little else.
volatile std::sig_atomic_t stopped = 0;

struct Held {
    Clock::time_point due;
    bool toHost;
    std::vector<char> bytes;
    // std::greater uses this to turn the priority queue round, so that top() is the datagram due
    // soonest instead of the latest.
    bool operator>(const Held& other) const { return due > other.due; }
};

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Port 0 lets the system pick a free one. Binding to the loopback address keeps the socket out of
// reach of other machines. On failure the program ends here, so callers need not check the result.
int udpSocket(int port) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = loopback(port);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::perror("net_lossy_proxy: socket");
        std::exit(1);
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: net_lossy_proxy TARGET_PORT [options]\n");
        return 2;
    }
    const int target = std::atoi(argv[1]);
    double delay_ms = 100, drop = 0.05, duplicate = 0.02, reorder = 0.1, seconds = 300;
    unsigned seed = 1;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const double value = std::atof(argv[i + 1]);
        if (name == "--delay-ms")
            delay_ms = value;
        else if (name == "--drop")
            drop = value;
        else if (name == "--duplicate")
            duplicate = value;
        else if (name == "--reorder")
            reorder = value;
        else if (name == "--seconds")
            seconds = value;
        else if (name == "--seed")
            seed = static_cast<unsigned>(value);
        else {
            std::fprintf(stderr, "net_lossy_proxy: unknown option %s\n", name.c_str());
            return 2;
        }
    }

    std::signal(SIGTERM, [](int) { stopped = 1; });
    // Two sockets keep the directions apart: the host sees hostSide's port as its guest, and the
    // guest sees guestSide's port as its host.
    const int guestSide = udpSocket(0);
    const int hostSide = udpSocket(0);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    // The system chose the port at bind, so it has to be asked for before it can be printed.
    getsockname(guestSide, reinterpret_cast<sockaddr*>(&bound), &length);
    std::printf("port %d\n", ntohs(bound.sin_port));
    // Into a pipe stdout is buffered in blocks, and a script waiting for the port would not see
    // the line until the program ended.
    std::fflush(stdout);

    const sockaddr_in host = loopback(target);
    sockaddr_in guest{};
    bool guestKnown = false;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> chance(0, 1);
    std::priority_queue<Held, std::vector<Held>, std::greater<>> held;
    const auto delay = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(delay_ms));
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
    long passed = 0, dropped = 0, doubled = 0, overtaken = 0;

    const auto hold = [&](bool toHost, const char* data, ssize_t size) {
        // A lost datagram leaves before anything is queued and counts only as dropped; the other
        // three counters are left alone.
        if (chance(random) < drop) {
            ++dropped;
            return;
        }
        auto due = Clock::now() + delay;
        if (chance(random) < reorder) {
            // Late enough that a datagram or two sent after it goes first.
            due += std::chrono::milliseconds(5 + static_cast<int>(chance(random) * 30));
            ++overtaken;
        }
        // The bytes are copied because buffer is overwritten by the next read, long before this
        // datagram is due.
        held.push({due, toHost, std::vector<char>(data, data + size)});
        if (chance(random) < duplicate) {
            held.push(
                {due + std::chrono::milliseconds(3), toHost, std::vector<char>(data, data + size)});
            ++doubled;
        }
        // Counts datagrams taken in, not copies sent: one that is both late and doubled adds 1
        // here, 1 to overtaken and 1 to doubled.
        ++passed;
    };

    char buffer[65536];
    while (Clock::now() < end && stopped == 0) {
        int timeout_ms = 100;
        if (!held.empty()) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(held.top().due -
                                                                                    Clock::now());
            // The cast cuts off fractions, so 0.4 ms left becomes 0 and the loop would spin;
            // adding 1 avoids that. An overdue datagram gives a negative number, which poll would
            // take as wait for ever, hence the lower bound of 0. The upper one makes sure the end
            // time and the stop flag are looked at every 100 ms.
            timeout_ms = static_cast<int>(std::clamp<long long>(wait.count() + 1, 0, 100));
        }
        pollfd fds[2] = {{guestSide, POLLIN, 0}, {hostSide, POLLIN, 0}};
        // Gives 0 on a timeout and -1 when a signal interrupts it. Either way the loop goes on to
        // send what is due.
        if (poll(fds, 2, timeout_ms) > 0) {
            if (fds[0].revents & POLLIN) {
                sockaddr_in from{};
                socklen_t fromLength = sizeof from;
                const ssize_t n = recvfrom(guestSide, buffer, sizeof buffer, 0,
                                           reinterpret_cast<sockaddr*>(&from), &fromLength);
                if (n > 0 && from.sin_addr.s_addr == htonl(INADDR_LOOPBACK)) {
                    if (!guestKnown) {
                        guest = from;
                        guestKnown = true;
                    }
                    // Only the port needs comparing, as the address was checked above. Datagrams
                    // from other ports are ignored and not counted.
                    if (from.sin_port == guest.sin_port) hold(true, buffer, n);
                }
            }
            if (fds[1].revents & POLLIN) {
                const ssize_t n = recv(hostSide, buffer, sizeof buffer, 0);
                // Before the guest has sent something there is no address to pass this on to.
                if (n > 0 && guestKnown) hold(false, buffer, n);
            }
        }
        while (!held.empty() && held.top().due <= Clock::now()) {
            // h refers into the queue, so pop must come after the sending.
            const Held& h = held.top();
            if (h.toHost) {
                sendto(hostSide, h.bytes.data(), h.bytes.size(), 0,
                       reinterpret_cast<const sockaddr*>(&host), sizeof host);
            } else {
                sendto(guestSide, h.bytes.data(), h.bytes.size(), 0,
                       reinterpret_cast<const sockaddr*>(&guest), sizeof guest);
            }
            held.pop();
        }
    }
    // The summary goes to stderr, which leaves stdout with nothing but the port line.
    std::fprintf(stderr, "net_lossy_proxy: %ld passed, %ld dropped, %ld doubled, %ld held back\n",
                 passed, dropped, doubled, overtaken);
    close(guestSide);
    close(hostSide);
    return 0;
}
