// SPDX-License-Identifier: GPL-3.0-or-later
// Fair play through the project's lossy proxy on the loopback: with equal
// delay both players' keys reach the game equally late, a lost datagram costs
// the guest's key next to nothing, and each key is matched to the frame that
// answers it.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "net/join_terminal.h"
#include "support/net_sides.h"

using namespace nettest;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

// Both players press keys in turn, `gap_s` apart: ours E, the guest's keypad
// 8. The delays from each press to the game taking it, ours and theirs.
struct Delays {
    std::vector<double> ours_s, theirs_s;
};

Delays pressInTurn(HostSide& host, JoinLink& guest, int presses, double gap_s) {
    std::vector<double> oursPressed, theirsPressed;
    std::thread hands([&] {
        for (int i = 0; i < presses; ++i) {
            const bool down = i % 2 == 0;
            oursPressed.push_back(steadyNow_s());
            host.local.type(down ? nettest::down(PcKey::e) : up(PcKey::e));
            std::this_thread::sleep_for(std::chrono::duration<double>(gap_s / 2));
            theirsPressed.push_back(steadyNow_s());
            guest.sendKey(down ? nettest::down(PcKey::keypad8) : up(PcKey::keypad8));
            std::this_thread::sleep_for(std::chrono::duration<double>(gap_s / 2));
        }
    });
    const auto taken = [&](PcKey key) {
        return static_cast<int>(std::count_if(host.got.begin(), host.got.end(),
                                              [&](const auto& g) { return g.event.key == key; }));
    };
    host.waitUntil([&] { return taken(PcKey::e) == presses && taken(PcKey::keypad8) == presses; });
    hands.join();
    Delays d;
    std::size_t ours = 0, theirs = 0;
    for (const auto& g : host.got) {
        if (g.event.key == PcKey::e && ours < oursPressed.size())
            d.ours_s.push_back(g.at_s - oursPressed[ours++]);
        if (g.event.key == PcKey::keypad8 && theirs < theirsPressed.size())
            d.theirs_s.push_back(g.at_s - theirsPressed[theirs++]);
    }
    return d;
}

}  // namespace

TEST(NetFairness, WithEqualDelayBothPlayersKeysActEquallyLate) {
    for (const EqualDelayMode mode : {EqualDelayMode::on, EqualDelayMode::off}) {
        HostSide host({}, mode);
        LossyProxy proxy(host.link->port(), 50, 0);  // a round trip of 100 ms
        const auto guest = joinLink(proxy.endpoint());
        ASSERT_TRUE(guest->join(limit_s));
        host.play(1.0);  // ENet's measure of the round trip settles
        const Delays d = pressInTurn(host, *guest, 20, 0.1);
        ASSERT_EQ(d.ours_s.size(), 20u);
        ASSERT_EQ(d.theirs_s.size(), 20u);
        const double ours = median(d.ours_s), theirs = median(d.theirs_s);
        std::printf("equal delay %s: our keys %.1f ms, the guest's %.1f ms (medians)\n",
                    mode == EqualDelayMode::on ? "on" : "off", ours * 1000, theirs * 1000);
        EXPECT_GT(theirs, 0.045) << "the guest's keys cross half the round trip";
        EXPECT_LT(theirs, 0.080);
        if (mode == EqualDelayMode::on) {
            EXPECT_NEAR(ours, theirs, 0.015) << "ours as late as theirs";
        } else {
            EXPECT_LT(ours, 0.010) << "ours at once";
        }
    }
}

TEST(NetFairness, AutomaticEqualDelayHoldsOurKeysOnlyOverASlowLine) {
    HostSide host({}, EqualDelayMode::automatic);
    {
        const auto near = joinLink(host.endpoint());  // the loopback: well under 30 ms
        ASSERT_TRUE(near->join(limit_s));
        host.play(1.0);
        EXPECT_FALSE(host.tee->equalDelayActive());
    }
    ASSERT_TRUE(host.waitUntil([&] { return host.reported("the guest left"); }));
    LossyProxy proxy(host.link->port(), 50, 0);
    const auto far = joinLink(proxy.endpoint());
    ASSERT_TRUE(far->join(limit_s));
    host.play(1.0);
    EXPECT_TRUE(host.tee->equalDelayActive());
}

