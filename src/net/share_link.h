// SPDX-License-Identifier: GPL-3.0-or-later
// The sharing side's end of the line: on the machine that runs the game, it
// listens for the joining side, lets in the guest that brings the session
// code (and, when asked, up to N watchers after it), sends them the screen and
// the tones, and brings the player's keys to the game.
//
// Strangers cannot break it: the door (net/door.h) drops connection attempts
// beyond a few a second per address and wrong codes beyond a few a minute,
// before ENet spends anything on them; an address may have one connection
// waiting for its hello, for a second; a wrong code gets the same answer
// whatever else is true; and the guest's keys come no faster than a keyboard
// gives them. Lines about refused strangers are said once and then counted.
//
// When the player leaves or goes silent for 5 s, every key it held is let go,
// and the next guest may come.
#pragma once

#include <enet/enet.h>

#include <atomic>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/door.h"
#include "net/endpoint.h"
#include "net/key_stream.h"
#include "net/keyboard_limit.h"
#include "net/net_loop.h"
#include "net/protocol.h"
#include "net/quiet_report.h"
#include "pc/host.h"
#include "pc/result.h"

namespace net {

struct ShareOptions {
    // Guests let in after the player, who see and hear everything and whose
    // keys are refused.
    std::size_t watchers = 0;
    // Where the traffic of each guest's visit is written when it ends, one
    // line each: its seconds, the bytes of the messages sent to it and the
    // busiest second. Empty: nowhere.
    std::string trafficLog;
    DoorRules door;
};

inline constexpr std::size_t maxWatchers = 64;

class ShareLink {
public:
    using Report = std::function<void(const std::string&)>;

    // Listens on `listen`; `report` gets a sentence for the player whenever a
    // guest comes, goes or is refused (on the network thread). The reason
    // when the port cannot be opened.
    static Result<std::unique_ptr<ShareLink>> open(const Endpoint& listen, std::string sessionCode,
                                                   ShareOptions options, Report report);
    // Every guest still there is told that the host quit.
    ~ShareLink();
    ShareLink(const ShareLink&) = delete;
    ShareLink& operator=(const ShareLink&) = delete;

    std::uint16_t port() const { return loop_->port(); }
    const std::string& code() const { return code_; }
    // Called on the network thread whenever something came for the game, so
    // that a host sleeping in its wait can be woken.
    void setWake(std::function<void()> wake);

    // On the game's thread.
    // The rows that differ from what the guests show (a new guest gets all).
    void sendChangedRows(const Frame& frame);
    void sendTone(const Tone& tone, double now_s);
    void sendSilence(double now_s);
    // The player's next key event, or the release of a key it held when it
    // left; Type::none when there is none.
    HostEvent nextEvent();
    bool playerPresent();
    // The player's round trip as ENet measures and smooths it.
    std::optional<double> playerRoundTrip_s() const;

    // Counts, from any thread.
    std::uint64_t malformedCount() const { return malformed_; }
    std::uint64_t droppedKeyCount() const { return droppedKeys_; }
    std::uint64_t refusedWatcherKeyCount() const { return watcherKeys_; }
    std::uint64_t droppedAtTheDoorCount() const { return droppedAtDoor_; }

private:
    struct News {
        enum class Kind : std::uint8_t { joined, key, left };
        Kind kind;
        std::uint32_t joiner;
        Welcome::Role role = Welcome::Role::player;
        NumberedKey key{};
        std::uint32_t handledThrough = 0;  // key: every key before this number is handled
    };
    struct Visitor {  // a peer not yet let in
        double connected_s = 0;
        bool refused = false;
    };
    struct Joiner {  // a peer let in
        std::uint32_t id = 0;
        Welcome::Role role = Welcome::Role::player;
        bool showsScreen = false;  // has the whole screen, and every change since
        double since_s = 0;
        std::uint64_t bytes = 0;  // of our messages to it
        std::uint64_t bytesAtSecond = 0;
        double secondStarted_s = 0;
        std::uint64_t busiestSecond = 0;
    };
    struct Ready {        // a key for the game, in order
        HostEvent event;  // Type::none: a dropped key, which only moves the count on
        std::uint32_t handledThrough;
        std::uint32_t joiner;  // 0: a release after the player left
    };

    ShareLink(std::string sessionCode, ShareOptions options, Report report);

    // network thread
    static int interceptDatagram(ENetHost* host, ENetEvent* event);
    void onEvent(ENetHost& host, ENetEvent& event);
    void onConnect(ENetPeer& peer);
    void onVisitorMessage(ENetPeer& peer, std::span<const std::uint8_t> bytes);
    void onJoinerMessage(ENetPeer& peer, Joiner& joiner, std::span<const std::uint8_t> bytes);
    void onHello(ENetPeer& peer, const Hello& hello);
    void letIn(ENetPeer& peer, Welcome::Role role);
    void onDisconnect(ENetPeer& peer, enet_uint32 data);
    int onTick(ENetHost& host);
    void refuse(ENetPeer& peer, Refusal::Reason reason, const std::string& text);
    std::size_t watcherCount() const;
    void sendTo(ENetPeer& peer, Joiner& joiner, ENetPacket* packet);
    void tell(const News& news);
    void writeStats(const Joiner& joiner, double now_s) const;
    double now_s() const;

    // game's thread
    void absorbNews();
    void broadcast(const Bytes& bytes);

    std::string code_;
    ShareOptions options_;
    Report report_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::atomic<std::uint64_t> malformed_ = 0;
    std::atomic<std::uint64_t> droppedKeys_ = 0;
    std::atomic<std::uint64_t> watcherKeys_ = 0;
    std::atomic<std::uint64_t> droppedAtDoor_ = 0;
    std::atomic<double> playerRoundTrip_s_ = -1;

    // Between the threads.
    std::mutex newsLock_;
    std::deque<News> news_;
    std::function<void()> wake_;

    // Network thread only.
    Door door_;
    QuietReport quiet_;
    std::unordered_map<ENetPeer*, Visitor> visitors_;
    std::unordered_map<ENetPeer*, Joiner> joiners_;
    std::unordered_map<ENetPeer*, double> handshakes_;  // seen mid-handshake since
    ENetPeer* player_ = nullptr;
    KeyReceiver playerKeys_;
    KeyboardLimit keyboard_;
    std::uint32_t lastJoiner_ = 0;
    double doorLooked_s_ = -1;

    // Game's thread only.
    std::uint32_t player_id_ = 0;  // the player the game's thread knows; 0: none
    std::uint32_t keysTaken_ = 0;
    std::deque<Ready> ready_;
    std::bitset<256> held_;
    Frame lastFrame_{};
    Frame shownFrame_{};       // what every guest that has the screen shows
    std::size_t showing_ = 0;  // guests that have the screen

    std::unique_ptr<NetLoop> loop_;
};

}  // namespace net
