// SPDX-License-Identifier: GPL-3.0-or-later
// Host and guest over real ENet sockets on the loopback: the guest joins with
// the code and sees the host's screen and hears its tones, its keys reach the
// game with ours, and every way a guest can go wrong leaves the host playing.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "net/frame_rows.h"
#include "net/join_link.h"
#include "net/join_terminal.h"
#include "net/protocol.h"
#include "net/share_link.h"
#include "net/share_tee.h"
#include "support/net_test_host.h"

using namespace net;

namespace {

constexpr const char* code = "ABC234";
constexpr double limit_s = 10;  // a backstop only: each step comes in milliseconds

Frame patternFrame(int seed) {
    Frame f{};
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<std::uint8_t>((i / 5 + static_cast<std::size_t>(seed) * (i % 11)) % 4);
    return f;
}

HostEvent down(PcKey key, bool alone = false) {
    return {HostEvent::Type::keyDown, key, alone};
}
HostEvent up(PcKey key) {
    return {HostEvent::Type::keyUp, key, false};
}

bool sameEvent(const HostEvent& a, const HostEvent& b) {
    return a.type == b.type && a.key == b.key && a.repeatsAlone == b.repeatsAlone;
}

// The game's side: a local host seen through the tee, with the guest link.
struct HostSide {
    RealTimeHost local;
    std::mutex reportsLock;
    std::vector<std::string> reports;
    std::unique_ptr<ShareLink> link;
    std::unique_ptr<ShareTee> tee;
    std::vector<HostEvent> events;  // what the game got, in order

    HostSide() {
        link = std::make_unique<ShareLink>(Endpoint{"127.0.0.1", 0}, code,
                                           [this](const std::string& line) {
                                               const std::lock_guard lock(reportsLock);
                                               reports.push_back(line);
                                           });
        link->setWake([this] { local.wake(); });
        tee = std::make_unique<ShareTee>(local, *link);
    }
    Endpoint endpoint() const { return {"127.0.0.1", link->port()}; }

    // The game waiting, as it does between its steps, until `done`.
    bool waitUntil(const std::function<bool()>& done) {
        const double until = local.now() + limit_s;
        while (!done()) {
            if (local.now() > until) return false;
            const HostEvent e = tee->waitForEvent(local.now() + 0.05, true);
            if (e.type != HostEvent::Type::none) events.push_back(e);
        }
        return true;
    }
    bool reported(const std::string& words) {
        const std::lock_guard lock(reportsLock);
        for (const auto& r : reports) {
            if (r.find(words) != std::string::npos) return true;
        }
        return false;
    }
    std::size_t count(const HostEvent& e) const {
        return static_cast<std::size_t>(std::count_if(
            events.begin(), events.end(), [&](const HostEvent& g) { return sameEvent(g, e); }));
    }
};

// The guest's side without a window: the screen as the link's rows make it.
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

// A guest of our own making, to say what a proper guest would not.
class RawGuest {
public:
    explicit RawGuest(std::uint16_t port) {
        host_ = enet_host_create(nullptr, 1, 1, 0, 0);
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        address.port = port;
        peer_ = enet_host_connect(host_, &address, 1, 0);
    }
    ~RawGuest() {
        if (host_ != nullptr) enet_host_destroy(host_);
    }
    bool connected() {
        ENetEvent e;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            if (enet_host_service(host_, &e, 10) > 0 && e.type == ENET_EVENT_TYPE_CONNECT)
                return true;
        }
        return false;
    }
    void send(const Bytes& bytes) {
        enet_peer_send(peer_, 0, reliablePacket(bytes));
        enet_host_flush(host_);
    }
    std::optional<ShareMessage> receive() {
        ENetEvent e;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            if (enet_host_service(host_, &e, 10) > 0 && e.type == ENET_EVENT_TYPE_RECEIVE) {
                auto m = decodeShareMessage({e.packet->data, e.packet->dataLength});
                enet_packet_destroy(e.packet);
                return m;
            }
        }
        return std::nullopt;
    }
    // Answers whatever the host sent (its pings) for a while.
    void serve(double seconds) {
        ENetEvent e;
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            if (enet_host_service(host_, &e, 10) > 0 && e.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(e.packet);
            }
        }
    }
    // Gone without a word, as a machine that lost its network.
    void vanish() {
        enet_host_destroy(host_);
        host_ = nullptr;
    }

private:
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
};

}  // namespace

