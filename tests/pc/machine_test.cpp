// SPDX-License-Identifier: GPL-3.0-or-later
#include "pc/machine.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "hosts/virtual/virtual_host.h"
#include "pc/speaker.h"
#include "support/fake_host.h"

namespace {

// Half a second into 12:00, well inside a timer tick.
constexpr double start = 12 * 3600.0 + 0.5;

double nextTickAfter(double t) {
    return tickStart(tickAt(t) + 1);
}

struct MachineTest : ::testing::Test {
    FakeHost host{start};
    Machine pc{host};

    // Polls, as a game loop with nothing to do would, until n ticks have passed.
    void passTicks(int n) {
        const std::int64_t until = tickAt(host.now()) + n;
        while (tickAt(host.now()) < until)
            pc.pollKey();
    }
};

TEST_F(MachineTest, PollKeyThatWaitedReturnsNothingAndKeepsTheKeyForTheNextCall) {
    const double typedAt = (start + nextTickAfter(start)) / 2;
    host.key(PcKey::a, typedAt);
    EXPECT_EQ(pc.pollKey(), "");
    EXPECT_EQ(host.now(), typedAt);  // it waited only until the key came
    EXPECT_TRUE(host.waits.back().forInput);
    EXPECT_EQ(pc.pollKey(), "a");
}

TEST_F(MachineTest, PollKeyOnAnEmptyBufferWaitsOnlyUntilTheNextTick) {
    const std::int64_t tick = tickAt(start);
    EXPECT_EQ(pc.pollKey(), "");
    EXPECT_EQ(host.now(), tickStart(tick + 1));
    // After a tick the loop gets one more pass at once, as a spinning loop would,
    // to draw what that tick changed; then it waits again.
    EXPECT_EQ(pc.pollKey(), "");
    EXPECT_EQ(host.now(), tickStart(tick + 1));
    EXPECT_EQ(pc.pollKey(), "");
    EXPECT_EQ(host.now(), tickStart(tick + 2));
}

TEST_F(MachineTest, PollingSpinsWhileItsPassesStillChangeTheScreen) {
    ASSERT_TRUE(pc.setGraphicsMode());
    passTicks(1);
    pc.pollKey();  // settled: the next empty poll would wait
    const std::size_t waits = host.waits.size();
    for (int x = 0; x < 5; ++x) {
        pc.setPixel(x, 0, 3);  // each pass draws something new
        EXPECT_EQ(pc.pollKey(), "");
    }
    EXPECT_EQ(host.waits.size(), waits);
    pc.setPixel(4, 0, 3);  // a pass that changes nothing
    EXPECT_EQ(pc.pollKey(), "");
    EXPECT_EQ(host.waits.size(), waits + 1);
}

TEST_F(MachineTest, DrainingTheBufferNeverSwallowsAKeyTypedAfterwards) {
    for (PcKey k : {PcKey::a, PcKey::b, PcKey::c})
        host.key(k, start);
    pc.tone(440, 1.0f);
    pc.tone(440, 1.0f);  // the three keys come in while this waits
    const double after = host.now();
    host.key(PcKey::d, (after + nextTickAfter(after)) / 2);

    std::string drained;
    for (std::string k = pc.pollKey(); !k.empty(); k = pc.pollKey())
        drained += k;
    EXPECT_EQ(drained, "abc");
    std::string next;
    while ((next = pc.pollKey()).empty() && host.now() < after + 1) {
    }
    EXPECT_EQ(next, "d");
}

// Keys typed while the game was busy (drawing, saving) are in the buffer at once,
// as the keyboard interrupt put them there, so a drain drops them all.
TEST_F(MachineTest, KeysTypedWhileTheGameIsBusyAreAllDrained) {
    host.key(PcKey::a, start + 0.1);
    host.key(PcKey::b, start + 0.2);
    host.advance(0.5);
    std::string drained;
    for (std::string k = pc.pollKey(); !k.empty(); k = pc.pollKey())
        drained += k;
    EXPECT_EQ(drained, "ab");

    host.key(PcKey::c, start + 2.0);
    EXPECT_EQ(pc.waitKey(), 'c');
}

TEST_F(MachineTest, OnlyFifteenKeysTypedWhileBusyAreKept) {
    const PcKey typed[] = {PcKey::q, PcKey::w, PcKey::e, PcKey::r, PcKey::t, PcKey::y,
                           PcKey::u, PcKey::i, PcKey::o, PcKey::p, PcKey::a, PcKey::s,
                           PcKey::d, PcKey::f, PcKey::g, PcKey::h, PcKey::j, PcKey::k};
    double at = start;
    for (PcKey k : typed)
        host.key(k, at += 0.01);
    host.advance(1.0);
    std::string drained;
    for (std::string k = pc.pollKey(); !k.empty(); k = pc.pollKey())
        drained += k;
    EXPECT_EQ(drained, "qwertyuiopasdfg");
}

// The virtual host hands over what is queued for this moment the same way.
TEST(MachineOnTheVirtualHost, KeysQueuedForNowAreInTheBufferWithoutAWait) {
    VirtualHost host;
    Machine pc(host);
    for (PcKey k : {PcKey::a, PcKey::b}) {
        host.keyDown(k);
        host.keyUp(k);
    }
    pc.clockSeconds();
    EXPECT_EQ(host.pendingEvents(), 0u);
    EXPECT_EQ(pc.pollKey(), "a");
    EXPECT_EQ(pc.pollKey(), "b");
    EXPECT_EQ(host.waitCount(), 0u);
}

// A window closed while the game is busy ends it at its next wait or key read,
// not in the middle of what it is doing.
TEST_F(MachineTest, AWindowClosedWhileBusyEndsTheProgramAtTheNextKeyRead) {
    host.key(PcKey::a, start + 0.1);
    host.quitAt(start + 0.2);
    host.advance(0.5);
    EXPECT_NO_THROW(pc.clockSeconds());
    EXPECT_NO_THROW(pc.tone(440, 1.0f));
    EXPECT_THROW(pc.pollKey(), QuitRequested);
    EXPECT_THROW(pc.waitKey(), QuitRequested);
}

TEST_F(MachineTest, ExtendedKeysComeAsZeroThenTheirCode) {
    host.key(PcKey::up, start);
    host.key(PcKey::f1, start);
    EXPECT_EQ(pc.waitKey(), 0);
    const std::size_t waits = host.waits.size();
    EXPECT_EQ(pc.waitKey(), 72);
    EXPECT_EQ(host.waits.size(), waits);  // the second half needs no wait
    std::string key;
    while ((key = pc.pollKey()).empty()) {
    }
    EXPECT_EQ(key, std::string({'\0', 59}));
}

TEST_F(MachineTest, WaitKeyWaitsThroughTicksForTheKey) {
    host.key(PcKey::enter, start + 3.0);
    EXPECT_EQ(pc.waitKey(), 13);
    EXPECT_EQ(host.now(), start + 3.0);
    EXPECT_GE(host.waits.size(), 54u);  // one wait per tick at least: no busy loop
}

// A host that lets it sleeps through the ticks of a wait for a key until the
// key comes, unless a one-second handler wants them, a held key repeats or the
// text screen (which has no picture to keep) is up; what the game then reads is
// what a host waking at every tick gives.
TEST(MachineSleepingThroughTicks, OnlyWhileNothingSeesThem) {
    const double typedAt = start + 3.0;
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        bool hostLets, graphics, secondTick;
        bool sleepsThrough;
    };
    constexpr Case cases[] = {
        {"a menu on a host that lets it", true, true, false, true},
        {"a host that wakes at every tick", false, true, false, false},
        {"a one-second handler armed", true, true, true, false},
        {"the text screen", true, false, false, false},
    };
    for (const Case& c : cases) {
        FakeHost host{start};
        host.sleepsThrough = c.hostLets;
        Machine pc{host};
        if (c.graphics) {
            ASSERT_TRUE(pc.setGraphicsMode());
        }
        int handled = 0;
        pc.armSecondTick([&] { ++handled; });
        if (c.secondTick) pc.enableSecondTick();
        host.key(PcKey::enter, typedAt);
        EXPECT_EQ(pc.waitKey(), 13) << c.what;
        EXPECT_EQ(pc.clockSeconds(), clockSecondsAtTick(tickAt(typedAt))) << c.what;
        EXPECT_EQ(handled, c.secondTick ? 3 : 0) << c.what;
        if (c.sleepsThrough) {
            ASSERT_EQ(host.waits.size(), 1u) << c.what;
            EXPECT_EQ(host.waits[0].deadline, infinity) << c.what;
        } else {
            EXPECT_GE(host.waits.size(), 54u) << c.what;
        }
    }
}

