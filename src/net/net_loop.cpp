// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/net_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace net {

namespace {

// Resends and pings come due within this while a peer waits for an answer.
constexpr int busyTimeoutMs = 10;
// With a peer there but nothing unanswered: pings and the 5 s time-out.
constexpr int quietTimeoutMs = 100;
// How long the socket gathers after a wake-up that brought nothing.
constexpr int gatherMs = 1;

void initialiseEnet() {
    static const bool done = [] {
        if (enet_initialize() != 0) std::abort();
        std::atexit(enet_deinitialize);
        return true;
    }();
    (void)done;
}

}  // namespace

Result<ENetAddress> resolve(const Endpoint& endpoint) {
    initialiseEnet();
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = endpoint.port;
    if (!endpoint.address.empty() &&
        enet_address_set_host(&address, endpoint.address.c_str()) != 0) {
        return Failure{"cannot find an IPv4 address for \"" + endpoint.address + "\""};
    }
    return address;
}

std::string describeHost(std::uint32_t host) {
    ENetAddress address{};
    address.host = host;
    char text[64] = {};
    if (enet_address_get_host_ip(&address, text, sizeof text) != 0) return "?";
    return text;
}

std::string describe(const ENetAddress& address) {
    return describeHost(address.host) + ":" + std::to_string(address.port);
}

ENetPacket* reliablePacket(const Bytes& bytes) {
    return enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
}

void sendReliable(ENetPeer* peer, const Bytes& bytes) {
    ENetPacket* packet = reliablePacket(bytes);
    // A packet ENet would not take is still ours.
    if (packet != nullptr && enet_peer_send(peer, 0, packet) != 0) enet_packet_destroy(packet);
}

NetLoop::NetLoop(ENetHost* host, Handler handler, Tick tick, Job start)
    : host_(host),
      handler_(std::move(handler)),
      wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      tick_(std::move(tick)),
      start_(std::move(start)) {
    ENetAddress bound{};
    if (enet_socket_get_address(host_->socket, &bound) == 0) port_ = bound.port;
    thread_ = std::thread([this] { run(); });
}

NetLoop::~NetLoop() {
    stop([](ENetHost&) {}, [](ENetHost&) { return true; }, 0);
    if (wakeFd_ >= 0) close(wakeFd_);
}

void NetLoop::post(Job job) {
    {
        const std::lock_guard lock(jobsLock_);
        jobs_.push_back(std::move(job));
    }
    wakeThread();
}

void NetLoop::stop(const Job& finish, const std::function<bool(ENetHost&)>& done, double limit_s) {
    if (stopped_) return;
    stopped_ = true;
    {
        const std::lock_guard lock(jobsLock_);
        finish_ = finish;
        done_ = done;
        limit_s_ = limit_s;
    }
    stopping_ = true;
    wakeThread();
    thread_.join();
    enet_host_destroy(host_);
    host_ = nullptr;
}

void NetLoop::wakeThread() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(wakeFd_, &one, sizeof one);
}

bool NetLoop::runJobs() {
    std::vector<Job> jobs;
    {
        const std::lock_guard lock(jobsLock_);
        jobs.swap(jobs_);
    }
    for (const Job& job : jobs)
        job(*host_);
    return !jobs.empty();
}

// The tick runs after anything happened, and when it asked to: a datagram
// that ENet drops wakes us but costs no tick.
void NetLoop::tick(bool somethingHappened) {
    if (!tick_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!somethingHappened && (!tickDue_ || now < *tickDue_)) return;
    const int wants_ms = tick_(*host_);
    if (wants_ms < 0) {
        tickDue_.reset();
    } else {
        tickDue_ = now + std::chrono::milliseconds(wants_ms);
    }
}

// Everything ENet has for us now, without waiting.
bool NetLoop::serve() {
    ENetEvent event;
    bool any = false;
    while (enet_host_service(host_, &event, 0) > 0) {
        any = true;
        handler_(*host_, event);
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
    return any;
}

int NetLoop::timeoutMs() const {
    const int enet = enetTimeoutMs();
    if (!tickDue_) return enet;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        *tickDue_ - std::chrono::steady_clock::now());
    const int tick_ms = static_cast<int>(std::max<long long>(0, left.count() + 1));
    return enet < 0 ? tick_ms : std::min(enet, tick_ms);
}

int NetLoop::enetTimeoutMs() const {
    bool peer = false;
    for (std::size_t i = 0; i < host_->peerCount; ++i) {
        ENetPeer& p = host_->peers[i];
        if (p.state == ENET_PEER_STATE_DISCONNECTED) continue;
        peer = true;
        if (p.state != ENET_PEER_STATE_CONNECTED || !enet_list_empty(&p.sentReliableCommands) ||
            !enet_list_empty(&p.outgoingCommands)) {
            return busyTimeoutMs;
        }
    }
    return peer ? quietTimeoutMs : -1;
}

void NetLoop::run() {
    if (start_) start_(*host_);
    bool first = true;
    for (;;) {
        const bool jobs = runJobs();
        const bool events = serve();
        tick(first || jobs || events);
        first = false;
        if (stopping_) break;
        // A wake-up that brought nothing for us (datagrams dropped at the
        // door, or ENet's own bookkeeping) lets the socket gather for a
        // millisecond: a flood is read in batches, not a wake-up a datagram.
        // A job from the game's thread still ends the pause at once.
        pollfd fds[2] = {{host_->socket, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (!jobs && !events && poll(&fds[1], 1, gatherMs) > 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto got = read(wakeFd_, &count, sizeof count);
            continue;
        }
        if (poll(fds, 2, timeoutMs()) > 0 && (fds[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto got = read(wakeFd_, &count, sizeof count);
        }
    }
    // Last words: a goodbye that wants its acknowledgement, within a limit.
    runJobs();
    Job finish;
    std::function<bool(ENetHost&)> done;
    double limit_s = 0;
    {
        const std::lock_guard lock(jobsLock_);
        finish = finish_;
        done = done_;
        limit_s = limit_s_;
    }
    if (finish) finish(*host_);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
    while (!(done && done(*host_)) && std::chrono::steady_clock::now() < until) {
        serve();
        pollfd fd{host_->socket, POLLIN, 0};
        poll(&fd, 1, busyTimeoutMs);
    }
    enet_host_flush(host_);
}

}  // namespace net