TEST(NetFairness, ALostDatagramCostsAKeyAFewMillisecondsNotAResend) {
    HostSide host;
    LossyProxy proxy(host.link->port(), 25, 0.10, 3);  // 50 ms round trip, one in ten lost
    const auto guest = joinLink(proxy.endpoint());
    ASSERT_TRUE(guest->join(limit_s));
    host.play(0.5);
    const Delays d = pressInTurn(host, *guest, 80, 0.06);
    ASSERT_EQ(d.theirs_s.size(), 80u);
    // Every key once and in order: down, up, down, up ...
    std::vector<HostEvent> theirs;
    for (const HostEvent& e : host.events()) {
        if (e.key == PcKey::keypad8) theirs.push_back(e);
    }
    for (std::size_t i = 0; i < theirs.size(); ++i) {
        ASSERT_EQ(theirs[i].type, i % 2 == 0 ? HostEvent::Type::keyDown : HostEvent::Type::keyUp)
            << i;
    }
    const double p90 = percentile(d.theirs_s, 0.9);
    std::printf("one in ten lost: the guest's keys %.1f ms (median), %.1f ms (90th percentile)\n",
                median(d.theirs_s) * 1000, p90 * 1000);
    // One loss: the next copy 15 ms later; ENet's resend would be a round trip and more.
    EXPECT_LT(p90, 0.025 + 0.040);
}

TEST(NetFairness, AFrameTellsHowManyOfTheGuestsKeysTheGameHadTaken) {
    HostSide host;
    const auto guest = joinLink(host.endpoint());
    ASSERT_TRUE(guest->join(limit_s));
    GuestView view;
    ASSERT_TRUE(host.waitUntil([&] {
        view.take(*guest);
        return !view.rows.empty();  // the whole screen, black, as the host has it
    }));
    view.rows.clear();
    guest->sendKey(down(PcKey::s));
    guest->sendKey(up(PcKey::s));
    guest->sendKey(down(PcKey::d));
    // A frame shown before the game took them answers none of them.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    host.tee->present(patternFrame(1));
    ASSERT_TRUE(host.waitUntil([&] { return host.got.size() == 3; }));
    host.tee->present(patternFrame(2));
    ASSERT_TRUE(host.waitUntil([&] {
        view.take(*guest);
        return view.frame == patternFrame(2);
    }));
    ASSERT_EQ(view.rows.size(), 2u);
    EXPECT_EQ(view.rows[0].keysTaken, 0u);
    EXPECT_EQ(view.rows[1].keysTaken, 3u);
}

TEST(NetFairness, TheGuestsLatencyLogMatchesEachKeyToTheFrameThatAnswersIt) {
    HostSide host;
    RealTimeHost terminal;
    const auto link = joinLink(host.endpoint(), code, Hello::Wish::play, [&] { terminal.wake(); });
    ASSERT_TRUE(link->join(limit_s));
    std::mutex lock;
    std::vector<double> answered_ms;
    JoinOptions options;
    options.keyAnswered = [&](double ms) {
        const std::lock_guard hold(lock);
        answered_ms.push_back(ms);
    };
    std::thread joining([&] {
        std::ostringstream out;
        runJoinTerminal(terminal, *link, options, out);
    });
    const auto answers = [&] {
        const std::lock_guard hold(lock);
        return answered_ms.size();
    };
    terminal.type(down(PcKey::q));
    // The host shows a frame of something else before its game takes the key:
    // the old terminal credited it to the key.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    host.tee->present(patternFrame(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // shown on the guest
    EXPECT_EQ(answers(), 0u) << "a frame from before the game took the key answers nothing";
    ASSERT_TRUE(host.waitUntil([&] { return host.count(down(PcKey::q)) == 1; }));
    host.tee->present(patternFrame(2));
    ASSERT_TRUE(host.waitUntil([&] { return answers() == 1; }));
    {
        const std::lock_guard hold(lock);
        EXPECT_GT(answered_ms[0], 100) << "from the press, not from the frame before";
    }
    host.tee.reset();
    host.link.reset();
    joining.join();
}
