// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/share_link.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <type_traits>

#include "net/frame_rows.h"

namespace net {

namespace {

constexpr std::size_t maxPeers = 8;  // one guest, and room to tell the others why not
constexpr enet_uint32 silentLimitMs = 5000;
constexpr double helloLimit_s = 5.0;
constexpr std::size_t maxQueuedKeys = 256;  // far more than hands can type between two waits
constexpr std::uint64_t udpIpHeaderBytes = 28;
constexpr std::size_t maxGuestWaitingBytes = 64 * 1024;
// Long enough for the last packets and the goodbye to cross a slow line.
constexpr double goodbyeLimit_s = 2.0;

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::uint64_t wireBytes(const ENetHost& host) {
    return host.totalSentData + udpIpHeaderBytes * host.totalSentPackets;
}

}  // namespace

ShareLink::ShareLink(const Endpoint& listen, std::string sessionCode, Report report)
    : code_(std::move(sessionCode)), report_(std::move(report)) {
    ENetAddress address{};
    std::string error;
    if (!resolve(listen, address, error)) throw std::runtime_error(error);
    ENetHost* host = enet_host_create(&address, maxPeers, 1, 0, 0);
    if (host == nullptr) {
        throw std::runtime_error(
            "cannot listen on " +
            (listen.address.empty() ? std::string("port ") : listen.address + ":") +
            std::to_string(listen.port) + " (is it in use?)");
    }
    // A guest sends keys of four bytes: a guest that sends more than it could
    // ever mean holds up no more of our memory than this.
    host->maximumWaitingData = maxGuestWaitingBytes;
    loop_ = std::make_unique<NetLoop>(host, [this](ENetHost& h, ENetEvent& e) { onEvent(h, e); });
    loop_->setTick([this](ENetHost& h) { onTick(h); });
}

ShareLink::~ShareLink() {
    loop_->stop(
        [this](ENetHost& host) {
            if (guest_ != nullptr) writeStats(host);
            guest_ = nullptr;  // its goodbye's answer is no news
            for (std::size_t i = 0; i < host.peerCount; ++i) {
                ENetPeer& peer = host.peers[i];
                if (peer.state == ENET_PEER_STATE_DISCONNECTED) continue;
                // After what is on its way: the guest sees the last screen.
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

// ---------------------------------------------------------------- network thread

void ShareLink::onEvent(ENetHost& host, ENetEvent& event) {
    ENetPeer& peer = *event.peer;
    switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            enet_peer_timeout(&peer, 0, silentLimitMs, silentLimitMs);
            visitors_[&peer] = Visitor{steadySeconds(), false};
            break;
        case ENET_EVENT_TYPE_RECEIVE: {
            const auto visitor = visitors_.find(&peer);
            if (visitor == visitors_.end() || visitor->second.refused) break;
            const auto message = decodeJoinMessage({event.packet->data, event.packet->dataLength});
            if (!message) {
                ++malformed_;
                if (&peer != guest_)
                    refuse(peer, Refusal::Reason::badHello, "that was not a hello of this game");
                break;
            }
            if (const auto* hello = std::get_if<Hello>(&*message)) {
                if (&peer == guest_) {
                    ++malformed_;  // a second hello means nothing
                } else {
                    onHello(peer, *hello);
                }
            } else if (&peer == guest_) {
                tell({News::Kind::key, guestGeneration_, std::get<KeyMessage>(*message).event});
            } else {
                ++malformed_;
                refuse(peer, Refusal::Reason::badHello, "keys before a hello");
            }
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT: {
            visitors_.erase(&peer);
            if (&peer == guest_) {
                writeStats(host);
                guestGone(event.data == static_cast<enet_uint32>(Goodbye::joinerQuit)
                              ? "the guest left"
                              : "the guest is gone (nothing heard for 5 s)");
            }
            break;
        }
        case ENET_EVENT_TYPE_NONE:
            break;
    }
}

void ShareLink::onHello(ENetPeer& peer, const Hello& hello) {
    if (hello.version != protocolVersion) {
        refuse(peer, Refusal::Reason::version,
               "the host plays protocol version " + std::to_string(protocolVersion) +
                   ", the guest " + std::to_string(hello.version) +
                   ": both need the same version of the game");
    } else if (!sameCode(hello.code, code_)) {
        refuse(peer, Refusal::Reason::code, "wrong session code");
    } else if (guest_ != nullptr) {
        refuse(peer, Refusal::Reason::busy, "the host already has a guest");
    } else {
        guest_ = &peer;
        guestGeneration_ = ++lastGeneration_;
        sendReliable(&peer, encode(Welcome{}));
        ENetHost& host = *peer.host;
        guestSince_s_ = secondStarted_s_ = steadySeconds();
        bytesAtJoin_ = host.totalSentData;
        datagramsAtJoin_ = host.totalSentPackets;
        bytesAtSecond_ = wireBytes(host);
        peak_ = 0;
        report_("a guest joined from " + describe(peer.address));
        tell({News::Kind::joined, guestGeneration_, {}});
    }
}

void ShareLink::refuse(ENetPeer& peer, Refusal::Reason reason, const std::string& text) {
    visitors_[&peer].refused = true;
    report_("refused a guest from " + describe(peer.address) + ": " + text);
    sendReliable(&peer, encode(Refusal{reason, protocolVersion, text}));
    enet_peer_disconnect_later(&peer, static_cast<enet_uint32>(Goodbye::refused));
}

// A visitor that never says hello is sent away, and the traffic of the busiest
// second is kept.
void ShareLink::onTick(ENetHost& host) {
    const double now_s = steadySeconds();
    for (auto& [peer, visitor] : visitors_) {
        if (peer == guest_ || visitor.refused || now_s - visitor.connected_s < helloLimit_s)
            continue;
        refuse(*peer, Refusal::Reason::badHello, "no hello within 5 s");
    }
    if (guest_ != nullptr && now_s - secondStarted_s_ >= 1.0) {
        const std::uint64_t total = wireBytes(host);
        const auto rate = static_cast<std::uint64_t>(static_cast<double>(total - bytesAtSecond_) /
                                                     (now_s - secondStarted_s_));
        peak_ = std::max(peak_, rate);
        bytesAtSecond_ = total;
        secondStarted_s_ = now_s;
    }
}

void ShareLink::guestGone(const std::string& how) {
    report_(how);
    tell({News::Kind::left, guestGeneration_, {}});
    guest_ = nullptr;
    guestGeneration_ = 0;
}

void ShareLink::writeStats(ENetHost& host) {
    if (statsPath_.empty()) return;
    std::FILE* file = std::fopen(statsPath_.c_str(), "a");
    if (file == nullptr) return;
    const double seconds = steadySeconds() - guestSince_s_;
    const std::uint64_t bytes = host.totalSentData - bytesAtJoin_;
    const std::uint64_t datagrams = host.totalSentPackets - datagramsAtJoin_;
    const std::uint64_t wire = bytes + udpIpHeaderBytes * datagrams;
    std::fprintf(
        file, "guest_s %.1f bytes %llu datagrams %llu wire_bytes %llu peak_wire_bytes_per_s %llu\n",
        seconds, static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(datagrams),
        static_cast<unsigned long long>(wire), static_cast<unsigned long long>(peak_));
    std::fclose(file);
}

void ShareLink::tell(News news) {
    std::function<void()> wake;
    {
        const std::lock_guard lock(newsLock_);
        if (news.kind == News::Kind::key && news_.size() >= maxQueuedKeys) {
            ++malformed_;  // a flood, not a player
            return;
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
            case News::Kind::joined:
                generation_ = n.generation;
                held_.reset();
                guestFrame_.fill(0);
                if (haveFrame_) {
                    if (const auto rows = changedRows(guestFrame_, lastFrame_, true))
                        send(encode(*rows));
                    guestFrame_ = lastFrame_;
                }
                break;
            case News::Kind::key:
                if (n.generation != generation_) break;
                held_.set(static_cast<std::size_t>(n.event.key),
                          n.event.type == HostEvent::Type::keyDown);
                ready_.push_back(n.event);
                break;
            case News::Kind::left:
                if (n.generation != generation_) break;
                // No fighter keeps walking for a player who is not there.
                for (std::size_t k = 0; k < held_.size(); ++k) {
                    if (held_.test(k))
                        ready_.push_back({HostEvent::Type::keyUp, static_cast<PcKey>(k)});
                }
                held_.reset();
                generation_ = 0;
                break;
        }
    }
}

void ShareLink::send(const Bytes& bytes) {
    loop_->post([this, generation = generation_, bytes](ENetHost&) {
        // Meant for a guest who has left meanwhile: the next gets its own screen.
        if (guest_ == nullptr || generation != guestGeneration_) return;
        sendReliable(guest_, bytes);
    });
}

void ShareLink::sendChangedRows(const Frame& frame) {
    absorbNews();
    lastFrame_ = frame;
    haveFrame_ = true;
    if (generation_ == 0) return;
    if (const auto rows = changedRows(guestFrame_, frame, false)) {
        send(encode(*rows));
        guestFrame_ = frame;
    }
}

void ShareLink::sendTone(const Tone& tone, double now_s) {
    absorbNews();
    if (generation_ == 0) return;
    send(encode(ToneMessage{now_s, tone}));
}

void ShareLink::sendSilence(double now_s) {
    absorbNews();
    if (generation_ != 0) send(encode(Silence{now_s}));
}

HostEvent ShareLink::nextEvent() {
    absorbNews();
    if (ready_.empty()) return {};
    const HostEvent event = ready_.front();
    ready_.pop_front();
    return event;
}

}  // namespace net
