// SPDX-License-Identifier: GPL-3.0-or-later
// The sharing side's end of the line: on the machine that runs the game, it
// listens for the joining side, lets in the guest that brings the session
// code, sends it the screen and the tones, and brings its keys to the game.
// When the guest leaves or goes silent for 5 s, every key it held is let go,
// and the next guest may come.
#pragma once

#include <enet/enet.h>

#include <atomic>
#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "net/endpoint.h"
#include "net/net_loop.h"
#include "net/protocol.h"
#include "pc/host.h"

namespace net {

// How much went to the guests, for measurements.
class ShareLink {
public:
    using Report = std::function<void(const std::string&)>;

    // Listens on `listen`; `report` gets a sentence for the player whenever a
    // guest comes, goes or is refused. Throws std::runtime_error when the port
    // cannot be opened.
    ShareLink(const Endpoint& listen, std::string sessionCode, Report report);
    // A guest still there is told that the host quit.
    ~ShareLink();
    ShareLink(const ShareLink&) = delete;
    ShareLink& operator=(const ShareLink&) = delete;

    std::uint16_t port() const { return loop_->port(); }
    const std::string& code() const { return code_; }
    // Called on the network thread whenever something came for the game, so
    // that a host sleeping in its wait can be woken.
    void setWake(std::function<void()> wake);
    // Where the traffic of each guest's visit is written when it ends: one
    // line with its seconds, the UDP payload sent (ENet's headers included),
    // the datagrams, the bytes with UDP and IP headers and the busiest second.
    void setStatsFile(std::string path) { statsPath_ = std::move(path); }

    // On the game's thread.
    // The rows that differ from what the guest shows (a new guest gets all).
    void sendChangedRows(const Frame& frame);
    void sendTone(const Tone& tone, double now_s);
    void sendSilence(double now_s);
    // The guest's next key event, or the release of a key it held when it left;
    // Type::none when there is none.
    HostEvent nextEvent();
    bool guestPresent() const { return generation_ != 0; }

    std::uint64_t malformedCount() const { return malformed_; }

private:
    struct News {
        enum class Kind : std::uint8_t { joined, key, left };
        Kind kind;
        std::uint32_t generation;
        HostEvent event;
    };
    struct Visitor {  // what the network thread knows of a peer
        double connected_s = 0;
        bool refused = false;
    };

    // network thread
    void onEvent(ENetHost& host, ENetEvent& event);
    void onHello(ENetPeer& peer, const Hello& hello);
    void onTick(ENetHost& host);
    void refuse(ENetPeer& peer, Refusal::Reason reason, const std::string& text);
    void tell(News news);
    void guestGone(const std::string& how);
    void writeStats(ENetHost& host);

    // game's thread
    void absorbNews();
    void send(const Bytes& bytes);

    std::string code_;
    Report report_;
    std::string statsPath_;
    std::atomic<std::uint64_t> malformed_ = 0;

    // Between the threads.
    std::mutex newsLock_;
    std::deque<News> news_;
    std::function<void()> wake_;

    // Network thread only.
    std::unordered_map<ENetPeer*, Visitor> visitors_;
    ENetPeer* guest_ = nullptr;
    std::uint32_t guestGeneration_ = 0;
    std::uint32_t lastGeneration_ = 0;
    double guestSince_s_ = 0;
    std::uint64_t bytesAtJoin_ = 0, datagramsAtJoin_ = 0;
    std::uint64_t bytesAtSecond_ = 0;
    double secondStarted_s_ = 0;
    std::uint64_t peak_ = 0;

    // Game's thread only.
    std::uint32_t generation_ = 0;  // of the guest the game's thread knows; 0: none
    std::deque<HostEvent> ready_;
    std::bitset<256> held_;
    Frame lastFrame_{};
    bool haveFrame_ = false;
    Frame guestFrame_{};  // what the guest shows once everything sent has arrived

    std::unique_ptr<NetLoop> loop_;
};

}  // namespace net