TEST(MachineSleepingThroughTicks, AHeldKeyStillRepeatsOnTime) {
    FakeHost host{start};
    host.sleepsThrough = true;
    Machine pc{host};
    ASSERT_TRUE(pc.setGraphicsMode());
    host.keyDown(PcKey::a, start);
    EXPECT_EQ(pc.waitKey(), 'a');
    EXPECT_EQ(pc.waitKey(), 'a');  // the first repeat, half a second on
    EXPECT_NEAR(host.now(), start + 0.5, 0.06);
    EXPECT_LE(host.waits.size(), 2u);
}

TEST_F(MachineTest, ClosingTheWindowEndsAnyWait) {
    host.quitAt(start + 1.0);
    EXPECT_THROW(pc.waitKey(), QuitRequested);

    FakeHost other(start);
    Machine tuneMachine(other);
    tuneMachine.tone(440, 36.0f);
    other.quitAt(start + 0.5);
    EXPECT_THROW(tuneMachine.tone(440, 1.0f), QuitRequested);
}

TEST_F(MachineTest, HeldKeyRepeatsAtTheTypematicTimes) {
    host.keyDown(PcKey::e, start);
    host.keyUp(PcKey::e, start + 1.2);
    std::vector<double> arrivals;
    while (host.now() < start + 2.0) {
        if (pc.pollKey() == "e") arrivals.push_back(pc.now());
    }
    // The press, then 0.5 s later the first repeat, then 10.9 a second until the release.
    ASSERT_EQ(arrivals.size(), 9u);
    EXPECT_EQ(arrivals[0], start);
    EXPECT_EQ(arrivals[1], start + typematicDelay);
    for (std::size_t i = 2; i < arrivals.size(); ++i) {
        EXPECT_NEAR(arrivals[i] - arrivals[i - 1], typematicPeriod, 1e-9);
    }
}

