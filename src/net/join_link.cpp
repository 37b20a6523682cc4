// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/join_link.h"

#include <chrono>
#include <stdexcept>

namespace net {

namespace {

constexpr enet_uint32 silentLimitMs = 5000;
constexpr double goodbyeLimit_s = 2.0;
constexpr std::size_t maxHostPacketBytes = 256 * 1024;

}  // namespace

JoinLink::JoinLink(const Endpoint& host, std::string code, std::function<void()> wake)
    : code_(std::move(code)),
      hostName_(host.address + ":" + std::to_string(host.port)),
      wake_(std::move(wake)) {
    ENetAddress address{};
    std::string error;
    if (!resolve(host, address, error)) throw std::runtime_error(error);
    ENetHost* local = enet_host_create(nullptr, 1, 1, 0, 0);
    if (local == nullptr) throw std::runtime_error("cannot open a network socket");
    // The whole screen, compressed, is the largest thing a host sends.
    local->maximumPacketSize = maxHostPacketBytes;
    peer_ = enet_host_connect(local, &address, 1, protocolVersion);
    if (peer_ == nullptr) {
        enet_host_destroy(local);
        throw std::runtime_error("cannot connect to " + hostName_);
    }
    enet_peer_timeout(peer_, 0, silentLimitMs, silentLimitMs);
    loop_ = std::make_unique<NetLoop>(local, [this](ENetHost&, ENetEvent& e) { onEvent(e); });
}

JoinLink::~JoinLink() {
    loop_->stop(
        [this](ENetHost&) {
            if (peer_->state != ENET_PEER_STATE_DISCONNECTED) {
                enet_peer_disconnect_later(peer_, static_cast<enet_uint32>(Goodbye::joinerQuit));
            }
        },
        [this](ENetHost&) { return peer_->state == ENET_PEER_STATE_DISCONNECTED; }, goodbyeLimit_s);
}

std::optional<std::string> JoinLink::join(double timeout_s) {
    std::unique_lock lock(lock_);
    const bool settled = settled_.wait_for(lock, std::chrono::duration<double>(timeout_s), [&] {
        return stage_ != Stage::connecting && stage_ != Stage::helloSent;
    });
    if (!settled)
        return "no answer from " + hostName_ + " within " +
               std::to_string(static_cast<int>(timeout_s)) + " s";
    if (stage_ == Stage::joined) return std::nullopt;
    return why_;
}

void JoinLink::sendKey(const HostEvent& event) {
    if (event.type != HostEvent::Type::keyDown && event.type != HostEvent::Type::keyUp) return;
    if (!isPcKey(static_cast<std::uint8_t>(event.key))) return;
    loop_->post([this, bytes = encode(KeyMessage{event})](ENetHost&) {
        if (peer_->state == ENET_PEER_STATE_CONNECTED) sendReliable(peer_, bytes);
    });
}

std::optional<ShareNews> JoinLink::next() {
    const std::lock_guard lock(lock_);
    if (news_.empty()) return std::nullopt;
    ShareNews n = std::move(news_.front());
    news_.pop_front();
    return n;
}

// ---------------------------------------------------------------- network thread

void JoinLink::onEvent(ENetEvent& event) {
    switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            sendReliable(peer_, encode(Hello{protocolVersion, code_}));
            {
                const std::lock_guard lock(lock_);
                stage_ = Stage::helloSent;
            }
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            if (const auto message =
                    decodeShareMessage({event.packet->data, event.packet->dataLength})) {
                onMessage(*message);
            } else {
                ++malformed_;
            }
            break;
        case ENET_EVENT_TYPE_DISCONNECT: {
            Stage stage;
            {
                const std::lock_guard lock(lock_);
                stage = stage_;
            }
            if (stage == Stage::connecting) {
                settle(Stage::gone, "no answer from " + hostName_ +
                                        " (is the host running, and its UDP port open?)");
            } else if (stage == Stage::helloSent) {
                settle(Stage::gone, "the host at " + hostName_ + " hung up without a word");
            } else if (stage == Stage::joined) {
                const bool quit = event.data == static_cast<enet_uint32>(Goodbye::sharerQuit);
                push(ShareEnded{quit, quit ? "the host ended the game"
                                           : "lost the host (nothing heard for 5 s)"});
                const std::lock_guard lock(lock_);
                stage_ = Stage::gone;
            }
            break;
        }
        case ENET_EVENT_TYPE_NONE:
            break;
    }
}

void JoinLink::onMessage(const ShareMessage& message) {
    Stage stage;
    {
        const std::lock_guard lock(lock_);
        stage = stage_;
    }
    if (stage == Stage::helloSent) {
        if (const auto* welcome = std::get_if<Welcome>(&message);
            welcome && welcome->version == protocolVersion) {
            settle(Stage::joined, {});
        } else if (const auto* refusal = std::get_if<Refusal>(&message)) {
            settle(Stage::refused, "the host refused to let us in: " + refusal->text);
        } else {
            ++malformed_;
        }
        return;
    }
    if (stage != Stage::joined || std::holds_alternative<Welcome>(message) ||
        std::holds_alternative<Refusal>(message)) {
        ++malformed_;
        return;
    }
    std::visit(
        [this](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, Rows> || std::is_same_v<M, ToneMessage> ||
                          std::is_same_v<M, Silence>) {
                push(m);
            }
        },
        message);
}

void JoinLink::push(ShareNews news) {
    {
        const std::lock_guard lock(lock_);
        news_.push_back(std::move(news));
    }
    if (wake_) wake_();
}

void JoinLink::settle(Stage stage, std::string why) {
    {
        const std::lock_guard lock(lock_);
        stage_ = stage;
        why_ = std::move(why);
    }
    settled_.notify_all();
    if (wake_) wake_();
}

}  // namespace net
