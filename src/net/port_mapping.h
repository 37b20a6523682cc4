// SPDX-License-Identifier: GPL-3.0-or-later
// A host behind a home router can be reached from outside only through a port
// the router passes on to it. This asks the router for one the two standard
// ways, UPnP IGD (miniupnpc) and, when no UPnP router answers, NAT-PMP
// (libnatpmp), keeps the mapping alive while the game runs and takes it away
// again when it ends. The asking takes a few seconds at worst, so it runs on a
// thread of its own and the game starts at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "pc/result.h"

namespace net {

struct PortMap {
    std::string outsideAddress;  // the router's address on the internet
    std::uint16_t outsidePort = 0;
    std::string way;  // "UPnP" or "NAT-PMP"
};

class PortMapping {
public:
    // Asks for UDP `port` of this machine, the same port outside if the router
    // has it free. `done` is called once, on the asking thread, with the
    // mapping or the reasons none was made.
    PortMapping(std::uint16_t port, std::function<void(const Result<PortMap>&)> done);
    // Takes the mapping away, if one was made.
    ~PortMapping();
    PortMapping(const PortMapping&) = delete;
    PortMapping& operator=(const PortMapping&) = delete;

private:
    void run(std::uint16_t port, const std::function<void(const Result<PortMap>&)>& done);
    // Waits `seconds` or until the game ends; false when it ended.
    bool sleepFor(double seconds);

    std::mutex lock_;
    std::condition_variable ending_;
    bool ended_ = false;
    std::thread thread_;
};

}  // namespace net