TEST_F(MachineTest, SecondToneWaitsAndStartsExactlyWhenTheFirstEnds) {
    pc.tone(440, 1.0f);
    ASSERT_EQ(host.tones.size(), 1u);
    EXPECT_EQ(host.tones[0].start, start);
    EXPECT_EQ(host.tones[0].frequency, 440);
    EXPECT_DOUBLE_EQ(host.tones[0].duration, toneSeconds(1.0f));
    EXPECT_TRUE(host.waits.empty());  // the first tone returns at once

    pc.tone(880, 2.0f);
    ASSERT_EQ(host.tones.size(), 2u);
    EXPECT_EQ(host.tones[1].start, host.tones[0].start + host.tones[0].duration);
    EXPECT_GE(host.now(), host.tones[1].start);
    ASSERT_FALSE(host.waits.empty());
    EXPECT_FALSE(host.waits.back().forInput);

    // A rest is a tone of frequency 0; so is a frequency the speaker cannot sound.
    pc.tone(0, 1.0f);
    pc.tone(20, 1.0f);
    ASSERT_EQ(host.tones.size(), 4u);
    EXPECT_EQ(host.tones[2].frequency, 0);
    EXPECT_EQ(host.tones[3].frequency, 0);
    EXPECT_EQ(host.tones[3].start, host.tones[2].start + host.tones[2].duration);
}

TEST_F(MachineTest, ToneOfNoStepsNeitherSoundsNorWaits) {
    pc.tone(440, 18.0f);
    const double before = host.now();
    const std::size_t waits = host.waits.size();
    pc.tone(880, 0.02f);  // 0.44 steps
    EXPECT_EQ(host.tones.size(), 1u);
    EXPECT_EQ(host.waits.size(), waits);
    EXPECT_EQ(host.now(), before);

    pc.tone(880, 0.03f);  // 0.66 steps: one step, after the long tone
    ASSERT_EQ(host.tones.size(), 2u);
    EXPECT_DOUBLE_EQ(host.tones[1].duration, 1 / 22.0 / ticksPerSecond);
}

