// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/join_link.h"

#include <algorithm>

namespace net {

namespace {

constexpr enet_uint32 silentLimitMs = 5000;
constexpr double goodbyeLimit_s = 2.0;
constexpr std::size_t maxHostPacketBytes = 256 * 1024;
// An IPv4 header of 20 bytes and a UDP header of 8, which ENet's own byte totals leave out.
constexpr std::uint64_t udpIpHeaderBytes = 28;
// Unseen keys go again this soon after the last time, three times, then
// less often until the host answers.
constexpr auto quickRepeat = std::chrono::milliseconds(15);
constexpr int quickRepeats = 3;
// A key first sent at 0 ms and never acknowledged goes again at about 15, 30 and 45 ms, then at
// 105, 165 and so on.
constexpr auto slowRepeat = std::chrono::milliseconds(60);

using Clock = std::chrono::steady_clock;

// The cast drops the fraction, so 1 is added lest the wait end just before `at`: 12.7 ms left
// gives 13. A time already past gives 1, which keeps the result apart from the -1 that onTick uses
// for no wish.
int msUntil(Clock::time_point at) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at - Clock::now());
    return static_cast<int>(std::max<long long>(1, left.count() + 1));
}

}  // namespace

// `hostName_` is built from `request_`, as the parameter has been moved from by then; the member
// order in the class must keep `request_` first.
JoinLink::JoinLink(JoinRequest request, std::function<void()> wake)
    : request_(std::move(request)),
      hostName_(request_.sharer.address + ":" + std::to_string(request_.sharer.port)),
      wake_(std::move(wake)) {}

// Sets up the socket and starts connecting, but does not wait for the host; join does that. The
// loop is made last because its callbacks use `peer_`.
Result<std::unique_ptr<JoinLink>> JoinLink::open(JoinRequest request, std::function<void()> wake) {
    const auto address = resolve(request.sharer);
    if (!address) return Failure{address.error()};
    ENetAddress from{};
    if (!request.localAddress.empty()) {
        const auto ours = resolve({request.localAddress, 0});
        if (!ours) return Failure{ours.error()};
        from = *ours;
    }
    // One peer, one channel and no bandwidth limits; a null address lets the system choose the
    // local one.
    ENetHost* local = enet_host_create(request.localAddress.empty() ? nullptr : &from, 1, 1, 0, 0);
    if (local == nullptr) return Failure{"cannot open a network socket"};
    // The whole screen, compressed, is the largest thing a host sends.
    local->maximumPacketSize = maxHostPacketBytes;
    std::unique_ptr<JoinLink> link(new JoinLink(std::move(request), std::move(wake)));
    // The version goes along as the connect data, ahead of the Hello that repeats it.
    link->peer_ = enet_host_connect(local, &*address, 1, protocolVersion);
    if (link->peer_ == nullptr) {
        enet_host_destroy(local);
        return Failure{"cannot connect to " + link->hostName_};
    }
    // Minimum and maximum are equal, so ENet gives up after about 5 s without acknowledgement,
    // whatever the round trip was.
    enet_peer_timeout(link->peer_, 0, silentLimitMs, silentLimitMs);
    // The callbacks keep a plain pointer. It stays good when the unique_ptr is moved, since the
    // object itself does not move, and the destructor stops the loop before the members go.
    JoinLink* self = link.get();
    link->loop_ = std::make_unique<NetLoop>(
        local, [self](ENetHost&, ENetEvent& e) { self->onEvent(e); },
        [self](ENetHost& h) { return self->onTick(h); });
    return link;
}

// The goodbye is sent after packets already queued, so last keys are not cut off. The second
// callback tells when ENet is done with the peer; `goodbyeLimit_s` keeps a silent host from
// holding up the exit.
JoinLink::~JoinLink() {
    loop_->stop(
        [this](ENetHost&) {
            if (peer_->state != ENET_PEER_STATE_DISCONNECTED) {
                enet_peer_disconnect_later(peer_, static_cast<enet_uint32>(Goodbye::joinerQuit));
            }
        },
        [this](ENetHost&) { return peer_->state == ENET_PEER_STATE_DISCONNECTED; }, goodbyeLimit_s);
}

