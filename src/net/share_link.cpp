// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/share_link.h"

#include <algorithm>
#include <cstdio>

#include "net/frame_rows.h"

namespace net {

namespace {

constexpr enet_uint32 silentLimitMs = 5000;
// A person's game says hello the moment it is connected; one resend of a
// lost hello still comes within this.
constexpr double helloLimit_s = 1.0;
// A refused or hello-less stranger that does not answer is gone this soon.
constexpr enet_uint32 strangerTimeoutMinMs = 500;
constexpr enet_uint32 strangerTimeoutMaxMs = 1000;
constexpr double handshakeLimit_s = 1.0;
constexpr std::size_t maxQueuedKeys = 256;  // far more than hands can type between two waits
constexpr std::size_t maxGuestWaitingBytes = 64 * 1024;
// Long enough for the last packets and the goodbye to cross a slow line.
constexpr double goodbyeLimit_s = 2.0;
// ENet's peer number for a datagram that opens a connection.
constexpr unsigned connectingPeerId = ENET_PROTOCOL_MAXIMUM_PEER_ID;

// The link whose ENet host this network thread serves, for ENet's datagram hook.
thread_local ShareLink* servedLink = nullptr;

std::string watching(std::size_t n, std::size_t most) {
    return std::to_string(n) + " of " + std::to_string(most) + " watching";
}

}  // namespace

ShareLink::ShareLink(std::string sessionCode, ShareOptions options, Report report)
    : code_(std::move(sessionCode)),
      options_(std::move(options)),
      report_(std::move(report)),
      door_(options_.door),
      quiet_(report_) {}

Result<std::unique_ptr<ShareLink>> ShareLink::open(const Endpoint& listen, std::string sessionCode,
                                                   ShareOptions options, Report report) {
    const auto address = resolve(listen);
    if (!address) return Failure{address.error()};
    options.watchers = std::min(options.watchers, maxWatchers);
    // Room for the player and the watchers twice over and some: one address
    // can never hold more than half (the refused linger a second), so a
    // stranger always leaves a place for the guest with the code.
    const std::size_t guests = 1 + options.watchers;
    const std::size_t perAddress = guests + 8;
    ENetHost* host = enet_host_create(&*address, 2 * perAddress, 1, 0, 0);
    if (host == nullptr) {
        return Failure{"cannot listen on " +
                       (listen.address.empty() ? std::string("port ") : listen.address + ":") +
                       std::to_string(listen.port) + " (is it in use?)"};
    }
    host->duplicatePeers = perAddress;
    // A guest sends keys of a few bytes: a guest that sends more than it could
    // ever mean holds up no more of our memory than this.
    host->maximumWaitingData = maxGuestWaitingBytes;
    host->intercept = &ShareLink::interceptDatagram;
    std::unique_ptr<ShareLink> link(
        new ShareLink(std::move(sessionCode), std::move(options), std::move(report)));
    ShareLink* self = link.get();
    link->loop_ = std::make_unique<NetLoop>(
        host, [self](ENetHost& h, ENetEvent& e) { self->onEvent(h, e); },
        [self](ENetHost& h) { return self->onTick(h); }, [self](ENetHost&) { servedLink = self; });
    return link;
}

ShareLink::~ShareLink() {
    loop_->stop(
        [this](ENetHost& host) {
            const double now = now_s();
            for (const auto& [peer, joiner] : joiners_)
                writeStats(joiner, now);
            joiners_.clear();  // their goodbyes' answers are no news
            player_ = nullptr;
            for (std::size_t i = 0; i < host.peerCount; ++i) {
                ENetPeer& peer = host.peers[i];
                if (peer.state == ENET_PEER_STATE_DISCONNECTED) continue;
                // After what is on its way: the guests see the last screen.
                enet_peer_disconnect_later(&peer, static_cast<enet_uint32>(Goodbye::sharerQuit));
            }
        },
        [](ENetHost& host) {
            for (std::size_t i = 0; i < host.peerCount; ++i) {
                if (host.peers[i].state != ENET_PEER_STATE_DISCONNECTED) return false;
            }
            return true;
        },
        goodbyeLimit_s);
}

void ShareLink::setWake(std::function<void()> wake) {
    const std::lock_guard lock(newsLock_);
    wake_ = std::move(wake);
}

std::optional<double> ShareLink::playerRoundTrip_s() const {
    const double rtt = playerRoundTrip_s_.load();
    if (rtt < 0) return std::nullopt;
    return rtt;
}

double ShareLink::now_s() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

// ---------------------------------------------------------------- network thread

// Every datagram, before ENet reads it. One that would open a connection goes
// through the door; the rest are for peers ENet knows and checks itself.
int ShareLink::interceptDatagram(ENetHost* host, ENetEvent* /*event*/) {
    ShareLink* self = servedLink;
    if (self == nullptr || host->receivedDataLength < 2) return 0;
    const unsigned peerId =
        ((static_cast<unsigned>(host->receivedData[0]) << 8) | host->receivedData[1]) &
        ENET_PROTOCOL_MAXIMUM_PEER_ID;
    if (peerId != connectingPeerId) return 0;
    if (self->door_.letIn(host->receivedAddress.host, self->now_s())) return 0;
    ++self->droppedAtDoor_;
    return 1;
}

void ShareLink::onEvent(ENetHost& /*host*/, ENetEvent& event) {
    ENetPeer& peer = *event.peer;
    switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            onConnect(peer);
            break;
        case ENET_EVENT_TYPE_RECEIVE: {
            const std::span<const std::uint8_t> bytes(event.packet->data, event.packet->dataLength);
            if (const auto joiner = joiners_.find(&peer); joiner != joiners_.end()) {
                onJoinerMessage(peer, joiner->second, bytes);
            } else if (const auto visitor = visitors_.find(&peer);
                       visitor != visitors_.end() && !visitor->second.refused) {
                onVisitorMessage(peer, bytes);
            }
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT:
            onDisconnect(peer, event.data);
            break;
        case ENET_EVENT_TYPE_NONE:
            break;
    }
}

void ShareLink::onConnect(ENetPeer& peer) {
    handshakes_.erase(&peer);
    const double now = now_s();
    for (const auto& [other, visitor] : visitors_) {
        if (other->address.host == peer.address.host && !visitor.refused) {
            // One connection an address may have waiting for its hello.
            const std::string ip = describeHost(peer.address.host);
            quiet_.note("waiting " + ip,
                        "closed a second connection from " + ip + " while one waits for its hello",
                        "connections from " + ip + " closed while one waited", now);
            enet_peer_disconnect_now(&peer, static_cast<enet_uint32>(Goodbye::refused));
            return;
        }
    }
    enet_peer_timeout(&peer, 0, strangerTimeoutMinMs, strangerTimeoutMaxMs);
    visitors_[&peer] = Visitor{now, false};
}

void ShareLink::onVisitorMessage(ENetPeer& peer, std::span<const std::uint8_t> bytes) {
    const auto message = decodeJoinMessage(bytes);
    if (!message) {
        ++malformed_;
        refuse(peer, Refusal::Reason::badHello, "that was not a hello of this game");
    } else if (const auto* hello = std::get_if<Hello>(&*message)) {
        onHello(peer, *hello);
    } else {
        ++malformed_;
        refuse(peer, Refusal::Reason::badHello, "keys before a hello");
    }
}

void ShareLink::onHello(ENetPeer& peer, const Hello& hello) {
    const std::uint32_t address = peer.address.host;
    const double now = now_s();
    if (hello.version != protocolVersion) {
        refuse(peer, Refusal::Reason::version,
               "the host plays protocol version " + std::to_string(protocolVersion) +
                   ", the guest " + std::to_string(hello.version) +
                   ": both need the same version of the game");
        return;
    }
    // No code is looked at from an address that tried too many: the answer
    // then tells nothing about the code.
    if (const double wait_s = door_.waitBeforeTrying(address, now); wait_s > 0) {
        refuse(peer, Refusal::Reason::tooManyTries,
               "too many wrong codes from " + describeHost(address) + ": try again in " +
                   std::to_string(static_cast<int>(wait_s) + 1) + " s");
        door_.toldToWait(address);
        return;
    }
    // The code first: a wrong code gets the same answer whoever plays.
    if (!sameCode(hello.code, code_)) {
        door_.wrongCode(address, now);
        refuse(peer, Refusal::Reason::code, "wrong session code");
        return;
    }
    if (hello.wish == Hello::Wish::play && player_ == nullptr) {
        letIn(peer, Welcome::Role::player);
    } else if (watcherCount() < options_.watchers) {
        letIn(peer, Welcome::Role::watcher);
    } else if (options_.watchers == 0) {
        refuse(peer, Refusal::Reason::busy,
               hello.wish == Hello::Wish::watch ? "the host lets no one watch"
                                                : "the host already has a guest");
    } else {
        refuse(peer, Refusal::Reason::busy,
               player_ == nullptr ? "the host has room for no more watchers"
                                  : "the host already has a guest and " +
                                        std::to_string(options_.watchers) + " watchers");
    }
}

void ShareLink::letIn(ENetPeer& peer, Welcome::Role role) {
    visitors_.erase(&peer);
    enet_peer_timeout(&peer, 0, silentLimitMs, silentLimitMs);
    // Keys and their acknowledgements go unreliable: ENet must never hold them
    // back because the line looks busy.
    enet_peer_throttle_configure(&peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                 ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
    const double now = now_s();
    Joiner joiner;
    joiner.id = ++lastJoiner_;
    joiner.role = role;
    joiner.since_s = joiner.secondStarted_s = now;
    const Bytes welcome = encode(Welcome{protocolVersion, role});
    joiner.bytes += welcome.size();
    sendReliable(&peer, welcome);
    joiners_[&peer] = joiner;
    if (role == Welcome::Role::player) {
        player_ = &peer;
        playerKeys_ = KeyReceiver();
        keyboard_ = {};
        playerRoundTrip_s_ = peer.roundTripTime / 1000.0;
        report_("a guest joined from " + describe(peer.address));
    } else {
        report_("a watcher joined from " + describe(peer.address) + " (" +
                watching(watcherCount(), options_.watchers) + ")");
    }
    tell({News::Kind::joined, joiner.id, role});
}

void ShareLink::onJoinerMessage(ENetPeer& peer, Joiner& joiner,
                                std::span<const std::uint8_t> bytes) {
    const auto message = decodeJoinMessage(bytes);
    const auto* keys = message ? std::get_if<Keys>(&*message) : nullptr;
    if (keys == nullptr) {
        ++malformed_;  // a second hello, or nothing of ours
        return;
    }
    if (joiner.role != Welcome::Role::player) {
        // Watchers see and hear; the game takes no key of theirs.
        watcherKeys_ += keys->events.size();
        const std::string ip = describeHost(peer.address.host);
        quiet_.note("watcher keys " + ip, "refused the keys of a watcher at " + ip,
                    "key messages of the watcher at " + ip + " refused", now_s());
        return;
    }
    const double now = now_s();
    for (const NumberedKey& key : playerKeys_.take(*keys)) {
        if (keyboard_.accept(key.event, now)) {
            tell({News::Kind::key, joiner.id, Welcome::Role::player, key, key.number + 1});
        } else {
            ++droppedKeys_;
            // Handled all the same: the frame after it answers it.
            tell({News::Kind::key,
                  joiner.id,
                  Welcome::Role::player,
                  {key.number, HostEvent{}},
                  key.number + 1});
        }
    }
    const Bytes seen = encode(KeysSeen{playerKeys_.next()});
    ENetPacket* packet = enet_packet_create(seen.data(), seen.size(), ENET_PACKET_FLAG_UNSEQUENCED);
    sendTo(peer, joiner, packet);
}

void ShareLink::onDisconnect(ENetPeer& peer, enet_uint32 data) {
    visitors_.erase(&peer);
    const auto found = joiners_.find(&peer);
    if (found == joiners_.end()) return;
    const Joiner joiner = found->second;
    joiners_.erase(found);
    writeStats(joiner, now_s());
    const bool quit = data == static_cast<enet_uint32>(Goodbye::joinerQuit);
    if (&peer == player_) {
        player_ = nullptr;
        playerRoundTrip_s_ = -1;
        report_(quit ? "the guest left" : "the guest is gone (nothing heard for 5 s)");
        if (keyboard_.dropped() > 0) {
            report_("the guest sent " + std::to_string(keyboard_.dropped()) +
                    " key events more than a keyboard can; they were dropped");
        }
    } else {
        report_(std::string(quit ? "a watcher left" : "a watcher is gone (nothing heard for 5 s)") +
                " (" + watching(watcherCount(), options_.watchers) + ")");
    }
    tell({News::Kind::left, joiner.id, joiner.role});
}

std::size_t ShareLink::watcherCount() const {
    return static_cast<std::size_t>(
        std::count_if(joiners_.begin(), joiners_.end(),
                      [](const auto& j) { return j.second.role == Welcome::Role::watcher; }));
}

void ShareLink::refuse(ENetPeer& peer, Refusal::Reason reason, const std::string& text) {
    visitors_[&peer].refused = true;
    const std::string ip = describeHost(peer.address.host);
    quiet_.note("refused " + ip + " " + std::to_string(static_cast<int>(reason)),
                "refused a guest from " + describe(peer.address) + ": " + text,
                "tries from " + ip + " refused (" + text + ")", now_s());
    sendReliable(&peer, encode(Refusal{reason, protocolVersion, text}));
    enet_peer_disconnect_later(&peer, static_cast<enet_uint32>(Goodbye::refused));
    // A stranger that does not even acknowledge the refusal is gone soon.
    enet_peer_timeout(&peer, 0, strangerTimeoutMinMs, strangerTimeoutMaxMs);
}

// Strangers that linger are sent away, the traffic of the busiest second is
// kept, and the counts of what was refused are said.
int ShareLink::onTick(ENetHost& host) {
    const double now = now_s();
    int wants_ms = -1;
    const auto wantAt = [&](double at_s) {
        const int ms = std::max(1, static_cast<int>((at_s - now) * 1000) + 1);
        wants_ms = wants_ms < 0 ? ms : std::min(wants_ms, ms);
    };

    for (auto& [peer, visitor] : visitors_) {
        if (visitor.refused) continue;
        if (now - visitor.connected_s >= helloLimit_s) {
            refuse(*peer, Refusal::Reason::badHello, "no hello within 1 s");
        } else {
            wantAt(visitor.connected_s + helloLimit_s);
        }
    }
    // Connections ENet has half made (the stranger never finished its
    // handshake) would hold their place for seconds.
    for (std::size_t i = 0; i < host.peerCount; ++i) {
        ENetPeer& peer = host.peers[i];
        const bool halfMade = peer.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ||
                              peer.state == ENET_PEER_STATE_CONNECTION_PENDING ||
                              peer.state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
        if (!halfMade) {
            handshakes_.erase(&peer);
            continue;
        }
        const double since = handshakes_.try_emplace(&peer, now).first->second;
        if (now - since >= handshakeLimit_s) {
            handshakes_.erase(&peer);
            enet_peer_reset(&peer);
        } else {
            wantAt(since + handshakeLimit_s);
        }
    }

    for (auto& [peer, joiner] : joiners_) {
        if (now - joiner.secondStarted_s >= 1.0) {
            const auto rate = static_cast<std::uint64_t>(
                static_cast<double>(joiner.bytes - joiner.bytesAtSecond) /
                (now - joiner.secondStarted_s));
            joiner.busiestSecond = std::max(joiner.busiestSecond, rate);
            joiner.bytesAtSecond = joiner.bytes;
            joiner.secondStarted_s = now;
        }
        wantAt(joiner.secondStarted_s + 1.0);
    }
    if (player_ != nullptr) playerRoundTrip_s_ = player_->roundTripTime / 1000.0;

    // What the door dropped, said once a second at most: a flood wakes us for
    // every datagram.
    if (now - doorLooked_s_ >= 1.0) {
        doorLooked_s_ = now;
        door_.forEachDropped([&](std::uint32_t address, std::uint64_t count) {
            const std::string ip = describeHost(address);
            quiet_.note("door " + ip,
                        "dropping connection attempts from " + ip + ": too many tries",
                        "connection attempts from " + ip + " dropped", now, count);
        });
        door_.forget(now);
    }
    quiet_.tick(now);
    if (const auto end = quiet_.nextEnd_s()) wantAt(*end);
    if (door_.addressCount() > 0) wantAt(doorLooked_s_ + 1.0);
    return wants_ms;
}

void ShareLink::sendTo(ENetPeer& peer, Joiner& joiner, ENetPacket* packet) {
    if (packet == nullptr) return;
    const std::size_t size = packet->dataLength;
    if (enet_peer_send(&peer, 0, packet) == 0) {
        joiner.bytes += size;
    } else if (packet->referenceCount == 0) {
        enet_packet_destroy(packet);
    }
}

void ShareLink::writeStats(const Joiner& joiner, double now_s) const {
    if (options_.trafficLog.empty()) return;
    std::FILE* file = std::fopen(options_.trafficLog.c_str(), "a");
    if (file == nullptr) return;
    std::fprintf(file, "%s_s %.1f bytes %llu busiest_bytes_per_s %llu\n",
                 joiner.role == Welcome::Role::player ? "guest" : "watcher", now_s - joiner.since_s,
                 static_cast<unsigned long long>(joiner.bytes),
                 static_cast<unsigned long long>(joiner.busiestSecond));
    std::fclose(file);
}

void ShareLink::tell(const News& news) {
    std::function<void()> wake;
    {
        const std::lock_guard lock(newsLock_);
        if (news.kind == News::Kind::key) {
            const bool dropped = news.key.event.type == HostEvent::Type::none;
            // Dropped keys only move the count on: one mark for a row of them.
            if (dropped && !news_.empty() && news_.back().kind == News::Kind::key &&
                news_.back().joiner == news.joiner &&
                news_.back().key.event.type == HostEvent::Type::none) {
                news_.back().handledThrough = news.handledThrough;
                return;
            }
            if (!dropped && news_.size() >= maxQueuedKeys) {
                ++droppedKeys_;  // the game has not looked for a long while
                return;
            }
        }
        news_.push_back(news);
        wake = wake_;
    }
    if (wake) wake();
}

// ---------------------------------------------------------------- game's thread

void ShareLink::absorbNews() {
    std::deque<News> news;
    {
        const std::lock_guard lock(newsLock_);
        news.swap(news_);
    }
    for (const News& n : news) {
        switch (n.kind) {
            case News::Kind::joined: {
                if (n.role == Welcome::Role::player) {
                    player_id_ = n.joiner;
                    keysTaken_ = 0;
                    held_.reset();
                }
                if (showing_ == 0) shownFrame_ = lastFrame_;
                ++showing_;
                // The whole screen first; every change after it goes to all.
                Frame black{};
                Rows rows = *changedRows(black, shownFrame_, true);
                rows.keysTaken = keysTaken_;
                loop_->post([this, id = n.joiner, bytes = encode(rows)](ENetHost&) {
                    for (auto& [peer, joiner] : joiners_) {
                        if (joiner.id != id) continue;
                        sendTo(*peer, joiner, reliablePacket(bytes));
                        joiner.showsScreen = true;
                    }
                });
                break;
            }
            case News::Kind::key:
                if (n.joiner != player_id_) break;
                if (n.key.event.type != HostEvent::Type::none) {
                    held_.set(static_cast<std::size_t>(n.key.event.key),
                              n.key.event.type == HostEvent::Type::keyDown);
                }
                ready_.push_back({n.key.event, n.handledThrough, n.joiner});
                break;
            case News::Kind::left:
                showing_ = showing_ > 0 ? showing_ - 1 : 0;
                if (n.joiner != player_id_) break;
                // No fighter keeps walking for a player who is not there.
                for (std::size_t k = 0; k < held_.size(); ++k) {
                    if (held_.test(k))
                        ready_.push_back({{HostEvent::Type::keyUp, static_cast<PcKey>(k)}, 0, 0});
                }
                held_.reset();
                player_id_ = 0;
                break;
        }
    }
}

// To every guest that has the screen: one packet, shared.
void ShareLink::broadcast(const Bytes& bytes) {
    loop_->post([this, bytes](ENetHost&) {
        ENetPacket* packet = reliablePacket(bytes);
        if (packet == nullptr) return;
        for (auto& [peer, joiner] : joiners_) {
            if (joiner.showsScreen) sendTo(*peer, joiner, packet);
        }
        if (packet->referenceCount == 0) enet_packet_destroy(packet);
    });
}

void ShareLink::sendChangedRows(const Frame& frame) {
    absorbNews();
    lastFrame_ = frame;
    if (showing_ == 0) return;
    if (auto rows = changedRows(shownFrame_, frame, false)) {
        rows->keysTaken = keysTaken_;
        broadcast(encode(*rows));
        shownFrame_ = frame;
    }
}

void ShareLink::sendTone(const Tone& tone, double now_s) {
    absorbNews();
    if (showing_ > 0) broadcast(encode(ToneMessage{now_s, tone}));
}

void ShareLink::sendSilence(double now_s) {
    absorbNews();
    if (showing_ > 0) broadcast(encode(Silence{now_s}));
}

bool ShareLink::playerPresent() {
    absorbNews();
    return player_id_ != 0;
}

HostEvent ShareLink::nextEvent() {
    absorbNews();
    while (!ready_.empty()) {
        const Ready r = ready_.front();
        ready_.pop_front();
        if (r.joiner != 0 && r.joiner == player_id_) keysTaken_ = r.handledThrough;
        if (r.event.type != HostEvent::Type::none) return r.event;
    }
    return {};
}

}  // namespace net
