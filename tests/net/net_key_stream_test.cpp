// SPDX-License-Identifier: GPL-3.0-or-later
// The player's keys over a line that loses, doubles and reorders: each one
// taken once and in order, a lost message costing nothing when the next one
// comes; and never more from a guest than a keyboard gives.
#include <gtest/gtest.h>

#include <random>

#include "net/key_stream.h"
#include "net/keyboard_limit.h"

using namespace net;

namespace {

// Checks both ends of the key line without a network. KeySender numbers keys and puts those not
// yet acknowledged into each message, KeyReceiver hands over just the ones it has not had, and the
// test closes the circle by giving receiver.next() to sender.seen(). Losing a message therefore
// means simply not calling take with it. The last two tests feed KeyboardLimit events with made-up
// times, so its rate can be checked without waiting.
HostEvent press(PcKey key) {
    return {HostEvent::Type::keyDown, key, false};
}
HostEvent release(PcKey key) {
    return {HostEvent::Type::keyUp, key, false};
}

}  // namespace

TEST(NetKeyStream, AMessageLostIsMadeGoodByTheNextOne) {
    KeySender sender;
    KeyReceiver receiver;
    // Numbers must start at 0 here, as both ends were built without a first number. add returns
    // false for a number out of turn, so each call is asserted.
    ASSERT_TRUE(sender.add({0, press(PcKey::e)}));
    const Keys lost = *sender.message();  // never arrives
    EXPECT_EQ(lost.events.size(), 1u);
    ASSERT_TRUE(sender.add({1, release(PcKey::e)}));
    const Keys next = *sender.message();
    EXPECT_EQ(next.first, 0u) << "the unseen key rides along";
    ASSERT_EQ(next.events.size(), 2u);
    const auto taken = receiver.take(next);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].number, 0u);
    EXPECT_EQ(taken[0].event.type, HostEvent::Type::keyDown);
    EXPECT_EQ(taken[1].number, 1u);
    EXPECT_EQ(taken[1].event.type, HostEvent::Type::keyUp);
    EXPECT_TRUE(receiver.take(next).empty()) << "a message that comes twice gives nothing again";
    EXPECT_TRUE(receiver.take(lost).empty()) << "nor one that comes late";

    // receiver.next() is the number wanted next, here 2, so it acknowledges keys 0 and 1 together.
    // With nothing left unacknowledged, message() gives no message rather than an empty one.
    sender.seen(receiver.next());
    EXPECT_FALSE(sender.waiting());
    EXPECT_FALSE(sender.message());
}

TEST(NetKeyStream, EveryKeyArrivesOnceInOrderWhateverTheLineDoes) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> chance(0, 1);
    KeySender sender;
    KeyReceiver receiver;
    std::vector<std::uint32_t> numbers;
    std::vector<Keys> inFlight;
    for (std::uint32_t n = 0; n < 2000; ++n) {
        // Even numbers press and odd ones release, so the stream stays a plausible one for a
        // single key.
        ASSERT_TRUE(sender.add({n, n % 2 ? release(PcKey::d) : press(PcKey::d)}));
        inFlight.push_back(*sender.message());
        // A third lost, the rest late by up to three messages, some twice.
        std::shuffle(inFlight.end() - std::min<std::ptrdiff_t>(3, std::ssize(inFlight)),
                     inFlight.end(), random);
        if (chance(random) < 0.6) {
            for (const NumberedKey& k : receiver.take(inFlight.front()))
                numbers.push_back(k.number);
            // The result is thrown away on purpose: if the repeat gave a key again for the first
            // time, that key would be missing from numbers and the count of 2000 would fall short.
            if (chance(random) < 0.1) receiver.take(inFlight.front());
            // Acknowledgements get lost too. Until one arrives the sender goes on repeating old
            // keys, which the receiver has to skip.
            if (chance(random) < 0.5) sender.seen(receiver.next());
        }
        inFlight.erase(inFlight.begin());
    }
    // The line is good from here on, and the backlog drains at up to sixteen keys a message: 40
    // waiting keys would go as 16, 16 and 8. Acknowledging inside the loop is what ends it, since
    // message() otherwise starts at the same key again.
    while (sender.waiting()) {
        for (const NumberedKey& k : receiver.take(*sender.message()))
            numbers.push_back(k.number);
        sender.seen(receiver.next());
    }
    ASSERT_EQ(numbers.size(), 2000u);
    for (std::uint32_t n = 0; n < 2000; ++n)
        ASSERT_EQ(numbers[n], n);
}

