// SPDX-License-Identifier: GPL-3.0-or-later
// Host and guest over real ENet sockets on the loopback: the guest joins with
// the code and sees the host's screen and hears its tones, its keys reach the
// game with ours, and every way a guest can go wrong leaves the host playing.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "net/join_terminal.h"
#include "support/net_sides.h"

using namespace nettest;

// Runs a host and its guests in one process over loopback sockets and checks what each side sees
// of the other. Frames and tones go in through host.tee, which also passes them to the host's own
// terminal, and come out of the guest's link into a GuestView; keys go the other way into
// host.got. Delivery takes time, so the tests poll with waitUntil before they compare. RawGuest
// sends single protocol messages where a test needs a guest that misbehaves, and the last test
// checks ToneClock with plain numbers and no sockets.
TEST(NetLink, AGuestSeesTheWholeScreenFirstThenOnlyTheRowsThatChangeAndHearsTheTones) {
    HostSide host;
    const Frame menu = patternFrame(1);
    host.tee->present(menu);  // before anyone joined
    const auto link = joinLink(host.endpoint(), "abc234");
    const auto role = link->join(limit_s);
    ASSERT_TRUE(role) << role.error() << " (the code in any letter case)";
    EXPECT_EQ(*role, Welcome::Role::player);
    GuestView guest;
    ASSERT_TRUE(host.waitUntil([&] {
        guest.take(*link);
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
        guest.take(*link);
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
    const auto link = joinLink(host.endpoint());
    ASSERT_TRUE(link->join(limit_s));
    Frame noise{};
    std::uint32_t x = 12345;
    for (auto& pixel : noise) {
        // The low bits of such a generator repeat after a few steps, so the pixel comes from bits
        // 16 and 17, giving values 0 to 3. The fixed start makes the picture the same on every
        // run.
        x = x * 1103515245u + 12345u;
        pixel = static_cast<std::uint8_t>((x >> 16) & 3);
    }
    host.tee->present(noise);  // some 16 KB however it is packed
    GuestView guest;
    EXPECT_TRUE(host.waitUntil([&] {
        guest.take(*link);
        return guest.frame == noise;
    }));
}

TEST(NetLink, GuestKeysComeWithOursAndWhatItHeldIsLetGoWhenItLeaves) {
    HostSide host;
    host.tee->present(patternFrame(2));
    {
        // The link lives only in this block: its destruction at the closing brace is how the guest
        // leaves.
        const auto link = joinLink(host.endpoint());
        ASSERT_TRUE(link->join(limit_s));
        EXPECT_EQ(link->sendKey(down(PcKey::e, true)), 0u);
        // The host's own key takes no number from the guest's stream, so the guest's next key is
        // still 1.
        host.local.type(down(PcKey::keypad8));
        EXPECT_EQ(link->sendKey(down(PcKey::f)), 1u);
        EXPECT_EQ(link->sendKey(up(PcKey::f)), 2u);
        ASSERT_TRUE(host.waitUntil([&] { return host.got.size() == 4; }));
        std::vector<HostEvent> theirs;
        // Nothing fixes where the host's own key lands among the guest's, so it is taken out
        // before the order is checked.
        for (const HostEvent& e : host.events()) {
            if (e.key != PcKey::keypad8) theirs.push_back(e);
        }
        ASSERT_EQ(theirs.size(), 3u);
        EXPECT_TRUE(sameEvent(theirs[0], down(PcKey::e, true)));
        EXPECT_TRUE(sameEvent(theirs[1], down(PcKey::f)));
        EXPECT_TRUE(sameEvent(theirs[2], up(PcKey::f)));
    }  // the guest closes its window holding E
    // The guest never sent a release for E; the host has to make it up, or the game would see the
    // key held for good.
    ASSERT_TRUE(host.waitUntil([&] { return host.count(up(PcKey::e)) == 1; }));
    EXPECT_TRUE(host.reported("the guest left"));
    EXPECT_EQ(host.count(up(PcKey::f)), 1u) << "a key already let go is not let go again";
    EXPECT_EQ(host.count(up(PcKey::keypad8)), 0u) << "our own keys stay held";

    // The next guest may come, and gets the whole screen.
    const auto next = joinLink(host.endpoint());
    ASSERT_TRUE(next->join(limit_s));
    GuestView guest;
    // The frame was presented before either guest came and is not presented again, so the host
    // must have kept it.
    EXPECT_TRUE(host.waitUntil([&] {
        guest.take(*next);
        return guest.frame == patternFrame(2);
    }));
}

TEST(NetLink, AWrongCodeIsRefusedAndBothSidesSaySo) {
    HostSide host;
    // Only the last character differs from the right code, so a comparison that stops early would
    // let this guest in.
    const auto link = joinLink(host.endpoint(), "ABC235");
    const auto why = link->join(limit_s);
    ASSERT_FALSE(why);
    EXPECT_NE(why.error().find("wrong session code"), std::string::npos) << why.error();
    EXPECT_TRUE(host.waitUntil([&] { return host.reported("refused a guest from 127.0.0.1"); }));
    EXPECT_TRUE(host.reported("wrong session code"));
}

TEST(NetLink, OnlyOneGuestAtATime) {
    HostSide host;
    const auto first = joinLink(host.endpoint());
    ASSERT_TRUE(first->join(limit_s));
    const auto second = joinLink(host.endpoint());
    const auto why = second->join(limit_s);
    ASSERT_FALSE(why);
    EXPECT_NE(why.error().find("already has a guest"), std::string::npos) << why.error();
    // The refusal must not disturb the guest already there, so its key still has to reach the
    // game.
    first->sendKey(down(PcKey::tab));
    EXPECT_TRUE(host.waitUntil([&] { return host.count(down(PcKey::tab)) == 1; }));
}

TEST(NetLink, AGuestOfAnotherVersionIsToldWhy) {
    HostSide host;
    RawGuest guest(host.link->port());
    ASSERT_TRUE(guest.connected());
    // A raw guest is needed here because the version is chosen by hand, one above the host's own.
    guest.send(encode(Hello{protocolVersion + 1, code}));
    const auto answer = guest.receive();
    ASSERT_TRUE(answer && std::holds_alternative<Refusal>(*answer));
    const auto& refusal = std::get<Refusal>(*answer);
    EXPECT_EQ(refusal.reason, Refusal::Reason::version);
    EXPECT_EQ(refusal.hostVersion, protocolVersion);
    // The text must name both versions, so that the person refused can tell which side differs.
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
    guest.send({0x03, 0, 0, 0, 0, 1, 0x00, 0x55, 0x00});  // no such key
    guest.send({0x83, 0x01});                             // a host's message
    guest.send(encode(Hello{protocolVersion, code}));     // a second hello
    // Sent last, so its arrival shows that the bad messages were dealt with. It is numbered 0 and
    // still accepted, which shows that none of them moved the expected key number on.
    guest.send(encode(Keys{0, {down(PcKey::space)}}));
    ASSERT_TRUE(host.waitUntil([&] { return !host.got.empty(); }));
    EXPECT_EQ(host.got.size(), 1u);
    EXPECT_TRUE(sameEvent(host.got.front().event, down(PcKey::space)));
    EXPECT_EQ(host.link->malformedCount(), 3u);
}

TEST(NetLink, AGuestNotHeardFor5SecondsIsGoneAndItsKeysAreLetGo) {
    HostSide host;
    RawGuest guest(host.link->port());
    ASSERT_TRUE(guest.connected());
    guest.send(encode(Hello{protocolVersion, code}));
    ASSERT_TRUE(guest.receive());
    guest.send(encode(Keys{0, {down(PcKey::s)}}));
    ASSERT_TRUE(host.waitUntil([&] { return host.count(down(PcKey::s)) == 1; }));
    guest.serve(0.6);  // the host's last ping answered: from here on, silence
    const double vanished = host.local.now();
    guest.vanish();
    ASSERT_TRUE(host.waitUntil([&] { return host.count(up(PcKey::s)) == 1; }));
    // The bound is below 5 because the host counts from the last thing it heard, which came before
    // vanished was read.
    EXPECT_GT(host.local.now() - vanished, 4.0) << "not before 5 s of silence";
    EXPECT_TRUE(host.reported("nothing heard for 5 s"));

    const auto next = joinLink(host.endpoint());
    EXPECT_TRUE(next->join(limit_s)) << "the host takes a new guest";
}

TEST(NetLink, TheGuestShowsTheHostsGameSendsItsKeysAndEndsWhenTheHostQuits) {
    HostSide host;
    RealTimeHost terminal;
    // The callback wakes the terminal when the link has something for it. It holds terminal by
    // reference, so terminal is declared first and outlives the link.
    const auto link = joinLink(host.endpoint(), code, Hello::Wish::play, [&] { terminal.wake(); });
    ASSERT_TRUE(link->join(limit_s));
    int status = -1;
    // runJoinTerminal keeps its thread until the session ends, so the guest runs beside the test,
    // which plays the host.
    std::thread guest([&] {
        std::ostringstream out;
        status = runJoinTerminal(terminal, *link, {}, out);
    });
    const Frame menu = patternFrame(3);
    host.tee->present(menu);
    const Tone tone{host.local.now(), 523, 0.11};
    host.tee->startTone(tone);
    terminal.type(down(PcKey::q));
    terminal.type(up(PcKey::q));
    // Waiting for the release makes sure both key events have crossed before the host is taken
    // down.
    ASSERT_TRUE(host.waitUntil([&] { return host.count(up(PcKey::q)) == 1; }));
    EXPECT_EQ(host.count(down(PcKey::q)), 1u);
    host.tee.reset();
    host.link.reset();  // the host quits
    // status and the terminal's records are written by the guest's thread, so they are read only
    // after this join. A host that quits counts as a normal end, status 0.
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
    // This message alone would give -999.98, but the smallest difference so far is kept: 2000.6 -
    // 999.99 + 0.05 = 1000.66.
    const Tone c = clock.place({2000.5, Tone{2000.6, 0, 0.2}}, 1000.52);
    EXPECT_DOUBLE_EQ(c.start, 1000.66) << "the faster message's reckoning holds";
    EXPECT_DOUBLE_EQ(c.duration, 0.2);
    EXPECT_EQ(c.frequency, 0);
}
