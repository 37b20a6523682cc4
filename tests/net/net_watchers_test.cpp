// SPDX-License-Identifier: GPL-3.0-or-later
// Watchers over real ENet sockets on the loopback: up to N more guests with the
// code see and hear everything the player does, the host refuses every key of
// theirs, and the player's place stays the player's.
#include <gtest/gtest.h>

#include "support/net_sides.h"

using namespace nettest;

// Four guests come in turn, and the order matters: the first takes the place to play, the next two
// fill both places to watch, and the fourth finds none left. Only then are the changed picture,
// the tone and the player's key sent.
TEST(NetWatchers, WatchersSeeAndHearEverythingAndTheirKeysAreRefused) {
    ShareOptions options;
    options.watchers = 2;
    HostSide host(options);
    host.tee->present(patternFrame(1));
    const auto player = joinLink(host.endpoint());
    const auto first = player->join(limit_s);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, Welcome::Role::player);
    const auto watcher = joinLink(host.endpoint());
    const auto second = watcher->join(limit_s);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, Welcome::Role::watcher) << "someone plays already";
    EXPECT_TRUE(host.reported("a watcher joined from 127.0.0.1"));
    EXPECT_TRUE(host.reported("(1 of 2 watching)"));

    // A watcher of our own making that sends keys all the same.
    RawGuest sneaky(host.link->port(), "127.0.0.2");
    ASSERT_TRUE(sneaky.connected());
    sneaky.send(encode(Hello{protocolVersion, code, Hello::Wish::watch}));
    const auto welcome = sneaky.receive();
    ASSERT_TRUE(welcome && std::holds_alternative<Welcome>(*welcome));
    EXPECT_EQ(std::get<Welcome>(*welcome).role, Welcome::Role::watcher);
    // An ordinary link refuses a watcher's key itself, as sendKey shows on the next line. This
    // guest writes the message directly, so the key reaches the host and has to be turned away
    // there.
    sneaky.send(encode(Keys{0, {down(PcKey::keypad4), up(PcKey::keypad4)}}), false);
    EXPECT_FALSE(watcher->sendKey(down(PcKey::tab))) << "a watcher's game sends no key";

    const auto late = joinLink(host.endpoint());
    const auto full = late->join(limit_s);
    ASSERT_FALSE(full);
    EXPECT_NE(full.error().find("already has a guest and 2 watchers"), std::string::npos)
        << full.error();

    Frame moved = patternFrame(1);
    moved[1000] ^= 3;
    host.tee->present(moved);
    host.tee->startTone({host.local.now(), 660, 0.1});
    player->sendKey(down(PcKey::e));
    GuestView playerView, watcherView;
    // The views gather what their links have received, so take has to run on every pass. Waiting
    // for all conditions together lets the messages arrive in any order. The raw guest sent two
    // key events, a press and a release, hence at least 2 refused.
    ASSERT_TRUE(host.waitUntil([&] {
        playerView.take(*player);
        watcherView.take(*watcher);
        return watcherView.frame == moved && playerView.frame == moved &&
               !watcherView.tones.empty() && host.count(down(PcKey::e)) == 1 &&
               host.link->refusedWatcherKeyCount() >= 2;
    }));
    EXPECT_EQ(watcherView.tones.front().tone.frequency, 660);
    // A little more time lets a key that was merely late show up. The single event in got is then
    // the player's own e.
    host.play(0.2);
    EXPECT_EQ(host.count(down(PcKey::keypad4)), 0u) << "no key of a watcher's reaches the game";
    EXPECT_EQ(host.got.size(), 1u);
    EXPECT_TRUE(host.reported("refused the keys of a watcher at 127.0.0.2"));
}

TEST(NetWatchers, AWatcherComingFirstLeavesThePlayersPlaceFree) {
    ShareOptions options;
    options.watchers = 1;
    HostSide host(options);
    host.tee->present(patternFrame(2));
    const auto watcher = joinLink(host.endpoint(), code, Hello::Wish::watch);
    const auto role = watcher->join(limit_s);
    ASSERT_TRUE(role);
    EXPECT_EQ(*role, Welcome::Role::watcher) << "asked only to watch";
    auto player = joinLink(host.endpoint());
    const auto second = player->join(limit_s);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, Welcome::Role::player);
    // The player leaves; the watcher goes on watching, and the next guest plays.
    player->sendKey(down(PcKey::s));
    // The press must have reached the host before the link is destroyed, or there would be no held
    // key to let go. The test sends no release: the one awaited below comes from the player's
    // leaving.
    ASSERT_TRUE(host.waitUntil([&] { return host.count(down(PcKey::s)) == 1; }));
    player.reset();
    ASSERT_TRUE(host.waitUntil([&] { return host.count(up(PcKey::s)) == 1; }))
        << "what the player held is let go";
    Frame later = patternFrame(3);
    host.tee->present(later);
    GuestView view;
    EXPECT_TRUE(host.waitUntil([&] {
        view.take(*watcher);
        return view.frame == later;
    }));
    const auto next = joinLink(host.endpoint());
    const auto third = next->join(limit_s);
    ASSERT_TRUE(third);
    EXPECT_EQ(*third, Welcome::Role::player);
    // This frame was presented before the guest joined, so a view that starts afresh matches it
    // only if the rows are sent whole and not just as later changes.
    GuestView nextView;
    EXPECT_TRUE(host.waitUntil([&] {
        nextView.take(*next);
        return nextView.frame == later;
    })) << "a guest coming in the middle gets the whole screen";
}

TEST(NetWatchers, WithoutWatchersNoOneWatches) {
    HostSide host;
    // A wish to watch is refused outright and not turned into the place to play, which stays free
    // for the next guest. That player's link then lives to the end of the test, so the last guest
    // finds the place taken.
    const auto early = joinLink(host.endpoint(), code, Hello::Wish::watch);
    const auto refused = early->join(limit_s);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("the host lets no one watch"), std::string::npos)
        << refused.error();
    const auto player = joinLink(host.endpoint());
    ASSERT_TRUE(player->join(limit_s)) << "the place to play stays free";
    const auto second = joinLink(host.endpoint());
    const auto role = second->join(limit_s);
    ASSERT_FALSE(role);
    EXPECT_NE(role.error().find("the host already has a guest"), std::string::npos) << role.error();
}
