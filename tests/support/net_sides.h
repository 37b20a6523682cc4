// SPDX-License-Identifier: GPL-3.0-or-later
// Both sides of remote play for tests, over real ENet sockets on the loopback:
// the sharing side (a local host seen through the tee, with its link), the
// joining side's view of the screen, a guest of our own making that says what
// a proper guest would not, and the project's lossy proxy between them.
#pragma once

#include <enet/enet.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/frame_rows.h"
#include "net/join_link.h"
#include "net/net_loop.h"
#include "net/protocol.h"
#include "net/share_link.h"
#include "net/share_tee.h"
#include "support/net_test_host.h"

namespace nettest {

using namespace net;

constexpr const char* code = "ABC234";
constexpr double limit_s = 10;  // a backstop only: each step comes in milliseconds

inline Frame patternFrame(int seed) {
    Frame f{};
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<std::uint8_t>((i / 5 + static_cast<std::size_t>(seed) * (i % 11)) % 4);
    return f;
}

inline HostEvent down(PcKey key, bool alone = false) {
    return {HostEvent::Type::keyDown, key, alone};
}
inline HostEvent up(PcKey key) {
    return {HostEvent::Type::keyUp, key, false};
}
inline bool sameEvent(const HostEvent& a, const HostEvent& b) {
    return a.type == b.type && a.key == b.key && a.repeatsAlone == b.repeatsAlone;
}

inline double steadyNow_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The game's side: a local host seen through the tee, with the share link.
struct HostSide {
    RealTimeHost local;
    std::mutex reportsLock;
    std::vector<std::string> reports;
    std::unique_ptr<ShareLink> link;
    std::unique_ptr<ShareTee> tee;
    struct Got {
        HostEvent event;
        double at_s;  // steady seconds when the game took it
    };
    std::vector<Got> got;  // what the game got, in order

    explicit HostSide(ShareOptions options = {}, EqualDelayMode equalDelay = EqualDelayMode::off,
                      std::string listen = "127.0.0.1") {
        auto opened = ShareLink::open(Endpoint{std::move(listen), 0}, code, std::move(options),
                                      [this](const std::string& line) {
                                          const std::lock_guard lock(reportsLock);
                                          reports.push_back(line);
                                      });
        if (!opened) throw std::runtime_error(opened.error());
        link = std::move(*opened);
        link->setWake([this] { local.wake(); });
        tee = std::make_unique<ShareTee>(local, *link, equalDelay);
    }
    Endpoint endpoint() const { return {"127.0.0.1", link->port()}; }

    // The game waiting, as it does between its steps, until `done`.
    bool waitUntil(const std::function<bool()>& done, double backstop_s = limit_s) {
        const double until = local.now() + backstop_s;
        while (!done()) {
            if (local.now() > until) return false;
            const HostEvent e = tee->waitForEvent(local.now() + 0.05, true);
            if (e.type != HostEvent::Type::none) got.push_back({e, steadyNow_s()});
        }
        return true;
    }
    // The game going on for `seconds`, taking what comes.
    void play(double seconds) {
        const double until = local.now() + seconds;
        waitUntil([&] { return local.now() >= until; }, seconds + 1);
    }
    std::vector<HostEvent> events() const {
        std::vector<HostEvent> e;
        for (const Got& g : got)
            e.push_back(g.event);
        return e;
    }
    bool reported(const std::string& words) {
        const std::lock_guard lock(reportsLock);
        return std::any_of(reports.begin(), reports.end(), [&](const std::string& r) {
            return r.find(words) != std::string::npos;
        });
    }
    std::size_t reportCount(const std::string& words) {
        const std::lock_guard lock(reportsLock);
        return static_cast<std::size_t>(std::count_if(
            reports.begin(), reports.end(),
            [&](const std::string& r) { return r.find(words) != std::string::npos; }));
    }
    std::size_t count(const HostEvent& e) const {
        return static_cast<std::size_t>(std::count_if(
            got.begin(), got.end(), [&](const Got& g) { return sameEvent(g.event, e); }));
    }
};

// The joining side without a window: the screen as the link's rows make it.
struct GuestView {
    Frame frame{};
    std::vector<Rows> rows;
    std::vector<ToneMessage> tones;
    std::optional<ShareEnded> gone;

    void take(JoinLink& link) {
        while (auto news = link.next()) {
            if (auto* r = std::get_if<Rows>(&*news)) {
                applyRows(*r, frame);
                rows.push_back(*r);
            } else if (auto* t = std::get_if<ToneMessage>(&*news)) {
                tones.push_back(*t);
            } else if (auto* g = std::get_if<ShareEnded>(&*news)) {
                gone = *g;
            }
        }
    }
};

inline std::unique_ptr<JoinLink> joinLink(const Endpoint& sharer, std::string theCode = code,
                                          Hello::Wish wish = Hello::Wish::play,
                                          std::function<void()> wake = {}) {
    JoinRequest request;
    request.sharer = sharer;
    request.code = std::move(theCode);
    request.wish = wish;
    auto link = JoinLink::open(request, std::move(wake));
    if (!link) throw std::runtime_error(link.error());
    return std::move(*link);
}

// A guest of our own making, to say what a proper guest would not, from any
// address of the loopback (127.0.0.2 is another machine to the host).
class RawGuest {
public:
    explicit RawGuest(std::uint16_t port, const char* from = nullptr) {
        ENetAddress local{};
        if (from != nullptr) enet_address_set_host(&local, from);
        host_ = enet_host_create(from != nullptr ? &local : nullptr, 1, 1, 0, 0);
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        address.port = port;
        peer_ = enet_host_connect(host_, &address, 1, 0);
    }
    ~RawGuest() {
        if (host_ != nullptr) enet_host_destroy(host_);
    }
    RawGuest(const RawGuest&) = delete;
    RawGuest& operator=(const RawGuest&) = delete;

