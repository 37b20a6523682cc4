// SPDX-License-Identifier: GPL-3.0-or-later
// The joining side's end of the line, on the guest's machine: joins the
// sharing side with the session code, brings its screen and tones, sends our
// keys. Keys are the only thing a guest can send.
#pragma once

#include <enet/enet.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "net/endpoint.h"
#include "net/net_loop.h"
#include "net/protocol.h"
#include "pc/host.h"

namespace net {

// The host is gone: it quit (the guest ends as when its own window closes),
// or it could no longer be heard.
struct ShareEnded {
    bool quit = false;
    std::string message;
};

using ShareNews = std::variant<Rows, ToneMessage, Silence, ShareEnded>;

class JoinLink {
public:
    // Starts to connect to `host` at once. Throws std::runtime_error when the
    // address cannot be resolved.
    JoinLink(const Endpoint& host, std::string code, std::function<void()> wake);
    // Says goodbye to a host still there.
    ~JoinLink();
    JoinLink(const JoinLink&) = delete;
    JoinLink& operator=(const JoinLink&) = delete;

    // Waits until the host lets us in (nothing) or not (the sentence why).
    std::optional<std::string> join(double timeout_s);
    void sendKey(const HostEvent& event);
    // The host's messages in the order sent; a ShareEnded is the last.
    std::optional<ShareNews> next();

    std::uint64_t malformedCount() const { return malformed_; }

private:
    enum class Stage : std::uint8_t { connecting, helloSent, joined, refused, gone };

    void onEvent(ENetEvent& event);
    void onMessage(const ShareMessage& message);
    void push(ShareNews news);
    void settle(Stage stage, std::string why);

    std::string code_;
    std::string hostName_;
    std::function<void()> wake_;
    std::atomic<std::uint64_t> malformed_ = 0;

    std::mutex lock_;
    std::condition_variable settled_;
    Stage stage_ = Stage::connecting;
    std::string why_;
    std::deque<ShareNews> news_;

    ENetPeer* peer_ = nullptr;  // network thread only, after the constructor
    std::unique_ptr<NetLoop> loop_;
};

}  // namespace net
