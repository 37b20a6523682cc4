// SPDX-License-Identifier: GPL-3.0-or-later
// What the player's settings change in play: key repeat for both players at
// once, the Pause key, and the key map, on the real game.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pc/keyboard.h"
#include "pc/pause_picture.h"
#include "support/match_scenario.h"

namespace {

// Keystrokes a key held for `seconds` gives at the PC's typematic rate.
int keystrokesHeld(double seconds) {
    if (seconds < typematicDelay) return 1;
    return 2 + static_cast<int>(std::floor((seconds - typematicDelay) / typematicPeriod));
}

struct BothHolding {
    int player1Steps;  // while player 2 also held a key
    int player2Steps;
};

// Player 1 holds F (right) for a second, then player 2 holds keypad 4 (left)
// too, for another second: the steps each takes in that second.
BothHolding holdBoth(KeyRepeat repeat) {
    MatchScenario play([repeat](Game& g) { g.pc.setKeyRepeat(repeat); });
    play.startRound();
    play.down("F").wait(1.0);
    const int x1 = play.find(f1)->x;
    play.down("KP4").wait(1.0);
    const BothHolding steps{play.find(f1)->x - x1, 38 - play.find(f2)->x};
    play.up("F").up("KP4");
    return steps;
}

TEST(KeyRepeat, OnThePcOnlyTheKeyPressedLastKeepsWalking) {
    const BothHolding steps = holdBoth(KeyRepeat::pc);
    EXPECT_EQ(steps.player1Steps, 0) << "player 2's key took the repeat over";
    EXPECT_EQ(steps.player2Steps, keystrokesHeld(1.0));
}

TEST(KeyRepeat, WithEachKeyRepeatingBothWalkAtThePcsRate) {
    const BothHolding steps = holdBoth(KeyRepeat::each);
    // Player 1 was already repeating: its keystrokes between second 1 and 2.
    EXPECT_EQ(steps.player1Steps, keystrokesHeld(2.0) - keystrokesHeld(1.0));
    EXPECT_EQ(steps.player2Steps, keystrokesHeld(1.0));
}

TEST(KeyRepeat, APadDirectionRepeatsOnItsOwnEvenOnThePcsRepeat) {
    MatchScenario play;
    play.startRound();
    VirtualHost& host = play.host();
    host.input(HostInput::padInput(0, PadControl::right), true, host.now());
    play.wait(1.0);
    const int x1 = play.find(f1)->x;
    EXPECT_EQ(x1 - 1, keystrokesHeld(1.0)) << "pad 1's right is F";
    play.down("KP4").wait(1.0);
    EXPECT_EQ(play.find(f1)->x - x1, keystrokesHeld(2.0) - keystrokesHeld(1.0));
    EXPECT_EQ(38 - play.find(f2)->x, keystrokesHeld(1.0));
    host.input(HostInput::padInput(0, PadControl::right), false, host.now());
    play.up("KP4").wait(1.0);
    EXPECT_EQ(play.find(f1)->x - x1, keystrokesHeld(2.0) - keystrokesHeld(1.0))
        << "released: it stops";
}

constexpr std::string_view timeUp = "             TEMPO SCADUTO !            ";

// A round with a 10-second limit: player 1 throws its blade, and 2 s later
// Pause is pressed, or not. The seconds from the round's start to the time-up.
double roundUntilTimeUp(bool pause) {
    MatchScenario play([](Game& g) { g.settings.timeLimit = 10; });
    play.startRound();
    const double start = play.now();
    play.player1TakesBlade().key("TAB");  // thrown upwards
    play.wait(2.0);
    if (pause) {
        const auto blade = play.find(b1);
        const auto elapsed = play.game().elapsedSeconds;
        const auto clock = play.game().pc.clockSeconds();
        const Frame before = play.host().lastFrame();
        EXPECT_TRUE(blade);

        play.key("PAUSE").wait(30);
        EXPECT_EQ(play.host().lastFrame(), pausedPicture(before)) << "the host shows PAUSA";
        EXPECT_EQ(play.find(b1), blade) << "the blade stands still";
        EXPECT_EQ(play.game().elapsedSeconds, elapsed);
        EXPECT_EQ(play.game().pc.clockSeconds(), clock) << "the PC's clock stands still";

        play.key("F");  // resumes, and goes no further
        EXPECT_EQ(play.find(f1), (CellAt{1, 11})) << "the key that resumed did not walk";
        EXPECT_EQ(play.host().lastFrame(), play.game().pc.screen().frame()) << "the frame is back";
        EXPECT_EQ(play.game().elapsedSeconds, elapsed);
    }
    for (int tick = 0; tick < 40 * 19; ++tick) {
        if (play.textRow(1) == timeUp) return play.now() - start;
        play.ticks(1);
    }
    ADD_FAILURE() << "no time-up";
    return 0;
}

TEST(Pause, ThirtySecondsOfPauseCostNoSecondOfTheLimitAndNoBladeStep) {
    const double played = roundUntilTimeUp(false);
    EXPECT_NEAR(roundUntilTimeUp(true), played + 30, 1 / ticksPerSecond);
}

TEST(Pause, ASoundingToneResumesForWhatWasLeftOfIt) {
    Scenario play;  // the menu waits while the intro tune's last tone sounds
    const Tone sounding = play.tones().back();
    const double pausedAt = play.now();
    ASSERT_LT(pausedAt, sounding.start + sounding.duration);
    play.key("PAUSE").wait(30);
    EXPECT_EQ(play.host().soundStops().back(), pausedAt) << "it stopped at the pause";
    EXPECT_EQ(play.tones().size(), 11u) << "nothing sounds while paused";
    play.key("SPACE");
    const double resumedAt = play.now();
    ASSERT_EQ(play.tones().size(), 12u);
    const Tone rest = play.tones().back();
    EXPECT_EQ(rest.start, resumedAt);
    EXPECT_EQ(rest.frequency, sounding.frequency);
    EXPECT_NEAR(rest.duration, sounding.start + sounding.duration - pausedAt, 1e-9);
    EXPECT_TRUE(play.shows("") && !play.finished()) << "the menu goes on";
}

TEST(Pause, KeysLetGoWhilePausedAreLetGoForTheGameToo) {
    MatchScenario play;
    play.startRound();
    play.down("F").key("PAUSE").up("F").wait(5).key("SPACE").wait(2);
    EXPECT_EQ(play.find(f1), (CellAt{2, 11})) << "one step, no repeat after the pause";
}

// velkards-script --config: the game's own config file on the virtual host.
class ScriptConfig : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("velkards-script-config-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The program's output, or its complaints with `errors`.
    std::string run(const std::string& script, const std::string& config, bool errors = false) {
        std::ofstream(dir_ / "test.script") << script;
        std::ofstream(dir_ / "test.conf") << config;
        const std::string command =
            std::string(VELKARDS_BINARY_DIR) + "/velkards-script " +
            (dir_ / "test.script").string() + " --config " + (dir_ / "test.conf").string() + " >" +
            (dir_ / "out.txt").string() + " 2>" + (dir_ / "err.txt").string();
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(dir_ / (errors ? "err.txt" : "out.txt"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path dir_;
};

TEST_F(ScriptConfig, TheKeyMapTurnsTheScriptsKeysIntoThePcsKeys) {
    const std::string script = "wait 1\nkey Q\ntext\n";
    EXPECT_EQ(run(script, "").find("PARAMETRI DI GIOCO"), std::string::npos);
    EXPECT_NE(run(script, "[keys]\nQ = P\n").find("PARAMETRI DI GIOCO"), std::string::npos)
        << "Q plays P: the parameters screen";
    EXPECT_EQ(run("wait 1\nkey P\ntext\n", "[keys]\nP = NONE\n").find("PARAMETRI DI GIOCO"),
              std::string::npos)
        << "P plays nothing";
}

TEST_F(ScriptConfig, FaultsInTheFileAreNamedAndTheScriptStillRuns) {
    const std::string errors = run("wait 1\nkey Q\ntext\n", "[keys]\nQ = P\nZZ = P\n", true);
    EXPECT_NE(errors.find("velkards-script: " + (dir_ / "test.conf").string() +
                          ":3: [keys] ZZ: no such key"),
              std::string::npos)
        << errors;
    EXPECT_NE(run("wait 1\nkey Q\ntext\n", "[keys]\nQ = P\nZZ = P\n").find("PARAMETRI DI GIOCO"),
              std::string::npos);
}

}  // namespace