TEST_F(MachineTest, ToneAfterSilenceStartsAtOnce) {
    pc.tone(440, 1.0f);
    host.advance(5.0);
    pc.tone(550, 1.0f);
    ASSERT_EQ(host.tones.size(), 2u);
    EXPECT_EQ(host.tones[1].start, start + 5.0);
}

TEST_F(MachineTest, KeysTypedDuringATuneAreKept) {
    host.key(PcKey::x, start + 0.2);
    pc.tone(440, 9.0f);
    pc.tone(440, 9.0f);  // waits about half a second
    EXPECT_EQ(pc.pollKey(), "x");
}

TEST_F(MachineTest, StoppingTheSoundLetsTheNextToneStartAtOnce) {
    pc.tone(440, 90.0f);
    pc.stopSound();
    EXPECT_EQ(host.soundStops, 1);
    pc.tone(660, 1.0f);
    EXPECT_EQ(host.tones.back().start, start);
    EXPECT_TRUE(host.waits.empty());
}

TEST_F(MachineTest, ClockSecondsMovesOncePerTickAndKeepsCountingPastMidnight) {
    const float first = pc.clockSeconds();
    EXPECT_EQ(first, clockSecondsAtTick(tickAt(start)));
    host.advance((nextTickAfter(start) - start) / 2);
    EXPECT_EQ(pc.clockSeconds(), first);
    pc.pollKey();
    const double step = static_cast<double>(pc.clockSeconds()) - first;
    EXPECT_GT(step, 0.045);
    EXPECT_LT(step, 0.065);

    FakeHost late(86399.9);
    Machine night(late);
    while (late.now() < 86400.5)
        night.pollKey();
    EXPECT_GT(night.clockSeconds(), 86400.0f);
}

TEST_F(MachineTest, SecondTickIsHandledOnceEvery18Ticks) {
    int runs = 0;
    pc.armSecondTick([&] { ++runs; });
    passTicks(40);
    EXPECT_EQ(runs, 0);  // armed disabled

    pc.enableSecondTick();
    for (int tick = 1; tick <= 90; ++tick) {
        passTicks(1);
        EXPECT_EQ(runs, tick / 18) << tick;
    }
    pc.disableSecondTick();
    passTicks(40);
    EXPECT_EQ(runs, 5);
}

TEST_F(MachineTest, SecondTickHandlerNeverRunsInsideDrawing) {
    ASSERT_TRUE(pc.setGraphicsMode());
    int runs = 0;
    pc.armSecondTick([&] { ++runs; });
    pc.enableSecondTick();
    host.advance(2.5);  // the game is busy drawing while the clock runs on
    pc.fillBox(0, 0, 100, 100, 2);
    pc.setCursor(3, 3);
    pc.printText("DRAWING");
    pc.printNumber(12);
    pc.drawLine(0, 0, 319, 199, 1);
    pc.setPixel(5, 5, 3);
    EXPECT_EQ(runs, 0);
    pc.clockSeconds();
    EXPECT_EQ(runs, 1);  // two raises while busy count once
}

TEST_F(MachineTest, DisablingTheSecondTickDropsARaiseNotYetHandled) {
    int runs = 0;
    pc.armSecondTick([&] { ++runs; });
    pc.enableSecondTick();
    host.advance(1.5);  // a raise comes due while the game is busy
    pc.disableSecondTick();
    passTicks(40);
    EXPECT_EQ(runs, 0);
}

TEST_F(MachineTest, EnablingTheSecondTickStartsAFreshSecond) {
    int runs = 0;
    pc.armSecondTick([&] { ++runs; });
    pc.enableSecondTick();
    passTicks(10);
    pc.disableSecondTick();
    pc.enableSecondTick();
    passTicks(17);
    EXPECT_EQ(runs, 0);
    passTicks(1);
    EXPECT_EQ(runs, 1);
}

