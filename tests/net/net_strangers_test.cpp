// SPDX-License-Identifier: GPL-3.0-or-later
// Strangers at the host's port, over real ENet sockets on the loopback, each
// from an address of its own (127.0.0.2 is another machine to a host on
// 127.0.0.1): codes cannot be guessed fast, a wrong code tells nothing,
// connections that never say hello keep no guest out, a guest sends no more
// keys than a keyboard gives, and a flood costs the host next to nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/net_sides.h"

using namespace nettest;

namespace {

// A hello with `theCode` from `from` on a fresh connection: what the host says.
std::string tryCode(HostSide& host, const char* from, const std::string& theCode) {
    RawGuest guest(host.link->port(), from);
    if (!guest.connected(1)) return "no answer";
    guest.send(encode(Hello{protocolVersion, theCode}));
    return guest.answer(2);
}

// The numbers net_flood prints, by name.
long floodCount(const std::string& summary, const std::string& name) {
    std::istringstream words(summary);
    std::string word;
    while (words >> word) {
        if (word == name && words >> word) return std::stol(word);
    }
    return -1;
}

std::string portOf(HostSide& host) {
    return "127.0.0.1:" + std::to_string(host.link->port());
}

}  // namespace

TEST(NetStrangers, WrongCodesFromOneAddressAreAnsweredThreeTimesThenToldToWaitThenNotAtAll) {
    HostSide host;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tryCode(host, "127.0.0.2", "WRONG" + std::to_string(i)),
                  "refused: wrong session code")
            << "try " << i + 1 << ": a person who mistyped";
    const std::string told = tryCode(host, "127.0.0.2", "WRONG3");
    EXPECT_NE(told.find("refused: too many wrong codes from 127.0.0.2: try again in "),
              std::string::npos)
        << told;
    EXPECT_EQ(tryCode(host, "127.0.0.2", code), "no answer")
        << "not even the right code is looked at until the wait is over";
    EXPECT_EQ(tryCode(host, "127.0.0.3", code), "welcome") << "another address is not held up";
    host.play(0.1);
    EXPECT_EQ(host.reportCount("refused a guest from 127.0.0.2"), 2u)
        << "one line a kind of refusal, the rest counted";
}

TEST(NetStrangers, AWrongCodeGetsTheSameAnswerWhoeverPlays) {
    ShareOptions options;
    options.watchers = 1;
    HostSide host(options);
    const std::string alone = tryCode(host, "127.0.0.2", "ZZZZZZ");
    const auto player = joinLink(host.endpoint());
    ASSERT_TRUE(player->join(limit_s));
    const std::string playing = tryCode(host, "127.0.0.3", "ZZZZZZ");
    const auto watcher = joinLink(host.endpoint());
    ASSERT_TRUE(watcher->join(limit_s));
    const std::string full = tryCode(host, "127.0.0.4", "ZZZZZZ");
    EXPECT_EQ(alone, "refused: wrong session code");
    EXPECT_EQ(playing, alone);
    EXPECT_EQ(full, alone);
    EXPECT_NE(tryCode(host, "127.0.0.5", code).find("already has a guest"), std::string::npos)
        << "only the right code learns that the places are taken";
}

TEST(NetStrangers, AConnectionWithoutAHelloGoesAfterASecondAndAnAddressHasOneWaiting) {
    HostSide host;
    RawGuest silent(host.link->port(), "127.0.0.2");
    ASSERT_TRUE(silent.connected());
    const double connected_s = steadyNow_s();
    silent.serve(0.1);  // its acknowledgement goes out: the host counts it connected
    std::string silentAnswer;
    double answered_s = 0;
    std::thread waiting([&] {
        silentAnswer = silent.answer(3);
        answered_s = steadyNow_s();
    });
    std::thread game([&] { host.play(2.5); });
    RawGuest second(host.link->port(), "127.0.0.2");
    second.connected(0.5);  // let in by ENet, then closed at once
    second.serve(0.3);
    EXPECT_TRUE(second.hungUp) << "one connection an address may have waiting for its hello";
    const auto guest = joinLink(host.endpoint());
    const auto role = guest->join(2.0);
    EXPECT_TRUE(role) << role.error() << ": another address joins meanwhile";
    waiting.join();
    game.join();
    EXPECT_EQ(silentAnswer, "refused: no hello within 1 s");
    EXPECT_GT(answered_s - connected_s, 0.9);
    EXPECT_LT(answered_s - connected_s, 1.5);
}

TEST(NetStrangers, EightConnectionsThatNeverSayHelloKeepNoGuestOut) {
    HostSide host;
    Helper flood({"net_flood", portOf(host), "--from", "127.0.0.2", "--silent", "8", "--hellos",
                  "7", "--seconds", "4"});
    std::thread game([&] { host.play(4.5); });
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the flood in full swing
    const double started_s = steadyNow_s();
    const auto guest = joinLink(host.endpoint());
    const auto role = guest->join(2.0);
    EXPECT_TRUE(role) << role.error();
    EXPECT_LT(steadyNow_s() - started_s, 2.0) << "the guest with the code is in within two seconds";
    game.join();
    const std::string summary = flood.line();
    EXPECT_GT(floodCount(summary, "connects"), 0) << summary;
}