// Waits until settle moves the stage on; an answer that came before this call is seen at once. A
// timeout changes no state, so the attempt itself goes on.
Result<Welcome::Role> JoinLink::join(double timeout_s) {
    std::unique_lock lock(lock_);
    const bool settled = settled_.wait_for(lock, std::chrono::duration<double>(timeout_s), [&] {
        return stage_ != Stage::connecting && stage_ != Stage::helloSent;
    });
    if (!settled)
        return Failure{"no answer from " + hostName_ + " within " +
                       std::to_string(static_cast<int>(timeout_s)) + " s"};
    if (stage_ == Stage::joined) return role_;
    return Failure{why_};
}

// Returns the number given to the key, or nothing when it is no PC key event or we are not joined
// as a player. The number does not promise delivery: the sending is posted to the network thread,
// which skips it if the peer is no longer connected.
std::optional<std::uint32_t> JoinLink::sendKey(const HostEvent& event) {
    if (event.type != HostEvent::Type::keyDown && event.type != HostEvent::Type::keyUp) {
        return std::nullopt;
    }
    if (!isPcKey(static_cast<std::uint8_t>(event.key))) return std::nullopt;
    {
        const std::lock_guard lock(lock_);
        if (stage_ != Stage::joined || role_ != Welcome::Role::player) return std::nullopt;
    }
    const NumberedKey key{nextKey_++, event};
    loop_->post([this, key](ENetHost&) {
        if (peer_->state != ENET_PEER_STATE_CONNECTED) return;
        // In this mode ENet does the repeating, so the key never enters `keys_` and onTick has
        // nothing to resend for it.
        if (request_.keysOnce) {
            sendReliable(peer_, encode(Keys{key.number, {key.event}}));
            return;
        }
        if (keys_.add(key)) {
            // A new key starts the quick repeats afresh, also for older keys still unseen.
            keyRepeats_ = 0;
            sendUnseenKeys();
        }
    });
    return key.number;
}

// Hands out one piece of news, oldest first; call it until it returns nothing to empty the queue.
std::optional<ShareNews> JoinLink::next() {
    const std::lock_guard lock(lock_);
    if (news_.empty()) return std::nullopt;
    ShareNews n = std::move(news_.front());
    news_.pop_front();
    return n;
}

Received JoinLink::received() const {
    return {seconds_.load(), bytes_.load(), datagrams_.load(), busiestSecond_.load()};
}

// ---------------------------------------------------------------- network thread

void JoinLink::sendUnseenKeys() {
    const auto message = keys_.message();
    if (!message) return;
    const Bytes bytes = encode(*message);
    // Unsequenced, so a late or lost packet holds up no later one; the repeats from onTick make up
    // for losses.
    ENetPacket* packet =
        enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_UNSEQUENCED);
    // ENet takes over the packet only when the send succeeds; otherwise it must be destroyed here.
    if (packet != nullptr && enet_peer_send(peer_, 0, packet) != 0) enet_packet_destroy(packet);
    keysSent_ = Clock::now();
}