TEST(NetLink, AGuestSeesTheWholeScreenFirstThenOnlyTheRowsThatChangeAndHearsTheTones) {
    HostSide host;
    const Frame menu = patternFrame(1);
    host.tee->present(menu);  // before anyone joined
    JoinLink link(host.endpoint(), "abc234", {});
    ASSERT_EQ(link.join(limit_s), std::nullopt) << "the code in any letter case";
    GuestView guest;
    ASSERT_TRUE(host.waitUntil([&] {
        guest.take(link);
        return guest.frame == menu;
    }));
    EXPECT_EQ(guest.rows.front().changed.count(), 200u);
    EXPECT_TRUE(host.reported("a guest joined from 127.0.0.1"));

    Frame moved = menu;
    for (int y = 40; y < 48; ++y)
        moved[static_cast<std::size_t>(y) * screenWidth + 60] ^= 1;
    host.tee->present(moved);
    host.tee->present(moved);  // the game presents the same again: nothing goes
    const Tone tone{host.local.now() + 0.02, 880, 0.0549};
    host.tee->startTone(tone);
    ASSERT_TRUE(host.waitUntil([&] {
        guest.take(link);
        return !guest.tones.empty();
    }));
    EXPECT_EQ(guest.frame, moved);
    ASSERT_EQ(guest.rows.size(), 2u);
    EXPECT_EQ(guest.rows.back().changed.count(), 8u);
    EXPECT_EQ(guest.tones.front().tone.start, tone.start);
    EXPECT_EQ(guest.tones.front().tone.frequency, 880);
    EXPECT_EQ(guest.tones.front().tone.duration, tone.duration);
    EXPECT_EQ(host.local.tones.size(), 1u) << "the host still plays its own tones";
    EXPECT_EQ(host.local.frames.size(), 3u) << "and shows its own frames";
}

TEST(NetLink, AScreenThatDoesNotCompressStillGoesWhole) {
    HostSide host;
    JoinLink link(host.endpoint(), code, {});
    ASSERT_EQ(link.join(limit_s), std::nullopt);
    Frame noise{};
    std::uint32_t x = 12345;
    for (auto& pixel : noise) {
        x = x * 1103515245u + 12345u;
        pixel = static_cast<std::uint8_t>((x >> 16) & 3);
    }
    host.tee->present(noise);  // some 16 KB however it is packed
    GuestView guest;
    EXPECT_TRUE(host.waitUntil([&] {
        guest.take(link);
        return guest.frame == noise;
    }));
}

TEST(NetLink, GuestKeysComeWithOursAndWhatItHeldIsLetGoWhenItLeaves) {
    HostSide host;
    host.tee->present(patternFrame(2));
    {
        JoinLink link(host.endpoint(), code, {});
        ASSERT_EQ(link.join(limit_s), std::nullopt);
        link.sendKey(down(PcKey::e, true));
        host.local.type(down(PcKey::keypad8));
        link.sendKey(down(PcKey::f));
        link.sendKey(up(PcKey::f));
        ASSERT_TRUE(host.waitUntil([&] { return host.events.size() == 4; }));
        std::vector<HostEvent> theirs;
        for (const HostEvent& e : host.events) {
            if (e.key != PcKey::keypad8) theirs.push_back(e);
        }
        ASSERT_EQ(theirs.size(), 3u);
        EXPECT_TRUE(sameEvent(theirs[0], down(PcKey::e, true)));
        EXPECT_TRUE(sameEvent(theirs[1], down(PcKey::f)));
        EXPECT_TRUE(sameEvent(theirs[2], up(PcKey::f)));
    }  // the guest closes its window holding E
    ASSERT_TRUE(host.waitUntil([&] { return host.count(up(PcKey::e)) == 1; }));
    EXPECT_TRUE(host.reported("the guest left"));
    EXPECT_EQ(host.count(up(PcKey::f)), 1u) << "a key already let go is not let go again";
    EXPECT_EQ(host.count(up(PcKey::keypad8)), 0u) << "our own keys stay held";

    // The next guest may come, and gets the whole screen.
    JoinLink next(host.endpoint(), code, {});
    ASSERT_EQ(next.join(limit_s), std::nullopt);
    GuestView guest;
    EXPECT_TRUE(host.waitUntil([&] {
        guest.take(next);
        return guest.frame == patternFrame(2);
    }));
}

TEST(NetLink, AWrongCodeIsRefusedAndBothSidesSaySo) {
    HostSide host;
    JoinLink link(host.endpoint(), "ABC235", {});
    const auto why = link.join(limit_s);
    ASSERT_TRUE(why.has_value());
    EXPECT_NE(why->find("wrong session code"), std::string::npos) << *why;
    EXPECT_TRUE(host.waitUntil([&] { return host.reported("refused a guest from 127.0.0.1"); }));
    EXPECT_TRUE(host.reported("wrong session code"));
}

TEST(NetLink, OnlyOneGuestAtATime) {
    HostSide host;
    JoinLink first(host.endpoint(), code, {});
    ASSERT_EQ(first.join(limit_s), std::nullopt);
    JoinLink second(host.endpoint(), code, {});
    const auto why = second.join(limit_s);
    ASSERT_TRUE(why.has_value());
    EXPECT_NE(why->find("already has a guest"), std::string::npos) << *why;
    first.sendKey(down(PcKey::tab));
    EXPECT_TRUE(host.waitUntil([&] { return host.count(down(PcKey::tab)) == 1; }));
}

