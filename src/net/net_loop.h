// SPDX-License-Identifier: GPL-3.0-or-later
// One ENet host served on a thread of its own. The thread sleeps in poll() on
// the host's socket and on a wake-up descriptor: it wakes for a packet at once,
// for a job from the game's thread at once, and otherwise only as often as
// ENet's own timers (resends, pings, time-outs) need while a peer is there.
// Only this thread touches ENet.
#pragma once

#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/endpoint.h"
#include "net/protocol.h"
#include "pc/result.h"

namespace net {

// ENet's address for an endpoint; the reason when the name cannot be
// resolved to an IPv4 address.
Result<ENetAddress> resolve(const Endpoint& endpoint);
// "192.168.1.20:24680"
std::string describe(const ENetAddress& address);
// "192.168.1.20"
std::string describeHost(std::uint32_t host);

// A packet for the one reliable, ordered channel.
ENetPacket* reliablePacket(const Bytes& bytes);
// Queues `bytes` for `peer` on that channel.
void sendReliable(ENetPeer* peer, const Bytes& bytes);

class NetLoop {
public:
    using Handler = std::function<void(ENetHost&, ENetEvent&)>;
    using Job = std::function<void(ENetHost&)>;
    // Runs after every wake-up in which something happened (a job, an event)
    // and says in how many milliseconds it wants to run again at the latest;
    // -1: only when something happens.
    using Tick = std::function<int(ENetHost&)>;

    // Takes `host` over and starts serving it: `start` runs first on the
    // network thread, then `handler` for every event and `tick` as it says.
    NetLoop(ENetHost* host, Handler handler, Tick tick = {}, Job start = {});
    ~NetLoop();
    NetLoop(const NetLoop&) = delete;
    NetLoop& operator=(const NetLoop&) = delete;

    // `job` runs on the network thread, soon, in the order posted.
    void post(Job job);
    // Runs `finish`, then serves on until `done` says so or `limit_s` passed,
    // then ends the thread and destroys the host. Later calls do nothing.
    void stop(const Job& finish, const std::function<bool(ENetHost&)>& done, double limit_s);

    // The port the host listens on (known before the thread starts).
    std::uint16_t port() const { return port_; }

private:
    void run();
    void wakeThread() const;
    bool runJobs();
    bool serve();
    void tick(bool somethingHappened);
    int timeoutMs() const;
    int enetTimeoutMs() const;

    ENetHost* host_;
    Handler handler_;
    std::uint16_t port_ = 0;
    int wakeFd_ = -1;
    std::mutex jobsLock_;
    std::vector<Job> jobs_;
    Tick tick_;
    Job start_;
    std::optional<std::chrono::steady_clock::time_point> tickDue_;
    Job finish_;
    std::function<bool(ENetHost&)> done_;
    double limit_s_ = 0;
    std::atomic<bool> stopping_ = false;
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace net