    bool connected(double seconds = 5) {
        ENetEvent e;
        const double until = steadyNow_s() + seconds;
        while (steadyNow_s() < until) {
            if (enet_host_service(host_, &e, 10) > 0) {
                if (e.type == ENET_EVENT_TYPE_CONNECT) return true;
                if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
                if (e.type == ENET_EVENT_TYPE_DISCONNECT) hungUp = true;
            }
        }
        return false;
    }
    void send(const Bytes& bytes, bool reliable = true) {
        enet_peer_send(peer_, 0,
                       enet_packet_create(
                           bytes.data(), bytes.size(),
                           reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED));
        enet_host_flush(host_);
    }
    // The next message of the host's, or nothing within `seconds`; `hungUp`
    // tells whether the host ended the connection meanwhile.
    std::optional<ShareMessage> receive(double seconds = 5) {
        ENetEvent e;
        const double until = steadyNow_s() + seconds;
        while (steadyNow_s() < until) {
            if (enet_host_service(host_, &e, 10) <= 0) continue;
            if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                auto m = decodeShareMessage({e.packet->data, e.packet->dataLength});
                enet_packet_destroy(e.packet);
                if (m && std::holds_alternative<KeysSeen>(*m)) continue;
                return m;
            }
            if (e.type == ENET_EVENT_TYPE_DISCONNECT) hungUp = true;
        }
        return std::nullopt;
    }
    // The refusal's text, or what came instead.
    std::string answer(double seconds = 5) {
        const auto m = receive(seconds);
        if (!m) return hungUp ? "hung up" : "no answer";
        if (const auto* r = std::get_if<Refusal>(&*m)) return "refused: " + r->text;
        if (std::holds_alternative<Welcome>(*m)) return "welcome";
        return "something else";
    }
    // Answers whatever the host sent (its pings) for a while.
    void serve(double seconds) {
        ENetEvent e;
        const double until = steadyNow_s() + seconds;
        while (steadyNow_s() < until) {
            if (enet_host_service(host_, &e, 10) > 0) {
                if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
                if (e.type == ENET_EVENT_TYPE_DISCONNECT) hungUp = true;
            }
        }
    }
    // Gone without a word, as a machine that lost its network.
    void vanish() {
        enet_host_destroy(host_);
        host_ = nullptr;
    }
    bool hungUp = false;

private:
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
};

// A program of the build's tests/, started with its arguments; its first
// line of output is read, and it is stopped (SIGTERM) when this goes.
class Helper {
public:
    explicit Helper(std::vector<std::string> arguments) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("no pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            const std::string program = std::string(VELKARDS_BINARY_DIR) + "/tests/" + arguments[0];
            argv.push_back(const_cast<char*>(program.c_str()));
            for (std::size_t i = 1; i < arguments.size(); ++i)
                argv.push_back(arguments[i].data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = fdopen(out[0], "r");
    }
    ~Helper() { stop(); }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    std::string line() {
        char text[512] = {};
        if (out_ == nullptr || std::fgets(text, sizeof text, out_) == nullptr) return {};
        std::string s = text;
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    // Waits for it to end by itself; its status.
    int wait() {
        int status = 0;
        if (pid_ > 0) waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (out_ != nullptr) {
            std::fclose(out_);
            out_ = nullptr;
        }
    }

private:
    pid_t pid_ = -1;
    std::FILE* out_ = nullptr;
};

// The project's bad network between a guest and `port`: every datagram held
// `delay_ms` each way, a share of them lost.
class LossyProxy {
public:
    LossyProxy(std::uint16_t port, double delay_ms, double drop, unsigned seed = 1)
        : proxy_({"net_lossy_proxy", std::to_string(port), "--delay-ms", std::to_string(delay_ms),
                  "--drop", std::to_string(drop), "--duplicate", "0", "--reorder", "0", "--seconds",
                  "120", "--seed", std::to_string(seed)}) {
        const std::string first = proxy_.line();
        if (first.rfind("port ", 0) == 0)
            port_ = static_cast<std::uint16_t>(std::stoi(first.substr(5)));
    }
    Endpoint endpoint() const { return {"127.0.0.1", port_}; }

private:
    Helper proxy_;
    std::uint16_t port_ = 0;
};

// CPU seconds this process has used, every thread together.
inline double processCpu_s() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace nettest