// Repeats unseen keys and updates the traffic figures. Returns the milliseconds until the nearer
// of the two is due again, or -1 when neither is.
int JoinLink::onTick(ENetHost& host) {
    int wants_ms = -1;
    const auto now = Clock::now();
    if (keys_.waiting() && peer_->state == ENET_PEER_STATE_CONNECTED) {
        const auto due = keysSent_ + (keyRepeats_ < quickRepeats ? quickRepeat : slowRepeat);
        if (now >= due) {
            ++keyRepeats_;
            sendUnseenKeys();
            wants_ms = msUntil(keysSent_ + (keyRepeats_ < quickRepeats ? quickRepeat : slowRepeat));
        } else {
            wants_ms = msUntil(due);
        }
    }
    // A default time point means that we have not joined, so nothing is measured yet.
    if (joined_ != Clock::time_point{}) {
        const std::uint64_t wire =
            host.totalReceivedData + udpIpHeaderBytes * host.totalReceivedPackets;
        const double second = std::chrono::duration<double>(now - secondStarted_).count();
        if (second >= 1.0) {
            // A tick can come late, so the bytes are divided by the time really passed: 30000
            // bytes in 1.5 s count as 20000 a second.
            busiestSecond_ = std::max<std::uint64_t>(
                busiestSecond_,
                static_cast<std::uint64_t>(static_cast<double>(wire - bytesAtSecond_) / second));
            bytesAtSecond_ = wire;
            secondStarted_ = now;
        }
        // Payload only, without the headers that `busiestSecond_` includes.
        bytes_ = host.totalReceivedData - bytesAtJoin_;
        datagrams_ = host.totalReceivedPackets - datagramsAtJoin_;
        seconds_ = std::chrono::duration<double>(now - joined_).count();
        const int ms = msUntil(secondStarted_ + std::chrono::seconds(1));
        wants_ms = wants_ms < 0 ? ms : std::min(wants_ms, ms);
    }
    return wants_ms;
}

void JoinLink::onEvent(ENetEvent& event) {
    switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            // Keys go unreliable: ENet must never hold them back because the
            // line looks busy.
            enet_peer_throttle_configure(peer_, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                         ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
            sendReliable(peer_, encode(Hello{protocolVersion, request_.code, request_.wish}));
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
                // The stage is copied and the lock released, because settle and push take the same
                // lock.
                const std::lock_guard lock(lock_);
                stage = stage_;
            }
            // The stage reached tells what went wrong: no connection at all, or a host that
            // connected and then left the Hello unanswered. After a refusal nothing is done, so
            // the host's reason stands.
            if (stage == Stage::connecting) {
                settle(Stage::gone,
                       "no answer from " + hostName_ +
                           ": is the host running there, and its UDP port open to us (forwarded "
                           "by its router, when it is behind one)?");
            } else if (stage == Stage::helloSent) {
                settle(Stage::gone, "the host at " + hostName_ + " hung up without a word");
            } else if (stage == Stage::joined) {
                // Only the host's own goodbye code counts as an ended game; a disconnect with
                // other data, such as a timeout, is reported as a lost host.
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
    // Until we are in, only a Welcome of our version or a Refusal is accepted. Anything else is
    // counted as malformed and the waiting goes on.
    if (stage == Stage::helloSent) {
        if (const auto* welcome = std::get_if<Welcome>(&message);
            welcome && welcome->version == protocolVersion) {
            {
                // The role is stored before settle sets `joined`, so whoever sees that stage also
                // finds the right role.
                const std::lock_guard lock(lock_);
                role_ = welcome->role;
            }
            ENetHost& host = *peer_->host;
            // Starting values for onTick, so that its figures leave out the traffic of the
            // handshake.
            joined_ = secondStarted_ = Clock::now();
            bytesAtJoin_ = host.totalReceivedData;
            datagramsAtJoin_ = host.totalReceivedPackets;
            bytesAtSecond_ = host.totalReceivedData + udpIpHeaderBytes * host.totalReceivedPackets;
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
    // Acknowledgements concern only the resending of keys and are not passed on as news.
    if (const auto* seen = std::get_if<KeysSeen>(&message)) {
        keys_.seen(seen->next);
        return;
    }
    std::visit(
        [this](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            // Other message types are dropped here without being counted as malformed.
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
    // Called after the lock is released, so the callback may itself call next.
    if (wake_) wake_();
}

void JoinLink::settle(Stage stage, std::string why) {
    {
        // Stage and reason change under one lock, so join cannot see a new stage with an old
        // reason.
        const std::lock_guard lock(lock_);
        stage_ = stage;
        why_ = std::move(why);
    }
    settled_.notify_all();
    if (wake_) wake_();
}

}  // namespace net