TEST(NetKeyStream, AMessageHoldsAtMostSixteenTheOldestFirst) {
    KeySender sender;
    for (std::uint32_t n = 0; n < 40; ++n)
        ASSERT_TRUE(sender.add({n, press(PcKey::a)}));
    EXPECT_FALSE(sender.add({7, press(PcKey::a)})) << "a number out of turn is not kept";
    const Keys keys = *sender.message();
    EXPECT_EQ(keys.first, 0u);
    EXPECT_EQ(keys.events.size(), maxKeysPerMessage);
    sender.seen(100);  // beyond what was sent: changes nothing
    EXPECT_EQ(sender.message()->first, 0u);
    // Of the keys 0 to 39 this acknowledges 0 to 29, which leaves 30 to 39: ten keys, fewer than a
    // full message.
    sender.seen(30);
    EXPECT_EQ(sender.message()->first, 30u);
    EXPECT_EQ(sender.message()->events.size(), 10u);
    sender.seen(20);  // from before
    EXPECT_EQ(sender.message()->first, 30u);
}

TEST(NetKeyStream, AMessageWithAGapBeforeItGivesNothing) {
    KeyReceiver receiver;
    // The receiver still waits for 0, so a message starting at 5 must not move next() on;
    // otherwise keys 0 to 4 would be refused when they came.
    EXPECT_TRUE(receiver.take(Keys{5, {press(PcKey::a)}}).empty());
    EXPECT_EQ(receiver.next(), 0u);
    EXPECT_EQ(receiver.take(Keys{0, {press(PcKey::a)}}).size(), 1u);
}

TEST(NetKeyStream, NumbersGoOnPastTheirWrap) {
    const std::uint32_t late = 0xFFFFFFFEu;  // four thousand million keys into a game
    KeySender sender(late);
    KeyReceiver receiver(late);
    std::vector<std::uint32_t> numbers;
    // Unsigned addition wraps: late + 1 is 0xFFFFFFFF and late + 2 is 0.
    for (std::uint32_t i = 0; i < 5; ++i)
        ASSERT_TRUE(sender.add({late + i, press(PcKey::a)}));
    for (const NumberedKey& k : receiver.take(*sender.message()))
        numbers.push_back(k.number);
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{late, late + 1, 0, 1, 2}));
    // This acknowledges 3 while the oldest waiting key is 0xFFFFFFFE. A plain less-than would take
    // 3 for an old number and keep all five keys waiting.
    sender.seen(receiver.next());
    EXPECT_FALSE(sender.waiting());
    EXPECT_EQ(receiver.next(), 3u);
    EXPECT_TRUE(receiver.take(Keys{late, {press(PcKey::a)}}).empty()) << "from before the wrap";
}

TEST(NetKeyboardLimit, AKeyboardsWorthGetsThroughAndNoMore) {
    KeyboardLimit keyboard;
    // A person tapping ten a second for ten seconds: every key gets through.
    double t = 0;
    int accepted = 0;
    for (int i = 0; i < 100; ++i, t += 0.1) {
        // accept gives true for an event let through, which adds 1. Each release comes 0.05 s
        // before the next press, so the key is up again in time.
        accepted += keyboard.accept(press(PcKey::keypad4), t);
        accepted += keyboard.accept(release(PcKey::keypad4), t + 0.05);
    }
    EXPECT_EQ(accepted, 200);
    EXPECT_EQ(keyboard.dropped(), 0u);

    // 50,000 events in 5 s: no more presses than 12 at once and 12 a second.
    KeyboardLimit flooded;
    int presses = 0;
    for (int i = 0; i < 50000; ++i) {
        // The events are 0.1 ms apart, 25,000 presses in all, and the clock starts at 100 to show
        // that it need not start at 0.
        const double at = 100 + i * 5.0 / 50000;
        const HostEvent e = i % 2 == 0 ? press(PcKey::keypad4) : release(PcKey::keypad4);
        if (flooded.accept(e, at) && e.type == HostEvent::Type::keyDown) ++presses;
    }
    // 12 at once and 60 over the five seconds make 72, with one to spare for rounding at the edge.
    // The lower bound catches a limit that is too strict.
    EXPECT_LE(presses, 12 + 12 * 5 + 1);
    EXPECT_GE(presses, 12 * 5);
    // At most 73 presses pass, each with at most one release, so no more than 146 events get
    // through and at least 49,854 are dropped.
    EXPECT_GT(flooded.dropped(), 49000u);
}

TEST(NetKeyboardLimit, AKeyGoesDownOnlyWhileUpAndUpOnlyWhileDown) {
    KeyboardLimit keyboard;
    EXPECT_FALSE(keyboard.accept(release(PcKey::e), 0)) << "up before down";
    EXPECT_TRUE(keyboard.accept(press(PcKey::e), 0));
    EXPECT_FALSE(keyboard.accept(press(PcKey::e), 0.01)) << "held: the PC repeats it itself";
    EXPECT_TRUE(keyboard.accept(press(PcKey::tab), 0.02)) << "two keys at once";
    // The refused repeat must leave the key held, or its real release at 0.5 would be refused as
    // well.
    EXPECT_TRUE(keyboard.held().test(static_cast<std::size_t>(PcKey::e)));
    EXPECT_TRUE(keyboard.accept(release(PcKey::e), 0.5));
    EXPECT_FALSE(keyboard.accept(release(PcKey::e), 0.6));
    // The three are the release before any press, the repeated press and the second release.
    EXPECT_EQ(keyboard.dropped(), 3u);
}