TEST_F(MachineTest, FrameIsPresentedInWaitsOnlyWhenItChanged) {
    ASSERT_TRUE(pc.setGraphicsMode());
    pc.pollKey();
    EXPECT_EQ(host.presents, 1);
    passTicks(2);
    EXPECT_EQ(host.presents, 1);
    pc.setPixel(10, 10, 3);
    EXPECT_EQ(host.presents, 1);  // drawing itself never presents
    passTicks(1);
    EXPECT_EQ(host.presents, 2);
}

TEST_F(MachineTest, WithoutADisplayTextGoesToTheTerminal) {
    host.displayWorks = false;
    EXPECT_FALSE(pc.setGraphicsMode());
    EXPECT_FALSE(pc.inGraphicsMode());
    pc.printLine("");
    pc.printText("Files dati ");
    pc.printLine("mancanti o incompleti.");
    EXPECT_EQ(host.terminal, (std::vector<std::string>{"", "Files dati mancanti o incompleti."}));
}

TEST_F(MachineTest, ScriptedDrawsComeFirstThenTheGenerator) {
    pc.seedRandom(1.5f);
    const float firstReal = pc.random();
    pc.seedRandom(1.5f);
    pc.scriptRandom({0.25f, 0.75f});
    EXPECT_EQ(pc.random(), 0.25f);
    EXPECT_EQ(pc.random(), 0.75f);
    EXPECT_EQ(pc.random(), firstReal);
}

TEST_F(MachineTest, PauseHoldsTheClockTheTicksAndTheSpeakerUntilTheNextKey) {
    ASSERT_TRUE(pc.setGraphicsMode());
    int raised = 0;
    pc.armSecondTick([&raised] { ++raised; });
    pc.enableSecondTick();
    pc.tone(440, 18.0f);  // about a second
    const Tone first = host.tones.back();
    host.keyDown(PcKey::pause, start + 0.25);
    host.keyUp(PcKey::pause, start + 0.3);
    host.keyDown(PcKey::e, start + 10.25);  // resumes, and is swallowed
    host.keyUp(PcKey::e, start + 10.3);
    host.keyDown(PcKey::f, start + 10.4);
    EXPECT_EQ(pc.waitKey(), 'f');
    EXPECT_EQ(host.soundStops, 1);
    EXPECT_EQ(raised, 0) << "no second of the 10 s paused went by";
    EXPECT_NEAR(pc.clockSeconds(), clockSecondsAtTick(tickAt(start + 0.4)), 1e-3);

    ASSERT_EQ(host.tones.size(), 2u);
    const Tone rest = host.tones.back();
    EXPECT_DOUBLE_EQ(rest.start, start + 10.25);
    EXPECT_EQ(rest.frequency, 440);
    EXPECT_NEAR(rest.duration, first.start + first.duration - (start + 0.25), 1e-9);
    pc.tone(300, 1.0f);  // waits for the rest to end, 10 s later than it would have
    EXPECT_NEAR(host.tones.back().start, first.start + first.duration + 10, 1e-9);
}

TEST_F(MachineTest, PauseShowsTheFrameDimmedAndLeavesTheScreenAlone) {
    ASSERT_TRUE(pc.setGraphicsMode());
    pc.fillBox(0, 0, 319, 199, 3);
    const Frame drawn = pc.screen().frame();
    host.key(PcKey::pause, start);
    host.key(PcKey::space, start + 5);
    host.key(PcKey::e, start + 6);
    EXPECT_EQ(pc.waitKey(), 'e') << "Space only resumed";
    EXPECT_EQ(pc.screen().frame(), drawn);
    EXPECT_EQ(host.presents, 2) << "the frame dimmed, then as it is";
}

TEST_F(MachineTest, ClosingTheWindowWhilePausedEndsTheProgram) {
    ASSERT_TRUE(pc.setGraphicsMode());
    host.key(PcKey::pause, start);
    host.quitAt(start + 1);
    EXPECT_THROW(pc.waitKey(), QuitRequested);
}

TEST_F(MachineTest, PauseBeforeTheGraphicsScreenIsLeftOut) {
    host.key(PcKey::pause, start);
    host.key(PcKey::e, start + 1);
    EXPECT_EQ(pc.waitKey(), 'e') << "the key after it is an ordinary key";
    EXPECT_EQ(host.presents, 0);
}

}  // namespace
