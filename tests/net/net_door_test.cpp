// SPDX-License-Identifier: GPL-3.0-or-later
// The door before the host: how often an address may knock and try codes,
// the ceiling for all of them, and the lines about strangers said once and
// then counted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/door.h"
#include "net/quiet_report.h"

using namespace net;

namespace {

constexpr std::uint32_t stranger = 0x0200000A;  // as ENet holds 10.0.0.2
constexpr std::uint32_t friendly = 0x0300000A;

int letInOf(Door& door, std::uint32_t address, int tries, double from_s, double every_s) {
    int in = 0;
    for (int i = 0; i < tries; ++i)
        in += door.letIn(address, from_s + i * every_s);
    return in;
}

}  // namespace

TEST(NetDoor, AnAddressKnocksAFewTimesASecondAndAnotherStillGetsIn) {
    Door door;
    // 32,000 tries in a second from one address.
    const int in = letInOf(door, stranger, 32000, 0, 1.0 / 32000);
    EXPECT_LE(in, 8 + 2 + 1);
    EXPECT_GE(in, 8);
    EXPECT_GE(door.droppedCount(), 31000u);
    EXPECT_TRUE(door.letIn(friendly, 1.0)) << "a flood from one address keeps no one else out";
    // A person's game, trying once and again after a lost datagram.
    Door quiet;
    EXPECT_TRUE(quiet.letIn(friendly, 0));
    EXPECT_TRUE(quiet.letIn(friendly, 0.5));
}

TEST(NetDoor, AllAddressesTogetherStayUnderTheCeiling) {
    Door door;
    int in = 0;
    // A thousand addresses, each knocking once, all in one second.
    for (std::uint32_t a = 0; a < 1000; ++a)
        in += door.letIn(0x0A000000u + a, a / 1000.0);
    EXPECT_LE(in, 64 + 32 + 1);
    EXPECT_GE(in, 64);
}

TEST(NetDoor, AfterThreeWrongCodesAnAddressWaitsTwentySecondsForItsNextTry) {
    Door door;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(door.waitBeforeTrying(stranger, i), 0) << "try " << i + 1;
        door.wrongCode(stranger, i);
    }
    const double wait_s = door.waitBeforeTrying(stranger, 3);
    EXPECT_GT(wait_s, 15);
    EXPECT_LE(wait_s, 20);
    EXPECT_EQ(door.waitBeforeTrying(friendly, 3), 0) << "others are not held up";
    // Told once; until then its knocks are dropped before anything answers them.
    door.toldToWait(stranger);
    EXPECT_FALSE(door.letIn(stranger, 10));
    EXPECT_TRUE(door.letIn(friendly, 10));
    EXPECT_EQ(door.waitBeforeTrying(stranger, 22), 0);
    EXPECT_TRUE(door.letIn(stranger, 22));
    door.wrongCode(stranger, 22);
    EXPECT_GT(door.waitBeforeTrying(stranger, 22.5), 15) << "one more try, then the wait again";
    // Three a minute at most, kept up for an hour: the 30-bit code holds.
    int tries = 0;
    for (double t = 100; t < 3700; t += 0.5) {
        if (door.waitBeforeTrying(stranger, t) == 0) {
            door.wrongCode(stranger, t);
            ++tries;
        }
    }
    EXPECT_LE(tries, 3 * 60 + 3);
}

TEST(NetDoor, ItRemembersOnlySoManyAddressesAndForgetsQuietOnes) {
    DoorRules rules;
    rules.maxAddresses = 100;
    rules.allConnectsAtOnce = 1e9;
    Door door(rules);
    for (std::uint32_t a = 0; a < 100; ++a)
        door.letIn(a, 0);
    EXPECT_FALSE(door.letIn(1000, 0.1)) << "a new address when the table is full";
    EXPECT_TRUE(door.letIn(1000, 5)) << "once the others are back to their allowance";
    EXPECT_LE(door.addressCount(), 100u);
    door.forget(100);
    EXPECT_EQ(door.addressCount(), 0u);
}

TEST(NetQuietReport, ARefusalRepeatedIsSaidOnceAndThenAsACount) {
    std::vector<std::string> said;
    QuietReport report([&](const std::string& line) { said.push_back(line); }, 10);
    for (int i = 0; i < 1000; ++i) {
        report.note("10.0.0.2 code", "refused a guest from 10.0.0.2:40001: wrong session code",
                    "tries from 10.0.0.2 refused (wrong session code)", i * 0.001);
    }
    report.note("10.0.0.3 code", "refused a guest from 10.0.0.3:5000: wrong session code",
                "tries from 10.0.0.3 refused", 2);
    EXPECT_EQ(said.size(), 2u);
    report.tick(10.5);
    ASSERT_EQ(said.size(), 3u);
    EXPECT_EQ(said[2], "999 more tries from 10.0.0.2 refused (wrong session code) in 10 s");
    // A flood that goes on: one line every ten seconds.
    for (int i = 0; i < 500; ++i)
        report.note("10.0.0.2 code", "first", "tries from 10.0.0.2 refused", 11 + i * 0.01);
    report.tick(21);
    ASSERT_EQ(said.size(), 4u);
    EXPECT_EQ(said[3], "500 more tries from 10.0.0.2 refused in 10 s");
    // Quiet for a whole window: the next one is said again.
    report.tick(40);
    report.note("10.0.0.2 code", "refused again", "tries", 41);
    EXPECT_EQ(said.back(), "refused again");
    report.note("door", "dropping", "datagrams dropped", 42, 250);
    EXPECT_EQ(said.back(), "dropping");
    report.tick(52.1);
    EXPECT_EQ(said.back(), "249 more datagrams dropped in 10 s");
}