TEST(NetLink, AGuestOfAnotherVersionIsToldWhy) {
    HostSide host;
    RawGuest guest(host.link->port());
    ASSERT_TRUE(guest.connected());
    guest.send(encode(Hello{protocolVersion + 1, code}));
    const auto answer = guest.receive();
    ASSERT_TRUE(answer && std::holds_alternative<Refusal>(*answer));
    const auto& refusal = std::get<Refusal>(*answer);
    EXPECT_EQ(refusal.reason, Refusal::Reason::version);
    EXPECT_EQ(refusal.hostVersion, protocolVersion);
    EXPECT_NE(refusal.text.find("version " + std::to_string(protocolVersion)), std::string::npos)
        << refusal.text;
    EXPECT_NE(refusal.text.find(std::to_string(protocolVersion + 1)), std::string::npos)
        << refusal.text;
    EXPECT_TRUE(host.waitUntil([&] { return host.reported("refused a guest"); }));
}

TEST(NetLink, MalformedMessagesAreDroppedAndCountedAndTheGuestPlaysOn) {
    HostSide host;
    RawGuest guest(host.link->port());
    ASSERT_TRUE(guest.connected());
    guest.send(encode(Hello{protocolVersion, code}));
    const auto welcome = guest.receive();
    ASSERT_TRUE(welcome && std::holds_alternative<Welcome>(*welcome));
    guest.send({0x02, 0x00, 0x55, 0x00});              // no such key
    guest.send({0x83, 0x01});                          // a host's message
    guest.send(encode(Hello{protocolVersion, code}));  // a second hello
    guest.send(encode(KeyMessage{down(PcKey::space)}));
    ASSERT_TRUE(host.waitUntil([&] { return !host.events.empty(); }));
    EXPECT_EQ(host.events.size(), 1u);
    EXPECT_TRUE(sameEvent(host.events.front(), down(PcKey::space)));
    EXPECT_EQ(host.link->malformedCount(), 3u);
}

TEST(NetLink, AGuestNotHeardFor5SecondsIsGoneAndItsKeysAreLetGo) {
    HostSide host;
    RawGuest guest(host.link->port());
    ASSERT_TRUE(guest.connected());
    guest.send(encode(Hello{protocolVersion, code}));
    ASSERT_TRUE(guest.receive());
    guest.send(encode(KeyMessage{down(PcKey::s)}));
    ASSERT_TRUE(host.waitUntil([&] { return host.count(down(PcKey::s)) == 1; }));
    guest.serve(0.6);  // the host's last ping answered: from here on, silence
    const double vanished = host.local.now();
    guest.vanish();
    ASSERT_TRUE(host.waitUntil([&] { return host.count(up(PcKey::s)) == 1; }));
    EXPECT_GT(host.local.now() - vanished, 4.0) << "not before 5 s of silence";
    EXPECT_TRUE(host.reported("nothing heard for 5 s"));

    JoinLink next(host.endpoint(), code, {});
    EXPECT_EQ(next.join(limit_s), std::nullopt) << "the host takes a new guest";
}

TEST(NetLink, TheGuestShowsTheHostsGameSendsItsKeysAndEndsWhenTheHostQuits) {
    HostSide host;
    RealTimeHost terminal;
    JoinLink link(host.endpoint(), code, [&] { terminal.wake(); });
    ASSERT_EQ(link.join(limit_s), std::nullopt);
    int status = -1;
    std::thread guest([&] {
        std::ostringstream out;
        status = runJoinTerminal(terminal, link, {}, out);
    });
    const Frame menu = patternFrame(3);
    host.tee->present(menu);
    const Tone tone{host.local.now(), 523, 0.11};
    host.tee->startTone(tone);
    terminal.type(down(PcKey::q));
    terminal.type(up(PcKey::q));
    ASSERT_TRUE(host.waitUntil([&] { return host.count(up(PcKey::q)) == 1; }));
    EXPECT_EQ(host.count(down(PcKey::q)), 1u);
    host.tee.reset();
    host.link.reset();  // the host quits
    guest.join();
    EXPECT_EQ(status, 0);
    ASSERT_FALSE(terminal.frames.empty());
    EXPECT_EQ(terminal.frames.back(), menu);
    ASSERT_EQ(terminal.tones.size(), 1u);
    EXPECT_EQ(terminal.tones[0].frequency, 523);
    EXPECT_TRUE(terminal.displayClosed);
}

TEST(NetToneClock, TonesKeepTheirSpacingALittleLaterAndNeverOverlap) {
    ToneClock clock(0.05);
    // The host's clock is 1000 s ahead; the first message took 30 ms.
    const Tone a = clock.place({2000.0, Tone{2000.0, 440, 0.1}}, 1000.03);
    EXPECT_DOUBLE_EQ(a.start, 1000.08);
    // A faster message: the clocks are closer than the first one told.
    const Tone b = clock.place({2000.1, Tone{2000.1, 660, 0.1}}, 1000.11);
    EXPECT_DOUBLE_EQ(b.start, 1000.18) << "not before the tone before it ends";
    const Tone c = clock.place({2000.5, Tone{2000.6, 0, 0.2}}, 1000.52);
    EXPECT_DOUBLE_EQ(c.start, 1000.66) << "the faster message's reckoning holds";
    EXPECT_DOUBLE_EQ(c.duration, 0.2);
    EXPECT_EQ(c.frequency, 0);
}
