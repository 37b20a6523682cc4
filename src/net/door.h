// SPDX-License-Identifier: GPL-3.0-or-later
// Who may knock, and how often. A session code of 30 bits holds only while
// nobody can try codes fast: each address of the outside may open a few
// connections a second and try a few wrong codes a minute, and all of them
// together no more than a ceiling, so that a flood from anywhere costs the
// host next to nothing and finds the code in no one's lifetime. An address
// that tried too many wrong codes is told once how long to wait, and after
// that not answered until then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace net {

struct DoorRules {
    // Datagrams that open a connection, per address: a person's game sends one,
    // and again when it is lost.
    double connectsAtOnce = 8;
    double connectsPerSecond = 2;
    // From every address together.
    double allConnectsAtOnce = 64;
    double allConnectsPerSecond = 32;
    // Wrong codes per address: a person who mistyped tries again at once, and
    // then may go on three times a minute.
    double wrongCodesAtOnce = 3;
    double wrongCodeEvery_s = 20;
    // Addresses remembered; beyond that a new address is turned away.
    std::size_t maxAddresses = 4096;
};

class Door {
public:
    explicit Door(DoorRules rules = {}) : rules_(rules) {}

    // A datagram from `address` (IPv4, as ENet holds it) that would open a
    // connection: whether to let ENet see it. Dropped ones are counted.
    bool letIn(std::uint32_t address, double now_s);
    // A hello from `address` brought a wrong code.
    void wrongCode(std::uint32_t address, double now_s);
    // Seconds before `address` may try a code again; 0 when it may now.
    double waitBeforeTrying(std::uint32_t address, double now_s);
    // The address was told to wait: until then its connections are dropped.
    void toldToWait(std::uint32_t address);

    std::uint64_t droppedCount() const { return dropped_; }
    // Calls `seen(address, count)` for every address with datagrams dropped
    // since the last call.
    template <class Seen>
    void forEachDropped(Seen seen) {
        for (auto& [address, knock] : addresses_) {
            if (knock.dropped == 0) continue;
            seen(address, knock.dropped);
            knock.dropped = 0;
        }
    }
    // Forgets the addresses back to their full allowance, which tell nothing.
    void forget(double now_s) { forgetQuiet(now_s); }
    std::size_t addressCount() const { return addresses_.size(); }

private:
    struct Bucket {
        double tokens = 0;
        double at_s = 0;
        void refill(double now_s, double perSecond, double most);
    };
    struct Knock {
        Bucket connects;
        Bucket wrongCodes;
        bool told = false;  // told to wait, not answered again until it may try
        std::uint64_t dropped = 0;
    };

    Knock* knockOf(std::uint32_t address, double now_s);
    void forgetQuiet(double now_s);

    DoorRules rules_;
    Bucket all_{};
    bool started_ = false;
    double forgotten_s_ = -1e9;
    std::unordered_map<std::uint32_t, Knock> addresses_;
    std::uint64_t dropped_ = 0;
};

}  // namespace net