TEST(NetStrangers, AGuestSendsNoMoreKeysThanAKeyboardGives) {
    HostSide host;
    Helper flood(
        {"net_flood", portOf(host), "--from", "127.0.0.2", "--keys", code, "--seconds", "3"});
    host.play(4.0);
    const std::string summary = flood.line();
    ASSERT_EQ(floodCount(summary, "welcomes"), 1) << summary;
    EXPECT_GE(floodCount(summary, "keys"), 49000) << summary;
    std::size_t presses = 0;
    for (const HostEvent& e : host.events()) {
        if (e.type == HostEvent::Type::keyDown) ++presses;
    }
    // 12 at once and 12 a second at most, over the 3 s and the moments around.
    EXPECT_LE(presses, 12u + 12u * 4u);
    EXPECT_GE(presses, 12u) << "a keyboard's worth still comes";
    EXPECT_GT(host.link->droppedKeyCount(), 40000u);
    host.play(6.0);  // the flooder has gone quiet: 5 s later the host lets it go
    EXPECT_TRUE(host.reported("key events more than a keyboard can; they were dropped"));
}

// The issue's own attack: hellos with wrong codes seven at a time, each
// connection opened again as soon as it is answered, and eight that never say
// hello, all from one address, for five seconds.
TEST(NetStrangers, AFloodFromOneAddressLeavesTheHostsCpuBelowAFewPercent) {
    HostSide host;
    host.play(0.2);
    const double cpuBefore_s = processCpu_s();
    const double before_s = steadyNow_s();
    Helper flood({"net_flood", portOf(host), "--from", "127.0.0.2", "--hellos", "7", "--silent",
                  "8", "--seconds", "5"});
    host.play(5.0);
    const std::string summary = flood.line();
    const double cpu = (processCpu_s() - cpuBefore_s) / (steadyNow_s() - before_s);
    RecordProperty("host_cpu_percent", std::to_string(cpu * 100));
    std::printf("host CPU over the flood: %.2f %% of a core (%s)\n", cpu * 100, summary.c_str());
    EXPECT_LT(cpu, 0.05) << summary;
    EXPECT_GT(floodCount(summary, "hellos"), 0) << summary;
    EXPECT_LE(floodCount(summary, "wrong_code"), 3) << summary;
    EXPECT_LE(floodCount(summary, "answers"), 15) << "a handful of answers, not 32,000 a second";
    EXPECT_LE(host.reportCount("127.0.0.2"), 8u) << "lines collapsed into counts";
    EXPECT_GT(host.link->droppedAtTheDoorCount(), 0u);
}

TEST(NetStrangers, DatagramsSprayedAtThePortCostLittleAndChangeNothing) {
    HostSide host;
    const auto guest = joinLink(host.endpoint());
    ASSERT_TRUE(guest->join(limit_s));
    host.tee->present(patternFrame(4));
    const double cpuBefore_s = processCpu_s();
    const double before_s = steadyNow_s();
    Helper flood(
        {"net_flood", portOf(host), "--from", "127.0.0.2", "--raw", "20000", "--seconds", "3"});
    host.play(3.2);
    const std::string summary = flood.line();
    const double cpu = (processCpu_s() - cpuBefore_s) / (steadyNow_s() - before_s);
    std::printf("host CPU under 20,000 datagrams a second: %.2f %% of a core\n", cpu * 100);
    EXPECT_LT(cpu, 0.5) << "each datagram is dropped at the door: " << summary;
    GuestView view;
    guest->sendKey(down(PcKey::tab));
    EXPECT_TRUE(host.waitUntil([&] {
        view.take(*guest);
        return view.frame == patternFrame(4) && host.count(down(PcKey::tab)) == 1;
    })) << "the guest plays on";
}

TEST(NetStrangers, TheTrafficOfAVisitCountsOnlyWhatWentToThatGuest) {
    const std::string log =
        (std::filesystem::temp_directory_path() / ("velkards-traffic-" + std::to_string(getpid())))
            .string();
    std::filesystem::remove(log);
    ShareOptions options;
    options.trafficLog = log;
    options.door.connectsAtOnce = 1000;  // a stranger answered every time
    options.door.wrongCodesAtOnce = 1000;
    HostSide host(options);
    auto guest = joinLink(host.endpoint());
    ASSERT_TRUE(guest->join(limit_s));
    host.tee->present(patternFrame(5));
    GuestView view;
    ASSERT_TRUE(host.waitUntil([&] {
        view.take(*guest);
        return view.frame == patternFrame(5);
    }));
    int refused = 0;
    for (int i = 0; i < 60; ++i)
        refused += tryCode(host, "127.0.0.2", "WRONG0") == "refused: wrong session code";
    EXPECT_GT(refused, 45);
    host.play(0.3);
    const std::uint64_t received = guest->received().bytes;
    guest.reset();  // the guest leaves: its visit is written
    ASSERT_TRUE(host.waitUntil([&] { return host.reported("the guest left"); }));
    std::ifstream in(log);
    std::string name;
    double seconds = 0;
    std::string bytesWord;
    std::uint64_t bytes = 0;
    ASSERT_TRUE(in >> name >> seconds >> bytesWord >> bytes) << "a line for the visit";
    EXPECT_EQ(name, "guest_s");
    EXPECT_GT(bytes, 100u) << "the screen went to it";
    EXPECT_LE(bytes, received) << "no more than the guest's own link received, " << refused
                               << " refusals of others not counted";
    const std::size_t refusals =
        refused *
        encode(Refusal{Refusal::Reason::code, protocolVersion, "wrong session code"}).size();
    EXPECT_GT(bytes + refusals, received) << "the refusals would have shown";
    std::filesystem::remove(log);
}
