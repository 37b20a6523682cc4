// SPDX-License-Identifier: GPL-3.0-or-later
// The joining side's end of the line, on the guest's machine: joins the
// sharing side with the session code, brings its screen and tones, sends our
// keys. Keys are the only thing a guest can send; a watcher sends none.
//
// Every key event is numbered and goes out at once, unreliable, with every
// earlier one the host has not yet said it saw; while any is unseen they go
// again after 15, 30 and 45 ms and then every 60 ms. A lost datagram so costs
// a key 15 ms instead of ENet's resend, and no key waits behind another's.
#pragma once

#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "net/endpoint.h"
#include "net/key_stream.h"
#include "net/net_loop.h"
#include "net/protocol.h"
#include "pc/host.h"
#include "pc/result.h"

namespace net {

// The host is gone: it quit (the guest ends as when its own window closes),
// or it could no longer be heard.
struct ShareEnded {
    bool quit = false;
    std::string message;
};

using ShareNews = std::variant<Rows, ToneMessage, Silence, ShareEnded>;

struct JoinRequest {
    Endpoint sharer;
    std::string code;
    Hello::Wish wish = Hello::Wish::play;
    // For measurements: each key once, on ENet's reliable channel, as the
    // first version of the game sent them.
    bool keysOnce = false;
    // The address of ours to send from; empty: whichever the system picks.
    std::string localAddress;
};

// What came from the host, as it came off the wire (ENet's headers
// included), for measurements.
struct Received {
    double seconds = 0;  // since we joined
    std::uint64_t bytes = 0;
    std::uint64_t datagrams = 0;
    std::uint64_t busiestSecondBytes = 0;  // UDP and IP headers included
};

class JoinLink {
public:
    // Starts to connect at once. The reason when the address cannot be
    // resolved or no socket opened.
    static Result<std::unique_ptr<JoinLink>> open(JoinRequest request, std::function<void()> wake);
    // Says goodbye to a host still there.
    ~JoinLink();
    JoinLink(const JoinLink&) = delete;
    JoinLink& operator=(const JoinLink&) = delete;

    // Waits until the host lets us in (as the player or a watcher) or not
    // (the sentence why).
    Result<Welcome::Role> join(double timeout_s);
    // Sends a key event of ours; its number, or nothing when a watcher's key
    // or no key at all is not sent.
    std::optional<std::uint32_t> sendKey(const HostEvent& event);
    // The host's messages in the order sent; a ShareEnded is the last.
    std::optional<ShareNews> next();

    std::uint64_t malformedCount() const { return malformed_; }
    Received received() const;

private:
    enum class Stage : std::uint8_t { connecting, helloSent, joined, refused, gone };

    explicit JoinLink(JoinRequest request, std::function<void()> wake);
    void onEvent(ENetEvent& event);
    void onMessage(const ShareMessage& message);
    int onTick(ENetHost& host);
    void sendUnseenKeys();
    void push(ShareNews news);
    void settle(Stage stage, std::string why);

    JoinRequest request_;
    std::string hostName_;
    std::function<void()> wake_;
    std::atomic<std::uint64_t> malformed_ = 0;

    std::mutex lock_;
    std::condition_variable settled_;
    Stage stage_ = Stage::connecting;
    Welcome::Role role_ = Welcome::Role::player;
    std::string why_;
    std::deque<ShareNews> news_;

    // Game's thread.
    std::uint32_t nextKey_ = 0;

    // Network thread only, after open().
    ENetPeer* peer_ = nullptr;
    KeySender keys_;
    std::chrono::steady_clock::time_point keysSent_{};
    int keyRepeats_ = 0;
    // What arrived, for received().
    std::chrono::steady_clock::time_point joined_{};
    std::uint64_t bytesAtJoin_ = 0, datagramsAtJoin_ = 0;
    std::uint64_t bytesAtSecond_ = 0;
    std::chrono::steady_clock::time_point secondStarted_{};
    std::atomic<std::uint64_t> busiestSecond_ = 0;
    std::atomic<std::uint64_t> bytes_ = 0, datagrams_ = 0;
    std::atomic<double> seconds_ = 0;

    std::unique_ptr<NetLoop> loop_;
};

}  // namespace net
